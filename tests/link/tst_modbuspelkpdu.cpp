/*
 * Checks ModbusPelkPdu in both directions. The build rows set the code, sub-code and payload
 * fields and expect initData to lay them into the frame data. The takeApart rows feed response
 * data in and expect those fields back. In every build row, the first two data bytes (low byte
 * first) hold the data size plus two, then come the code, a sub-code byte only when one is set,
 * and the payload.
 */
#include "link/ModbusPelkPdu.h"

#include <QtTest>

class TestModbusPelkPdu : public QObject
{
    Q_OBJECT

private slots:
    void build_data();
    void build();
    void takeApart_data();
    void takeApart();
    void takeApartKeepsFrameData();
};

void TestModbusPelkPdu::build_data()
{
    QTest::addColumn<int>("pelkCode");
    QTest::addColumn<int>("subCode");
    QTest::addColumn<QByteArray>("payload");
    QTest::addColumn<QByteArray>("data");

    // A sub-code of -1 means none, so no byte is written: three data bytes give a length of 5,
    // written as 05 00.
    QTest::newRow("code 0, no payload") << 0 << -1 << QByteArray() << QByteArray::fromHex("050000");
    QTest::newRow("code 9, sub-code 13") << 9 << 13 << QByteArray() << QByteArray::fromHex("0600090D");
    QTest::newRow("identification") << 18 << -1 << QByteArray::fromHex("00") << QByteArray::fromHex("060012" "00");
    // 300 payload bytes make 303 data bytes, so the field holds 305, which is 0x0131, written as
    // 31 01.
    QTest::newRow("length over 255")
        << 4 << -1 << QByteArray(300, '\x5A') << (QByteArray::fromHex("310104") + QByteArray(300, '\x5A'));
}

void TestModbusPelkPdu::build()
{
    QFETCH(int, pelkCode);
    QFETCH(int, subCode);
    QFETCH(QByteArray, payload);
    QFETCH(QByteArray, data);

    ModbusPelkPdu pdu;
    QCOMPARE(pdu.functionCode(), QModbusPdu::PelkFrame);
    pdu.pelkCode = MbPelkPdu::RequestCode(pelkCode);
    pdu.SubCode = MbPelkPdu::SubRequestCode(subCode);
    pdu.payload = payload;
    pdu.initData();
    QCOMPARE(pdu.data(), data);
    QCOMPARE(pdu.functionCode(), QModbusPdu::PelkFrame);
    // The stack sizes a response from the same length field.
    QCOMPARE(QModbusResponse::calculateDataSize(QModbusResponse(pdu)), data.size());
}

void TestModbusPelkPdu::takeApart_data()
{
    QTest::addColumn<int>("code");
    QTest::addColumn<QByteArray>("data");
    QTest::addColumn<int>("pelkCode");
    QTest::addColumn<int>("subCode");
    QTest::addColumn<QByteArray>("payload");

    QTest::newRow("sub-request answer")
        << 0x41 << QByteArray::fromHex("0C00090D010203040506") << 9 << 13 << QByteArray::fromHex("010203040506");
    QTest::newRow("sub-request, nothing after the code")
        << 0x41 << QByteArray::fromHex("050009") << 9 << -1 << QByteArray();
    // A sub-code byte of 0xFF reads back as no sub-code, the same -1 as a missing byte.
    QTest::newRow("sub-code byte 0xFF") << 0x41 << QByteArray::fromHex("060009FF") << 9 << -1 << QByteArray();
    // Under code 6 no sub-code is split off, so the byte after the code stays at the head of the
    // payload.
    QTest::newRow("archive data keeps the echoed sub-code")
        << 0x41 << QByteArray::fromHex("0800060701AA") << 6 << -1 << QByteArray::fromHex("0701AA");
    // An exception answer, or data too short to reach the code byte, leaves the code at 0xFF.
    QTest::newRow("exception answer") << 0xC1 << QByteArray::fromHex("02") << 0xFF << -1 << QByteArray();
    QTest::newRow("empty data") << 0x41 << QByteArray() << 0xFF << -1 << QByteArray();
    QTest::newRow("two bytes") << 0x41 << QByteArray::fromHex("0500") << 0xFF << -1 << QByteArray();
    // Parsing does not depend on the length field: 0xFF there still yields code 18, with the
    // remaining two bytes as payload.
    QTest::newRow("length field disagrees")
        << 0x41 << QByteArray::fromHex("FF0012AABB") << 18 << -1 << QByteArray::fromHex("AABB");
    QTest::newRow("invalid code 0") << 0x00 << QByteArray::fromHex("010000") << 0 << -1 << QByteArray();
}

void TestModbusPelkPdu::takeApart()
{
    QFETCH(int, code);
    QFETCH(QByteArray, data);
    QFETCH(int, pelkCode);
    QFETCH(int, subCode);
    QFETCH(QByteArray, payload);

    const ModbusPelkPdu pdu(QModbusResponse(QModbusPdu::FunctionCode(code), data));
    // The exception bit is dropped, so 0xC1 reads back as 0x41.
    QCOMPARE(pdu.rawFunctionCode(), code & 0x7F);
    QCOMPARE(int(pdu.pelkCode), pelkCode);
    QCOMPARE(int(pdu.SubCode), subCode);
    QCOMPARE(pdu.payload, payload);
}

void TestModbusPelkPdu::takeApartKeepsFrameData()
{
    const QByteArray data = QByteArray::fromHex("0A00060102030405");
    const ModbusPelkPdu pdu(QModbusResponse(QModbusPdu::PelkFrame, data));
    // Taking a frame apart leaves its data whole; only the bytes past the length field and code
    // are copied into the payload.
    QCOMPARE(pdu.data(), data);
    QCOMPARE(pdu.payload, QByteArray::fromHex("0102030405"));
}

QTEST_APPLESS_MAIN(TestModbusPelkPdu)
#include "tst_modbuspelkpdu.moc"
