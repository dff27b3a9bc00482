/*
 * Builds the answers to the live-value requests from SimInstants and SimInstrument::live, and
 * fills a demo odorant analyser. Requests name a page in their first byte (GetArchStruct names an
 * archive type there and the page in its second byte). pageSpan turns the page into an item range,
 * and each answer starts with a head and lists the items in that range. Page 0 of the live-value
 * request advances the drift state, so values and the converter ring move once per full cycle, and
 * tamper may rewrite any finished answer.
 */
#include "SimInstrument.h"

#include "link/LeReader.h"
#include "link/LeWriter.h"

#include <cmath>

// Live values: instant list (4), archive structure (5), live-value pages
// (12), last instantaneous readings (19).

namespace {

// Items [first, first + perPage) of `count`; "more" when any follow.
struct PageSpan
{
    int first = 0;
    int count = 0;
    bool more = false;
};

// perPage is clamped to at least 1 and the start to total, so a page past the end gives count 0
// and no "more". With 20 items and 8 per page, page 2 gives items 16 to 19 without "more", and
// page 3 gives none.
PageSpan pageSpan(int page, int perPage, int total)
{
    PageSpan span;
    perPage = qMax(1, perPage);
    span.first = qMin(total, page * perPage);
    span.count = qMin(perPage, total - span.first);
    span.more = span.first + span.count < total;
    return span;
}

} // namespace

std::optional<QByteArray> SimInstrument::answerInstants(MbPelkPdu::RequestCode code, const QByteArray &payload)
{
    LeReader in(payload);
    // For GetArchStruct the first byte names the archive type and the second the page; for
    // GetLastInstantaneous the first byte is the reading index, and for the other requests it is
    // the page.
    const quint8 first = in.readU8();
    quint8 second = 0;
    if (code == MbPelkPdu::GetArchStruct)
        second = in.readU8();
    if (in.overrun())
        return std::nullopt;

    // What a running instrument reports: values moving a little each cycle.
    const auto valueOf = [this](const SimInstants::Item &item) {
        if (!instants.drift)
            return item.value;
        // The factor stays within 1 ± 0.01, and adding the id shifts the phase, so items move
        // apart rather than in step.
        return item.value * float(1.0 + 0.01 * std::sin(0.7 * instants.driftStep + double(item.id)));
    };
    const auto valueIntOf = [this](const SimInstants::Item &item) {
        // The valve-state instant reports the current valve bits instead of its stored integer.
        if (instants.valveStatesId != 0 && item.id == instants.valveStatesId)
            return qint64(valves.open);
        return item.valueInt;
    };
    // The shared 17-byte head holds a zero byte, the count, "more", the clock, the mode, a zero
    // status and the run state.
    const auto writeLiveHead = [this](LeWriter &w, int count, bool more) {
        w.writeU8(0);
        w.writeU8(quint8(count));
        w.writeU8(more ? 1 : 0);
        w.writeU32(live.clock);
        w.writeI64(live.currentMode);
        w.writeU8(0); // status
        w.writeI8(live.runState);
    };

    LeWriter w;
    switch (code) {
    case MbPelkPdu::GetInstants: {
        // Only listed items are paged, so page numbers count listed items, not all items.
        QVector<SimInstants::Item> listed;
        for (const SimInstants::Item &item : instants.items)
            if (item.listed)
                listed.append(item);
        // Under endlessMore every page returns the first items and claims more.
        PageSpan span = pageSpan(instants.endlessMore ? 0 : first, instants.instantsPerPage, listed.size());
        span.more = span.more || instants.endlessMore;
        writeLiveHead(w, span.count, span.more);
        for (int i = span.first; i < span.first + span.count; ++i) {
            const SimInstants::Item &item = listed.at(i);
            w.writeI64(item.id);
            w.writeU32(item.time);
            w.writeFloat(valueOf(item));
            w.writeI64(valueIntOf(item));
            w.writeText(item.name.toUtf8(), 80);
            w.writeFloat(item.lowLimit);
            w.writeFloat(item.highLimit);
            w.writeU8(item.limitFlags);
        }
        break;
    }
    case MbPelkPdu::GetArchStruct: {
        // Only the low four bits name the type; the high bits of that byte are ignored.
        const int type = first & 0x0F;
        const QVector<SimInstants::ArchParam> params = instants.archStruct.value(type);
        // Type 5 numbers its pages from 1: page 1 is its first span, and page 0 answers an empty
        // page with no "more".
        const int firstPage = type == 5 ? 1 : 0;
        const PageSpan span = second < firstPage ? PageSpan()
                                                 : pageSpan(second - firstPage, instants.archStructPerPage,
                                                            params.size());
        w.writeU8(quint8(type));
        w.writeU8(0);
        w.writeU8(quint8(span.count));
        w.writeU8(span.more ? 1 : 0);
        // Twelve zero bytes end the head, and each parameter carries 80 zero bytes after its id
        // and canal.
        w.writeBytes(QByteArray(12, '\0'));
        for (int i = span.first; i < span.first + span.count; ++i) {
            w.writeI64(params.at(i).id);
            w.writeU8(params.at(i).canal);
            w.writeBytes(QByteArray(80, '\0'));
        }
        break;
    }
    case MbPelkPdu::GetZeroLevel: {
        // Only the request for page 0 advances driftStep, the converter counter and the ring, so
        // one full sweep of pages moves them once.
        if (first == 0 && instants.drift) {
            ++instants.driftStep;
            ++instants.adcCounter;
            // The index wraps from 9 to 0 and always names the slot just written.
            instants.adcIndex = quint8((instants.adcIndex + 1) % 10);
            instants.adcRing[instants.adcIndex] = float(0.52 + 0.03 * std::sin(0.9 * instants.driftStep));
        }
        QVector<SimInstants::Item> rows;
        for (const SimInstants::Item &item : instants.items)
            if (item.live)
                rows.append(item);
        const PageSpan span = pageSpan(first, instants.zeroLevelPerPage, rows.size());
        writeLiveHead(w, span.count, span.more);
        // The ring goes out in storage order, together with the index of its newest sample.
        w.writeU8(instants.adcIndex);
        for (float sample : instants.adcRing)
            w.writeFloat(sample);
        w.writeU16(instants.adcCounter);
        w.writeU64(live.errorWord);
        for (int i = span.first; i < span.first + span.count; ++i) {
            const SimInstants::Item &item = rows.at(i);
            w.writeI64(item.id);
            w.writeU32(item.time);
            w.writeFloat(valueOf(item));
            w.writeI64(valueIntOf(item));
        }
        break;
    }
    case MbPelkPdu::GetLastInstantaneous: {
        // Readings are keyed by the index byte of the request; an unknown index sends only the
        // head and a zero flag.
        const auto reading = instants.lastReadings.constFind(first);
        w.writeU8(0);
        w.writeU32(live.clock);
        if (reading == instants.lastReadings.constEnd()) {
            w.writeU8(0); // no reading: the answer ends here
            break;
        }
        w.writeU8(1);
        w.writeBytes(QByteArray(8, '\0'));
        w.writeU32(reading->time);
        w.writeBytes(QByteArray(12, '\0'));
        w.writeU16(quint16(reading->values.size()));
        for (const SimInstants::LastValue &value : reading->values) {
            w.writeI64(value.id);
            w.writeDouble(value.value);
        }
        break;
    }
    default:
        return std::nullopt;
    }

    QByteArray answer = w.data();
    // tamper runs after the answer is complete; codes that fall to the default branch never reach
    // it.
    if (instants.tamper)
        instants.tamper(code, answer);
    return answer;
}

// An odorant analyser: mercaptan sulphur and odorant in the gas, the odour
// intensity, and the conditions of the sampling line.
void SimInstrument::fillDemoInstants()
{
    // Every demo item is stamped with the current clock, and the two last readings lie 600 and
    // 86400 before it.
    const quint32 now = live.clock;
    instants.items = {
        {2, QStringLiteral("Концентрация меркаптановой серы, мг/м³"), now, 8.47f, 0, 6.0f, 12.0f, 0x81},
        {3, QStringLiteral("Концентрация одоранта, мг/м³"), now, 16.3f, 0, 12.0f, 24.0f, 0x81},
        {4, QStringLiteral("Состояние клапанов"), now, 0.0f, 0, 0.0f, 0.0f, 0},
        {5, QStringLiteral("Расход одоранта, мг/мин"), now, 12.4f, 0, 5.0f, 30.0f, 0x01},
        {6, QStringLiteral("Давление газа, кПа"), now, 101.3f, 0, 90.0f, 600.0f, 0x01},
        {7, QStringLiteral("Влажность, %"), now, 45.0f, 0, 0.0f, 95.0f, 0},
        {8, QStringLiteral("Температура в блоке, °C"), now, 23.5f, 0, 5.0f, 45.0f, 0x81},
        {9, QStringLiteral("Температура колонки, °C"), now, 60.0f, 0, 55.0f, 65.0f, 0x81},
        {10, QStringLiteral("Давление газа-носителя, кПа"), now, 250.0f, 0, 200.0f, 300.0f, 0x01},
        {21, QStringLiteral("Интенсивность запаха, балл"), now, 3.0f, 3, 0.0f, 5.0f, 0},
    };
    // Item 4 reports the valve bits through valueIntOf.
    instants.valveStatesId = 4;
    // Archive type 0 lists seven parameters and type 5 lists two, each given as {id, canal}.
    instants.archStruct = {
        {0, {{2, 1}, {3, 1}, {21, 1}, {5, 0}, {6, 0}, {7, 0}, {8, 0}}},
        {5, {{2, 1}, {3, 1}}},
    };
    instants.lastReadings = {
        {0, {now - 600, {{2, 8.47}, {3, 16.32}, {21, 3.0}}}},
        {1, {now - 86400, {{2, 8.50}, {3, 16.0}}}},
    };
    // The ring is seeded with the same formula the drift step uses, and index 9 names the last
    // slot, so the next cycle writes slot 0.
    for (int i = 0; i < 10; ++i)
        instants.adcRing[i] = float(0.52 + 0.03 * std::sin(0.9 * i));
    instants.adcIndex = 9;
    instants.adcCounter = 10;
    instants.drift = true;
}

QVector<SimInstants::Item> SimInstants::itemsWithLimits(int count)
{
    QVector<Item> items;
    // Ids run from 1 to count; a count of 0 or less gives an empty list.
    for (int id = 1; id <= count; ++id) {
        Item item;
        item.id = id;
        item.name = QStringLiteral("Значение %1").arg(id);
        item.lowLimit = 1;
        item.highLimit = 2;
        item.limitFlags = 0x01;
        items.append(item);
    }
    return items;
}
