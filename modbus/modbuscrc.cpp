/*
 * Computes CRC-16/MODBUS one byte at a time through a lookup table that is built once, on the
 * first call.
 */
#include "modbuscrc.h"

#include <array>

namespace {

std::array<quint16, 256> makeTable()
{
    std::array<quint16, 256> table{};
    for (int i = 0; i < 256; ++i) {
        // Entry i holds what eight bit-steps of the reflected polynomial make of i, so one lookup
        // replaces eight shifts for each byte.
        quint16 crc = quint16(i);
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc & 1) ? quint16((crc >> 1) ^ 0xA001) : quint16(crc >> 1);
        table[std::size_t(i)] = crc;
    }
    return table;
}

} // namespace

quint16 ModbusCrc::compute(const char *data, qint64 size, quint16 crc)
{
    static const std::array<quint16, 256> table = makeTable();
    for (qint64 i = 0; i < size; ++i)
        crc = quint16((crc >> 8) ^ table[(crc ^ quint8(data[i])) & 0xFF]);
    return crc;
}
