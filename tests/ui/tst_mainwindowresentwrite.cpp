// A write from the options dialog that the instrument carries out, but
// whose answer is lost; the client sends it again and that copy is answered
// with an exception. The write may have been done: the dialog says it is
// not confirmed, reads the part again, and no later write carries the
// values from before it.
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
using Fault = SimInstrument::Fault;
using DialogAction = std::function<void(DialogOptions *)>;
using DialogText = std::function<QString(DialogOptions *)>;

Q_DECLARE_METATYPE(DialogAction)
Q_DECLARE_METATYPE(DialogText)

class TestMainWindowResentWrite : public QObject
{
    Q_OBJECT

private slots:
    void exceptionToResentCopy_data();
    void exceptionToResentCopy();
};

namespace {

DialogAction setSpin(const char *name, int value)
{
    return [name, value](DialogOptions *dialog) { namedChild<QSpinBox>(*dialog, name)->setValue(value); };
}

DialogText spinText(const char *name)
{
    return [name](DialogOptions *dialog) { return namedChild<QSpinBox>(*dialog, name)->text(); };
}

} // namespace

void TestMainWindowResentWrite::exceptionToResentCopy_data()
{
    QTest::addColumn<int>("exception");    // what the resent copy is answered with
    QTest::addColumn<int>("write");        // the request code of the part's write
    QTest::addColumn<int>("read");         // the request that reads the part again
    QTest::addColumn<DialogAction>("edit"); // the user's edit that the instrument applies
    QTest::addColumn<QString>("part");     // the part as the dialog names it
    QTest::addColumn<DialogText>("shown");  // what the dialog shows of it when opened again
    QTest::addColumn<QString>("holds");    // what the instrument holds then
    QTest::addColumn<DialogAction>("next"); // the user's one edit after opening again
    QTest::addColumn<QByteArray>("written"); // the write that edit makes

    // The contract hour 10 -> 11; then only the power-on mode is changed.
    const QByteArray settings = pelk(11, u8(0) + u32(3) + i64(11) + i64(0) + i64(3));
    const DialogAction pickMode = [](DialogOptions *dialog) {
        namedChild<QComboBox>(*dialog, "comboBoxStartRegime")->setCurrentIndex(2);
    };
    for (const int exception : {0x06, 0x01, 0x02, 0x03, 0x0A}) {
        QTest::newRow(qPrintable(QStringLiteral("settings, exception 0x%1").arg(exception, 2, 16, QLatin1Char('0'))))
            << exception << int(MbPelkPdu::SetSettings) << int(MbPelkPdu::GetSettings)
            << setSpin("spinBoxContractHour", 11) << QStringLiteral("контрактный час и режим при включении")
            << spinText("spinBoxContractHour") << QStringLiteral("11") << pickMode << settings;
    }
    // The last byte of the address 192.168.0.50 -> 60; then only the slave id
    // 10 -> 11. The write carries all nine bytes.
    QTest::newRow("network address, exception 0x06")
        << 0x06 << int(MbPelkPdu::SetAdresIP) << int(MbPelkPdu::GetAdresIP) << setSpin("spinBoxIPAddress3", 60)
        << QStringLiteral("адрес TCP/IP") << spinText("spinBoxIPAddress3") << QStringLiteral("60")
        << setSpin("spinBoxSlaveIdIP", 11)
        << pelk(21, u8(0) + u32(192u | 168u << 8 | 60u << 24) + u32(255u | 255u << 8 | 255u << 16) + u8(11));
    // Port 1's address 1 -> 7; then only its baud rate. The write carries
    // the port's whole record.
    QTest::newRow("ports, exception 0x06")
        << 0x06 << int(MbPelkPdu::SetUarts) << int(MbPelkPdu::GetUarts) << setSpin("spinBoxSlaveId0", 7)
        << QStringLiteral("порты") << spinText("spinBoxSlaveId0") << QStringLiteral("7")
        << DialogAction([](DialogOptions *dialog) {
               auto *combo = namedChild<QComboBox>(*dialog, "comboBoxBaudRate0");
               combo->setCurrentIndex(combo->findText(QStringLiteral("19200")));
           })
        << pelk(1, u8(1) + i64(1) + field("COM1", 30) + field(QStringLiteral("RS-485 (верхний уровень)").toUtf8(), 50)
                   + i64(2) + u8(7));
    // The low limit of value 5, 5 -> 4.5; then only its control box. The
    // write carries the whole row.
    QTest::newRow("limits, exception 0x06")
        << 0x06 << int(MbPelkPdu::SetLimits) << int(MbPelkPdu::GetInstants)
        << DialogAction([](DialogOptions *dialog) { limitCell(dialog, 5, 2)->setText(QStringLiteral("4.5")); })
        << QStringLiteral("критерии нормы") << DialogText([](DialogOptions *dialog) {
               QTableWidgetItem *cell = limitCell(dialog, 5, 2);
               return cell ? cell->text() : QString();
           })
        << QStringLiteral("4.5")
        << DialogAction([](DialogOptions *dialog) { limitCell(dialog, 5, 4)->setCheckState(Qt::Checked); })
        << pelk(13, u8(0) + u8(1) + i64(5) + f32(4.5f) + f32(30.0f) + u8(0x81));
}

void TestMainWindowResentWrite::exceptionToResentCopy()
{
    QFETCH(int, exception);
    QFETCH(int, write);
    QFETCH(int, read);
    QFETCH(DialogAction, edit);
    QFETCH(QString, part);
    QFETCH(DialogText, shown);
    QFETCH(QString, holds);
    QFETCH(DialogAction, next);
    QFETCH(QByteArray, written);

    WindowRig rig;
    DialogOptions *options = openLoaded(rig);
    QVERIFY(options);
    auto *ok = namedChild<QPushButton>(*options, "pushButtonOk");
    const QString before = shown(options);
    QVERIFY(before != holds);

    edit(options);
    rig.sim.exceptionCode = exception;
    rig.sim.setFault(Fault::LostThenException, 1, write);
    const int readsBefore = rig.count(MbPelkPdu::RequestCode(read));
    ok->click();
    const QString unconfirmed = QStringLiteral("Не подтверждено, прибор мог выполнить запись: %1.").arg(part);
    RIG_TRY(message(options).contains(unconfirmed));
    QVERIFY2(!message(options).contains(QStringLiteral("Не записано")), qPrintable(message(options)));
    // The first copy was carried out, a later one refused; a slow event
    // loop may let the client send a third before it reads the answer.
    const int copies = rig.count(MbPelkPdu::RequestCode(write));
    QVERIFY2(copies >= 2, qPrintable(QString::number(copies)));
    RIG_TRY(rig.count(MbPelkPdu::RequestCode(read)) > readsBefore);

    // Cancel, open again: the dialog shows what the instrument holds.
    namedChild<QPushButton>(*options, "pushButtonCancel")->click();
    QVERIFY(options->isHidden());
    rig.action("actionOptions")->trigger();
    RIG_TRY(ok->isEnabled() && shown(options) == holds);

    next(options);
    ok->click();
    RIG_TRY(rig.count(MbPelkPdu::RequestCode(write)) > copies);
    QCOMPARE(lastRequest(rig, MbPelkPdu::RequestCode(write)), written);
    RIG_TRY(message(options).contains(QStringLiteral("Изменения записаны")));
}

QTEST_MAIN(TestMainWindowResentWrite)
#include "tst_mainwindowresentwrite.moc"
