#pragma once

#include "link/MbPelkCodes.h"
#include "link/MbPelkResponses.h"
#include "link/ModbusParam.h"
#include "link/ModbusParamDescription.h"
#include "modbus/qmodbuspdu.h"

#include <QDialog>
#include <QHash>
#include <QMap>
#include <QVariant>
#include <QVector>

#include <functional>

class InstantList;
class ModbusPelkPdu;
class ModesList;
class OptionsList;
class SettingsList;
class Ui_DialogOptions;
class QTableWidget;
class QWidget;

// Reads and edits the configuration of the connected instrument: its ports,
// network address, limits, settings, a set of options bound to their own
// widgets, and a view of its register map. reInit() loads what the lists do
// not hold from the instrument; Ok writes back only what the user changed,
// and the lists take a value only once the instrument has accepted it.
class DialogOptions : public QDialog
{
    Q_OBJECT

public:
    DialogOptions(InstantList *instantList, ModesList *modesList, OptionsList *optionsList,
                  SettingsList *settingsList, QWidget *parent = nullptr);
    ~DialogOptions() override;

    // Rebuilds the dialog from the lists and starts loading from the instrument.
    void reInit();

signals:
    void sendRequest(QModbusRequest request, quint64 *pReqId);
    void onResponse(qulonglong reqId, QString err, ModbusPelkPdu *pPelkPdu);
    void sendToStatusLine(QString message);
    void onLoad(QString err);

public slots:
    void responseHandler(qulonglong reqId, QString err, ModbusPelkPdu *pPelkPdu);

private slots:
    void on_comboBoxNameValue4_20_currentIndexChanged(int index);
    void on_pushButtonCancel_clicked();
    void on_pushButtonOk_clicked();

private:
    // What the pending request was, so that its answer goes to the step that
    // sent it whatever code the answer carries.
    enum class Pending { None, Uarts, AdresIP, ModbusStruct, ModbusTable, Save };

    // One request of a save chain, built when Ok is pressed.
    struct SaveStep
    {
        MbPelkPdu::RequestCode code = MbPelkPdu::NoRequest;
        QModbusRequest request;
        int progress = 0;
        int status = -1; // the status the answer must carry, -1: none
        std::function<void()> onAccepted;
    };

    void onGetUartsResponse(ModbusPelkPdu *pdu);
    void onGetAdresIPResponse(ModbusPelkPdu *pdu);
    void onGetModbusStructResponse(ModbusPelkPdu *pdu);
    void onGetModbusResponse(ModbusPelkPdu *pdu);
    void onLoadGeneral();
    void disableGeneral();
    void onLoad_4_20();
    void onEndLoadOptions();
    void setProgressBarValue(int step);

    void send(Pending pending, const QModbusRequest &request);
    // Ends the chain: the text goes to the status line and to onLoad.
    void failChain(Pending pending, const QString &err);
    QString answerError(const QString &err) const;
    void fillLimits();
    void fillStartRegime();
    void fillBaudRates(quint32 ver);
    void fillModbusTable();
    void onModbusTableEdited(int row, int column);

    // Save chain: each start... adds the requests of its step; a step with
    // nothing changed adds none. False when a cell holds no valid number.
    bool startSetLimits(QVector<SaveStep> &steps);
    void startSetSettings(QVector<SaveStep> &steps);
    void startSetUarts(QVector<SaveStep> &steps);
    void startSetAdresIP(QVector<SaveStep> &steps);
    bool startSetModbusTable(QVector<SaveStep> &steps);
    bool startSetOptions(QVector<SaveStep> &steps);
    // The changed bound widgets as option id -> value; false on a bad number.
    bool updateOptionsParams(QMap<qint64, QVariant> &changed);
    void updateOptionsParam(QMap<qint64, QVariant> &changed, QWidget *widget, const QVariant &value);
    bool nextSaveStep(ModbusPelkPdu *pdu);

    QVariant shownValue(QWidget *widget) const;
    void remember(QWidget *widget);
    bool edited(QWidget *widget) const;
    void markBad(QWidget *widget, bool bad);
    void markBadCell(QTableWidget *table, int row, int column, bool bad);

    QMap<int, QString> baudRates;
    QMap<int, ModbusParamDescription> modbusStruct;
    QMap<unsigned short, ModbusParam> modbusTable;
    bool modbusTableChanged = false;
    QVector<MbPelkPdu::RespGetUarts::Uart> uarts;
    Ui_DialogOptions *ui;
    int deviceType = -1;
    quint64 reqId = 0;
    ModesList *modesList;
    InstantList *instantList;
    OptionsList *optionsList;
    SettingsList *settingsList;
    int progressSteps = 1;
    int progressValue = 0;

    Pending m_pending = Pending::None;
    // What this load read: ports and address are written back only then.
    bool m_uartsLoaded = false;
    bool m_adresIPLoaded = false;
    bool m_tableLoaded = false;
    MbPelkPdu::RespGetAdresIP m_adresIP;
    quint8 m_structPage = 0;
    quint8 m_tablePage = 0;
    // Each widget's state as the load (or an accepted write) left it:
    // compared at Ok to tell what the user edited.
    QHash<QWidget *, QVariant> m_shown;
    // The widgets that an option's edited value came from.
    QMultiMap<qint64, QWidget *> m_optionSources;
    // The limits rows as shown after the load (or an accepted write), with
    // the values that they stand for.
    struct LimitRow
    {
        qint64 id = 0;
        QString low;
        QString high;
        bool checked = false;
        float lowLimit = 0;
        float highLimit = 0;
        quint8 flags = 0;
    };
    QVector<LimitRow> m_limitRows;
    QVector<SaveStep> m_saveSteps;
    int m_saveAt = -1;
    bool m_fillingTable = false;
};
