// The options dialog in the main window while the instrument behind it
// changes: another instrument identified, the rights reset, the link lost
// and back. Nothing the dialog read before goes to the instrument after.
#include "WindowRig.h"

#include "device/DialogOptions.h"
#include "link/MbPelkPdu.h"
#include "tests/support/NamedChild.h"

#include <QGroupBox>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QSpinBox>

class TestMainWindowOptions : public QObject
{
    Q_OBJECT

private slots:
    void newInstrumentGetsNoWrite();
    void stoppedLoadRunsAgainAfterLogin();
};

namespace {

// Logs in with the options right and opens the dialog, as the user does.
DialogOptions *openOptions(WindowRig &rig)
{
    rig.window->onNewAccessRights(AccessRights(AccessRights::Options));
    rig.action("actionOptions")->trigger();
    return rig.window->findChild<DialogOptions *>();
}

// Ok as the button would run it, enabled or not.
void pressOkAnyway(DialogOptions *dialog)
{
    QVERIFY(QMetaObject::invokeMethod(dialog, "on_pushButtonOk_clicked"));
}

} // namespace

void TestMainWindowOptions::newInstrumentGetsNoWrite()
{
    WindowRig rig;
    rig.connectAndPoll();
    DialogOptions *options = openOptions(rig);
    QVERIFY(options);
    auto *ok = namedChild<QPushButton>(*options, "pushButtonOk");
    auto *slaveId = namedChild<QSpinBox>(*options, "spinBoxSlaveId0");
    RIG_TRY(ok->isEnabled());
    QCOMPARE(slaveId->value(), 1);
    slaveId->setValue(7);

    // Another instrument on the line: identified anew, its rights reset.
    rig.sim.model = QStringLiteral("Кестра");
    rig.sim.serial = 7654321;
    rig.sim.config.uarts = {{11, QStringLiteral("COM1"), QStringLiteral("RS-485"), 2, 3}};
    rig.server.dropAll();
    RIG_TRY(rig.identifications == 2);

    pressOkAnyway(options);
    QTest::mouseClick(ok, Qt::LeftButton);
    rig.waitCycles(2);
    QCOMPARE(rig.count(MbPelkPdu::SetUarts), 0);
    QCOMPARE(rig.sim.config.uarts.at(0).slaveId, quint8(3));
    QVERIFY(!ok->isEnabled());
    QVERIFY(!namedChild<QLabel>(*options, "labelMessage")->text().isEmpty());

    // Logged in again: the dialog reads the new instrument, and an Ok with
    // nothing edited writes nothing.
    rig.window->onNewAccessRights(AccessRights(AccessRights::Options));
    RIG_TRY(ok->isEnabled());
    QCOMPARE(slaveId->value(), 3);
    QCOMPARE(namedChild<QGroupBox>(*options, "groupBoxPort0")->title(), QStringLiteral("RS-485"));
    ok->click();
    rig.waitCycles(1);
    QCOMPARE(rig.count(MbPelkPdu::SetUarts), 0);
    QVERIFY(rig.boxes.boxes.isEmpty());
}

void TestMainWindowOptions::stoppedLoadRunsAgainAfterLogin()
{
    WindowRig rig;
    rig.connectAndPoll();
    // The link drops when the dialog asks for the network address.
    rig.sim.setFault(SimInstrument::Fault::DropConnection, 1, MbPelkPdu::GetAdresIP);
    DialogOptions *options = openOptions(rig);
    QVERIFY(options);
    auto *ok = namedChild<QPushButton>(*options, "pushButtonOk");
    auto *address = namedChild<QSpinBox>(*options, "spinBoxIPAddress0");
    auto *message = namedChild<QLabel>(*options, "labelMessage");
    RIG_TRY(rig.identifications == 2);
    RIG_TRY(!message->text().isEmpty());
    QVERIFY(!ok->isEnabled());
    QVERIFY(!address->isEnabled());

    // The link is back; the user logs in again and the dialog, still open,
    // loads again.
    rig.window->onNewAccessRights(AccessRights(AccessRights::Options));
    RIG_TRY(ok->isEnabled());
    QVERIFY(options->isVisible());
    QVERIFY(address->isEnabled());
    QCOMPARE(address->value(), 192);
    QVERIFY(namedChild<QProgressBar>(*options, "progressBar")->isHidden());
    QVERIFY(rig.boxes.boxes.isEmpty());
}

QTEST_MAIN(TestMainWindowOptions)
#include "tst_mainwindowoptions.moc"
