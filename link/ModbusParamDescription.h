#pragma once

#include <QString>

// One register description of the instrument. `value1` is the id of the
// description whose `text1` prefixes this one's name, `value2` the register's
// size in bytes; `text1` is the name, `text2` the type. `flags`, `text3` and
// `text4` are the instrument's own and are carried as read.
struct ModbusParamDescription
{
    qint32 id = 0;
    qint32 value1 = 0;
    qint32 value2 = 0;
    quint8 flags = 0;
    QString text1;
    QString text2;
    QString text3;
    QString text4;
};

inline bool operator==(const ModbusParamDescription &a, const ModbusParamDescription &b)
{
    return a.id == b.id && a.value1 == b.value1 && a.value2 == b.value2 && a.flags == b.flags
        && a.text1 == b.text1 && a.text2 == b.text2 && a.text3 == b.text3 && a.text4 == b.text4;
}
inline bool operator!=(const ModbusParamDescription &a, const ModbusParamDescription &b) { return !(a == b); }
