/*
 * Reads fields by taking byte runs from its own QByteArray through take, the only place that moves
 * the position or sets overrun.
 */
#include "LeReader.h"

#include <cstring>

LeReader::LeReader(const QByteArray &data)
    : m_data(data)
{
}

const char *LeReader::take(int count)
{
    // A negative count, or a read after an earlier overrun, fails too, so the position stays at
    // the first field that did not fit.
    if (m_overrun || count < 0 || count > remaining()) {
        m_overrun = true;
        return nullptr;
    }
    const char *start = m_data.constData() + m_pos;
    m_pos += count;
    return start;
}

quint64 LeReader::readUnsigned(int width)
{
    const char *bytes = take(width);
    if (!bytes)
        return 0;
    quint64 value = 0;
    // Built from the last byte down: 0x34 0x12 gives 0x1234.
    for (int i = width - 1; i >= 0; --i)
        value = (value << 8) | quint8(bytes[i]);
    return value;
}

quint8 LeReader::readU8() { return quint8(readUnsigned(1)); }
qint8 LeReader::readI8() { return qint8(readUnsigned(1)); }
quint16 LeReader::readU16() { return quint16(readUnsigned(2)); }
qint16 LeReader::readI16() { return qint16(readUnsigned(2)); }
quint32 LeReader::readU32() { return quint32(readUnsigned(4)); }
qint32 LeReader::readI32() { return qint32(readUnsigned(4)); }
quint64 LeReader::readU64() { return readUnsigned(8); }
qint64 LeReader::readI64() { return qint64(readUnsigned(8)); }

float LeReader::readFloat()
{
    const quint32 bits = readU32();
    float value;
    // The bits are copied unchanged, so a NaN or an infinity comes through as sent.
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

double LeReader::readDouble()
{
    const quint64 bits = readU64();
    double value;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

static QString textUpToNul(const char *bytes, int size)
{
    const void *nul = std::memchr(bytes, '\0', size_t(size));
    const int length = nul ? int(static_cast<const char *>(nul) - bytes) : size;
    return QString::fromUtf8(bytes, length);
}

QString LeReader::readText(int width)
{
    const char *bytes = take(width);
    return bytes ? textUpToNul(bytes, width) : QString();
}

QString LeReader::readPrefixedText()
{
    const int length = readU16();
    // The extra byte past the text is consumed but never decoded. After an overrun in readU16,
    // length is 0 and take fails, which gives an empty text.
    const char *bytes = take(length + 1);
    return bytes ? textUpToNul(bytes, length) : QString();
}

QByteArray LeReader::readBytes(int count)
{
    const char *bytes = take(count);
    return bytes ? QByteArray(bytes, count) : QByteArray();
}

void LeReader::skip(int count)
{
    take(count);
}
