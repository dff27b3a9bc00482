#pragma once

#include <QByteArray>
#include <QtGlobal>

// CRC-16/MODBUS: polynomial 0x8005 bit-reflected (0xA001), initial 0xFFFF,
// no final XOR. The value goes on the wire low byte first.
namespace ModbusCrc {

quint16 compute(const char *data, qint64 size, quint16 crc = 0xFFFF);

inline quint16 compute(const QByteArray &data)
{
    return compute(data.constData(), data.size());
}

// The two CRC bytes in wire order.
inline QByteArray wireBytes(quint16 crc)
{
    QByteArray bytes(2, Qt::Uninitialized);
    bytes[0] = char(crc & 0xFF);
    bytes[1] = char(crc >> 8);
    return bytes;
}

} // namespace ModbusCrc
