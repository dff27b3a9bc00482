#pragma once

#include "device/InstantItem.h"
#include "device/LoadState.h"
#include "device/InstantsForGraphItem.h"
#include "device/PollPacer.h"
#include "link/MbPelkCodes.h"
#include "modbus/qmodbuspdu.h"

#include <QHash>
#include <QList>
#include <QMap>
#include <QObject>
#include <QSet>
#include <QString>

class ModbusPelkPdu;

// The instrument's live values: a map from parameter id to item, beside the
// device clock, current mode, run state and error word of the latest poll.
// load() reads the list once per instrument, reload() runs one poll cycle;
// each ends with onLoad. One chain runs at a time.
class InstantList : public QObject, public QMap<long long, InstantItem>
{
    Q_OBJECT

public:
    static constexpr int historyLimit = 10;
    // Cycles start at least this far apart, start to start.
    static constexpr int PollIntervalMs = 500;
    // Most time the pacing wait gives to the event loop between clock checks.
    static constexpr int WaitSliceMs = 100;

    explicit InstantList(QObject *parent = nullptr);
    ~InstantList() override;

    // Starts from an empty list: items, then the instant and calibration
    // archive structures.
    void load();
    // Waits for its turn (events are handled meanwhile), then reads the live
    // values and one set of last instantaneous values; when the last load did
    // not complete, it runs that load again instead, so that the list is
    // never polled empty. A load or poll started while it waits takes
    // precedence and this cycle is dropped.
    void reload();
    // What the list holds from the instrument may no longer be what the
    // instrument holds (a write whose answer was lost, a new identification):
    // the next reload() reads the list again, keeping the items meanwhile.
    // Once that read completes, the list holds exactly what it returned:
    // a parameter no longer listed is dropped, and the archive flags and
    // channels are this read's alone.
    void loadAgain();

    // The pacing clock; a monotonic one by default.
    void setPollClock(PollPacer::Clock clock);

    // Where the reading of the list itself (names, limits) stands; Done only
    // while what it read still stands.
    LoadState loadState = LoadState::NotStarted;

    quint32 deviceTime = 0;
    qint64 currentMode = 0;
    quint64 errCode = 0;
    qint8 runState = -1; // 0 stopped, 1 and 5 running, -1 not known yet
    // Snapshots of live-value pages, oldest first, at most historyLimit.
    // A consumer takes them from the front and deletes them.
    QList<InstantsForGraphItem *> history;

public slots:
    // "" when there is no such item.
    QString instantName(qulonglong id);
    void onResponse(qulonglong reqId, QString err, ModbusPelkPdu *pPelkPdu);

signals:
    void sendRequest(QModbusRequest request, quint64 *pReqId);
    // "" when a load or a poll cycle completed, else why it stopped.
    void onLoad(QString err);
    // A load has completed: the list holds exactly what the instrument
    // listed, both archive structures included. Comes just before the
    // load's onLoad("").
    void onLoadArchStruct();

private:
    // Each applies a whole, checked answer; the first three return "more".
    bool onInstantsResponse(ModbusPelkPdu *pdu);
    bool onArchStructResponse(ModbusPelkPdu *pdu);
    bool onZeroLevelResponse(ModbusPelkPdu *pdu);
    bool onLastInstantaneousResponse(ModbusPelkPdu *pdu);

    QString checkAnswer(const ModbusPelkPdu *pdu) const;
    void fail(const QString &err);
    // False (after failing the chain) when the page just read was the last
    // one a page byte can number.
    bool nextPage();
    // A load has completed: items this load did not read go, and the archive
    // flags and channels are set from what it read.
    void keepWhatWasRead();

    void startLoad();
    void requestInstants();
    void requestArchStruct();
    void requestZeroLevel();
    void requestLastInstantaneous();
    void send(MbPelkPdu::RequestCode code, const QModbusRequest &request);

    quint64 reqId = 0;
    quint8 page = 0;
    quint8 archStructType = 0;
    quint8 lastInstIndex = 0;
    static constexpr quint8 lastInstMax = 4;

    MbPelkPdu::RequestCode m_expected = MbPelkPdu::NoRequest;
    quint64 m_chainStarts = 0;
    // A load was started and has not completed.
    bool m_loadPending = false;
    // The load starts from an empty list: the first one for an instrument,
    // until it has completed.
    bool m_clearAtLoad = false;
    // What the load under way has read; applied to the items only when it
    // completes, so that a load that stops changes no flag.
    QSet<qint64> m_readIds;
    QHash<qint64, quint8> m_readCanals; // listed in the instant archive
    QSet<qint64> m_readCalibr;          // listed in the calibration archive
    PollPacer m_pacer{PollIntervalMs};
};
