#pragma once

#include "link/MbPelkRequests.h"

#include <QMap>
#include <QVector>

// The register map cut into write requests of at most
// ReqSetModbusTable::MaxCount entries each, in ascending address order. A
// request numbers its page in one byte, so a map that needs more than
// MaxPages pages cannot be written whole: it is refused, never written in
// part.
class ModbusTablePages
{
public:
    static constexpr int MaxPages = 256;

    // The pages needed for `count` entries.
    static int pagesFor(int count);
    // False, with no page, when the map needs more than MaxPages pages.
    static bool split(const QMap<unsigned short, ModbusParam> &map, QVector<MbPelkPdu::ReqSetModbusTable> *pages);
};
