// The options dialog left open while the instrument changes: each part is
// read again just before it is written, the user's edits go out on top of
// what the instrument holds then, and a part that cannot be read again, or
// whose list changed, is not written at all.
#include "OptionsDialogRig.h"
#include "link/MbPelkPdu.h"
#include "tests/link/PelkTestBytes.h"

#include <functional>

using namespace PelkTestBytes;
using Fault = SimInstrument::Fault;
using RigAction = std::function<void(OptionsDialogRig &)>;
using RigText = std::function<QString(OptionsDialogRig &)>;

// Tests that the options dialog, left open while the simulated instrument changes, reads each part
// again just before writing it. The user's edits are laid over those fresh values, and only the
// resulting bytes go out. Each test builds an OptionsDialogRig, loads and opens the dialog, and
// changes the simulator directly to stand for the instrument's own panel. It then presses Ok and
// checks the bytes written, the message line and the status lines. Data-driven tests pass edits
// and readers as std::function values, so those two function types and the fault enum are declared
// as metatypes for QFETCH.
Q_DECLARE_METATYPE(RigAction)
Q_DECLARE_METATYPE(RigText)
Q_DECLARE_METATYPE(SimInstrument::Fault)

namespace {

// Sets an option as the instrument's own panel does.
void setOnInstrument(OptionsDialogRig &rig, quint8 group, qint64 id, const QString &name, int value)
{
    // The request goes to the simulator's own handler, not through the rig's bus. The change
    // therefore never shows up among the dialog's recorded writes, and the first test relies on
    // this when it expects exactly one written request.
    MbPelkPdu::ReqSetOptions request;
    request.group = group;
    request.params = {{id, name, QVariant(value)}};
    rig.sim.handle(QModbusRequest(MbPelkPdu::toPdu(request)));
}

// Returns a reference into the simulator's item list, so assignments through it change what the
// instrument answers on its next read. An unknown id stops the run with qFatal, so a data row
// cannot go on with a missing item.
SimInstants::Item &simItem(OptionsDialogRig &rig, qint64 id)
{
    for (SimInstants::Item &item : rig.sim.instants.items) {
        if (item.id == id)
            return item;
    }
    qFatal("no instant %lld", id);
}

// Returns null when the limits table has no row for the id. Callers that dereference the result
// directly assume the row exists at that point.
QTableWidgetItem *limitCell(OptionsDialogRig &rig, qint64 id, int column)
{
    const int row = rig.limitsRow(id);
    return row < 0 ? nullptr : rig.limitsTable()->item(row, column);
}

// The widget is looked up each time the returned function runs. The same reader therefore gives
// the value before the edit and again after Ok.
RigText spinText(const char *name)
{
    return [name](OptionsDialogRig &rig) { return rig.widget<QSpinBox>(name)->text(); };
}

RigText comboText(const char *name)
{
    return [name](OptionsDialogRig &rig) { return rig.widget<QComboBox>(name)->currentText(); };
}

// An empty string stands for a row that is no longer in the limits table, so a comparison against
// any non-empty value then fails.
RigText limitText(qint64 id, int column)
{
    return [id, column](OptionsDialogRig &rig) {
        QTableWidgetItem *cell = limitCell(rig, id, column);
        return cell ? cell->text() : QString();
    };
}

// Setting the value is the whole user edit; no event has to be sent for the dialog to treat the
// spin box as changed.
RigAction setSpin(const char *name, int value)
{
    return [name, value](OptionsDialogRig &rig) { rig.widget<QSpinBox>(name)->setValue(value); };
}

// The record is laid out as an 8-byte id, a 30-byte text field, a 50-byte name field, an 8-byte
// baud code and a 1-byte slave id, in that order, matching one entry of the ports write.
QByteArray uartRecord(qint64 id, const char *text, const QString &name, qint64 baudCode, quint8 slaveId)
{
    return i64(id) + field(text, 30) + field(name.toUtf8(), 50) + i64(baudCode) + u8(slaveId);
}

// Packs the first part into the lowest byte. For example, ipWord(192, 168, 7, 50) gives 192 |
// 168<<8 | 7<<16 | 50<<24, so byte 0 on the wire is 192.
quint32 ipWord(int a, int b, int c, int d)
{
    return quint32(a) | quint32(b) << 8 | quint32(c) << 16 | quint32(d) << 24;
}

// Expected settings write: the hour and the mode sit at fixed places between constant fields, so
// rows only have to name those two values.
QByteArray settingsWrite(qint64 hour, qint64 mode)
{
    return pelk(11, u8(0) + u32(3) + i64(hour) + i64(0) + i64(mode));
}

// Built with the same encoder the dialog is expected to use, so the comparison checks which group,
// id, name and value go out, not how they are encoded.
QByteArray optionsWrite(quint8 group, qint64 id, const QString &name, int value)
{
    MbPelkPdu::ReqSetOptions request;
    request.group = group;
    request.params = {{id, name, QVariant(value)}};
    return MbPelkPdu::toPdu(request).data();
}

} // namespace

class TestDialogOptionsFresh : public QObject
{
    Q_OBJECT

private slots:
    void cleanup();
    void writtenOnTopOfWhatTheInstrumentHoldsNow_data();
    void writtenOnTopOfWhatTheInstrumentHoldsNow();
    void freshReadThatFailsWritesNothing_data();
    void freshReadThatFailsWritesNothing();
    void listChangedOnTheInstrumentIsNotWritten_data();
    void listChangedOnTheInstrumentIsNotWritten();
    void editThatNoLongerFitsIsNotWritten();
    void unconfirmedPartIsReadAgainAtOnce_data();
    void unconfirmedPartIsReadAgainAtOnce();
    void noEditWhileTheSaveRuns();
    void interruptedWhileReadingBeforeTheWrite_data();
    void interruptedWhileReadingBeforeTheWrite();
    void instrumentHoldsTheEditAlready();
};

// Objects handed to deleteLater during a test are destroyed here, before the next test function
// builds a new rig.
void TestDialogOptionsFresh::cleanup()
{
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

void TestDialogOptionsFresh::writtenOnTopOfWhatTheInstrumentHoldsNow_data()
{
    QTest::addColumn<RigAction>("meanwhile"); // on the instrument, the dialog open
    QTest::addColumn<RigAction>("edit");      // the user's edit
    QTest::addColumn<QByteArray>("written");  // the one write Ok makes
    QTest::addColumn<RigText>("shown");       // what the dialog shows of the changed field after
    QTest::addColumn<QString>("holds");       // what the instrument holds of it
    QTest::addColumn<QString>("said");        // the line names the change; "" when it must not

    // Only the mode is edited, yet the write carries hour 8. The hour comes from the fresh read
    // and not from the load that filled the dialog, which showed 10.
    QTest::newRow("settings: hour changed, mode edited")
        << RigAction([](OptionsDialogRig &rig) { rig.sim.settings.contractHour = 8; })
        << RigAction([](OptionsDialogRig &rig) { rig.widget<QComboBox>("comboBoxStartRegime")->setCurrentIndex(2); })
        << settingsWrite(8, 3) << spinText("spinBoxContractHour") << QStringLiteral("8")
        << QStringLiteral("контрактный час: 10 → 8");
    QTest::newRow("settings: mode changed, hour edited")
        << RigAction([](OptionsDialogRig &rig) { rig.sim.settings.startRegimeId = 4; })
        << setSpin("spinBoxContractHour", 11) << settingsWrite(11, 4) << comboText("comboBoxStartRegime")
        << QStringLiteral("4: Контроль нуля")
        << QStringLiteral("режим при включении: 2: Градуировка → 4: Контроль нуля");
    // Both sides changed the hour, and the user's 11 goes out over the instrument's 15. No change
    // is reported, because the value shown after Ok is the user's own.
    QTest::newRow("settings: the user's hour wins over the instrument's")
        << RigAction([](OptionsDialogRig &rig) { rig.sim.settings.contractHour = 15; })
        << setSpin("spinBoxContractHour", 11) << settingsWrite(11, 2) << spinText("spinBoxContractHour")
        << QStringLiteral("11") << QString();
    // The baud rate changed on the second port while its address was edited. The one port record
    // written carries both the fresh rate and the edited address.
    QTest::newRow("port: baud rate changed, address edited")
        << RigAction([](OptionsDialogRig &rig) { rig.sim.config.uarts[1].baudCode = 3; })
        << setSpin("spinBoxSlaveId1", 9)
        << pelk(1, u8(1) + uartRecord(2, "COM2", QStringLiteral("RS-232 (сервисный)"), 3, 9))
        << comboText("comboBoxBaudRate1") << QStringLiteral("38400")
        << QStringLiteral("RS-232 (сервисный), скорость обмена: 115200 → 38400");
    QTest::newRow("port: address changed, baud rate edited")
        << RigAction([](OptionsDialogRig &rig) { rig.sim.config.uarts[0].slaveId = 5; })
        << RigAction([](OptionsDialogRig &rig) {
               auto *combo = rig.widget<QComboBox>("comboBoxBaudRate0");
               combo->setCurrentIndex(combo->findText(QStringLiteral("19200")));
           })
        << pelk(1, u8(1) + uartRecord(1, "COM1", QStringLiteral("RS-485 (верхний уровень)"), 2, 5))
        << spinText("spinBoxSlaveId0") << QStringLiteral("5")
        << QStringLiteral("RS-485 (верхний уровень), адрес Modbus: 1 → 5");
    // The mask changed on the instrument while the third address part was edited. The address and
    // the new mask go out together.
    QTest::newRow("network: mask changed, address edited")
        << RigAction([](OptionsDialogRig &rig) { rig.sim.config.mask = ipWord(255, 255, 255, 128); })
        << setSpin("spinBoxIPAddress2", 7)
        << pelk(21, u8(0) + u32(ipWord(192, 168, 7, 50)) + u32(ipWord(255, 255, 255, 128)) + u8(10))
        << spinText("spinBoxIPMask3") << QStringLiteral("128") << QStringLiteral("маска: 255.255.255.0 → 255.255.255.128");
    // Row 5 had its high limit changed on the instrument and its low limit edited. One limits
    // record goes out, with low 2.5 from the edit, high 40 from the fresh read and flags 0x01
    // unchanged.
    QTest::newRow("limits: the edited row's high limit changed")
        << RigAction([](OptionsDialogRig &rig) { simItem(rig, 5).highLimit = 40.0f; })
        << RigAction([](OptionsDialogRig &rig) { limitCell(rig, 5, 2)->setText(QStringLiteral("2.5")); })
        << pelk(13, u8(0) + u8(1) + i64(5) + f32(2.5f) + f32(40.0f) + u8(0x01)) << limitText(5, 3)
        << QStringLiteral("40") << QStringLiteral("Расход одоранта, мг/мин, верхний предел: 30 → 40");
    // Row 6 changed on the instrument, but only the edited row 5 is written (count 1). Its check
    // box switched on gives flags 0x81. Row 6's fresh low limit and check state must still appear
    // in the table afterwards.
    QTest::newRow("limits: a row of the same page changed")
        << RigAction([](OptionsDialogRig &rig) {
               simItem(rig, 6).lowLimit = 95.0f;
               simItem(rig, 6).limitFlags = 0x81;
           })
        << RigAction([](OptionsDialogRig &rig) { limitCell(rig, 5, 4)->setCheckState(Qt::Checked); })
        << pelk(13, u8(0) + u8(1) + i64(5) + f32(5.0f) + f32(30.0f) + u8(0x81))
        << RigText([](OptionsDialogRig &rig) {
               return limitText(6, 2)(rig) + QLatin1Char(' ')
                   + (limitCell(rig, 6, 4)->checkState() == Qt::Checked ? QLatin1Char('v') : QLatin1Char('-'));
           })
        << QStringLiteral("95 v") << QStringLiteral("Давление газа, кПа, нижний предел: 90 → 95");
    // The panel's flags 0x81 are kept in the record, and the edit only replaces the low limit. The
    // check box of row 5 must show the panel's change.
    QTest::newRow("limits: control switched on at the panel, low limit edited")
        << RigAction([](OptionsDialogRig &rig) { simItem(rig, 5).limitFlags = 0x81; })
        << RigAction([](OptionsDialogRig &rig) { limitCell(rig, 5, 2)->setText(QStringLiteral("2.5")); })
        << pelk(13, u8(0) + u8(1) + i64(5) + f32(2.5f) + f32(30.0f) + u8(0x81))
        << RigText([](OptionsDialogRig &rig) {
               return QString(limitCell(rig, 5, 4)->checkState() == Qt::Checked ? QLatin1Char('v') : QLatin1Char('-'));
           })
        << QStringLiteral("v") << QStringLiteral("Расход одоранта, мг/мин, контроль: нет → да");
    // The instrument's change to option 11 is not written back. Only the edited option 10 goes
    // out, and the dialog then shows 25 for option 11.
    QTest::newRow("options: another option of the group changed")
        << RigAction([](OptionsDialogRig &rig) {
               setOnInstrument(rig, 3, 11, QStringLiteral("Период анализа, мин"), 25);
           })
        << setSpin("spinBoxAnalyzesBetweenCalibrations", 21)
        << optionsWrite(3, 10, QStringLiteral("Анализов между градуировками"), 21) << spinText("spinBoxAnalysisPeriod")
        << QStringLiteral("25") << QStringLiteral("Период анализа, мин: 10 → 25");
    // Channels start at 0x06, and the panel sets 0x56 (86). Clearing the first channel box removes
    // bit 1 (0x02), so 0x54 goes out. The calibration box, driven by bit 4 (0x10), turns on from
    // the fresh value.
    QTest::newRow("options: a channel switched on at the panel, another box edited")
        << RigAction([](OptionsDialogRig &rig) {
               setOnInstrument(rig, 4, 20, QStringLiteral("Каналы"), 0x06 | 0x10 | 0x40);
           })
        << RigAction([](OptionsDialogRig &rig) { rig.widget<QCheckBox>("checkBoxChannel1")->setChecked(false); })
        << optionsWrite(4, 20, QStringLiteral("Каналы"), 0x04 | 0x10 | 0x40)
        << RigText([](OptionsDialogRig &rig) {
               return QString::number(rig.widget<QCheckBox>("checkBoxChannelCalibr")->isChecked());
           })
        << QStringLiteral("1") << QStringLiteral("Каналы: 6 → 86");
    // The whole map of five entries, three 16-bit words each, is written. It carries the edited
    // entry together with the instrument's changed entry that the user did not touch.
    QTest::newRow("register map: an entry not edited changed")
        << RigAction([](OptionsDialogRig &rig) { rig.sim.config.table[6].word2 = 14; })
        << RigAction([](OptionsDialogRig &rig) { rig.modbusTable()->item(1, 1)->setText(QStringLiteral("3")); })
        << pelk(8, u8(0) + u8(5) + u16(0) + u16(0) + u16(10) + u16(3) + u16(0) + u16(11) + u16(4) + u16(0) + u16(12)
                       + u16(6) + u16(0) + u16(14) + u16(10) + u16(0) + u16(14))
        << RigText([](OptionsDialogRig &rig) { return rig.modbusTable()->item(3, 2)->text(); })
        << QStringLiteral("Прибор.Режим") << QStringLiteral("регистры Modbus: изменено записей: 1");
}

void TestDialogOptionsFresh::writtenOnTopOfWhatTheInstrumentHoldsNow()
{
    QFETCH(RigAction, meanwhile);
    QFETCH(RigAction, edit);
    QFETCH(QByteArray, written);
    QFETCH(RigText, shown);
    QFETCH(QString, holds);
    QFETCH(QString, said);

    OptionsDialogRig rig;
    rig.loadAndOpen();
    // Guards the row itself: if the dialog already showed the instrument's later value, the final
    // comparison would prove nothing.
    QVERIFY(shown(rig) != holds);
    // The instrument changes first and the edit follows, both while the dialog stays open. The
    // load it made on opening is now out of date.
    meanwhile(rig);
    edit(rig);

    rig.pressOk();

    // Exactly one write, and with exactly these bytes. A second write, or fresh values left out,
    // fails here.
    QCOMPARE(rig.writeBytes(), QList<QByteArray>{written});
    QVERIFY(rig.statusLines.isEmpty());
    QCOMPARE(shown(rig), holds);
    QVERIFY2(rig.message().contains(QStringLiteral("Изменения записаны в прибор.")), qPrintable(rig.message()));
    if (said.isEmpty())
        QVERIFY2(!rig.message().contains(QStringLiteral("изменились")), qPrintable(rig.message()));
    else
        QVERIFY2(rig.message().contains(said), qPrintable(rig.message()));

    // What the dialog shows now is what the instrument holds: nothing is left to write.
    rig.pressOk();
    // A second Ok must find no difference to write. Left-over edit state, or a fresh value not
    // copied into the form, would produce a write here.
    QCOMPARE(rig.writeCodes(), QStringList());
}

void TestDialogOptionsFresh::freshReadThatFailsWritesNothing_data()
{
    QTest::addColumn<RigAction>("edit");
    QTest::addColumn<Fault>("fault");    // met by the read before the write
    QTest::addColumn<int>("code");       // of that read
    QTest::addColumn<int>("subCode");
    QTest::addColumn<int>("after");      // its requests served before the fault
    QTest::addColumn<QStringList>("written"); // the writes that went out all the same
    QTest::addColumn<QString>("part");   // named as not written

    const RigAction hour = setSpin("spinBoxContractHour", 11);
    // Two parts are edited so that the settings write, which comes before the ports read, is seen
    // to go out even though the ports read then fails.
    const RigAction hourAndPort = [](OptionsDialogRig &rig) {
        rig.widget<QSpinBox>("spinBoxContractHour")->setValue(11);
        rig.widget<QSpinBox>("spinBoxSlaveId1")->setValue(9);
    };
    QTest::newRow("settings refused") << hour << Fault::Exception << int(MbPelkPdu::GetSettings) << -1 << 0
                                      << QStringList() << QStringLiteral("контрактный час");
    QTest::newRow("settings unanswered") << hour << Fault::NoAnswer << int(MbPelkPdu::GetSettings) << -1 << 0
                                         << QStringList() << QStringLiteral("контрактный час");
    QTest::newRow("settings answered by another request")
        << hour << Fault::WrongPelkCode << int(MbPelkPdu::GetSettings) << -1 << 0 << QStringList()
        << QStringLiteral("контрактный час");
    QTest::newRow("settings answer cut short") << hour << Fault::ShortPayload << int(MbPelkPdu::GetSettings) << -1
                                               << 0 << QStringList() << QStringLiteral("контрактный час");
    // The settings write is already out when the ports read fails; only the ports part is reported
    // as not written.
    QTest::newRow("ports refused, settings written before")
        << hourAndPort << Fault::Exception << int(MbPelkPdu::GetUarts) << -1 << 0 << QStringList{"11"}
        << QStringLiteral("порты");
    const RigAction port = setSpin("spinBoxSlaveId1", 9);
    const RigAction address = setSpin("spinBoxIPAddress3", 51);
    const RigAction limit = [](OptionsDialogRig &rig) { limitCell(rig, 5, 2)->setText(QStringLiteral("2.5")); };
    const RigAction registers = [](OptionsDialogRig &rig) {
        rig.modbusTable()->item(1, 1)->setText(QStringLiteral("3"));
    };
    // Each of these four reads gets both faults below, which gives eight rows that differ only in
    // the edit, the request code and the part named.
    const struct
    {
        const char *name;
        RigAction edit;
        MbPelkPdu::RequestCode code;
        const char *part;
    } reads[] = {
        {"ports", port, MbPelkPdu::GetUarts, "порты"},
        {"network address", address, MbPelkPdu::GetAdresIP, "адрес TCP/IP"},
        {"instant list", limit, MbPelkPdu::GetInstants, "критерии нормы"},
        {"register map", registers, MbPelkPdu::GetModbusTable, "регистры Modbus"},
    };
    for (const auto &read : reads) {
        for (const auto &[how, fault] : {std::pair("answer cut short", Fault::ShortPayload),
                                         std::pair("answered by another request", Fault::WrongPelkCode)}) {
            QTest::newRow(qPrintable(QStringLiteral("%1 %2").arg(QLatin1String(read.name), QLatin1String(how))))
                << read.edit << fault << int(read.code) << -1 << 0 << QStringList()
                << QString::fromUtf8(read.part);
        }
    }
    QTest::newRow("network address unanswered")
        << setSpin("spinBoxIPAddress3", 51) << Fault::NoAnswer << int(MbPelkPdu::GetAdresIP) << -1 << 0
        << QStringList() << QStringLiteral("адрес TCP/IP");
    // The fault is held back for one request, so the first page of the instant list is answered
    // and only the second is refused.
    QTest::newRow("second page of the instant list refused")
        << RigAction([](OptionsDialogRig &rig) { limitCell(rig, 5, 2)->setText(QStringLiteral("2.5")); })
        << Fault::Exception << int(MbPelkPdu::GetInstants) << -1 << 1 << QStringList()
        << QStringLiteral("критерии нормы");
    QTest::newRow("register map refused")
        << RigAction([](OptionsDialogRig &rig) { rig.modbusTable()->item(1, 1)->setText(QStringLiteral("3")); })
        << Fault::Exception << int(MbPelkPdu::GetModbusTable) << -1 << 0 << QStringList()
        << QStringLiteral("регистры Modbus");
    // The options block is read through a sub-request, so the fault is matched on both the code
    // and the sub-code.
    QTest::newRow("options block refused")
        << setSpin("spinBoxAnalysisPeriod", 15) << Fault::Exception << int(MbPelkPdu::SubRequest)
        << int(MbPelkPdu::GetOptions) << 0 << QStringList() << QStringLiteral("параметры прибора");
    QTest::newRow("options block answered by another request")
        << setSpin("spinBoxAnalysisPeriod", 15) << Fault::WrongPelkCode << int(MbPelkPdu::SubRequest)
        << int(MbPelkPdu::GetOptions) << 0 << QStringList() << QStringLiteral("параметры прибора");
}

void TestDialogOptionsFresh::freshReadThatFailsWritesNothing()
{
    QFETCH(RigAction, edit);
    QFETCH(Fault, fault);
    QFETCH(int, code);
    QFETCH(int, subCode);
    QFETCH(int, after);
    QFETCH(QStringList, written);
    QFETCH(QString, part);

    OptionsDialogRig rig;
    rig.loadAndOpen();
    edit(rig);
    // Exception answers from the simulator carry this code, the same one the unconfirmed-write
    // test uses.
    rig.sim.exceptionCode = 0x04;
    // Every further request of that read meets the fault: an answer to
    // another request is asked again, and still no good.
    rig.sim.setFault(fault, -1, code, subCode, after);

    rig.pressOk();
    // The fault is cleared before the second Ok below, so that Ok can read and write normally.
    rig.sim.clearFault();

    QCOMPARE(rig.writeCodes(), written);
    // No part other than settings reached the simulator's write handlers. Settings are left out of
    // the sum because the ports row writes them on purpose.
    QCOMPARE(rig.sim.config.setUartsCount + rig.sim.config.setAdresIPCount + rig.sim.config.setTableCount
                 + rig.sim.config.setLimitsCount + rig.sim.config.setOptionsCount,
             0);
    QCOMPARE(rig.statusLines.size(), 1);
    const QString message = rig.message();
    QVERIFY2(message.contains(QStringLiteral("не удалось перед записью прочитать с прибора ") + part),
             qPrintable(message));
    QVERIFY2(message.contains(QStringLiteral("Не записано: ") + part), qPrintable(message));
    // Only a read failed and nothing was sent that the instrument might have applied, so nothing
    // may be reported as unconfirmed.
    QVERIFY2(!message.contains(QStringLiteral("Не подтверждено")), qPrintable(message));
    // The edit stays, and goes out once the instrument answers.
    QVERIFY(rig.okButton()->isEnabled());
    // The edit is still in the form, and the retry writes it as the only write. No second status
    // line appears.
    rig.pressOk();
    QCOMPARE(rig.statusLines.size(), 1);
    QVERIFY2(rig.message().contains(QStringLiteral("Изменения записаны в прибор.")), qPrintable(rig.message()));
    QCOMPARE(rig.writeCodes().size(), 1);
}

void TestDialogOptionsFresh::listChangedOnTheInstrumentIsNotWritten_data()
{
    QTest::addColumn<RigAction>("meanwhile");
    QTest::addColumn<RigAction>("edit");
    QTest::addColumn<QString>("part");

    QTest::newRow("a port added") << RigAction([](OptionsDialogRig &rig) {
        rig.sim.config.uarts.append({3, QStringLiteral("COM3"), QStringLiteral("RS-485 (нижний уровень)"), 1, 1});
    }) << setSpin("spinBoxSlaveId1", 9) << QStringLiteral("порты");
    // The count of ports is unchanged, but the second entry now has another id; the dialog must
    // still treat the list as changed.
    QTest::newRow("another port in its place") << RigAction([](OptionsDialogRig &rig) {
        rig.sim.config.uarts[1].id = 7;
    }) << setSpin("spinBoxSlaveId1", 9) << QStringLiteral("порты");
    QTest::newRow("limits of the edited row no longer controlled")
        << RigAction([](OptionsDialogRig &rig) { simItem(rig, 5).limitFlags = 0; })
        << RigAction([](OptionsDialogRig &rig) { limitCell(rig, 5, 2)->setText(QStringLiteral("2.5")); })
        << QStringLiteral("критерии нормы");
    // Item 7 gets flags 0x01, which adds a row to the limits table. The edited row 5 is unchanged,
    // but the list is not.
    QTest::newRow("a value with limits added")
        << RigAction([](OptionsDialogRig &rig) { simItem(rig, 7).limitFlags = 0x01; })
        << RigAction([](OptionsDialogRig &rig) { limitCell(rig, 5, 2)->setText(QStringLiteral("2.5")); })
        << QStringLiteral("критерии нормы");
    QTest::newRow("the edited option gone") << RigAction([](OptionsDialogRig &rig) {
        rig.setOptions({{3, 10, QStringLiteral("Анализов между градуировками"), 2, 20}});
    }) << setSpin("spinBoxAnalysisPeriod", 15) << QStringLiteral("параметры прибора");
    // The option keeps its id but moves to another group, which counts as the list changing.
    QTest::newRow("the edited option moved out of the general group") << RigAction([](OptionsDialogRig &rig) {
        QVector<SimSettings::Option> options = SimSettings::demoOptions();
        for (SimSettings::Option &option : options) {
            if (option.id == 11)
                option.group = 6;
        }
        rig.setOptions(options);
    }) << setSpin("spinBoxAnalysisPeriod", 15) << QStringLiteral("параметры прибора");
    // One entry is removed and another added, so the count stays at its old value while the set of
    // entries differs.
    QTest::newRow("a register replaced by another, the count the same")
        << RigAction([](OptionsDialogRig &rig) {
               rig.sim.config.table.remove(10);
               rig.sim.config.table.insert(12, {12, 0, 13});
           })
        << RigAction([](OptionsDialogRig &rig) { rig.modbusTable()->item(1, 1)->setText(QStringLiteral("3")); })
        << QStringLiteral("регистры Modbus");
    QTest::newRow("a register added") << RigAction([](OptionsDialogRig &rig) {
        rig.sim.config.table.insert(12, {12, 0, 13});
    }) << RigAction([](OptionsDialogRig &rig) { rig.modbusTable()->item(1, 1)->setText(QStringLiteral("3")); })
                                      << QStringLiteral("регистры Modbus");
}

void TestDialogOptionsFresh::listChangedOnTheInstrumentIsNotWritten()
{
    QFETCH(RigAction, meanwhile);
    QFETCH(RigAction, edit);
    QFETCH(QString, part);

    OptionsDialogRig rig;
    rig.loadAndOpen();
    // The edit comes before the change on the instrument, so the dialog's form still holds the
    // list as it was loaded.
    edit(rig);
    meanwhile(rig);

    rig.pressOk();

    QCOMPARE(rig.writeCodes(), QStringList());
    const QString message = rig.message();
    QVERIFY2(message.contains(QStringLiteral("изменил")) && message.contains(QStringLiteral("откройте окно заново")),
             qPrintable(message));
    QVERIFY2(message.contains(QStringLiteral("Не записано: ") + part), qPrintable(message));
    QCOMPARE(rig.statusLines.size(), 1);

    // Opened anew, the dialog reads the list as it is now.
    rig.dialog->hide();
    rig.open();
    QVERIFY2(!rig.message().contains(QStringLiteral("откройте окно заново")), qPrintable(rig.message()));
}

// The panel made the float scale start of the 4-20 mA output a whole number
// while the dialog stood open: the typed 2.5 no longer fits it, so the
// options are not written. The settings before them were, and neither the
// line nor the status line says that nothing was.
void TestDialogOptionsFresh::editThatNoLongerFitsIsNotWritten()
{
    OptionsDialogRig rig;
    rig.loadAndOpen();
    rig.widget<QSpinBox>("spinBoxContractHour")->setValue(11);
    auto *low = rig.widget<QLineEdit>("lineEditMinValue4_20");
    low->setText(QStringLiteral("2.5"));
    // Only option 15's type changes on the instrument. Its value, and the text typed into the
    // form, stay as they are.
    QVector<SimSettings::Option> options = SimSettings::demoOptions();
    for (SimSettings::Option &option : options) {
        if (option.id == 15)
            option.type = 2;
    }
    rig.setOptions(options);

    rig.pressOk();

    // The settings write, which comes before the options in the save, went out and was applied.
    QCOMPARE(rig.writeCodes(), QStringList{"11"});
    QCOMPARE(rig.sim.settings.contractHour, qint64(11));
    const QString message = rig.message();
    QVERIFY2(message.contains(QStringLiteral("не являются допустимыми числами")), qPrintable(message));
    QVERIFY2(message.contains(QStringLiteral("Не записано: параметры прибора.")), qPrintable(message));
    // The substring catches the sentence whether it starts with a capital letter or not.
    QVERIFY2(!message.contains(QStringLiteral("ичего не записано")), qPrintable(message));
    // A non-empty style sheet is how the field that failed is marked for the user.
    QVERIFY(!low->styleSheet().isEmpty());
    QCOMPARE(rig.statusLines.size(), 1);
    QVERIFY2(rig.statusLines.first().contains(QStringLiteral("не являются допустимыми числами")),
             qPrintable(rig.statusLines.first()));
    QVERIFY2(!rig.statusLines.first().contains(QStringLiteral("ичего не записано")),
             qPrintable(rig.statusLines.first()));
}

// Each holds value is the value loaded at opening. After the failed write, the fresh read must
// bring the form back to it.
void TestDialogOptionsFresh::unconfirmedPartIsReadAgainAtOnce_data()
{
    QTest::addColumn<int>("code"); // of the write, answered 0x04 and not carried out
    QTest::addColumn<RigAction>("edit");
    QTest::addColumn<RigText>("shown");
    QTest::addColumn<QString>("holds");

    QTest::newRow("settings") << int(MbPelkPdu::SetSettings) << setSpin("spinBoxContractHour", 11)
                              << spinText("spinBoxContractHour") << QStringLiteral("10");
    QTest::newRow("port") << int(MbPelkPdu::SetUarts) << setSpin("spinBoxSlaveId1", 9) << spinText("spinBoxSlaveId1")
                          << QStringLiteral("1");
    QTest::newRow("option") << int(MbPelkPdu::SetOptions) << setSpin("spinBoxAnalysisPeriod", 15)
                            << spinText("spinBoxAnalysisPeriod") << QStringLiteral("10");
    QTest::newRow("limit") << int(MbPelkPdu::SetLimits)
                           << RigAction([](OptionsDialogRig &rig) {
                                  limitCell(rig, 5, 2)->setText(QStringLiteral("2.5"));
                              })
                           << limitText(5, 2) << QStringLiteral("5");
}

// A device failure answer leaves open whether the write was carried out: the
// dialog, still open, reads the part again and shows what the instrument
// holds, here what it held before, so that no edit stands for it.
void TestDialogOptionsFresh::unconfirmedPartIsReadAgainAtOnce()
{
    QFETCH(int, code);
    QFETCH(RigAction, edit);
    QFETCH(RigText, shown);
    QFETCH(QString, holds);

    OptionsDialogRig rig;
    rig.loadAndOpen();
    edit(rig);
    QVERIFY(shown(rig) != holds);
    rig.sim.exceptionCode = 0x04;
    // Only the first request with this write code fails, so the read that follows is answered
    // normally.
    rig.sim.setFault(Fault::Exception, 1, code);

    rig.pressOk();
    QVERIFY2(rig.message().contains(QStringLiteral("Не подтверждено")), qPrintable(rig.message()));
    // The dialog starts its own reload after the unconfirmed answer; QTRY waits for that load and
    // then for the field to change.
    QTRY_VERIFY(rig.loadEnded());
    QTRY_COMPARE(shown(rig), holds);
    rig.pressOk();
    // The form now matches the instrument, so a second Ok has nothing to send. The user's
    // unconfirmed edit is not kept.
    QCOMPARE(rig.writeCodes(), QStringList());
}

// What goes out is what Ok found: the pages cannot be edited until the save
// has ended.
void TestDialogOptionsFresh::noEditWhileTheSaveRuns()
{
    OptionsDialogRig rig;
    // With answers deferred, the save is still running right after the click, so the disabled
    // pages can be checked.
    rig.bus.deferred = true;
    rig.loadAndOpen();
    auto *hour = rig.widget<QSpinBox>("spinBoxContractHour");
    hour->setValue(11);
    // A plain click is used so that the test can look at the widgets while the save runs.
    QTest::mouseClick(rig.okButton(), Qt::LeftButton);
    QVERIFY(!hour->isEnabled());
    QVERIFY(!rig.widget<QSpinBox>("spinBoxSlaveId0")->isEnabled());
    // The tab widget stays enabled, so the user can still switch pages while their contents are
    // locked.
    QVERIFY(rig.widget<QTabWidget>("mainTabWidget")->isEnabled());
    QTRY_VERIFY(!rig.saving());
    QVERIFY(hour->isEnabled());
    QCOMPARE(rig.sim.settings.contractHour, qint64(11));
}

void TestDialogOptionsFresh::interruptedWhileReadingBeforeTheWrite_data()
{
    QTest::addColumn<RigAction>("interrupt");
    QTest::addColumn<QString>("said");
    QTest::addColumn<QString>("hourShown"); // "" when the dialog dropped what it read

    QTest::newRow("link lost") << RigAction([](OptionsDialogRig &rig) { rig.dialog->linkLost(); })
                               << QStringLiteral("Запись прервана: связь с прибором потеряна.") << QStringLiteral("11");
    QTest::newRow("identified anew") << RigAction([](OptionsDialogRig &rig) { rig.dialog->instrumentChanged(); })
                                     << QStringLiteral("Запись прервана.") << QStringLiteral("—");
    QTest::newRow("right gone") << RigAction([](OptionsDialogRig &rig) { rig.dialog->setWriteAllowed(false); })
                                << QStringLiteral("права на изменение параметров сняты") << QStringLiteral("—");
}

// The read before the settings write is in flight when the link goes, an
// identification comes or the right goes: its answer is not taken, nothing
// is written, and nothing was sent that the instrument could have carried out.
void TestDialogOptionsFresh::interruptedWhileReadingBeforeTheWrite()
{
    QFETCH(RigAction, interrupt);
    QFETCH(QString, said);
    QFETCH(QString, hourShown);

    OptionsDialogRig rig;
    rig.loadAndOpen();
    rig.widget<QSpinBox>("spinBoxContractHour")->setValue(11);
    // The instrument changes after the edit. If the read were taken, the user's hour would go out
    // over it.
    rig.sim.settings.contractHour = 8;
    // Only the settings read is held back, so the interrupt below arrives while that read is in
    // flight.
    rig.bus.deferredCodes = {MbPelkPdu::GetSettings};
    // Requests before this point are left out of codes().
    rig.mark();
    QTest::mouseClick(rig.okButton(), Qt::LeftButton);
    interrupt(rig);
    // The read is answered; nothing follows it.
    QTRY_COMPARE(rig.codes(), QStringList{"10"});
    // Gives late events time to send a write, if any would, before the count is checked again.
    QTest::qWait(50);
    QCOMPARE(rig.codes(), QStringList{"10"});
    QCOMPARE(rig.sim.settings.contractHour, qint64(8));
    const QString message = rig.message();
    QVERIFY2(message.contains(said), qPrintable(message));
    QVERIFY2(message.contains(QStringLiteral("Не записано: контрактный час")), qPrintable(message));
    QVERIFY2(!message.contains(QStringLiteral("Не подтверждено")), qPrintable(message));
    QVERIFY(!rig.okButton()->isEnabled());
    // A lost link keeps the edit shown. The other two interrupts drop the form's value and show
    // the dash.
    QCOMPARE(rig.widget<QSpinBox>("spinBoxContractHour")->text(), hourShown);
    // The page is unlocked again even though the save ended without writing.
    QVERIFY(rig.widget<QWidget>("tabGeneral")->isEnabled());
}

// The instrument already holds the edited limit: nothing goes out, and the
// line says so rather than that something was written.
void TestDialogOptionsFresh::instrumentHoldsTheEditAlready()
{
    OptionsDialogRig rig;
    rig.loadAndOpen();
    limitCell(rig, 5, 2)->setText(QStringLiteral("2.5"));
    // The instrument now holds the same low limit as the edit, so the fresh read finds nothing to
    // send.
    simItem(rig, 5).lowLimit = 2.5f;

    rig.pressOk();

    QCOMPARE(rig.writeCodes(), QStringList());
    // Two requests of the same code are made and nothing follows them: the read before the write,
    // and no write.
    QCOMPARE(rig.codes(), QStringList({"4", "4"}));
    QVERIFY2(rig.message().contains(QStringLiteral("Прибор уже хранит эти значения")), qPrintable(rig.message()));
    QVERIFY(rig.progressBar()->isHidden());
}

QTEST_MAIN(TestDialogOptionsFresh)
#include "tst_dialogoptionsfresh.moc"
