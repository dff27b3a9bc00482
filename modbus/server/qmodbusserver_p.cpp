/*
 * Holds one handler per function code. Each handler checks the request in a fixed order: the data
 * size, then the quantity limits, then that the address range can be read, and only then reads or
 * writes. A malformed request gives Illegal Data Value, a range outside the tables gives Illegal
 * Data Address, and a refused write after a passed check gives Server Device Failure. All table
 * access goes through q_ptr's public data and setData, so a subclass's readData and writeData
 * overrides see every request. The bit and word packers build the response bytes.
 */
#include "qmodbusserver_p.h"

#include "modbus/server/qmodbusserverhelpers_p.h"

using namespace QModbusServerHelpers;
using Ex = QModbusExceptionResponse;

namespace {

// Per-request quantity caps, checked by the handlers. 2000 bits pack into 250 bytes, and 125
// registers make 250 bytes, so either fits the one-byte byte count.
constexpr int MaxReadBits = 2000;
constexpr int MaxReadRegisters = 125;
constexpr int MaxWriteCoils = 1968;
constexpr int MaxWriteRegisters = 123;
constexpr int MaxReadWriteReadRegisters = 125;
constexpr int MaxReadWriteWriteRegisters = 121;
// 31 values give a FIFO byte count of 2 * 31 + 2 = 64.
constexpr int MaxFifoCount = 31;

bool isBitTable(QModbusDataUnit::RegisterType type)
{
    return type == QModbusDataUnit::Coils || type == QModbusDataUnit::DiscreteInputs;
}

// A read answer's data: the byte count, then the first count values of the
// unit, eight to a byte from the low bit up.
QByteArray packedBits(const QModbusDataUnit &unit, int count)
{
    // Example: count 10 gives byteCount 2. Value 9 sets bit 1 of the second data byte, and the
    // unused high bits stay 0.
    const int byteCount = (count + 7) / 8;
    QByteArray out(1 + byteCount, '\0');
    out[0] = char(byteCount);
    for (int i = 0; i < count; ++i) {
        if (unit.value(i) != 0)
            out[1 + i / 8] = char(quint8(out.at(1 + i / 8)) | (1 << (i % 8)));
    }
    return out;
}

// A read answer's data: the byte count, then the first count values of the
// unit, high byte first.
QByteArray packedWords(const QModbusDataUnit &unit, int count)
{
    QByteArray out;
    out.reserve(1 + 2 * count);
    // The count comes from the caller's quantity, so 125 registers give 250, which still fits the
    // byte.
    out.append(char(2 * count));
    for (int i = 0; i < count; ++i)
        appendWord(out, unit.value(i));
    return out;
}

// count bits of a write request from offset on, eight to a byte from the
// low bit up; the caller has checked the request holds them.
QVector<quint16> unpackedBits(const QByteArray &in, int offset, int count)
{
    QVector<quint16> values(count);
    for (int i = 0; i < count; ++i)
        values[i] = (quint8(in.at(offset + i / 8)) >> (i % 8)) & 1;
    return values;
}

// count registers of a write request from offset on, high byte first.
QVector<quint16> unpackedWords(const QByteArray &in, int offset, int count)
{
    QVector<quint16> values(count);
    for (int i = 0; i < count; ++i)
        values[i] = word(in, offset + 2 * i);
    return values;
}

} // namespace

bool QModbusServerPrivate::readable(QModbusDataUnit::RegisterType type, int start, int count) const
{
    // The values read are thrown away; only whether the read succeeded matters.
    QModbusDataUnit unit(type, start, quint16(count));
    return q_ptr->data(&unit);
}

QModbusResponse QModbusServerPrivate::processRequest(const QModbusPdu &pdu)
{
    const QModbusRequest request(pdu);
    // An exception PDU is no request: its handler would read fields that are
    // not there.
    if (request.isException())
        return exception(request, Ex::IllegalFunction);

    // The cases must stay in step with servesFunction below.
    switch (request.functionCode()) {
    case QModbusPdu::ReadCoils:
        return processReadCoilsRequest(request);
    case QModbusPdu::ReadDiscreteInputs:
        return processReadDiscreteInputsRequest(request);
    case QModbusPdu::ReadHoldingRegisters:
        return processReadHoldingRegistersRequest(request);
    case QModbusPdu::ReadInputRegisters:
        return processReadInputRegistersRequest(request);
    case QModbusPdu::WriteSingleCoil:
        return processWriteSingleCoilRequest(request);
    case QModbusPdu::WriteSingleRegister:
        return processWriteSingleRegisterRequest(request);
    case QModbusPdu::ReadExceptionStatus:
        return processReadExceptionStatusRequest(request);
    case QModbusPdu::Diagnostics:
        return processDiagnosticsRequest(request);
    case QModbusPdu::GetCommEventCounter:
        return processGetCommEventCounterRequest(request);
    case QModbusPdu::GetCommEventLog:
        return processGetCommEventLogRequest(request);
    case QModbusPdu::WriteMultipleCoils:
        return processWriteMultipleCoilsRequest(request);
    case QModbusPdu::WriteMultipleRegisters:
        return processWriteMultipleRegistersRequest(request);
    case QModbusPdu::ReportServerId:
        return processReportServerIdRequest(request);
    case QModbusPdu::ReadFileRecord:
    case QModbusPdu::WriteFileRecord:
        // The file record functions are refused here rather than left to processPrivateRequest.
        return exception(request, Ex::IllegalFunction);
    case QModbusPdu::MaskWriteRegister:
        return processMaskWriteRegisterRequest(request);
    case QModbusPdu::ReadWriteMultipleRegisters:
        return processReadWriteMultipleRegistersRequest(request);
    case QModbusPdu::ReadFifoQueue:
        return processReadFifoQueueRequest(request);
    case QModbusPdu::EncapsulatedInterfaceTransport:
        return processEncapsulatedInterfaceTransportRequest(request);
    default:
        return q_ptr->processPrivateRequest(request);
    }
}

// Returns false for ReadFileRecord and WriteFileRecord, which processRequest refuses.
bool QModbusServerPrivate::servesFunction(const QModbusPdu &request) const
{
    if (request.isException())
        return false;
    switch (request.functionCode()) {
    case QModbusPdu::ReadCoils:
    case QModbusPdu::ReadDiscreteInputs:
    case QModbusPdu::ReadHoldingRegisters:
    case QModbusPdu::ReadInputRegisters:
    case QModbusPdu::WriteSingleCoil:
    case QModbusPdu::WriteSingleRegister:
    case QModbusPdu::ReadExceptionStatus:
    case QModbusPdu::Diagnostics:
    case QModbusPdu::GetCommEventCounter:
    case QModbusPdu::GetCommEventLog:
    case QModbusPdu::WriteMultipleCoils:
    case QModbusPdu::WriteMultipleRegisters:
    case QModbusPdu::ReportServerId:
    case QModbusPdu::MaskWriteRegister:
    case QModbusPdu::ReadWriteMultipleRegisters:
    case QModbusPdu::ReadFifoQueue:
        return true;
    case QModbusPdu::EncapsulatedInterfaceTransport:
        // Only Read Device Identification; without a MEI type the request
        // is one of ours short of data.
        return request.dataSize() < 1 || quint8(request.data().at(0)) == 0x0E;
    default:
        return false;
    }
}

QModbusResponse QModbusServerPrivate::processReadCoilsRequest(const QModbusRequest &request)
{
    return readTable(request, QModbusDataUnit::Coils);
}

QModbusResponse QModbusServerPrivate::processReadDiscreteInputsRequest(const QModbusRequest &request)
{
    return readTable(request, QModbusDataUnit::DiscreteInputs);
}

QModbusResponse QModbusServerPrivate::processReadHoldingRegistersRequest(const QModbusRequest &request)
{
    return readTable(request, QModbusDataUnit::HoldingRegisters);
}

QModbusResponse QModbusServerPrivate::processReadInputRegistersRequest(const QModbusRequest &request)
{
    return readTable(request, QModbusDataUnit::InputRegisters);
}

QModbusResponse QModbusServerPrivate::readTable(const QModbusRequest &request, QModbusDataUnit::RegisterType type)
{
    const bool bits = isBitTable(type);
    if (!hasEqualSize(request))
        return exception(request, Ex::IllegalDataValue);
    const QByteArray in = request.data();
    const quint16 start = word(in, 0);
    const quint16 quantity = word(in, 2);
    // A quantity of 0 is refused as well as one over the cap.
    if (quantity < 1 || quantity > (bits ? MaxReadBits : MaxReadRegisters))
        return exception(request, Ex::IllegalDataValue);
    // The unit asks for exactly start .. start + quantity - 1, so a range partly outside the table
    // fails as a whole. Example: holding registers at 10, quantity 3, answer with byte count 6 and
    // three words.
    QModbusDataUnit unit(type, start, quantity);
    if (!q_ptr->data(&unit))
        return exception(request, Ex::IllegalDataAddress);

    // As many bytes as announced, whatever the unit came back with.
    return normal(request, bits ? packedBits(unit, quantity) : packedWords(unit, quantity));
}

QModbusResponse QModbusServerPrivate::processWriteSingleCoilRequest(const QModbusRequest &request)
{
    return writeSingle(request, QModbusDataUnit::Coils);
}

QModbusResponse QModbusServerPrivate::processWriteSingleRegisterRequest(const QModbusRequest &request)
{
    return writeSingle(request, QModbusDataUnit::HoldingRegisters);
}

QModbusResponse QModbusServerPrivate::writeSingle(const QModbusRequest &request, QModbusDataUnit::RegisterType type)
{
    if (!hasEqualSize(request))
        return exception(request, Ex::IllegalDataValue);
    const QByteArray in = request.data();
    const quint16 address = word(in, 0);
    const quint16 value = word(in, 2);
    // A coil takes only 0x0000 or 0xFF00. The 0xFF00 is stored as is, and readers test for
    // nonzero.
    if (type == QModbusDataUnit::Coils && value != 0x0000 && value != 0xFF00)
        return exception(request, Ex::IllegalDataValue);
    quint16 current = 0;
    // The read separates a bad address from a write that fails later.
    if (!q_ptr->data(type, address, &current))
        return exception(request, Ex::IllegalDataAddress);
    if (!q_ptr->setData(type, address, value))
        return exception(request, Ex::ServerDeviceFailure);
    // The answer echoes the request data.
    return normal(request, in);
}

QModbusResponse QModbusServerPrivate::processWriteMultipleCoilsRequest(const QModbusRequest &request)
{
    return writeMultiple(request, QModbusDataUnit::Coils);
}

QModbusResponse QModbusServerPrivate::processWriteMultipleRegistersRequest(const QModbusRequest &request)
{
    return writeMultiple(request, QModbusDataUnit::HoldingRegisters);
}

QModbusResponse QModbusServerPrivate::writeMultiple(const QModbusRequest &request, QModbusDataUnit::RegisterType type)
{
    const bool bits = isBitTable(type);
    if (!hasMinimumSize(request))
        return exception(request, Ex::IllegalDataValue);
    const QByteArray in = request.data();
    const quint16 start = word(in, 0);
    const quint16 quantity = word(in, 2);
    // The byte count is the fifth data byte, after start and quantity.
    const int byteCount = quint8(in.at(4));
    // The data must hold exactly that many bytes after the five header bytes. Example: 10 coils
    // need byteCount 2 and data size 7; 3 registers need byteCount 6 and data size 11.
    if (request.dataSize() != byteCount + 5 || quantity < 1
        || quantity > (bits ? MaxWriteCoils : MaxWriteRegisters)
        || byteCount != (bits ? (quantity + 7) / 8 : 2 * quantity))
        return exception(request, Ex::IllegalDataValue);
    // The range is checked before any value is written, so a bad address changes nothing.
    if (!readable(type, start, quantity))
        return exception(request, Ex::IllegalDataAddress);

    const QVector<quint16> values = bits ? unpackedBits(in, 5, quantity) : unpackedWords(in, 5, quantity);
    if (!q_ptr->setData(QModbusDataUnit(type, start, values)))
        return exception(request, Ex::ServerDeviceFailure);
    // The answer is start and quantity, the first four request bytes.
    return normal(request, in.left(4));
}

QModbusResponse QModbusServerPrivate::processMaskWriteRegisterRequest(const QModbusRequest &request)
{
    if (!hasEqualSize(request))
        return exception(request, Ex::IllegalDataValue);
    const QByteArray in = request.data();
    const quint16 address = word(in, 0);
    const quint16 andMask = word(in, 2);
    const quint16 orMask = word(in, 4);
    quint16 current = 0;
    if (!q_ptr->data(QModbusDataUnit::HoldingRegisters, address, &current))
        return exception(request, Ex::IllegalDataAddress);
    // Bits set in andMask keep the current value; the others come from orMask. Example: current
    // 0x0012, AND 0x00F2, OR 0x0025: 0x0012 & 0x00F2 = 0x0012, 0x0025 & 0xFF0D = 0x0005, result
    // 0x0017.
    const quint16 result = quint16((current & andMask) | (orMask & ~andMask));
    if (!q_ptr->setData(QModbusDataUnit::HoldingRegisters, address, result))
        return exception(request, Ex::ServerDeviceFailure);
    return normal(request, in);
}

QModbusResponse QModbusServerPrivate::processReadWriteMultipleRegistersRequest(const QModbusRequest &request)
{
    if (!hasMinimumSize(request))
        return exception(request, Ex::IllegalDataValue);
    const QByteArray in = request.data();
    const quint16 readStart = word(in, 0);
    const quint16 readQuantity = word(in, 2);
    const quint16 writeStart = word(in, 4);
    const quint16 writeQuantity = word(in, 6);
    // The layout is read start, read quantity, write start, write quantity, then the byte count at
    // data byte 8.
    const int byteCount = quint8(in.at(8));
    // Example: writing 3 registers needs byteCount 6 and data size 15.
    if (request.dataSize() != byteCount + 9 || byteCount != 2 * writeQuantity || readQuantity < 1
        || readQuantity > MaxReadWriteReadRegisters || writeQuantity < 1
        || writeQuantity > MaxReadWriteWriteRegisters)
        return exception(request, Ex::IllegalDataValue);
    // Both ranges before anything is written: a refused read leaves the
    // registers as they were.
    if (!readable(QModbusDataUnit::HoldingRegisters, writeStart, writeQuantity)
        || !readable(QModbusDataUnit::HoldingRegisters, readStart, readQuantity))
        return exception(request, Ex::IllegalDataAddress);

    // The write comes before the read, so overlapping ranges read back the new values.
    const QVector<quint16> values = unpackedWords(in, 9, writeQuantity);
    if (!q_ptr->setData(QModbusDataUnit(QModbusDataUnit::HoldingRegisters, writeStart, values)))
        return exception(request, Ex::ServerDeviceFailure);

    QModbusDataUnit read(QModbusDataUnit::HoldingRegisters, readStart, readQuantity);
    if (!q_ptr->data(&read))
        return exception(request, Ex::IllegalDataAddress);
    return normal(request, packedWords(read, readQuantity));
}

QModbusResponse QModbusServerPrivate::processReadFifoQueueRequest(const QModbusRequest &request)
{
    if (!hasMinimumSize(request))
        return exception(request, Ex::IllegalDataValue);
    const QByteArray in = request.data();
    const quint16 address = word(in, 0);
    quint16 count = 0;
    // The register at the address holds the queue length, and the queued values follow at address
    // + 1.
    if (!q_ptr->data(QModbusDataUnit::HoldingRegisters, address, &count))
        return exception(request, Ex::IllegalDataAddress);
    if (count > MaxFifoCount)
        return exception(request, Ex::IllegalDataValue);
    QModbusDataUnit fifo(QModbusDataUnit::HoldingRegisters, int(address) + 1, count);
    if (!q_ptr->data(&fifo))
        return exception(request, Ex::IllegalDataAddress);

    QByteArray out;
    // The first word counts the bytes after it: the count word plus the values. Example: 3 queued
    // values give 8, then 3, then three words.
    appendWord(out, quint16(2 * count + 2));
    appendWord(out, count);
    for (int i = 0; i < count; ++i)
        appendWord(out, fifo.value(i));
    return normal(request, out);
}
