/*
 * Turns one instant-list answer into an InstantsPage. The frame and answer code are checked first,
 * then the size against the count byte, and only then is the whole page read into a local copy
 * that replaces the caller's at the end, so a rejected answer leaves it untouched.
 */
#include "InstantsPage.h"

#include "link/LeReader.h"
#include "link/MbPelkCodes.h"
#include "link/ModbusPelkPdu.h"

namespace {

constexpr int NameWidth = 80;

} // namespace

QString InstantsPage::decode(const ModbusPelkPdu *pdu, InstantsPage *page)
{
    if (!pdu)
        return tr("Неверный ответ прибора: ответа нет.");
    if (pdu->rawFunctionCode() != QModbusPdu::PelkFrame || pdu->pelkCode != MbPelkPdu::GetInstants)
        return tr("Неверный ответ прибора: код %1 в ответе на запрос %2.")
            .arg(int(pdu->pelkCode))
            .arg(int(MbPelkPdu::GetInstants));
    const QByteArray &payload = pdu->payload;
    // The count is payload byte 1, or 0 when the payload is shorter than two bytes; three records
    // need 17 + 3 × 113 = 356 bytes.
    const int count = payload.size() > 1 ? quint8(payload.at(1)) : 0;
    const int needed = HeadSize + count * RecordSize;
    if (payload.size() < needed)
        return tr("Неверный ответ прибора: в ответе на запрос %1 %2 байт, ожидалось не меньше %3.")
            .arg(int(MbPelkPdu::GetInstants))
            .arg(payload.size())
            .arg(needed);

    InstantsPage read;
    LeReader in(payload);
    // Bytes 0 and 1 are passed over; byte 1 is the count already taken above.
    in.skip(2);
    read.more = in.readU8() != 0;
    read.deviceTime = in.readU32();
    read.currentMode = in.readI64();
    in.skip(1); // status
    read.runState = in.readI8();
    read.records.reserve(count);
    for (int i = 0; i < count; ++i) {
        Record record;
        record.id = in.readI64();
        record.curTime = in.readU32();
        record.rawValue = in.readFloat();
        record.valueInt = in.readI64();
        record.name = in.readText(NameWidth);
        record.lowLimit = in.readFloat();
        record.highLimit = in.readFloat();
        record.limitFlags = in.readU8();
        read.records.append(record);
    }
    *page = read;
    return QString();
}
