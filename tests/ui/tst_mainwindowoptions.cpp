// The options dialog in the main window while the instrument behind it
// changes: another instrument identified, the rights reset, the link lost
// and back, a write answered with an exception. Nothing the dialog read
// before goes to the instrument after.
#include "OptionsWindow.h"

#include "device/DialogOptions.h"
#include "ui/DialogGraphs.h"
#include "ui/MyPlot.h"
#include "link/MbPelkPdu.h"
#include "tests/link/PelkTestBytes.h"
#include "tests/support/NamedChild.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QSpinBox>
#include <QTableWidget>

#include <algorithm>
#include <functional>

using namespace PelkTestBytes;
using Fault = SimInstrument::Fault;
using DialogAction = std::function<void(WindowRig &, DialogOptions *)>;
using DialogText = std::function<QString(DialogOptions *)>;

Q_DECLARE_METATYPE(DialogAction)
Q_DECLARE_METATYPE(DialogText)
Q_DECLARE_METATYPE(SimInstrument::Fault)

class TestMainWindowOptions : public QObject
{
    Q_OBJECT

private slots:
    void newInstrumentGetsNoWrite();
    void stoppedLoadRunsAgainAfterLogin();
    void writesWhatTheInstrumentHoldsNow_data();
    void writesWhatTheInstrumentHoldsNow();
    void settingsNotReadAgainAreNotWritten();
    void parameterNoLongerListedIsDropped();
    void exceptionAnswerToSettingsWrite_data();
    void exceptionAnswerToSettingsWrite();
    void noWriteWhileTheLinkIsDown();
    void nothingWrittenUntilIdentifiedAgain_data();
    void nothingWrittenUntilIdentifiedAgain();
    void saveUnderWayWhenTheLinkDrops();
    void earlierOutcomeGoneWhileTheWriteIsSlow();
    void reopeningReadsWhatTheInstrumentHoldsNow_data();
    void reopeningReadsWhatTheInstrumentHoldsNow();
    void firstOpeningAfterLinkLoss_data();
    void firstOpeningAfterLinkLoss();
};

namespace {

// Ok as the button would run it, enabled or not.
void pressOkAnyway(DialogOptions *dialog)
{
    QVERIFY(QMetaObject::invokeMethod(dialog, "on_pushButtonOk_clicked"));
}

// The names of the curves in the charts' plot areas, a list per area.
QList<QStringList> curveNames(DialogGraphs *charts)
{
    QList<QStringList> areas;
    for (MyPlot *plot : charts->findChildren<MyPlot *>()) {
        QStringList names;
        for (int i = 0; i < plot->graphCount(); ++i)
            names << plot->graph(i)->name();
        areas << names;
    }
    return areas;
}

// The status bar reading that begins with `prefix`.
QString reading(const WindowRig &rig, const QString &prefix)
{
    for (QLabel *label : rig.window->statusBar()->findChildren<QLabel *>()) {
        if (label->text().startsWith(prefix))
            return label->text();
    }
    return QString();
}

// Waits until the link is up again and the instrument has been asked to
// identify itself since `asked` such requests.
void waitForIdentificationAsked(WindowRig &rig, int asked)
{
    RIG_TRY(rig.count(MbPelkPdu::GetCRC) > asked && rig.link->device->state() == QModbusDevice::ConnectedState);
}

// The settings reads that the instrument received after the last settings
// write: the write is read again, or not.
int settingsReadsAfterWrite(const WindowRig &rig)
{
    int reads = 0;
    for (const QModbusRequest &request : rig.sim.requests) {
        const QByteArray data = request.data();
        const int code = data.size() > 2 ? quint8(data.at(2)) : -1;
        if (code == MbPelkPdu::SetSettings)
            reads = 0;
        else if (code == MbPelkPdu::GetSettings)
            ++reads;
    }
    return reads;
}

// Sets an option as the instrument's own panel does.
void setOnInstrument(WindowRig &rig, quint8 group, qint64 id, const QString &name, int value)
{
    MbPelkPdu::ReqSetOptions request;
    request.group = group;
    request.params = {{id, name, QVariant(value)}};
    rig.sim.handle(QModbusRequest(MbPelkPdu::toPdu(request)));
}

} // namespace

void TestMainWindowOptions::newInstrumentGetsNoWrite()
{
    WindowRig rig;
    DialogOptions *options = openLoaded(rig);
    QVERIFY(options);
    auto *ok = namedChild<QPushButton>(*options, "pushButtonOk");
    auto *slaveId = namedChild<QSpinBox>(*options, "spinBoxSlaveId0");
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

void TestMainWindowOptions::writesWhatTheInstrumentHoldsNow_data()
{
    QTest::addColumn<DialogAction>("meanwhile");  // with the dialog open, up to a new identification
    QTest::addColumn<DialogText>("shown");        // what the dialog shows after the next login
    QTest::addColumn<QString>("holds");           // what the instrument holds
    QTest::addColumn<bool>("unconfirmed");        // the dialog says a write is not confirmed
    QTest::addColumn<DialogAction>("edit");       // the user's one edit then
    QTest::addColumn<int>("code");                // the write Ok makes
    QTest::addColumn<QByteArray>("written");

    const DialogText hour = [](DialogOptions *dialog) {
        return namedChild<QSpinBox>(*dialog, "spinBoxContractHour")->text();
    };
    const DialogAction pickMode = [](WindowRig &, DialogOptions *dialog) {
        namedChild<QComboBox>(*dialog, "comboBoxStartRegime")->setCurrentIndex(2);
    };

    // The instrument applies the write, its answers are lost: the link times
    // out and the same instrument is identified again.
    QTest::newRow("settings write whose answer was lost")
        << DialogAction([](WindowRig &rig, DialogOptions *dialog) {
               namedChild<QSpinBox>(*dialog, "spinBoxContractHour")->setValue(11);
               rig.sim.setFault(Fault::AnswerLost, -1, MbPelkPdu::SetSettings);
               namedChild<QPushButton>(*dialog, "pushButtonOk")->click();
           })
        << hour << QStringLiteral("11") << true << pickMode << int(MbPelkPdu::SetSettings)
        << pelk(11, u8(0) + u32(3) + i64(11) + i64(0) + i64(3));
    QTest::newRow("limits write whose answer was lost")
        << DialogAction([](WindowRig &rig, DialogOptions *dialog) {
               limitCell(dialog, 5, 2)->setText(QStringLiteral("4.5"));
               rig.sim.setFault(Fault::AnswerLost, -1, MbPelkPdu::SetLimits);
               namedChild<QPushButton>(*dialog, "pushButtonOk")->click();
           })
        << DialogText([](DialogOptions *dialog) {
               QTableWidgetItem *cell = limitCell(dialog, 5, 2);
               return cell ? cell->text() : QString();
           })
        << QStringLiteral("4.5") << true << DialogAction([](WindowRig &, DialogOptions *dialog) {
               limitCell(dialog, 5, 4)->setCheckState(Qt::Checked);
           })
        << int(MbPelkPdu::SetLimits) << pelk(13, u8(0) + u8(1) + i64(5) + f32(4.5f) + f32(30.0f) + u8(0x81));
    QTest::newRow("settings changed on the instrument between two connections")
        << DialogAction([](WindowRig &rig, DialogOptions *) {
               rig.sim.settings.contractHour = 15;
               rig.server.dropAll();
           })
        << hour << QStringLiteral("15") << false << pickMode << int(MbPelkPdu::SetSettings)
        << pelk(11, u8(0) + u32(3) + i64(15) + i64(0) + i64(3));
}

void TestMainWindowOptions::writesWhatTheInstrumentHoldsNow()
{
    QFETCH(DialogAction, meanwhile);
    QFETCH(DialogText, shown);
    QFETCH(QString, holds);
    QFETCH(bool, unconfirmed);
    QFETCH(DialogAction, edit);
    QFETCH(int, code);
    QFETCH(QByteArray, written);

    WindowRig rig;
    DialogOptions *options = openLoaded(rig);
    QVERIFY(options);
    auto *ok = namedChild<QPushButton>(*options, "pushButtonOk");
    QCOMPARE(namedChild<QSpinBox>(*options, "spinBoxContractHour")->value(), 10);

    meanwhile(rig, options);
    RIG_TRY(rig.identifications == 2);
    rig.sim.clearFault();
    const int writesBefore = rig.count(MbPelkPdu::RequestCode(code));

    // Logged in again: the dialog, still open, loads by itself and shows
    // what the instrument holds now.
    rig.window->onNewAccessRights(AccessRights(AccessRights::Options));
    RIG_TRY(ok->isEnabled() && shown(options) == holds);
    QCOMPARE(message(options).contains(QStringLiteral("Не подтверждено")), unconfirmed);

    edit(rig, options);
    ok->click();
    // The client may send a request more than once when its answer is slow.
    RIG_TRY(rig.count(MbPelkPdu::RequestCode(code)) > writesBefore);
    QCOMPARE(lastRequest(rig, MbPelkPdu::RequestCode(code)), written);
}

void TestMainWindowOptions::settingsNotReadAgainAreNotWritten()
{
    WindowRig rig;
    DialogOptions *options = openLoaded(rig);
    QVERIFY(options);
    auto *ok = namedChild<QPushButton>(*options, "pushButtonOk");
    auto *hour = namedChild<QSpinBox>(*options, "spinBoxContractHour");

    // Changed on the instrument while the link is down, and not read again
    // after the next identification.
    rig.sim.settings.contractHour = 15;
    rig.sim.setFault(Fault::Exception, -1, MbPelkPdu::GetSettings);
    rig.server.dropAll();
    RIG_TRY(rig.identifications == 2);
    rig.window->onNewAccessRights(AccessRights(AccessRights::Options));
    RIG_TRY(ok->isEnabled());
    QCOMPARE(hour->text(), QStringLiteral("—"));
    QVERIFY(!hour->isEnabled());
    QVERIFY2(message(options).contains(QStringLiteral("контрактный час")), qPrintable(message(options)));
    namedChild<QSpinBox>(*options, "spinBoxAnalysisPeriod")->setValue(15);
    ok->click();
    RIG_TRY(rig.count(MbPelkPdu::SetOptions) > 0);
    QCOMPARE(rig.count(MbPelkPdu::SetSettings), 0);

    // The poll loop reads the settings again; the dialog shows them when they come.
    rig.sim.clearFault();
    RIG_TRY(hour->text() == QStringLiteral("15"));
    QVERIFY(hour->isEnabled());
    namedChild<QComboBox>(*options, "comboBoxStartRegime")->setCurrentIndex(2);
    ok->click();
    RIG_TRY(rig.count(MbPelkPdu::SetSettings) > 0);
    QCOMPARE(lastRequest(rig, MbPelkPdu::SetSettings), pelk(11, u8(0) + u32(3) + i64(15) + i64(0) + i64(3)));
}

void TestMainWindowOptions::parameterNoLongerListedIsDropped()
{
    const QString temperature = QStringLiteral("Температура в блоке, °C");
    WindowRig rig;
    // Shown, so that the main table and the charts paint what they hold.
    rig.window->show();
    rig.connectAndPoll();
    rig.window->onNewAccessRights(AccessRights(AccessRights::Options));
    rig.action("actionCharts")->trigger();
    auto *charts = rig.window->findChild<DialogGraphs *>();
    QVERIFY(charts);
    charts->addPlot();
    DialogOptions *options = openOptions(rig);
    QVERIFY(options);
    auto *ok = namedChild<QPushButton>(*options, "pushButtonOk");
    auto *source = namedChild<QComboBox>(*options, "comboBoxNameValue4_20");
    auto *slot = namedChild<QLabel>(*charts, "label_3"); // shows parameter 8 on an odorant analyser
    RIG_TRY(ok->isEnabled());
    QVERIFY(limitCell(options, 8, 1));
    QVERIFY(source->findData(QVariant(qulonglong(8))) > 0);
    RIG_TRY(slot->text() == temperature);
    for (const QStringList &names : curveNames(charts))
        QVERIFY(names.contains(temperature));
    RIG_TRY(reading(rig, QStringLiteral("Температура:")) != QStringLiteral("Температура: 0.0°C"));
    const QString serial = qApp->property("DeviceSn").toString();
    RIG_TRY_COMPARE(rig.storedRows(serial, "instant", QStringLiteral("\"id\" = 8")), 1);

    // While the link is down the instrument stops listing parameter 8, as
    // after a new configuration; it is identified again.
    for (SimInstants::Item &item : rig.sim.instants.items) {
        if (item.id == 8)
            item.listed = item.live = false;
    }
    QVector<SimInstants::ArchParam> &archived = rig.sim.instants.archStruct[0];
    archived.erase(std::remove_if(archived.begin(), archived.end(),
                                  [](const SimInstants::ArchParam &param) { return param.id == 8; }),
                   archived.end());
    const int readsBefore = rig.count(MbPelkPdu::GetInstants);
    rig.server.dropAll();
    RIG_TRY(rig.identifications == 2);
    rig.window->onNewAccessRights(AccessRights(AccessRights::Options));

    // Once the list has been read again, nothing shows parameter 8.
    RIG_TRY(rig.count(MbPelkPdu::GetInstants) > readsBefore);
    RIG_TRY(ok->isEnabled() && limitCell(options, 5, 1) && !limitCell(options, 8, 1));
    QCOMPARE(source->findData(QVariant(qulonglong(8))), -1);
    QVERIFY(source->findData(QVariant(qulonglong(5))) > 0);
    RIG_TRY(slot->text() == QStringLiteral("..."));
    const QList<QStringList> areas = curveNames(charts);
    QCOMPARE(areas.size(), 2);
    for (const QStringList &names : areas) {
        QVERIFY(!names.contains(temperature));
        QVERIFY(names.contains(QStringLiteral("Расход одоранта, мг/мин")));
    }
    RIG_TRY(reading(rig, QStringLiteral("Температура:")) == QStringLiteral("Температура: 0.0°C"));
    RIG_TRY(rig.storedRows(serial, "instant", QStringLiteral("\"id\" = 8")) == 0);
    RIG_TRY_COMPARE(rig.storedRows(serial, "instant", QStringLiteral("\"id\" = 5")), 1);

    // A limits write carries what the user changed and nothing of 8.
    limitCell(options, 5, 4)->setCheckState(Qt::Checked);
    const int writesBefore = rig.count(MbPelkPdu::SetLimits);
    ok->click();
    RIG_TRY(rig.count(MbPelkPdu::SetLimits) > writesBefore);
    QCOMPARE(lastRequest(rig, MbPelkPdu::SetLimits),
             pelk(13, u8(0) + u8(1) + i64(5) + f32(5.0f) + f32(30.0f) + u8(0x81)));
    // Polling, charts and the dialog go on without it.
    rig.waitCycles(2);
    QTest::qWait(DialogGraphs::CheckIntervalMs + 100);
    RIG_TRY(message(options).contains(QStringLiteral("Изменения записаны")));
}

void TestMainWindowOptions::exceptionAnswerToSettingsWrite_data()
{
    QTest::addColumn<Fault>("fault");    // whether the instrument carries the write out
    QTest::addColumn<int>("exception");  // the exception code it answers with
    QTest::addColumn<QString>("said");   // what the dialog says of the write
    QTest::addColumn<bool>("readAgain"); // the settings are read again
    QTest::addColumn<int>("hour");       // the contract hour the instrument holds then

    const QString unconfirmed =
        QStringLiteral("Не подтверждено, прибор мог выполнить запись: контрактный час и режим при включении.");
    const QString notWritten = QStringLiteral("Не записано: контрактный час и режим при включении.");
    QTest::newRow("carried out, gateway target did not respond")
        << Fault::ExceptionAfterCarriedOut << 0x0B << unconfirmed << true << 11;
    QTest::newRow("carried out, acknowledge") << Fault::ExceptionAfterCarriedOut << 0x05 << unconfirmed << true << 11;
    QTest::newRow("carried out, device failure")
        << Fault::ExceptionAfterCarriedOut << 0x04 << unconfirmed << true << 11;
    QTest::newRow("refused, illegal function") << Fault::Exception << 0x01 << notWritten << false << 10;
    QTest::newRow("refused, busy") << Fault::Exception << 0x06 << notWritten << false << 10;
}

// The contract hour 10 -> 11 answered with an exception; the user cancels,
// opens the options again and changes only the power-on mode: the hour goes
// out as the instrument holds it.
void TestMainWindowOptions::exceptionAnswerToSettingsWrite()
{
    QFETCH(Fault, fault);
    QFETCH(int, exception);
    QFETCH(QString, said);
    QFETCH(bool, readAgain);
    QFETCH(int, hour);

    WindowRig rig;
    DialogOptions *options = openLoaded(rig);
    QVERIFY(options);
    auto *ok = namedChild<QPushButton>(*options, "pushButtonOk");
    auto *hourBox = namedChild<QSpinBox>(*options, "spinBoxContractHour");
    QCOMPARE(hourBox->value(), 10);

    hourBox->setValue(11);
    rig.sim.exceptionCode = exception;
    // Every send of it, should the client send it more than once.
    rig.sim.setFault(fault, -1, MbPelkPdu::SetSettings);
    ok->click();
    RIG_TRY(message(options).contains(said));
    rig.sim.clearFault();
    QCOMPARE(rig.sim.settings.contractHour, qint64(hour));
    if (readAgain) {
        RIG_TRY(settingsReadsAfterWrite(rig) > 0);
    } else {
        rig.waitCycles(1);
        QCOMPARE(settingsReadsAfterWrite(rig), 0);
    }

    namedChild<QPushButton>(*options, "pushButtonCancel")->click();
    QVERIFY(options->isHidden());
    rig.action("actionOptions")->trigger();
    RIG_TRY(ok->isEnabled() && hourBox->text() == QString::number(hour));
    namedChild<QComboBox>(*options, "comboBoxStartRegime")->setCurrentIndex(2);
    const int writesBefore = rig.count(MbPelkPdu::SetSettings);
    ok->click();
    RIG_TRY(rig.count(MbPelkPdu::SetSettings) > writesBefore);
    QCOMPARE(lastRequest(rig, MbPelkPdu::SetSettings), pelk(11, u8(0) + u32(3) + i64(hour) + i64(0) + i64(3)));
    RIG_TRY(rig.sim.settings.startRegimeId == 3);
    QCOMPARE(rig.sim.settings.contractHour, qint64(hour));
}

// Ok while the link is down: nothing is sent and nothing is lost; the edit
// stays on show until the identification drops it.
void TestMainWindowOptions::noWriteWhileTheLinkIsDown()
{
    WindowRig rig;
    DialogOptions *options = openLoaded(rig);
    QVERIFY(options);
    auto *ok = namedChild<QPushButton>(*options, "pushButtonOk");
    auto *hour = namedChild<QSpinBox>(*options, "spinBoxContractHour");
    hour->setValue(11);

    rig.server.close();
    RIG_TRY(rig.link->device->state() != QModbusDevice::ConnectedState);
    QVERIFY(!ok->isEnabled());
    pressOkAnyway(options);
    const QString said = message(options);
    QVERIFY2(said.contains(QStringLiteral("Нет связи с опознанным прибором")), qPrintable(said));
    QCOMPARE(rig.count(MbPelkPdu::SetSettings), 0);
    QCOMPARE(hour->text(), QStringLiteral("11"));
    QVERIFY(!ok->isEnabled());
}

void TestMainWindowOptions::nothingWrittenUntilIdentifiedAgain_data()
{
    QTest::addColumn<int>("line");
    QTest::newRow("tcp") << int(WindowRig::Line::Tcp);
    QTest::newRow("rtu") << int(WindowRig::Line::Rtu);
}

// The contract hour edited 10 -> 11; while the link is down the power-on
// mode becomes 4 on the instrument's panel; the link comes back and the
// instrument does not answer the identification for a while. Over TCP the
// connection drops; over a serial line the instrument falls silent, the
// requests time out and the port is opened again.
void TestMainWindowOptions::nothingWrittenUntilIdentifiedAgain()
{
    QFETCH(int, line);
    const bool rtu = line == int(WindowRig::Line::Rtu);

    WindowRig rig(QStringLiteral("Люмо"), 1234567, WindowRig::Line(line));
    DialogOptions *options = openLoaded(rig);
    QVERIFY(options);
    auto *ok = namedChild<QPushButton>(*options, "pushButtonOk");
    auto *hour = namedChild<QSpinBox>(*options, "spinBoxContractHour");
    auto *mode = namedChild<QComboBox>(*options, "comboBoxStartRegime");
    QCOMPARE(mode->currentData().toLongLong(), 2);
    hour->setValue(11);
    // Writes the dialog asks for: over a serial line one asked now would
    // wait behind the identification and go out after it.
    int writesAsked = 0;
    connect(options, &DialogOptions::sendRequest, options, [&writesAsked](QModbusRequest request, quint64 *) {
        if (request.data().size() >= 3 && quint8(request.data().at(2)) == MbPelkPdu::SetSettings)
            ++writesAsked;
    });

    const int asked = rig.count(MbPelkPdu::GetCRC);
    if (rtu) {
        rig.sim.setFault(Fault::NoAnswer);
    } else {
        rig.sim.identificationHeld = true;
        rig.server.dropAll();
    }
    rig.sim.settings.startRegimeId = 4;
    waitForIdentificationAsked(rig, asked);
    pressOkAnyway(options);
    QTest::mouseClick(ok, Qt::LeftButton);
    // Still not identified a few attempts later: nothing went out.
    waitForIdentificationAsked(rig, asked + 2);
    QCOMPARE(rig.identifications, 1);
    QCOMPARE(writesAsked, 0);
    QCOMPARE(rig.count(MbPelkPdu::SetSettings), 0);
    QCOMPARE(rig.sim.settings.startRegimeId, qint64(4));
    QVERIFY(!ok->isEnabled());
    QVERIFY2(message(options).contains(QStringLiteral("Нет связи с опознанным прибором")),
             qPrintable(message(options)));

    // Identified: what the dialog read is dropped; logged in again it reads
    // mode 4, and the hour edited then goes out with it.
    rig.sim.identificationHeld = false;
    rig.sim.clearFault();
    RIG_TRY(rig.identifications == 2);
    QVERIFY(!ok->isEnabled());
    pressOkAnyway(options);
    rig.window->onNewAccessRights(AccessRights(AccessRights::Options));
    RIG_TRY(ok->isEnabled());
    QCOMPARE(mode->currentData().toLongLong(), 4);
    QCOMPARE(hour->text(), QStringLiteral("10"));
    QCOMPARE(rig.count(MbPelkPdu::SetSettings), 0);
    hour->setValue(11);
    ok->click();
    RIG_TRY(rig.count(MbPelkPdu::SetSettings) > 0);
    QCOMPARE(lastRequest(rig, MbPelkPdu::SetSettings), pelk(11, u8(0) + u32(3) + i64(11) + i64(0) + i64(4)));
    RIG_TRY(rig.sim.settings.contractHour == 11);
    QCOMPARE(rig.sim.settings.startRegimeId, qint64(4));
}

// A limit and the contract hour written; the link drops at the settings
// request, which the instrument never carries out.
void TestMainWindowOptions::saveUnderWayWhenTheLinkDrops()
{
    WindowRig rig;
    DialogOptions *options = openLoaded(rig);
    QVERIFY(options);
    auto *ok = namedChild<QPushButton>(*options, "pushButtonOk");
    auto *hour = namedChild<QSpinBox>(*options, "spinBoxContractHour");
    limitCell(options, 5, 2)->setText(QStringLiteral("4.5"));
    hour->setValue(11);

    rig.sim.setFault(Fault::DropConnection, 1, MbPelkPdu::SetSettings);
    rig.sim.identificationHeld = true;
    const int asked = rig.count(MbPelkPdu::GetCRC);
    ok->click();
    waitForIdentificationAsked(rig, asked);
    // The short response time of the rig may have the client send the
    // limits write more than once on a busy machine: copies, not writes.
    const int limitsCopies = rig.count(MbPelkPdu::SetLimits);
    QVERIFY(limitsCopies >= 1);
    QCOMPARE(rig.count(MbPelkPdu::SetSettings), 1);
    // An edit made meanwhile goes nowhere.
    QTableWidgetItem *control = limitCell(options, 5, 4);
    if (control)
        control->setCheckState(Qt::Checked);
    pressOkAnyway(options);
    waitForIdentificationAsked(rig, asked + 2);
    QCOMPARE(rig.count(MbPelkPdu::SetLimits), limitsCopies);
    QCOMPARE(rig.count(MbPelkPdu::SetSettings), 1);
    QVERIFY(!ok->isEnabled());
    const QString said = message(options);
    QVERIFY2(said.contains(QStringLiteral("Нет связи с опознанным прибором")), qPrintable(said));
    QVERIFY2(said.contains(QStringLiteral("прибор мог выполнить запись: контрактный час")), qPrintable(said));

    // Identified and logged in again: the dialog shows what the instrument
    // holds, the confirmed limit and the hour it never took.
    rig.sim.identificationHeld = false;
    RIG_TRY(rig.identifications == 2);
    rig.window->onNewAccessRights(AccessRights(AccessRights::Options));
    RIG_TRY(ok->isEnabled() && hour->text() == QStringLiteral("10"));
    QCOMPARE(limitCell(options, 5, 2)->text(), QStringLiteral("4.5"));
    QCOMPARE(limitCell(options, 5, 4)->checkState(), Qt::Unchecked);
    QCOMPARE(rig.sim.settings.contractHour, qint64(10));
    QCOMPARE(rig.count(MbPelkPdu::SetSettings), 1);
}

// Ok pressed again while the line says what the last Ok came to, and the
// instrument is slow to answer the write: until that answer has come, the
// line says nothing of the earlier outcome.
void TestMainWindowOptions::earlierOutcomeGoneWhileTheWriteIsSlow()
{
    // An answer seconds late, yet well within the response time.
    constexpr int SlowAnswerMs = 3000;
    constexpr int ResponseMs = 12000;

    WindowRig rig;
    DialogOptions *options = openLoaded(rig);
    QVERIFY(options);
    auto *ok = namedChild<QPushButton>(*options, "pushButtonOk");
    ok->click();
    const QString nothing = QStringLiteral("Изменений нет: ничего не записано.");
    QVERIFY2(message(options).contains(nothing), qPrintable(message(options)));

    rig.link->setTimings(ResponseMs, RigRetryMs);
    rig.sim.lateAnswerMs = SlowAnswerMs;
    rig.sim.setFault(Fault::LateAnswer, 1, MbPelkPdu::SetSettings);
    namedChild<QSpinBox>(*options, "spinBoxContractHour")->setValue(11);
    ok->click();
    RIG_TRY(rig.count(MbPelkPdu::SetSettings) == 1);
    // The instrument holds the new hour; its answer is still to come.
    QCOMPARE(rig.sim.settings.contractHour, qint64(11));
    const QString running = message(options);
    QVERIFY2(!running.contains(nothing), qPrintable(running));
    QVERIFY2(running.contains(QStringLiteral("Идёт запись в прибор")), qPrintable(running));

    RIG_TRY(message(options).contains(QStringLiteral("Изменения записаны в прибор.")));
    QCOMPARE(rig.count(MbPelkPdu::SetSettings), 1);
}

void TestMainWindowOptions::reopeningReadsWhatTheInstrumentHoldsNow_data()
{
    QTest::addColumn<DialogAction>("change"); // on the instrument, between the two openings
    QTest::addColumn<DialogText>("shown");    // what the dialog shows then
    QTest::addColumn<QString>("holds");
    QTest::addColumn<DialogAction>("edit");   // the user's one edit
    QTest::addColumn<int>("code");            // the write Ok makes
    QTest::addColumn<QByteArray>("written");

    QTest::newRow("contract hour")
        << DialogAction([](WindowRig &rig, DialogOptions *) { rig.sim.settings.contractHour = 15; })
        << DialogText([](DialogOptions *dialog) {
               return namedChild<QSpinBox>(*dialog, "spinBoxContractHour")->text();
           })
        << QStringLiteral("15") << DialogAction([](WindowRig &, DialogOptions *dialog) {
               namedChild<QComboBox>(*dialog, "comboBoxStartRegime")->setCurrentIndex(0);
           })
        << int(MbPelkPdu::SetSettings) << pelk(11, u8(0) + u32(3) + i64(15) + i64(0) + i64(1));

    // Channel 2 switched off on the panel; the user switches calibration on.
    MbPelkPdu::ReqSetOptions channels;
    channels.group = 4;
    channels.params = {{20, QStringLiteral("Каналы"), QVariant(0x02 | 0x10)}};
    QTest::newRow("channels option")
        << DialogAction([](WindowRig &rig, DialogOptions *) {
               setOnInstrument(rig, 4, 20, QStringLiteral("Каналы"), 0x02);
           })
        << DialogText([](DialogOptions *dialog) {
               return QString::number(namedChild<QCheckBox>(*dialog, "checkBoxChannel2")->checkState());
           })
        << QString::number(Qt::Unchecked) << DialogAction([](WindowRig &, DialogOptions *dialog) {
               namedChild<QCheckBox>(*dialog, "checkBoxChannelCalibr")->setChecked(true);
           })
        << int(MbPelkPdu::SetOptions) << MbPelkPdu::toPdu(channels).data();

    QTest::newRow("high limit")
        << DialogAction([](WindowRig &rig, DialogOptions *) {
               for (SimInstants::Item &item : rig.sim.instants.items) {
                   if (item.id == 5)
                       item.highLimit = 40.0f;
               }
           })
        << DialogText([](DialogOptions *dialog) {
               QTableWidgetItem *cell = limitCell(dialog, 5, 3);
               return cell ? cell->text() : QString();
           })
        << QStringLiteral("40") << DialogAction([](WindowRig &, DialogOptions *dialog) {
               limitCell(dialog, 5, 4)->setCheckState(Qt::Checked);
           })
        << int(MbPelkPdu::SetLimits) << pelk(13, u8(0) + u8(1) + i64(5) + f32(5.0f) + f32(40.0f) + u8(0x81));
}

// Opened, cancelled; the instrument changes while Ksilon stays connected;
// opened again: the dialog shows what the instrument holds now, and a write
// of another edit carries it.
void TestMainWindowOptions::reopeningReadsWhatTheInstrumentHoldsNow()
{
    QFETCH(DialogAction, change);
    QFETCH(DialogText, shown);
    QFETCH(QString, holds);
    QFETCH(DialogAction, edit);
    QFETCH(int, code);
    QFETCH(QByteArray, written);

    // An oxygen analyser: its channel page is shown.
    WindowRig rig(QStringLiteral("Кестра"));
    DialogOptions *options = openLoaded(rig);
    QVERIFY(options);
    auto *ok = namedChild<QPushButton>(*options, "pushButtonOk");
    namedChild<QPushButton>(*options, "pushButtonCancel")->click();
    QVERIFY(options->isHidden());

    change(rig, options);
    const int identifications = rig.identifications;
    rig.action("actionOptions")->trigger();
    RIG_TRY(ok->isEnabled() && shown(options) == holds);
    QCOMPARE(rig.identifications, identifications);
    edit(rig, options);
    const int writesBefore = rig.count(MbPelkPdu::RequestCode(code));
    ok->click();
    RIG_TRY(rig.count(MbPelkPdu::RequestCode(code)) > writesBefore);
    QCOMPARE(lastRequest(rig, MbPelkPdu::RequestCode(code)), written);
    RIG_TRY(message(options).contains(QStringLiteral("Изменения записаны")));
}

void TestMainWindowOptions::firstOpeningAfterLinkLoss_data()
{
    QTest::addColumn<int>("line");
    QTest::addColumn<bool>("openedBefore"); // opened and cancelled before the loss, else never opened
    for (const auto &[name, line] : {std::pair("tcp", WindowRig::Line::Tcp), std::pair("rtu", WindowRig::Line::Rtu)}) {
        QTest::addRow("%s, never opened", name) << int(line) << false;
        QTest::addRow("%s, opened and cancelled", name) << int(line) << true;
    }
}

// Logged in, the link lost and the identification held back (over a serial
// line the instrument falls silent): the first opening of the options dialog
// after the loss reads nothing and writes nothing until the instrument is
// identified again.
void TestMainWindowOptions::firstOpeningAfterLinkLoss()
{
    QFETCH(int, line);
    QFETCH(bool, openedBefore);

    WindowRig rig(QStringLiteral("Люмо"), 1234567, WindowRig::Line(line));
    if (openedBefore) {
        DialogOptions *loaded = openLoaded(rig);
        QVERIFY(loaded);
        namedChild<QPushButton>(*loaded, "pushButtonCancel")->click();
        QVERIFY(loaded->isHidden());
    } else {
        rig.connectAndPoll();
        rig.window->onNewAccessRights(AccessRights(AccessRights::Options));
        QVERIFY(!rig.window->findChild<DialogOptions *>());
    }

    const int asked = rig.count(MbPelkPdu::GetCRC);
    if (line == int(WindowRig::Line::Rtu)) {
        rig.sim.setFault(Fault::NoAnswer);
    } else {
        rig.sim.identificationHeld = true;
        rig.server.dropAll();
    }
    waitForIdentificationAsked(rig, asked);
    const int received = rig.sim.requests.size();
    rig.action("actionOptions")->trigger();
    auto *options = rig.window->findChild<DialogOptions *>();
    QVERIFY(options);
    QVERIFY(options->isVisible());
    auto *ok = namedChild<QPushButton>(*options, "pushButtonOk");
    auto *hour = namedChild<QSpinBox>(*options, "spinBoxContractHour");
    // Not loading, from the start.
    QVERIFY(namedChild<QProgressBar>(*options, "progressBar")->isHidden());
    QVERIFY(!ok->isEnabled());
    QVERIFY2(message(options).contains(QStringLiteral("Нет связи с опознанным прибором")),
             qPrintable(message(options)));
    hour->setValue(11);
    pressOkAnyway(options);
    QTest::mouseClick(ok, Qt::LeftButton);

    // A few attempts later: nothing the dialog reads or writes went out.
    waitForIdentificationAsked(rig, rig.count(MbPelkPdu::GetCRC) + 1);
    QCOMPARE(rig.identifications, 1);
    const QList<int> dialogCodes{MbPelkPdu::GetUarts,       MbPelkPdu::GetAdresIP,     MbPelkPdu::GetInstants,
                                 MbPelkPdu::GetModbusStruct, MbPelkPdu::GetModbusTable, MbPelkPdu::GetSettings,
                                 MbPelkPdu::SubRequest,      MbPelkPdu::SetUarts,       MbPelkPdu::SetAdresIP,
                                 MbPelkPdu::SetLimits,       MbPelkPdu::SetSettings,    MbPelkPdu::SetOptions,
                                 MbPelkPdu::SetModbusTable};
    QStringList sent;
    for (int i = received; i < rig.sim.requests.size(); ++i) {
        const QByteArray data = rig.sim.requests.at(i).data();
        if (data.size() > 2 && dialogCodes.contains(quint8(data.at(2))))
            sent << QString::fromLatin1(data.toHex());
    }
    QCOMPARE(sent, QStringList());
    QVERIFY(!ok->isEnabled());
    QCOMPARE(rig.sim.settings.contractHour, qint64(10));

    // Identified and logged in again: the dialog loads, and has written nothing.
    const int portsRead = rig.count(MbPelkPdu::GetUarts);
    rig.sim.identificationHeld = false;
    rig.sim.clearFault();
    RIG_TRY(rig.identifications == 2);
    QVERIFY(!ok->isEnabled());
    rig.window->onNewAccessRights(AccessRights(AccessRights::Options));
    RIG_TRY(ok->isEnabled());
    QVERIFY(rig.count(MbPelkPdu::GetUarts) > portsRead);
    QCOMPARE(hour->text(), QStringLiteral("10"));
    QCOMPARE(rig.count(MbPelkPdu::SetSettings), 0);
}

QTEST_MAIN(TestMainWindowOptions)
#include "tst_mainwindowoptions.moc"
