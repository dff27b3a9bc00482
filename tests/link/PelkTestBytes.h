#pragma once

// Builders of expected and fed bytes for the codec tests, kept apart from
// the codec's own writer.

#include <QByteArray>
#include <QtEndian>

#include <cstring>

namespace PelkTestBytes {

template <typename T>
QByteArray le(T value)
{
    QByteArray bytes(int(sizeof(T)), '\0');
    qToLittleEndian<T>(value, bytes.data());
    return bytes;
}

inline QByteArray u8(quint8 v) { return QByteArray(1, char(v)); }
inline QByteArray u16(quint16 v) { return le(v); }
inline QByteArray i16(qint16 v) { return le(v); }
inline QByteArray u32(quint32 v) { return le(v); }
inline QByteArray i32(qint32 v) { return le(v); }
inline QByteArray u64(quint64 v) { return le(v); }
inline QByteArray i64(qint64 v) { return le(v); }

inline QByteArray f32(float v)
{
    quint32 bits;
    std::memcpy(&bits, &v, sizeof bits);
    return le(bits);
}

inline QByteArray f64(double v)
{
    quint64 bits;
    std::memcpy(&bits, &v, sizeof bits);
    return le(bits);
}

inline QByteArray hex(const char *text) { return QByteArray::fromHex(text); }

// Bytes in a field of `width`: NUL-padded, or cut.
inline QByteArray field(const QByteArray &bytes, int width)
{
    return bytes.left(width).leftJustified(width, '\0');
}

inline QByteArray field(const char *utf8, int width) { return field(QByteArray(utf8), width); }

// Length-prefixed text: length, the bytes, one byte more.
inline QByteArray prefixed(const QByteArray &bytes)
{
    return u16(quint16(bytes.size())) + bytes + u8(0);
}

// PDU data of the instrument's frame: length (data size + 2), code, payload.
inline QByteArray pelk(int code, const QByteArray &payload)
{
    return u16(quint16(payload.size() + 5)) + u8(quint8(code)) + payload;
}

inline QByteArray pelkSub(int code, int subCode, const QByteArray &payload)
{
    return u16(quint16(payload.size() + 6)) + u8(quint8(code)) + u8(quint8(subCode)) + payload;
}

inline QByteArray repeated(const QByteArray &bytes, int times)
{
    QByteArray all;
    for (int i = 0; i < times; ++i)
        all += bytes;
    return all;
}

} // namespace PelkTestBytes
