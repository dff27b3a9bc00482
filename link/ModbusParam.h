#pragma once

#include <QtGlobal>

// One entry of the instrument's register map. `key` is the register address
// (and the map key), `word2` the id of the register's description; `word1`
// is the instrument's own and is carried as read.
struct ModbusParam
{
    quint16 key = 0;
    quint16 word1 = 0;
    quint16 word2 = 0;
};

inline bool operator==(const ModbusParam &a, const ModbusParam &b)
{
    return a.key == b.key && a.word1 == b.word1 && a.word2 == b.word2;
}
inline bool operator!=(const ModbusParam &a, const ModbusParam &b) { return !(a == b); }
