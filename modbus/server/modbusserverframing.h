#pragma once

#include "modbus/qmodbuspdu.h"

#include <QByteArray>

// Cutting requests out of received bytes, apart from what the servers do
// with them.
namespace ModbusServerFraming {

struct RtuFrame
{
    enum Status {
        Incomplete,   // fewer than 4 bytes
        SizeMismatch, // not as long as its function code implies
        CrcError,     // of the right size, checksum wrong
        Complete
    };
    Status status = Incomplete;
    int address = -1;
    QModbusRequest request;
    // As the wire shows them: first byte sent is the high byte.
    quint16 receivedCrc = 0;
    quint16 calculatedCrc = 0;
};

// The whole buffer taken as one RTU frame. A code with no size rule is
// complete when its checksum closes the buffer.
RtuFrame readRtuFrame(const QByteArray &buffer);

struct TcpFrame
{
    enum Status {
        NeedMore, // header or PDU not all here yet
        NoPdu,    // the length leaves no room for a function code
        Complete
    };
    Status status = NeedMore;
    // Bytes the frame takes from the front of the buffer (also for NoPdu).
    int size = 0;
    quint16 transactionId = 0;
    quint16 protocolId = 0;
    quint16 length = 0;
    quint8 unitId = 0;
    // Everything within the length behind the unit id.
    QModbusRequest request;
};

constexpr int MbapHeaderSize = 7;

// The MBAP frame that starts at offset in the buffer; never reads past its
// length field.
TcpFrame readTcpFrame(const QByteArray &buffer, int offset = 0);

} // namespace ModbusServerFraming
