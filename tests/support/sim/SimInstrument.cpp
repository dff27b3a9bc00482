/*
 * Routes each Pelk request frame of the simulated instrument to the area that answers it, and
 * wraps the result in a Modbus response or a fault. handle records the request, splits off code,
 * sub-code and payload, then applies at most one scripted fault. That fault is a request-level one
 * from setFault, or failing that a per-block one queued with setBlockFaults, and it acts before or
 * after the answer is computed, depending on its kind. Chunked blocks live in m_blocks under keys
 * from blockKey and are served record by record by chunk, while identification builds the GetCRC
 * answer.
 */
#include "SimInstrument.h"

#include "link/LeReader.h"
#include "link/LeWriter.h"
#include "link/ModbusPelkPdu.h"

namespace {

void writeText(LeWriter &w, const QString &text, int width)
{
    w.writeText(text.toUtf8(), width);
}

} // namespace

quint64 SimInstrument::blockKey(MbPelkPdu::RequestCode code, qint8 subCode, qint64 blobId)
{
    // The code goes into the top byte, the sub-code into the next and the low 48 bits of the blob
    // id below them; the fields do not overlap, so XOR acts as OR. Code 6, sub-code 7 and blob 5
    // give 0x0607000000000005, and blob ids that match in their low 48 bits share a key.
    return quint64(code) << 56 ^ quint64(quint8(subCode)) << 48 ^ quint64(blobId & 0xFFFFFFFFFFFFLL);
}

void SimInstrument::setBlock(MbPelkPdu::RequestCode code, qint8 subCode, qint64 blobId, const Block &block)
{
    m_blocks.insert(blockKey(code, subCode, blobId), block);
}

void SimInstrument::removeBlock(MbPelkPdu::RequestCode code, qint8 subCode, qint64 blobId)
{
    m_blocks.remove(blockKey(code, subCode, blobId));
}

// A later call replaces the previous fault. A negative times count never runs out, and a code or
// sub-code of -1 matches any request.
void SimInstrument::setFault(Fault fault, int times, int pelkCode, int subCode, int after)
{
    m_fault = fault;
    m_faultTimes = times;
    m_faultCode = pelkCode;
    m_faultSubCode = subCode;
    m_faultAfter = after;
}

SimInstrument::Fault SimInstrument::takeFault(int pelkCode, int subCode)
{
    if (m_fault == Fault::None || m_faultTimes == 0)
        return Fault::None;
    if (m_faultCode != -1 && m_faultCode != pelkCode)
        return Fault::None;
    if (m_faultSubCode != -1 && m_faultSubCode != subCode)
        return Fault::None;
    // after skips that many matching requests first; requests that don't match leave it untouched.
    // For example, setFault(Exception, 2, code, -1, 1) lets the first matching request through,
    // fails the next two and then stops.
    if (m_faultAfter > 0) {
        --m_faultAfter;
        return Fault::None;
    }
    if (m_faultTimes > 0)
        --m_faultTimes;
    return m_fault;
}

void SimInstrument::setBlockFaults(MbPelkPdu::RequestCode code, qint8 subCode, qint64 blobId,
                                   const QList<BlockFault> &faults)
{
    m_blockFaults.insert(blockKey(code, subCode, blobId), faults);
}

SimInstrument::BlockFault SimInstrument::takeBlockFault(MbPelkPdu::RequestCode code, qint8 subCode,
                                                        const QByteArray &payload)
{
    LeReader reader(payload);
    // The blob id is the first 8 bytes of the request payload; a shorter payload gets no fault.
    const qint64 blobId = reader.readI64();
    if (reader.overrun())
        return {};
    const auto it = m_blockFaults.find(blockKey(code, subCode, blobId));
    if (it == m_blockFaults.end() || it->isEmpty())
        return {};
    // Faults queued for one block are consumed in order, one per chunk request.
    return it->takeFirst();
}

int SimInstrument::countOf(MbPelkPdu::RequestCode code, int subCode) const
{
    int count = 0;
    for (const QModbusRequest &request : requests) {
        const QByteArray data = request.data();
        // Byte 2 of the request data is the code and byte 3 the sub-code, matching how handle
        // splits frames.
        if (data.size() < 3 || quint8(data.at(2)) != code)
            continue;
        if (subCode != -1 && (data.size() < 4 || qint8(data.at(3)) != subCode))
            continue;
        ++count;
    }
    return count;
}

SimInstrument::Outcome SimInstrument::handle(const QModbusRequest &request)
{
    // Requests are recorded before any check, so countOf also sees refused and unanswered ones.
    requests.append(request);
    Outcome outcome;
    const QByteArray data = request.data();
    if (request.functionCode() != QModbusPdu::PelkFrame || data.size() < 3) {
        // Non-Pelk frames, and frames too short to hold a code, get exception 1 with the function
        // code's high bit set.
        outcome.response = QModbusResponse(QModbusPdu::FunctionCode(request.functionCode() | 0x80),
                                           QByteArray(1, char(0x01)));
        return outcome;
    }
    // LostThenException arms this: the next byte-identical request is refused once with
    // exceptionCode, and then normal answering resumes.
    if (m_refuseCopyOf && *m_refuseCopyOf == data) {
        m_refuseCopyOf.reset();
        outcome.response = QModbusResponse(QModbusPdu::FunctionCode(0xC1), QByteArray(1, char(exceptionCode)));
        return outcome;
    }
    // A request frame carries a sub-code byte whenever one is set; the
    // instrument knows from the code whether one follows.
    const auto code = MbPelkPdu::RequestCode(quint8(data.at(2)));
    // GetArchData carries a sub-code only when the frame is 16 bytes long: 3 head bytes, the
    // sub-code and a 12-byte chunk header (blob id 8, chunk number 4).
    const bool hasSubCode = code == MbPelkPdu::SubRequest
        || (code == MbPelkPdu::GetArchData && data.size() == 4 + 12);
    const qint8 subCode = hasSubCode && data.size() > 3 ? qint8(data.at(3)) : qint8(-1);
    const QByteArray payload = data.mid(hasSubCode ? 4 : 3);

    // Held identification gets no response, and it returns before takeFault, so no scripted fault
    // is used up.
    if (identificationHeld && code == MbPelkPdu::GetCRC)
        return outcome;
    Fault fault = takeFault(code, subCode);
    int exception = exceptionCode;
    const bool blockChunk = (code == MbPelkPdu::SubRequest
                             && (subCode == MbPelkPdu::GetRegimes || subCode == MbPelkPdu::GetOptions))
        || (code == MbPelkPdu::GetArchData && subCode == 7);
    // A block fault is taken only for chunk requests that have no request-level fault, so one
    // request never consumes both.
    if (fault == Fault::None && blockChunk) {
        const BlockFault blockFault = takeBlockFault(code, subCode, payload);
        fault = blockFault.fault;
        exception = blockFault.exceptionCode;
    }
    if (fault == Fault::NoAnswer)
        return outcome;
    if (fault == Fault::DropConnection) {
        outcome.dropConnection = true;
        return outcome;
    }
    if (fault == Fault::Exception) {
        outcome.response = QModbusResponse(QModbusPdu::FunctionCode(0xC1), QByteArray(1, char(exception)));
        return outcome;
    }

    // The answer is computed before the later faults, so its writes take effect even when the
    // reply is then lost, delayed or replaced by an exception.
    std::optional<QByteArray> answer = answerPayload(code, subCode, payload);
    if (fault == Fault::AnswerLost)
        return outcome;
    if (fault == Fault::LostThenException) {
        m_refuseCopyOf = data;
        return outcome;
    }
    // LateAnswer still answers; it only sets the delay.
    if (fault == Fault::LateAnswer)
        outcome.delayMs = lateAnswerMs;
    if (fault == Fault::ExceptionAfterCarriedOut) {
        outcome.response = QModbusResponse(QModbusPdu::FunctionCode(0xC1), QByteArray(1, char(exception)));
        return outcome;
    }
    if (!answer) {
        // A login the instrument does not know is refused as missing access.
        const bool login = code == MbPelkPdu::SubRequest && subCode == MbPelkPdu::GetAccess;
        outcome.response = QModbusResponse(QModbusPdu::FunctionCode(0xC1), QByteArray(1, char(login ? 0x02 : 0x01)));
        return outcome;
    }
    ModbusPelkPdu pdu;
    // WrongPelkCode answers with code 0x7F in place of the request's code.
    pdu.pelkCode = fault == Fault::WrongPelkCode ? MbPelkPdu::RequestCode(0x7F) : code;
    pdu.SubCode = MbPelkPdu::SubRequestCode(subCode);
    // ShortPayload keeps the first half, rounded down, so 21 bytes become 10.
    pdu.payload = fault == Fault::ShortPayload ? answer->left(answer->size() / 2) : *answer;
    pdu.initData();
    outcome.response = QModbusResponse(pdu);
    return outcome;
}

void SimInstrument::fillDemo()
{
    fillDemoInstants();
    fillDemoSettings();
    fillDemoValves();
    fillDemoArchives();
    fillDemoAccess();
    fillDemoConfig();
}

// Dispatch goes by code, and for SubRequest and GetArchData also by sub-code; codes not listed go
// to answerSettings.
std::optional<QByteArray> SimInstrument::answerPayload(MbPelkPdu::RequestCode code, qint8 subCode,
                                                       const QByteArray &payload)
{
    switch (code) {
    case MbPelkPdu::GetCRC:
        return identification();
    case MbPelkPdu::GetInstants:
    case MbPelkPdu::GetArchStruct:
    case MbPelkPdu::GetZeroLevel:
    case MbPelkPdu::GetLastInstantaneous:
        return answerInstants(code, payload);
    case MbPelkPdu::SubRequest:
        if (subCode == MbPelkPdu::GetRegimes || subCode == MbPelkPdu::GetOptions)
            return chunk(code, subCode, payload);
        if (subCode == MbPelkPdu::SetCanals || subCode == MbPelkPdu::SetRange)
            return answerValves(subCode, payload);
        if (subCode == MbPelkPdu::GetAccess)
            return answerAccess(payload);
        return answerSettings(code, subCode, payload);
    case MbPelkPdu::GetArchData:
        if (subCode == 7)
            return chunk(code, subCode, payload);
        return answerArchives(code, subCode, payload);
    case MbPelkPdu::GetUarts:
    case MbPelkPdu::SetUarts:
    case MbPelkPdu::GetAdresIP:
    case MbPelkPdu::SetAdresIP:
    case MbPelkPdu::GetModbusStruct:
    case MbPelkPdu::GetModbusTable:
    case MbPelkPdu::SetModbusTable:
    case MbPelkPdu::SetLimits:
    case MbPelkPdu::SetOptions:
        return answerConfig(code, payload);
    default:
        return answerSettings(code, subCode, payload);
    }
}

QByteArray SimInstrument::identification() const
{
    LeWriter w;
    // The head holds byte0, the script count, byte2, the serial, a 32-byte model, version,
    // sub-version, a 40-byte date and the CRC; then each script adds its id, a 60-byte name and
    // its CRC.
    w.writeU8(byte0);
    w.writeU8(quint8(scripts.size()));
    w.writeU8(byte2);
    w.writeU64(serial);
    writeText(w, model, 32);
    w.writeU16(version);
    w.writeU16(subVersion);
    writeText(w, date, 40);
    w.writeU16(crc);
    for (const Script &script : scripts) {
        w.writeI64(script.id);
        writeText(w, script.name, 60);
        w.writeU16(script.crc);
    }
    return w.data();
}

std::optional<QByteArray> SimInstrument::chunk(MbPelkPdu::RequestCode code, qint8 subCode,
                                               const QByteArray &header) const
{
    LeReader reader(header);
    const qint64 blobId = reader.readI64();
    const qint32 chunkNo = reader.readI32();
    // The header is the 12-byte chunk request of blob id and chunk number. A negative chunk number
    // or an unknown block yields nullopt, which handle answers with exception 1.
    if (reader.overrun() || chunkNo < 0)
        return std::nullopt;
    const auto it = m_blocks.constFind(blockKey(code, subCode, blobId));
    if (it == m_blocks.constEnd())
        return std::nullopt;

    const Block &block = *it;
    // A recordSize of 0 counts as no records.
    const int total = block.recordSize ? block.records.size() / int(block.recordSize) : 0;
    const int first = chunkNo * recordsPerChunk;
    // With 50 records per chunk and 120 records, chunk 2 holds records 100 to 119 with "more" 0,
    // and chunk 3 holds none.
    const int count = qBound(0, total - first, recordsPerChunk);
    LeWriter w;
    w.writeI64(blobId);
    w.writeI32(chunkNo);
    w.writeU32(quint32(total));
    w.writeU32(quint32(count));
    w.writeU8(first + count < total ? 1 : 0);
    w.writeBytes(block.records.mid(first * int(block.recordSize), count * int(block.recordSize)));
    return w.data();
}
