// Our client against a Modbus server that nobody on this project wrote
// (pymodbus, run as an outside program), over TCP and over a socat pty pair,
// with the standard register and coil functions.
#include "modbus/qmodbusrtuserialmaster.h"
#include "modbus/qmodbustcpclient.h"
#include "tests/support/FreePort.h"
#include "tests/support/SocatPair.h"

#include <QtTest>

#include <memory>

namespace {

// The same interpreter both probes for the libraries and runs the peer script.
const char *const Python = "/usr/bin/python3";

bool hasPeer()
{
    // The test runs only when Python imports both modules with exit code 0 and socat is present;
    // otherwise initTestCase skips the whole case.
    return QProcess::execute(Python, {"-c", "import pymodbus.server, serial_asyncio"}) == 0
        && SocatPair::available();
}

// Waits for a reply to finish; a peer that is still starting gets more tries.
QModbusReply *finished(QModbusReply *reply)
{
    // A null reply passes through as null, and a reply not finished within 10 s also yields null,
    // so callers check for null before reading it.
    if (reply && !QTest::qWaitFor([reply] { return reply->isFinished(); }, 10000))
        return nullptr;
    return reply;
}

} // namespace

class TestOutsidePeer : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void registersAndCoils_data();
    void registersAndCoils();

private:
    // Holds the two pty link paths the RTU row hands to socat; initTestCase requires that it was
    // created.
    QTemporaryDir m_dir;
};

void TestOutsidePeer::initTestCase()
{
    if (!hasPeer())
        QSKIP("python3-pymodbus, python3-serial-asyncio or socat is not installed: no outside peer to test against");
    QVERIFY(m_dir.isValid());
}

void TestOutsidePeer::registersAndCoils_data()
{
    QTest::addColumn<QString>("kind");
    QTest::newRow("tcp") << "tcp";
    QTest::newRow("rtu") << "rtu";
}

void TestOutsidePeer::registersAndCoils()
{
    QFETCH(QString, kind);

    SocatPair socat;
    QProcess peer;
    peer.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    std::unique_ptr<QModbusClient> client;
    if (kind == "tcp") {
        const quint16 port = freePort();
        // The peer gets the transport name and a port from freePort, and the client is pointed at
        // that port on loopback.
        peer.start(Python, {QFINDTESTDATA("peer/pymodbus_server.py"), "tcp", QString::number(port)});
        auto *tcp = new QModbusTcpClient;
        tcp->setConnectionParameter(QModbusDevice::NetworkAddressParameter, "127.0.0.1");
        tcp->setConnectionParameter(QModbusDevice::NetworkPortParameter, port);
        client.reset(tcp);
    } else {
        const QString server = m_dir.filePath("server");
        const QString ours = m_dir.filePath("client");
        // socat links the two paths: the peer opens the server end, and our client opens the
        // device behind the other end.
        QVERIFY(socat.start(server, ours));
        peer.start(Python, {QFINDTESTDATA("peer/pymodbus_server.py"), "rtu", server});
        auto *rtu = new QModbusRtuSerialMaster;
        rtu->setConnectionParameter(QModbusDevice::SerialPortNameParameter, SocatPair::device(ours));
        rtu->setConnectionParameter(QModbusDevice::SerialBaudRateParameter, 19200);
        rtu->setConnectionParameter(QModbusDevice::SerialParityParameter, 0);
        client.reset(rtu);
    }
    QVERIFY(peer.waitForStarted());
    // A short timeout and two retries keep each failed read during the start-up loop brief.
    client->setTimeout(500);
    client->setNumberOfRetries(2);

    // The peer needs a moment to start listening: read until it answers.
    QModbusReply *reply = nullptr;
    // Up to 20 rounds, each waiting at most 2 s for a connection attempt to settle and 250 ms
    // after a failure, before the check below fails the test.
    for (int attempt = 0; attempt < 20; ++attempt) {
        if (client->state() == QModbusDevice::UnconnectedState)
            client->connectDevice();
        (void)QTest::qWaitFor([&] { return client->state() != QModbusDevice::ConnectingState; }, 2000);
        if (client->state() == QModbusDevice::ConnectedState) {
            reply = finished(client->sendReadRequest(QModbusDataUnit(QModbusDataUnit::HoldingRegisters, 0, 5), 1));
            if (reply && reply->error() == QModbusDevice::NoError)
                break;
        }
        QTest::qWait(250);
    }
    QVERIFY2(reply && reply->error() == QModbusDevice::NoError, reply ? qPrintable(reply->errorString()) : "no reply");
    // The peer's holding registers 0 to 4 start as 11, 22, 33, 44, 55.
    QCOMPARE(reply->result().values(), (QVector<quint16>{11, 22, 33, 44, 55}));

    reply = finished(client->sendWriteRequest(QModbusDataUnit(QModbusDataUnit::HoldingRegisters, 2, QVector<quint16>{0x1234, 0xBEEF}), 1));
    QVERIFY(reply);
    QCOMPARE(reply->error(), QModbusDevice::NoError);
    reply = finished(client->sendWriteRequest(QModbusDataUnit(QModbusDataUnit::HoldingRegisters, 6, QVector<quint16>{7}), 1));
    QVERIFY(reply);
    QCOMPARE(reply->error(), QModbusDevice::NoError);
    // Registers 2 and 3 now hold 0x1234 and 0xBEEF and register 6 holds 7, while 1, 4 and 5 keep
    // 22, 55 and 66.
    reply = finished(client->sendReadRequest(QModbusDataUnit(QModbusDataUnit::HoldingRegisters, 1, 6), 1));
    QVERIFY(reply);
    QCOMPARE(reply->result().values(), (QVector<quint16>{22, 0x1234, 0xBEEF, 55, 66, 7}));

    reply = finished(client->sendReadRequest(QModbusDataUnit(QModbusDataUnit::Coils, 0, 10), 1));
    QVERIFY(reply);
    QCOMPARE(reply->error(), QModbusDevice::NoError);
    // Coils start alternating, with 1 at every even address.
    QCOMPARE(reply->result().values(), (QVector<quint16>{1, 0, 1, 0, 1, 0, 1, 0, 1, 0}));

    reply = finished(client->sendWriteRequest(QModbusDataUnit(QModbusDataUnit::Coils, 1, QVector<quint16>{1, 1, 0}), 1));
    QVERIFY(reply);
    QCOMPARE(reply->error(), QModbusDevice::NoError);
    reply = finished(client->sendWriteRequest(QModbusDataUnit(QModbusDataUnit::Coils, 9, QVector<quint16>{1}), 1));
    QVERIFY(reply);
    QCOMPARE(reply->error(), QModbusDevice::NoError);
    reply = finished(client->sendReadRequest(QModbusDataUnit(QModbusDataUnit::Coils, 0, 10), 1));
    QVERIFY(reply);
    // Writing 1, 1, 0 to coils 1 to 3 and 1 to coil 9 changes only addresses 1 and 9 from their
    // starting values.
    QCOMPARE(reply->result().values(), (QVector<quint16>{1, 1, 1, 0, 1, 0, 1, 0, 1, 1}));

    client->disconnectDevice();
    (void)QTest::qWaitFor([&] { return client->state() == QModbusDevice::UnconnectedState; }, 2000);
    // The client is destroyed before the peer is killed and socat stopped, so it closes its port
    // or socket while the other side still exists.
    client.reset();
    peer.kill();
    peer.waitForFinished();
    socat.stop();
}

QTEST_GUILESS_MAIN(TestOutsidePeer)
#include "tst_outsidepeer.moc"
