#pragma once

#include <QMetaType>
#include <QtGlobal>

// Rights granted by the instrument after a login: the 8 answer bytes as they
// came (byte 0 is the low byte). Only the bits of the first byte are used.
class AccessRights
{
public:
    enum Right : quint8 {
        Users = 0x01,
        Options = 0x02,
        SetTime = 0x08,
        Control = 0x10,
        FirmwareUpdate = 0x40
    };

    constexpr AccessRights(quint64 value = 0) noexcept : m_value(value) {}

    constexpr quint64 value() const noexcept { return m_value; }
    constexpr bool has(Right right) const noexcept { return (m_value & right) != 0; }

    friend constexpr bool operator==(AccessRights a, AccessRights b) noexcept { return a.m_value == b.m_value; }
    friend constexpr bool operator!=(AccessRights a, AccessRights b) noexcept { return a.m_value != b.m_value; }

private:
    quint64 m_value;
};

Q_DECLARE_METATYPE(AccessRights)
