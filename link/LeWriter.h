#pragma once

#include <QByteArray>

// Appends little-endian fields to a growing byte array.
class LeWriter
{
public:
    // `capacity`: room to reserve, the largest size the caller can write.
    explicit LeWriter(int capacity = 0);

    void writeU8(quint8 value);
    void writeI8(qint8 value);
    void writeU16(quint16 value);
    void writeI16(qint16 value);
    void writeU32(quint32 value);
    void writeI32(qint32 value);
    void writeU64(quint64 value);
    void writeI64(qint64 value);
    void writeFloat(float value);
    void writeDouble(double value);

    // Already encoded text into a field of `width` bytes: NUL-padded when
    // shorter, cut byte-wise at the width when longer, no terminator when full.
    void writeText(const QByteArray &encoded, int width);
    void writeBytes(const QByteArray &bytes);

    const QByteArray &data() const { return m_data; }
    int size() const { return m_data.size(); }

private:
    void writeUnsigned(quint64 value, int width);

    QByteArray m_data;
};
