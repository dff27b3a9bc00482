/*
 * Byte-level tests of MbPelkPdu request encoding. Each row builds a request struct, turns it into
 * a ModbusPelkPdu with toPdu, and compares the PDU data with bytes assembled by the PelkTestBytes
 * helpers. The rows fix the encoder's rules: integers and floats are little-endian, fixed-width
 * text fields are cut byte-wise, list requests send at most a fixed number of records, table
 * entries go in ascending key order, and login sends a 16-byte digest of the password. The clock
 * request sends local wall time counted as UTC seconds. initTestCase sets a time zone away from
 * UTC before any row is built, so that shift shows.
 */
#include "link/MbPelkPdu.h"

#include "PelkTestBytes.h"

#include <QtTest>

#include <ctime>

using namespace PelkTestBytes;
namespace Pdu = MbPelkPdu;

// This lets a ModbusPelkPdu travel in a QTest data column.
Q_DECLARE_METATYPE(ModbusPelkPdu)

namespace {

// One port record is 8 + 30 + 50 + 8 + 1 = 97 bytes.
QByteArray uartBytes(qint64 id, const QByteArray &text, const QByteArray &name, qint64 baud, quint8 slave)
{
    return i64(id) + field(text, 30) + field(name, 50) + i64(baud) + u8(slave);
}

// uart(i) and uartBytes(i) describe the same port i: id i, "t<i>", "COM<i>", baud 9600 + i and
// slave i.
Pdu::ReqSetUarts::Uart uart(int i)
{
    return {i, QStringLiteral("t%1").arg(i), QStringLiteral("COM%1").arg(i), 9600 + i, quint8(i)};
}

QByteArray uartBytes(int i)
{
    return uartBytes(i, "t" + QByteArray::number(i), "COM" + QByteArray::number(i), 9600 + i, quint8(i));
}

// One option record is an id, a 60-byte name, a kind byte, then the value, whose width depends on
// the kind.
QByteArray optionBytes(qint64 id, const QByteArray &name, quint8 kind, const QByteArray &value)
{
    return i64(id) + field(name, 60) + u8(kind) + value;
}

// One limit record is 8 + 4 + 4 + 1 = 17 bytes.
QByteArray limitBytes(qint64 id, float low, float high, quint8 flags)
{
    return i64(id) + f32(low) + f32(high) + u8(flags);
}

// One table entry is three 16-bit values, 6 bytes.
QByteArray tableEntry(quint16 key, quint16 w1, quint16 w2)
{
    return u16(key) + u16(w1) + u16(w2);
}

} // namespace

class TestMbPelkRequests : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void encode_data();
    void encode();
    void appendUartCopiesThePort();
    void setTime_data();
    void setTime();
    void setTimeTakesTheClockNow();

private:
    void addLists();
    void addLogin();
    void addBlob();
};

void TestMbPelkRequests::initTestCase()
{
    // A zone far from UTC, so that a time-zone shift in the clock request shows.
    qputenv("TZ", "VLA-10");
    // tzset makes the C library read TZ again. "VLA-10" in POSIX form is ten hours east of UTC.
    tzset();
    QVERIFY(QDateTime::currentDateTime().offsetFromUtc() != 0);
}

void TestMbPelkRequests::addLists()
{
    Pdu::ReqSetUarts uarts;
    uarts.uarts = {{0x0102030405060708, QStringLiteral("RS-485"), QStringLiteral("Port 1"), 5, 17}};
    QTest::newRow("SetUarts, one port")
        << Pdu::toPdu(uarts) << pelk(1, u8(1) + uartBytes(0x0102030405060708, "RS-485", "Port 1", 5, 17));

    Pdu::ReqSetUarts twelve;
    QByteArray tenBytes;
    for (int i = 0; i < 12; ++i) {
        twelve.uarts.append(uart(i));
        if (i < 10)
            tenBytes += uartBytes(i);
    }
    // Only the first 10 of 12 ports are encoded, 970 bytes of records, and the count byte says 10.
    QTest::newRow("SetUarts, 12 ports send 10") << Pdu::toPdu(twelve) << pelk(1, u8(10) + tenBytes);

    // 16 Cyrillic letters are 32 bytes of UTF-8: cut at 30, a letter boundary.
    // "X" plus 25 letters is 51 bytes: cut at 50, inside the last letter.
    const QString cyr = QStringLiteral("ПортПортПортПорт");
    const QString name = QStringLiteral("X") + QString(25, QChar(0x0416));
    Pdu::ReqSetUarts longTexts;
    longTexts.uarts = {{1, cyr, name, 3, 1}};
    QTest::newRow("SetUarts, texts cut byte-wise")
        << Pdu::toPdu(longTexts)
        << pelk(1, u8(1) + i64(1) + cyr.toUtf8().left(30) + name.toUtf8().left(50) + i64(3) + u8(1));

    QTest::newRow("SetUarts, none") << Pdu::toPdu(Pdu::ReqSetUarts{}) << pelk(1, u8(0));

    Pdu::ReqSetOptions options;
    options.group = 4;
    options.params = {{7, QStringLiteral("Period"), QVariant(1.5)},
                      {8, QStringLiteral("Count"), QVariant(-2)},
                      {10, QStringLiteral("Flag"), QVariant(true)}};
    // The kind follows the QVariant type. The double 1.5 becomes kind 1 with a 4-byte float; the
    // int -2 and the bool true become kind 2 with an int32, true as 1.
    QTest::newRow("SetOptions, kind 1 double as float, kind 2 as int32")
        << Pdu::toPdu(options)
        << pelk(3, u8(4) + u8(3) + optionBytes(7, "Period", 1, f32(1.5f)) + optionBytes(8, "Count", 2, i32(-2))
                       + optionBytes(10, "Flag", 2, i32(1)));

    Pdu::ReqSetOptions twenty;
    twenty.group = 3;
    QByteArray thirteen;
    for (int i = 0; i < 20; ++i) {
        twenty.params.append({i, QStringLiteral("P%1").arg(i), QVariant(i)});
        if (i < 13)
            thirteen += optionBytes(i, "P" + QByteArray::number(i), 2, i32(i));
    }
    // Records here are 8 + 60 + 1 + 4 = 73 bytes; 13 of them, 949 bytes, are sent.
    QTest::newRow("SetOptions, 20 send 13") << Pdu::toPdu(twenty) << pelk(3, u8(3) + u8(13) + thirteen);

    Pdu::ReqSetOptions longName;
    longName.params = {{1, QString(61, QLatin1Char('n')), QVariant(2.75)}};
    // No group is set, so the group byte is 0.
    QTest::newRow("SetOptions, name cut at 60")
        << Pdu::toPdu(longName) << pelk(3, u8(0) + u8(1) + optionBytes(1, QByteArray(60, 'n'), 1, f32(2.75f)));

    Pdu::ReqSetLimits limits;
    limits.header = 0xFFFFFFFFFFFFFFFF;
    limits.records = {{40, -0.25f, 1.5f, 0x81}, {41, 0, 2.75f, 0x01}};
    // The all-ones header never appears in the bytes; the byte after the code is 0.
    QTest::newRow("SetLimits, header not sent")
        << Pdu::toPdu(limits)
        << pelk(13, u8(0) + u8(2) + limitBytes(40, -0.25f, 1.5f, 0x81) + limitBytes(41, 0, 2.75f, 0x01));

    Pdu::ReqSetLimits sixty;
    QByteArray fiftyEight;
    for (int i = 0; i < 60; ++i) {
        sixty.records.append({i, float(i), float(i) + 0.5f, 0x81});
        if (i < 58)
            fiftyEight += limitBytes(i, float(i), float(i) + 0.5f, 0x81);
    }
    // 58 records of 17 bytes, 986 bytes, are sent out of 60.
    QTest::newRow("SetLimits, 60 send 58") << Pdu::toPdu(sixty) << pelk(13, u8(0) + u8(58) + fiftyEight);

    Pdu::ReqSetModbusTable table;
    table.page = 2;
    table.params.insert(300, {300, 1, 2});
    table.params.insert(7, {7, 0xABCD, 9});
    // Key 300 is inserted first, yet key 7 goes first, because entries follow key order.
    QTest::newRow("SetModbusTable, ascending keys")
        << Pdu::toPdu(table) << pelk(8, u8(2) + u8(2) + tableEntry(7, 0xABCD, 9) + tableEntry(300, 1, 2));

    Pdu::ReqSetModbusTable twoHundred;
    QByteArray lowest;
    for (int key = 199; key >= 0; --key)
        twoHundred.params.insert(quint16(key * 3), {quint16(key * 3), quint16(key), 0});
    for (int key = 0; key < 166; ++key)
        lowest += tableEntry(quint16(key * 3), quint16(key), 0);
    // Keys 0, 3, ..., 597 are inserted in descending order. Only the 166 lowest are sent, 996
    // bytes.
    QTest::newRow("SetModbusTable, 200 send the 166 lowest keys")
        << Pdu::toPdu(twoHundred) << pelk(8, u8(0) + u8(166) + lowest);
}

void TestMbPelkRequests::addLogin()
{
    const QByteArray md5Empty = hex("d41d8cd98f00b204e9800998ecf8427e");
    const QByteArray md5Secret = hex("5eb65d433a752f20d1da4eb86c784c8a");

    // The login goes as pelkSub 9/0: a 60-byte name field, then a 16-byte digest of the password.
    QTest::newRow("GetAccess")
        << Pdu::toPdu(Pdu::ReqGetAccess{QStringLiteral("admin"), QStringLiteral("secret")})
        << pelkSub(9, 0, field("admin", 60) + md5Secret);
    QTest::newRow("GetAccess, empty name and password")
        << Pdu::toPdu(Pdu::ReqGetAccess{}) << pelkSub(9, 0, QByteArray(60, '\0') + md5Empty);
    QTest::newRow("GetAccess, 60-character name fills the field")
        << Pdu::toPdu(Pdu::ReqGetAccess{QString(60, QLatin1Char('a')), QString()})
        << pelkSub(9, 0, QByteArray(60, 'a') + md5Empty);
    // 62 characters are cut to the first 60 bytes.
    QTest::newRow("GetAccess, longer name cut at 60")
        << Pdu::toPdu(Pdu::ReqGetAccess{QString(59, QLatin1Char('a')) + QStringLiteral("bcd"), QString()})
        << pelkSub(9, 0, QByteArray(59, 'a') + "b" + md5Empty);
    // The name goes as Latin-1, so ö is the single byte 0xF6.
    QTest::newRow("GetAccess, Latin-1 name and password")
        << Pdu::toPdu(Pdu::ReqGetAccess{QStringLiteral("Jörg"), QStringLiteral("päss")})
        << pelkSub(9, 0, field("J\xF6rg", 60) + hex("6d3c82fee0888c83203492f7d41b8233"));
    // A character outside Latin-1 becomes '?'.
    QTest::newRow("GetAccess, character outside Latin-1")
        << Pdu::toPdu(Pdu::ReqGetAccess{QStringLiteral("Иa"), QString()})
        << pelkSub(9, 0, field("?a", 60) + md5Empty);
}

void TestMbPelkRequests::addBlob()
{
    QObject holder;
    // The holder's "Header" property, an 8-byte and a 4-byte value here, is copied after the sub
    // code.
    holder.setProperty("Header", i64(0x1122334455667788) + i32(3));
    QTest::newRow("GetBlob, chromatogram chunk")
        << Pdu::toPdu(Pdu::ReqGetBlob{Pdu::GetArchData, 7, &holder})
        << pelkSub(6, 7, hex("8877665544332211") + hex("03000000"));
    QTest::newRow("GetBlob, options block")
        << Pdu::toPdu(Pdu::ReqGetBlob{Pdu::SubRequest, Pdu::GetOptions, &holder})
        << pelkSub(9, 21, hex("8877665544332211") + hex("03000000"));
    QObject bare;
    QTest::newRow("GetBlob, holder without header")
        << Pdu::toPdu(Pdu::ReqGetBlob{Pdu::SubRequest, Pdu::GetRegimes, &bare}) << pelkSub(9, 1, QByteArray());
    QTest::newRow("GetBlob, no holder")
        << Pdu::toPdu(Pdu::ReqGetBlob{Pdu::SubRequest, Pdu::GetRegimes, nullptr}) << pelkSub(9, 1, QByteArray());
}

void TestMbPelkRequests::encode_data()
{
    QTest::addColumn<ModbusPelkPdu>("pdu");
    QTest::addColumn<QByteArray>("data");

    QTest::newRow("GetUarts") << Pdu::toPdu(Pdu::ReqGetUarts{}) << hex("050000");
    QTest::newRow("GetInstants") << Pdu::toPdu(Pdu::ReqGetInstants{3}) << hex("06000403");
    QTest::newRow("GetArchStruct 5/0/1") << Pdu::toPdu(Pdu::ReqGetArchStruct{5, 0, 1}) << hex("0700050501");
    // The first field, 0x13, is cut to 4 bits (3) and lands in the high nibble; the second field,
    // 2, is the low nibble, giving 0x23. In the row above, 5 and 0 give 0x50.
    QTest::newRow("GetArchStruct, sub in the high bits, type cut to 4 bits")
        << Pdu::toPdu(Pdu::ReqGetArchStruct{0x13, 2, 0}) << hex("0700052300");
    QTest::newRow("GetArchData")
        << Pdu::toPdu(Pdu::ReqGetArchData{1, 0, 0xFFFFFFFF, 0x0102030405060708, 0xFF})
        << pelk(6, hex("01" "00000000" "FFFFFFFF" "0807060504030201" "FF"));
    QTest::newRow("GetModbusTable") << Pdu::toPdu(Pdu::ReqGetModbusTable{2}) << hex("06000702");
    // The payload is 8 bytes, one per valve index 0 to 7 in big-endian order: value 2 at index 3
    // is the fourth byte, and index 7 the last. An index of 8 or more leaves all bytes zero.
    QTest::newRow("SetCanals value 2 index 3")
        << Pdu::toPdu(Pdu::ReqSetCanals{2, 3}) << pelkSub(9, 10, hex("0000000200000000"));
    QTest::newRow("SetCanals, last valve") << Pdu::toPdu(Pdu::ReqSetCanals{1, 7}) << pelkSub(9, 10, hex("0000000000000001"));
    QTest::newRow("SetCanals, query") << Pdu::toPdu(Pdu::ReqSetCanals{0, 0}) << pelkSub(9, 10, QByteArray(8, '\0'));
    QTest::newRow("SetCanals, index past the last valve")
        << Pdu::toPdu(Pdu::ReqSetCanals{1, 8}) << pelkSub(9, 10, QByteArray(8, '\0'));
    QTest::newRow("SetCanals, huge index")
        << Pdu::toPdu(Pdu::ReqSetCanals{1, 0x40000001}) << pelkSub(9, 10, QByteArray(8, '\0'));
    QTest::newRow("SetRegime")
        << Pdu::toPdu(Pdu::ReqSetRegime{0x1122334455667788}) << pelkSub(9, 11, hex("8877665544332211"));
    // The negative id goes as its two's complement, little-endian.
    QTest::newRow("SetRegime, negative id") << Pdu::toPdu(Pdu::ReqSetRegime{-2}) << pelkSub(9, 11, hex("FEFFFFFFFFFFFFFF"));
    QTest::newRow("StartRegime automatic") << Pdu::toPdu(Pdu::ReqStartRegime{1}) << hex("0700090C01");
    QTest::newRow("StopRegime") << Pdu::toPdu(Pdu::ReqStopRegime{}) << hex("0600090D");
    QTest::newRow("SetRange 2") << Pdu::toPdu(Pdu::ReqSetRange{2}) << pelkSub(9, 20, hex("0200000000000000"));
    QTest::newRow("GetSettings") << Pdu::toPdu(Pdu::ReqGetSettings{0}) << hex("06000A00");
    QTest::newRow("SetSettings")
        << Pdu::toPdu(Pdu::ReqSetSettings{10, 0, -5})
        << pelk(11, hex("00" "03000000") + i64(10) + i64(0) + i64(-5));
    QTest::newRow("GetZeroLevel") << Pdu::toPdu(Pdu::ReqGetZeroLevel{1}) << hex("06000C01");
    QTest::newRow("GetCRC") << Pdu::toPdu(Pdu::ReqGetCRC{}) << hex("06001200");
    QTest::newRow("GetLastInstantaneous") << Pdu::toPdu(Pdu::ReqGetLastInstantaneous{4}) << hex("06001304");
    QTest::newRow("GetAdresIP") << Pdu::toPdu(Pdu::ReqGetAdresIP{}) << hex("06001400");
    QTest::newRow("SetAdresIP")
        << Pdu::toPdu(Pdu::ReqSetAdresIP{0x0101A8C0, 0x00FFFFFF, 7}) << pelk(21, hex("00" "C0A80101" "FFFFFF00" "07"));
    // 300 is 0x012C, written as 2C010000.
    QTest::newRow("GetModbusStruct")
        << Pdu::toPdu(Pdu::ReqGetModbusStruct{1, 300}) << pelk(22, hex("01" "2C010000"));
    addLists();
    addLogin();
    addBlob();
}

void TestMbPelkRequests::encode()
{
    QFETCH(ModbusPelkPdu, pdu);
    QFETCH(QByteArray, data);

    // Every request shares the PelkFrame function code.
    QCOMPARE(pdu.functionCode(), QModbusPdu::PelkFrame);
    QCOMPARE(pdu.data().toHex(), data.toHex());
    // Even the longest lists fit the stack's frame limit.
    QVERIFY(QModbusRequest(pdu).isValid());
}

void TestMbPelkRequests::appendUartCopiesThePort()
{
    Pdu::RespGetUarts::Uart read{0x0A0B, QStringLiteral("text"), QStringLiteral("COM2"), 6, 3};
    Pdu::ReqSetUarts request;
    request.appendUart(read);
    read.baudCode = 7; // a later change of the source does not reach the request
    request.appendUart(read);

    const ModbusPelkPdu pdu = Pdu::toPdu(request);
    // The count byte is 2, and the second record carries baud code 7.
    QCOMPARE(pdu.payload.toHex(),
             (u8(2) + uartBytes(0x0A0B, "text", "COM2", 6, 3) + uartBytes(0x0A0B, "text", "COM2", 7, 3)).toHex());
}

void TestMbPelkRequests::setTime_data()
{
    QTest::addColumn<QDateTime>("localTime");
    QTest::addColumn<quint32>("seconds");

    QTest::newRow("wall clock counted as UTC")
        << QDateTime(QDate(2024, 3, 1), QTime(12, 30, 45), Qt::LocalTime) << quint32(1709296245);
    QTest::newRow("early morning, the day before in UTC")
        << QDateTime(QDate(2024, 3, 1), QTime(2, 30, 45), Qt::LocalTime) << quint32(1709260245);
    QTest::newRow("milliseconds dropped")
        << QDateTime(QDate(2024, 3, 1), QTime(12, 30, 45, 999), Qt::LocalTime) << quint32(1709296245);
}

void TestMbPelkRequests::setTime()
{
    QFETCH(QDateTime, localTime);
    QFETCH(quint32, seconds);

    // Passing the time explicitly makes the rows independent of the clock. The payload is 4 bytes
    // of seconds, then 4 zero bytes.
    const ModbusPelkPdu pdu = Pdu::toPdu(Pdu::ReqSetTime{}, localTime);
    QCOMPARE(pdu.data().toHex(), pelk(14, u32(seconds) + u32(0)).toHex());
}

void TestMbPelkRequests::setTimeTakesTheClockNow()
{
    const QDateTime before = QDateTime::currentDateTime();
    const ModbusPelkPdu pdu = Pdu::toPdu(Pdu::ReqSetTime{});
    const QDateTime after = QDateTime::currentDateTime();

    QCOMPARE(int(pdu.pelkCode), 14);
    QCOMPARE(pdu.payload.size(), 8);
    QCOMPARE(pdu.payload.mid(4).toHex(), QByteArray("00000000"));
    // The first 4 payload bytes are read as a little-endian seconds count.
    const qint64 sent = qFromLittleEndian<quint32>(pdu.payload.constData());
    // Local wall clock counted as UTC: UTC seconds plus the zone's offset.
    QVERIFY(sent >= before.toSecsSinceEpoch() + before.offsetFromUtc());
    QVERIFY(sent <= after.toSecsSinceEpoch() + after.offsetFromUtc());
}

// No QApplication is needed, so the appless main is used.
QTEST_APPLESS_MAIN(TestMbPelkRequests)
#include "tst_mbpelkrequests.moc"
