/*
 * Implements the transport-independent client. The public send methods build a request PDU from a
 * data unit; sendRequest checks the connection and the request, then hands them to the virtual
 * enqueueRequest, which the base implements by returning null. When a backend has a response it
 * calls processQueueElement, which stores the raw PDU, turns exception answers into errors and
 * finishes raw replies unchanged. For common replies it decodes the PDU into a copy of the
 * request's data unit through dispatchResponse and the collate helpers; function codes outside the
 * standard set fall to processPrivateResponse, which refuses them by default.
 */
#include "qmodbusclient.h"

#include "modbus/qmodbusclient_p.h"
#include "modbus/qmodbuslogging.h"

namespace {

// A response is collated only when it is valid, no exception and of the
// expected code.
bool isExpected(const QModbusResponse &response, QModbusPdu::FunctionCode code)
{
    return response.isValid() && !response.isException() && response.functionCode() == code;
}

// Big-endian 16-bit value at offset; callers check first that both bytes exist.
quint16 word(const QByteArray &data, int offset)
{
    return quint16(quint8(data.at(offset)) << 8 | quint8(data.at(offset + 1)));
}

// A read request carries only start and count, each truncated to 16 bits; any other register type,
// including Invalid, yields a default request that sendRequest refuses as invalid.
QModbusRequest readRequest(const QModbusDataUnit &unit)
{
    QModbusPdu::FunctionCode code = QModbusPdu::Invalid;
    switch (unit.registerType()) {
    case QModbusDataUnit::Coils:
        code = QModbusPdu::ReadCoils;
        break;
    case QModbusDataUnit::DiscreteInputs:
        code = QModbusPdu::ReadDiscreteInputs;
        break;
    case QModbusDataUnit::HoldingRegisters:
        code = QModbusPdu::ReadHoldingRegisters;
        break;
    case QModbusDataUnit::InputRegisters:
        code = QModbusPdu::ReadInputRegisters;
        break;
    default:
        return QModbusRequest();
    }
    return QModbusRequest(code, quint16(unit.startAddress()), quint16(unit.valueCount()));
}

QModbusRequest writeRequest(const QModbusDataUnit &unit)
{
    const auto start = quint16(unit.startAddress());
    const auto count = quint16(unit.valueCount());
    // A write of no value is no request: it is refused like any invalid one.
    if (count == 0)
        return QModbusRequest();
    switch (unit.registerType()) {
    case QModbusDataUnit::Coils: {
        // A single coil is written with WriteSingleCoil, 0xFF00 for any nonzero value and 0x0000
        // for zero.
        if (count == 1)
            return QModbusRequest(QModbusPdu::WriteSingleCoil, start, quint16(unit.value(0) ? 0xFF00 : 0x0000));
        // Coils are packed eight to a byte, least significant bit first: 10 coils need (10 - 1) /
        // 8 + 1 = 2 bytes, and coil 9 lands in bit 1 of byte 1.
        QVector<quint8> bytes((count - 1) / 8 + 1, 0);
        for (int i = 0; i < count; ++i) {
            if (unit.value(i))
                bytes[i / 8] = quint8(bytes[i / 8] | (1 << (i % 8)));
        }
        return QModbusRequest(QModbusPdu::WriteMultipleCoils, start, count, quint8(bytes.size()), bytes);
    }
    case QModbusDataUnit::HoldingRegisters:
        // One register uses WriteSingleRegister; more use WriteMultipleRegisters with a byte count
        // of two per register, for example 5 registers give 10 bytes.
        if (count == 1)
            return QModbusRequest(QModbusPdu::WriteSingleRegister, start, unit.value(0));
        return QModbusRequest(QModbusPdu::WriteMultipleRegisters, start, count, quint8(2 * count),
                              unit.values());
    // Discrete inputs, input registers and Invalid cannot be written, so they yield a default
    // request that sendRequest refuses.
    default:
        return QModbusRequest();
    }
}

// Accepts a byte count followed by exactly that many bytes, at least one. Bits are unpacked least
// significant first into the unit's existing values, up to the smaller of valueCount and the
// vector's length; padding bits are dropped. Example: 3 coils requested and data {1, 0x05} give
// values 1, 0, 1.
bool collateBits(const QModbusResponse &response, QModbusDataUnit *data, QModbusDataUnit::RegisterType type)
{
    const QByteArray bytes = response.data();
    if (bytes.size() < 2 || quint8(bytes.at(0)) != bytes.size() - 1)
        return false;
    data->setRegisterType(type);
    QVector<quint16> values = data->values();
    const int limit = qMin(int(data->valueCount()), values.size());
    int index = 0;
    for (int i = 1; i < bytes.size(); ++i) {
        for (int bit = 0; bit < 8; ++bit, ++index) {
            if (index < limit)
                values[index] = (quint8(bytes.at(i)) >> bit) & 1;
        }
    }
    // setValues resets the count to the vector's length, so the requested count is saved and put
    // back.
    const uint count = data->valueCount();
    data->setValues(values);
    data->setValueCount(count);
    return true;
}

// Needs a byte count equal to the rest of the data and even, so at least one register; the values
// are big-endian pairs, for example {4, 0x00, 0x0A, 0x01, 0x00} gives 10 and 256. Unlike bits, the
// unit's values and count are replaced by what arrived.
bool collateRegisters(const QModbusResponse &response, QModbusDataUnit *data, QModbusDataUnit::RegisterType type)
{
    const QByteArray bytes = response.data();
    if (bytes.size() < 3)
        return false;
    const int byteCount = quint8(bytes.at(0));
    if (byteCount != bytes.size() - 1 || byteCount % 2 != 0)
        return false;
    QVector<quint16> values(byteCount / 2);
    const auto *in = reinterpret_cast<const quint8 *>(bytes.constData()) + 1;
    for (quint16 &value : values) {
        value = quint16(in[0] << 8 | in[1]);
        in += 2;
    }
    data->setRegisterType(type);
    data->setValues(values);
    return true;
}

// The answer echoes address and value in four bytes; for a coil only 0xFF00 or 0x0000 is accepted.
// The unit becomes that single value at the echoed address.
bool collateSingleWrite(const QModbusResponse &response, QModbusDataUnit *data, QModbusDataUnit::RegisterType type)
{
    const QByteArray bytes = response.data();
    if (bytes.size() != 4)
        return false;
    const quint16 value = word(bytes, 2);
    if (type == QModbusDataUnit::Coils && value != 0xFF00 && value != 0x0000)
        return false;
    data->setRegisterType(type);
    data->setStartAddress(word(bytes, 0));
    data->setValues({value});
    return true;
}

// The answer echoes start address and quantity; only register writes have their quantity checked
// against 1 to 123. Only the address and count change, so the values sent stay in the unit.
bool collateMultipleWrite(const QModbusResponse &response, QModbusDataUnit *data, QModbusDataUnit::RegisterType type)
{
    const QByteArray bytes = response.data();
    if (bytes.size() != 4)
        return false;
    const quint16 quantity = word(bytes, 2);
    if (type == QModbusDataUnit::HoldingRegisters && (quantity < 1 || quantity > 123))
        return false;
    data->setRegisterType(type);
    data->setStartAddress(word(bytes, 0));
    data->setValueCount(quantity);
    return true;
}

} // namespace

QModbusClient::QModbusClient(QObject *parent)
    : QModbusDevice(parent)
{
}

QModbusClient::~QModbusClient() = default;

// Values under 10 are ignored, and timeoutChanged is emitted only when the value really changes.
void QModbusClient::setTimeout(int newTimeout)
{
    if (newTimeout < 10 || newTimeout == m_timeout)
        return;
    m_timeout = newTimeout;
    emit timeoutChanged(newTimeout);
}

void QModbusClient::setNumberOfRetries(int number)
{
    // A negative number is ignored and the previous value is kept.
    if (number >= 0)
        m_numberOfRetries = number;
}

QModbusReply *QModbusClient::sendReadRequest(const QModbusDataUnit &read, int serverAddress)
{
    return sendRequest(readRequest(read), serverAddress, &read);
}

QModbusReply *QModbusClient::sendWriteRequest(const QModbusDataUnit &write, int serverAddress)
{
    return sendRequest(writeRequest(write), serverAddress, &write);
}

// The request is built only when either unit holds holding registers; otherwise it stays a default
// request, which sendRequest refuses. The answer is decoded into the read unit.
QModbusReply *QModbusClient::sendReadWriteRequest(const QModbusDataUnit &read, const QModbusDataUnit &write,
                                                  int serverAddress)
{
    QModbusRequest request;
    if (read.registerType() == QModbusDataUnit::HoldingRegisters
        || write.registerType() == QModbusDataUnit::HoldingRegisters) {
        request = QModbusRequest(QModbusPdu::ReadWriteMultipleRegisters, quint16(read.startAddress()),
                                 quint16(read.valueCount()), quint16(write.startAddress()),
                                 quint16(write.valueCount()), quint8(2 * quint16(write.valueCount())),
                                 write.values());
    }
    return sendRequest(request, serverAddress, &read);
}

QModbusReply *QModbusClient::sendRawRequest(const QModbusRequest &request, int serverAddress)
{
    return sendRequest(request, serverAddress, nullptr);
}

QModbusReply *QModbusClient::sendRequest(const QModbusRequest &request, int serverAddress,
                                         const QModbusDataUnit *unit)
{
    // The connection is checked before the request, so an invalid request on a closed client
    // reports ConnectionError. Either failure sets the device error and returns a null reply.
    if (!isOpen() || state() != ConnectedState) {
        qCWarning(QT_MODBUS) << "(Client) Device is not connected";
        setError(tr("Device not connected."), ConnectionError);
        return nullptr;
    }
    if (!request.isValid()) {
        qCWarning(QT_MODBUS) << "(Client) Refuse to send invalid request.";
        setError(tr("Invalid Modbus request."), ProtocolError);
        return nullptr;
    }
    // A data unit makes the reply Common, decoded into that unit; without one the reply is Raw and
    // keeps only the PDU.
    if (unit)
        return enqueueRequest(request, serverAddress, *unit, QModbusReply::Common);
    return enqueueRequest(request, serverAddress, QModbusDataUnit(), QModbusReply::Raw);
}

// The base sends nothing and returns null; transport backends override this.
QModbusReply *QModbusClient::enqueueRequest(const QModbusRequest &, int, const QModbusDataUnit &,
                                            QModbusReply::ReplyType)
{
    return nullptr;
}

void QModbusClient::processQueueElement(const QModbusResponse &pdu,
                                        const QModbusClientPrivate::QueueElement &element)
{
    // A reply deleted in the meantime is dropped without any outcome.
    if (!element.reply)
        return;
    // The raw PDU is stored even when the reply ends in an error.
    element.reply->setRawResult(pdu);
    if (pdu.isException()) {
        element.reply->setError(ProtocolError, tr("Modbus Exception Response."));
        return;
    }
    // Raw replies finish with the PDU as it came, with no decoding.
    if (element.reply->type() != QModbusReply::Common) {
        element.reply->setFinished(true);
        return;
    }
    // The answer must be to the request asked: a read of input registers is
    // not completed by a holding-register answer.
    QModbusDataUnit unit = element.unit;
    // Decoding works on a copy, so a failed decode leaves element.unit as it was.
    if (pdu.functionCode() != element.requestPdu.functionCode() || !processResponse(pdu, &unit)) {
        element.reply->setError(UnknownError, tr("An invalid response has been received."));
        return;
    }
    element.reply->setResult(unit);
    element.reply->setFinished(true);
}

bool QModbusClient::processResponse(const QModbusResponse &response, QModbusDataUnit *data)
{
    return dispatchResponse(response, data);
}

bool QModbusClient::processPrivateResponse(const QModbusResponse &, QModbusDataUnit *)
{
    return false;
}

// Because code is taken from the response itself, isExpected here tests only that the response is
// valid and not an exception. ReadWriteMultipleRegisters decodes like a holding-register read.
// Standard codes without a collator return false; only codes outside this list reach
// processPrivateResponse.
bool QModbusClient::dispatchResponse(const QModbusResponse &response, QModbusDataUnit *data)
{
    const auto code = response.functionCode();
    switch (code) {
    case QModbusPdu::ReadCoils:
        return isExpected(response, code) && collateBits(response, data, QModbusDataUnit::Coils);
    case QModbusPdu::ReadDiscreteInputs:
        return isExpected(response, code) && collateBits(response, data, QModbusDataUnit::DiscreteInputs);
    case QModbusPdu::ReadHoldingRegisters:
    case QModbusPdu::ReadWriteMultipleRegisters:
        return isExpected(response, code) && collateRegisters(response, data, QModbusDataUnit::HoldingRegisters);
    case QModbusPdu::ReadInputRegisters:
        return isExpected(response, code) && collateRegisters(response, data, QModbusDataUnit::InputRegisters);
    case QModbusPdu::WriteSingleCoil:
        return isExpected(response, code) && collateSingleWrite(response, data, QModbusDataUnit::Coils);
    case QModbusPdu::WriteSingleRegister:
        return isExpected(response, code) && collateSingleWrite(response, data, QModbusDataUnit::HoldingRegisters);
    case QModbusPdu::WriteMultipleCoils:
        return isExpected(response, code) && collateMultipleWrite(response, data, QModbusDataUnit::Coils);
    case QModbusPdu::WriteMultipleRegisters:
        return isExpected(response, code) && collateMultipleWrite(response, data, QModbusDataUnit::HoldingRegisters);
    case QModbusPdu::ReadExceptionStatus:
    case QModbusPdu::Diagnostics:
    case QModbusPdu::GetCommEventCounter:
    case QModbusPdu::GetCommEventLog:
    case QModbusPdu::ReportServerId:
    case QModbusPdu::ReadFileRecord:
    case QModbusPdu::WriteFileRecord:
    case QModbusPdu::MaskWriteRegister:
    case QModbusPdu::ReadFifoQueue:
    case QModbusPdu::EncapsulatedInterfaceTransport:
        return false;
    default:
        return processPrivateResponse(response, data);
    }
}
