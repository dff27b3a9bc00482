#pragma once

#include "device/InstantsPage.h"
#include "device/OptionsParam.h"
#include "link/MbPelkCodes.h"
#include "link/MbPelkResponses.h"
#include "link/ModbusParam.h"
#include "link/ModbusParamDescription.h"
#include "modbus/qmodbuspdu.h"

#include <QDialog>
#include <QHash>
#include <QMap>
#include <QPointer>
#include <QVariant>
#include <QVector>

#include <functional>

class InstantList;
class ModbusBlob;
class ModbusPelkPdu;
class ModesList;
class OptionsList;
class SettingsList;
class Ui_DialogOptions;
class QComboBox;
class QSpinBox;
class QTableWidget;
class QWidget;

// Reads and edits the configuration of the connected instrument: its ports,
// network address, limits, settings, a set of options bound to their own
// widgets, and a view of its register map. Every reInit() reads all of it
// from the instrument anew: the dialog reads the limits itself and has the
// settings and options lists read again. Ok writes back only what the user
// changed, each part on top of what the instrument holds at that moment: the
// part is read again just before its write, and the lists take a value only
// once the instrument has accepted it. From a loss of the link until the next
// identification nothing is written.
// A part whose data this load did not read takes no edit and is never
// written; the line above the buttons says so, and why a save stopped.
// The load chain is in DialogOptionsLoad.cpp, the save chain in
// DialogOptionsSave.cpp.
class DialogOptions : public QDialog
{
    Q_OBJECT

public:
    DialogOptions(InstantList *instantList, ModesList *modesList, OptionsList *optionsList,
                  SettingsList *settingsList, QWidget *parent = nullptr);
    ~DialogOptions() override;

    // Opened anew by the user: reads from the instrument everything the
    // dialog shows; while a save runs, once it has ended; while no instrument
    // is identified on the link, not at all.
    void reInit();
    // An instrument has been identified: what the dialog read before is
    // dropped, and no answer to an earlier request is taken.
    void instrumentChanged();
    // The link is down, or up again with nobody identified on it yet: until
    // instrumentChanged() the dialog writes nothing and loads nothing; a
    // save under way ends, its request in flight unconfirmed.
    void linkLost();
    // Whether the options right is held. Without it the dialog writes
    // nothing and drops what it read; given back while the dialog is shown
    // with dropped data, it loads again.
    void setWriteAllowed(bool allowed);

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
    // Fresh: the read of a part just before its writes.
    enum class Pending { None, Uarts, AdresIP, Instants, ModbusStruct, ModbusTable, Save, Fresh };

    // The parts of the dialog by where their data comes from.
    enum Part {
        Limits = 1,
        Settings = 2,
        Ports = 4,
        Address = 8,
        Options = 16,
        RegisterMap = 32,
        AllParts = 63,
    };

    // One request of a save chain, or the read of a part just before its
    // writes. Ok plans them; a part's writes are built anew once its read
    // has come.
    struct SaveStep
    {
        bool read = false;
        MbPelkPdu::RequestCode code = MbPelkPdu::NoRequest;
        Part part = Limits;
        QModbusRequest request;
        int progress = 0;
        int status = -1; // the status the answer must carry, -1: none
        // Which request of its part this is ("группа 3"), said when a part
        // is written in some of its requests only.
        QString detail;
        std::function<void()> onAccepted;
    };

    // Load chain (DialogOptionsLoad.cpp).
    // Loads again, keeping what the last save came to on show.
    void reload();
    void startLoad();
    // The settings and options lists read from the instrument again: the
    // dialog takes their values only from a read that this load started.
    void readListsAnew();
    // A list has read the instrument's values: a part that waited for them
    // is filled now.
    void onListLoaded();
    void onGetUartsResponse(ModbusPelkPdu *pdu);
    void onGetAdresIPResponse(ModbusPelkPdu *pdu);
    void onGetInstantsResponse(ModbusPelkPdu *pdu);
    // One page of a paged list into `into`; "" or why the read stops, and
    // whether another page is to be asked for (its number in `page`).
    QString takeInstantsPage(ModbusPelkPdu *pdu, QMap<qint64, InstantsPage::Record> *into, quint8 *page,
                             bool *more);
    QString takeModbusTablePage(ModbusPelkPdu *pdu, QMap<unsigned short, ModbusParam> *into, quint8 *page,
                                bool *more);
    void requestModbusStruct();
    void onGetModbusStructResponse(ModbusPelkPdu *pdu);
    void onGetModbusResponse(ModbusPelkPdu *pdu);
    void onLoadGeneral();
    void onLoad_4_20();
    void onEndLoadOptions();
    void endLoad(const QString &err);
    void fillLimits();
    void fillSettings();
    void fillStartRegime();
    void fillBaudRates(quint32 ver);
    void fillModbusTable();
    // The register map columns but the address, from modbusTable.
    void refreshModbusRows();
    void showBaud(QComboBox *combo, qint64 code);
    QString baudText(qint64 code) const;
    // An option's value in a widget bound to it.
    void showOptionValue(QWidget *widget, const QVariant &value);
    void removeRawEntries(QComboBox *combo);
    void onModbusTableEdited(int row, int column);

    // Save chain (DialogOptionsSave.cpp): each start... adds the requests of
    // its step; a step with nothing changed adds none. A step that cannot be
    // written adds its reason to `refused`.
    bool nextSaveStep(ModbusPelkPdu *pdu);
    // Sends the step after the current one, or ends the chain.
    bool advanceSave();
    // The part's writes as its widgets and what the instrument holds now
    // make them; false when the part cannot be written.
    bool buildPartSteps(Part part, QVector<SaveStep> &steps, QStringList &refused);
    void startSetLimits(QVector<SaveStep> &steps, QStringList &refused);
    void startSetSettings(QVector<SaveStep> &steps);
    void startSetUarts(QVector<SaveStep> &steps);
    void startSetAdresIP(QVector<SaveStep> &steps);
    void startSetModbusTable(QVector<SaveStep> &steps, QStringList &refused);
    void startSetOptions(QVector<SaveStep> &steps, QStringList &refused);
    // The edited bound widgets as option id -> value; false on a bad number.
    bool updateOptionsParams(QMap<qint64, QVariant> &changed);
    void updateOptionsParam(QMap<qint64, QVariant> &changed, QWidget *widget, const QVariant &value);
    bool optionFromText(QWidget *edit, const QString &text, QVariant *value) const;
    QString badNumbers() const;
    // Ends a save chain that went through whole (stoppedAt -1) or stopped at
    // step `stoppedAt`: that step unconfirmed (the instrument may have carried
    // it out) or not written, the steps after it not written. The values an
    // unconfirmed step would have changed are read again.
    void endSave(const QString &outcome, int stoppedAt, bool unconfirmed);
    QString saveReport(int stoppedAt, bool unconfirmed) const;
    QString stepsText(const QVector<int> &steps) const;
    // Has the list behind a part read from the instrument again.
    void rereadList(Part part);
    // No edit while a save runs: what goes out is what Ok found.
    void setEditingLocked(bool locked);
    // A save cut short by the link or an identification: what it came to.
    QString interruptSave(const QString &why);

    // The read of a part just before its writes (DialogOptionsFresh.cpp).
    void startFreshRead(Part part);
    void onFreshAnswer(ModbusPelkPdu *pdu);
    void onFreshOptions(qulonglong id, QString err, QByteArray *block);
    void stopFreshRead();
    // Ends the save when the right went while the read ran; true then.
    bool freshReadStopped();
    // The part read anew is what the dialog now stands on: the fields the
    // user did not edit show what the instrument holds. "" or why the part
    // cannot be written on top of it.
    void freshReadDone(const QString &err);
    QString takeFreshSettings(const MbPelkPdu::RespGetSettings &fresh);
    QString takeFreshUarts(const QVector<MbPelkPdu::RespGetUarts::Uart> &fresh);
    QString takeFreshAdresIP(const MbPelkPdu::RespGetAdresIP &fresh);
    QString takeFreshLimits();
    QString takeFreshModbusTable();
    QString takeFreshOptions(const QMap<qint64, OptionsParam> &fresh, const QList<int> &groups);
    void noteChanged(const QString &what, const QString &before, const QString &after);

    // The pieces that both chains share (DialogOptions.cpp).
    void send(Pending pending, const QModbusRequest &request);
    // A save step that failed was not carried out (refused, or never sent)
    // or is unconfirmed; notCarriedOut is ignored for a load.
    void failChain(Pending pending, const QString &err, bool notCarriedOut = false);
    QString answerError(const QString &err) const;
    void setProgressBarValue(int step);
    void setPartEnabled(int parts, bool enabled);
    // Empties the widgets of parts whose data is not (or no longer) this
    // instrument's, so that no form default or earlier value stands for it.
    void blankPart(int parts);
    void dropState(const QString &why);
    void updateOk();
    bool canSave() const;
    QString partName(Part part) const;
    QString notLoadedText() const;
    QString linkLostText() const;
    void setMessage(const QStringList &parts);
    // The message line from where the dialog stands when no chain runs.
    void refreshMessage();
    QList<QSpinBox *> optionSpins() const;
    QList<QComboBox *> rawEntryCombos() const;
    QList<QWidget *> boundWidgets() const;

    // A loaded value in a widget that has no entry for it shows as itself
    // and stands for it, so that picking any real entry is a change.
    void showInSpin(QSpinBox *spin, const QVariant &value);
    void blankSpin(QSpinBox *spin);
    QVariant spinValue(QSpinBox *spin) const;
    void addRawEntry(QComboBox *combo, const QString &text, const QVariant &value);
    QString numberText(const QVariant &value) const;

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
    // The parts whose data this load read: only they are written back.
    int m_loaded = 0;
    bool m_loadRan = false;
    bool m_loading = false;
    // Dropped on an identification or the loss of the right: nothing of it
    // may be written.
    bool m_stale = false;
    QString m_dropReason;
    bool m_writeAllowed = true;
    // From a loss of the link until the next identification.
    bool m_linkLost = false;
    // A reopening during a save loads once the save has ended.
    bool m_reloadAfterSave = false;
    // The right went during a save: the answer in flight is still taken,
    // nothing more is sent.
    bool m_stopSaveAfterPending = false;
    // What the last save came to, kept over the loads that follow it until
    // the user opens the dialog anew or saves again.
    QString m_saveOutcome;
    // Why the last load stopped; empty when it went through.
    QString m_loadError;
    MbPelkPdu::RespGetAdresIP m_adresIP;
    qint64 m_contractHour = 0;
    qint64 m_startRegimeId = 0;
    // The instant list as this load read it: the limits and the names the
    // 4-20 mA output can carry.
    QMap<qint64, InstantsPage::Record> m_readInstants;
    bool m_instantsRead = false;
    quint8 m_instantsPage = 0;
    quint8 m_structPage = 0;
    quint8 m_tablePage = 0;
    // Each widget's state as the load (or an accepted write) left it:
    // compared at Ok to tell what the user edited.
    QHash<QWidget *, QVariant> m_shown;
    // The loaded value that a spin box shows below its range.
    QHash<QSpinBox *, QVariant> m_rawValue;
    QHash<QSpinBox *, int> m_formMinimum;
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
    // The read of a part just before its writes: what has come of it.
    quint8 m_freshPage = 0;
    QMap<qint64, InstantsPage::Record> m_freshInstants;
    QMap<unsigned short, ModbusParam> m_freshTable;
    QPointer<ModbusBlob> m_freshBlob;
    quint64 m_freshBlobReqId = 0;
    // What the instrument had changed meanwhile in the parts read anew.
    QStringList m_changedMeanwhile;
    bool m_fillingTable = false;
};
