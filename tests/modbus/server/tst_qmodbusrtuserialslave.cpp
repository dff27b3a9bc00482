// The RTU slave against a master played by the test on a pseudo-terminal:
// framing, timing, CRC, addresses, broadcast, counters and events.
#include "modbus/modbuscrc.h"
#include "modbus/server/qmodbusrtuserialslave.h"
#include "modbus/server/qmodbusrtuserialslave_p.h"
#include "tests/support/PtyPair.h"

#include <QSignalSpy>
#include <QtTest>

#include <memory>

namespace {

QByteArray withCrc(const QByteArray &bytes)
{
    return bytes + ModbusCrc::wireBytes(ModbusCrc::compute(bytes));
}

// A frame from address and hex PDU.
QByteArray frame(int address, const QByteArray &hexPdu)
{
    // Builds an RTU frame as one address byte, the PDU decoded from hex, then the CRC. For
    // example, frame(1, "0300000002") gives the six bytes 01 03 00 00 00 02 followed by the two
    // CRC bytes.
    return withCrc(QByteArray(1, char(address)) + QByteArray::fromHex(hexPdu));
}

// Gives the tests the slave's private object. Counters are read by index, and the event log is
// read as hex so that comparisons read like "4080".
class TestSlave : public QModbusRtuSerialSlave
{
public:
    // interFrameDelay and requestBuffer are read straight from the private object, so framing
    // state can be checked without going through the wire.
    QModbusRtuSerialSlavePrivate *d() const { return d_func(); }
    quint16 counter(int index) const { return d()->counter(index); }
    QByteArray events() const { return d()->eventLog().toHex(); }
};

} // namespace

class TestQModbusRtuSerialSlave : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void answersOwnAddressOnly();
    void broadcastIsCarriedOutNotAnswered();
    void piecesWithinTheDelay_data();
    void piecesWithinTheDelay();
    void pauseDropsFragment();
    void wrongCrc_data();
    void wrongCrc();
    void busyAnswersException6();
    void listenOnlyThenWriteThenRestart();
    void unknownAndExceptionCodesAnswered_data();
    void unknownAndExceptionCodesAnswered();
    void endlessInputStaysBounded();
    void interFrameDelayFromBaudRate_data();
    void interFrameDelayFromBaudRate();
    void badBaudRateRefused_data();
    void badBaudRateRefused();
    void countersOverTheWire();
    void lineGoneIsAnError();

private:
    // Succeeds only if connectDevice returns true and the device really reaches ConnectedState. A
    // refused baud rate must fail here rather than later.
    bool open(int baudRate = 19200);
    // Writes a frame and waits for an answer of the given size.
    QByteArray ask(const QByteArray &request, int answerSize);
    // Writes the bytes and waits until the slave has read them.
    bool feed(const QByteArray &bytes);

    // Each test gets a fresh pseudo-terminal pair and a fresh slave. cleanup destroys the slave
    // before the pair, and lineGoneIsAnError resets m_pty alone to take the line away under a live
    // slave.
    std::unique_ptr<PtyPair> m_pty;
    std::unique_ptr<TestSlave> m_slave;
};

void TestQModbusRtuSerialSlave::init()
{
    m_pty = std::make_unique<PtyPair>();
    QVERIFY2(m_pty->open(), qPrintable(m_pty->errorString()));
    m_slave = std::make_unique<TestSlave>();
    // The slave opens one end of the pair; the test plays the master through m_pty on the other
    // end.
    m_slave->setConnectionParameter(QModbusDevice::SerialPortNameParameter, m_pty->slavePath());
    m_slave->setConnectionParameter(QModbusDevice::SerialParityParameter, 0);
    QModbusDataUnitMap map;
    map.insert(QModbusDataUnit::HoldingRegisters,
               QModbusDataUnit(QModbusDataUnit::HoldingRegisters, 0, QVector<quint16>{10, 11, 12, 13}));
    map.insert(QModbusDataUnit::Coils, QModbusDataUnit(QModbusDataUnit::Coils, 0, 8));
    m_slave->setMap(map);
}

void TestQModbusRtuSerialSlave::cleanup()
{
    m_slave.reset();
    m_pty.reset();
}

bool TestQModbusRtuSerialSlave::open(int baudRate)
{
    m_slave->setConnectionParameter(QModbusDevice::SerialBaudRateParameter, baudRate);
    return m_slave->connectDevice() && m_slave->state() == QModbusDevice::ConnectedState;
}

QByteArray TestQModbusRtuSerialSlave::ask(const QByteArray &request, int answerSize)
{
    // On a failed write, returns text instead of an empty array, so that a failed QCOMPARE shows
    // why.
    if (!m_pty->write(request))
        return "write failed";
    // answerSize must match the expected frame exactly. For a read of two registers it is 9:
    // address, code, byte count, four data bytes and two CRC bytes.
    return m_pty->read(answerSize, 5000);
}

bool TestQModbusRtuSerialSlave::feed(const QByteArray &bytes)
{
    // The spy exists before the write, so a readyRead raised while writing is not missed. The call
    // returns on the first readyRead, which can come before every byte has been read.
    QSignalSpy readyRead(m_slave->device(), &QIODevice::readyRead);
    return m_pty->write(bytes) && readyRead.wait(5000);
}

void TestQModbusRtuSerialSlave::answersOwnAddressOnly()
{
    QVERIFY(open());
    // Registers 0 and 1 come back as 000a and 000b.
    QCOMPARE(ask(frame(1, "0300000002"), 9), frame(1, "0304000a000b"));
    QCOMPARE(m_slave->counter(11), quint16(1));

    // A frame for address 2 is not answered, but counter 11 still counts it, so that counter
    // counts every frame seen on the bus.
    QVERIFY(m_pty->write(frame(2, "0300000002")));
    QTRY_COMPARE_WITH_TIMEOUT(m_slave->counter(11), quint16(2), 5000);
    // Collects whatever arrives within 200 ms; nothing may come back.
    QCOMPARE(m_pty->readFor(200), QByteArray());
    // Event log: receive, send of the first frame only.
    QCOMPARE(m_slave->events(), QByteArray("4080"));
    // Counters 1 and 14 moved only for the frame addressed to this slave.
    QCOMPARE(m_slave->counter(1), quint16(1));
    QCOMPARE(m_slave->counter(14), quint16(1));
}

void TestQModbusRtuSerialSlave::broadcastIsCarriedOutNotAnswered()
{
    QVERIFY(open());
    // Address 0 is broadcast: write 0x1234 to holding register 2.
    QVERIFY(m_pty->write(frame(0, "0600021234")));
    // Counter 15 counting the broadcast shows that it was processed without an answer.
    QTRY_COMPARE_WITH_TIMEOUT(m_slave->counter(15), quint16(1), 5000);
    QCOMPARE(m_pty->readFor(200), QByteArray());
    quint16 value = 0;
    QVERIFY(m_slave->data(QModbusDataUnit::HoldingRegisters, 2, &value));
    QCOMPARE(value, quint16(0x1234));
    QCOMPARE(m_slave->counter(11), quint16(1));
    QCOMPARE(m_slave->counter(14), quint16(1));
    QCOMPARE(m_slave->events(), QByteArray("40c0"));

    // The next frame for the slave itself is answered again.
    QCOMPARE(ask(frame(1, "0300020001"), 7), frame(1, "03021234"));
}

void TestQModbusRtuSerialSlave::piecesWithinTheDelay_data()
{
    QTest::addColumn<int>("firstPiece");
    QTest::addColumn<int>("counter");
    QTest::addColumn<QByteArray>("event");

    // Each row names the counter and the event byte that the first piece alone must produce. The
    // event comes after 4080 in the expected log because the log lists the newest event first.
    QTest::newRow("3 then rest") << 3 << 12 << QByteArray("82");
    QTest::newRow("5 then rest") << 5 << 18 << QByteArray("90");
}

void TestQModbusRtuSerialSlave::piecesWithinTheDelay()
{
    QFETCH(int, firstPiece);
    QFETCH(int, counter);
    QFETCH(QByteArray, event);

    // 50 baud: 770 ms between frames, far more than the test needs to send
    // the second piece once the first is read, even on a busy machine.
    QVERIFY(open(50));
    // 770 fits 3.5 characters of 11 bits rounded up to whole milliseconds: 3.5 × 11 / 50 s = 770
    // ms.
    QCOMPARE(m_slave->d()->interFrameDelay, 770);
    const QByteArray request = frame(1, "0300010002");
    QVERIFY(feed(request.left(firstPiece)));
    QCOMPARE(m_slave->counter(counter), quint16(1));
    // The rest of the frame completes the request, and registers 1-2 are answered as 000b 000c.
    // The counter must not move a second time.
    QCOMPARE(ask(request.mid(firstPiece), 9), frame(1, "0304000b000c"));
    QCOMPARE(m_slave->counter(counter), quint16(1));
    QCOMPARE(m_slave->events(), "4080" + event);
}

void TestQModbusRtuSerialSlave::pauseDropsFragment()
{
    QVERIFY(open(300));
    // Sends only the first five bytes of a frame, then stays silent.
    QVERIFY(feed(frame(1, "0300010002").left(5)));
    // Well past the 129 ms the line allows between two bytes of one frame.
    QTest::qWait(600);
    // The stale five bytes must have been dropped; otherwise they would prefix this frame and its
    // CRC would not match.
    QCOMPARE(ask(frame(1, "0300000001"), 7), frame(1, "0302000a"));
}

void TestQModbusRtuSerialSlave::wrongCrc_data()
{
    QTest::addColumn<bool>("listenOnly");
    QTest::addColumn<QByteArray>("event");

    QTest::newRow("normal") << false << QByteArray("82");
    QTest::newRow("listen only") << true << QByteArray("a2");
}

void TestQModbusRtuSerialSlave::wrongCrc()
{
    QFETCH(bool, listenOnly);
    QFETCH(QByteArray, event);
    QVERIFY(open());
    QVERIFY(m_slave->setValue(QModbusServer::ListenOnlyMode, listenOnly));
    QByteArray bad = frame(1, "0300000001");
    // Flips the lowest bit of the last CRC byte, so that only the checksum is wrong.
    bad[bad.size() - 1] = char(bad.at(bad.size() - 1) ^ 0x01);
    // QTest fails the test if this warning is not printed.
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("^\\(RTU server\\) Discarding request with wrong CRC"));
    QVERIFY(feed(bad));
    // A bad-CRC frame counts in counter 12 but not in counter 11. The buffer must be emptied so
    // that the next frame starts clean.
    QCOMPARE(m_slave->counter(12), quint16(1));
    QCOMPARE(m_slave->counter(11), quint16(0));
    QCOMPARE(m_slave->events(), event);
    QVERIFY(m_slave->d()->requestBuffer.isEmpty());
}

void TestQModbusRtuSerialSlave::busyAnswersException6()
{
    QVERIFY(open());
    // 0xFFFF is the busy value that options() shows being accepted.
    QVERIFY(m_slave->setValue(QModbusServer::DeviceBusy, 0xFFFF));
    QSignalSpy written(m_slave.get(), &QModbusServer::dataWritten);
    for (int i = 1; i <= 2; ++i) {
        // A write while busy is answered with 86 06: five bytes of address, exception code,
        // exception 6 and CRC.
        QCOMPARE(ask(frame(1, "0600010007"), 5), frame(1, "8606"));
        // Each busy answer adds one to counters 17 and 13.
        QCOMPARE(m_slave->counter(17), quint16(i));
        QCOMPARE(m_slave->counter(13), quint16(i));
    }
    // Nothing counted in 14 and no dataWritten, so the write was refused, not carried out.
    QCOMPARE(m_slave->counter(14), quint16(0));
    QCOMPARE(written.count(), 0);
    QCOMPARE(m_slave->events().left(2), QByteArray("44"));
}

void TestQModbusRtuSerialSlave::listenOnlyThenWriteThenRestart()
{
    QVERIFY(open());
    QSignalSpy written(m_slave.get(), &QModbusServer::dataWritten);
    // Diagnostics sub-function 0004 puts the slave in listen-only mode, and this request itself
    // gets no answer.
    QVERIFY(m_pty->write(frame(1, "0800040000")));
    QTRY_VERIFY_WITH_TIMEOUT(m_slave->value(QModbusServer::ListenOnlyMode).toBool(), 5000);
    QCOMPARE(m_pty->readFor(200), QByteArray());

    // In listen-only mode a write is neither answered nor carried out.
    const quint16 before = m_slave->counter(15);
    QVERIFY(m_pty->write(frame(1, "0600010099")));
    // Counter 15 counts the write that was taken in but not answered.
    QTRY_COMPARE_WITH_TIMEOUT(m_slave->counter(15), quint16(before + 1), 5000);
    QCOMPARE(m_pty->readFor(200), QByteArray());
    quint16 value = 0;
    QVERIFY(m_slave->data(QModbusDataUnit::HoldingRegisters, 1, &value));
    // Register 1 still holds its start value 11.
    QCOMPARE(value, quint16(11));
    QCOMPARE(written.count(), 0);
    QCOMPARE(m_slave->events().left(4), QByteArray("60a0"));

    // Restart ends it and is answered; the port was closed and opened again.
    QSignalSpy states(m_slave.get(), &QModbusDevice::stateChanged);
    // Sub-function 0001 restarts communication; its echo is 8 bytes with the CRC.
    QCOMPARE(ask(frame(1, "0800010000"), 8), frame(1, "0800010000"));
    QVERIFY(!m_slave->value(QModbusServer::ListenOnlyMode).toBool());
    // At least two state changes, one for closing and one for reopening the port.
    QVERIFY(states.count() >= 2);
    QCOMPARE(m_slave->state(), QModbusDevice::ConnectedState);
    // After the restart, the same write is answered and applied.
    QCOMPARE(ask(frame(1, "0600010099"), 8), frame(1, "0600010099"));
    QVERIFY(m_slave->data(QModbusDataUnit::HoldingRegisters, 1, &value));
    QCOMPARE(value, quint16(0x99));
}

void TestQModbusRtuSerialSlave::unknownAndExceptionCodesAnswered_data()
{
    QTest::addColumn<QByteArray>("request");
    QTest::addColumn<QByteArray>("answer");

    // An unknown code is answered with the exception flag set and exception 1: 0x42 becomes c2 01,
    // even with no data bytes.
    QTest::newRow("code 0x42") << QByteArray("42000102") << QByteArray("c201");
    QTest::newRow("code 0x42, no data") << QByteArray("42") << QByteArray("c201");
    // A request code that already has the exception flag keeps that code in the answer, with
    // exception 1.
    QTest::newRow("code 0x83") << QByteArray("8300") << QByteArray("8301");
    QTest::newRow("code 0xff") << QByteArray("ff07") << QByteArray("ff01");
    QTest::newRow("code 65, 3 bytes") << QByteArray("41050001") << QByteArray("c101");
    QTest::newRow("mei 0x0d") << QByteArray("2b0d00") << QByteArray("ab01");
    // Code 0x11 answers byte count 0x12 = 18: the server id 0a, the run indicator ff and 16 text
    // bytes.
    QTest::newRow("serial only code") << QByteArray("11") << QByteArray("11120aff") + QByteArray("Qt Modbus Server").toHex();
}

void TestQModbusRtuSerialSlave::unknownAndExceptionCodesAnswered()
{
    QFETCH(QByteArray, request);
    QFETCH(QByteArray, answer);
    QVERIFY(open());
    const QByteArray expected = frame(1, answer);
    // The expected frame's size is the number of bytes to wait for.
    QCOMPARE(ask(frame(1, request), expected.size()), expected);
}

void TestQModbusRtuSerialSlave::endlessInputStaysBounded()
{
    QVERIFY(open());
    // A long code 65 frame is never framed by the size rule; a babbling peer
    // keeps sending without pause.
    QByteArray junk(400, '\x41');
    for (int i = 0; i < 10; ++i) {
        QVERIFY(feed(junk));
        // After each chunk the buffer is held within MaxAduSize.
        QVERIFY(m_slave->d()->requestBuffer.size() <= QModbusRtuSerialSlavePrivate::MaxAduSize);
    }
    // Counter 18 records the bytes that were thrown away to keep the buffer bounded.
    QVERIFY(m_slave->counter(18) > 0);
    QCOMPARE(m_pty->readFor(100), QByteArray());
    // 50 ms of silence, well past the 3 ms gap at 19200 baud, lets the next frame start fresh.
    QTest::qWait(50);
    QCOMPARE(ask(frame(1, "0300000001"), 7), frame(1, "0302000a"));
}

void TestQModbusRtuSerialSlave::interFrameDelayFromBaudRate_data()
{
    QTest::addColumn<int>("baudRate");
    QTest::addColumn<int>("delay");

    // The expected values fit 3.5 characters of 11 bits rounded up: 3.5 × 11 / 9600 s ≈ 4.01 ms
    // gives 5, and 3.5 × 11 / 19200 s ≈ 2.005 ms gives 3. At 115200 the delay stays at 2.
    QTest::newRow("9600") << 9600 << 5;
    QTest::newRow("19200") << 19200 << 3;
    QTest::newRow("115200") << 115200 << 2;
}

void TestQModbusRtuSerialSlave::interFrameDelayFromBaudRate()
{
    QFETCH(int, baudRate);
    QFETCH(int, delay);
    QVERIFY(open(baudRate));
    QCOMPARE(m_slave->d()->interFrameDelay, delay);

    // Reopened faster, the longer delay stays.
    m_slave->disconnectDevice();
    // At 115200 the delay is still the row's value, not a new shorter one.
    QVERIFY(open(115200));
    QCOMPARE(m_slave->d()->interFrameDelay, delay);
}

void TestQModbusRtuSerialSlave::badBaudRateRefused_data()
{
    QTest::addColumn<int>("baudRate");
    // Zero and negative baud rates must both fail with ConfigurationError and leave the device
    // unconnected.
    QTest::newRow("zero") << 0;
    QTest::newRow("negative") << -9600;
}

void TestQModbusRtuSerialSlave::badBaudRateRefused()
{
    QFETCH(int, baudRate);
    QVERIFY(!open(baudRate));
    QCOMPARE(m_slave->state(), QModbusDevice::UnconnectedState);
    QCOMPARE(m_slave->error(), QModbusDevice::ConfigurationError);
}

void TestQModbusRtuSerialSlave::countersOverTheWire()
{
    QVERIFY(open());
    QCOMPARE(ask(frame(1, "0300000001"), 7), frame(1, "0302000a"));
    // Register 9 is outside the four-register map, so the answer is exception 2.
    QCOMPARE(ask(frame(1, "0300090001"), 5), frame(1, "8302"));
    // Bus messages: three frames with this one; exceptions: one.
    QCOMPARE(ask(frame(1, "08000b0000"), 8), frame(1, "08000b0003"));
    // Exception count: one, from the register 9 read.
    QCOMPARE(ask(frame(1, "08000d0000"), 8), frame(1, "08000d0001"));
    // Event counter: normal answers so far (not the code 11 one itself).
    QCOMPARE(ask(frame(1, "0b"), 8), frame(1, "0b00000003"));
    // Asked twice, the count stays 3, so neither code 11 request counts.
    QCOMPARE(ask(frame(1, "0b"), 8), frame(1, "0b00000003"));
    // Log: byte count, status, event count, message count, then events,
    // newest first: this request's receive event leads.
    const QByteArray log = ask(frame(1, "0c"), 3 + 6 + 13 + 2);
    QCOMPARE(log.toHex(), frame(1, "0c13" "0000" "0003" "0007" "80" "4080" "4080" "4080" "4080" "4180" "4080").toHex());
}

void TestQModbusRtuSerialSlave::lineGoneIsAnError()
{
    QVERIFY(open());
    QSignalSpy errors(m_slave.get(), &QModbusDevice::errorOccurred);
    // The far end goes away, as a removed adapter does.
    m_pty.reset();
    QTRY_VERIFY_WITH_TIMEOUT(!errors.isEmpty(), 5000);
    // A pty reports the hang-up as a read error, a removed USB adapter as a
    // resource error; either reaches the device with its own text.
    const QHash<QModbusDevice::Error, QString> texts{{QModbusDevice::ReadError, "Read error."},
                                                      {QModbusDevice::ConnectionError, "Resource error."}};
    QVERIFY2(texts.contains(m_slave->error()), qPrintable(m_slave->errorString()));
    QCOMPARE(m_slave->errorString(), texts.value(m_slave->error()));
}

QTEST_GUILESS_MAIN(TestQModbusRtuSerialSlave)
#include "tst_qmodbusrtuserialslave.moc"
