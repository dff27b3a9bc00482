#pragma once

#include "link/MbPelkCodes.h"
#include "modbus/qmodbuspdu.h"

#include <QObject>

class ModbusPelkPdu;

// One paged read of a block of fixed-size records on behalf of an owner:
// chunk 0, then the next while the instrument says more follow; the block is
// handed over through onLoaded and the object deletes itself.
class ModbusBlob : public QObject
{
    Q_OBJECT

public:
    // Larger than any block an instrument holds; a record total or a run of
    // chunks beyond it is an error, never an allocation.
    static constexpr qint64 MaxBlockSize = 16 * 1024 * 1024;
    static constexpr int ChunkHeaderSize = 21;
    // How many times one chunk is asked for while the answers are to other
    // requests (a late answer to an earlier one, say) before the read fails.
    static constexpr int MaxChunkCopies = 3;

    ModbusBlob(MbPelkPdu::RequestCode code, MbPelkPdu::SubRequestCode subCode, long long blobId,
               unsigned int recordSize);
    ModbusBlob(MbPelkPdu::RequestCode code, signed char subCode, long long blobId, unsigned int recordSize);
    ~ModbusBlob() override;

    // Starts the read; the first request's number goes through pReqId, and is
    // there before any onLoaded reaches the owner.
    void load(unsigned long long *pReqId);
    // For an owner that goes away with the read in flight: nothing more is
    // reported, and the object goes as soon as none of its calls runs.
    void abandon();

signals:
    void sendRequest(QModbusRequest request, quint64 *pReqId);
    // pBlobData (null after an error) belongs to the receiver.
    void onLoaded(qulonglong reqId, QString err, QByteArray *pBlobData);

public slots:
    void onResponse(qulonglong reqId, QString err, ModbusPelkPdu *pPelkPdu);

private:
    // Counts the calls of this object that are running: an owner's handler may
    // run an event loop inside any of its emissions, and whatever runs there
    // must not free it under them. The last call out schedules the deletion.
    class CallScope;

    void sendChunk();
    // The answer was not to the chunk asked for: ask again, a few times.
    void askAgain();
    void finish(const QString &err, QByteArray *block);

    MbPelkPdu::RequestCode code;
    MbPelkPdu::SubRequestCode subCode;
    qint64 blobId;
    quint32 recordSize;
    quint64 firstReqId = 0;
    quint64 pendingReqId = 0;
    QByteArray *pBlobData = nullptr;
    qint64 m_announced = 0; // bytes of the block, from its first chunk
    int m_chunk = 0;
    int m_copies = 0; // requests sent for the current chunk
    bool m_started = false;
    bool m_finished = false;
    unsigned long long *m_ownerReqId = nullptr; // only while load() runs
    int m_calls = 0;
};
