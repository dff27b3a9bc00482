/*
 * Parses the instrument's answer frames into the response records. Each fromPdu specialization
 * first runs checkAnswer against the expected request code and subcode, then reads the payload
 * with LeReader. The parsers read fields and test the reader's overrun flag afterwards, so loops
 * stop on it, and one check at the end turns a short payload into the truncated() message. The
 * result is an empty string on success or a translated reason on failure. The paged Modbus table
 * and structure answers start from the caller's record so that successive pages merge. The archive
 * answers share a head read by readArchHead, which also rejects archive types the parser does not
 * handle.
 */
#include "MbPelkPdu.h"

#include "LeReader.h"

#include <QCoreApplication>

#include <algorithm>
#include <initializer_list>

namespace MbPelkPdu {

namespace {

// Every parser decodes into a copy and stores it only when the whole answer
// was there, so a failed decode leaves the caller's record as it was.

QString checkAnswer(const ModbusPelkPdu *pdu, const void *record, RequestCode code,
                    SubRequestCode subCode = NoSubRequest)
{
    // Checks run from missing input down to the finest detail, so the message names the first
    // mismatch; an empty string means the frame answers this request.
    if (!pdu || !record)
        return QCoreApplication::translate("MbPelkPdu", "Нет ответа для разбора.");
    // The function code must be PelkFrame; a wrong one is shown as two hex digits.
    if (pdu->rawFunctionCode() != QModbusPdu::PelkFrame)
        return QCoreApplication::translate("MbPelkPdu", "Неверный код функции 0x%1 в ответе, ожидался 0x41.")
            .arg(pdu->rawFunctionCode(), 2, 16, QLatin1Char('0'));
    if (pdu->pelkCode == NoRequest)
        return QCoreApplication::translate("MbPelkPdu", "В ответе нет кода запроса.");
    if (pdu->pelkCode != code)
        return QCoreApplication::translate("MbPelkPdu", "Неверный код запроса %1 в ответе, ожидался %2.")
            .arg(int(pdu->pelkCode))
            .arg(int(code));
    // The subcode is compared only when the caller asks for one; access answers, for example, must
    // come as SubRequest with GetAccess.
    if (subCode != NoSubRequest && pdu->SubCode != subCode)
        return QCoreApplication::translate("MbPelkPdu", "Неверный подкод %1 в ответе на запрос %2, ожидался %3.")
            .arg(int(pdu->SubCode))
            .arg(int(code))
            .arg(int(subCode));
    return QString();
}

QString truncated(const ModbusPelkPdu &pdu)
{
    // The message names the request code and the payload's byte count.
    return QCoreApplication::translate("MbPelkPdu", "Ответ на запрос %1 короче, чем объявляет его содержимое (%2 байт данных).")
        .arg(int(pdu.pelkCode))
        .arg(pdu.payload.size());
}

// A 16-bit checksum as the instrument shows it: 0x1A2B is 01A2BH.
QString checksumText(quint16 crc)
{
    // Four zero-padded hex digits with a leading 0 and trailing H, then uppercased: 0xABC gives
    // "00ABCH".
    return QStringLiteral("0%1H").arg(crc, 4, 16, QLatin1Char('0')).toUpper();
}

// Serial numbers from 1231000 on have 8 digits, older ones 7.
QString serialText(quint64 serial)
{
    // The width only pads: 42 gives "0000042", 1231000 gives "01231000", and a number with more
    // digits prints in full.
    const int digits = serial < 1231000 ? 7 : 8;
    return QStringLiteral("%1").arg(serial, digits, 10, QLatin1Char('0'));
}

// Room for at most `count` records, but no more than the bytes left could
// hold, so a wrong count cannot make a large allocation.
int roomFor(int count, const LeReader &in, int minRecordSize)
{
    // With count 200, 500 bytes left and a record size of 97, this gives 5. Only the reservation
    // is bounded; the loops still run to count until the reader overruns.
    return qMin(count, in.remaining() / minRecordSize);
}

const QString ArchTypeError = QStringLiteral("Ошибка типа архива");

// Fields shared by archive pages. count drives the record loop and is not stored in the page.
struct ArchHead
{
    qint64 pageId = 0;
    bool more = false;
    quint8 type = 0;
    int count = 0;
    qint32 pageValue = 0;
};

// The head shared by the archive pages; a page of a type that the parser
// does not take is refused before anything else is read.
QString readArchHead(const ModbusPelkPdu &pdu, LeReader &in, ArchHead &head,
                     std::initializer_list<quint8> types)
{
    // Reads pageId, the more flag and the type in that order. The overrun test comes before the
    // type test, so a short frame reports truncation rather than a wrong type.
    head.pageId = in.readI64();
    head.more = in.readU8() != 0;
    head.type = in.readU8();
    if (in.overrun())
        return truncated(pdu);
    if (std::find(types.begin(), types.end(), head.type) == types.end())
        return ArchTypeError;
    // count and pageValue are not checked here; a short frame is caught by the caller's loop and
    // its final overrun check.
    head.count = in.readU8();
    head.pageValue = in.readI32();
    return QString();
}

template <typename Page>
void storeHead(Page &page, const ArchHead &head)
{
    // Copies every head field except count, since the page's record vector holds the records
    // themselves.
    page.pageId = head.pageId;
    page.more = head.more;
    page.type = head.type;
    page.pageValue = head.pageValue;
}

// Fixed bytes of one record, used only to bound reservations. A script is 8 + 60 + 2, an analysis
// record's fixed part 8 + 1 + 4 + 8 + 2 + 2 + 2 = 27, a parameter 8 + 8, and an alarm 8 + 4 + 80 +
// 2 + 2 + 2 + 8 = 106.
constexpr int ScriptSize = 70;
constexpr int UartSize = 97;
constexpr int AnalizMinSize = 27;
constexpr int AnalizParamSize = 16;
constexpr int AlarmSize = 106;
constexpr int GrafMinSize = 22;

} // namespace

template <> QString fromPdu<RespGetCrc>(const ModbusPelkPdu *pdu, RespGetCrc *record)
{
    const QString err = checkAnswer(pdu, record, GetCRC);
    if (!err.isEmpty())
        return err;
    LeReader in(pdu->payload);
    RespGetCrc out;
    // Fixed part before the scripts: three bytes, an 8-byte serial, a 32-byte model, two version
    // words, a 40-byte date and the checksum.
    out.byte0 = in.readU8();
    out.scriptCount = in.readU8();
    out.byte2 = in.readU8();
    out.serial = serialText(in.readU64());
    out.model = in.readText(32);
    out.version = in.readU16();
    out.subVersion = in.readU16();
    out.date = in.readText(40);
    out.crc = checksumText(in.readU16());
    out.scripts.reserve(roomFor(out.scriptCount, in, ScriptSize));
    // Stops at the first overrun, so a wrong scriptCount cannot keep appending records built from
    // absent data.
    for (int i = 0; i < out.scriptCount && !in.overrun(); ++i) {
        RespGetCrc::Script script;
        script.id = in.readI64();
        script.name = in.readText(60);
        script.crc = checksumText(in.readU16());
        out.scripts.append(script);
    }
    if (in.overrun())
        return truncated(*pdu);
    *record = std::move(out);
    return QString();
}

template <> QString fromPdu<RespGetAccess>(const ModbusPelkPdu *pdu, RespGetAccess *record)
{
    const QString err = checkAnswer(pdu, record, SubRequest, GetAccess);
    if (!err.isEmpty())
        return err;
    LeReader in(pdu->payload);
    // Rights come from one 64-bit word; only that member of the record is written, and only after
    // a full read.
    const AccessRights rights(in.readU64());
    if (in.overrun())
        return truncated(*pdu);
    record->rights = rights;
    return QString();
}

template <> QString fromPdu<RespGetUarts>(const ModbusPelkPdu *pdu, RespGetUarts *record)
{
    const QString err = checkAnswer(pdu, record, GetUarts);
    if (!err.isEmpty())
        return err;
    LeReader in(pdu->payload);
    // A count byte, then 97-byte records in the same layout that ReqSetUarts writes.
    const int count = in.readU8();
    QVector<RespGetUarts::Uart> uarts;
    uarts.reserve(roomFor(count, in, UartSize));
    for (int i = 0; i < count && !in.overrun(); ++i) {
        RespGetUarts::Uart uart;
        uart.id = in.readI64();
        uart.text = in.readText(30);
        uart.name = in.readText(50);
        uart.baudCode = in.readI64();
        uart.slaveId = in.readU8();
        uarts.append(uart);
    }
    if (in.overrun())
        return truncated(*pdu);
    record->uarts = std::move(uarts);
    return QString();
}

template <> QString fromPdu<RespGetAdresIP>(const ModbusPelkPdu *pdu, RespGetAdresIP *record)
{
    const QString err = checkAnswer(pdu, record, GetAdresIP);
    if (!err.isEmpty())
        return err;
    LeReader in(pdu->payload);
    RespGetAdresIP out;
    // Skips one leading byte, the position of the zero byte that ReqSetAdresIP writes before the
    // address.
    in.skip(1);
    out.ip = in.readU32();
    out.mask = in.readU32();
    out.slaveId = in.readU8();
    if (in.overrun())
        return truncated(*pdu);
    *record = out;
    return QString();
}

template <> QString fromPdu<RespGetSettings>(const ModbusPelkPdu *pdu, RespGetSettings *record)
{
    const QString err = checkAnswer(pdu, record, GetSettings);
    if (!err.isEmpty())
        return err;
    LeReader in(pdu->payload);
    RespGetSettings out;
    // Skips 5 bytes: the zero byte and 32-bit count that ReqSetSettings writes ahead of the three
    // values.
    in.skip(5);
    out.contractHour = in.readI64();
    out.reserved = in.readI64();
    out.startRegimeId = in.readI64();
    if (in.overrun())
        return truncated(*pdu);
    *record = out;
    return QString();
}

template <> QString fromPdu<RespSetOptions>(const ModbusPelkPdu *pdu, RespSetOptions *record)
{
    const QString err = checkAnswer(pdu, record, SetOptions);
    if (!err.isEmpty())
        return err;
    LeReader in(pdu->payload);
    // Only the status byte is taken; what its value means is left to the caller.
    const quint8 status = in.readU8();
    if (in.overrun())
        return truncated(*pdu);
    record->status = status;
    return QString();
}

template <> QString fromPdu<RespSetModbusTable>(const ModbusPelkPdu *pdu, RespSetModbusTable *record)
{
    const QString err = checkAnswer(pdu, record, SetModbusTable);
    if (!err.isEmpty())
        return err;
    LeReader in(pdu->payload);
    const quint8 status = in.readU8();
    if (in.overrun())
        return truncated(*pdu);
    record->status = status;
    return QString();
}

template <> QString fromPdu<RespGetModbusTable>(const ModbusPelkPdu *pdu, RespGetModbusTable *record)
{
    const QString err = checkAnswer(pdu, record, GetModbusTable);
    if (!err.isEmpty())
        return err;
    LeReader in(pdu->payload);
    // Starts from the caller's record, so entries from earlier pages stay and an entry with a
    // known key replaces the old one. page and more are overwritten by this page.
    RespGetModbusTable out = *record;
    out.page = in.readU8();
    const int count = in.readU8();
    out.more = in.readU8();
    // Bytes 3 to 6 are the instrument's own; they matter only as the place
    // where the entries begin.
    if (count > 0)
        in.skip(4);
    // Each entry is three 16-bit words, keyed by the first.
    for (int i = 0; i < count && !in.overrun(); ++i) {
        ModbusParam param;
        param.key = in.readU16();
        param.word1 = in.readU16();
        param.word2 = in.readU16();
        out.params.insert(param.key, param);
    }
    if (in.overrun())
        return truncated(*pdu);
    *record = std::move(out);
    return QString();
}

template <> QString fromPdu<RespGetModbusStruct>(const ModbusPelkPdu *pdu, RespGetModbusStruct *record)
{
    const QString err = checkAnswer(pdu, record, GetModbusStruct);
    if (!err.isEmpty())
        return err;
    LeReader in(pdu->payload);
    // Merges by id the same way, with no skipped block. Each description is three 32-bit values
    // and a flag byte, followed by four length-prefixed texts.
    RespGetModbusStruct out = *record;
    out.page = in.readU8();
    const int count = in.readU8();
    out.more = in.readU8();
    for (int i = 0; i < count && !in.overrun(); ++i) {
        ModbusParamDescription description;
        description.id = in.readI32();
        description.value1 = in.readI32();
        description.value2 = in.readI32();
        description.flags = in.readU8();
        description.text1 = in.readPrefixedText();
        description.text2 = in.readPrefixedText();
        description.text3 = in.readPrefixedText();
        description.text4 = in.readPrefixedText();
        out.descriptions.insert(description.id, description);
    }
    if (in.overrun())
        return truncated(*pdu);
    *record = std::move(out);
    return QString();
}

template <> QString fromPdu<RespGetArchAnaliz>(const ModbusPelkPdu *pdu, RespGetArchAnaliz *record)
{
    QString err = checkAnswer(pdu, record, GetArchData);
    if (!err.isEmpty())
        return err;
    LeReader in(pdu->payload);
    ArchHead head;
    // Types 0, 1, 2 and 5 are analysis pages; any other type returns ArchTypeError and leaves the
    // record unchanged.
    err = readArchHead(*pdu, in, head, {0, 1, 2, 5});
    if (!err.isEmpty())
        return err;
    RespGetArchAnaliz out;
    storeHead(out, head);
    // Of the three archive parsers, only this one reads a byte after the common head.
    out.pageByte = in.readU8();
    out.records.reserve(roomFor(head.count, in, AnalizMinSize));
    for (int i = 0; i < head.count && !in.overrun(); ++i) {
        RespGetArchAnaliz::Record rec;
        rec.id = in.readI64();
        rec.idCanal = in.readU8();
        rec.timeRec = in.readI32();
        rec.flagErr = in.readI64();
        rec.crc = in.readI16();
        rec.countAnaliz = in.readI16();
        // Each record has its own value count, whose reservation is bounded the same way.
        const int valueCount = in.readU16();
        rec.params.reserve(roomFor(valueCount, in, AnalizParamSize));
        for (int j = 0; j < valueCount && !in.overrun(); ++j) {
            RespGetArchAnaliz::Param param;
            param.idParam = in.readI64();
            param.valueReal = in.readDouble();
            rec.params.append(param);
        }
        // A record is appended even if its values ran short; the final overrun check then discards
        // the whole page.
        out.records.append(rec);
    }
    if (in.overrun())
        return truncated(*pdu);
    *record = std::move(out);
    return QString();
}

template <> QString fromPdu<RespGetArchAlarm>(const ModbusPelkPdu *pdu, RespGetArchAlarm *record)
{
    QString err = checkAnswer(pdu, record, GetArchData);
    if (!err.isEmpty())
        return err;
    LeReader in(pdu->payload);
    ArchHead head;
    // Only types 3 and 4 are alarm pages.
    err = readArchHead(*pdu, in, head, {3, 4});
    if (!err.isEmpty())
        return err;
    RespGetArchAlarm out;
    storeHead(out, head);
    out.records.reserve(roomFor(head.count, in, AlarmSize));
    for (int i = 0; i < head.count && !in.overrun(); ++i) {
        RespGetArchAlarm::Record rec;
        rec.id = in.readI64();
        rec.timeRec = in.readI32();
        // The message is a fixed 80-byte text field.
        rec.message = in.readText(80);
        rec.index = in.readU16();
        rec.subIndex = in.readU16();
        rec.idValue = in.readU16();
        rec.value = in.readDouble();
        out.records.append(rec);
    }
    if (in.overrun())
        return truncated(*pdu);
    *record = std::move(out);
    return QString();
}

template <> QString fromPdu<RespGetArchGraf>(const ModbusPelkPdu *pdu, RespGetArchGraf *record)
{
    QString err = checkAnswer(pdu, record, GetArchData);
    if (!err.isEmpty())
        return err;
    LeReader in(pdu->payload);
    ArchHead head;
    // Only type 6 is a graph page.
    err = readArchHead(*pdu, in, head, {6});
    if (!err.isEmpty())
        return err;
    RespGetArchGraf out;
    storeHead(out, head);
    out.records.reserve(roomFor(head.count, in, GrafMinSize));
    for (int i = 0; i < head.count && !in.overrun(); ++i) {
        RespGetArchGraf::Record rec;
        rec.id = in.readI64();
        rec.timeRec = in.readI32();
        rec.dataSize = in.readI32();
        // Two length-prefixed texts, so these records have no fixed size.
        rec.type = in.readPrefixedText();
        rec.comment = in.readPrefixedText();
        out.records.append(rec);
    }
    if (in.overrun())
        return truncated(*pdu);
    *record = std::move(out);
    return QString();
}

} // namespace MbPelkPdu
