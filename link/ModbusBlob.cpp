#include "ModbusBlob.h"

#include "link/LeReader.h"
#include "link/LeWriter.h"
#include "link/MbPelkPdu.h"
#include "link/Worker.h"

class ModbusBlob::CallScope
{
public:
    explicit CallScope(ModbusBlob *blob) : m_blob(blob) { ++m_blob->m_calls; }
    ~CallScope()
    {
        if (--m_blob->m_calls == 0 && m_blob->m_finished)
            m_blob->deleteLater();
    }
    CallScope(const CallScope &) = delete;
    CallScope &operator=(const CallScope &) = delete;

private:
    ModbusBlob *m_blob;
};

ModbusBlob::ModbusBlob(MbPelkPdu::RequestCode code, MbPelkPdu::SubRequestCode subCode, long long blobId,
                       unsigned int recordSize)
    : code(code), subCode(subCode), blobId(blobId), recordSize(recordSize)
{
}

ModbusBlob::ModbusBlob(MbPelkPdu::RequestCode code, signed char subCode, long long blobId, unsigned int recordSize)
    : ModbusBlob(code, MbPelkPdu::SubRequestCode(subCode), blobId, recordSize)
{
}

ModbusBlob::~ModbusBlob()
{
    delete pBlobData;
}

void ModbusBlob::load(unsigned long long *pReqId)
{
    const CallScope scope(this);
    if (m_started) {
        m_finished = true;
        emit onLoaded(0, tr("Ошибка инициализации запроса BLOB: pBlobData != nullptr!"), nullptr);
        return;
    }
    m_started = true;
    m_chunk = 0;
    m_copies = 0;
    m_ownerReqId = pReqId;
    sendChunk();
    m_ownerReqId = nullptr;
    if (m_finished)
        return; // answered within the send; the owner has its number already
    if (firstReqId == 0)
        firstReqId = pendingReqId;
    if (pReqId)
        *pReqId = firstReqId;
}

void ModbusBlob::sendChunk()
{
    LeWriter header(12);
    header.writeI64(blobId);
    header.writeI32(m_chunk);
    QObject holder;
    holder.setProperty("Header", header.data());
    MbPelkPdu::ReqGetBlob request;
    request.code = code;
    request.subCode = subCode;
    request.headerHolder = &holder;
    ++m_copies;
    emit sendRequest(QModbusRequest(MbPelkPdu::toPdu(request)), &pendingReqId);
}

void ModbusBlob::askAgain()
{
    if (m_copies >= MaxChunkCopies) {
        finish(tr("Ошибка чтения блока: на запросы фрагмента %1 блока %2 пришли ответы на другие запросы.")
                   .arg(m_chunk)
                   .arg(blobId),
               nullptr);
        return;
    }
    sendChunk();
}

void ModbusBlob::abandon()
{
    disconnect();
    m_finished = true;
    if (m_calls == 0)
        delete this;
}

void ModbusBlob::onResponse(qulonglong reqId, QString err, ModbusPelkPdu *pPelkPdu)
{
    if (reqId == 0 || reqId != pendingReqId || m_finished)
        return;
    const CallScope scope(this);
    pendingReqId = 0;
    if (firstReqId == 0)
        firstReqId = reqId;

    // The worker has found the answer to be to another request: asked again
    // like any other answer that is not to the chunk.
    if (Worker::answersAnotherRequest(err)) {
        askAgain();
        return;
    }
    if (!err.isEmpty() || !pPelkPdu) {
        finish(err.isEmpty() ? tr("Ошибка чтения блока: нет ответа.") : err, nullptr);
        return;
    }

    // Only the chunk asked for is read: same request code, the same
    // sub-code (split off by the PDU under code 9, echoed as the first
    // payload byte under any other code), block id and chunk number. Any
    // other answer is one to another request: the chunk is asked again.
    QByteArray payload = pPelkPdu->payload;
    const bool subRequest = code == MbPelkPdu::SubRequest;
    const int echoed = subRequest ? int(pPelkPdu->SubCode) : payload.isEmpty() ? -1 : int(qint8(payload.at(0)));
    if (pPelkPdu->rawFunctionCode() != QModbusPdu::PelkFrame || pPelkPdu->pelkCode != code || echoed != subCode) {
        askAgain();
        return;
    }
    if (!subRequest)
        payload.remove(0, 1);
    if (payload.size() < ChunkHeaderSize) {
        finish(tr("Ошибка чтения блока: ответ короче заголовка (%1 байт).").arg(payload.size()), nullptr);
        return;
    }

    LeReader reader(payload);
    const qint64 answeredBlob = reader.readI64();
    const qint32 answeredChunk = reader.readI32();
    if (answeredBlob != blobId || answeredChunk != m_chunk) {
        askAgain();
        return;
    }
    const quint32 total = reader.readU32();
    const quint32 records = reader.readU32();
    const bool more = reader.readU8() != 0;

    if (!pBlobData) {
        const qint64 room = qint64(total) * recordSize;
        if (room > MaxBlockSize) {
            finish(tr("Ошибка чтения блока: неверное число записей %1.").arg(total), nullptr);
            return;
        }
        pBlobData = new QByteArray;
        pBlobData->reserve(int(room));
        m_announced = room;
    }

    const qint64 announced = qint64(records) * recordSize;
    const qint64 present = payload.size() - ChunkHeaderSize;
    const qint64 take = qMin(announced, present);
    if (take < announced) {
        finish(tr("Ошибка чтения блока: во фрагменте %1 получено %2 байт записей вместо %3.")
                   .arg(m_chunk)
                   .arg(present)
                   .arg(announced),
               nullptr);
        return;
    }
    if (pBlobData->size() + take > MaxBlockSize) {
        finish(tr("Ошибка чтения блока: неверное число записей %1.").arg(total), nullptr);
        return;
    }
    // A "more" chunk without records would either loop or end the block
    // short: the block is not whole either way.
    if (more && take == 0) {
        finish(tr("Ошибка чтения блока: фрагмент %1 без записей, хотя блок не окончен.").arg(m_chunk), nullptr);
        return;
    }
    pBlobData->append(payload.constData() + ChunkHeaderSize, int(take));

    // Only a block of exactly the size its first chunk announced is whole.
    const bool over = pBlobData->size() > m_announced;
    if (over || (!more && pBlobData->size() != m_announced)) {
        finish(tr("Ошибка чтения блока: получено %1 байт вместо объявленных %2.")
                   .arg(pBlobData->size())
                   .arg(m_announced),
               nullptr);
        return;
    }
    if (more) {
        ++m_chunk;
        m_copies = 0;
        sendChunk();
        return;
    }
    QByteArray *block = pBlobData;
    pBlobData = nullptr;
    finish(QString(), block);
}

void ModbusBlob::finish(const QString &err, QByteArray *block)
{
    m_finished = true;
    if (m_ownerReqId)
        *m_ownerReqId = firstReqId;
    delete pBlobData;
    pBlobData = nullptr;
    emit onLoaded(firstReqId, err, block);
}
