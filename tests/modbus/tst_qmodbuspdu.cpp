/*
 * Checks QModbusPdu, QModbusRequest and QModbusResponse as plain values, with no device or event
 * loop. Table-driven cases pin the size rules: which code and data length make a PDU valid, how
 * many data bytes a request or response of a given code needs at least and in full, and how a
 * calculator registered for a code takes over that count. The reading cases feed the same byte
 * strings to operator>> over a QBuffer and to readResponsePdu on raw memory. They compare the
 * resulting code, data and bytes consumed. The rest check stream output, debug text and the typed
 * constructor paired with decodeData.
 */
#include "modbus/qmodbuspdu.h"

#include <QBuffer>
#include <QtTest>

class TestQModbusPdu : public QObject
{
    Q_OBJECT

private slots:
    void validity_data();
    void validity();
    void requestSizes_data();
    void requestSizes();
    void responseSizes_data();
    void responseSizes();
    void registeredCalculator();
    void readResponse_data();
    void readResponse();
    void readResponseFromBytes_data();
    void readResponseFromBytes();
    void readRequest_data();
    void readRequest();
    void writeToStream();
    void debugFormat();
    void encodeDecode();
};

void TestQModbusPdu::validity_data()
{
    QTest::addColumn<int>("code");
    QTest::addColumn<int>("dataSize");
    QTest::addColumn<bool>("valid");

    // Code 65 allows up to 1004 data bytes; the ordinary codes stop at 252.
    QTest::newRow("code 65, 1004 bytes") << 0x41 << 1004 << true;
    QTest::newRow("code 65, 1005 bytes") << 0x41 << 1005 << false;
    QTest::newRow("code 3, 252 bytes") << 0x03 << 252 << true;
    QTest::newRow("code 3, 253 bytes") << 0x03 << 253 << false;
    // 0xC1 is 0x41 with the exception bit set, yet it gets the 252-byte limit, not code 65's
    // larger one.
    QTest::newRow("exception 0xC1 keeps the 252 limit") << 0xC1 << 253 << false;
    QTest::newRow("exception 0xC1, 1 byte") << 0xC1 << 1 << true;
    // Codes must lie in 1..255, so 0 and 256 are invalid whatever the data. 255 with no data is
    // valid.
    QTest::newRow("code 0") << 0x00 << 0 << false;
    QTest::newRow("code 256") << 0x100 << 0 << false;
    QTest::newRow("code 255, empty") << 0xFF << 0 << true;
    // A signed 16-bit view of these sizes would be negative and pass.
    QTest::newRow("code 65, 32768 bytes") << 0x41 << 32768 << false;
    QTest::newRow("code 65, 65535 bytes") << 0x41 << 65535 << false;
    QTest::newRow("code 3, 40000 bytes") << 0x03 << 40000 << false;
}

void TestQModbusPdu::validity()
{
    QFETCH(int, code);
    QFETCH(int, dataSize);
    QFETCH(bool, valid);
    const QModbusPdu pdu(QModbusPdu::FunctionCode(code), QByteArray(dataSize, '\x01'));
    QCOMPARE(pdu.isValid(), valid);
    // size() counts the function code byte plus the data, so it is always dataSize + 1, valid or
    // not.
    QCOMPARE(pdu.size(), dataSize + 1);
}

void TestQModbusPdu::requestSizes_data()
{
    QTest::addColumn<int>("code");
    QTest::addColumn<QByteArray>("data");
    QTest::addColumn<int>("minimum");
    QTest::addColumn<int>("size");

    QTest::newRow("read holding registers") << 0x03 << QByteArray::fromHex("00000002") << 4 << 4;
    // The byte count sits at data index 4, so 5 header bytes + 0x02 = 7. With only 3 bytes that
    // index is missing and the count is -1.
    QTest::newRow("write multiple coils") << 0x0F << QByteArray::fromHex("0000000A02") << 6 << 7;
    QTest::newRow("write multiple coils, short") << 0x0F << QByteArray::fromHex("00000A") << 6 << -1;
    QTest::newRow("write multiple registers") << 0x10 << QByteArray::fromHex("0000000204") << 7 << 9;
    // For read/write registers the byte count is at index 8: 9 + 0x02 = 11, which equals the
    // minimum here.
    QTest::newRow("read/write registers") << 0x17 << QByteArray::fromHex("000000010000000102") << 11 << 11;
    // A read file record request counts its first data byte plus that many: 1 + 7 = 8. An empty
    // request cannot be counted.
    QTest::newRow("read file record") << 0x14 << QByteArray::fromHex("07") << 8 << 8;
    QTest::newRow("read file record, empty") << 0x14 << QByteArray() << 8 << -1;
    // MEI type 0x0E takes 3 data bytes, and other MEI types take 2. A lone MEI byte can still be
    // counted as 3 but not... whichever; with nothing after it the result is -1.
    QTest::newRow("device identification") << 0x2B << QByteArray::fromHex("0E0100") << 2 << 3;
    QTest::newRow("other MEI type") << 0x2B << QByteArray::fromHex("0D01") << 2 << 2;
    QTest::newRow("MEI, short") << 0x2B << QByteArray::fromHex("0E") << 2 << -1;
    // A code 65 request is always 3 data bytes, whatever its first bytes say.
    QTest::newRow("code 65 request") << 0x41 << QByteArray::fromHex("0500120000") << 3 << 3;
    QTest::newRow("report server id") << 0x11 << QByteArray() << 0 << 0;
    QTest::newRow("exception") << 0x83 << QByteArray::fromHex("02") << 1 << 1;
    // A code with no known rule gives -1 for both the minimum and the full size.
    QTest::newRow("unknown code") << 0x42 << QByteArray::fromHex("0102") << -1 << -1;
}

void TestQModbusPdu::requestSizes()
{
    QFETCH(int, code);
    QFETCH(QByteArray, data);
    QFETCH(int, minimum);
    QFETCH(int, size);
    const QModbusRequest pdu(QModbusPdu::FunctionCode(code), data);
    QCOMPARE(QModbusRequest::minimumDataSize(pdu), minimum);
    QCOMPARE(QModbusRequest::calculateDataSize(pdu), size);
}

void TestQModbusPdu::responseSizes_data()
{
    QTest::addColumn<int>("code");
    QTest::addColumn<QByteArray>("data");
    QTest::addColumn<int>("minimum");
    QTest::addColumn<int>("size");

    // A code 65 answer carries a little-endian length in its first two data bytes, and the count
    // is that length minus 2. So 0x000A gives 8, 0x0100 gives 254 and 0xFFFF gives 65533. Length 0
    // gives -2 and length 1 gives -1, while fewer than two bytes give -1.
    QTest::newRow("code 65, length 10") << 0x41 << QByteArray::fromHex("0A00") << 3 << 8;
    QTest::newRow("code 65, length 256") << 0x41 << QByteArray::fromHex("0001") << 3 << 254;
    QTest::newRow("code 65, length 0") << 0x41 << QByteArray::fromHex("0000") << 3 << -2;
    QTest::newRow("code 65, length 1") << 0x41 << QByteArray::fromHex("0100") << 3 << -1;
    QTest::newRow("code 65, one byte") << 0x41 << QByteArray::fromHex("0A") << 3 << -1;
    QTest::newRow("code 65, empty") << 0x41 << QByteArray() << 3 << -1;
    QTest::newRow("code 65, length 65535") << 0x41 << QByteArray::fromHex("FFFF") << 3 << 65533;
    // An exception answer is one data byte, whatever follows it.
    QTest::newRow("exception 0xC1") << 0xC1 << QByteArray::fromHex("0A00FF") << 1 << 1;
    // Read holding registers counts its byte-count byte plus that many: 1 + 4 = 5.
    QTest::newRow("read holding registers") << 0x03 << QByteArray::fromHex("04") << 3 << 5;
    QTest::newRow("read holding registers, empty") << 0x03 << QByteArray() << 3 << -1;
    // The FIFO answer has a two-byte big-endian count: 2 + 6 = 8.
    QTest::newRow("read FIFO queue") << 0x18 << QByteArray::fromHex("0006") << 6 << 8;
    QTest::newRow("write single register") << 0x06 << QByteArray() << 4 << 4;
    QTest::newRow("MEI, other type") << 0x2B << QByteArray::fromHex("0D00") << 2 << 2;
    QTest::newRow("MEI 14, header short") << 0x2B << QByteArray::fromHex("0E0101") << 2 << 8;
    // After the six header bytes, whose last byte is the object count, each object adds an id
    // byte, a length byte and that many bytes. One object gives 6 + 2 + 3 = 11.
    QTest::newRow("MEI 14, one object") << 0x2B << QByteArray::fromHex("0E01010000010003414243") << 2 << 11;
    // Two objects of 3 and 2 bytes give 6 + (2 + 3) + (2 + 2) = 15.
    QTest::newRow("MEI 14, two objects")
        << 0x2B << QByteArray::fromHex("0E0101000002000341424301024445") << 2 << 15;
    QTest::newRow("unknown code") << 0x42 << QByteArray::fromHex("00") << -1 << -1;
}

void TestQModbusPdu::responseSizes()
{
    QFETCH(int, code);
    QFETCH(QByteArray, data);
    QFETCH(int, minimum);
    QFETCH(int, size);
    const QModbusResponse pdu(QModbusPdu::FunctionCode(code), data);
    QCOMPARE(QModbusResponse::minimumDataSize(pdu), minimum);
    QCOMPARE(QModbusResponse::calculateDataSize(pdu), size);
}

namespace {
int fixedTen(const QModbusResponse &)
{
    return 10;
}
} // namespace

void TestQModbusPdu::registeredCalculator()
{
    const QModbusResponse pdu(QModbusPdu::ReadHoldingRegisters, QByteArray::fromHex("02"));
    const QModbusResponse exception(QModbusPdu::FunctionCode(0x83), QByteArray::fromHex("02"));
    QCOMPARE(QModbusResponse::calculateDataSize(pdu), 3);

    // A calculator registered for code 3 answers for that code and also for its exception 0x83,
    // taking over both built-in counts.
    QModbusResponse::registerDataSizeCalculator(QModbusPdu::ReadHoldingRegisters, fixedTen);
    QCOMPARE(QModbusResponse::calculateDataSize(pdu), 10);
    QCOMPARE(QModbusResponse::calculateDataSize(exception), 10);

    // Registering nullptr removes it. Code 3 falls back to 1 + 0x02 = 3, and the exception falls
    // back to its single byte.
    QModbusResponse::registerDataSizeCalculator(QModbusPdu::ReadHoldingRegisters, nullptr);
    QCOMPARE(QModbusResponse::calculateDataSize(pdu), 3);
    QCOMPARE(QModbusResponse::calculateDataSize(exception), 1);
}

void TestQModbusPdu::readResponse_data()
{
    QTest::addColumn<QByteArray>("stream");
    QTest::addColumn<int>("code");
    QTest::addColumn<QByteArray>("data");
    QTest::addColumn<int>("consumed");

    // Length 8 means 6 data bytes, so the code plus 6 bytes makes 7 consumed.
    QTest::newRow("code 65 frame")
        << QByteArray::fromHex("410800AABBCCDD") << 0x41 << QByteArray::fromHex("0800AABBCCDD") << 7;
    // Length 6 gives 4 data bytes. The trailing 0102 stays unread in the buffer.
    QTest::newRow("code 65 frame, trailing bytes stay")
        << QByteArray::fromHex("410600AABB0102") << 0x41 << QByteArray::fromHex("0600AABB") << 5;
    // Data left untouched by the reader keeps the "EE" it started with.
    QTest::newRow("code 65 frame, short")
        << QByteArray::fromHex("410800AABB") << 0 << QByteArray() << 5;
    QTest::newRow("code 65, length 1")
        << QByteArray::fromHex("41010000") << 0 << QByteArray::fromHex("010000") << 1;
    QTest::newRow("code 65, length 2")
        << QByteArray::fromHex("41020000") << 0x41 << QByteArray::fromHex("020000") << 1;
    // Fewer than the three data bytes a code 65 answer needs at least. Only the code byte is read
    // and set, and the data keeps its EE.
    QTest::newRow("code 65, under 3 bytes")
        << QByteArray::fromHex("410800") << 0x41 << QByteArray::fromHex("EE") << 1;
    // For an unknown code, the code byte is read and the code is reset to 0, but the data is left
    // as it was.
    QTest::newRow("unknown code") << QByteArray::fromHex("42010203") << 0 << QByteArray::fromHex("EE") << 1;
    // An empty stream reads nothing and leaves the PDU exactly as constructed.
    QTest::newRow("empty stream") << QByteArray() << 0x7F << QByteArray::fromHex("EE") << 0;
    // An exception answer takes its single data byte. The 99 after it stays in the buffer.
    QTest::newRow("exception 0xC1") << QByteArray::fromHex("C10299") << 0xC1 << QByteArray::fromHex("02") << 2;
    QByteArray big = QByteArray::fromHex("03FA") + QByteArray(250, '\x11');
    // The byte count 0xFA = 250 gives 251 data bytes, so 252 are consumed with the code.
    QTest::newRow("code 3, 250 data bytes") << big << 0x03 << big.mid(1) << 252;
    QByteArray longFrame = QByteArray::fromHex("41EE07") + QByteArray(2026, '\x22');
    // Length 0x07EE = 2030 gives 2028 data bytes. The reader takes all of them, although that
    // exceeds what isValid() accepts for code 65.
    QTest::newRow("code 65, 2028 data bytes")
        << longFrame << 0x41 << longFrame.mid(1) << 2029;
    QTest::newRow("diagnostics echo")
        << QByteArray::fromHex("0800001234") << 0x08 << QByteArray::fromHex("00001234") << 5;
    // The full device-identification answer is 11 data bytes, plus the code, so 12 are consumed.
    QTest::newRow("MEI 14, one object")
        << QByteArray::fromHex("2B0E01010000010003414243") << 0x2B
        << QByteArray::fromHex("0E01010000010003414243") << 12;
    // The object count promises more than the bytes hold. All 11 bytes are consumed and the PDU is
    // reset to code 0 with no data.
    QTest::newRow("MEI 14, cut short")
        << QByteArray::fromHex("2B0E010100000200034142") << 0 << QByteArray() << 11;
}

void TestQModbusPdu::readResponse()
{
    QFETCH(QByteArray, stream);
    QFETCH(int, code);
    QFETCH(QByteArray, data);
    QFETCH(int, consumed);

    QBuffer buffer(&stream);
    buffer.open(QIODevice::ReadOnly);
    QDataStream in(&buffer);
    QModbusResponse pdu(QModbusPdu::FunctionCode(0x7F), QByteArray::fromHex("EE"));
    in >> pdu;
    QCOMPARE(pdu.rawFunctionCode(), code);
    QCOMPARE(pdu.data(), data);
    QCOMPARE(int(buffer.pos()), consumed);
}

void TestQModbusPdu::readResponseFromBytes_data()
{
    readResponse_data();
}

// Bytes in memory are read exactly as a stream holding them.
void TestQModbusPdu::readResponseFromBytes()
{
    QFETCH(QByteArray, stream);
    QFETCH(int, code);
    QFETCH(QByteArray, data);
    QFETCH(int, consumed);

    QModbusResponse pdu(QModbusPdu::FunctionCode(0x7F), QByteArray::fromHex("EE"));
    // readResponsePdu returns the byte count consumed, which must equal the QBuffer position
    // reached by operator>> on the same row.
    QCOMPARE(readResponsePdu(stream.constData(), stream.size(), pdu), consumed);
    QCOMPARE(pdu.rawFunctionCode(), code);
    QCOMPARE(pdu.data(), data);
}

void TestQModbusPdu::readRequest_data()
{
    QTest::addColumn<QByteArray>("stream");
    QTest::addColumn<int>("code");
    QTest::addColumn<QByteArray>("data");

    QTest::newRow("read holding registers")
        << QByteArray::fromHex("0300100002") << 0x03 << QByteArray::fromHex("00100002");
    QTest::newRow("write multiple registers")
        << QByteArray::fromHex("100001000204AAAABBBB") << 0x10 << QByteArray::fromHex("0001000204AAAABBBB");
    // The byte count 04 promises four register bytes but only two follow, so the request is reset
    // to code 0 with no data.
    QTest::newRow("write multiple registers, short")
        << QByteArray::fromHex("100001000204AAAA") << 0 << QByteArray();
    // Only the 3 bytes of a code 65 request are taken. The 000D after them is not part of the PDU.
    QTest::newRow("code 65 request is 3 bytes")
        << QByteArray::fromHex("41060009000D") << 0x41 << QByteArray::fromHex("060009");
    QTest::newRow("report server id") << QByteArray::fromHex("11") << 0x11 << QByteArray();
}

void TestQModbusPdu::readRequest()
{
    QFETCH(QByteArray, stream);
    QFETCH(int, code);
    QFETCH(QByteArray, data);

    QBuffer buffer(&stream);
    buffer.open(QIODevice::ReadOnly);
    QDataStream in(&buffer);
    QModbusRequest pdu;
    in >> pdu;
    QCOMPARE(pdu.rawFunctionCode(), code);
    QCOMPARE(pdu.data(), data);
}

void TestQModbusPdu::writeToStream()
{
    QByteArray bytes;
    QDataStream out(&bytes, QIODevice::WriteOnly);
    out << QModbusPdu(QModbusPdu::FunctionCode(0xC1), QByteArray::fromHex("04"));
    out << QModbusPdu(QModbusPdu::ReportServerId, QByteArray());
    // Each PDU is written as its code byte followed by its data, with no length or size prefix: C1
    // 04, then 11.
    QCOMPARE(bytes, QByteArray::fromHex("C10411"));
}

void TestQModbusPdu::debugFormat()
{
    QString text;
    QDebug(&text) << QModbusPdu(QModbusPdu::PelkFrame, QByteArray::fromHex("0600090D")) << "next";
    // Debug text is "0x" followed by the code and data in lower-case hex. The stream adds a space
    // after each item, including the last.
    QCOMPARE(text, QStringLiteral("0x410600090d next "));
}

void TestQModbusPdu::encodeDecode()
{
    const QModbusRequest pdu(QModbusPdu::WriteMultipleRegisters, quint16(0x0102), quint8(0x03),
                             QVector<quint16>{0xAABB, 0xCCDD});
    // Each quint16 is written big-endian and the quint8 as one byte, in argument order: 0102, 03,
    // AABB, CCDD.
    QCOMPARE(pdu.data(), QByteArray::fromHex("010203AABBCCDD"));

    quint16 address = 0;
    quint8 count = 0;
    QVector<quint16> values;
    pdu.decodeData(&address, &count, &values);
    QCOMPARE(address, quint16(0x0102));
    QCOMPARE(count, quint8(3));
    QCOMPARE(values, (QVector<quint16>{0xAABB, 0xCCDD}));

    quint16 untouched = 0x5555;
    // A default PDU has no data, so decodeData writes nothing and the variable keeps its value.
    QModbusPdu().decodeData(&untouched);
    QCOMPARE(untouched, quint16(0x5555));
}

QTEST_APPLESS_MAIN(TestQModbusPdu)
#include "tst_qmodbuspdu.moc"
