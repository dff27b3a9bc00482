#pragma once

#include <QByteArray>
#include <QString>

// Reads little-endian fields one after the other from a byte array and never
// past its end. The first read that does not fit marks the reader as overrun;
// that read and every later one yield zero (or empty) and consume nothing,
// so a parser reads its whole record and checks overrun() once at the end.
class LeReader
{
public:
    explicit LeReader(const QByteArray &data);

    quint8 readU8();
    qint8 readI8();
    quint16 readU16();
    qint16 readI16();
    quint32 readU32();
    qint32 readI32();
    quint64 readU64();
    qint64 readI64();
    float readFloat();
    double readDouble();

    // A text field of fixed width: UTF-8 up to its first NUL, never beyond
    // the width; the whole width is consumed.
    QString readText(int width);
    // A 16-bit length L, L bytes of UTF-8 (the text ends at the first NUL
    // among them) and one more byte: L + 3 bytes in all.
    QString readPrefixedText();
    QByteArray readBytes(int count);
    void skip(int count);

    int position() const { return m_pos; }
    int remaining() const { return m_data.size() - m_pos; }
    bool overrun() const { return m_overrun; }

private:
    // Start of the next `count` bytes, consumed; null (and overrun) when
    // they are not all there.
    const char *take(int count);
    quint64 readUnsigned(int width);

    QByteArray m_data;
    int m_pos = 0;
    bool m_overrun = false;
};
