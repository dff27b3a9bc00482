// The options dialog's Ok: only what the user changed goes to the
// instrument, in the fixed order, and the lists take only what the
// instrument accepted.
#include "OptionsDialogRig.h"
#include "tests/link/PelkTestBytes.h"

#include <functional>
#include <limits>

using namespace PelkTestBytes;
using Fault = SimInstrument::Fault;
using RigAction = std::function<void(OptionsDialogRig &)>;
using RigCheck = std::function<bool(OptionsDialogRig &)>;
using RigText = std::function<QString(OptionsDialogRig &)>;

// Registers the std::function aliases and the fault enum with Qt's meta-type system so that
// QTest::addColumn and QFETCH can carry them in data tables. Without these declarations, the
// data-driven tests below would not compile.
Q_DECLARE_METATYPE(RigAction)
Q_DECLARE_METATYPE(RigCheck)
Q_DECLARE_METATYPE(RigText)
Q_DECLARE_METATYPE(SimInstrument::Fault)

namespace {

// The demo's options with one value changed (and its type, 1 float, 2 integer).
void setOption(OptionsDialogRig &rig, qint64 id, double value, int type = 0)
{
    // Rebuilds the whole demo option list on each call: group, id, name, type and value per entry.
    // Passing an id that matches no entry, as the tests do with 0, hands the rig the list exactly
    // as shown.
    QVector<SimSettings::Option> options = {
        {3, 10, QStringLiteral("Анализов между градуировками"), 2, 20},
        {3, 11, QStringLiteral("Период анализа, мин"), 2, 10},
        {3, 12, QStringLiteral("Час градуировки"), 2, 6},
        {3, 13, QStringLiteral("Период градуировки, сут"), 2, 7},
        {4, 20, QStringLiteral("Каналы"), 2, 0x06},
        {4, 23, QStringLiteral("Продувка канала 1, с"), 2, 30},
        {4, 24, QStringLiteral("Продувка канала 2, с"), 2, 30},
        {4, 25, QStringLiteral("Продувка градуировки, с"), 2, 45},
        {5, 26, QStringLiteral("Задержка закрытия клапана, с"), 2, 5},
        {7, 14, QStringLiteral("Параметр выхода 4-20 мА"), 2, 2},
        {7, 15, QStringLiteral("Начало шкалы 4-20 мА"), 1, 0.0},
        {7, 16, QStringLiteral("Конец шкалы 4-20 мА"), 1, 50.0},
        {5, 55, QStringLiteral("Язык"), 2, 1},
    };
    // Ids in the list are distinct, so at most one entry changes. A type of 0 keeps the entry's
    // listed type, while 1 or 2 retypes it, as the float-in-a-whole-number-box row does.
    for (SimSettings::Option &option : options) {
        if (option.id == id) {
            option.value = value;
            if (type)
                option.type = quint8(type);
        }
    }
    rig.setOptions(options);
}

// Works on the simulated instrument's instants before the dialog loads them. The dialog therefore
// reads the odd limit as loaded, rather than seeing it as an edit. An id that matches no item
// changes nothing.
void setLimit(OptionsDialogRig &rig, qint64 id, float low)
{
    for (SimInstants::Item &item : rig.sim.instants.items) {
        if (item.id == id)
            item.lowLimit = low;
    }
}

// Sets the raw flag byte on the simulated item, so that bit patterns the dialog's control box
// alone cannot produce reach the dialog as loaded values.
void setLimitFlags(OptionsDialogRig &rig, qint64 id, quint8 flags)
{
    for (SimInstants::Item &item : rig.sim.instants.items) {
        if (item.id == id)
            item.limitFlags = flags;
    }
}

// Finds the row by instant id, not by position, so the helpers keep working however the table is
// ordered. In these tests column 2 is the low limit, column 3 the high limit and column 4 the
// control check box.
QTableWidgetItem *limitCell(OptionsDialogRig &rig, qint64 id, int column)
{
    return rig.limitsTable()->item(rig.limitsRow(id), column);
}

// Builds the expected bytes of one port record: id, a text field of 30, the UTF-8 name in a field
// of 50, the baud code and the slave id. Unchanged fields must match what the instrument sent,
// because the whole record goes back.
QByteArray uartRecord(qint64 id, const char *text, const QString &name, qint64 baudCode, quint8 slaveId)
{
    return i64(id) + field(text, 30) + field(name.toUtf8(), 50) + i64(baudCode) + u8(slaveId);
}

// Builds an option record: id, name in a field of 60, a type byte (1 float, 2 integer) and a
// 4-byte value. That comes to 8 + 60 + 1 + 4 = 73 bytes, the size the thirteen-option request is
// checked against.
QByteArray optionRecord(qint64 id, const QString &name, bool isFloat, double value)
{
    return i64(id) + field(name.toUtf8(), 60) + u8(isFloat ? 1 : 2)
        + (isFloat ? f32(float(value)) : i32(qint32(value)));
}

quint32 ipWord(int a, int b, int c, int d)
{
    return quint32(a) | quint32(b) << 8 | quint32(c) << 16 | quint32(d) << 24;
}

// What the lists and the simulated instrument hold, to tell that nothing moved.
QString snapshot(OptionsDialogRig &rig)
{
    // Renders the rig's settings, each option's current and loaded value, and each instant's
    // limits and flags as one text. Comparing two snapshots shows whether a press of Ok changed
    // anything the dialog keeps.
    QStringList parts;
    parts << QStringLiteral("settings %1 %2").arg(rig.settings.contractHour).arg(rig.settings.startRegimeId);
    for (const OptionsParam &option : qAsConst(rig.options))
        parts << QStringLiteral("option %1 %2 %3").arg(option.id).arg(option.value.toString(),
                                                                       option.loadedValue.toString());
    // Nine significant digits tell any two floats apart, so a limit rounded on the way through the
    // table would show up as a difference. A NaN limit prints as "nan" and compares equal as text,
    // where a float == would fail.
    for (const InstantItem &item : qAsConst(rig.instants))
        parts << QStringLiteral("limit %1 %2 %3 %4")
                     .arg(item.id)
                     .arg(double(item.lowLimit), 0, 'g', 9)
                     .arg(double(item.highLimit), 0, 'g', 9)
                     .arg(item.limitFlags);
    // Newline-joined, so a failing QCOMPARE prints one item per line.
    return parts.join(QLatin1Char('\n'));
}

} // namespace

// Each private slot is one QtTest function; a slot ending in _data fills the rows that its
// namesake runs once each.
class TestDialogOptionsSave : public QObject
{
    Q_OBJECT

private slots:
    void cleanup();
    void okWithNothingEditedSendsNothing_data();
    void okWithNothingEditedSendsNothing();
    void okWaitsForTheLoad();
    void oneChange_data();
    void oneChange();
    void shownValuePickedIsWritten_data();
    void shownValuePickedIsWritten();
    void fullChangeSetInOrder();
    void refusedStepIsSentAgain();
    void wrongStatusStopsTheChain_data();
    void wrongStatusStopsTheChain();
    void malformedSaveAnswer_data();
    void malformedSaveAnswer();
    void sixtyChangedLimits();
    void allBoundOptionsOfOneGroup();
    void badNumbersSendNothing_data();
    void badNumbersSendNothing();
    void failedAddressIsNotWritten();
    void editedBackSendsNothing();
};

void TestDialogOptionsSave::cleanup()
{
    // Runs after every test function. Objects scheduled with deleteLater are destroyed here rather
    // than piling up, since the test functions run no event loop that would delete them.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// Each row loads a value that the dialog's widgets cannot stand for: out of range, unlisted or
// malformed. The test then checks that merely opening the dialog and pressing Ok counts none of
// them as an edit.
void TestDialogOptionsSave::okWithNothingEditedSendsNothing_data()
{
    QTest::addColumn<RigAction>("setup");

    QTest::newRow("demo instrument") << RigAction([](OptionsDialogRig &) {});
    QTest::newRow("start mode not in the list") << RigAction([](OptionsDialogRig &rig) {
        rig.sim.settings.startRegimeId = 77;
    });
    QTest::newRow("contract hour out of range") << RigAction([](OptionsDialogRig &rig) {
        rig.sim.settings.contractHour = 30;
    });
    QTest::newRow("baud code the firmware does not list") << RigAction([](OptionsDialogRig &rig) {
        // Switches the rig to a Kestra on firmware 2.7 before the load. The row's name says that
        // firmware does not list code -3 among its rates.
        OptionsDialogRig::setInstrument(DeviceType::Kestra, 2, 7);
        rig.sim.config.uarts[0].baudCode = -3;
    });
    QTest::newRow("unknown baud code") << RigAction([](OptionsDialogRig &rig) {
        rig.sim.config.uarts[1].baudCode = 9;
    });
    QTest::newRow("port slave id 0") << RigAction([](OptionsDialogRig &rig) { rig.sim.config.uarts[0].slaveId = 0; });
    QTest::newRow("port slave id 255") << RigAction([](OptionsDialogRig &rig) {
        rig.sim.config.uarts[1].slaveId = 255;
    });
    QTest::newRow("network slave id 0") << RigAction([](OptionsDialogRig &rig) { rig.sim.config.slaveId = 0; });
    QTest::newRow("network slave id 255") << RigAction([](OptionsDialogRig &rig) { rig.sim.config.slaveId = 255; });
    // 1234.567 needs seven significant digits. A table that shows fewer must still not treat its
    // own rendering as a change and write it back.
    QTest::newRow("limit beyond six digits") << RigAction([](OptionsDialogRig &rig) {
        setLimit(rig, 5, 1234.567f);
    });
    QTest::newRow("limit NaN") << RigAction([](OptionsDialogRig &rig) {
        setLimit(rig, 5, std::numeric_limits<float>::quiet_NaN());
    });
    // These flag bytes carry bit patterns other than what the one control box sets. They must stay
    // as loaded and not be normalised on Ok.
    QTest::newRow("control flags 0x05") << RigAction([](OptionsDialogRig &rig) { setLimitFlags(rig, 5, 0x05); });
    QTest::newRow("control flags 0x80") << RigAction([](OptionsDialogRig &rig) { setLimitFlags(rig, 6, 0x80); });
    QTest::newRow("option 26 = 0 below its box") << RigAction([](OptionsDialogRig &rig) { setOption(rig, 26, 0); });
    QTest::newRow("option 10 above its box") << RigAction([](OptionsDialogRig &rig) { setOption(rig, 10, 5000); });
    QTest::newRow("option 55 = 2 no language") << RigAction([](OptionsDialogRig &rig) { setOption(rig, 55, 2); });
    QTest::newRow("option 14 names no instant") << RigAction([](OptionsDialogRig &rig) { setOption(rig, 14, 999); });
    // Option 20 with bits beyond the channel boxes. The channel row of oneChange shows such bits
    // kept: loaded 0x41 comes back as 0x41|10 = 0x4B.
    QTest::newRow("option 20 with other bits") << RigAction([](OptionsDialogRig &rig) { setOption(rig, 20, 0x61); });
    QTest::newRow("4-20 mA scale beyond six digits") << RigAction([](OptionsDialogRig &rig) {
        setOption(rig, 16, 1234.567);
    });
}

// Order matters here: the demo options first, then the row's bend, then the load. A snapshot is
// taken before Ok, and after Ok the test checks that no request, status line, progress bar or list
// change appears.
void TestDialogOptionsSave::okWithNothingEditedSendsNothing()
{
    QFETCH(RigAction, setup);

    OptionsDialogRig rig;
    // Id 0 matches no entry, so this installs the demo options unchanged before the row's setup
    // may alter one.
    setOption(rig, 0, 0);
    setup(rig);
    rig.loadAndOpen();
    // The load itself must raise no status line, so any line seen later can only come from Ok.
    QVERIFY(rig.statusLines.isEmpty());
    const QString before = snapshot(rig);

    rig.pressOk();

    QCOMPARE(rig.requests(), QStringList());
    QVERIFY(rig.progressBar()->isHidden());
    QVERIFY(rig.statusLines.isEmpty());
    QCOMPARE(snapshot(rig), before);
}

// With deferred answers, the dialog is first seen before the instrument has answered. Ok must stay
// disabled after create and after reInit and show. QTRY_VERIFY then spins the event loop until the
// load completes and enables it.
void TestDialogOptionsSave::okWaitsForTheLoad()
{
    OptionsDialogRig rig;
    rig.loadLists();
    rig.bus.deferred = true;
    rig.create();
    QVERIFY(!rig.okButton()->isEnabled());
    rig.dialog->reInit();
    rig.dialog->show();
    QVERIFY(!rig.okButton()->isEnabled());
    QTRY_VERIFY(rig.okButton()->isEnabled());
    QVERIFY(rig.progressBar()->isHidden());
}

// Each row has five parts. Setup runs before the load and edit after the dialog opens. The request
// holds the exact bytes expected for the single write. Accepted tests that the value took, and
// reads lists the codes read again before the write.
void TestDialogOptionsSave::oneChange_data()
{
    QTest::addColumn<RigAction>("setup");
    QTest::addColumn<RigAction>("edit");
    QTest::addColumn<QByteArray>("request");
    QTest::addColumn<RigCheck>("accepted");
    QTest::addColumn<QStringList>("reads"); // the part read again before its write

    const RigAction none = [](OptionsDialogRig &) {};
    // The settings write carries the whole record, with fields that were not edited sent as
    // loaded. Here hour 11 goes with start mode 2, while the start-mode row carries hour 10 with
    // mode 4.
    QTest::newRow("contract hour")
        << none << RigAction([](OptionsDialogRig &rig) { rig.widget<QSpinBox>("spinBoxContractHour")->setValue(11); })
        << pelk(11, u8(0) + u32(3) + i64(11) + i64(0) + i64(2))
        << RigCheck([](OptionsDialogRig &rig) { return rig.settings.contractHour == 11; })
        << QStringList{"10"};
    // Index 3 in the combo stands for start mode 4, so the dialog maps entries to ids rather than
    // sending the index.
    QTest::newRow("start mode")
        << none << RigAction([](OptionsDialogRig &rig) { rig.widget<QComboBox>("comboBoxStartRegime")->setCurrentIndex(3); })
        << pelk(11, u8(0) + u32(3) + i64(10) + i64(0) + i64(4))
        << RigCheck([](OptionsDialogRig &rig) { return rig.settings.startRegimeId == 4; })
        << QStringList{"10"};
    // Only the edited port goes out, with a record count of 1. Its record is port id 2 with the
    // new baud code 2 and slave id 1 as loaded.
    QTest::newRow("one port's baud rate")
        << none
        << RigAction([](OptionsDialogRig &rig) {
               auto *combo = rig.widget<QComboBox>("comboBoxBaudRate1");
               combo->setCurrentIndex(combo->findText(QStringLiteral("19200")));
           })
        << pelk(1, u8(1) + uartRecord(2, "COM2", QStringLiteral("RS-232 (сервисный)"), 2, 1))
        << RigCheck([](OptionsDialogRig &rig) { return rig.sim.config.uarts.at(1).baudCode == 2; })
        << QStringList{"0"};
    // Changing only the address of a port whose rate is unlisted sends the loaded code 9 back
    // unchanged, rather than a rate the combo would substitute.
    QTest::newRow("port with an unlisted rate: only the address")
        << RigAction([](OptionsDialogRig &rig) { rig.sim.config.uarts[0].baudCode = 9; })
        << RigAction([](OptionsDialogRig &rig) { rig.widget<QSpinBox>("spinBoxSlaveId0")->setValue(7); })
        << pelk(1, u8(1) + uartRecord(1, "COM1", QStringLiteral("RS-485 (верхний уровень)"), 9, 7))
        << RigCheck([](OptionsDialogRig &rig) { return rig.sim.config.uarts.at(0).slaveId == 7; })
        << QStringList{"0"};
    // The row loads network slave id 0, and the request's last byte is 0. One new octet therefore
    // goes out with the mask and that id exactly as loaded.
    QTest::newRow("one byte of the IP address")
        << RigAction([](OptionsDialogRig &rig) { rig.sim.config.slaveId = 0; })
        << RigAction([](OptionsDialogRig &rig) { rig.widget<QSpinBox>("spinBoxIPAddress2")->setValue(7); })
        << pelk(21, u8(0) + u32(ipWord(192, 168, 7, 50)) + u32(ipWord(255, 255, 255, 0)) + u8(0))
        << RigCheck([](OptionsDialogRig &rig) { return rig.sim.config.ip == ipWord(192, 168, 7, 50); })
        << QStringList{"20"};
    // Both edits to instant 5 travel in one record: count 1, new low 2.5, high 30 as loaded, and
    // flags 0x81 once the box is checked. Part 4 is read twice before the write.
    QTest::newRow("one limit with its control box")
        << none
        << RigAction([](OptionsDialogRig &rig) {
               limitCell(rig, 5, 2)->setText(QStringLiteral("2.5"));
               limitCell(rig, 5, 4)->setCheckState(Qt::Checked);
           })
        << pelk(13, u8(0) + u8(1) + i64(5) + f32(2.5f) + f32(30.0f) + u8(0x81))
        << RigCheck([](OptionsDialogRig &rig) {
               return rig.instants.value(5).lowLimit == 2.5f && rig.instants.value(5).limitFlags == 0x81;
           })
        << QStringList{"4", "4"};
    // The unshown low limit 1234.567 and flags 0x05 go back bit for bit beside the one edited high
    // limit of 700.
    QTest::newRow("a limit keeps its other values as loaded")
        << RigAction([](OptionsDialogRig &rig) {
               setLimit(rig, 6, 1234.567f);
               setLimitFlags(rig, 6, 0x05);
           })
        << RigAction([](OptionsDialogRig &rig) { limitCell(rig, 6, 3)->setText(QStringLiteral("700")); })
        << pelk(13, u8(0) + u8(1) + i64(6) + f32(1234.567f) + f32(700.0f) + u8(0x05))
        << RigCheck([](OptionsDialogRig &rig) { return rig.instants.value(6).highLimit == 700.0f; })
        << QStringList{"4", "4"};
    // Loaded 0x41 with these boxes set gives 0x41|10 = 0x4B. Bits outside the boxes survive. The
    // check requires the loaded value to move too, so a later Ok sees no change.
    QTest::newRow("channel boxes to option 20")
        << RigAction([](OptionsDialogRig &rig) { setOption(rig, 20, 0x41); })
        << RigAction([](OptionsDialogRig &rig) {
               rig.widget<QCheckBox>("checkBoxChannel1")->setChecked(true);
               rig.widget<QCheckBox>("checkBoxChannel2")->setChecked(false);
               rig.widget<QCheckBox>("checkBoxChannel3")->setChecked(true);
               rig.widget<QCheckBox>("checkBoxChannelCalibr")->setChecked(false);
           })
        << pelk(3, u8(4) + u8(1) + optionRecord(20, QStringLiteral("Каналы"), false, 0x41 | 10))
        << RigCheck([](OptionsDialogRig &rig) {
               const OptionsParam option = rig.options.value(20);
               return option.value.toInt() == (0x41 | 10) && option.loadedValue.toInt() == (0x41 | 10);
           })
        << QStringList{"9"};
    // A float option in group 7 goes out as a float record, count 1.
    QTest::newRow("4-20 mA scale start")
        << none
        << RigAction([](OptionsDialogRig &rig) { rig.widget<QLineEdit>("lineEditMinValue4_20")->setText("2.5"); })
        << pelk(3, u8(7) + u8(1) + optionRecord(15, QStringLiteral("Начало шкалы 4-20 мА"), true, 2.5))
        << RigCheck([](OptionsDialogRig &rig) { return rig.options.value(15).value.toDouble() == 2.5; })
        << QStringList{"9"};
    // One edited address sends the whole map of five entries, with row 1 now carrying 3 in place
    // of 2. The check confirms the instrument's table dropped 2.
    QTest::newRow("one register address")
        << none << RigAction([](OptionsDialogRig &rig) { rig.modbusTable()->item(1, 1)->setText(QStringLiteral("3")); })
        << pelk(8, u8(0) + u8(5) + u16(0) + u16(0) + u16(10) + u16(3) + u16(0) + u16(11) + u16(4) + u16(0) + u16(12)
                       + u16(6) + u16(0) + u16(13) + u16(10) + u16(0) + u16(14))
        << RigCheck([](OptionsDialogRig &rig) {
               return rig.sim.config.table.contains(3) && !rig.sim.config.table.contains(2);
           })
        << QStringList{"7"};
}

void TestDialogOptionsSave::oneChange()
{
    QFETCH(RigAction, setup);
    QFETCH(RigAction, edit);
    QFETCH(QByteArray, request);
    QFETCH(RigCheck, accepted);
    QFETCH(QStringList, reads);

    OptionsDialogRig rig;
    setOption(rig, 0, 0);
    setup(rig);
    rig.bus.deferred = true;
    rig.loadAndOpen();
    edit(rig);

    rig.mark();
    rig.keepStatusMark();
    // A real click on the button. With deferred answers it returns before the instrument replies,
    // so the next check sees the dialog while the request is still out.
    QTest::mouseClick(rig.okButton(), Qt::LeftButton);
    // Sent, not yet answered: nothing shows as saved.
    QVERIFY(!accepted(rig));
    // Waits until the save chain ends, spinning the event loop for the deferred answers.
    QTRY_VERIFY(!rig.saving());

    QCOMPARE(rig.writeBytes().size(), 1);
    QCOMPARE(rig.writeBytes().first().toHex(), request.toHex());
    QCOMPARE(rig.readCodesBeforeWrite(), reads);
    // Every code seen is either one of the expected reads or the single write; nothing else went
    // out.
    QCOMPARE(rig.codes().size(), reads.size() + 1);
    QVERIFY(rig.statusLines.isEmpty());
    QVERIFY(accepted(rig));

    // Written is written: a second Ok sends nothing.
    rig.pressOk();
    QCOMPARE(rig.requests(), QStringList());
}

// A loaded value that no entry of its widget stands for shows as itself;
// picking the entry that would have stood in for it is a change, written.
void TestDialogOptionsSave::shownValuePickedIsWritten_data()
{
    QTest::addColumn<RigAction>("setup");
    QTest::addColumn<RigText>("shown");
    QTest::addColumn<QString>("raw");
    QTest::addColumn<RigAction>("pick");
    QTest::addColumn<QByteArray>("request");

    // The helpers capture the literal's pointer by value; string literals have static storage, so
    // the pointer still holds when the row runs later.
    const auto comboText = [](const char *name) {
        return RigText([name](OptionsDialogRig &rig) { return rig.widget<QComboBox>(name)->currentText(); });
    };
    const auto spinText = [](const char *name) {
        return RigText([name](OptionsDialogRig &rig) { return rig.widget<QSpinBox>(name)->text(); });
    };
    const auto pickText = [](const char *name, const QString &text) {
        return RigAction([name, text](OptionsDialogRig &rig) {
            auto *combo = rig.widget<QComboBox>(name);
            // MatchContains lets a short label find the full entry. A failing QVERIFY returns only
            // from this lambda; QTest still records the test as failed.
            const int index = combo->findText(text, Qt::MatchContains);
            QVERIFY(index >= 0);
            combo->setCurrentIndex(index);
        });
    };
    const auto setSpin = [](const char *name, int value) {
        return RigAction([name, value](OptionsDialogRig &rig) { rig.widget<QSpinBox>(name)->setValue(value); });
    };

    // Mode 77 shows as its number. Picking a named mode writes id 1, with hour 10 kept as loaded.
    QTest::newRow("start mode 77") << RigAction([](OptionsDialogRig &rig) { rig.sim.settings.startRegimeId = 77; })
                                   << comboText("comboBoxStartRegime") << QStringLiteral("77")
                                   << pickText("comboBoxStartRegime", QStringLiteral("Анализ"))
                                   << pelk(11, u8(0) + u32(3) + i64(10) + i64(0) + i64(1));
    // Code -3 shows as 1200 on this firmware. Picking 4800 writes code 0, the same code the
    // unknown-code row below gets for 4800.
    QTest::newRow("baud 1200 on firmware 2.7") << RigAction([](OptionsDialogRig &rig) {
        OptionsDialogRig::setInstrument(DeviceType::Kestra, 2, 7);
        rig.sim.config.uarts[0].baudCode = -3;
    }) << comboText("comboBoxBaudRate0") << QStringLiteral("1200")
       << pickText("comboBoxBaudRate0", QStringLiteral("4800"))
       << pelk(1, u8(1) + uartRecord(1, "COM1", QStringLiteral("RS-485 (верхний уровень)"), 0, 1));
    QTest::newRow("unknown baud code") << RigAction([](OptionsDialogRig &rig) { rig.sim.config.uarts[1].baudCode = 9; })
                                       << comboText("comboBoxBaudRate1") << QStringLiteral("9")
                                       << pickText("comboBoxBaudRate1", QStringLiteral("4800"))
                                       << pelk(1, u8(1) + uartRecord(2, "COM2", QStringLiteral("RS-232 (сервисный)"), 0, 1));
    // The spin box shows 30 although it lies beyond the hours; setting 23 is a real change and is
    // written.
    QTest::newRow("contract hour 30") << RigAction([](OptionsDialogRig &rig) { rig.sim.settings.contractHour = 30; })
                                      << spinText("spinBoxContractHour") << QStringLiteral("30")
                                      << setSpin("spinBoxContractHour", 23)
                                      << pelk(11, u8(0) + u32(3) + i64(23) + i64(0) + i64(2));
    QTest::newRow("port slave id 0") << RigAction([](OptionsDialogRig &rig) { rig.sim.config.uarts[0].slaveId = 0; })
                                     << spinText("spinBoxSlaveId0") << QStringLiteral("0")
                                     << setSpin("spinBoxSlaveId0", 1)
                                     << pelk(1, u8(1) + uartRecord(1, "COM1", QStringLiteral("RS-485 (верхний уровень)"), 1, 1));
    // Port 2's record keeps its loaded baud code 5 while the slave id moves from 255 to 254.
    QTest::newRow("port slave id 255") << RigAction([](OptionsDialogRig &rig) { rig.sim.config.uarts[1].slaveId = 255; })
                                       << spinText("spinBoxSlaveId1") << QStringLiteral("255")
                                       << setSpin("spinBoxSlaveId1", 254)
                                       << pelk(1, u8(1) + uartRecord(2, "COM2", QStringLiteral("RS-232 (сервисный)"), 5, 254));
    QTest::newRow("option 26 = 0") << RigAction([](OptionsDialogRig &rig) { setOption(rig, 26, 0); })
                                   << spinText("spinBoxOutValveOffDelay") << QStringLiteral("0")
                                   << setSpin("spinBoxOutValveOffDelay", 1)
                                   << pelk(3, u8(5) + u8(1)
                                                  + optionRecord(26, QStringLiteral("Задержка закрытия клапана, с"), false, 1));
    QTest::newRow("option 10 = 5000") << RigAction([](OptionsDialogRig &rig) { setOption(rig, 10, 5000); })
                                      << spinText("spinBoxAnalyzesBetweenCalibrations") << QStringLiteral("5000")
                                      << setSpin("spinBoxAnalyzesBetweenCalibrations", 1000)
                                      << pelk(3, u8(3) + u8(1)
                                                     + optionRecord(10, QStringLiteral("Анализов между градуировками"), false, 1000));
    // The instrument types option 11 as float, so the whole-number box's 2 goes out as a float
    // record. The option keeps its loaded type, not the box's.
    QTest::newRow("option 11 = 2.5 in a whole-number box")
        << RigAction([](OptionsDialogRig &rig) { setOption(rig, 11, 2.5, 1); }) << spinText("spinBoxAnalysisPeriod")
        << QStringLiteral("2.5") << setSpin("spinBoxAnalysisPeriod", 2)
        << pelk(3, u8(3) + u8(1) + optionRecord(11, QStringLiteral("Период анализа, мин"), true, 2));
    // A value naming no instant shows as 999. Picking the manual-current entry writes 0 in group
    // 7.
    QTest::newRow("option 14 names no instant") << RigAction([](OptionsDialogRig &rig) { setOption(rig, 14, 999); })
                                                << comboText("comboBoxNameValue4_20") << QStringLiteral("999")
                                                << pickText("comboBoxNameValue4_20", QStringLiteral("Задать ток вручную"))
                                                << pelk(3, u8(7) + u8(1)
                                                               + optionRecord(14, QStringLiteral("Параметр выхода 4-20 мА"), false, 0));
    QTest::newRow("option 55 = 2") << RigAction([](OptionsDialogRig &rig) { setOption(rig, 55, 2); })
                                   << comboText("comboBoxLanguage") << QStringLiteral("2")
                                   << pickText("comboBoxLanguage", QStringLiteral("Русский"))
                                   << pelk(3, u8(5) + u8(1) + optionRecord(55, QStringLiteral("Язык"), false, 1));
    // The NaN low limit shows as "nan". Typing 3 writes low 3 with high 30 and flags 0x01 as
    // loaded.
    QTest::newRow("limit NaN") << RigAction([](OptionsDialogRig &rig) {
        setLimit(rig, 5, std::numeric_limits<float>::quiet_NaN());
    }) << RigText([](OptionsDialogRig &rig) { return limitCell(rig, 5, 2)->text(); }) << QStringLiteral("nan")
       << RigAction([](OptionsDialogRig &rig) { limitCell(rig, 5, 2)->setText(QStringLiteral("3")); })
       << pelk(13, u8(0) + u8(1) + i64(5) + f32(3.0f) + f32(30.0f) + u8(0x01));
}

void TestDialogOptionsSave::shownValuePickedIsWritten()
{
    QFETCH(RigAction, setup);
    QFETCH(RigText, shown);
    QFETCH(QString, raw);
    QFETCH(RigAction, pick);
    QFETCH(QByteArray, request);

    OptionsDialogRig rig;
    setOption(rig, 0, 0);
    setup(rig);
    rig.loadAndOpen();
    // QVERIFY2 prints the widget's actual text if the raw value is not in it.
    QVERIFY2(shown(rig).contains(raw), qPrintable(shown(rig)));

    pick(rig);
    rig.pressOk();

    QCOMPARE(rig.writeBytes().size(), 1);
    QCOMPARE(rig.writeBytes().first().toHex(), request.toHex());
    QVERIFY(rig.statusLines.isEmpty());
}

// Edits are made out of group order: groups 4, 3 and 5, then map, mask, port, hour and limit. The
// chain must still run in its fixed order.
void TestDialogOptionsSave::fullChangeSetInOrder()
{
    OptionsDialogRig rig;
    rig.bus.deferred = true;
    rig.loadAndOpen();
    rig.widget<QSpinBox>("spinBoxPurgingTimeCh1")->setValue(31);  // group 4
    rig.widget<QSpinBox>("spinBoxAnalysisPeriod")->setValue(15);  // group 3
    rig.widget<QSpinBox>("spinBoxOutValveOffDelay")->setValue(9); // group 5
    rig.modbusTable()->item(0, 1)->setText(QStringLiteral("1"));
    rig.widget<QSpinBox>("spinBoxIPMask3")->setValue(128);
    rig.widget<QSpinBox>("spinBoxSlaveId0")->setValue(3);
    rig.widget<QSpinBox>("spinBoxContractHour")->setValue(0);
    limitCell(rig, 2, 3)->setText(QStringLiteral("13"));

    rig.pressOk();

    // Each part read again just before its writes.
    QCOMPARE(rig.codes(), QStringList({"4", "4", "13", "10", "11", "0", "1", "20", "21", "7", "8", "9", "3:3", "3:4",
                                       "3:5"}));
    QVERIFY(rig.statusLines.isEmpty());
    QVERIFY(rig.progressBar()->isHidden());
    QCOMPARE(rig.options.value(11).value.toInt(), 15);
    QCOMPARE(rig.options.value(23).value.toInt(), 31);
    QCOMPARE(rig.options.value(26).value.toInt(), 9);
    QCOMPARE(rig.settings.contractHour, qint64(0));
    QCOMPARE(rig.instants.value(2).highLimit, 13.0f);
    QCOMPARE(rig.sim.config.mask, ipWord(255, 255, 255, 128));

    // The chain has ended: nothing more goes out, and a second Ok has nothing to send.
    QTest::qWait(50);
    QCOMPARE(rig.codes().size(), 15);
    rig.pressOk();
    QCOMPARE(rig.requests(), QStringList());
}

// Three edits meet a busy exception on the port write. Settings, sent first, are kept, the options
// never go, and the progress bar stays up. The second Ok then sends only what is left, the port
// and the option.
void TestDialogOptionsSave::refusedStepIsSentAgain()
{
    OptionsDialogRig rig;
    rig.loadAndOpen();
    rig.widget<QSpinBox>("spinBoxContractHour")->setValue(5);
    rig.widget<QSpinBox>("spinBoxSlaveId1")->setValue(9);
    rig.widget<QSpinBox>("spinBoxAnalyzesBetweenCalibrations")->setValue(21);
    // Busy: turned away, not carried out.
    rig.sim.exceptionCode = 0x06;
    // The fault is armed for the port write. The second Ok passes, so it does not strike again
    // here.
    rig.sim.setFault(Fault::Exception, 1, MbPelkPdu::SetUarts);

    rig.pressOk();

    QCOMPARE(rig.writeCodes(), QStringList({"11", "1"}));
    QCOMPARE(rig.statusLines.size(), 1);
    QVERIFY(rig.statusLines.first().contains(QStringLiteral("Exception")));
    QVERIFY(!rig.progressBar()->isHidden());
    QCOMPARE(rig.settings.contractHour, qint64(5));
    QCOMPARE(rig.options.value(10).value.toInt(), 20);
    QCOMPARE(rig.sim.config.uarts.at(1).slaveId, quint8(1));

    rig.pressOk();
    QCOMPARE(rig.writeCodes(), QStringList({"1", "3:3"}));
    // Still one status line: the successful retry adds none.
    QCOMPARE(rig.statusLines.size(), 1);
    QCOMPARE(rig.sim.config.uarts.at(1).slaveId, quint8(9));
    QCOMPARE(rig.options.value(10).value.toInt(), 21);
}

// Codes lists the writes before the chain stops, and calibrHour the option 12 the instrument holds
// afterwards. In the options row, group 3 is written and carried out, giving 3. In the map row,
// the map write stops the chain first, so 6 remains.
void TestDialogOptionsSave::wrongStatusStopsTheChain_data()
{
    QTest::addColumn<RigAction>("edit");
    QTest::addColumn<QStringList>("codes");
    QTest::addColumn<int>("calibrHour"); // option 12 as the instrument holds it after

    QTest::newRow("options") << RigAction([](OptionsDialogRig &rig) {
        rig.widget<QSpinBox>("spinBoxCalibrHour")->setValue(3);
        rig.widget<QSpinBox>("spinBoxOutValveOffDelay")->setValue(9);
    }) << QStringList{"3:3"} << 3;
    QTest::newRow("register map") << RigAction([](OptionsDialogRig &rig) {
        rig.modbusTable()->item(4, 1)->setText(QStringLiteral("12"));
        rig.widget<QSpinBox>("spinBoxCalibrHour")->setValue(3);
    }) << QStringList{"8"} << 6;
}

// A wrong status stops the chain. The dialog then reloads, and the widget shows the instrument's
// value, so a repeat Ok has nothing to send.
void TestDialogOptionsSave::wrongStatusStopsTheChain()
{
    QFETCH(RigAction, edit);
    QFETCH(QStringList, codes);
    QFETCH(int, calibrHour);

    OptionsDialogRig rig;
    rig.loadAndOpen();
    rig.sim.config.wrongStatus = true;
    edit(rig);

    rig.pressOk();
    QCOMPARE(rig.writeCodes(), codes);
    QCOMPARE(rig.statusLines.size(), 1);

    // Not confirmed, though carried out: the dialog reads again what the
    // instrument holds and shows it, so the next Ok has nothing to write.
    QTRY_VERIFY(rig.loadEnded());
    QVERIFY2(rig.message().contains(QStringLiteral("Не подтверждено")), qPrintable(rig.message()));
    QCOMPARE(rig.widget<QSpinBox>("spinBoxCalibrHour")->value(), calibrHour);
    QCOMPARE(rig.options.value(12).value.toInt(), calibrHour);
    rig.pressOk();
    QCOMPARE(rig.writeCodes(), QStringList());
    QCOMPARE(rig.statusLines.size(), 1);
}

// Each row faults one save answer. Hour and period are what the instrument holds afterwards, and
// the lists must match them after the reload.
void TestDialogOptionsSave::malformedSaveAnswer_data()
{
    QTest::addColumn<int>("code");
    QTest::addColumn<Fault>("fault");
    QTest::addColumn<QStringList>("codes");
    QTest::addColumn<int>("hour");   // the contract hour the instrument holds after
    QTest::addColumn<int>("period"); // and option 11

    // The instrument carries the first three out; the time-out it never got.
    QTest::newRow("settings answer of another request") << int(MbPelkPdu::SetSettings) << Fault::WrongPelkCode
                                                        << QStringList{"11"} << 6 << 10;
    QTest::newRow("options answer without its status") << int(MbPelkPdu::SetOptions) << Fault::ShortPayload
                                                       << QStringList{"11", "3:3"} << 6 << 12;
    QTest::newRow("options answer of another request") << int(MbPelkPdu::SetOptions) << Fault::WrongPelkCode
                                                       << QStringList{"11", "3:3"} << 6 << 12;
    QTest::newRow("options time-out") << int(MbPelkPdu::SetOptions) << Fault::NoAnswer << QStringList{"11", "3:3"}
                                      << 6 << 10;
}

// An answer that does not confirm its request stops the chain; the lists
// then hold what the instrument holds, read again, not what was sent.
void TestDialogOptionsSave::malformedSaveAnswer()
{
    QFETCH(int, code);
    QFETCH(Fault, fault);
    QFETCH(QStringList, codes);
    QFETCH(int, hour);
    QFETCH(int, period);

    OptionsDialogRig rig;
    rig.loadAndOpen();
    rig.widget<QSpinBox>("spinBoxContractHour")->setValue(6);
    rig.widget<QSpinBox>("spinBoxAnalysisPeriod")->setValue(12);
    rig.widget<QSpinBox>("spinBoxOutValveOffDelay")->setValue(8);
    rig.sim.setFault(fault, 1, code);

    rig.pressOk();

    QCOMPARE(rig.writeCodes(), codes);
    QCOMPARE(rig.statusLines.size(), 1);
    QCOMPARE(rig.settings.contractHour, qint64(hour));
    QCOMPARE(rig.options.value(11).value.toInt(), period);
    // Option 26 stays at 5 in every row: its group-5 write would follow group 3, and the chain
    // stopped before it.
    QCOMPARE(rig.options.value(26).value.toInt(), 5);
    QTRY_VERIFY(rig.loadEnded());
    QCOMPARE(rig.widget<QSpinBox>("spinBoxAnalysisPeriod")->value(), period);
}

// Sixty changed limits split into two writes. The byte at offset 4 is the record count, 58 then 2,
// and the second request's first record, at offset 5, is id 59. Row r gets r + 0.5, so id n ends
// at n - 0.5 both in the dialog and on the instrument.
void TestDialogOptionsSave::sixtyChangedLimits()
{
    OptionsDialogRig rig;
    rig.sim.instants.items = SimInstants::itemsWithLimits(60);
    rig.loadAndOpen();
    QCOMPARE(rig.limitsTable()->rowCount(), 60);
    for (int row = 0; row < 60; ++row)
        rig.limitsTable()->item(row, 2)->setText(QString::number(row + 0.5));

    rig.pressOk();

    const QList<QByteArray> sent = rig.writeBytes();
    QCOMPARE(rig.writeCodes(), QStringList({"13", "13"}));
    QCOMPARE(quint8(sent.at(0).at(4)), quint8(58));
    QCOMPARE(quint8(sent.at(1).at(4)), quint8(2));
    QCOMPARE(sent.at(1).mid(5, 8), i64(59));
    for (int id = 1; id <= 60; ++id) {
        QCOMPARE(rig.instants.value(id).lowLimit, float(id - 0.5));
        QCOMPARE(rig.sim.instants.items.at(id - 1).lowLimit, float(id - 0.5));
    }
}

// All thirteen options sit in one group, so a single "3:4" request carries them. That request is 5
// header bytes plus 13 × 73 = 954 bytes.
void TestDialogOptionsSave::allBoundOptionsOfOneGroup()
{
    OptionsDialogRig rig;
    // Every bound option in group 4: thirteen, as many as one request carries.
    rig.setOptions({
        {4, 10, QStringLiteral("o10"), 2, 1}, {4, 11, QStringLiteral("o11"), 2, 1}, {4, 12, QStringLiteral("o12"), 2, 1},
        {4, 13, QStringLiteral("o13"), 2, 1}, {4, 20, QStringLiteral("o20"), 2, 0}, {4, 23, QStringLiteral("o23"), 2, 1},
        {4, 24, QStringLiteral("o24"), 2, 1}, {4, 25, QStringLiteral("o25"), 2, 1}, {4, 26, QStringLiteral("o26"), 2, 1},
        {4, 55, QStringLiteral("o55"), 2, 0}, {4, 14, QStringLiteral("o14"), 2, 0}, {4, 15, QStringLiteral("o15"), 1, 1},
        {4, 16, QStringLiteral("o16"), 1, 1},
    });
    rig.loadAndOpen();
    for (const char *name : {"spinBoxAnalyzesBetweenCalibrations", "spinBoxAnalysisPeriod", "spinBoxCalibrHour",
                             "spinBoxCalibrPeriod", "spinBoxPurgingTimeCh1", "spinBoxPurgingTimeCh2",
                             "spinBoxPurgingTimeCalibr", "spinBoxOutValveOffDelay"})
        rig.widget<QSpinBox>(name)->setValue(2);
    rig.widget<QCheckBox>("checkBoxChannel1")->setChecked(true);
    rig.widget<QComboBox>("comboBoxLanguage")->setCurrentIndex(1);
    rig.widget<QComboBox>("comboBoxNameValue4_20")->setCurrentIndex(1);
    rig.widget<QLineEdit>("lineEditMinValue4_20")->setText("3");
    rig.widget<QLineEdit>("lineEditMaxValue4_20")->setText("4");

    rig.pressOk();

    QCOMPARE(rig.writeCodes(), QStringList({"3:4"}));
    const QList<QByteArray> sent = rig.writeBytes();
    QCOMPARE(quint8(sent.at(0).at(4)), quint8(13));
    QCOMPARE(sent.at(0).size(), 5 + 13 * 73);
    QVERIFY(rig.statusLines.isEmpty());
    QCOMPARE(rig.options.value(55).value.toInt(), 1);
    QCOMPARE(rig.options.value(16).value.toFloat(), 4.0f);
}

// Each row has three parts: setup before the load, an edit that puts a bad number in one field,
// and a check that the field is marked. Line edits are marked with a style sheet, table cells with
// a background.
void TestDialogOptionsSave::badNumbersSendNothing_data()
{
    QTest::addColumn<RigAction>("setup");
    QTest::addColumn<RigAction>("edit");
    QTest::addColumn<RigCheck>("marked");

    const RigAction none = [](OptionsDialogRig &) {};
    const RigCheck minMarked = [](OptionsDialogRig &rig) {
        return !rig.widget<QLineEdit>("lineEditMinValue4_20")->styleSheet().isEmpty();
    };
    const auto typeMin = [](const char *text) {
        return RigAction([text](OptionsDialogRig &rig) {
            rig.widget<QLineEdit>("lineEditMinValue4_20")->setText(QString::fromLatin1(text));
        });
    };
    // Typed as integer (2), option 15 rejects 2.5. It also rejects 3e9, which exceeds 2147483647,
    // and 30000000000.
    const RigAction integerScale = [](OptionsDialogRig &rig) { setOption(rig, 15, 0, 2); };
    QTest::newRow("integer option with a fraction") << integerScale << typeMin("2.5") << minMarked;
    QTest::newRow("integer option beyond 32 bits") << integerScale << typeMin("3e9") << minMarked;
    QTest::newRow("integer option of 11 digits") << integerScale << typeMin("30000000000") << minMarked;
    // The odorant's scale start is option 12, which in group 3 is also the
    // calibration hour: no negative hour.
    QTest::newRow("negative where unsigned") << RigAction([](OptionsDialogRig &) {
        OptionsDialogRig::setInstrument(DeviceType::Lumo, 3, 7);
    }) << typeMin("-1") << minMarked;
    // 1e39 exceeds the largest float, about 3.4e38.
    QTest::newRow("float option beyond float") << none << typeMin("1e39") << minMarked;

    QTest::newRow("limit with a decimal comma") << none << RigAction([](OptionsDialogRig &rig) {
        limitCell(rig, 5, 2)->setText(QStringLiteral("2,5"));
    }) << RigCheck([](OptionsDialogRig &rig) { return limitCell(rig, 5, 2)->data(Qt::BackgroundRole).isValid(); });
    QTest::newRow("limit emptied") << none << RigAction([](OptionsDialogRig &rig) {
        limitCell(rig, 5, 3)->setText(QString());
    }) << RigCheck([](OptionsDialogRig &rig) { return limitCell(rig, 5, 3)->data(Qt::BackgroundRole).isValid(); });
    QTest::newRow("limit not finite") << none << RigAction([](OptionsDialogRig &rig) {
        limitCell(rig, 5, 3)->setText(QStringLiteral("inf"));
    }) << RigCheck([](OptionsDialogRig &rig) { return limitCell(rig, 5, 3)->data(Qt::BackgroundRole).isValid(); });
    QTest::newRow("4-20 mA scale not a number") << none << RigAction([](OptionsDialogRig &rig) {
        rig.widget<QLineEdit>("lineEditMaxValue4_20")->setText(QStringLiteral("abc"));
    }) << RigCheck([](OptionsDialogRig &rig) {
        return !rig.widget<QLineEdit>("lineEditMaxValue4_20")->styleSheet().isEmpty();
    });
    // 70000 exceeds 65535, the largest value of the 16-bit address field the map write uses.
    QTest::newRow("register address too large") << none << RigAction([](OptionsDialogRig &rig) {
        rig.modbusTable()->item(2, 1)->setText(QStringLiteral("70000"));
    }) << RigCheck([](OptionsDialogRig &rig) { return rig.modbusTable()->item(2, 1)->data(Qt::BackgroundRole).isValid(); });
    // Row 1 already holds address 2, so a second register on 2 is refused.
    QTest::newRow("two registers on one address") << none << RigAction([](OptionsDialogRig &rig) {
        rig.modbusTable()->item(2, 1)->setText(QStringLiteral("2"));
    }) << RigCheck([](OptionsDialogRig &rig) { return rig.modbusTable()->item(2, 1)->data(Qt::BackgroundRole).isValid(); });
}

void TestDialogOptionsSave::badNumbersSendNothing()
{
    QFETCH(RigAction, setup);
    QFETCH(RigAction, edit);
    QFETCH(RigCheck, marked);

    OptionsDialogRig rig;
    setOption(rig, 0, 0);
    setup(rig);
    rig.loadAndOpen();
    // A valid edit sits beside the bad one, so the test shows that a single bad field holds back
    // the whole save, not just itself.
    rig.widget<QSpinBox>("spinBoxContractHour")->setValue(4);
    edit(rig);
    const QString before = snapshot(rig);

    rig.pressOk();

    QCOMPARE(rig.requests(), QStringList());
    QCOMPARE(rig.statusLines.size(), 1);
    QVERIFY(marked(rig));
    QCOMPARE(snapshot(rig), before);
    // Said where the user looks, too.
    QVERIFY2(rig.message().contains(rig.statusLines.first()), qPrintable(rig.message()));
}

// The IP read fails at open, yet Ok stays enabled. Edits to an address that was never loaded must
// not be written; only the settings go out, and the instrument counts no address write.
void TestDialogOptionsSave::failedAddressIsNotWritten()
{
    OptionsDialogRig rig;
    rig.loadLists();
    rig.sim.setFault(Fault::Exception, 1, MbPelkPdu::GetAdresIP);
    rig.open();
    QCOMPARE(rig.statusLines.size(), 1);
    QVERIFY(rig.okButton()->isEnabled());

    for (const char *name : {"spinBoxIPAddress0", "spinBoxIPAddress1", "spinBoxIPMask0", "spinBoxIPMask3"})
        rig.widget<QSpinBox>(name)->setValue(42);
    rig.widget<QSpinBox>("spinBoxContractHour")->setValue(4);
    rig.pressOk();

    QCOMPARE(rig.writeCodes(), QStringList({"11"}));
    QCOMPARE(rig.sim.config.setAdresIPCount, 0);
}

// Each edit is made and then undone. Limit text "5.0" must parse to the loaded value, so changes
// are judged by value, not by text, and Ok sends nothing.
void TestDialogOptionsSave::editedBackSendsNothing()
{
    OptionsDialogRig rig;
    rig.loadAndOpen();
    auto *hour = rig.widget<QSpinBox>("spinBoxContractHour");
    hour->setValue(3);
    hour->setValue(10);
    rig.modbusTable()->item(1, 1)->setText(QStringLiteral("3"));
    rig.modbusTable()->item(1, 1)->setText(QStringLiteral("2"));
    limitCell(rig, 5, 4)->setCheckState(Qt::Checked);
    limitCell(rig, 5, 4)->setCheckState(Qt::Unchecked);
    limitCell(rig, 5, 2)->setText(QStringLiteral("5.0"));

    rig.pressOk();
    QCOMPARE(rig.requests(), QStringList());
}

// QTEST_MAIN supplies main with an application object. The moc include is needed because the
// Q_OBJECT class is declared in this .cpp.
QTEST_MAIN(TestDialogOptionsSave)
#include "tst_dialogoptionssave.moc"
