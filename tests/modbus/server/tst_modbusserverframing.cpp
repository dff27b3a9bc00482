// Requests cut out of received bytes: RTU frames by size rule and checksum,
// TCP frames by their MBAP length, malformed input included.
#include "modbus/modbuscrc.h"
#include "modbus/server/modbusserverframing.h"

#include <QtTest>

using namespace ModbusServerFraming;

namespace {

// Decodes the hex and appends the CRC that ModbusCrc computes over it, in wire order, so each row
// gives only address and PDU; rows that want a bad CRC cut it off with left() and add their own
// bytes.
QByteArray withCrc(const QByteArray &hex)
{
    const QByteArray bytes = QByteArray::fromHex(hex);
    return bytes + ModbusCrc::wireBytes(ModbusCrc::compute(bytes));
}

} // namespace

class TestModbusServerFraming : public QObject
{
    Q_OBJECT

private slots:
    void rtu_data();
    void rtu();
    void tcp_data();
    void tcp();
};

// Rows give raw bytes, the expected status and, for Complete rows, the PDU as hex of function code
// plus data; the 8-byte read frame shows the split: 7 or 9 bytes are SizeMismatch, while 8 bytes
// with a zeroed CRC are CrcError.
void TestModbusServerFraming::rtu_data()
{
    QTest::addColumn<QByteArray>("buffer");
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("pdu");

    QTest::newRow("empty") << QByteArray() << int(RtuFrame::Incomplete) << QByteArray();
    QTest::newRow("3 bytes") << QByteArray::fromHex("010300") << int(RtuFrame::Incomplete) << QByteArray();
    QTest::newRow("read") << withCrc("010300000002") << int(RtuFrame::Complete) << QByteArray("0300000002");
    QTest::newRow("read cut") << withCrc("010300000002").left(7) << int(RtuFrame::SizeMismatch) << QByteArray();
    QTest::newRow("read long") << withCrc("01030000000200") << int(RtuFrame::SizeMismatch) << QByteArray();
    QTest::newRow("read bad crc") << withCrc("010300000002").left(6) + QByteArray(2, char(0)) << int(RtuFrame::CrcError)
                                  << QByteArray();
    QTest::newRow("write registers") << withCrc("0110000000020400010002") << int(RtuFrame::Complete)
                                     << QByteArray("10000000020400010002");
    QTest::newRow("write registers count past data") << withCrc("01100000000204ff0001") << int(RtuFrame::SizeMismatch)
                                                     << QByteArray();
    QTest::newRow("exception code") << withCrc("018300") << int(RtuFrame::Complete) << QByteArray("8300");
    // Code 0x42 has no size rule here, so the frame ends where the last two bytes are the CRC of
    // the rest; with ffff there instead no end is found, and the status is SizeMismatch, not
    // CrcError.
    QTest::newRow("unknown code by crc") << withCrc("0142010203") << int(RtuFrame::Complete)
                                         << QByteArray("42010203");
    QTest::newRow("unknown code bad crc") << QByteArray::fromHex("0142010203ffff") << int(RtuFrame::SizeMismatch)
                                          << QByteArray();
    // Code 0x41 is judged by size as well, so a valid CRC does not save the longer frame.
    QTest::newRow("code 65 short") << withCrc("0141050001") << int(RtuFrame::Complete) << QByteArray("41050001");
    QTest::newRow("code 65 long") << withCrc("01410700010203") << int(RtuFrame::SizeMismatch) << QByteArray();
}

// The raw function code makes the exception row compare as 83, not 03; every Complete row has
// address 01.
void TestModbusServerFraming::rtu()
{
    QFETCH(QByteArray, buffer);
    QFETCH(int, status);
    QFETCH(QByteArray, pdu);
    const RtuFrame frame = readRtuFrame(buffer);
    QCOMPARE(int(frame.status), status);
    if (status == RtuFrame::Complete) {
        QCOMPARE(frame.address, 1);
        QCOMPARE((QByteArray(1, char(frame.request.rawFunctionCode())) + frame.request.data()).toHex(), pdu);
    }
}

// size is six header bytes plus the MBAP length, e.g. 6 + 6 = 12, whether or not all of them have
// arrived; it stays 0 with only the six-byte head, and bytes behind the frame are not counted.
void TestModbusServerFraming::tcp_data()
{
    QTest::addColumn<QByteArray>("buffer");
    QTest::addColumn<int>("status");
    QTest::addColumn<int>("size");
    QTest::addColumn<QByteArray>("pdu");

    QTest::newRow("empty") << QByteArray() << int(TcpFrame::NeedMore) << 0 << QByteArray();
    QTest::newRow("header cut") << QByteArray::fromHex("000100000006") << int(TcpFrame::NeedMore) << 0 << QByteArray();
    QTest::newRow("read") << QByteArray::fromHex("000100000006010300000002") << int(TcpFrame::Complete) << 12
                          << QByteArray("0300000002");
    QTest::newRow("read, next behind") << QByteArray::fromHex("000100000006010300000002" "0002")
                                       << int(TcpFrame::Complete) << 12 << QByteArray("0300000002");
    // Length 4 ends the frame after unit, code and two data bytes: size 10 and PDU 030000, with
    // the last two bytes left for the next frame.
    QTest::newRow("short length") << QByteArray::fromHex("000100000004010300000002") << int(TcpFrame::Complete) << 10
                                  << QByteArray("030000");
    QTest::newRow("pdu cut") << QByteArray::fromHex("0001000000060103000000") << int(TcpFrame::NeedMore) << 12
                             << QByteArray();
    // Length 1 holds the unit byte alone and length 0 not even that; both are NoPdu, still sized 6
    // + length.
    QTest::newRow("length 1") << QByteArray::fromHex("00010000000101") << int(TcpFrame::NoPdu) << 7 << QByteArray();
    QTest::newRow("length 0") << QByteArray::fromHex("00010000000001") << int(TcpFrame::NoPdu) << 6 << QByteArray();
    QTest::newRow("length 65535") << QByteArray::fromHex("00010000ffff0103") << int(TcpFrame::NeedMore) << 65541
                                  << QByteArray();
}

// Each row runs at offset 0 and again behind eight taken bytes whose transaction id is 0; equal
// sizes and ids of 1 in both runs show that the reader counts and reads from the offset.
void TestModbusServerFraming::tcp()
{
    QFETCH(QByteArray, buffer);
    QFETCH(int, status);
    QFETCH(int, size);
    QFETCH(QByteArray, pdu);
    // The same frame behind bytes already taken reads the same.
    const QByteArray taken = QByteArray::fromHex("0000000000060103");
    for (const int offset : {0, int(taken.size())}) {
        const TcpFrame frame = readTcpFrame(taken.left(offset) + buffer, offset);
        QCOMPARE(int(frame.status), status);
        QCOMPARE(frame.size, size);
        if (status == TcpFrame::Complete) {
            QCOMPARE(frame.unitId, quint8(1));
            QCOMPARE(frame.transactionId, quint16(1));
            QCOMPARE((QByteArray(1, char(frame.request.rawFunctionCode())) + frame.request.data()).toHex(), pdu);
        }
    }
}

QTEST_GUILESS_MAIN(TestModbusServerFraming)
#include "tst_modbusserverframing.moc"
