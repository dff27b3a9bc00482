/*
 * The main window joins the Modbus connection to the lists, menus, table and dialogs, and rebuilds
 * its table, status readings and archive for each new instrument. Each part that asks the
 * instrument has its sendRequest connected to the connection, and the connection's onResponse
 * connected back to it. On identification, onConnect either reloads the lists for the same
 * instrument or runs setUpInstrument, which ends in startLoads. Each instant-list load then
 * updates the window and passes control to the archive downloader or to pollNext, so live values
 * and archive pages take turns on one link. The baseDev and archDownLoader pointers are set and
 * cleared together, and settingUp with identifiedMeanwhile keeps set-up from running inside
 * itself.
 */
#include "ui/mainwindow.h"

#include "archive/ArchDownLoader.h"
#include "archive/BaseDev.h"
#include "archive/DialogArchives.h"
#include "device/DialogOptions.h"
#include "device/SetTime.h"
#include "link/ModbusConnect.h"
#include "link/ModbusPelkPdu.h"
#include "ui/DialogAbout.h"
#include "ui/DialogGraphs.h"
#include "ui/DialogLogin.h"
#include "ui/MainTableOdo.h"
#include "ui/MainTableOxy.h"
#include "ui/StatusMessageRoom.h"
#include "ui/TimeLabel.h"
#include "ui_mainwindow.h"

#include <QApplication>
#include <QDebug>
#include <QEvent>
#include <QMessageBox>
#include <QSqlDatabase>
#include <QStatusBar>

#include <utility>

// timeLabel is created without a parent and belongs to the window until the first set-up adds it
// to the status bar.
MainWindow::MainWindow(QWidget *parent)
    : QMainWindow(parent), ui(new Ui_MainWindow), timeLabel(new TimeLabel)
{
    ui->setupUi(this);
    // The room keeper is parented to the status bar and follows the bar's message from now on.
    statusRoom = new StatusMessageRoom(statusBar());
    // The window's own signal carries the status messages of the connection and the dialogs to the
    // bar.
    connect(this, &MainWindow::sendToStatusLine, this, &MainWindow::on_statusMessage);

    modbusConnect = new ModbusConnect(this);
    modbusConnect->setObjectName(QStringLiteral("ModbusConnect"));
    connect(modbusConnect, &ModbusConnect::sendToStatusLine, this, &MainWindow::sendToStatusLine);
    connect(modbusConnect, &ModbusConnect::onConnect, this, &MainWindow::onConnect);
    connect(modbusConnect, &ModbusConnect::linkLost, this, &MainWindow::onLinkLost);

    // The same request/response wiring is repeated for every part below, and onResponse reaches
    // every receiver connected to it.
    connect(ui->menuMode, &ModesList::sendRequest, modbusConnect, &ModbusConnect::sendRequest);
    connect(modbusConnect, &ModbusConnect::onResponse, ui->menuMode, &ModesList::onResponse);
    connect(ui->menuMode, &ModesList::onReload, this, &MainWindow::onLoadModesList);

    ui->valves->init(&instants);
    connect(ui->valves, &Valves::sendRequest, modbusConnect, &ModbusConnect::sendRequest);
    connect(modbusConnect, &ModbusConnect::onResponse, ui->valves, &Valves::onResponse);

    connect(&instants, &InstantList::sendRequest, modbusConnect, &ModbusConnect::sendRequest);
    connect(modbusConnect, &ModbusConnect::onResponse, &instants, &InstantList::onResponse);
    connect(&instants, &InstantList::onLoad, this, &MainWindow::onLoadInstants);
    connect(&instants, &InstantList::onLoadArchStruct, this, &MainWindow::onLoadArchStruct);

    ui->comboBoxErrors->instants = &instants;
    ui->comboBoxErrors->hide();

    connect(&options, &OptionsList::sendRequest, modbusConnect, &ModbusConnect::sendRequest);
    connect(modbusConnect, &ModbusConnect::onResponse, &options, &OptionsList::onResponse);
    connect(&settings, &SettingsList::sendRequest, modbusConnect, &ModbusConnect::sendRequest);
    connect(modbusConnect, &ModbusConnect::onResponse, &settings, &SettingsList::onResponse);

    // The connection dialog opens as soon as the window is built.
    on_actionConnect_triggered();
}

// The connection is deleted before the QObject destructor destroys the child widgets that its
// signals reach.
MainWindow::~MainWindow()
{
    delete modbusConnect;
    modbusConnect = nullptr;
    delete ui;
    ui = nullptr;
    // Until the first set-up the clock label stands in no status bar.
    if (!timeLabel->parent())
        delete timeLabel;
}

void MainWindow::on_actionExit_triggered()
{
    QCoreApplication::exit(0);
}

void MainWindow::on_statusMessage(QString message)
{
    // A timeout of 0 keeps the message until the next one, and the status room reacts to the
    // change.
    statusBar()->showMessage(message, 0);
}

void MainWindow::on_actionConnect_triggered()
{
    emit modbusConnect->openDialogConnect();
}

void MainWindow::onLinkLost()
{
    // While this is false, an options dialog created later starts in its link-lost state.
    identified = false;
    if (dialogOptions)
        dialogOptions->linkLost();
}

void MainWindow::onConnect()
{
    identified = true;
    // What an open options dialog read is the earlier connection's.
    if (dialogOptions)
        dialogOptions->instrumentChanged();
    if (settingUp) {
        // A message box of the set-up is open: this identification is
        // handled once the set-up is done.
        identifiedMeanwhile = true;
        return;
    }
    // Rights are reset on every identification, before the same-instrument check, so rights
    // granted by an earlier login never carry over.
    onNewAccessRights(AccessRights(0));

    const QString model = qApp->property("DeviceModel").toString();
    const QString serial = qApp->property("DeviceSn").toString();
    // With no baseDev nothing has been set up yet, so the first identification always goes through
    // set-up.
    if (baseDev && model == deviceModel && serial == deviceSn) {
        // The same instrument again. What it holds may have changed while
        // the link was down, or by a write whose answer was lost: the lists
        // a write takes unedited values from are read again (the instant
        // list with the next cycle, keeping its items meanwhile).
        if (!modesLoaded)
            loadModesList();
        options.load();
        settings.load();
        instants.loadAgain();
        instants.reload();
        return;
    }
    settingUp = true;
    setUpInstrument(model, serial);
    settingUp = false;
    // The identification that was held back is replayed once. It reads the properties again, so it
    // reloads the lists when they match the instrument just set up, and sets up again otherwise.
    if (std::exchange(identifiedMeanwhile, false))
        onConnect();
}

void MainWindow::setUpInstrument(const QString &model, const QString &serial)
{
    QStatusBar *bar = statusBar();
    // Every widget that stands in the bar is taken out, the clock and the old table's readings
    // included.
    const QList<QWidget *> shown = bar->findChildren<QWidget *>(QString(), Qt::FindDirectChildrenOnly);
    for (QWidget *widget : shown)
        bar->removeWidget(widget);
    // Adding the clock reparents it to the bar, and from then on the destructor leaves it to the
    // bar.
    bar->addPermanentWidget(timeLabel, 0);
    // Taking it out of the bar hid it; an explicitly hidden widget stays so.
    timeLabel->show();

    // The kind chooses the table class: 0 gives MainTableOdo, 1 gives MainTableOxy, and any other
    // value the base MainTable.
    const uint kind = qApp->property("DeviceType").toUInt();

    // The old pair goes before the new database opens the default connection.
    releaseArchive();
    baseDev = new BaseDev(this);
    archDownLoader = new ArchDownLoader(this, baseDev);
    connect(archDownLoader, &ArchDownLoader::sendRequest, modbusConnect, &ModbusConnect::sendRequest);
    connect(modbusConnect, &ModbusConnect::onResponse, archDownLoader, &ArchDownLoader::onResponse);
    connect(archDownLoader, &ArchDownLoader::onLoad, this, &MainWindow::onLoadArchives);
    // A page that timed out is asked again; one the instrument refused is not.
    connect(modbusConnect, &ModbusConnect::onTimeoutError, archDownLoader, &ArchDownLoader::onTimeoutError);

    MainTable *table;
    switch (kind) {
    case 0:
        table = new MainTableOdo(this);
        break;
    case 1:
        table = new MainTableOxy(this);
        break;
    default:
        table = new MainTable(this);
        break;
    }
    // The new table takes the old one's place in the layout. replaceWidget returns the old layout
    // item, which is deleted; the widget itself is not.
    MainTable *old = ui->mainTable;
    ui->mainTable = table;
    // baseDev points at the models of the new table, never the one about to go.
    baseDev->mainTableModels = &table->models;
    delete ui->verticalLayout->replaceWidget(old, table, Qt::FindChildrenRecursively);
    old->hide();
    // The old table is hidden at once and destroyed when control returns to the event loop.
    old->deleteLater();

    channels.clear();
    // The list is rebuilt on each set-up and handed to the table by pointer.
    channels << ui->actionChannel1 << ui->actionChannel2 << ui->actionChannel3;
    table->init(&instants, baseDev, &channels, ui->actionGrafiks, ui->actionTables);
    connect(table, &MainTable::instantName, &instants, &InstantList::instantName);
    // The readings go in at the front, left of the clock: with two widgets the order is w0, w1,
    // clock.
    for (int i = 0; i < table->statusWidgets.size(); ++i)
        bar->insertPermanentWidget(i, table->statusWidgets.at(i), 0);
    // setReadings forgets any readings hidden before, because all of them were removed from the
    // bar above.
    statusRoom->setReadings(table->statusWidgets.toList() << timeLabel);

    // The identity is stored only now, so onConnect compares against an instrument that is fully
    // set up.
    deviceModel = model;
    deviceSn = serial;
    // Last, so that an answer that comes back within its request (a refused
    // one) already finds the new database and table in place.
    startLoads();
}

void MainWindow::releaseArchive()
{
    if (baseDev) {
        // Closed now, so that the next database takes the default connection
        // afresh and nothing left of this one writes into it.
        baseDev->db.close();
        // The handle is emptied before removeDatabase, which warns when a QSqlDatabase still
        // refers to the connection.
        baseDev->db = QSqlDatabase();
        QSqlDatabase::removeDatabase(QLatin1String(QSqlDatabase::defaultConnection));
    }
    // The window never drives the previous instrument's downloader again.
    // This can run inside a wait that one of the downloader's own signals
    // started: the pair goes when the downloader's calls have returned.
    if (archDownLoader) {
        disconnect(modbusConnect, nullptr, archDownLoader, nullptr);
        archDownLoader->disconnect();
        // As the downloader's child, the database object is destroyed whenever the downloader is.
        if (baseDev)
            baseDev->setParent(archDownLoader);
        archDownLoader->retire();
    } else {
        // Without a downloader the database object goes at once; deleting a null baseDev does
        // nothing.
        delete baseDev;
    }
    // With both cleared, onLoadInstants falls back to pollNext and onLoadArchStruct does nothing
    // until the next set-up.
    archDownLoader = nullptr;
    baseDev = nullptr;
}

void MainWindow::startLoads()
{
    // The same-instrument path in onConnect asks for the modes again until a load succeeds.
    modesLoaded = false;
    loadModesList();
    instants.load();
    options.load();
    settings.load();
}

void MainWindow::changeEvent(QEvent *event)
{
    if (event->type() == QEvent::LanguageChange)
        ui->retranslateUi(this);
}

void MainWindow::onNewAccessRights(AccessRights newAccessRights)
{
    accessRights = newAccessRights;
    // The actions follow the new rights, and an open options dialog learns whether it may write.
    updateFrameAttribures();
    if (dialogOptions)
        dialogOptions->setWriteAllowed(accessRights.has(AccessRights::Options));
}

void MainWindow::updateFrameAttribures()
{
    const bool users = accessRights.has(AccessRights::Users);
    const bool options = accessRights.has(AccessRights::Options);
    const bool setTime = accessRights.has(AccessRights::SetTime);
    const bool control = accessRights.has(AccessRights::Control);
    const bool firmware = accessRights.has(AccessRights::FirmwareUpdate);

    ui->actionSetAccess->setEnabled(users);
    ui->actionOptions->setEnabled(options);
    // The Options right enables the charts as well as the options.
    ui->actionCharts->setEnabled(options);
    ui->actionSetTime->setEnabled(setTime);
    ui->menuMode->setEnabled(control);
    ui->valves->setEnabled(control);
    // These three follow Control here, and each instant load narrows them by the run state.
    ui->actionStop->setEnabled(control);
    ui->actionAuto->setEnabled(control);
    ui->actionRunOnce->setEnabled(control);
    ui->actionFirmwareUpdate->setEnabled(firmware);
}

void MainWindow::resumePolling()
{
    // Without a connected device the cycle stops here. The next identification starts it again
    // through onConnect's loads.
    if (modbusConnect->device && modbusConnect->device->state() == QModbusDevice::ConnectedState)
        pollNext();
}

void MainWindow::pollNext()
{
    instants.reload();
    // With the cycle, once its wait is over: a list that keeps failing is
    // asked no more often than the live values, and its answer is not held
    // up by the wait.
    if (options.loadState == LoadState::Failed)
        options.load();
    if (settings.loadState == LoadState::Failed)
        settings.load();
}

void MainWindow::loadModesList()
{
    ui->menuMode->reload();
}

void MainWindow::onLoadModesList(QString err)
{
    // An empty error means the list loaded.
    if (err.isEmpty()) {
        modesLoaded = true;
        return;
    }
    const QMessageBox::StandardButton answer =
        QMessageBox::information(this, tr("Ошибка!"), tr("Ошибка при загрузке списка режимов: %1").arg(err),
                                 QMessageBox::Retry | QMessageBox::Cancel, QMessageBox::NoButton);
    // Retry asks for the list again; Cancel or closing the box reopens the connection dialog.
    if (answer == QMessageBox::Retry)
        loadModesList();
    else
        on_actionConnect_triggered();
}

void MainWindow::onLoadArchStruct()
{
    // The archive layout is copied into the current database, and is skipped while no instrument
    // is set up.
    if (baseDev)
        baseDev->toArch(&instants);
}

void MainWindow::onLoadInstants(QString err)
{
    if (!err.isEmpty()) {
        // A failed load is only logged, and the cycle goes on.
        qDebug() << "MainWindow::onLoadInstants: err:" << err;
        resumePolling();
        return;
    }

    timeLabel->setTime(instants.deviceTime);
    ui->menuMode->setCurrentMode(instants.currentMode);
    const QString title = tr("Ксилон -> %1 SN:%2 (Текущий режим: %3)")
                              .arg(qApp->property("DeviceModel").toString(), qApp->property("DeviceSn").toString(),
                                   ui->menuMode->getCurrentModeName());
    // The title is set only when its text changes, not on every cycle.
    if (title != windowTitle())
        setWindowTitle(title);

    if (accessRights.has(AccessRights::Control)) {
        // State 0 enables the two starts, 1 and 5 only Stop, and -1 none. Any other value leaves
        // the actions as they were.
        switch (instants.runState) {
        case 0:
            ui->actionAuto->setEnabled(true);
            ui->actionRunOnce->setEnabled(true);
            ui->actionStop->setEnabled(false);
            break;
        case 1:
        case 5:
            ui->actionAuto->setEnabled(false);
            ui->actionRunOnce->setEnabled(false);
            ui->actionStop->setEnabled(true);
            break;
        case -1:
            ui->actionAuto->setEnabled(false);
            ui->actionRunOnce->setEnabled(false);
            ui->actionStop->setEnabled(false);
            break;
        default:
            break; // starting or stopping: as they were
        }
    } else {
        // Without the Control right none of the three is enabled, whatever the run state.
        ui->actionAuto->setEnabled(false);
        ui->actionRunOnce->setEnabled(false);
        ui->actionStop->setEnabled(false);
    }

    ui->comboBoxErrors->setErrCode(instants.errCode);
    ui->valves->update();
    ui->mainTable->update();

    // The downloader takes the next turn. Its onLoad leads through onLoadArchives and
    // resumePolling to pollNext, so the order is instants, then an archive page, then the next
    // live values.
    if (modbusConnect->established) {
        if (archDownLoader)
            archDownLoader->continueDownLoad();
        else
            pollNext();
        return;
    }
    qDebug() << "MainWindow::onLoadInstants: Connect is failed!";
    // resumePolling goes on only if the Modbus device still reports itself connected.
    resumePolling();
}

void MainWindow::onLoadArchives(QString err)
{
    if (!err.isEmpty())
        qDebug() << "MainWindow::onLoadArchives: err:" << err;
    // A failed archive load is only logged, and polling goes on in every case.
    resumePolling();
}

void MainWindow::on_actionAbout_triggered()
{
    // Each dialog is created on first use as the window's child and reused after that. Its
    // connections are made only here, so they are never doubled.
    if (!dialogAbout)
        dialogAbout = new DialogAbout(this);
    dialogAbout->reInit();
    dialogAbout->show();
}

void MainWindow::on_actionGetAccess_triggered()
{
    // Logging in needs an established connection. Without one, the user is only told.
    if (!modbusConnect->established) {
        QMessageBox::information(this, tr("Недоступно!"),
                                 tr("Функция недоступна: соединение с прибором не установлено."),
                                 QMessageBox::Ok | QMessageBox::Cancel, QMessageBox::NoButton);
        return;
    }
    if (!dialogLogin) {
        dialogLogin = new DialogLogin(this);
        connect(dialogLogin, &DialogLogin::sendRequest, modbusConnect, &ModbusConnect::sendRequest);
        connect(modbusConnect, &ModbusConnect::onResponse, dialogLogin, &DialogLogin::onResponse);
        connect(dialogLogin, &DialogLogin::onNewAccess, this, &MainWindow::onNewAccessRights);
    }
    dialogLogin->reInit();
    dialogLogin->show();
}

void MainWindow::on_actionSetTime_triggered()
{
    QMessageBox confirm(QMessageBox::Warning, tr("Синхронизация времени прибора!"),
                        tr("Синхронизировать время прибора со временем компьютера?"),
                        QMessageBox::Ok | QMessageBox::Cancel, this);
    confirm.setDefaultButton(QMessageBox::NoButton);
    if (confirm.exec() != QMessageBox::Ok)
        return;
    // One per confirmed request; it deletes itself after its answer, and
    // goes with the window if the window goes first.
    auto *setTime = new SetTime(this);
    setTime->setParent(this);
    connect(setTime, &SetTime::sendRequest, modbusConnect, &ModbusConnect::sendRequest);
    connect(modbusConnect, &ModbusConnect::onResponse, setTime, &SetTime::onResponse);
    setTime->start();
}

void MainWindow::on_actionStop_triggered()
{
    ui->menuMode->stop();
}

void MainWindow::on_actionRunOnce_triggered()
{
    ui->menuMode->startOnce();
}

void MainWindow::on_actionAuto_triggered()
{
    ui->menuMode->startAuto();
}

void MainWindow::on_actionOptions_triggered()
{
    if (!dialogOptions) {
        dialogOptions = new DialogOptions(&instants, ui->menuMode, &options, &settings, this);
        connect(dialogOptions, &DialogOptions::sendRequest, modbusConnect, &ModbusConnect::sendRequest);
        connect(modbusConnect, &ModbusConnect::onResponse, dialogOptions, &DialogOptions::onResponse);
        connect(dialogOptions, &DialogOptions::sendToStatusLine, this, &MainWindow::sendToStatusLine);
        // A dialog created while no instrument is identified starts in the link-lost state.
        if (!identified)
            dialogOptions->linkLost();
    }
    // Shown already: only brought up again, not reloaded.
    if (dialogOptions->isHidden())
        dialogOptions->reInit();
    dialogOptions->show();
}

void MainWindow::on_actionArchives_triggered()
{
    // Created on first use with the archive database and lists of that moment, then reused.
    if (!dialogArchives)
        dialogArchives = new DialogArchives(this, baseDev, &instants, &options, &settings);
    dialogArchives->show();
}

void MainWindow::on_actionCharts_triggered()
{
    if (!dialogGraphs) {
        // The dialog keeps the kind of the instrument connected now.
        const uint kind = qApp->property("DeviceType").toUInt();
        // The dialog is given the instants list and the kind read above.
        dialogGraphs = new DialogGraphs(this, &instants, kind);
        connect(dialogGraphs, &DialogGraphs::sendRequest, modbusConnect, &ModbusConnect::sendRequest);
        connect(modbusConnect, &ModbusConnect::onResponse, dialogGraphs, &DialogGraphs::onResponse);
        connect(dialogGraphs, &DialogGraphs::sendToStatusLine, this, &MainWindow::sendToStatusLine);
    }
    dialogGraphs->show();
}
