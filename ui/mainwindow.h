#pragma once

#include "device/InstantList.h"
#include "device/OptionsList.h"
#include "device/SettingsList.h"
#include "link/AccessRights.h"

#include <QMainWindow>
#include <QString>
#include <QVector>

class ArchDownLoader;
class BaseDev;
class DialogAbout;
class DialogArchives;
class DialogGraphs;
class DialogLogin;
class DialogOptions;
class ModbusConnect;
class QAction;
class StatusMessageRoom;
class TimeLabel;
class Ui_MainWindow;

// The program's main window: owns the connection, holds the instrument's
// lists, sets up each newly identified instrument (archive database,
// downloader, main table) and runs the poll loop, in which every completed
// poll cycle is followed by one archive step.
class MainWindow : public QMainWindow
{
    Q_OBJECT

public:
    explicit MainWindow(QWidget *parent = nullptr);
    ~MainWindow() override;

    // Enables the controls that the rights allow and disables the others.
    void updateFrameAttribures();

signals:
    void sendToStatusLine(QString message);

public slots:
    void on_actionExit_triggered();
    void on_statusMessage(QString message);
    void on_actionConnect_triggered();
    // The connection has identified an instrument.
    void onConnect();
    void onNewAccessRights(AccessRights newAccessRights);
    void loadModesList();
    void onLoadModesList(QString err);
    void onLoadArchStruct();
    void onLoadInstants(QString err);
    void onLoadArchives(QString err);
    void on_actionAbout_triggered();
    void on_actionGetAccess_triggered();
    void on_actionSetTime_triggered();
    void on_actionStop_triggered();
    void on_actionRunOnce_triggered();
    void on_actionAuto_triggered();
    void on_actionOptions_triggered();
    void on_actionArchives_triggered();
    void on_actionCharts_triggered();

protected:
    void changeEvent(QEvent *event) override;

private slots:
    // The link has gone down: until the next identification nothing on the
    // line is the instrument set up.
    void onLinkLost();

private:
    // Polls on while the Modbus device is connected; otherwise the loop
    // stops until the next identification starts it again.
    void resumePolling();
    // The next poll step: a cycle of live values, after loading again any
    // list whose last load failed.
    void pollNext();
    void setUpInstrument(const QString &model, const QString &serial);
    void releaseArchive();
    void startLoads();

    Ui_MainWindow *ui;
    ModbusConnect *modbusConnect = nullptr;
    InstantList instants;
    OptionsList options;
    SettingsList settings;
    BaseDev *baseDev = nullptr;
    ArchDownLoader *archDownLoader = nullptr;
    // Created at the first use of their actions, then kept and shown again.
    DialogAbout *dialogAbout = nullptr;
    DialogArchives *dialogArchives = nullptr;
    DialogGraphs *dialogGraphs = nullptr;
    DialogOptions *dialogOptions = nullptr;
    DialogLogin *dialogLogin = nullptr;
    TimeLabel *timeLabel;
    // Keeps the status bar's message readable beside the readings.
    StatusMessageRoom *statusRoom = nullptr;
    AccessRights accessRights;
    QVector<QAction *> channels;

    // The instrument whose database and table are in place ("" before the
    // first set-up), and whether its modes have loaded: a failed modes load
    // is run again at the next identification of the same instrument.
    QString deviceModel;
    QString deviceSn;
    bool modesLoaded = false;
    // An instrument is identified on the link as it is now: false before the
    // first identification and from a loss of the link to the next one.
    bool identified = false;
    // The set-up of a new instrument is running (its message boxes run event
    // loops); an identification that arrives meanwhile waits for its end.
    bool settingUp = false;
    bool identifiedMeanwhile = false;
};
