/*
 * Answers the configuration requests of the simulated instrument and fills a demo configuration.
 * Read requests serialise SimConfig, the instants' items or the options block in little-endian
 * order. Write requests parse the whole payload first, work on a copy and store it only when every
 * entry is known and no byte is left over, so a rejected write changes nothing and bumps no
 * counter. A nullopt return becomes an exception answer in handle. Pages are cut by a per-page
 * count and by the frame's room, and the endlessMore and wrongStatus faults bend the paging and
 * the status byte.
 */
#include "SimInstrument.h"

#include "link/LeReader.h"
#include "link/LeWriter.h"

#include <algorithm>
#include <cmath>

// Configuration: ports (0, 1), network address (20, 21), register
// descriptions (22), register map (7, 8), limits (13), options (3).

namespace {

constexpr int UartSize = 97;
constexpr int OptionSize = 73;
constexpr int LimitSize = 17;
// Each register map entry is three 16-bit words: key, word1 and word2.
constexpr int TableEntrySize = 6;
// Payload room of one answer frame.
constexpr int AnswerRoom = 990;

// Text goes out as a 16-bit byte count, the UTF-8 bytes and a closing zero, so "ab" takes 2 + 2 +
// 1 = 5 bytes.
QByteArray prefixedText(const QString &text)
{
    const QByteArray bytes = text.toUtf8();
    LeWriter w;
    w.writeU16(quint16(bytes.size()));
    w.writeBytes(bytes);
    w.writeU8(0);
    return w.data();
}

// 13 bytes of fixed fields (three 32-bit numbers and the flags byte) come first, then four
// prefixed texts, so a record's size varies with its texts.
QByteArray descriptionRecord(const ModbusParamDescription &d)
{
    LeWriter w;
    w.writeI32(d.id);
    w.writeI32(d.value1);
    w.writeI32(d.value2);
    w.writeU8(d.flags);
    w.writeBytes(prefixedText(d.text1));
    w.writeBytes(prefixedText(d.text2));
    w.writeBytes(prefixedText(d.text3));
    w.writeBytes(prefixedText(d.text4));
    return w.data();
}

} // namespace

std::optional<QByteArray> SimInstrument::answerConfig(MbPelkPdu::RequestCode code, const QByteArray &payload)
{
    LeReader in(payload);
    LeWriter w;
    switch (code) {
    // Each port is a fixed-width entry: id, 30-byte text, 50-byte name, baud code and slave id.
    case MbPelkPdu::GetUarts: {
        w.writeU8(quint8(config.uarts.size()));
        for (const SimConfig::Uart &uart : config.uarts) {
            w.writeI64(uart.id);
            w.writeText(uart.text.toUtf8(), 30);
            w.writeText(uart.name.toUtf8(), 50);
            w.writeI64(uart.baudCode);
            w.writeU8(uart.slaveId);
        }
        return w.data();
    }
    case MbPelkPdu::SetUarts: {
        // Entries only replace ports whose id is already known; an unknown id or a short payload
        // rejects the whole request, and config.uarts stays as it was.
        const int count = in.readU8();
        QVector<SimConfig::Uart> uarts = config.uarts;
        for (int i = 0; i < count; ++i) {
            SimConfig::Uart uart;
            uart.id = in.readI64();
            uart.text = in.readText(30);
            uart.name = in.readText(50);
            uart.baudCode = in.readI64();
            uart.slaveId = in.readU8();
            if (in.overrun())
                return std::nullopt;
            auto it = std::find_if(uarts.begin(), uarts.end(),
                                   [&uart](const SimConfig::Uart &u) { return u.id == uart.id; });
            if (it == uarts.end())
                return std::nullopt;
            *it = uart;
        }
        // Bytes beyond the announced count also reject the request.
        if (in.remaining() != 0)
            return std::nullopt;
        config.uarts = uarts;
        ++config.setUartsCount;
        return QByteArray();
    }
    case MbPelkPdu::GetAdresIP:
        // The leading byte is sent as zero here and skipped on the write side.
        w.writeU8(0);
        w.writeU32(config.ip);
        w.writeU32(config.mask);
        w.writeU8(config.slaveId);
        return w.data();
    case MbPelkPdu::SetAdresIP: {
        in.skip(1);
        const quint32 ip = in.readU32();
        const quint32 mask = in.readU32();
        const quint8 slaveId = in.readU8();
        if (in.overrun() || in.remaining() != 0)
            return std::nullopt;
        config.ip = ip;
        config.mask = mask;
        config.slaveId = slaveId;
        ++config.setAdresIPCount;
        return QByteArray();
    }
    case MbPelkPdu::GetModbusStruct: {
        // The request names a page byte, which is echoed back, and the last description id already
        // received.
        const quint8 page = in.readU8();
        const qint32 lastId = in.readI32();
        if (in.overrun())
            return std::nullopt;
        QByteArray records;
        int count = 0;
        // Descriptions follow in id order after lastId; with the demo set, lastId 3 yields ids 10
        // to 14. Under endlessMore every page restarts from the first description.
        auto it = config.endlessMore ? config.descriptions.cbegin() : config.descriptions.upperBound(lastId);
        for (; it != config.descriptions.cend() && count < config.descriptionsPerPage; ++it) {
            const QByteArray record = descriptionRecord(*it);
            // The 3 counts the head bytes (page, count, more). A record that would push the page
            // past AnswerRoom ends the page early and is left for the next one.
            if (3 + records.size() + record.size() > AnswerRoom)
                break;
            records += record;
            ++count;
        }
        w.writeU8(page);
        w.writeU8(quint8(count));
        // "More" is set when the loop stopped before the end, whether by the per-page count or by
        // the frame's room. A page that ends exactly at the last description says no more.
        w.writeU8(config.endlessMore || it != config.descriptions.cend() ? 1 : 0);
        w.writeBytes(records);
        return w.data();
    }
    case MbPelkPdu::GetModbusTable: {
        const quint8 page = in.readU8();
        if (in.overrun())
            return std::nullopt;
        // The count is kept between 1 and what fits after the 7 head bytes: (990 - 7) / 6 = 163
        // entries.
        const int perPage = qBound(1, config.tableEntriesPerPage, (AnswerRoom - 7) / TableEntrySize);
        // Pages are taken by index in the map's address order. With 5 entries and 100 per page,
        // page 0 gives all 5 with "more" 0, and page 1 starts at 5 and holds nothing.
        const int first = config.endlessMore ? 0 : qMin(int(page) * perPage, config.table.size());
        const int count = qMin(perPage, config.table.size() - first);
        w.writeU8(page);
        w.writeU8(quint8(count));
        w.writeU8(config.endlessMore || first + count < config.table.size() ? 1 : 0);
        // Four zero bytes complete the 7-byte head.
        w.writeU32(0);
        auto it = config.table.cbegin() + first;
        for (int i = 0; i < count; ++i, ++it) {
            w.writeU16(it->key);
            w.writeU16(it->word1);
            w.writeU16(it->word2);
        }
        return w.data();
    }
    case MbPelkPdu::SetModbusTable: {
        const quint8 page = in.readU8();
        const int count = in.readU8();
        // Entries are collected by key first, so a key repeated in one page keeps its last words,
        // and nothing is stored if the payload turns out malformed.
        QMap<quint16, ModbusParam> entries;
        for (int i = 0; i < count; ++i) {
            ModbusParam param;
            param.key = in.readU16();
            param.word1 = in.readU16();
            param.word2 = in.readU16();
            entries.insert(param.key, param);
        }
        if (in.overrun() || in.remaining() != 0)
            return std::nullopt;
        // The first page starts the map anew, the others add to it.
        if (page == 0)
            config.table.clear();
        for (const ModbusParam &param : entries)
            config.table.insert(param.key, param);
        ++config.setTableCount;
        // The reply echoes the page number; wrongStatus answers page + 1 instead.
        w.writeU8(quint8(config.wrongStatus ? page + 1 : page));
        return w.data();
    }
    case MbPelkPdu::SetLimits: {
        // Each entry is 17 bytes: a 64-bit id, low and high limits as floats, and a flags byte.
        in.skip(1);
        const int count = in.readU8();
        QVector<SimInstants::Item> items = instants.items;
        for (int i = 0; i < count; ++i) {
            const qint64 id = in.readI64();
            const float low = in.readFloat();
            const float high = in.readFloat();
            const quint8 flags = in.readU8();
            if (in.overrun())
                return std::nullopt;
            auto it = std::find_if(items.begin(), items.end(),
                                   [id](const SimInstants::Item &item) { return item.id == id; });
            if (it == items.end())
                return std::nullopt;
            it->lowLimit = low;
            it->highLimit = high;
            it->limitFlags = flags;
        }
        // An empty list is refused, as are leftover bytes.
        if (in.remaining() != 0 || count == 0)
            return std::nullopt;
        instants.items = items;
        ++config.setLimitsCount;
        return QByteArray();
    }
    case MbPelkPdu::SetOptions: {
        const quint8 group = in.readU8();
        const int count = in.readU8();
        // Options are written into the records of the block that the chunked GetOptions request
        // serves, so a later read returns the new values. Without that block every write is
        // refused.
        const quint64 key = blockKey(MbPelkPdu::SubRequest, MbPelkPdu::GetOptions, SimSettings::OptionsBlockId);
        if (!m_blocks.contains(key) || count == 0)
            return std::nullopt;
        QByteArray records = m_blocks.value(key).records;
        const int size = int(SimSettings::OptionRecordSize);
        for (int i = 0; i < count; ++i) {
            // Each entry takes 73 bytes: the id, 60 skipped bytes, the kind (1 float, 2 integer)
            // and four value bytes.
            const qint64 id = in.readI64();
            in.skip(60);
            const quint8 kind = in.readU8();
            const QByteArray value = in.readBytes(4);
            if (in.overrun() || (kind != 1 && kind != 2))
                return std::nullopt;
            int at = -1;
            // Every record is scanned, comparing its 64-bit id and the low byte of its leading
            // 32-bit group; when several match, the last one wins.
            for (int offset = 0; offset + size <= records.size(); offset += size) {
                LeReader record(records.mid(offset, size));
                const qint32 recordGroup = record.readI32();
                if (record.readI64() == id && quint8(recordGroup) == group)
                    at = offset;
            }
            if (at < 0)
                return std::nullopt;
            // The option keeps its own type; a value of the other kind is converted.
            const quint8 type = quint8(records.at(at + 72));
            LeReader sent(value);
            const double number = kind == 1 ? double(sent.readFloat()) : double(sent.readI32());
            LeWriter stored(4);
            if (type == 1)
                stored.writeFloat(float(number));
            else
                stored.writeI32(qint32(std::lround(number)));
            // Only the four value bytes after the type byte change; the rest of the record stays.
            records.replace(at + 73, 4, stored.data());
        }
        if (in.remaining() != 0)
            return std::nullopt;
        m_blocks[key].records = records;
        ++config.setOptionsCount;
        // The reply echoes the group byte; wrongStatus adds one, which wraps 255 to 0.
        w.writeU8(config.wrongStatus ? quint8(group + 1) : group);
        return w.data();
    }
    default:
        return std::nullopt;
    }
}

// Fills two ports, a network address, eight register descriptions and a five-entry register map
// whose word2 values equal description ids 10 to 14.
void SimInstrument::fillDemoConfig()
{
    config.uarts = {
        {1, QStringLiteral("COM1"), QStringLiteral("RS-485 (верхний уровень)"), 1, 1},
        {2, QStringLiteral("COM2"), QStringLiteral("RS-232 (сервисный)"), 5, 1},
    };
    // Byte 0 is the lowest, per SimConfig, so the shifts put the four parts in a.b.c.d order.
    config.ip = 192u | 168u << 8 | 0u << 16 | 50u << 24;
    config.mask = 255u | 255u << 8 | 255u << 16 | 0u << 24;
    config.slaveId = 10;

    // Groups first, then the registers that they name.
    const QVector<ModbusParamDescription> descriptions = {
        {1, 0, 0, 0, QStringLiteral("Канал 1"), QString(), QString(), QString()},
        {2, 0, 0, 0, QStringLiteral("Канал 2"), QString(), QString(), QString()},
        {3, 0, 0, 0, QStringLiteral("Прибор"), QString(), QString(), QString()},
        {10, 1, 4, 0, QStringLiteral("Концентрация"), QStringLiteral("float"), QString(), QString()},
        {11, 1, 4, 0, QStringLiteral("Время анализа"), QStringLiteral("uint32"), QString(), QString()},
        {12, 2, 4, 0, QStringLiteral("Концентрация"), QStringLiteral("float"), QString(), QString()},
        {13, 3, 8, 0, QStringLiteral("Слово ошибок"), QStringLiteral("uint64"), QString(), QString()},
        {14, 3, 2, 0, QStringLiteral("Режим"), QStringLiteral("uint16"), QString(), QString()},
    };
    // The descriptions are rebuilt keyed by id, so GetModbusStruct pages through them in id order.
    config.descriptions.clear();
    for (const ModbusParamDescription &d : descriptions)
        config.descriptions.insert(d.id, d);
    config.table = {
        {0, {0, 0, 10}}, {2, {2, 0, 11}}, {4, {4, 0, 12}}, {6, {6, 0, 13}}, {10, {10, 0, 14}},
    };
}
