/*
 * Every write appends to m_data, low byte first. Nothing is ever removed, so data() holds the
 * fields in the order they were written.
 */
#include "LeWriter.h"

#include <cstring>

LeWriter::LeWriter(int capacity)
{
    if (capacity > 0)
        m_data.reserve(capacity);
}

void LeWriter::writeUnsigned(quint64 value, int width)
{
    for (int i = 0; i < width; ++i) {
        // 0x1234 at width 2 gives 0x34, then 0x12; bits above the width are dropped.
        m_data.append(char(value & 0xFF));
        value >>= 8;
    }
}

void LeWriter::writeU8(quint8 value) { writeUnsigned(value, 1); }
// Signed values go through the unsigned type of the same width, so -1 writes 0xFF.
void LeWriter::writeI8(qint8 value) { writeUnsigned(quint8(value), 1); }
void LeWriter::writeU16(quint16 value) { writeUnsigned(value, 2); }
void LeWriter::writeI16(qint16 value) { writeUnsigned(quint16(value), 2); }
void LeWriter::writeU32(quint32 value) { writeUnsigned(value, 4); }
void LeWriter::writeI32(qint32 value) { writeUnsigned(quint32(value), 4); }
void LeWriter::writeU64(quint64 value) { writeUnsigned(value, 8); }
void LeWriter::writeI64(qint64 value) { writeUnsigned(quint64(value), 8); }

void LeWriter::writeFloat(float value)
{
    quint32 bits;
    std::memcpy(&bits, &value, sizeof bits);
    writeU32(bits);
}

void LeWriter::writeDouble(double value)
{
    quint64 bits;
    std::memcpy(&bits, &value, sizeof bits);
    writeU64(bits);
}

void LeWriter::writeText(const QByteArray &encoded, int width)
{
    if (width <= 0)
        return;
    // "abc" into width 5 writes abc and two NULs; "abcdef" into width 4 writes abcd.
    const int used = qMin(encoded.size(), width);
    m_data.append(encoded.constData(), used);
    m_data.append(width - used, '\0');
}

void LeWriter::writeBytes(const QByteArray &bytes)
{
    m_data.append(bytes);
}
