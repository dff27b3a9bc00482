/*
 * Tests that OptionsList decodes the options block served by a simulated instrument into a map
 * keyed by option id, with the group list kept in order of first appearance. Each test builds a
 * Rig that attaches the list to a SimBus over a SimInstrument. It fills the instrument's options
 * block from SimSettings::Option values or from raw bytes, calls load(), then checks the map, the
 * groups and loadState. Loads that fail, from bad bytes or from bus faults, must log a warning and
 * leave the earlier list as it was.
 */
#include "device/OptionsList.h"
#include "link/ModbusPelkPdu.h"
#include "tests/link/PelkTestBytes.h"
#include "tests/support/sim/SimBus.h"
#include "tests/support/sim/SimInstrument.h"

#include <QtTest>

using namespace PelkTestBytes;
using Fault = SimInstrument::Fault;

// Registers Fault as a metatype so QTest data columns can hold it.
Q_DECLARE_METATYPE(SimInstrument::Fault)

namespace {

// An options list on the bus fake of a simulated instrument.
struct Rig
{
    SimInstrument sim;
    // Members are initialised in declaration order, so sim must come before bus, which is built
    // with its address.
    SimBus bus{&sim};
    OptionsList options;

    Rig()
    {
        // Every test checks the list right after load(), so through this bus the answers arrive
        // within the call.
        bus.attach(&options);
    }

    void setOptions(const QVector<SimSettings::Option> &list)
    {
        // The block is announced in whole records of OptionRecordSize, built from the given
        // options.
        sim.setBlock(MbPelkPdu::SubRequest, MbPelkPdu::GetOptions, SimSettings::OptionsBlockId,
                     {SimSettings::OptionRecordSize, SimSettings::optionRecords(list)});
    }

    // Raw block bytes in one chunk: whole records are announced as such,
    // any other size as single bytes, which the reader refuses.
    void setRawBlock(const QByteArray &bytes)
    {
        sim.recordsPerChunk = 1 << 20;
        // An empty block counts as whole records, since 0 modulo the record size is 0.
        const quint32 size = bytes.size() % SimSettings::OptionRecordSize == 0 ? SimSettings::OptionRecordSize : 1;
        sim.setBlock(MbPelkPdu::SubRequest, MbPelkPdu::GetOptions, SimSettings::OptionsBlockId, {size, bytes});
    }
};

// Builds one raw record: i32 group, i64 id, the name in a 60-byte field, a type byte and the
// value; with a 4-byte value that is 4 + 8 + 60 + 1 + 4 = 77 bytes.
QByteArray optionBytes(qint32 group, qint64 id, const QByteArray &name, quint8 type, const QByteArray &value)
{
    return i32(group) + i64(id) + field(name, 60) + u8(type) + value;
}

// Used with QTest::ignoreMessage in malformedLoad; QTest fails the row if this warning is never
// logged during the load.
const QRegularExpression loadFailed(QStringLiteral("^OptionsList::onLoadOptions: err: .+"));

} // namespace

class TestOptionsList : public QObject
{
    Q_OBJECT

private slots:
    void cleanup();
    void decodesBlock_data();
    void decodesBlock();
    void readsEveryChunk();
    void loadReplacesTheList();
    void malformedLoad_data();
    void malformedLoad();
    void ignoresOtherReads();
    void optionName();
};

void TestOptionsList::cleanup()
{
    // Runs deletions queued with deleteLater during a test, so they do not carry over into the
    // next one.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

void TestOptionsList::decodesBlock_data()
{
    QTest::addColumn<QByteArray>("block");
    QTest::addColumn<QList<qint64>>("ids"); // ascending, as the map holds them
    QTest::addColumn<QStringList>("names");
    QTest::addColumn<QVariantList>("values");
    QTest::addColumn<QList<int>>("groups");

    // These four bytes give 1.0 when read as a float and 1065353216 when read as a 32-bit integer,
    // so the next two rows show that the type byte alone chooses the decoding.
    const QByteArray oneAsFloat = hex("0000803F");
    QTest::newRow("empty block") << QByteArray() << QList<qint64>() << QStringList() << QVariantList()
                                 << QList<int>();
    QTest::newRow("float option") << optionBytes(3, 11, "Период", 1, oneAsFloat) << QList<qint64>{11}
                                  << QStringList{"Период"} << QVariantList{QVariant(1.0f)} << QList<int>{3};
    QTest::newRow("same bytes as an integer")
        << optionBytes(3, 11, "Период", 2, oneAsFloat) << QList<qint64>{11} << QStringList{"Период"}
        << QVariantList{QVariant(1065353216)} << QList<int>{3};
    // Type 0 also decodes as an integer, and the id has bits above 32 set, so it is only matched
    // if all 64 bits are read.
    QTest::newRow("negative integer, 64-bit id")
        << optionBytes(-1, Q_INT64_C(0x7FFFFFFF00000001), "x", 0, i32(-5)) << QList<qint64>{Q_INT64_C(0x7FFFFFFF00000001)}
        << QStringList{"x"} << QVariantList{QVariant(-5)} << QList<int>{-1};
    const QByteArray full(60, 'n');
    // A name that fills all 60 bytes of its field, with no terminator inside it, still comes back
    // whole.
    QTest::newRow("name fills its field") << optionBytes(4, 1, full, 2, i32(0)) << QList<qint64>{1}
                                          << QStringList{QString(full)} << QVariantList{QVariant(0)}
                                          << QList<int>{4};
    // Group 7 appears in the first and third records but is listed once, ahead of 4; the ids still
    // come back ascending.
    QTest::newRow("groups in order of first appearance")
        << optionBytes(7, 3, "c", 2, i32(3)) + optionBytes(4, 1, "a", 2, i32(1)) + optionBytes(7, 2, "b", 2, i32(2))
        << QList<qint64>{1, 2, 3} << QStringList{"a", "b", "c"}
        << QVariantList{QVariant(1), QVariant(2), QVariant(3)} << QList<int>{7, 4};
    // The second record replaces the name, value and type stored for id 5, yet groups keeps 3 from
    // the replaced record, giving {3, 5}.
    QTest::newRow("the later of two same ids wins")
        << optionBytes(3, 5, "old", 2, i32(1)) + optionBytes(5, 5, "new", 1, f32(2.5f)) << QList<qint64>{5}
        << QStringList{"new"} << QVariantList{QVariant(2.5f)} << QList<int>{3, 5};
}

void TestOptionsList::decodesBlock()
{
    QFETCH(QByteArray, block);
    QFETCH(QList<qint64>, ids);
    QFETCH(QStringList, names);
    QFETCH(QVariantList, values);
    QFETCH(QList<int>, groups);

    Rig rig;
    rig.setRawBlock(block);
    rig.options.load();

    QCOMPARE(rig.options.keys(), ids);
    QCOMPARE(rig.options.groups, groups);
    int i = 0;
    // The map iterates in ascending id order, so i indexes the expected rows in step with it.
    for (auto it = rig.options.cbegin(); it != rig.options.cend(); ++it, ++i) {
        const OptionsParam &param = it.value();
        QCOMPARE(param.id, it.key());
        QCOMPARE(param.name, names.at(i));
        // Comparing two QVariants can treat different numeric types as equal, so the stored type
        // is checked on its own first.
        QCOMPARE(param.value.userType(), values.at(i).userType());
        QCOMPARE(param.value, values.at(i));
        // Right after a load, the value and the loaded value must be the same.
        QCOMPARE(param.loadedValue, param.value);
        QVERIFY(groups.contains(param.group));
    }
}

void TestOptionsList::readsEveryChunk()
{
    Rig rig;
    QVector<SimSettings::Option> list;
    for (int i = 0; i < 40; ++i) // three chunks
        list.append({3 + i % 3, 100 + i, QStringLiteral("Параметр %1").arg(i), quint8(1 + i % 2), double(i)});
    rig.setOptions(list);
    rig.options.load();

    QCOMPARE(rig.options.size(), 40);
    QCOMPARE(rig.options.groups, (QList<int>{3, 4, 5}));
    QCOMPARE(rig.options.value(139).name, QString("Параметр 39"));
    QCOMPARE(rig.options.value(139).value, QVariant(39));
    QCOMPARE(rig.options.value(138).value, QVariant(38.0f));
}

void TestOptionsList::loadReplacesTheList()
{
    Rig rig;
    // Before any load the state is NotStarted.
    QCOMPARE(rig.options.loadState, LoadState::NotStarted);
    rig.setOptions({{3, 1, "a", 2, 1}, {4, 2, "b", 2, 2}});
    rig.options.load();
    QCOMPARE(rig.options.keys(), (QList<qint64>{1, 2}));
    QCOMPARE(rig.options.loadState, LoadState::Done);

    // The next instrument has other options: none of the first stays.
    rig.setOptions({{5, 3, "c", 2, 3}});
    // The second load replaces the map and the group list instead of merging into them.
    rig.options.load();
    QCOMPARE(rig.options.keys(), QList<qint64>{3});
    QCOMPARE(rig.options.groups, QList<int>{5});
    QCOMPARE(rig.options.loadState, LoadState::Done);
}

void TestOptionsList::malformedLoad_data()
{
    QTest::addColumn<QByteArray>("block");
    QTest::addColumn<SimInstrument::Fault>("fault");

    const QByteArray record = optionBytes(3, 1, "a", 2, i32(1));
    // One byte short of the 77-byte record, so setRawBlock announces it as single bytes.
    QTest::newRow("76 bytes") << record.left(76) << Fault::None;
    // 160 bytes, which is two whole records and a partial one.
    QTest::newRow("two records and 6 bytes") << record + record + record.left(6) << Fault::None;
    // The next rows send one good record but have the bus fail in different ways.
    QTest::newRow("short chunk") << record << Fault::ShortPayload;
    QTest::newRow("wrong request code") << record << Fault::WrongPelkCode;
    QTest::newRow("exception") << record << Fault::Exception;
    QTest::newRow("no answer") << record << Fault::NoAnswer;
}

void TestOptionsList::malformedLoad()
{
    QFETCH(QByteArray, block);
    QFETCH(SimInstrument::Fault, fault);

    // A good list first: a failed load must keep it whole.
    Rig rig;
    rig.setOptions({{3, 1, "a", 2, 1}, {4, 2, "b", 1, 2.5}});
    rig.options.load();
    QCOMPARE(rig.options.keys(), (QList<qint64>{1, 2}));

    rig.setRawBlock(block);
    rig.sim.setFault(fault);
    // The expected warning must be registered before the load that logs it.
    QTest::ignoreMessage(QtWarningMsg, loadFailed);
    rig.options.load();

    QCOMPARE(rig.options.loadState, LoadState::Failed);
    QCOMPARE(rig.options.keys(), (QList<qint64>{1, 2}));
    QCOMPARE(rig.options.groups, (QList<int>{3, 4}));
    QCOMPARE(rig.options.value(1).name, QStringLiteral("a"));
    // Option 2 was given as 2.5 with type 1, so it is held as a float.
    QCOMPARE(rig.options.value(2).value, QVariant(2.5f));
}

void TestOptionsList::ignoresOtherReads()
{
    OptionsList options;
    // Here reqId is set directly with no bus; the answers carrying ids 6 and 0 must add nothing.
    options.reqId = 5;
    options.onLoadOptions(6, QString(), new QByteArray(optionBytes(3, 1, "a", 2, i32(1))));
    options.onLoadOptions(0, QString(), new QByteArray(optionBytes(3, 2, "b", 2, i32(1))));
    QVERIFY(options.isEmpty());

    options.onLoadOptions(5, QString(), new QByteArray(optionBytes(3, 3, "c", 2, i32(1))));
    QCOMPARE(options.keys(), QList<qint64>{3});
}

void TestOptionsList::optionName()
{
    Rig rig;
    rig.setOptions({{3, 11, "Период анализа", 2, 10}, {3, -4, "Отрицательный", 2, 0}});
    rig.options.load();

    QCOMPARE(rig.options.optionName(11), QString("Период анализа"));
    // The id -4 is passed as qulonglong and is still found, so the lookup maps it back to the
    // signed key.
    QCOMPARE(rig.options.optionName(qulonglong(-4)), QString("Отрицательный"));
    QCOMPARE(rig.options.optionName(12), QString());
}

QTEST_GUILESS_MAIN(TestOptionsList)
#include "tst_optionslist.moc"
