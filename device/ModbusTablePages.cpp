/*
 * Cuts a register map into page requests of at most MaxCount entries each, in the map's ascending
 * key order; an empty map gives no page and true.
 */
#include "ModbusTablePages.h"

int ModbusTablePages::pagesFor(int count)
{
    const int perPage = MbPelkPdu::ReqSetModbusTable::MaxCount;
    // Rounds up: with MaxCount n, n + 1 entries need 2 pages and 0 entries need none.
    return (count + perPage - 1) / perPage;
}

bool ModbusTablePages::split(const QMap<unsigned short, ModbusParam> &map,
                             QVector<MbPelkPdu::ReqSetModbusTable> *pages)
{
    pages->clear();
    const int count = pagesFor(map.size());
    if (count > MaxPages)
        return false;
    auto it = map.cbegin();
    for (int page = 0; page < count; ++page) {
        MbPelkPdu::ReqSetModbusTable request;
        request.page = quint8(page);
        for (int i = 0; i < MbPelkPdu::ReqSetModbusTable::MaxCount && it != map.cend(); ++i, ++it)
            request.params.insert(it.key(), it.value());
        pages->append(request);
    }
    return true;
}
