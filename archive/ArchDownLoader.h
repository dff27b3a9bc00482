#pragma once

#include "archive/ArchType.h"
#include "modbus/qmodbuspdu.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>

class BaseDev;
class ModbusBlob;
class ModbusPelkPdu;
class QByteArray;
class QWidget;

// Copies the instrument's archives into the archive database one step at a
// time between polls: each continueDownLoad sends one archive page request
// (or reads the data of one chromatogram) and the step ends with onLoad.
// Every request asks for the records after the last id stored, so the
// download continues where the database ends, also across runs.
class ArchDownLoader : public QObject
{
    Q_OBJECT

public:
    // The cycle of archive types comes from the application property
    // "DeviceType"; baseDev is not owned.
    ArchDownLoader(QWidget *parent, BaseDev *baseDev);
    ~ArchDownLoader() override;

    // Starts one step.
    void continueDownLoad();
    // The window drives this downloader no more: it goes, with its children,
    // as soon as none of its calls runs (at once when none does), whichever
    // event loop runs meanwhile.
    void retire();

signals:
    void sendRequest(QModbusRequest request, quint64 *pReqId);
    // Fed with every answer of the request bus.
    void onResponse(qulonglong reqId, QString err, ModbusPelkPdu *pPelkPdu);
    // One step ended: "" on success, else the message.
    void onLoad(QString err);

public slots:
    // The request bus reports a response time-out (Worker::onTimeoutError):
    // an archive page that fails with it keeps its archive type, while one
    // that the instrument refuses moves on to the next type.
    void onTimeoutError();

private slots:
    void onArchDownloadResponse(qulonglong reqId, QString err, ModbusPelkPdu *pPelkPdu);
    void onLoadBlob(qulonglong reqId, QString err, QByteArray *pBlobData);

private:
    // Counts the calls of this object that are running; see retire().
    class CallScope;

    void nextArchType();
    void startGrafData();
    // Whether a failed read says that the instrument cannot give the data.
    static bool refusesGrafData(const QString &err);
    // Counts a failed read of grafDataId and chooses the next step; the
    // step's message comes back.
    QString grafDataFailed(QString result, bool refused);
    template <typename Page>
    QString storePage(const ModbusPelkPdu *pdu, bool *more);

    quint64 archReqId = 0;
    quint64 blobReqId = 0;
    quint64 grafDataId = 0;
    ArchType curArchType = ArchInstant;
    QList<ArchType> archTypes;
    BaseDev *baseDev;

    // A time-out was reported while this page request was in flight.
    bool stepTimedOut = false;
    // The chromatogram whose data failed in this pass over the data, and how
    // often (0: none failed yet).
    quint64 failedGrafDataId = 0;
    int failuresInPass = 0;
    // Chromatograms left for the rest of this pass after failing twice; the
    // last one asked was left, too.
    QList<quint64> leftInPass;
    bool lastLeft = false;
    // Per chromatogram, the refusals of its data in this run; the second
    // one passes it over for the rest of the run.
    QHash<quint64, int> grafDataRefusals;

    // The block read in flight; it is not a child, so that going away with
    // this object never frees it under its own call.
    QPointer<ModbusBlob> blob;
    int calls = 0;
    bool retired = false;
};
