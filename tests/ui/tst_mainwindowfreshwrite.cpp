// The options dialog in the main window, left open while the instrument's
// own panel changes a value: Ok writes the user's edit on top of what the
// instrument holds at the moment of the write, over TCP and a serial line.
#include "OptionsWindow.h"

#include "device/DialogOptions.h"
#include "link/MbPelkPdu.h"
#include "tests/link/PelkTestBytes.h"
#include "tests/support/NamedChild.h"

#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QSpinBox>
#include <QTableWidget>

#include <functional>

using namespace PelkTestBytes;
using Line = WindowRig::Line;
using DialogAction = std::function<void(WindowRig &, DialogOptions *)>;
using DialogText = std::function<QString(DialogOptions *)>;

Q_DECLARE_METATYPE(DialogAction)
Q_DECLARE_METATYPE(DialogText)
Q_DECLARE_METATYPE(WindowRig::Line)

class TestMainWindowFreshWrite : public QObject
{
    Q_OBJECT

private slots:
    void writtenOnTopOfWhatTheInstrumentHoldsNow_data();
    void writtenOnTopOfWhatTheInstrumentHoldsNow();
    void readBeforeTheWriteFails_data();
    void readBeforeTheWriteFails();
};

namespace {

SimInstants::Item &simItem(WindowRig &rig, qint64 id)
{
    for (SimInstants::Item &item : rig.sim.instants.items) {
        if (item.id == id)
            return item;
    }
    qFatal("no instant %lld", id);
}

DialogText spinText(const char *name)
{
    return [name](DialogOptions *dialog) { return namedChild<QSpinBox>(*dialog, name)->text(); };
}

DialogAction setSpin(const char *name, int value)
{
    return [name, value](WindowRig &, DialogOptions *dialog) { namedChild<QSpinBox>(*dialog, name)->setValue(value); };
}

QByteArray uartRecord(qint64 id, const char *text, const QString &name, qint64 baudCode, quint8 slaveId)
{
    return i64(id) + field(text, 30) + field(name.toUtf8(), 50) + i64(baudCode) + u8(slaveId);
}

// Ok, then waits until the save has ended: the line above the buttons
// tells how.
void pressOkAndWait(DialogOptions *dialog)
{
    namedChild<QLabel>(*dialog, "labelMessage")->clear();
    namedChild<QPushButton>(*dialog, "pushButtonOk")->click();
    RIG_TRY(!message(dialog).isEmpty() && namedChild<QPushButton>(*dialog, "pushButtonOk")->isEnabled());
}

} // namespace

void TestMainWindowFreshWrite::writtenOnTopOfWhatTheInstrumentHoldsNow_data()
{
    QTest::addColumn<Line>("line");
    QTest::addColumn<DialogAction>("meanwhile"); // the instrument's panel, the dialog open
    QTest::addColumn<DialogAction>("edit");      // the user's edit
    QTest::addColumn<int>("code");               // the write Ok makes
    QTest::addColumn<QByteArray>("written");
    QTest::addColumn<DialogText>("shown"); // what the dialog shows of the changed field after
    QTest::addColumn<QString>("holds");
    QTest::addColumn<QString>("said"); // the line names the change

    const DialogAction hourTo8 = [](WindowRig &rig, DialogOptions *) { rig.sim.settings.contractHour = 8; };
    const DialogAction pickMode3 = [](WindowRig &, DialogOptions *dialog) {
        namedChild<QComboBox>(*dialog, "comboBoxStartRegime")->setCurrentIndex(2);
    };
    const QByteArray hour8Mode3 = pelk(11, u8(0) + u32(3) + i64(8) + i64(0) + i64(3));
    for (Line line : {Line::Tcp, Line::Rtu}) {
        const char *name = line == Line::Tcp ? "TCP" : "RTU";
        QTest::addRow("%s: hour changed, mode edited", name)
            << line << hourTo8 << pickMode3 << int(MbPelkPdu::SetSettings) << hour8Mode3
            << spinText("spinBoxContractHour") << QStringLiteral("8") << QStringLiteral("контрактный час: 10 → 8");
    }
    QTest::newRow("TCP: mode changed, hour edited")
        << Line::Tcp << DialogAction([](WindowRig &rig, DialogOptions *) { rig.sim.settings.startRegimeId = 4; })
        << setSpin("spinBoxContractHour", 11) << int(MbPelkPdu::SetSettings)
        << pelk(11, u8(0) + u32(3) + i64(11) + i64(0) + i64(4))
        << DialogText([](DialogOptions *dialog) {
               return namedChild<QComboBox>(*dialog, "comboBoxStartRegime")->currentText();
           })
        << QStringLiteral("4: Контроль нуля") << QStringLiteral("режим при включении");
    QTest::newRow("TCP: a port's baud rate changed, its address edited")
        << Line::Tcp << DialogAction([](WindowRig &rig, DialogOptions *) { rig.sim.config.uarts[1].baudCode = 3; })
        << setSpin("spinBoxSlaveId1", 9) << int(MbPelkPdu::SetUarts)
        << pelk(1, u8(1) + uartRecord(2, "COM2", QStringLiteral("RS-232 (сервисный)"), 3, 9))
        << DialogText([](DialogOptions *dialog) {
               return namedChild<QComboBox>(*dialog, "comboBoxBaudRate1")->currentText();
           })
        << QStringLiteral("38400") << QStringLiteral("скорость обмена: 115200 → 38400");
    // Values 5 and 6 come in the first page of the instant list.
    QTest::newRow("TCP: a limit row of the edited row's page changed")
        << Line::Tcp << DialogAction([](WindowRig &rig, DialogOptions *) {
               simItem(rig, 6).lowLimit = 95.0f;
               simItem(rig, 5).highLimit = 40.0f;
           })
        << DialogAction([](WindowRig &, DialogOptions *dialog) { limitCell(dialog, 5, 2)->setText(QStringLiteral("4.5")); })
        << int(MbPelkPdu::SetLimits) << pelk(13, u8(0) + u8(1) + i64(5) + f32(4.5f) + f32(40.0f) + u8(0x01))
        << DialogText([](DialogOptions *dialog) {
               return limitCell(dialog, 6, 2)->text() + QLatin1Char(' ') + limitCell(dialog, 5, 3)->text();
           })
        << QStringLiteral("95 40") << QStringLiteral("нижний предел: 90 → 95");
}

void TestMainWindowFreshWrite::writtenOnTopOfWhatTheInstrumentHoldsNow()
{
    QFETCH(Line, line);
    QFETCH(DialogAction, meanwhile);
    QFETCH(DialogAction, edit);
    QFETCH(int, code);
    QFETCH(QByteArray, written);
    QFETCH(DialogText, shown);
    QFETCH(QString, holds);
    QFETCH(QString, said);

    WindowRig rig(QStringLiteral("Люмо"), 1234567, line);
    DialogOptions *options = openLoaded(rig);
    QVERIFY(options);
    QVERIFY(shown(options) != holds);
    // The dialog stays open; the poll loop runs on meanwhile.
    rig.waitCycles(1);
    meanwhile(rig, options);
    rig.waitCycles(1);
    edit(rig, options);
    const int before = rig.count(MbPelkPdu::RequestCode(code));

    pressOkAndWait(options);

    // Copies resent after a slow answer are the same bytes.
    QVERIFY(rig.count(MbPelkPdu::RequestCode(code)) > before);
    QCOMPARE(lastRequest(rig, MbPelkPdu::RequestCode(code)).toHex(), written.toHex());
    QCOMPARE(shown(options), holds);
    QVERIFY2(message(options).contains(QStringLiteral("Изменения записаны в прибор.")), qPrintable(message(options)));
    QVERIFY2(message(options).contains(said), qPrintable(message(options)));
}

void TestMainWindowFreshWrite::readBeforeTheWriteFails_data()
{
    QTest::addColumn<Line>("line");
    QTest::newRow("TCP") << Line::Tcp;
    QTest::newRow("RTU") << Line::Rtu;
}

// The instrument refuses the read of the settings that comes just before
// their write: nothing of them is written, the line says why, and the edit
// goes out once the instrument answers again.
void TestMainWindowFreshWrite::readBeforeTheWriteFails()
{
    QFETCH(Line, line);

    WindowRig rig(QStringLiteral("Люмо"), 1234567, line);
    DialogOptions *options = openLoaded(rig);
    QVERIFY(options);
    rig.sim.settings.contractHour = 8;
    namedChild<QComboBox>(*options, "comboBoxStartRegime")->setCurrentIndex(2);
    rig.sim.exceptionCode = 0x04;
    rig.sim.setFault(SimInstrument::Fault::Exception, -1, MbPelkPdu::GetSettings);
    const int writes = rig.count(MbPelkPdu::SetSettings);

    pressOkAndWait(options);

    QVERIFY2(message(options).contains(QStringLiteral("не удалось перед записью прочитать с прибора контрактный час")),
             qPrintable(message(options)));
    QVERIFY2(message(options).contains(QStringLiteral("Не записано: контрактный час")), qPrintable(message(options)));
    rig.waitCycles(1);
    QCOMPARE(rig.count(MbPelkPdu::SetSettings), writes);
    QCOMPARE(rig.sim.settings.contractHour, qint64(8));
    QCOMPARE(rig.sim.settings.startRegimeId, qint64(2));

    rig.sim.clearFault();
    pressOkAndWait(options);
    QCOMPARE(lastRequest(rig, MbPelkPdu::SetSettings), pelk(11, u8(0) + u32(3) + i64(8) + i64(0) + i64(3)));
    QCOMPARE(rig.sim.settings.startRegimeId, qint64(3));
}

QTEST_MAIN(TestMainWindowFreshWrite)
#include "tst_mainwindowfreshwrite.moc"
