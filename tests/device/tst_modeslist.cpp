/*
 * Checks a modes menu that reads a block of mode records from a simulated instrument and shows
 * each record as a menu action with the text "id: name" and an "Id" property. Each test builds its
 * own Rig, in which a simulated bus answers the menu's requests from the instrument, a spy records
 * the reload signal and a list gathers the bus's error texts. A reload replaces every earlier
 * entry, also when the block is malformed or the load fails. setCurrentMode marks entries by id,
 * and the stop, startOnce, startAuto and select commands send requests, a failed one showing a
 * critical box that BoxCatcher catches.
 */
#include "BoxCatcher.h"
#include "device/ModesList.h"
#include "link/ModbusPelkPdu.h"
#include "tests/link/PelkTestBytes.h"
#include "tests/support/sim/SimBus.h"
#include "tests/support/sim/SimInstrument.h"

#include <QSignalSpy>
#include <QtTest>

using namespace PelkTestBytes;
using Mode = SimSettings::Mode;
using Modes = QVector<Mode>;
using Fault = SimInstrument::Fault;

// Registers Fault as a metatype so that it can be a column of the data-driven tests.
Q_DECLARE_METATYPE(SimInstrument::Fault)

namespace {

// A modes menu on the bus fake of a simulated instrument.
struct Rig
{
    // Members are built in declaration order: sim comes before the bus that takes its address, and
    // menu before the spy that watches it.
    SimInstrument sim;
    SimBus bus{&sim};
    ModesList menu;
    QSignalSpy reloaded{&menu, &ModesList::onReload};
    QStringList busErrors; // error texts of the bus, in order

    Rig()
    {
        bus.attach(&menu);
        // Only non-empty error texts are kept, so busErrors counts failed answers alone, from the
        // menu or from any other sender on the bus.
        QObject::connect(&bus, &SimBus::onResponse, [this](qulonglong, QString err, ModbusPelkPdu *) {
            if (!err.isEmpty())
                busErrors << err;
        });
    }

    void setModes(const Modes &modes)
    {
        // Encodes the modes as whole records and announces them with the mode record size, so they
        // read back as a well-formed block.
        sim.setBlock(MbPelkPdu::SubRequest, MbPelkPdu::GetRegimes, SimSettings::ModesBlockId,
                     {SimSettings::ModeRecordSize, SimSettings::modeRecords(modes)});
    }

    // Raw block bytes in one chunk: whole records are announced as such,
    // any other size as single bytes, which the reader refuses.
    void setRawBlock(const QByteArray &bytes)
    {
        // 1 << 20 records per chunk puts any test block in a single chunk.
        sim.recordsPerChunk = 1 << 20;
        // An empty block also leaves a remainder of 0 and is announced with the record size.
        const quint32 size = bytes.size() % SimSettings::ModeRecordSize == 0 ? SimSettings::ModeRecordSize : 1;
        sim.setBlock(MbPelkPdu::SubRequest, MbPelkPdu::GetRegimes, SimSettings::ModesBlockId, {size, bytes});
    }

    QString reloadError() const { return reloaded.isEmpty() ? QStringLiteral("<none>") : reloaded.last().at(0).toString(); }

    QStringList texts() const
    {
        QStringList all;
        for (const QAction *action : menu.actions())
            all << action->text();
        return all;
    }

    QStringList checkedTexts() const
    {
        QStringList all;
        for (const QAction *action : menu.actions()) {
            if (action->isChecked())
                all << action->text();
        }
        return all;
    }

    // Returns nullptr when no action carries the id, so a caller that triggers the entry must load
    // that id first.
    QAction *entry(qint64 id) const
    {
        for (QAction *action : menu.actions()) {
            if (action->property("Id").toLongLong() == id)
                return action;
        }
        return nullptr;
    }

    // QModbusPdu::data() leaves out the function code, so expected request bytes are the payload
    // only.
    QByteArray lastRequest() const { return sim.requests.isEmpty() ? QByteArray() : sim.requests.last().data(); }
};

// One record as the tests lay it out: an 8-byte id followed by a 61-byte name field, 69 bytes in
// all.
QByteArray modeBytes(qint64 id, const QByteArray &name)
{
    return i64(id) + field(name, 61);
}

} // namespace

class TestModesList : public QObject
{
    Q_OBJECT

private slots:
    void cleanup();
    void loadsEntries_data();
    void loadsEntries();
    void marks_data();
    void marks();
    void reloadStartsEmpty();
    void malformedBlock_data();
    void malformedBlock();
    void failedLoad_data();
    void failedLoad();
    void commands_data();
    void commands();
    void failedCommandShowsBox_data();
    void failedCommandShowsBox();
    void otherAnswersShowNoBox();
    void loadsThroughEventLoop();
};

void TestModesList::cleanup()
{
    // Deletes objects queued with deleteLater during a test before the next test starts.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

void TestModesList::loadsEntries_data()
{
    QTest::addColumn<QByteArray>("block");
    QTest::addColumn<QStringList>("texts");
    QTest::addColumn<QList<qint64>>("ids");

    QTest::newRow("empty block") << QByteArray() << QStringList() << QList<qint64>();
    QTest::newRow("two modes") << modeBytes(1, "Анализ") + modeBytes(2, "Градуировка")
                               << QStringList{"1: Анализ", "2: Градуировка"} << QList<qint64>{1, 2};
    // 0x123456789A is 78187493530, above 32 bits, so the id must survive as a full 64-bit value in
    // both the text and the property.
    QTest::newRow("64-bit and negative ids")
        << modeBytes(Q_INT64_C(0x123456789A), "Большой") + modeBytes(-3, "Отрицательный")
        << QStringList{"78187493530: Большой", "-3: Отрицательный"} << QList<qint64>{Q_INT64_C(0x123456789A), -3};
    const QByteArray full(61, 'x');
    // The name fills all 61 field bytes with no NUL, so the text holds all of them and none of the
    // tail after.
    QTest::newRow("name fills the field") << modeBytes(7, full + "tail") << QStringList{"7: " + QString(full)}
                                          << QList<qint64>{7};
    // 8 + 5 + 56 = 69 bytes: the name stops at the NUL, and "cd" and the padding after it are
    // dropped.
    QTest::newRow("name ends at its NUL") << i64(8) + QByteArray("ab\0cd", 5) + QByteArray(56, 'z')
                                          << QStringList{"8: ab"} << QList<qint64>{8};
}

void TestModesList::loadsEntries()
{
    QFETCH(QByteArray, block);
    QFETCH(QStringList, texts);
    QFETCH(QList<qint64>, ids);

    // Modes from an earlier load first: none of them may stay.
    Rig rig;
    rig.setModes({{1, "Анализ"}, {2, "Продувка"}});
    rig.menu.reload();
    QCOMPARE(rig.texts().size(), 2);
    rig.reloaded.clear();

    rig.setRawBlock(block);
    rig.menu.reload();

    QCOMPARE(rig.reloaded.count(), 1);
    QCOMPARE(rig.reloadError(), QString());
    QCOMPARE(rig.texts(), texts);
    const QList<QAction *> actions = rig.menu.actions();
    for (int i = 0; i < actions.size(); ++i) {
        const QVariant id = actions.at(i)->property("Id");
        // The id must stay a 64-bit integer in the property, not a narrower type or a string.
        QCOMPARE(id.userType(), int(QMetaType::LongLong));
        QCOMPARE(id.toLongLong(), ids.at(i));
        QVERIFY(!actions.at(i)->isCheckable());
        QVERIFY(!actions.at(i)->isChecked());
    }
    QCOMPARE(rig.menu.getCurrentModeName(), QString());
}

void TestModesList::marks_data()
{
    QTest::addColumn<QList<qint64>>("modeIds");
    QTest::addColumn<QList<qint64>>("reported"); // setCurrentMode calls in order
    QTest::addColumn<QStringList>("checked");
    QTest::addColumn<QString>("name");

    const QList<qint64> three{1, 2, Q_INT64_C(0x100000002)};
    // Mode 0 is loaded as an entry, yet reporting it right after a load checks nothing.
    QTest::newRow("mode 0 right after a load marks nothing")
        << QList<qint64>{0, 1} << QList<qint64>{0} << QStringList() << QString();
    QTest::newRow("reported mode") << three << QList<qint64>{2} << QStringList{"2: m2"} << "2: m2";
    QTest::newRow("64-bit mode") << three << QList<qint64>{Q_INT64_C(0x100000002)}
                                 << QStringList{"4294967298: m4294967298"} << "4294967298: m4294967298";
    QTest::newRow("mode changes") << three << QList<qint64>{1, 2} << QStringList{"2: m2"} << "2: m2";
    // Reporting 9 after 1 clears the mark on 1 without marking anything else.
    QTest::newRow("unknown mode") << three << QList<qint64>{1, 9} << QStringList() << QString();
    // Two entries share id 5, and both are marked.
    QTest::newRow("same id twice") << QList<qint64>{5, 6, 5} << QList<qint64>{5} << QStringList{"5: m5", "5: m5"}
                                   << "5: m5";
}

void TestModesList::marks()
{
    QFETCH(QList<qint64>, modeIds);
    QFETCH(QList<qint64>, reported);
    QFETCH(QStringList, checked);
    QFETCH(QString, name);

    Rig rig;
    Modes modes;
    for (qint64 id : modeIds)
        modes.append({id, QStringLiteral("m%1").arg(id)});
    rig.setModes(modes);
    rig.menu.reload();
    for (qint64 id : reported)
        rig.menu.setCurrentMode(id);

    QCOMPARE(rig.checkedTexts(), checked);
    QCOMPARE(rig.menu.getCurrentModeName(), name);
    // An entry is checkable exactly when it is checked, so marking sets checkable on the marked
    // entries alone.
    for (const QAction *action : rig.menu.actions())
        QCOMPARE(action->isCheckable(), action->isChecked());
}

void TestModesList::reloadStartsEmpty()
{
    Rig rig;
    rig.setModes({{1, "Анализ"}, {2, "Продувка"}, {3, "Градуировка"}});
    rig.menu.reload();
    rig.menu.setCurrentMode(2);
    QCOMPARE(rig.texts().size(), 3);

    // Another instrument: only its own modes, and nothing marked yet.
    rig.setModes({{7, "Контроль"}});
    rig.menu.reload();
    QCOMPARE(rig.texts(), QStringList{"7: Контроль"});
    QCOMPARE(rig.menu.getCurrentModeName(), QString());
    rig.menu.setCurrentMode(7);
    QCOMPARE(rig.menu.getCurrentModeName(), QString("7: Контроль"));

    // A failed load leaves no entry behind.
    rig.sim.setFault(Fault::Exception);
    rig.menu.reload();
    QVERIFY(!rig.reloadError().isEmpty());
    QVERIFY(rig.menu.actions().isEmpty());
}

void TestModesList::malformedBlock_data()
{
    QTest::addColumn<QByteArray>("block");

    const QByteArray one = modeBytes(1, "Анализ");
    // Each row must be refused with an error text naming the block's byte count: 1, 68, 70 or 206.
    QTest::newRow("one byte") << QByteArray(1, '\1');
    QTest::newRow("68 bytes") << one.left(68);
    QTest::newRow("a record and a byte") << one + QByteArray(1, '\0');
    QTest::newRow("two records and 68 bytes") << one + one + one.left(68);
}

void TestModesList::malformedBlock()
{
    QFETCH(QByteArray, block);

    // Modes from an earlier load first: none of them may stay.
    Rig rig;
    rig.setModes({{1, "Анализ"}, {2, "Продувка"}});
    rig.menu.reload();
    QCOMPARE(rig.texts().size(), 2);
    rig.reloaded.clear();

    rig.setRawBlock(block);
    rig.menu.reload();

    QCOMPARE(rig.reloaded.count(), 1);
    QVERIFY2(rig.reloadError().contains(QString::number(block.size())), qPrintable(rig.reloadError()));
    QVERIFY(rig.menu.actions().isEmpty());
}

void TestModesList::failedLoad_data()
{
    QTest::addColumn<SimInstrument::Fault>("fault");
    QTest::addColumn<bool>("busError"); // the bus's own text is passed on

    // For an exception or no answer the menu passes the bus's own error text on; for a short chunk
    // or a wrong request code it makes its own text, checked here only to be non-empty.
    QTest::newRow("exception") << Fault::Exception << true;
    QTest::newRow("no answer") << Fault::NoAnswer << true;
    QTest::newRow("short chunk") << Fault::ShortPayload << false;
    QTest::newRow("wrong request code") << Fault::WrongPelkCode << false;
}

void TestModesList::failedLoad()
{
    QFETCH(SimInstrument::Fault, fault);
    QFETCH(bool, busError);

    // Modes from an earlier load first: none of them may stay.
    Rig rig;
    rig.setModes({{1, "Анализ"}, {2, "Продувка"}});
    rig.menu.reload();
    QCOMPARE(rig.texts().size(), 2);
    rig.reloaded.clear();

    rig.sim.setFault(fault);
    rig.menu.reload();

    QCOMPARE(rig.reloaded.count(), 1);
    QVERIFY(!rig.reloadError().isEmpty());
    if (busError)
        QCOMPARE(rig.reloadError(), rig.busErrors.value(0));
    QVERIFY(rig.menu.actions().isEmpty());
}

void TestModesList::commands_data()
{
    QTest::addColumn<QString>("command");
    QTest::addColumn<QByteArray>("request");
    QTest::addColumn<int>("runState");
    QTest::addColumn<qint64>("mode");

    const qint64 bigMode = Q_INT64_C(0x0102030405060708);
    // runState is what the simulated instrument reports after the command, starting from 3: stop
    // gives 0, run once 1, automatic 5, and select leaves it at 3.
    QTest::newRow("stop") << "stop" << hex("0600090D") << 0 << qint64(0);
    QTest::newRow("run once") << "startOnce" << hex("0700090C00") << 1 << qint64(0);
    QTest::newRow("automatic") << "startAuto" << hex("0700090C01") << 5 << qint64(0);
    // The select rows expect the mode id's eight bytes in the request; the negative id's request
    // is built with the same helpers instead of literal hex.
    QTest::newRow("select mode") << "select" << hex("0E00090B0807060504030201") << 3 << bigMode;
    QTest::newRow("select negative mode") << "select" << pelkSub(9, 11, i64(-2)) << 3 << qint64(-2);
}

void TestModesList::commands()
{
    QFETCH(QString, command);
    QFETCH(QByteArray, request);
    QFETCH(int, runState);
    QFETCH(qint64, mode);

    BoxCatcher boxes;
    Rig rig;
    // For the other commands mode is 0, so the second entry gets id 2; select rows use the row's
    // own id so that entry(mode) finds it.
    rig.setModes({{1, "Анализ"}, {mode ? mode : 2, "Выбранный"}});
    rig.menu.reload();
    // Entry 1 is marked first, so select must move the mark while the other commands leave it on
    // entry 1.
    rig.menu.setCurrentMode(1);
    rig.sim.live.runState = 3;

    if (command == "select")
        rig.entry(mode)->trigger();
    else
        QVERIFY(QMetaObject::invokeMethod(&rig.menu, qPrintable(command)));

    QCOMPARE(rig.lastRequest().toHex(), request.toHex());
    QCOMPARE(int(rig.sim.live.runState), runState);
    if (command == "select") {
        QCOMPARE(rig.sim.live.currentMode, mode);
        QCOMPARE(rig.checkedTexts(), QStringList{rig.entry(mode)->text()});
    } else {
        QCOMPARE(rig.checkedTexts(), QStringList{"1: Анализ"});
    }
    QVERIFY(boxes.boxes.isEmpty());
}

void TestModesList::failedCommandShowsBox_data()
{
    QTest::addColumn<QString>("command");
    QTest::addColumn<SimInstrument::Fault>("fault");

    QTest::newRow("stop refused") << "stop" << Fault::Exception;
    QTest::newRow("run once refused") << "startOnce" << Fault::Exception;
    QTest::newRow("automatic, no answer") << "startAuto" << Fault::NoAnswer;
    QTest::newRow("select refused") << "select" << Fault::Exception;
}

void TestModesList::failedCommandShowsBox()
{
    QFETCH(QString, command);
    QFETCH(SimInstrument::Fault, fault);

    BoxCatcher boxes;
    Rig rig;
    rig.setModes({{1, "Анализ"}, {2, "Продувка"}});
    rig.menu.reload();
    // The fault is set after the load, so only the command's request fails.
    rig.sim.setFault(fault);

    if (command == "select")
        rig.entry(2)->trigger();
    else
        QVERIFY(QMetaObject::invokeMethod(&rig.menu, qPrintable(command)));

    QCOMPARE(boxes.boxes.size(), 1);
    const BoxCatcher::Box box = boxes.boxes.first();
    QCOMPARE(box.icon, QMessageBox::Critical);
    QCOMPARE(box.title, QString("Ошибка переключения режима!"));
    // Exactly one bus error, the command's, and the box shows its text unchanged.
    QCOMPARE(rig.busErrors.size(), 1);
    QCOMPARE(box.text, rig.busErrors.first());
    QCOMPARE(box.buttons, QMessageBox::StandardButtons(QMessageBox::Ok));
    QCOMPARE(box.parent, static_cast<QWidget *>(&rig.menu));
}

void TestModesList::otherAnswersShowNoBox()
{
    BoxCatcher boxes;
    Rig rig;
    // An error under number 0 (no request of anyone's) before any command.
    emit rig.menu.onResponse(0, QStringLiteral("Worker::onDeviceResponse: reply == NULL"), nullptr);
    rig.setModes({{1, "Анализ"}});
    rig.menu.reload();
    rig.menu.stop(); // a command answered without error

    // A failed modes load and another component's failed request.
    rig.sim.setFault(Fault::Exception);
    rig.menu.reload();
    quint64 otherReqId = 0;
    // Another sender's request fails under the same fault; with the failed reload this makes the
    // two bus errors, while the error emitted under number 0 went to the menu, not the bus, so it
    // is not among them.
    rig.bus.sendRequest(QModbusRequest(QModbusPdu::FunctionCode(0x41), hex("06000A00")), &otherReqId);

    QCOMPARE(rig.busErrors.size(), 2);
    QVERIFY(boxes.boxes.isEmpty());
}

void TestModesList::loadsThroughEventLoop()
{
    BoxCatcher boxes;
    Rig rig;
    // Deferred answers make reload return before any answer, so the reload signal can only come
    // from the event loop.
    rig.bus.deferred = true;
    Modes modes;
    for (int i = 0; i < 30; ++i) // three chunks
        modes.append({i + 1, QStringLiteral("Режим %1").arg(i + 1)});
    rig.setModes(modes);

    rig.menu.reload();
    QVERIFY(rig.reloaded.isEmpty());
    // Up to five seconds for the three chunks to be answered one after another.
    QTRY_COMPARE_WITH_TIMEOUT(rig.reloaded.count(), 1, 5000);
    QCOMPARE(rig.reloadError(), QString());
    QCOMPARE(rig.menu.actions().size(), 30);
    QCOMPARE(rig.texts().last(), QString("30: Режим 30"));

    rig.sim.setFault(Fault::Exception);
    rig.menu.startAuto();
    // The failed command's box also arrives through the event loop, with the first bus error as
    // its text.
    QTRY_COMPARE_WITH_TIMEOUT(boxes.boxes.size(), 1, 5000);
    QCOMPARE(boxes.boxes.first().text, rig.busErrors.value(0));
}

QTEST_MAIN(TestModesList)
#include "tst_modeslist.moc"
