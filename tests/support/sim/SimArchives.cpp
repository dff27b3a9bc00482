/*
 * Generates and serves the simulated instrument's archives. fill builds analysis records for types
 * 0, 1, 2, 5 and 8, events for 3 and 4, and chromatograms for 6, taking ids from IdCounter.
 * answerArchives decodes a GetArchData request, and page answers with the records after the last
 * id the program saw, each written by encode. Ids in every list must ascend for page's binary
 * search, and fill keeps them so. The refused, mislabelled and stuck sets change how a type is
 * answered.
 */
#include "SimInstrument.h"

#include "link/LeReader.h"
#include "link/LeWriter.h"

#include <algorithm>
#include <limits>
#include <type_traits>

namespace {

// Payload room of one answer frame: length field and request code come first.
constexpr int MaxPagePayload = QModbusPdu::MaxPelkDataSize - 3;
constexpr int MaxPageRecords = 255; // the count is one byte

// Fixed fields, then a u16 parameter count and one (i64 id, double value) pair per parameter.
void encode(LeWriter &w, const SimArchives::Analiz &r)
{
    w.writeI64(r.id);
    w.writeU8(r.idCanal);
    w.writeI32(r.timeRec);
    w.writeI64(r.flagErr);
    w.writeI16(r.crc);
    w.writeI16(r.countAnaliz);
    w.writeU16(quint16(r.params.size()));
    for (const auto &param : r.params) {
        w.writeI64(param.first);
        w.writeDouble(param.second);
    }
}

void encode(LeWriter &w, const SimArchives::Event &r)
{
    w.writeI64(r.id);
    w.writeI32(r.timeRec);
    w.writeText(r.message.toUtf8(), 80);
    w.writeU16(r.index);
    w.writeU16(r.subIndex);
    w.writeU16(r.idValue);
    w.writeDouble(r.value);
}

// u16 byte length, the UTF-8 bytes, then a zero not counted in the length; "ab" gives 02 00 61 62
// 00.
void writePrefixedText(LeWriter &w, const QString &text)
{
    const QByteArray bytes = text.toUtf8();
    w.writeU16(quint16(bytes.size()));
    w.writeBytes(bytes);
    w.writeU8(0);
}

void encode(LeWriter &w, const SimArchives::Graf &r)
{
    w.writeI64(r.id);
    w.writeI32(r.timeRec);
    // Only the data size goes into the page; addGraf serves the bytes themselves as a block.
    w.writeI32(r.data.size());
    writePrefixedText(w, r.type);
    writePrefixedText(w, r.comment);
}

// stuck makes every answer repeat the records up to lastId instead of moving on.
struct PageRequest
{
    int type = 0;       // the type asked for
    int headType = 0;   // the type the page head names
    qint64 lastId = 0;
    int pageSize = 10;
    bool stuck = false;
};

// One page: the records after lastId (stuck: the last ones up to it), as
// many as the page size and the frame allow; "more" while records remain.
template <typename Record>
QByteArray page(const QVector<Record> &records, const PageRequest &req)
{
    // Finds the first record with an id above lastId.
    const auto after = std::upper_bound(records.cbegin(), records.cend(), req.lastId,
                                        [](qint64 id, const Record &r) { return id < r.id; });
    const int limit = qBound(0, req.pageSize, MaxPageRecords);
    const int afterIndex = int(after - records.cbegin());
    // Ids 1..10, lastId 7, page size 3: afterIndex is 7, so a normal page sends ids 8, 9, 10 and a
    // stuck page sends 5, 6, 7.
    const int first = req.stuck ? qMax(0, afterIndex - limit) : afterIndex;
    const int end = req.stuck ? afterIndex : records.size();
    // Analysis pages carry one more head byte.
    const int headSize = std::is_same<Record, SimArchives::Analiz>::value ? 16 : 15;

    QByteArray body;
    int count = 0;
    int next = first;
    for (; next < end && count < limit; ++next) {
        LeWriter one;
        encode(one, records.at(next));
        // A record that would overflow the frame ends the page, and next < size then sets the more
        // flag.
        if (headSize + body.size() + one.size() > MaxPagePayload)
            break;
        body += one.data();
        ++count;
    }

    LeWriter w(headSize + body.size());
    // An empty page repeats lastId.
    w.writeI64(count ? records.at(first).id : req.lastId); // page id: not read by the program
    // Stuck pages always claim more, so the program keeps asking and gets the same records.
    w.writeU8(req.stuck || next < records.size() ? 1 : 0);
    w.writeU8(quint8(req.headType));
    w.writeU8(quint8(count));
    w.writeI32(count);                                      // page value: not read by the program
    if (headSize == 16)
        w.writeU8(0);                                       // page byte: not read by the program
    w.writeBytes(body);
    return w.data();
}

// Ids 1, 2, 3, ... with a gap after every n-th record.
struct IdCounter
{
    const SimArchives::Plan &plan;
    qint64 id = 0;
    int made = 0;

    // With gapEvery 2 and gapSize 10, the ids are 1, 2, 13, 14, 25; a gapEvery of 0 turns gaps
    // off.
    qint64 next()
    {
        ++id;
        if (plan.gapEvery > 0 && made > 0 && made % plan.gapEvery == 0)
            id += plan.gapSize;
        ++made;
        return id;
    }
};

} // namespace

// The last element holds the highest id because lists ascend; an empty list or unknown type gives
// 0.
qint64 SimArchives::lastIdOf(int type) const
{
    if (analiz.contains(type))
        return analiz.value(type).isEmpty() ? 0 : analiz.value(type).constLast().id;
    if (events.contains(type))
        return events.value(type).isEmpty() ? 0 : events.value(type).constLast().id;
    if (type == 6)
        return grafs.isEmpty() ? 0 : grafs.constLast().id;
    return 0;
}

int SimArchives::countOf(int type) const
{
    if (type == 6)
        return grafs.size();
    // A missing type reads as an empty list, so an unknown type counts 0.
    return analiz.value(type).size() + events.value(type).size();
}

void SimArchives::addGraf(SimInstrument &instrument, const Graf &graf)
{
    instrument.archives.grafs.append(graf);
    // Also registers the chromatogram bytes with setBlock under GetArchData, 7 and the graf's id.
    instrument.setBlock(MbPelkPdu::GetArchData, 7, graf.id, {1, graf.data});
}

void SimArchives::fill(SimInstrument &instrument, const Plan &plan)
{
    SimArchives &a = instrument.archives;
    a.analiz.clear();
    a.events.clear();
    a.grafs.clear();
    const qint32 start = 1765000000;
    // Runs across every type and record, so NaN spacing carries over between archives.
    int valueNo = 0;

    for (int type : {0, 1, 2, 5, 8}) {
        QVector<Analiz> &list = a.analiz[type];
        IdCounter ids{plan};
        const int count = plan.counts.value(type, plan.count);
        // Step in seconds: 86400 for type 1, 3600 for type 2, 60 otherwise; times follow the ids,
        // so id gaps become time gaps.
        const int step = type == 1 ? 86400 : type == 2 ? 3600 : 60;
        for (int i = 0; i < count; ++i) {
            Analiz r;
            r.id = ids.next();
            r.idCanal = quint8(r.id % 4 + 1);
            r.timeRec = qint32(start + r.id * step);
            r.flagErr = r.id % 7 == 0 ? 0x10 : 0;
            r.crc = qint16(r.id * 3001);       // also values above 0x7FFF
            r.countAnaliz = qint16(r.id % 300 + 1);
            for (int p = 0; p < plan.params; ++p) {
                ++valueNo;
                const bool nan = plan.nanEvery > 0 && valueNo % plan.nanEvery == 0;
                const double value = nan ? std::numeric_limits<double>::quiet_NaN()
                                         : type * 1000.0 + double(r.id) * 0.25 + p / 8.0;
                r.params.append({qint64(101 + p), value});
            }
            list.append(r);
        }
    }

    for (int type : {3, 4}) {
        QVector<Event> &list = a.events[type];
        IdCounter ids{plan};
        const int count = plan.counts.value(type, plan.count);
        for (int i = 0; i < count; ++i) {
            Event r;
            r.id = ids.next();
            r.timeRec = qint32(start + r.id * 97);
            r.message = (type == 3 ? QStringLiteral("Авария %1") : QStringLiteral("Вмешательство %1")).arg(r.id);
            r.index = quint16(r.id % 50);
            r.subIndex = quint16(r.id % 3);
            r.idValue = quint16(40000 + r.id % 1000); // above the signed 16-bit range
            r.value = double(r.id) / 16.0;
            list.append(r);
        }
    }

    IdCounter ids{plan};
    const int grafCount = plan.counts.value(6, plan.count);
    for (int i = 0; i < grafCount; ++i) {
        Graf g;
        g.id = ids.next();
        g.timeRec = qint32(start + g.id * 1200);
        g.type = QStringLiteral("Хроматограмма");
        g.comment = QStringLiteral("Канал %1").arg(g.id % 4 + 1);
        // Sizes run from 1 to grafMaxSize; with a maximum of 100, id 3 gives 111 % 100 + 1 = 12
        // bytes. qMax keeps the modulus from being zero.
        const int size = 1 + int((g.id * 37) % qMax(1, plan.grafMaxSize));
        g.data.resize(size);
        for (int b = 0; b < size; ++b)
            g.data[b] = char((g.id * 13 + b * 7) & 0xFF);
        addGraf(instrument, g);
    }
}

// Archive pages.
std::optional<QByteArray> SimInstrument::answerArchives(MbPelkPdu::RequestCode code, qint8, const QByteArray &payload)
{
    if (code != MbPelkPdu::GetArchData)
        return std::nullopt;
    LeReader in(payload);
    PageRequest req;
    req.type = in.readU8();
    in.readU32(); // param1
    in.readU32(); // param2
    req.lastId = in.readI64();
    in.readU8();  // param3
    // The request must be exactly 18 bytes (1 + 4 + 4 + 8 + 1); short or longer payloads and
    // refused types get no answer.
    if (in.overrun() || in.remaining() != 0 || archives.refused.contains(req.type))
        return std::nullopt;
    // A mislabelled type answers with another type's number in the head.
    req.headType = archives.mislabelled.value(req.type, req.type);
    req.pageSize = archives.pageSizeOf(req.type);
    req.stuck = archives.stuck.contains(req.type);

    switch (req.type) {
    case 0:
    case 1:
    case 2:
    case 5:
    case 8:
        return page(archives.analiz.value(req.type), req);
    case 3:
    case 4:
        return page(archives.events.value(req.type), req);
    case 6:
        return page(archives.grafs, req);
    default:
        return std::nullopt;
    }
}

void SimInstrument::fillDemoArchives()
{
    SimArchives::Plan plan;
    plan.count = 300;
    // Chromatograms 40, type 8 20, every other type 300 records; a gap after every 50th id and a
    // NaN at every 97th value.
    plan.counts = {{6, 40}, {8, 20}};
    plan.gapEvery = 50;
    plan.nanEvery = 97;
    SimArchives::fill(*this, plan);
}
