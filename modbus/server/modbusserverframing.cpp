/*
 * Parses Modbus frames received by a server. readRtuFrame treats the whole buffer as one RTU frame
 * (address, function code, data, two CRC bytes) and sets its status from the expected size and the
 * CRC. readTcpFrame reads the MBAP header at an offset and cuts out the PDU once the length
 * field's bytes have all arrived.
 */
#include "modbusserverframing.h"

#include "modbus/modbuscrc.h"

namespace {

quint16 word(const QByteArray &data, int offset)
{
    return quint16(quint8(data.at(offset)) << 8 | quint8(data.at(offset + 1)));
}

} // namespace

ModbusServerFraming::RtuFrame ModbusServerFraming::readRtuFrame(const QByteArray &buffer)
{
    RtuFrame frame;
    if (buffer.size() < 4)
        return frame;

    frame.address = quint8(buffer.at(0));
    frame.request = QModbusRequest(QModbusPdu::FunctionCode(quint8(buffer.at(1))), buffer.mid(2, buffer.size() - 4));
    const quint16 crc = ModbusCrc::compute(buffer.constData(), buffer.size() - 2);
    // Byte-swapped so it compares with the trailing two bytes as word() reads them, high byte
    // first.
    frame.calculatedCrc = quint16((crc & 0xFF) << 8 | crc >> 8);
    frame.receivedCrc = word(buffer, buffer.size() - 2);
    const bool crcMatches = frame.calculatedCrc == frame.receivedCrc;

    int size = QModbusRequest::calculateDataSize(frame.request);
    // When the function code gives no size rule, a matching CRC lets the data actually present
    // stand as the size.
    if (size < 0 && crcMatches)
        size = frame.request.dataSize();
    if (size < 0 || buffer.size() != size + 4)
        frame.status = RtuFrame::SizeMismatch;
    else
        frame.status = crcMatches ? RtuFrame::Complete : RtuFrame::CrcError;
    return frame;
}

ModbusServerFraming::TcpFrame ModbusServerFraming::readTcpFrame(const QByteArray &buffer, int offset)
{
    TcpFrame frame;
    const int available = buffer.size() - offset;
    if (offset < 0 || available < MbapHeaderSize)
        return frame;
    frame.transactionId = word(buffer, offset);
    frame.protocolId = word(buffer, offset + 2);
    frame.length = word(buffer, offset + 4);
    frame.unitId = quint8(buffer.at(offset + 6));

    // The length counts the unit id and the PDU behind it.
    frame.size = 6 + frame.length;
    if (frame.length < 2) {
        frame.status = TcpFrame::NoPdu;
        return frame;
    }
    // Too few bytes yet: the frame keeps its default status.
    if (available < frame.size)
        return frame;
    const int pdu = offset + MbapHeaderSize;
    frame.request = QModbusRequest(QModbusPdu::FunctionCode(quint8(buffer.at(pdu))),
                                   buffer.mid(pdu + 1, frame.size - MbapHeaderSize - 1));
    frame.status = TcpFrame::Complete;
    return frame;
}
