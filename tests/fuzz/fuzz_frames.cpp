// Arbitrary bytes through everything that reads a frame from the wire: the
// PDU stream reader (both directions) and the reader of bytes in memory, the
// size rules, the device PDU and every answer parser.
#include "link/MbPelkPdu.h"
#include "link/ModbusPelkPdu.h"
#include "modbus/qmodbuspdu.h"

#include <QBuffer>
#include <QDataStream>

#include <cstddef>
#include <cstdint>

namespace {

template <typename Pdu>
void readAll(QByteArray bytes)
{
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    QDataStream stream(&buffer);
    while (!buffer.atEnd() && stream.status() == QDataStream::Ok) {
        const qint64 before = buffer.pos();
        Pdu pdu;
        stream >> pdu;
        if (buffer.pos() == before)
            break;
        (void)pdu.isValid();
    }
}

// The TCP client reads answers from its buffer in memory: whatever the bytes,
// that reader must agree with the stream reader.
void compareReaders(QByteArray bytes)
{
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    QDataStream stream(&buffer);
    QModbusResponse fromStream;
    stream >> fromStream;
    QModbusResponse fromBytes;
    const int consumed = readResponsePdu(bytes.constData(), bytes.size(), fromBytes);
    if (consumed != buffer.pos() || fromBytes.rawFunctionCode() != fromStream.rawFunctionCode()
        || fromBytes.data() != fromStream.data())
        __builtin_trap();
}

template <typename Record>
void parse(const ModbusPelkPdu &pdu)
{
    Record record;
    MbPelkPdu::fromPdu(&pdu, &record);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char *>(data), int(size));
    readAll<QModbusResponse>(bytes);
    readAll<QModbusRequest>(bytes);
    compareReaders(bytes);
    if (bytes.isEmpty())
        return 0;

    const QModbusResponse response(QModbusPdu::FunctionCode(quint8(bytes.at(0))), bytes.mid(1));
    (void)QModbusResponse::calculateDataSize(response);
    (void)QModbusRequest::calculateDataSize(QModbusRequest(response));

    const ModbusPelkPdu pdu(response);
    parse<MbPelkPdu::RespGetCrc>(pdu);
    parse<MbPelkPdu::RespGetAccess>(pdu);
    parse<MbPelkPdu::RespGetUarts>(pdu);
    parse<MbPelkPdu::RespGetAdresIP>(pdu);
    parse<MbPelkPdu::RespGetSettings>(pdu);
    parse<MbPelkPdu::RespSetOptions>(pdu);
    parse<MbPelkPdu::RespSetModbusTable>(pdu);
    parse<MbPelkPdu::RespGetModbusTable>(pdu);
    parse<MbPelkPdu::RespGetModbusStruct>(pdu);
    parse<MbPelkPdu::RespGetArchAnaliz>(pdu);
    parse<MbPelkPdu::RespGetArchAlarm>(pdu);
    parse<MbPelkPdu::RespGetArchGraf>(pdu);
    return 0;
}
