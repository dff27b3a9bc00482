#include "qmodbusserver_p.h"

#include "modbus/server/qmodbusserverhelpers_p.h"

using namespace QModbusServerHelpers;
using Ex = QModbusExceptionResponse;

namespace {

constexpr int MaxReadBits = 2000;
constexpr int MaxReadRegisters = 125;
constexpr int MaxWriteCoils = 1968;
constexpr int MaxWriteRegisters = 123;
constexpr int MaxReadWriteReadRegisters = 125;
constexpr int MaxReadWriteWriteRegisters = 121;
constexpr int MaxFifoCount = 31;

} // namespace

bool QModbusServerPrivate::readable(QModbusDataUnit::RegisterType type, int start, int count) const
{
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

QModbusResponse QModbusServerPrivate::processReadCoilsRequest(const QModbusRequest &request)
{
    return readBits(request, QModbusDataUnit::Coils);
}

QModbusResponse QModbusServerPrivate::processReadDiscreteInputsRequest(const QModbusRequest &request)
{
    return readBits(request, QModbusDataUnit::DiscreteInputs);
}

QModbusResponse QModbusServerPrivate::readBits(const QModbusRequest &request, QModbusDataUnit::RegisterType type)
{
    if (!hasEqualSize(request))
        return exception(request, Ex::IllegalDataValue);
    const QByteArray in = request.data();
    const quint16 start = word(in, 0);
    const quint16 quantity = word(in, 2);
    if (quantity < 1 || quantity > MaxReadBits)
        return exception(request, Ex::IllegalDataValue);
    QModbusDataUnit unit(type, start, quantity);
    if (!q_ptr->data(&unit))
        return exception(request, Ex::IllegalDataAddress);

    // As many bytes as announced, whatever the unit came back with.
    const int byteCount = (quantity + 7) / 8;
    QByteArray out(1 + byteCount, '\0');
    out[0] = char(byteCount);
    for (int i = 0; i < quantity; ++i) {
        if (unit.value(i) != 0)
            out[1 + i / 8] = char(quint8(out.at(1 + i / 8)) | (1 << (i % 8)));
    }
    return normal(request, out);
}

QModbusResponse QModbusServerPrivate::processReadHoldingRegistersRequest(const QModbusRequest &request)
{
    return readBytes(request, QModbusDataUnit::HoldingRegisters);
}

QModbusResponse QModbusServerPrivate::processReadInputRegistersRequest(const QModbusRequest &request)
{
    return readBytes(request, QModbusDataUnit::InputRegisters);
}

QModbusResponse QModbusServerPrivate::readBytes(const QModbusRequest &request, QModbusDataUnit::RegisterType type)
{
    if (!hasEqualSize(request))
        return exception(request, Ex::IllegalDataValue);
    const QByteArray in = request.data();
    const quint16 start = word(in, 0);
    const quint16 quantity = word(in, 2);
    if (quantity < 1 || quantity > MaxReadRegisters)
        return exception(request, Ex::IllegalDataValue);
    QModbusDataUnit unit(type, start, quantity);
    if (!q_ptr->data(&unit))
        return exception(request, Ex::IllegalDataAddress);

    QByteArray out;
    out.reserve(1 + 2 * quantity);
    out.append(char(2 * quantity));
    for (int i = 0; i < quantity; ++i)
        appendWord(out, unit.value(i));
    return normal(request, out);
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
    if (type == QModbusDataUnit::Coils && value != 0x0000 && value != 0xFF00)
        return exception(request, Ex::IllegalDataValue);
    quint16 current = 0;
    if (!q_ptr->data(type, address, &current))
        return exception(request, Ex::IllegalDataAddress);
    if (!q_ptr->setData(type, address, value))
        return exception(request, Ex::ServerDeviceFailure);
    return normal(request, in);
}

QModbusResponse QModbusServerPrivate::processWriteMultipleCoilsRequest(const QModbusRequest &request)
{
    if (!hasMinimumSize(request))
        return exception(request, Ex::IllegalDataValue);
    const QByteArray in = request.data();
    const quint16 start = word(in, 0);
    const quint16 quantity = word(in, 2);
    const int byteCount = quint8(in.at(4));
    if (request.dataSize() != byteCount + 5 || quantity < 1 || quantity > MaxWriteCoils
        || byteCount != (quantity + 7) / 8)
        return exception(request, Ex::IllegalDataValue);
    if (!readable(QModbusDataUnit::Coils, start, quantity))
        return exception(request, Ex::IllegalDataAddress);

    QVector<quint16> values(quantity);
    for (int i = 0; i < quantity; ++i)
        values[i] = (quint8(in.at(5 + i / 8)) >> (i % 8)) & 1;
    if (!q_ptr->setData(QModbusDataUnit(QModbusDataUnit::Coils, start, values)))
        return exception(request, Ex::ServerDeviceFailure);
    return normal(request, in.left(4));
}

QModbusResponse QModbusServerPrivate::processWriteMultipleRegistersRequest(const QModbusRequest &request)
{
    if (!hasMinimumSize(request))
        return exception(request, Ex::IllegalDataValue);
    const QByteArray in = request.data();
    const quint16 start = word(in, 0);
    const quint16 quantity = word(in, 2);
    const int byteCount = quint8(in.at(4));
    if (request.dataSize() != byteCount + 5 || quantity < 1 || quantity > MaxWriteRegisters
        || byteCount != 2 * quantity)
        return exception(request, Ex::IllegalDataValue);
    if (!readable(QModbusDataUnit::HoldingRegisters, start, quantity))
        return exception(request, Ex::IllegalDataAddress);

    QVector<quint16> values(quantity);
    for (int i = 0; i < quantity; ++i)
        values[i] = word(in, 5 + 2 * i);
    if (!q_ptr->setData(QModbusDataUnit(QModbusDataUnit::HoldingRegisters, start, values)))
        return exception(request, Ex::ServerDeviceFailure);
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
    const int byteCount = quint8(in.at(8));
    if (request.dataSize() != byteCount + 9 || byteCount != 2 * writeQuantity || readQuantity < 1
        || readQuantity > MaxReadWriteReadRegisters || writeQuantity < 1
        || writeQuantity > MaxReadWriteWriteRegisters)
        return exception(request, Ex::IllegalDataValue);
    // Both ranges before anything is written: a refused read leaves the
    // registers as they were.
    if (!readable(QModbusDataUnit::HoldingRegisters, writeStart, writeQuantity)
        || !readable(QModbusDataUnit::HoldingRegisters, readStart, readQuantity))
        return exception(request, Ex::IllegalDataAddress);

    QVector<quint16> values(writeQuantity);
    for (int i = 0; i < writeQuantity; ++i)
        values[i] = word(in, 9 + 2 * i);
    if (!q_ptr->setData(QModbusDataUnit(QModbusDataUnit::HoldingRegisters, writeStart, values)))
        return exception(request, Ex::ServerDeviceFailure);

    QModbusDataUnit read(QModbusDataUnit::HoldingRegisters, readStart, readQuantity);
    if (!q_ptr->data(&read))
        return exception(request, Ex::IllegalDataAddress);
    QByteArray out;
    out.append(char(2 * readQuantity));
    for (int i = 0; i < readQuantity; ++i)
        appendWord(out, read.value(i));
    return normal(request, out);
}

QModbusResponse QModbusServerPrivate::processReadFifoQueueRequest(const QModbusRequest &request)
{
    if (!hasMinimumSize(request))
        return exception(request, Ex::IllegalDataValue);
    const QByteArray in = request.data();
    const quint16 address = word(in, 0);
    quint16 count = 0;
    if (!q_ptr->data(QModbusDataUnit::HoldingRegisters, address, &count))
        return exception(request, Ex::IllegalDataAddress);
    if (count > MaxFifoCount)
        return exception(request, Ex::IllegalDataValue);
    QModbusDataUnit fifo(QModbusDataUnit::HoldingRegisters, int(address) + 1, count);
    if (!q_ptr->data(&fifo))
        return exception(request, Ex::IllegalDataAddress);

    QByteArray out;
    appendWord(out, quint16(2 * count + 2));
    appendWord(out, count);
    for (int i = 0; i < count; ++i)
        appendWord(out, fifo.value(i));
    return normal(request, out);
}
