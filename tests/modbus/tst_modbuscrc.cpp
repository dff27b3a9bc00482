/*
 * Checks the CRC routine used for RTU framing against known CRC-16/Modbus values. It also checks
 * that a frame followed by its CRC bytes hashes to zero, and that feeding a buffer in two calls,
 * seeding the second with the first result, matches one pass.
 */
#include "modbus/modbuscrc.h"

#include <QtTest>

class TestModbusCrc : public QObject
{
    Q_OBJECT

private slots:
    void vectors_data();
    void vectors();
    void frameWithCrcChecksToZero();
    void runningCrc();
};

void TestModbusCrc::vectors_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<int>("crc");

    QTest::newRow("check string") << QByteArray("123456789") << 0x4B37;
    // An empty input returns the starting value untouched.
    QTest::newRow("empty") << QByteArray() << 0xFFFF;
    // Read 2 holding registers from address 0x006B of server 0x11.
    QTest::newRow("RTU read request") << QByteArray::fromHex("1103006B0003") << 0x8776;
    QTest::newRow("RTU read request, server 1") << QByteArray::fromHex("010300000001") << 0x0A84;
}

void TestModbusCrc::vectors()
{
    QFETCH(QByteArray, bytes);
    QFETCH(int, crc);
    QCOMPARE(int(ModbusCrc::compute(bytes)), crc);
}

void TestModbusCrc::frameWithCrcChecksToZero()
{
    const QByteArray frame = QByteArray::fromHex("0141050012");
    // Appending the CRC in the byte order wireBytes gives is what makes the CRC over the whole
    // frame come out as zero.
    const QByteArray full = frame + ModbusCrc::wireBytes(ModbusCrc::compute(frame));
    QCOMPARE(ModbusCrc::compute(full), quint16(0));
    // Known RTU frame on the wire: CRC low byte first.
    QCOMPARE(ModbusCrc::wireBytes(ModbusCrc::compute(QByteArray::fromHex("010300000001"))),
             QByteArray::fromHex("840A"));
}

void TestModbusCrc::runningCrc()
{
    const QByteArray all("a longer run of bytes, fed in two parts");
    // The third argument carries the CRC of the first 10 bytes into the second call.
    const quint16 first = ModbusCrc::compute(all.constData(), 10);
    QCOMPARE(ModbusCrc::compute(all.constData() + 10, all.size() - 10, first), ModbusCrc::compute(all));
}

QTEST_APPLESS_MAIN(TestModbusCrc)
#include "tst_modbuscrc.moc"
