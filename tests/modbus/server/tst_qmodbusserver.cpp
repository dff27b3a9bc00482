// The server's request handling without a transport: register map, options,
// every function code with its limits and exceptions, the diagnostics and
// device identification.
#include "TestServer.h"

#include "modbus/server/qmodbusdeviceidentification.h"
#include "modbus/server/qmodbusexceptionresponse.h"
#include "tests/support/LogCapture.h"

#include <QSignalSpy>
#include <QtTest>

namespace {

QModbusRequest request(const QByteArray &hex)
{
    const QByteArray bytes = QByteArray::fromHex(hex);
    // The first decoded byte becomes the function code and the rest becomes the data.
    return QModbusRequest(QModbusPdu::FunctionCode(quint8(bytes.at(0))), bytes.mid(1));
}

QByteArray wire(const QModbusResponse &response)
{
    // Uses the raw code byte, so that exception answers show their flag, as in 83 02.
    return QByteArray(1, char(response.rawFunctionCode())) + response.data();
}

QVector<quint16> sequence(int count, int first = 0)
{
    QVector<quint16> values(count);
    for (int i = 0; i < count; ++i)
        values[i] = quint16(first + i);
    return values;
}

// Coils 0-1999 (every third on), discrete inputs 0-15 (even ones on), input
// registers 0-9 (100 + i), holding registers 0-299 (i), with a FIFO of three
// at 150 and an over-long FIFO count at 160.
void fillMap(QModbusServer &server)
{
    // Coils 0, 3, 6, … are 1, and so are even discrete inputs.
    QVector<quint16> coils(2000);
    for (int i = 0; i < coils.size(); ++i)
        coils[i] = i % 3 == 0;
    QVector<quint16> inputs(16);
    for (int i = 0; i < inputs.size(); ++i)
        inputs[i] = i % 2 == 0;
    QVector<quint16> holding = sequence(300);
    // A FIFO at register 150 holds a count of 3 and the values 0a 0b 0c.
    holding[150] = 3;
    holding[151] = 0x0A;
    holding[152] = 0x0B;
    holding[153] = 0x0C;
    // A FIFO count of 32 at register 160, which the "fifo count 32" row expects to be refused with
    // exception 3.
    holding[160] = 32;
    QModbusDataUnitMap map;
    map.insert(QModbusDataUnit::Coils, QModbusDataUnit(QModbusDataUnit::Coils, 0, coils));
    map.insert(QModbusDataUnit::DiscreteInputs, QModbusDataUnit(QModbusDataUnit::DiscreteInputs, 0, inputs));
    map.insert(QModbusDataUnit::InputRegisters, QModbusDataUnit(QModbusDataUnit::InputRegisters, 0, sequence(10, 100)));
    map.insert(QModbusDataUnit::HoldingRegisters, QModbusDataUnit(QModbusDataUnit::HoldingRegisters, 0, holding));
    server.setMap(map);
}

quint16 holding(const QModbusServer &server, int address)
{
    // 0xDEAD stands for a failed read, which no register in fillMap holds.
    quint16 value = 0xDEAD;
    if (!server.data(QModbusDataUnit::HoldingRegisters, quint16(address), &value))
        return 0xDEAD;
    return value;
}

QModbusDeviceIdentification identification(const QList<int> &sizes)
{
    QModbusDeviceIdentification id;
    for (int i = 0; i < sizes.size(); ++i)
        id.insert(i, QByteArray(sizes.at(i), char('a' + i)));
    return id;
}

} // namespace

class TestQModbusServer : public QObject
{
    Q_OBJECT

private slots:
    void init();

    void processRequest_data();
    void processRequest();
    void readsAnnounceWhatTheySend_data();
    void readsAnnounceWhatTheySend();
    void exceptionCodesNeverReachHandlers();
    void writeEffects();
    void refusedWritesTouchNothing_data();
    void refusedWritesTouchNothing();
    void shortStoredVectorReadsAsZero();
    void readDataWholeUnit();
    void setDataSignalsOnlyChanges();
    void processPrivateRequestAnswersOwnCodes();

    void options_data();
    void options();

    void diagnosticRegisterAndCounters();
    void eventLogKeepsNewest64();
    void restartCommunications_data();
    void restartCommunications();
    void restartThatCannotReopen();
    void listenOnlyIsNotAnswered();
    void exceptionStatusFromOffset();
    void busyStatusInCounterAnswer();
    void sizeTextsInLog();

    void identificationStream_data();
    void identificationStream();
    void identificationRestartsAndIndividual();
    void identificationObjectLimits();
    void identificationFromByteArray_data();
    void identificationFromByteArray();

private:
    // m_server points at the object that m_owner owns. init replaces both, so every test starts
    // from the map that fillMap builds.
    TestServer *m_server = nullptr;
    std::unique_ptr<TestServer> m_owner;
};

void TestQModbusServer::init()
{
    m_owner = std::make_unique<TestServer>();
    m_server = m_owner.get();
    fillMap(*m_server);
}

void TestQModbusServer::processRequest_data()
{
    QTest::addColumn<QByteArray>("request");
    QTest::addColumn<QByteArray>("response");

    // Coils 0-9 on at 0, 3, 6 and 9 give 0x49 in the first byte and bit 1 (coil 9) in the second,
    // with byte count 02.
    QTest::newRow("coils") << QByteArray("010000000a") << QByteArray("01024902");
    // Quantity must be 1 to 2000; 0 and 0x7d1 = 2001 are exception 3.
    QTest::newRow("coils qty 0") << QByteArray("0100000000") << QByteArray("8103");
    QTest::newRow("coils qty 2001") << QByteArray("01000007d1") << QByteArray("8103");
    // Start 0x7cb = 1995 plus 10 coils runs past coil 1999, which is exception 2.
    QTest::newRow("coils past map") << QByteArray("0107cb000a") << QByteArray("8102");
    // Data of one byte too few or one byte too many is exception 3, checked before the range.
    QTest::newRow("coils short") << QByteArray("01000000") << QByteArray("8103");
    QTest::newRow("coils long") << QByteArray("010000000a00") << QByteArray("8103");
    // Discrete inputs 0-7 with the even ones on give 0x55.
    QTest::newRow("inputs") << QByteArray("0200000008") << QByteArray("020155");
    QTest::newRow("inputs past map") << QByteArray("0200000011") << QByteArray("8202");
    QTest::newRow("holding") << QByteArray("0300020003") << QByteArray("0306000200030004");
    // 0x7e = 126 registers is above the limit of 125.
    QTest::newRow("holding qty 126") << QByteArray("030000007e") << QByteArray("8303");
    QTest::newRow("holding qty 0") << QByteArray("0300000000") << QByteArray("8303");
    // Start 0x12b = 299 plus 2 runs past register 299.
    QTest::newRow("holding past map") << QByteArray("03012b0002") << QByteArray("8302");
    // Input registers 0 and 1 hold 100 and 101: 0064 0065.
    QTest::newRow("input registers") << QByteArray("0400000002") << QByteArray("040400640065");
    QTest::newRow("input registers past map") << QByteArray("0400090002") << QByteArray("8402");
    QTest::newRow("write coil") << QByteArray("050005ff00") << QByteArray("050005ff00");
    QTest::newRow("write coil off") << QByteArray("0500000000") << QByteArray("0500000000");
    // A single coil accepts only ff00 or 0000; 0001 is exception 3.
    QTest::newRow("write coil 0x0001") << QByteArray("0500050001") << QByteArray("8503");
    // Address 0x7d0 = 2000 is one past the last coil.
    QTest::newRow("write coil past map") << QByteArray("0507d0ff00") << QByteArray("8502");
    QTest::newRow("write register") << QByteArray("0600011234") << QByteArray("0600011234");
    QTest::newRow("write register past map") << QByteArray("06012c1234") << QByteArray("8602");
    QTest::newRow("write register short") << QByteArray("06000112") << QByteArray("8603");
    // The byte count 02 covers 10 coils, and the answer echoes the start and the quantity.
    QTest::newRow("write coils") << QByteArray("0f0000000a02ff03") << QByteArray("0f0000000a");
    // Ten coils need two bytes, so a byte count of 01 is exception 3.
    QTest::newRow("write coils byte count") << QByteArray("0f0000000a01ff") << QByteArray("8f03");
    QTest::newRow("write coils qty 0") << QByteArray("0f0000000000") << QByteArray("8f03");
    // 0x7b1 = 1969 coils is one above 1968, although the byte count f7 = 247 matches its 247 data
    // bytes.
    QTest::newRow("write coils qty 1969") << QByteArray("0f000007b1f7") + QByteArray(247 * 2, 'f')
                                          << QByteArray("8f03");
    // Eight coils with byte count 1 but two data bytes is exception 3.
    QTest::newRow("write coils extra byte") << QByteArray("0f000000080100ff") << QByteArray("8f03");
    QTest::newRow("write coils short") << QByteArray("0f0000000101") << QByteArray("8f03");
    QTest::newRow("write coils past map") << QByteArray("0f07cb000a02ff03") << QByteArray("8f02");
    QTest::newRow("write registers") << QByteArray("100000000204000a000b") << QByteArray("1000000002");
    // Two registers need byte count 4; a count of 3 is refused.
    QTest::newRow("write registers byte count") << QByteArray("10000000020300") + "0a00" << QByteArray("9003");
    QTest::newRow("write registers qty 0") << QByteArray("100000000000") << QByteArray("9003");
    QTest::newRow("write registers past map") << QByteArray("10012b000204000a000b") << QByteArray("9002");
    // Mask write on register 4: (4 AND 00f2) OR (0025 AND NOT 00f2) = 0 OR 0005 = 0005, as
    // writeEffects checks.
    QTest::newRow("mask write") << QByteArray("16000400f20025") << QByteArray("16000400f20025");
    QTest::newRow("mask write past map") << QByteArray("16012c00f20025") << QByteArray("9602");
    QTest::newRow("mask write short") << QByteArray("16000400f200") << QByteArray("9603");
    // The read covers registers 0-1 (0000 0001); the write puts abcd into register 0x10.
    QTest::newRow("read write") << QByteArray("170000000200100001" "02abcd") << QByteArray("170400000001");
    // Reading 0x0f-0x10 returns abcd for 0x10, so the write is done before the read.
    QTest::newRow("read write sees write") << QByteArray("17000f000200100001" "02abcd")
                                           << QByteArray("1704000fabcd");
    QTest::newRow("read write read 126") << QByteArray("170000007e00100001" "02abcd") << QByteArray("9703");
    QTest::newRow("read write write 0") << QByteArray("17000000010010000000") << QByteArray("9703");
    QTest::newRow("read write byte count") << QByteArray("170000000100100001" "01ab") << QByteArray("9703");
    QTest::newRow("read write read past map") << QByteArray("17012b000200100001" "02abcd") << QByteArray("9702");
    // Write quantity 0x0100 = 256 is exception 3, decided before the write range.
    QTest::newRow("read write write past map") << QByteArray("170000000100c80100" "02abcd") << QByteArray("9703");
    // The write at 0x0200 = 512 is past the map, so exception 2.
    QTest::newRow("read write write range") << QByteArray("17000000010200" "0001" "020001") << QByteArray("9702");
    // FIFO at 0x96 = 150: byte count 8, then count 0003, then three values.
    QTest::newRow("fifo") << QByteArray("180096") << QByteArray("180008" "0003" "000a000b000c");
    QTest::newRow("fifo count 32") << QByteArray("1800a0") << QByteArray("9803");
    // 0x190 = 400 is past the map.
    QTest::newRow("fifo past map") << QByteArray("180190") << QByteArray("9802");
    QTest::newRow("fifo short") << QByteArray("1800") << QByteArray("9803");
    // File record codes are answered with exception 1.
    QTest::newRow("read file record") << QByteArray("14070600010002000a") << QByteArray("9401");
    QTest::newRow("write file record") << QByteArray("1507060001000200010203") << QByteArray("9501");
    QTest::newRow("unknown code") << QByteArray("4200") << QByteArray("c201");
    QTest::newRow("code 65") << QByteArray("41050001") << QByteArray("c101");
    // Exception status is coils 0-7 from offset 0: coils 0, 3 and 6 give 0x49.
    QTest::newRow("exception status") << QByteArray("07") << QByteArray("0749");
    QTest::newRow("exception status long") << QByteArray("0700") << QByteArray("8703");
    QTest::newRow("event counter") << QByteArray("0b") << QByteArray("0b00000000");
    // An empty log: byte count 6, and the status, event count and message count are all zero.
    QTest::newRow("event log") << QByteArray("0c") << QByteArray("0c06000000000000");
    QTest::newRow("server id") << QByteArray("11") << QByteArray("11120aff") + QByteArray("Qt Modbus Server").toHex();
    QTest::newRow("server id long") << QByteArray("1100") << QByteArray("9103");
    QTest::newRow("diag query data") << QByteArray("08000012345678") << QByteArray("08000012345678");
    QTest::newRow("diag register") << QByteArray("0800020000") << QByteArray("0800020000");
    QTest::newRow("diag register data 1") << QByteArray("0800020001") << QByteArray("8803");
    // Diagnostics sub-functions 5, 19 and 21 are answered with exception 1.
    QTest::newRow("diag sub 5") << QByteArray("0800050000") << QByteArray("8801");
    QTest::newRow("diag sub 19") << QByteArray("0800130000") << QByteArray("8801");
    QTest::newRow("diag sub 21") << QByteArray("0800150000") << QByteArray("8801");
    QTest::newRow("diag counter 11") << QByteArray("08000b0000") << QByteArray("08000b0000");
    QTest::newRow("diag counter 12 data 1") << QByteArray("08000c0001") << QByteArray("8803");
    QTest::newRow("diag counter 12 long") << QByteArray("08000c00000000") << QByteArray("8803");
    QTest::newRow("diag short") << QByteArray("080000") << QByteArray("8803");
    // The delimiter's low data byte must be 00; 01 is exception 3.
    QTest::newRow("diag delimiter low byte") << QByteArray("0800030d01") << QByteArray("8803");
    // No identification set gives exception 4.
    QTest::newRow("identification none") << QByteArray("2b0e0100") << QByteArray("ab04");
    // MEI type 0x0d is exception 1 even when the request is too short.
    QTest::newRow("identification mei 0x0d") << QByteArray("2b0d0100") << QByteArray("ab01");
    QTest::newRow("identification mei 0x0d short") << QByteArray("2b0d") << QByteArray("ab01");
    QTest::newRow("identification 4 bytes") << QByteArray("2b0e010000") << QByteArray("ab03");
    QTest::newRow("identification short") << QByteArray("2b0e") << QByteArray("ab03");
}

void TestQModbusServer::processRequest()
{
    QFETCH(QByteArray, request);
    QFETCH(QByteArray, response);
    QCOMPARE(wire(m_server->processRequest(::request(request))).toHex(), response);
}

void TestQModbusServer::readsAnnounceWhatTheySend_data()
{
    QTest::addColumn<QByteArray>("request");
    QTest::addColumn<int>("byteCount");

    // 2000 coils and 125 registers are both 250 data bytes.
    QTest::newRow("2000 coils") << QByteArray("01000007d0") << 250;
    QTest::newRow("125 registers") << QByteArray("030000007d") << 250;
    QTest::newRow("read write 125") << QByteArray("170000007d00100001" "02abcd") << 250;
}

void TestQModbusServer::readsAnnounceWhatTheySend()
{
    QFETCH(QByteArray, request);
    QFETCH(int, byteCount);
    const QModbusResponse response = m_server->processRequest(::request(request));
    QVERIFY(!response.isException());
    // The byte count field must equal the bytes that follow it.
    QCOMPARE(int(quint8(response.data().at(0))), byteCount);
    QCOMPARE(response.dataSize(), byteCount + 1);
    QVERIFY(response.isValid());
}

void TestQModbusServer::exceptionCodesNeverReachHandlers()
{
    // Each code with the exception flag and one data byte: handlers that read
    // 4 to 11 bytes must never see it.
    QSignalSpy written(m_server, &QModbusServer::dataWritten);
    // Each code 0x80-0xFF, with data 00 and then ff, must come back with the same code and
    // exception 1, and write nothing.
    for (int code = 0x80; code <= 0xFF; ++code) {
        for (int data : {0x00, 0xFF}) {
            const QModbusResponse response
                = m_server->processRequest(QModbusRequest(QModbusPdu::FunctionCode(code), QByteArray(1, char(data))));
            QCOMPARE(response.rawFunctionCode(), code);
            QCOMPARE(response.data(), QByteArray(1, char(QModbusExceptionResponse::IllegalFunction)));
        }
    }
    QCOMPARE(written.count(), 0);
}

void TestQModbusServer::writeEffects()
{
    QCOMPARE(wire(m_server->processRequest(request("050001ff00"))).toHex(), QByteArray("050001ff00"));
    quint16 coil = 0;
    QVERIFY(m_server->data(QModbusDataUnit::Coils, 1, &coil));
    // The raw value ff00 is stored as it came over the wire.
    QCOMPARE(coil, quint16(0xFF00));
    // Coils 0, 1, 3 and 6 on now read as 0x4b.
    QCOMPARE(wire(m_server->processRequest(request("0100000008"))).toHex(), QByteArray("01014b"));

    // 0xfe turns on coils 1-7 and leaves coil 0 off; 0x02 turns on coil 9 and leaves coil 8 off.
    m_server->processRequest(request("0f0000000a02fe02"));
    QModbusDataUnit coils(QModbusDataUnit::Coils, 0, 10);
    QVERIFY(m_server->data(&coils));
    QCOMPARE(coils.values(), (QVector<quint16>{0, 1, 1, 1, 1, 1, 1, 1, 0, 1}));

    m_server->processRequest(request("16000400f20025"));
    QCOMPARE(holding(*m_server, 4), quint16(0x0005));
    m_server->processRequest(request("100003000204beefcafe"));
    QCOMPARE(holding(*m_server, 3), quint16(0xBEEF));
    QCOMPARE(holding(*m_server, 4), quint16(0xCAFE));
    m_server->processRequest(request("170000000200100001" "02abcd"));
    QCOMPARE(holding(*m_server, 16), quint16(0xABCD));
}

void TestQModbusServer::refusedWritesTouchNothing_data()
{
    QTest::addColumn<QByteArray>("request");
    QTest::addColumn<QByteArray>("response");

    // Quantity 0x7c = 124 is above 123, even though byte count 0xf8 = 248 matches the 248 data
    // bytes.
    QByteArray qty124 = "1000000" "07c" "f8";
    qty124 += QByteArray(248 * 2, '1');
    QTest::newRow("write registers qty 124") << qty124 << QByteArray("9003");
    // The byte count of 4 is backed by only two data bytes.
    QTest::newRow("write registers data size") << QByteArray("100000000204" "1111") << QByteArray("9003");
    // With a bad read range, the write to register 0 must not happen either.
    QTest::newRow("read write bad read range") << QByteArray("17012b000200000001" "021111") << QByteArray("9702");
    QTest::newRow("read write read qty 0") << QByteArray("170000000000000001" "021111") << QByteArray("9703");
    QTest::newRow("write coils qty 0 bytes") << QByteArray("0f0000000001ff") << QByteArray("8f03");
}

void TestQModbusServer::refusedWritesTouchNothing()
{
    QFETCH(QByteArray, request);
    QFETCH(QByteArray, response);
    QSignalSpy written(m_server, &QModbusServer::dataWritten);
    QCOMPARE(wire(m_server->processRequest(::request(request))).toHex(), response);
    QCOMPARE(written.count(), 0);
    // Registers 0 and 1 keep 0 and 1, so no part of any refused request was written.
    QCOMPARE(holding(*m_server, 0), quint16(0));
    QCOMPARE(holding(*m_server, 1), quint16(1));
}

void TestQModbusServer::shortStoredVectorReadsAsZero()
{
    // A unit counting 10 registers but holding only 2 values.
    QModbusDataUnit unit(QModbusDataUnit::HoldingRegisters, 0, QVector<quint16>{7, 8});
    // valueCount is 10 with only 2 stored values. Reads past the stored ones give 0, and register
    // 9 can still be written.
    unit.setValueCount(10);
    QModbusDataUnitMap map;
    map.insert(QModbusDataUnit::HoldingRegisters, unit);
    m_server->setMap(map);
    QCOMPARE(wire(m_server->processRequest(request("0300000004"))).toHex(), QByteArray("03080007000800000000"));
    QCOMPARE(wire(m_server->processRequest(request("0600090005"))).toHex(), QByteArray("0600090005"));
    QCOMPARE(holding(*m_server, 9), quint16(5));
}

void TestQModbusServer::readDataWholeUnit()
{
    // Start -1 with count 0 reads the whole unit: start 0 and 10 values.
    QModbusDataUnit unit(QModbusDataUnit::InputRegisters, -1, 0);
    QVERIFY(m_server->readData(&unit));
    QCOMPARE(unit.startAddress(), 0);
    QCOMPARE(unit.valueCount(), 10u);
    QCOMPARE(unit.values(), sequence(10, 100));

    QModbusDataUnit none(QModbusDataUnit::Invalid, 0, 1);
    QVERIFY(!m_server->readData(&none));
    QVERIFY(!m_server->readData(nullptr));
    QVERIFY(!m_server->data(QModbusDataUnit::HoldingRegisters, 0, nullptr));
    QModbusDataUnit beyond(QModbusDataUnit::InputRegisters, 5, 6);
    // Registers 5-10 run past register 9, so the read fails.
    QVERIFY(!m_server->data(&beyond));
    // Input registers 9-10 run past the unit, so the whole setData fails.
    QVERIFY(!m_server->setData(QModbusDataUnit(QModbusDataUnit::InputRegisters, 9, QVector<quint16>{1, 2})));
}

void TestQModbusServer::setDataSignalsOnlyChanges()
{
    QSignalSpy written(m_server, &QModbusServer::dataWritten);
    QVERIFY(m_server->setData(QModbusDataUnit(QModbusDataUnit::HoldingRegisters, 2, QVector<quint16>{2, 3})));
    // Writing values equal to the stored ones raises no signal.
    QCOMPARE(written.count(), 0);
    QVERIFY(m_server->setData(QModbusDataUnit(QModbusDataUnit::HoldingRegisters, 2, QVector<quint16>{2, 9, 4})));
    QCOMPARE(written.count(), 1);
    QCOMPARE(written.at(0).at(0).value<QModbusDataUnit::RegisterType>(), QModbusDataUnit::HoldingRegisters);
    QCOMPARE(written.at(0).at(1).toInt(), 2);
    // One signal covers the whole written range: start 2, count 3, even though register 2 did not
    // change.
    QCOMPARE(written.at(0).at(2).toInt(), 3);
}

void TestQModbusServer::processPrivateRequestAnswersOwnCodes()
{
    class Private : public TestServer
    {
    protected:
        // Answers code 0x41 itself and hands every other code to the base class.
        QModbusResponse processPrivateRequest(const QModbusPdu &request) override
        {
            if (request.functionCode() == QModbusPdu::PelkFrame)
                return QModbusResponse(request.functionCode(), QByteArray("ok"));
            return TestServer::processPrivateRequest(request);
        }
    } server;
    QCOMPARE(wire(server.processRequest(request("41050001"))), QByteArray("\x41ok"));
    // Code 0x43 reaches the base class, which answers c3 01.
    QCOMPARE(wire(server.processRequest(request("4301"))).toHex(), QByteArray("c301"));
}

void TestQModbusServer::options_data()
{
    QTest::addColumn<int>("option");
    QTest::addColumn<QVariant>("before");
    QTest::addColumn<QVariant>("set");
    QTest::addColumn<bool>("accepted");
    QTest::addColumn<QVariant>("after");

    const QVariant none;
    QTest::newRow("diag register") << 0 << QVariant(0) << QVariant(7) << true << QVariant(7);
    QTest::newRow("diag register text") << 0 << QVariant(0) << QVariant("7") << false << QVariant(0);
    QTest::newRow("status offset") << 1 << QVariant(0) << QVariant(8) << true << QVariant(8);
    // Offset 1995 is refused; eight status coils from there would run to 2002, past coil 1999.
    QTest::newRow("status offset past coils") << 1 << QVariant(0) << QVariant(1995) << false << QVariant(0);
    QTest::newRow("busy on") << 2 << QVariant(0) << QVariant(0xFFFF) << true << QVariant(0xFFFF);
    // Busy accepts only 0 or 0xFFFF.
    QTest::newRow("busy 5") << 2 << QVariant(0) << QVariant(5) << false << QVariant(0);
    QTest::newRow("delimiter") << 3 << QVariant(10) << QVariant(13) << true << QVariant(13);
    QTest::newRow("delimiter 256") << 3 << QVariant(10) << QVariant(256) << false << QVariant(10);
    QTest::newRow("listen only") << 4 << QVariant(false) << QVariant(true) << true << QVariant(true);
    // Listen-only needs a bool; an int 1 is refused and the value stays false.
    QTest::newRow("listen only int") << 4 << QVariant(false) << QVariant(1) << false << QVariant(false);
    QTest::newRow("server id") << 5 << QVariant(10) << QVariant(0x42u) << true << QVariant(0x42u);
    QTest::newRow("run indicator off") << 6 << QVariant(0xFF) << QVariant(0) << true << QVariant(0);
    QTest::newRow("run indicator 1") << 6 << QVariant(0xFF) << QVariant(1) << false << QVariant(0xFF);
    // 249 bytes is the most accepted: code, byte count, server id and run indicator plus 249 bytes
    // make 253.
    QTest::newRow("additional 249") << 7 << QVariant(QByteArray("Qt Modbus Server")) << QVariant(QByteArray(249, 'x'))
                                    << true << QVariant(QByteArray(249, 'x'));
    QTest::newRow("additional 250") << 7 << QVariant(QByteArray("Qt Modbus Server")) << QVariant(QByteArray(250, 'x'))
                                    << false << QVariant(QByteArray("Qt Modbus Server"));
    QTest::newRow("identification") << 8 << none << QVariant::fromValue(identification({1, 1, 1})) << true
                                    << QVariant::fromValue(identification({1, 1, 1}));
    // Option numbers 9 to 255 and negative ones are refused. From 256 on, any value is stored as
    // it is.
    QTest::newRow("reserved 9") << 9 << none << QVariant(1) << false << none;
    QTest::newRow("reserved 200") << 200 << none << QVariant(1) << false << none;
    QTest::newRow("negative") << -1 << none << QVariant(1) << false << none;
    QTest::newRow("user option") << 256 << none << QVariant("anything") << true << QVariant("anything");
}

void TestQModbusServer::options()
{
    QFETCH(int, option);
    QFETCH(QVariant, before);
    QFETCH(QVariant, set);
    QFETCH(bool, accepted);
    QFETCH(QVariant, after);

    // Identifications are compared by their object ids; other values must also agree on being
    // valid.
    const auto same = [](const QVariant &a, const QVariant &b) {
        if (a.userType() == qMetaTypeId<QModbusDeviceIdentification>())
            return b.userType() == a.userType()
                && a.value<QModbusDeviceIdentification>().objectIds()
                == b.value<QModbusDeviceIdentification>().objectIds();
        return a.isValid() == b.isValid() && a == b;
    };
    QVERIFY2(same(m_server->value(option), before), qPrintable(m_server->value(option).toString()));
    QCOMPARE(m_server->setValue(option, set), accepted);
    QVERIFY2(same(m_server->value(option), after), qPrintable(m_server->value(option).toString()));
}

void TestQModbusServer::diagnosticRegisterAndCounters()
{
    // Bit 0 is set in 0x1235 so that clearing the overrun counter can be seen in the register.
    QVERIFY(m_server->setValue(QModbusServer::DiagnosticRegister, 0x1235));
    QCOMPARE(wire(m_server->processRequest(request("0800020000"))).toHex(), QByteArray("0800021235"));
    auto *d = m_server->d();
    d->incrementCounter(QModbusServerPrivate::BusMessage);
    d->incrementCounter(QModbusServerPrivate::BusMessage);
    d->incrementCounter(QModbusServerPrivate::BusCharacterOverrun);
    QCOMPARE(wire(m_server->processRequest(request("08000b0000"))).toHex(), QByteArray("08000b0002"));
    // Sub-function 0x12 reads the overrun counter, set to 1 above.
    QCOMPARE(wire(m_server->processRequest(request("0800120000"))).toHex(), QByteArray("0800120001"));

    // Clearing the overrun counter clears bit 0 of the register only.
    QCOMPARE(wire(m_server->processRequest(request("0800140000"))).toHex(), QByteArray("0800140000"));
    QCOMPARE(d->counter(18), quint16(0));
    QCOMPARE(d->counter(11), quint16(2));
    QCOMPARE(m_server->value(QModbusServer::DiagnosticRegister).toInt(), 0x1234);

    // Sub-function 0x0a clears the counters and the register, which is then read back as 0000.
    QCOMPARE(wire(m_server->processRequest(request("08000a0000"))).toHex(), QByteArray("08000a0000"));
    QCOMPARE(d->counter(11), quint16(0));
    QCOMPARE(wire(m_server->processRequest(request("0800020000"))).toHex(), QByteArray("0800020000"));

    // Sub-function 3 sets the input delimiter from the high data byte, 0x0d.
    QCOMPARE(wire(m_server->processRequest(request("0800030d00"))).toHex(), QByteArray("0800030d00"));
    QCOMPARE(m_server->value(QModbusServer::AsciiInputDelimiter).toInt(), 0x0D);
}

void TestQModbusServer::eventLogKeepsNewest64()
{
    auto *d = m_server->d();
    // 65 events, one over what the log keeps.
    for (int i = 0; i < 65; ++i)
        d->storeModbusCommEvent(quint8(i));
    d->incrementCounter(QModbusServerPrivate::CommEvent);
    const QModbusResponse response = m_server->processRequest(request("0c"));
    // Byte count 70 is 6 bytes of status and counts plus 64 events. Event 64 comes first, and the
    // last byte is event 1, so event 0 was dropped.
    QCOMPARE(int(quint8(response.data().at(0))), 70);
    QCOMPARE(response.data().mid(1, 6).toHex(), QByteArray("000000010000"));
    QCOMPARE(int(quint8(response.data().at(7))), 64); // newest first
    QCOMPARE(int(quint8(response.data().at(70))), 1); // event 0 dropped
    QCOMPARE(response.dataSize(), 71);
}

void TestQModbusServer::restartCommunications_data()
{
    QTest::addColumn<QByteArray>("request");
    QTest::addColumn<QByteArray>("log");

    // With data ff00 the log is cleared down to the restart event 00. With 0000 it keeps 04
    // (listen-only) and 82, newest first.
    QTest::newRow("clear log") << QByteArray("080001ff00") << QByteArray("00");
    QTest::newRow("keep log") << QByteArray("0800010000") << QByteArray("000482");
}

void TestQModbusServer::restartCommunications()
{
    QFETCH(QByteArray, request);
    QFETCH(QByteArray, log);
    auto *d = m_server->d();
    QVERIFY(m_server->connectDevice());
    d->storeModbusCommEvent(0x82);
    d->incrementCounter(QModbusServerPrivate::BusMessage);
    // A listen-only request gets an invalid response, which means no answer is sent.
    QVERIFY(!m_server->processRequest(::request("0800040000")).isValid());
    QVERIFY(m_server->value(QModbusServer::ListenOnlyMode).toBool());

    QCOMPARE(wire(m_server->processRequest(::request(request))).toHex(), request);
    QCOMPARE(d->eventLog().toHex(), log);
    QCOMPARE(d->counter(11), quint16(0));
    QVERIFY(!m_server->value(QModbusServer::ListenOnlyMode).toBool());
    // One close and two opens: the connect at the start plus the reopen on restart.
    QCOMPARE(m_server->closes, 1);
    QCOMPARE(m_server->opens, 2);
    QCOMPARE(m_server->state(), QModbusDevice::ConnectedState);
    // Restart data other than 0000 or ff00 is exception 3.
    QCOMPARE(wire(m_server->processRequest(::request("0800010001"))).toHex(), QByteArray("8803"));
}

void TestQModbusServer::restartThatCannotReopen()
{
    QVERIFY(m_server->connectDevice());
    m_server->failOpen = true;
    QTest::ignoreMessage(QtWarningMsg, "(Server) Cannot restart server communication");
    // When reopening fails, the answer is exception 4 and the server stays unconnected.
    QCOMPARE(wire(m_server->processRequest(request("0800010000"))).toHex(), QByteArray("8804"));
    QCOMPARE(m_server->state(), QModbusDevice::UnconnectedState);
}

void TestQModbusServer::listenOnlyIsNotAnswered()
{
    const QModbusResponse response = m_server->processRequest(request("0800040000"));
    QVERIFY(!response.isValid());
    QCOMPARE(m_server->d()->eventLog().toHex(), QByteArray("04"));
    QCOMPARE(wire(m_server->processRequest(request("0800040001"))).toHex(), QByteArray("8803"));
}

void TestQModbusServer::exceptionStatusFromOffset()
{
    // Coils 40 and 47 on give bits 0 and 7: 0x81.
    QVERIFY(m_server->setData(QModbusDataUnit(QModbusDataUnit::Coils, 40, QVector<quint16>{1, 0, 0, 0, 0, 0, 0, 1})));
    QVERIFY(m_server->setValue(QModbusServer::ExceptionStatusOffset, 40));
    QCOMPARE(wire(m_server->processRequest(request("07"))).toHex(), QByteArray("0781"));

    // The coils went away after the offset was set.
    m_server->setMap({});
    // Once the coils are gone, the offset points past the map and the answer is exception 2.
    QCOMPARE(wire(m_server->processRequest(request("07"))).toHex(), QByteArray("8702"));
}

void TestQModbusServer::busyStatusInCounterAnswer()
{
    QVERIFY(m_server->setValue(QModbusServer::DeviceBusy, 0xFFFF));
    // Busy 0xFFFF appears as the status word in both the event counter and event log answers.
    QCOMPARE(wire(m_server->processRequest(request("0b"))).toHex(), QByteArray("0bffff0000"));
    QCOMPARE(wire(m_server->processRequest(request("0c"))).toHex(), QByteArray("0c06ffff00000000"));
}

void TestQModbusServer::sizeTextsInLog()
{
    LogCapture log;
    // Four extra data bytes log the "does not equal" text.
    m_server->processRequest(request("08000c00000000"));
    QCOMPARE(log.lines(), QStringList{"(Server) The request's data size does not equal the expected size."});
    log.lines().clear();
    // A bad value gives exception 3 but logs nothing.
    m_server->processRequest(request("08000c0001"));
    QCOMPARE(log.lines(), QStringList());
    // Write registers with only four data bytes logs the "less than" text.
    m_server->processRequest(request("1000000001"));
    QCOMPARE(log.lines(), QStringList{"(Server) The request's data size is less than the expected size."});
}

void TestQModbusServer::identificationStream_data()
{
    QTest::addColumn<QList<int>>("sizes");
    QTest::addColumn<QByteArray>("request");
    QTest::addColumn<int>("moreFollows");
    QTest::addColumn<int>("nextObject");
    QTest::addColumn<int>("objects");
    QTest::addColumn<int>("dataSize");

    // Data is 6 header bytes plus 2 + length per object: 6 + 3 × 82 = 252 fits. With 81 it would
    // be 253, so only two objects are sent (6 + 164 = 170), with more-follows ff and next object
    // 2.
    QTest::newRow("252 bytes") << QList<int>{80, 80, 80} << QByteArray("2b0e0100") << 0 << 0 << 3 << 252;
    QTest::newRow("253 bytes") << QList<int>{80, 80, 81} << QByteArray("2b0e0100") << 0xFF << 2 << 2 << 170;
    // Continuing from object 2: 6 + 2 + 81 = 89.
    QTest::newRow("253 bytes, rest") << QList<int>{80, 80, 81} << QByteArray("2b0e0102") << 0 << 0 << 1 << 89;
    // Read code 1 stops after object 2 (6 + 3 × 3 = 15); code 2 also takes object 3 (18).
    QTest::newRow("basic stops at 2") << QList<int>{1, 1, 1, 1} << QByteArray("2b0e0100") << 0 << 0 << 3 << 15;
    QTest::newRow("regular") << QList<int>{1, 1, 1, 1} << QByteArray("2b0e0200") << 0 << 0 << 4 << 18;
    // One 244-byte object fills 6 + 2 + 244 = 252 on its own.
    QTest::newRow("lone largest") << QList<int>{1, 1, 244} << QByteArray("2b0e0102") << 0 << 0 << 1 << 252;
}

void TestQModbusServer::identificationStream()
{
    QFETCH(QList<int>, sizes);
    QFETCH(QByteArray, request);
    QFETCH(int, moreFollows);
    QFETCH(int, nextObject);
    QFETCH(int, objects);
    QFETCH(int, dataSize);

    QVERIFY(m_server->setValue(QModbusServer::DeviceIdentification, QVariant::fromValue(identification(sizes))));
    const QModbusResponse response = m_server->processRequest(::request(request));
    QVERIFY(!response.isException());
    const QByteArray data = response.data();
    QCOMPARE(data.size(), dataSize);
    QVERIFY(response.isValid());
    QCOMPARE(int(quint8(data.at(3))), moreFollows);
    QCOMPARE(int(quint8(data.at(4))), nextObject);
    QCOMPARE(int(quint8(data.at(5))), objects);
    // The answer parsed back must hold exactly the objects it announced, with their original
    // contents.
    const QModbusDeviceIdentification back = QModbusDeviceIdentification::fromByteArray(data);
    QCOMPARE(back.objectIds().size(), objects);
    for (int id : back.objectIds())
        QCOMPARE(back.value(id), QByteArray(sizes.at(id), char('a' + id)));
}

void TestQModbusServer::identificationRestartsAndIndividual()
{
    QModbusDeviceIdentification id = identification({3, 3, 3});
    QVERIFY(id.insert(0x80, "own"));
    id.setConformityLevel(QModbusDeviceIdentification::ExtendedIndividualConformityLevel);
    QVERIFY(m_server->setValue(QModbusServer::DeviceIdentification, QVariant::fromValue(id)));

    // Object 5 is unknown: a stream restarts at object 0, individual access
    // refuses.
    QCOMPARE(wire(m_server->processRequest(request("2b0e0105"))).toHex(),
             QByteArray("2b0e018300000300036161610103626262020363636" "3"));
    QCOMPARE(wire(m_server->processRequest(request("2b0e0405"))).toHex(), QByteArray("ab02"));
    QCOMPARE(wire(m_server->processRequest(request("2b0e0480"))).toHex(), QByteArray("2b0e0483000001800" "36f776e"));
    // Extended access from unknown 0x81 restarts at 0 and sends objects 0, 1, 2 and 0x80.
    QCOMPARE(wire(m_server->processRequest(request("2b0e0381"))).toHex(),
             QByteArray("2b0e0383000004000361616101036262620203636363800" "36f776e"));
    // Read code 5 is exception 3.
    QCOMPARE(wire(m_server->processRequest(request("2b0e0500"))).toHex(), QByteArray("ab03"));

    // Without the three mandatory objects the identification is not valid.
    QVERIFY(m_server->setValue(QModbusServer::DeviceIdentification, QVariant::fromValue(identification({3, 3}))));
    // Objects 0-1 alone are not a valid identification: exception 4.
    QCOMPARE(wire(m_server->processRequest(request("2b0e0100"))).toHex(), QByteArray("ab04"));
}

void TestQModbusServer::identificationObjectLimits()
{
    QModbusDeviceIdentification id;
    // 245 bytes is refused and nothing is stored; 244 is the most an object can hold.
    QVERIFY(!id.insert(0, QByteArray(245, 'x')));
    QVERIFY(!id.contains(0));
    QVERIFY(id.insert(0, QByteArray(244, 'x')));
    QVERIFY(id.insert(255, "last"));
    QVERIFY(!id.insert(256, "none"));
    QVERIFY(!id.insert(-1, "none"));
    QCOMPARE(id.objectIds(), (QList<int>{0, 255}));

    // The last id of the extended category is reachable.
    QVERIFY(id.insert(1, "p"));
    QVERIFY(id.insert(2, "r"));
    id.remove(0);
    QVERIFY(id.insert(0, "v"));
    QVERIFY(m_server->setValue(QModbusServer::DeviceIdentification, QVariant::fromValue(id)));
    // Extended access from 0xff answers only that object: count 1, more-follows 00.
    QCOMPARE(wire(m_server->processRequest(request("2b0e03ff"))).toHex(), QByteArray("2b0e03010000" "01ff046c617374"));
}

void TestQModbusServer::identificationFromByteArray_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QList<int>>("ids");
    QTest::addColumn<int>("level");

    // Header 0e 01 02 00 00 02 is followed by objects 0 ("a") and 1 ("b"). With the second length
    // cut short, only object 0 is kept.
    QTest::newRow("two objects") << QByteArray("0e01020000020001610101" "62") << QList<int>{0, 1} << 2;
    QTest::newRow("second cut") << QByteArray("0e01020000020001610102" "62") << QList<int>{0} << 2;
    // Levels 0 and 0x84 are refused as a whole: no objects, and the level reads as 1.
    QTest::newRow("level 0") << QByteArray("0e0100000001000161") << QList<int>{} << 1;
    QTest::newRow("level 0x84") << QByteArray("0e0184000001000161") << QList<int>{} << 1;
    QTest::newRow("first cut") << QByteArray("0e01010000010002" "61") << QList<int>{} << 1;
    QTest::newRow("short") << QByteArray("0e010100") << QList<int>{} << 1;
    QTest::newRow("wrong mei") << QByteArray("0d0101000001000161") << QList<int>{} << 1;
    // A count of 9 with data for one object keeps that object and level 0x81.
    QTest::newRow("count past data") << QByteArray("0e018100000900" "0161") << QList<int>{0} << 0x81;
    QTest::newRow("empty") << QByteArray() << QList<int>{} << 1;
}

void TestQModbusServer::identificationFromByteArray()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QList<int>, ids);
    QFETCH(int, level);
    const auto id = QModbusDeviceIdentification::fromByteArray(QByteArray::fromHex(bytes));
    QCOMPARE(id.objectIds(), ids);
    QCOMPARE(int(id.conformityLevel()), level);
}

QTEST_GUILESS_MAIN(TestQModbusServer)
#include "tst_qmodbusserver.moc"
