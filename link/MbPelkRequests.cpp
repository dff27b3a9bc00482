/*
 * Turns each request record into a protocol frame. Every toPdu specialization writes the record's
 * fields into a payload with LeWriter and passes it to frame with the request code and, where
 * there is one, a subcode. List requests write a count byte and then fixed-size entries. That
 * count is capped at the record's MaxCount, and the entries past it are dropped. Operations sent
 * under the SubRequest code carry their real operation as the subcode. ReqSetTime also has an
 * overload that takes the clock value, and the template version feeds it the current local time.
 */
#include "MbPelkPdu.h"

#include "LeWriter.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QObject>

namespace MbPelkPdu {

namespace {

// Sets code, subcode and payload first and calls initData last, so initData sees the finished
// values.
ModbusPelkPdu frame(RequestCode code, SubRequestCode subCode, const QByteArray &payload)
{
    ModbusPelkPdu pdu;
    pdu.pelkCode = code;
    pdu.SubCode = subCode;
    pdu.payload = payload;
    pdu.initData();
    return pdu;
}

// Form for requests without a subcode; it passes NoSubRequest.
ModbusPelkPdu frame(RequestCode code, const QByteArray &payload)
{
    return frame(code, NoSubRequest, payload);
}

// One-byte payload, used by the page and index requests.
QByteArray oneByte(quint8 value)
{
    return QByteArray(1, char(value));
}

// Eight-byte payload holding one signed 64-bit value.
QByteArray oneI64(qint64 value)
{
    LeWriter out(8);
    out.writeI64(value);
    return out.data();
}

// Bytes of one encoded entry, matching the writes in the loops below. A UART is 8 + 30 + 50 + 8 +
// 1 = 97, an option 8 + 60 + 1 + 4 = 73, a limit 8 + 4 + 4 + 1 = 17, and a table entry three
// 16-bit words = 6.
constexpr int UartSize = 97;
constexpr int OptionSize = 73;
constexpr int LimitSize = 17;
constexpr int TableEntrySize = 6;

} // namespace

// Appends with no limit; toPdu applies the MaxCount cap when encoding.
void ReqSetUarts::appendUart(RespGetUarts::Uart uart)
{
    uarts.append(uart);
}

template <> ModbusPelkPdu toPdu<ReqGetUarts>(ReqGetUarts)
{
    return frame(GetUarts, QByteArray());
}

template <> ModbusPelkPdu toPdu<ReqSetUarts>(ReqSetUarts request)
{
    // With 12 ports queued, only the first 10 are sent and the count byte says 10.
    const int count = qMin(request.uarts.size(), ReqSetUarts::MaxCount);
    // Sized for the count byte plus a full set of entries, whatever the actual count.
    LeWriter out(1 + ReqSetUarts::MaxCount * UartSize);
    out.writeU8(quint8(count));
    for (int i = 0; i < count; ++i) {
        const ReqSetUarts::Uart &uart = request.uarts.at(i);
        out.writeI64(uart.id);
        // Text fields take fixed widths of 30 and 50 bytes, which give the 97 bytes of UartSize.
        out.writeText(uart.text.toUtf8(), 30);
        out.writeText(uart.name.toUtf8(), 50);
        out.writeI64(uart.baudCode);
        out.writeU8(uart.slaveId);
    }
    return frame(SetUarts, out.data());
}

template <> ModbusPelkPdu toPdu<ReqSetOptions>(ReqSetOptions request)
{
    const int count = qMin(request.params.size(), ReqSetOptions::MaxCount);
    LeWriter out(2 + ReqSetOptions::MaxCount * OptionSize);
    // Group byte, then count byte, then each entry.
    out.writeU8(request.group);
    out.writeU8(quint8(count));
    for (int i = 0; i < count; ++i) {
        const ReqSetOptions::Param &param = request.params.at(i);
        out.writeI64(param.id);
        out.writeText(param.name.toUtf8(), 60);
        // A type byte precedes the four value bytes. It is 1 for a float made from the double, and
        // 2 otherwise for a 32-bit integer from toInt, which yields 0 for a value that does not
        // convert.
        if (param.value.userType() == QMetaType::Double) {
            out.writeU8(1);
            out.writeFloat(float(param.value.toDouble()));
        } else {
            out.writeU8(2);
            out.writeI32(qint32(param.value.toInt()));
        }
    }
    return frame(SetOptions, out.data());
}

template <> ModbusPelkPdu toPdu<ReqGetInstants>(ReqGetInstants request)
{
    return frame(GetInstants, oneByte(request.page));
}

template <> ModbusPelkPdu toPdu<ReqGetArchStruct>(ReqGetArchStruct request)
{
    LeWriter out(2);
    // Packs both into one byte, sub in the high nibble and type in the low one: sub 2 and type 5
    // give 0x25. Bits of sub above the fourth are lost in the cast to quint8.
    out.writeU8(quint8((request.sub << 4) | (request.type & 0x0F)));
    out.writeU8(request.page);
    return frame(GetArchStruct, out.data());
}

template <> ModbusPelkPdu toPdu<ReqGetArchData>(ReqGetArchData request)
{
    // 1 + 4 + 4 + 8 + 1 = 18 bytes, in the order the fields are written.
    LeWriter out(18);
    out.writeU8(request.type);
    out.writeU32(request.param1);
    out.writeU32(request.param2);
    out.writeI64(request.lastId);
    out.writeU8(request.param3);
    return frame(GetArchData, out.data());
}

template <> ModbusPelkPdu toPdu<ReqGetModbusTable>(ReqGetModbusTable request)
{
    return frame(GetModbusTable, oneByte(request.page));
}

template <> ModbusPelkPdu toPdu<ReqSetModbusTable>(ReqSetModbusTable request)
{
    const int count = qMin(request.params.size(), ReqSetModbusTable::MaxCount);
    LeWriter out(2 + ReqSetModbusTable::MaxCount * TableEntrySize);
    out.writeU8(request.page);
    out.writeU8(quint8(count));
    // QMap iterates keys in ascending order, so the lowest count keys are sent. Because count
    // never exceeds size, the iterator advances with i and never passes the end.
    auto it = request.params.cbegin();
    for (int i = 0; i < count; ++i, ++it) {
        out.writeU16(it->key);
        out.writeU16(it->word1);
        out.writeU16(it->word2);
    }
    return frame(SetModbusTable, out.data());
}

template <> ModbusPelkPdu toPdu<ReqGetAccess>(ReqGetAccess request)
{
    // A 60-byte login field plus the 16-byte MD5 digest make 76.
    LeWriter out(76);
    out.writeText(request.login.toLatin1(), 60);
    out.writeBytes(QCryptographicHash::hash(request.password.toLatin1(), QCryptographicHash::Md5));
    // Access is requested under the SubRequest code with GetAccess as the subcode, as are the
    // valve, mode and range requests below.
    return frame(SubRequest, GetAccess, out.data());
}

template <> ModbusPelkPdu toPdu<ReqSetCanals>(ReqSetCanals request)
{
    // The value goes into byte `index` of the 8; an index past the last byte
    // places it nowhere (and keeps the shift defined).
    const quint64 word = request.index < 8 ? quint64(request.value) << (8 * request.index) : 0;
    // For value 2 and index 3 the word is 0x02000000, that is 2 in the fourth byte.
    LeWriter out(8);
    out.writeU64(word);
    return frame(SubRequest, SetCanals, out.data());
}

template <> ModbusPelkPdu toPdu<ReqSetRegime>(ReqSetRegime request)
{
    return frame(SubRequest, SetRegime, oneI64(request.id));
}

template <> ModbusPelkPdu toPdu<ReqStartRegime>(ReqStartRegime request)
{
    return frame(SubRequest, StartRegime, oneByte(request.mode));
}

template <> ModbusPelkPdu toPdu<ReqStopRegime>(ReqStopRegime)
{
    // Empty payload; the subcode alone says what to do.
    return frame(SubRequest, StopRegime, QByteArray());
}

template <> ModbusPelkPdu toPdu<ReqSetRange>(ReqSetRange request)
{
    return frame(SubRequest, SetRange, oneI64(request.range));
}

template <> ModbusPelkPdu toPdu<ReqGetSettings>(ReqGetSettings request)
{
    return frame(GetSettings, oneByte(request.page));
}

template <> ModbusPelkPdu toPdu<ReqSetSettings>(ReqSetSettings request)
{
    // 1 + 4 + 3 × 8 = 29 bytes. A zero byte and the count 3 precede the three values; these are
    // the same 5 bytes that fromPdu<RespGetSettings> skips.
    LeWriter out(29);
    out.writeU8(0);
    out.writeU32(3); // values that follow
    out.writeI64(request.contractHour);
    out.writeI64(request.reserved);
    out.writeI64(request.startRegimeId);
    return frame(SetSettings, out.data());
}

template <> ModbusPelkPdu toPdu<ReqGetZeroLevel>(ReqGetZeroLevel request)
{
    return frame(GetZeroLevel, oneByte(request.page));
}

template <> ModbusPelkPdu toPdu<ReqSetLimits>(ReqSetLimits request)
{
    const int count = qMin(request.records.size(), ReqSetLimits::MaxCount);
    LeWriter out(2 + ReqSetLimits::MaxCount * LimitSize);
    // The record's header field is not written; this leading byte is always zero.
    out.writeU8(0);
    out.writeU8(quint8(count));
    for (int i = 0; i < count; ++i) {
        const ReqSetLimits::Record &record = request.records.at(i);
        out.writeI64(record.id);
        out.writeFloat(record.low);
        out.writeFloat(record.high);
        out.writeU8(record.flags);
    }
    return frame(SetLimits, out.data());
}

// Takes the date and time fields of localTime and reinterprets them as UTC, so the seconds count
// carries the wall-clock reading rather than the true instant. For example, 12:00 local in any
// zone becomes the seconds of 12:00 UTC. The count is cut to 32 bits and followed by four zero
// bytes.
ModbusPelkPdu toPdu(ReqSetTime, const QDateTime &localTime)
{
    const QDateTime wallClockAsUtc(localTime.date(), localTime.time(), Qt::UTC);
    LeWriter out(8);
    out.writeU32(quint32(wallClockAsUtc.toSecsSinceEpoch()));
    out.writeU32(0);
    return frame(SetTime, out.data());
}

template <> ModbusPelkPdu toPdu<ReqSetTime>(ReqSetTime request)
{
    // Uses the current local time; the overload above accepts any given time.
    return toPdu(request, QDateTime::currentDateTime());
}

template <> ModbusPelkPdu toPdu<ReqGetCRC>(ReqGetCRC)
{
    // GetCRC and GetAdresIP send a single zero byte rather than an empty payload.
    return frame(GetCRC, oneByte(0));
}

template <> ModbusPelkPdu toPdu<ReqGetLastInstantaneous>(ReqGetLastInstantaneous request)
{
    return frame(GetLastInstantaneous, oneByte(request.index));
}

template <> ModbusPelkPdu toPdu<ReqGetAdresIP>(ReqGetAdresIP)
{
    return frame(GetAdresIP, oneByte(0));
}

template <> ModbusPelkPdu toPdu<ReqSetAdresIP>(ReqSetAdresIP request)
{
    // 1 + 4 + 4 + 1 bytes. The zero byte before the address sits where fromPdu<RespGetAdresIP>
    // skips one byte.
    LeWriter out(10);
    out.writeU8(0);
    out.writeU32(request.ip);
    out.writeU32(request.mask);
    out.writeU8(request.slaveId);
    return frame(SetAdresIP, out.data());
}

template <> ModbusPelkPdu toPdu<ReqGetModbusStruct>(ReqGetModbusStruct request)
{
    // Page byte, then the 32-bit id of the last description received: 5 bytes.
    LeWriter out(5);
    out.writeU8(request.page);
    out.writeI32(request.lastId);
    return frame(GetModbusStruct, out.data());
}

template <> ModbusPelkPdu toPdu<ReqGetBlob>(ReqGetBlob request)
{
    // Without a holder there is no header to send.
    const QByteArray header = request.headerHolder
        ? request.headerHolder->property("Header").toByteArray()
        : QByteArray();
    // Code and subCode are sent as given, and the default subCode of -1 is simply cast to
    // SubRequestCode. The header bytes go out unchanged as the payload.
    return frame(request.code, SubRequestCode(request.subCode), header);
}

} // namespace MbPelkPdu
