/*
 * Table-driven QtTest checks for MbPelkPdu::fromPdu across twelve response record types, including
 * how each type decodes and how it refuses bad answers. Each row names a record type, an optional
 * earlier answer decoded into the same record, a function code, the answer's data, the expected
 * error and the expected record text. decode() looks up a per-type decoder, runs the earlier
 * answer and then the one under test, and compares a text dump of the record. Refused answers must
 * leave the record exactly as it was before. errorTexts() pins the exact Russian messages and
 * their English translations, and nullArguments() covers null pointers.
 */
#include "link/MbPelkPdu.h"

#include "PelkTestBytes.h"

#include <QtTest>

using namespace PelkTestBytes;
namespace Pdu = MbPelkPdu;

namespace {

// Records as text, so that one table covers every record type.

QString quoted(const QString &text)
{
    // The quotes keep empty texts visible as "" and show where a text with spaces ends, so both
    // can be checked in one string.
    return QLatin1Char('"') + text + QLatin1Char('"');
}

// Serial and crc are passed to the string-taking arg overload, so the decoder stores them already
// as text. The rows show a serial of 42 as "0000042" and a crc of 0x00FF as "000FFH".
QString dump(const Pdu::RespGetCrc &r)
{
    // Each chained arg fills the lowest remaining placeholder. With version 3 and subVersion 12,
    // "%6.%7" becomes "3.12".
    QString text = QStringLiteral("%1 %2 %3 serial=%4 model=%5 version=%6.%7 date=%8 crc=%9")
                       .arg(r.byte0)
                       .arg(r.scriptCount)
                       .arg(r.byte2)
                       .arg(r.serial, quoted(r.model))
                       .arg(r.version)
                       .arg(r.subVersion)
                       .arg(quoted(r.date), r.crc);
    // Scripts follow the header in the order they were decoded, one bracket each.
    for (const Pdu::RespGetCrc::Script &s : r.scripts)
        text += QStringLiteral(" [%1 %2 %3]").arg(s.id).arg(quoted(s.name), s.crc);
    return text;
}

// The hex value shows the raw rights word, and the bits string shows what has() reports for five
// rights in a fixed order. For example, 0x5B gives "11111" and 0x8000000000000012 gives "01010".
QString dump(const Pdu::RespGetAccess &r)
{
    QString bits;
    for (AccessRights::Right right : {AccessRights::Users, AccessRights::Options, AccessRights::SetTime,
                                      AccessRights::Control, AccessRights::FirmwareUpdate})
        bits += r.rights.has(right) ? QLatin1Char('1') : QLatin1Char('0');
    // Width 16 in base 16 with '0' fill gives lowercase hex padded to sixteen digits, so 0x5B
    // prints as "000000000000005b".
    return QStringLiteral("%1 %2").arg(r.rights.value(), 16, 16, QLatin1Char('0')).arg(bits);
}

QString dump(const Pdu::RespGetUarts &r)
{
    QStringList ports;
    for (const Pdu::RespGetUarts::Uart &u : r.uarts)
        ports << QStringLiteral("[%1 %2 %3 %4 %5]").arg(u.id).arg(quoted(u.text), quoted(u.name)).arg(u.baudCode).arg(u.slaveId);
    return ports.join(QLatin1Char(' '));
}

QString dump(const Pdu::RespGetAdresIP &r)
{
    // Both addresses print as eight zero-padded hex digits. The slave id prints in decimal.
    return QStringLiteral("%1 %2 %3").arg(r.ip, 8, 16, QLatin1Char('0')).arg(r.mask, 8, 16, QLatin1Char('0')).arg(r.slaveId);
}

QString dump(const Pdu::RespGetSettings &r)
{
    return QStringLiteral("%1 %2 %3").arg(r.contractHour).arg(r.reserved).arg(r.startRegimeId);
}

QString dump(const Pdu::RespSetOptions &r) { return QString::number(r.status); }
QString dump(const Pdu::RespSetModbusTable &r) { return QString::number(r.status); }

// The expected texts list entries by ascending key (5 before 16), whatever order the pages sent
// them in. The dump also prints each entry's own key, so the row can check that the map key
// matches it.
QString dump(const Pdu::RespGetModbusTable &r)
{
    QString text = QStringLiteral("page=%1 more=%2").arg(r.page).arg(r.more);
    for (auto it = r.params.cbegin(); it != r.params.cend(); ++it)
        text += QStringLiteral(" %1:[%2 %3 %4]").arg(it.key()).arg(it->key).arg(it->word1).arg(it->word2);
    return text;
}

QString dump(const Pdu::RespGetModbusStruct &r)
{
    QString text = QStringLiteral("page=%1 more=%2").arg(r.page).arg(r.more);
    for (auto it = r.descriptions.cbegin(); it != r.descriptions.cend(); ++it)
        text += QStringLiteral(" %1:[%2 %3 %4 %5 %6 %7 %8 %9]")
                    .arg(it.key())
                    .arg(it->id)
                    .arg(it->value1)
                    .arg(it->value2)
                    .arg(it->flags)
                    .arg(quoted(it->text1), quoted(it->text2), quoted(it->text3), quoted(it->text4));
    return text;
}

// Shared by the three archive records, which all carry pageId, more, type and pageValue.
template <typename Page>
QString headText(const Page &r)
{
    return QStringLiteral("page=%1 more=%2 type=%3 value=%4").arg(r.pageId).arg(r.more).arg(r.type).arg(r.pageValue);
}

// The records keep their sent order. Each record's parameters appear as id=value inside its
// bracket.
QString dump(const Pdu::RespGetArchAnaliz &r)
{
    QString text = headText(r) + QStringLiteral(" byte=%1").arg(r.pageByte);
    for (const Pdu::RespGetArchAnaliz::Record &rec : r.records) {
        text += QStringLiteral(" [%1 %2 %3 %4 %5 %6")
                    .arg(rec.id)
                    .arg(rec.idCanal)
                    .arg(rec.timeRec)
                    .arg(rec.flagErr)
                    .arg(rec.crc)
                    .arg(rec.countAnaliz);
        for (const Pdu::RespGetArchAnaliz::Param &p : rec.params)
            text += QStringLiteral(" %1=%2").arg(p.idParam).arg(p.valueReal);
        text += QLatin1Char(']');
    }
    return text;
}

QString dump(const Pdu::RespGetArchAlarm &r)
{
    QString text = headText(r);
    for (const Pdu::RespGetArchAlarm::Record &rec : r.records)
        text += QStringLiteral(" [%1 %2 %3 %4 %5 %6 %7]")
                    .arg(rec.id)
                    .arg(rec.timeRec)
                    .arg(quoted(rec.message))
                    .arg(rec.index)
                    .arg(rec.subIndex)
                    .arg(rec.idValue)
                    .arg(rec.value);
    return text;
}

QString dump(const Pdu::RespGetArchGraf &r)
{
    QString text = headText(r);
    for (const Pdu::RespGetArchGraf::Record &rec : r.records)
        text += QStringLiteral(" [%1 %2 %3 %4 %5]")
                    .arg(rec.id)
                    .arg(rec.timeRec)
                    .arg(rec.dataSize)
                    .arg(quoted(rec.type), quoted(rec.comment));
    return text;
}

// Holds everything decode() compares, as text, so one decoder signature serves every record type.
struct Decoded
{
    QString priorError; // of the answer decoded first, if any
    QString before;     // the record before the answer under test
    // Empty on success, otherwise the message fromPdu returned for the answer under test.
    QString error;
    QString after;
};

// Casting the int to FunctionCode lets rows pass codes such as 0 or the exception code 0xC1, which
// the decoder must refuse.
ModbusPelkPdu received(int functionCode, const QByteArray &data)
{
    return ModbusPelkPdu(QModbusResponse(QModbusPdu::FunctionCode(functionCode), data));
}

// The earlier answer is always decoded with function code 0x41, whatever the row's code is. The
// before text is captured after it, so a refused answer can be checked against the state the
// earlier answer left behind.
template <typename Record>
Decoded decodeAs(const QByteArray &prior, const ModbusPelkPdu &pdu)
{
    Decoded d;
    Record record;
    if (!prior.isEmpty()) {
        const ModbusPelkPdu first = received(0x41, prior);
        d.priorError = Pdu::fromPdu(&first, &record);
    }
    d.before = dump(record);
    d.error = Pdu::fromPdu(&pdu, &record);
    d.after = dump(record);
    return d;
}

using Decoder = Decoded (*)(const QByteArray &, const ModbusPelkPdu &);

// The table is built once. An unknown name gives a null decoder through QHash::value, and decode()
// checks for that.
Decoder decoderFor(const QString &name)
{
    static const QHash<QString, Decoder> decoders = {
        {QStringLiteral("RespGetCrc"), decodeAs<Pdu::RespGetCrc>},
        {QStringLiteral("RespGetAccess"), decodeAs<Pdu::RespGetAccess>},
        {QStringLiteral("RespGetUarts"), decodeAs<Pdu::RespGetUarts>},
        {QStringLiteral("RespGetAdresIP"), decodeAs<Pdu::RespGetAdresIP>},
        {QStringLiteral("RespGetSettings"), decodeAs<Pdu::RespGetSettings>},
        {QStringLiteral("RespSetOptions"), decodeAs<Pdu::RespSetOptions>},
        {QStringLiteral("RespSetModbusTable"), decodeAs<Pdu::RespSetModbusTable>},
        {QStringLiteral("RespGetModbusTable"), decodeAs<Pdu::RespGetModbusTable>},
        {QStringLiteral("RespGetModbusStruct"), decodeAs<Pdu::RespGetModbusStruct>},
        {QStringLiteral("RespGetArchAnaliz"), decodeAs<Pdu::RespGetArchAnaliz>},
        {QStringLiteral("RespGetArchAlarm"), decodeAs<Pdu::RespGetArchAlarm>},
        {QStringLiteral("RespGetArchGraf"), decodeAs<Pdu::RespGetArchGraf>},
    };
    // Returns a null function pointer when the name is not in the table.
    return decoders.value(name);
}

// Compared verbatim, unlike the two markers below, which decode() matches by message shape.
const QString ArchTypeError = QStringLiteral("Ошибка типа архива");
// Refused for its length, or as an answer to something else (the row's
// fixture must be right up to the check that its name is about).
const QString Truncated = QStringLiteral("<truncated>");
// Neither marker is a message the decoder produces. Both are recognised in decode() by their
// wording.
const QString WrongAnswer = QStringLiteral("<wrong answer>");

// Identification payload without scripts.
QByteArray crcHead(quint8 scripts, quint64 serial, quint16 crc, const QByteArray &model = "OXY-1")
{
    // The header comes to 1+1+1+8+32+2+2+40+2 = 89 bytes, with the script count as its second
    // byte. The rows expect byte0 1, byte2 2 and version 3.12 from it.
    return u8(1) + u8(scripts) + u8(2) + u64(serial) + field(model, 32) + u16(3) + u16(12)
        + field("15.01.2024", 40) + u16(crc);
}

QByteArray script(qint64 id, const QByteArray &name, quint16 crc)
{
    // Each script is 8+60+2 = 70 bytes.
    return i64(id) + field(name, 60) + u16(crc);
}

QByteArray uart(qint64 id, const QByteArray &text, const QByteArray &name, qint64 baud, quint8 slave)
{
    // Each port is 8+30+50+8+1 = 97 bytes.
    return i64(id) + field(text, 30) + field(name, 50) + i64(baud) + u8(slave);
}

QByteArray description(qint32 id, qint32 v1, qint32 v2, quint8 flags, const QByteArray &t1, const QByteArray &t2,
                       const QByteArray &t3 = QByteArray(), const QByteArray &t4 = QByteArray())
{
    // The four texts go through prefixed(). A row that writes u16(200) in that place ahead of five
    // bytes expects the answer refused as truncated.
    return i32(id) + i32(v1) + i32(v2) + u8(flags) + prefixed(t1) + prefixed(t2) + prefixed(t3) + prefixed(t4);
}

QByteArray archHead(qint64 pageId, bool more, quint8 type, quint8 count, qint32 value)
{
    // The archive head is 8+1+1+1+4 = 15 bytes. For analysis pages, one more byte follows it.
    return i64(pageId) + u8(more ? 1 : 0) + u8(type) + u8(count) + i32(value);
}

QByteArray analiz(qint64 id, quint8 canal, qint32 time, qint64 flags, qint16 crc, qint16 countAnaliz,
                  const QByteArray &params, quint16 m)
{
    // m goes before params even though it is the last argument. The rows show m, not countAnaliz,
    // setting how many id/value pairs the record carries: countAnaliz 12 with m 2 dumps two pairs.
    return i64(id) + u8(canal) + i32(time) + i64(flags) + i16(crc) + i16(countAnaliz) + u16(m) + params;
}

QByteArray alarm(qint64 id, qint32 time, const QByteArray &message, quint16 index, quint16 sub, quint16 idValue, double value)
{
    // Each alarm record is 8+4+80+2+2+2+8 = 106 bytes.
    return i64(id) + i32(time) + field(message, 80) + u16(index) + u16(sub) + u16(idValue) + f64(value);
}

QByteArray graf(qint64 id, qint32 time, qint32 size, const QByteArray &type, const QByteArray &comment)
{
    return i64(id) + i32(time) + i32(size) + prefixed(type) + prefixed(comment);
}

} // namespace

class TestMbPelkResponses : public QObject
{
    Q_OBJECT

private slots:
    // QtTest runs decode once for each row that decode_data adds.
    void decode_data();
    void decode();
    void nullArguments();
    void errorTexts_data();
    void errorTexts();

private:
    // By default a row expects success with an empty dump, has no earlier answer, and uses
    // function code 0x41.
    static void row(const char *name, const char *record, const QByteArray &data, const QString &error,
                    const QString &fields = QString(), const QByteArray &prior = QByteArray(), int code = 0x41);
    void addIdentification();
    void addSmallRecords();
    void addRegisterMap();
    void addArchives();
};

void TestMbPelkResponses::row(const char *name, const char *record, const QByteArray &data, const QString &error,
                              const QString &fields, const QByteArray &prior, int code)
{
    // The stream order must match the addColumn order in decode_data, or QFETCH reads the wrong
    // column types.
    QTest::newRow(name) << QString::fromLatin1(record) << prior << code << data << error << fields;
}

void TestMbPelkResponses::addIdentification()
{
    // An id of -1 shows that script ids are read as signed values.
    const QByteArray twoScripts = script(5, "main", 0x1A2B) + script(-1, "calc", 0);
    row("GetCrc with scripts", "RespGetCrc", pelk(18, crcHead(2, 1230999, 0x00FF) + twoScripts), QString(),
        R"(1 2 2 serial=1230999 model="OXY-1" version=3.12 date="15.01.2024" crc=000FFH [5 "main" 01A2BH] [-1 "calc" 00000H])");
    // Padding depends on magnitude: 1231000 shows eight digits, while 42 below shows seven.
    row("GetCrc serial 1231000 has 8 digits", "RespGetCrc", pelk(18, crcHead(0, 1231000, 0x1A2B)), QString(),
        R"(1 0 2 serial=01231000 model="OXY-1" version=3.12 date="15.01.2024" crc=01A2BH)");
    row("GetCrc serial 42 has 7 digits", "RespGetCrc", pelk(18, crcHead(0, 42, 0xABCD)), QString(),
        R"(1 0 2 serial=0000042 model="OXY-1" version=3.12 date="15.01.2024" crc=0ABCDH)");
    // A model that fills all 32 bytes with no NUL is still read whole, and the following fields
    // stay aligned.
    row("GetCrc model filling its field, no NUL", "RespGetCrc",
        pelk(18, crcHead(0, 1, 1, QByteArray(32, 'M'))), QString(),
        QStringLiteral(R"(1 0 2 serial=0000001 model="%1" version=3.12 date="15.01.2024" crc=00001H)")
            .arg(QString(32, QLatin1Char('M'))));
    // Two extra bytes after the header are accepted and leave no trace in the dump.
    row("GetCrc bytes after the last script ignored", "RespGetCrc",
        pelk(18, crcHead(0, 7, 2) + hex("AABB")), QString(),
        R"(1 0 2 serial=0000007 model="OXY-1" version=3.12 date="15.01.2024" crc=00002H)");
    row("GetCrc empty payload", "RespGetCrc", pelk(18, QByteArray()), Truncated);
    // The 88-byte header is refused before any field is stored.
    row("GetCrc short by one byte", "RespGetCrc", pelk(18, crcHead(0, 7, 2).chopped(1)), Truncated);
    row("GetCrc more scripts announced than sent", "RespGetCrc",
        pelk(18, crcHead(2, 7, 2) + script(1, "one", 1)), Truncated);
    row("GetCrc last script short by one byte", "RespGetCrc",
        pelk(18, crcHead(1, 7, 2) + script(1, "one", 1).chopped(1)), Truncated);
    // Request code 19 in a well-formed header is refused, because a GetCrc answer carries 18.
    row("GetCrc answer to another request", "RespGetCrc", pelk(19, crcHead(0, 7, 2)), WrongAnswer);
    row("GetCrc function code 0", "RespGetCrc", pelk(18, crcHead(0, 7, 2)), WrongAnswer, QString(), QByteArray(), 0x00);
    // 0xC1 is 0x41 with the high bit set, so the decoder must refuse it before reading the data
    // byte.
    row("GetCrc exception 0xC1", "RespGetCrc", hex("02"), WrongAnswer, QString(), QByteArray(), 0xC1);
    row("GetCrc data without request code", "RespGetCrc", hex("0500"), WrongAnswer);
}

void TestMbPelkResponses::addSmallRecords()
{
    // The eight rights bytes read little-endian, so 12 ... 80 becomes 0x8000000000000012.
    row("GetAccess", "RespGetAccess", pelkSub(9, 0, hex("1200000000000080")), QString(), "8000000000000012 01010");
    row("GetAccess all rights", "RespGetAccess", pelkSub(9, 0, hex("5B00000000000000")), QString(),
        "000000000000005b 11111");
    row("GetAccess 7 bytes", "RespGetAccess", pelkSub(9, 0, hex("12000000000000")), Truncated);
    row("GetAccess empty payload", "RespGetAccess", pelkSub(9, 0, QByteArray()), Truncated);
    row("GetAccess no sub-code", "RespGetAccess", hex("050009"), WrongAnswer);
    // Sub-code 13 is refused even though the payload is complete, because this answer expects 0.
    row("GetAccess other sub-code", "RespGetAccess", pelkSub(9, 13, hex("1200000000000000")), WrongAnswer);
    row("GetAccess other request", "RespGetAccess", pelk(18, hex("00" "1200000000000000")), WrongAnswer);
    row("GetAccess exception 0xC1", "RespGetAccess", hex("02"), WrongAnswer, QString(), QByteArray(), 0xC1);

    // The second port fills its 30- and 50-byte fields with no NUL and has a negative id and slave
    // 255, which test the edges of each field.
    const QByteArray twoPorts =
        uart(1, "RS-485", "Порт 1", 5, 17) + uart(-2, QByteArray(30, 'T'), QByteArray(50, 'N'), 7, 255);
    row("GetUarts", "RespGetUarts", pelk(0, u8(2) + twoPorts), QString(),
        QStringLiteral(R"([1 "RS-485" "Порт 1" 5 17] [-2 "%1" "%2" 7 255])")
            .arg(QString(30, QLatin1Char('T')), QString(50, QLatin1Char('N'))));
    // The earlier port 8 is dropped rather than kept, so the list is replaced per answer, not
    // appended to.
    row("GetUarts replaces the ports read before", "RespGetUarts", pelk(0, u8(1) + uart(9, "b", "B", 1, 1)),
        QString(), R"([9 "b" "B" 1 1])", pelk(0, u8(1) + uart(8, "a", "A", 2, 2)));
    row("GetUarts none", "RespGetUarts", pelk(0, u8(0)), QString(), QString(), pelk(0, u8(1) + uart(8, "a", "A", 2, 2)));
    // Three ports announced but two sent is refused, and port 8 from the earlier answer must
    // survive.
    row("GetUarts more announced than sent", "RespGetUarts", pelk(0, u8(3) + twoPorts), Truncated, QString(),
        pelk(0, u8(1) + uart(8, "a", "A", 2, 2)));
    row("GetUarts port short by one byte", "RespGetUarts", pelk(0, u8(2) + twoPorts.chopped(1)), Truncated);
    row("GetUarts empty payload", "RespGetUarts", pelk(0, QByteArray()), Truncated);

    // The leading AA byte does not appear in the dump. C0 A8 01 01 reads little-endian as
    // 0x0101a8c0.
    row("GetAdresIP", "RespGetAdresIP", pelk(20, hex("AA" "C0A80101" "FFFFFF00" "07")), QString(),
        "0101a8c0 00ffffff 7");
    row("GetAdresIP short by one byte", "RespGetAdresIP", pelk(20, hex("AA" "C0A80101" "FFFFFF00")), Truncated);
    row("GetAdresIP answer to the write", "RespGetAdresIP", pelk(21, hex("AA" "C0A80101" "FFFFFF00" "07")), WrongAnswer);

    // The five leading bytes do not appear in the dump. Only the three 64-bit values do.
    const QByteArray settings = hex("01" "03000000") + i64(10) + i64(99) + i64(-5);
    row("GetSettings", "RespGetSettings", pelk(10, settings), QString(), "10 99 -5");
    row("GetSettings short by one byte", "RespGetSettings", pelk(10, settings.chopped(1)), Truncated);
    row("GetSettings empty payload", "RespGetSettings", pelk(10, QByteArray()), Truncated);

    row("SetOptions", "RespSetOptions", pelk(3, hex("04")), QString(), "4");
    row("SetOptions empty payload", "RespSetOptions", pelk(3, QByteArray()), Truncated);
    row("SetOptions answer to another write", "RespSetOptions", pelk(8, hex("04")), WrongAnswer);
    // The second byte is ignored; only the status 2 is kept.
    row("SetModbusTable", "RespSetModbusTable", pelk(8, hex("02FF")), QString(), "2");
    row("SetModbusTable empty payload", "RespSetModbusTable", pelk(8, QByteArray()), Truncated);
    row("SetModbusTable function code 0", "RespSetModbusTable", pelk(8, hex("02")), WrongAnswer, QString(), QByteArray(), 0);
}

void TestMbPelkResponses::addRegisterMap()
{
    const QByteArray gap = hex("DEADBEEF"); // bytes 3 to 6, not read
    // The head bytes give page 0, count 2, more 1. After the gap come entries of three 16-bit
    // words: key, word1, word2.
    const QByteArray page0 = pelk(7, hex("00" "02" "01") + gap + u16(16) + u16(1) + u16(2) + u16(5) + u16(3) + u16(4));
    row("GetModbusTable", "RespGetModbusTable", page0, QString(), "page=0 more=1 5:[5 3 4] 16:[16 1 2]");
    // Key 5 from page 0 is replaced by 9 9, key 16 is kept and key 6 is added. 0xFFFF shows the
    // words are unsigned.
    row("GetModbusTable pages accumulate, repeated key overwritten", "RespGetModbusTable",
        pelk(7, hex("01" "02" "00") + gap + u16(5) + u16(9) + u16(9) + u16(6) + u16(0) + u16(0xFFFF)), QString(),
        "page=1 more=0 5:[5 9 9] 6:[6 0 65535] 16:[16 1 2]", page0);
    // Three head bytes with count 0 and no gap still succeed: page and more update, and the map is
    // untouched.
    row("GetModbusTable count 0 keeps the map", "RespGetModbusTable", pelk(7, hex("02" "00" "00")), QString(),
        "page=2 more=0 5:[5 3 4] 16:[16 1 2]", page0);
    row("GetModbusTable more announced than sent", "RespGetModbusTable",
        pelk(7, hex("01" "03" "00") + gap + u16(7) + u16(1) + u16(1) + u16(8) + u16(1) + u16(1)), Truncated, QString(),
        page0);
    // Without the four gap bytes, one entry is six bytes too short and is refused.
    row("GetModbusTable entries without the head gap", "RespGetModbusTable",
        pelk(7, hex("01" "01" "00") + u16(7) + u16(1) + u16(1)), Truncated, QString(), page0);
    row("GetModbusTable empty payload", "RespGetModbusTable", pelk(7, QByteArray()), Truncated, QString(), page0);
    row("GetModbusTable answer to GetModbusStruct", "RespGetModbusTable", pelk(22, hex("00" "00" "00")), WrongAnswer);

    // "Ab\0cd" dumps as "Ab": the text stops at the NUL, and the texts that follow stay in place.
    const QByteArray twoDescriptions = description(3, 0, 2, 1, "Name", "u16", "x", "y")
        + description(1, 3, 4, 0, QByteArray("Ab\0cd", 5), "", "", "z");
    const QByteArray struct0 = pelk(22, hex("00" "02" "01") + twoDescriptions);
    row("GetModbusStruct", "RespGetModbusStruct", struct0, QString(),
        R"(page=0 more=1 1:[1 3 4 0 "Ab" "" "" "z"] 3:[3 0 2 1 "Name" "u16" "x" "y"])");
    // Omitted third and fourth texts are sent empty. The overwrite clears the old "x" and "y" for
    // id 3 instead of merging them.
    row("GetModbusStruct pages accumulate, same id overwritten", "RespGetModbusStruct",
        pelk(22, hex("01" "01" "00") + description(3, 7, 8, 2, "New", "f32")), QString(),
        R"(page=1 more=0 1:[1 3 4 0 "Ab" "" "" "z"] 3:[3 7 8 2 "New" "f32" "" ""])", struct0);
    row("GetModbusStruct more announced than sent", "RespGetModbusStruct",
        pelk(22, hex("01" "02" "00") + description(9, 0, 0, 0, "a", "b")), Truncated, QString(), struct0);
    row("GetModbusStruct text longer than the rest", "RespGetModbusStruct",
        pelk(22, hex("01" "01" "00") + i32(9) + i32(0) + i32(0) + u8(0) + u16(200) + QByteArray("short")), Truncated,
        QString(), struct0);
    // Every field is present except the last byte of the fourth text, which is enough to refuse
    // the answer.
    row("GetModbusStruct last text without its closing byte", "RespGetModbusStruct",
        pelk(22, hex("01" "01" "00") + description(9, 0, 0, 0, "a", "b", "c", "d").chopped(1)), Truncated);
    row("GetModbusStruct empty payload", "RespGetModbusStruct", pelk(22, QByteArray()), Truncated);
}

void TestMbPelkResponses::addArchives()
{
    // Two parameter pairs of 16 bytes each (id, then double). The negative id -41 shows ids are
    // signed.
    const QByteArray twoValues = i64(40) + f64(1.5) + i64(-41) + f64(-0.25);
    // The head of the analysis page is followed by pageByte 9. The second record has no parameters
    // and m 0, so it dumps without pairs.
    const QByteArray analizPage = pelk(6, archHead(77, true, 0, 2, -3) + u8(9)
                                              + analiz(100, 1, 1700000000, 5, -2, 12, twoValues, 2)
                                              + analiz(101, 2, 1700000060, 0, 7, 0, QByteArray(), 0));
    const QString analizText =
        "page=77 more=1 type=0 value=-3 byte=9 [100 1 1700000000 5 -2 12 40=1.5 -41=-0.25] [101 2 1700000060 0 7 0]";
    row("GetArchAnaliz", "RespGetArchAnaliz", analizPage, QString(), analizText);
    // Type 5 is accepted for analysis records, like 0 and 1 in the rows around it.
    row("GetArchAnaliz calibrations", "RespGetArchAnaliz",
        pelk(6, archHead(1, false, 5, 1, 0) + u8(0) + analiz(7, 0, 0, 0, 0, 0, i64(1) + f64(2), 1)), QString(),
        "page=1 more=0 type=5 value=0 byte=0 [7 0 0 0 0 0 1=2]");
    // A page with zero records empties the record list, unlike the modbus table, which keeps
    // entries across pages.
    row("GetArchAnaliz empty page replaces the records", "RespGetArchAnaliz",
        pelk(6, archHead(78, false, 1, 0, 0) + u8(0)), QString(), "page=78 more=0 type=1 value=0 byte=0", analizPage);
    // Type 3 is refused with the type message even though the byte after the head is missing, so
    // the type is checked before that byte is read.
    row("GetArchAnaliz alarm page refused", "RespGetArchAnaliz", pelk(6, archHead(1, false, 3, 0, 0)), ArchTypeError,
        QString(), analizPage);
    row("GetArchAnaliz chromatogram page refused", "RespGetArchAnaliz", pelk(6, archHead(1, false, 6, 0, 0) + u8(0)),
        ArchTypeError);
    row("GetArchAnaliz type 200 refused", "RespGetArchAnaliz", pelk(6, archHead(1, false, 200, 0, 0) + u8(0)),
        ArchTypeError);
    row("GetArchAnaliz more records announced than sent", "RespGetArchAnaliz",
        pelk(6, archHead(1, false, 0, 2, 0) + u8(0) + analiz(7, 0, 0, 0, 0, 0, QByteArray(), 0)), Truncated, QString(),
        analizPage);
    row("GetArchAnaliz more values announced than sent", "RespGetArchAnaliz",
        pelk(6, archHead(1, false, 0, 1, 0) + u8(0) + analiz(7, 0, 0, 0, 0, 0, twoValues, 3)), Truncated);
    // An m of 65535 with two pairs present must end in a truncated refusal.
    row("GetArchAnaliz value count 65535 on a short page", "RespGetArchAnaliz",
        pelk(6, archHead(1, false, 0, 1, 0) + u8(0) + analiz(7, 0, 0, 0, 0, 0, twoValues, 0xFFFF)), Truncated);
    row("GetArchAnaliz head without its last byte", "RespGetArchAnaliz", pelk(6, archHead(1, false, 0, 0, 0)),
        Truncated);
    // Nine bytes stop short of the type byte, so this is a length refusal, not a type refusal.
    row("GetArchAnaliz payload ends before the type", "RespGetArchAnaliz", pelk(6, i64(1) + u8(0)), Truncated);
    row("GetArchAnaliz empty payload", "RespGetArchAnaliz", pelk(6, QByteArray()), Truncated);
    // Only the third data byte of a valid page differs, so the refusal comes from that byte alone.
    row("GetArchAnaliz answer to GetArchStruct", "RespGetArchAnaliz", analizPage.left(2) + u8(5) + analizPage.mid(3),
        WrongAnswer);

    // The second message fills all 80 bytes with no NUL. The values 4.5 and -1 print through
    // QString::arg of a double.
    const QByteArray alarmPage = pelk(6, archHead(5, true, 3, 2, 1) + alarm(10, 1700000000, "Обрыв", 1, 2, 3, 4.5)
                                             + alarm(11, 1700000001, QByteArray(80, 'm'), 0, 0, 0, -1));
    row("GetArchAlarm", "RespGetArchAlarm", alarmPage, QString(),
        QStringLiteral(R"(page=5 more=1 type=3 value=1 [10 1700000000 "Обрыв" 1 2 3 4.5] [11 1700000001 "%1" 0 0 0 -1])")
            .arg(QString(80, QLatin1Char('m'))));
    // Type 4 is accepted for alarm records, and a page with no records leaves just the head.
    row("GetArchAlarm interventions", "RespGetArchAlarm", pelk(6, archHead(6, false, 4, 0, 0)), QString(),
        "page=6 more=0 type=4 value=0");
    // Type 0 is refused for alarms, and the alarm records from the earlier answer stay in place.
    row("GetArchAlarm analysis page refused", "RespGetArchAlarm", pelk(6, archHead(6, false, 0, 0, 0) + u8(0)),
        ArchTypeError, QString(), alarmPage);
    row("GetArchAlarm record short by one byte", "RespGetArchAlarm",
        pelk(6, archHead(6, false, 4, 1, 0) + alarm(1, 2, "x", 1, 1, 1, 1).chopped(1)), Truncated, QString(), alarmPage);

    // The first type text holds a NUL followed by "junk". The decoder must skip the whole prefixed
    // length, or the comment and the second record would be misread.
    const QByteArray grafPage = pelk(6, archHead(9, false, 6, 2, 0) + graf(20, 1700000000, 4096, QByteArray("CH4\0junk", 8), "first")
                                            + graf(21, 1700000100, 0, "", "второй"));
    row("GetArchGraf, text cut at NUL, next record in place", "RespGetArchGraf", grafPage, QString(),
        R"(page=9 more=0 type=6 value=0 [20 1700000000 4096 "CH4" "first"] [21 1700000100 0 "" "второй"])");
    row("GetArchGraf analysis page refused", "RespGetArchGraf", pelk(6, archHead(9, false, 5, 0, 0) + u8(0)),
        ArchTypeError, QString(), grafPage);
    // The comment claims 50 bytes but three follow.
    row("GetArchGraf comment longer than the rest", "RespGetArchGraf",
        pelk(6, archHead(9, false, 6, 1, 0) + i64(1) + i32(2) + i32(3) + prefixed("t") + u16(50) + QByteArray("abc")),
        Truncated, QString(), grafPage);
    row("GetArchGraf more records announced than sent", "RespGetArchGraf",
        pelk(6, archHead(9, false, 6, 3, 0) + graf(1, 2, 3, "t", "c")), Truncated);
    // A complete, valid page is refused for function code 0x03 alone.
    row("GetArchGraf wrong function code", "RespGetArchGraf", grafPage, WrongAnswer, QString(), QByteArray(), 0x03);
}

void TestMbPelkResponses::decode_data()
{
    QTest::addColumn<QString>("record");
    QTest::addColumn<QByteArray>("prior");    // answer decoded first into the same record
    QTest::addColumn<int>("functionCode");
    QTest::addColumn<QByteArray>("data");     // PDU data of the answer under test
    QTest::addColumn<QString>("error");       // empty: success; else the message or its kind
    QTest::addColumn<QString>("fields");      // the record after a successful decode

    // Row order in the test log follows these calls.
    addIdentification();
    addSmallRecords();
    addRegisterMap();
    addArchives();
}

void TestMbPelkResponses::decode()
{
    QFETCH(QString, record);
    QFETCH(QByteArray, prior);
    QFETCH(int, functionCode);
    QFETCH(QByteArray, data);
    QFETCH(QString, error);
    QFETCH(QString, fields);

    // A misspelled record name in a row fails here, not as a crash.
    const Decoder decoder = decoderFor(record);
    QVERIFY(decoder);
    const ModbusPelkPdu pdu = received(functionCode, data);
    const Decoded d = decoder(prior, pdu);
    // Each earlier answer is a valid fixture, so any failure must come from the answer under test.
    QCOMPARE(d.priorError, QString());

    if (error.isEmpty()) {
        QCOMPARE(d.error, QString());
        QCOMPARE(d.after, fields);
        return;
    }
    // The checks match the Russian wording that errorTexts pins. Its English forms are "The answer
    // to request N is shorter than its contents announce" and "Unexpected ..." for function,
    // request and sub-code mismatches.
    const bool truncated = d.error.startsWith(QString::fromUtf8("Ответ на запрос "))
        && d.error.contains(QString::fromUtf8(" короче, чем объявляет его содержимое "));
    const bool wrongAnswer = d.error.startsWith(QString::fromUtf8("Неверный "))
        || d.error == QString::fromUtf8("В ответе нет кода запроса.");
    // A name in the error column other than the two markers must equal the message exactly, as
    // ArchTypeError does.
    if (error == Truncated)
        QVERIFY2(truncated, qPrintable(d.error));
    else if (error == WrongAnswer)
        QVERIFY2(wrongAnswer, qPrintable(d.error));
    else
        QCOMPARE(d.error, error);
    // Nothing of a refused answer is stored.
    QCOMPARE(d.after, d.before);
}

void TestMbPelkResponses::nullArguments()
{
    // A null PDU must give a non-empty message rather than success.
    Pdu::RespGetCrc record;
    QVERIFY(!Pdu::fromPdu<Pdu::RespGetCrc>(nullptr, &record).isEmpty());
    const ModbusPelkPdu pdu = received(0x41, pelk(18, crcHead(0, 1, 1)));
    // A valid PDU with no record to fill must also be refused with a message.
    QVERIFY(!Pdu::fromPdu<Pdu::RespGetCrc>(&pdu, nullptr).isEmpty());
}

void TestMbPelkResponses::errorTexts_data()
{
    QTest::addColumn<QString>("record");
    QTest::addColumn<int>("functionCode");
    QTest::addColumn<QByteArray>("data");
    QTest::addColumn<QString>("source");  // as the program shows it untranslated
    QTest::addColumn<QString>("english"); // with the English translation loaded

    // This payload decodes without error under 0x41, so each row below changes one thing.
    const QByteArray access = pelkSub(9, 0, hex("1200000000000080"));
    // The code in the message prints as two hex digits with a 0x prefix.
    QTest::newRow("function code") << "RespGetAccess" << 0x03 << access
                                   << QString::fromUtf8("Неверный код функции 0x03 в ответе, ожидался 0x41.")
                                   << "Unexpected function code 0x03 in the answer, 0x41 expected.";
    QTest::newRow("no request code") << "RespGetAccess" << 0x41 << hex("0400")
                                     << QString::fromUtf8("В ответе нет кода запроса.")
                                     << "The answer carries no request code.";
    // The request code prints in decimal, which the expected 18 for GetCrc confirms.
    QTest::newRow("request code") << "RespGetCrc" << 0x41 << pelk(127, crcHead(0, 1, 1))
                                  << QString::fromUtf8("Неверный код запроса 127 в ответе, ожидался 18.")
                                  << "Unexpected request code 127 in the answer, 18 expected.";
    QTest::newRow("sub-code") << "RespGetAccess" << 0x41 << pelkSub(9, 13, hex("1200000000000080"))
                              << QString::fromUtf8("Неверный подкод 13 в ответе на запрос 9, ожидался 0.")
                              << "Unexpected sub-code 13 in the answer to request 9, 0 expected.";
    // Seven bytes give "7 payload bytes", counted after the request and sub-code.
    QTest::newRow("short") << "RespGetAccess" << 0x41 << pelkSub(9, 0, hex("12000000000000"))
                           << QString::fromUtf8("Ответ на запрос 9 короче, чем объявляет его содержимое (7 байт данных).")
                           << "The answer to request 9 is shorter than its contents announce (7 payload bytes).";
}

// What a refused answer shows in the status line is a Russian text of the
// translator, with its English translation.
void TestMbPelkResponses::errorTexts()
{
    QFETCH(QString, record);
    QFETCH(int, functionCode);
    QFETCH(QByteArray, data);
    QFETCH(QString, source);
    QFETCH(QString, english);

    // The first decode runs with no translator installed, so it shows the source text.
    const Decoder decoder = decoderFor(record);
    QVERIFY(decoder);
    const ModbusPelkPdu pdu = received(functionCode, data);
    QCOMPARE(decoder(QByteArray(), pdu).error, source);

    // The .qm path comes from the KSILON_QM_EN macro, so the build must define it.
    QTranslator translator;
    QVERIFY(translator.load(QStringLiteral(KSILON_QM_EN)));
    QVERIFY(QCoreApplication::installTranslator(&translator));
    const QString translated = decoder(QByteArray(), pdu).error;
    // The translator is removed before the comparison, so a failing QCOMPARE, which returns at
    // once, cannot leave it installed for later tests.
    QCoreApplication::removeTranslator(&translator);
    QCOMPARE(translated, english);
}

// The GUI-less main still creates a QCoreApplication, which installTranslator needs.
QTEST_GUILESS_MAIN(TestMbPelkResponses)
#include "tst_mbpelkresponses.moc"
