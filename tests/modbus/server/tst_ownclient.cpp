// Our own client stack against our own servers, over loopback TCP and over a
// socat pty pair, including a private function answered with a long frame.
#include "modbus/qmodbusrtuserialmaster.h"
#include "modbus/qmodbustcpclient.h"
#include "modbus/server/qmodbusrtuserialslave.h"
#include "modbus/server/qmodbustcpserver.h"
#include "tests/support/FreePort.h"
#include "tests/support/SocatPair.h"

#include <QtTest>

#include <memory>

namespace {

// The maker's long answer: its little-endian length (data size + 2), then
// the payload.
QByteArray pelkAnswer(int dataSize)
{
    // Fills dataSize bytes: the first two give dataSize + 2 low byte first, e.g. 1004 gives 1006 =
    // 0x03ee, stored as ee 03; the rest carry i * 13 cut to a byte, so the client's copy can be
    // compared byte for byte.
    QByteArray data(dataSize, Qt::Uninitialized);
    const int length = dataSize + 2;
    data[0] = char(length & 0xFF);
    data[1] = char(length >> 8);
    for (int i = 2; i < dataSize; ++i)
        data[i] = char(i * 13);
    return data;
}

// Answers function code 65 with 1004 data bytes.
template <typename Server>
class PelkServer : public Server
{
protected:
    // Only PelkFrame requests are answered here, with MaxPelkDataSize data bytes; every other
    // private code goes to the base server's own handling.
    QModbusResponse processPrivateRequest(const QModbusPdu &request) override
    {
        if (request.functionCode() == QModbusPdu::PelkFrame)
            return QModbusResponse(QModbusPdu::PelkFrame, pelkAnswer(QModbusPdu::MaxPelkDataSize));
        return Server::processPrivateRequest(request);
    }
};

// Turns the event loop for up to ten seconds and returns null when the request was not sent or did
// not finish, so the QVERIFY(reply) checks catch both cases.
QModbusReply *finished(QModbusReply *reply)
{
    if (reply && !QTest::qWaitFor([reply] { return reply->isFinished(); }, 10000))
        return nullptr;
    return reply;
}

} // namespace

class TestOwnClient : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void againstServer_data();
    void againstServer();

private:
    QTemporaryDir m_dir;
};

void TestOwnClient::initTestCase()
{
    QVERIFY(m_dir.isValid());
}

void TestOwnClient::againstServer_data()
{
    QTest::addColumn<QString>("kind");
    QTest::newRow("tcp") << "tcp";
    QTest::newRow("rtu") << "rtu";
}

// One body serves both transports: the same map, requests and expectations run over loopback TCP
// or over a socat pty pair at 115200 baud. The SocatPair is declared before server and client, so
// it is destroyed after them.
void TestOwnClient::againstServer()
{
    QFETCH(QString, kind);

    SocatPair socat;
    std::unique_ptr<QModbusServer> server;
    std::unique_ptr<QModbusClient> client;
    if (kind == "tcp") {
        const quint16 port = freePort();
        auto *tcp = new PelkServer<QModbusTcpServer>;
        tcp->setConnectionParameter(QModbusDevice::NetworkPortParameter, port);
        server.reset(tcp);
        auto *tcpClient = new QModbusTcpClient;
        tcpClient->setConnectionParameter(QModbusDevice::NetworkAddressParameter, "127.0.0.1");
        tcpClient->setConnectionParameter(QModbusDevice::NetworkPortParameter, port);
        client.reset(tcpClient);
    } else {
        if (!SocatPair::available())
            QSKIP("socat is not installed: no serial line between the two");
        const QString serverPath = m_dir.filePath("server");
        const QString clientPath = m_dir.filePath("client");
        QVERIFY(socat.start(serverPath, clientPath));
        auto *rtu = new PelkServer<QModbusRtuSerialSlave>;
        rtu->setConnectionParameter(QModbusDevice::SerialPortNameParameter, SocatPair::device(serverPath));
        rtu->setConnectionParameter(QModbusDevice::SerialBaudRateParameter, 115200);
        server.reset(rtu);
        auto *master = new QModbusRtuSerialMaster;
        master->setConnectionParameter(QModbusDevice::SerialPortNameParameter, SocatPair::device(clientPath));
        master->setConnectionParameter(QModbusDevice::SerialBaudRateParameter, 115200);
        client.reset(master);
    }
    server->setServerAddress(1);
    QModbusDataUnitMap map;
    map.insert(QModbusDataUnit::HoldingRegisters, QModbusDataUnit(QModbusDataUnit::HoldingRegisters, 0, 200));
    map.insert(QModbusDataUnit::InputRegisters,
               QModbusDataUnit(QModbusDataUnit::InputRegisters, 100, QVector<quint16>{1, 2, 3}));
    map.insert(QModbusDataUnit::Coils, QModbusDataUnit(QModbusDataUnit::Coils, 0, 20));
    map.insert(QModbusDataUnit::DiscreteInputs,
               QModbusDataUnit(QModbusDataUnit::DiscreteInputs, 0, QVector<quint16>{1, 0, 1}));
    server->setMap(map);
    QVERIFY2(server->connectDevice(), qPrintable(server->errorString()));

    // No retries, so a lost answer shows as an error after three seconds instead of the request
    // being sent again.
    client->setTimeout(3000);
    client->setNumberOfRetries(0);
    QVERIFY(client->connectDevice());
    // connectDevice can return before the connection is up, so the state is polled.
    QTRY_COMPARE_WITH_TIMEOUT(client->state(), QModbusDevice::ConnectedState, 5000);

    // 123 registers is the most one write-multiple-registers request may carry; values of 0x100 +
    // i differ at each address, so a shifted read would show.
    QVector<quint16> values(123);
    for (int i = 0; i < values.size(); ++i)
        values[i] = quint16(0x100 + i);
    QModbusReply *reply = finished(
        client->sendWriteRequest(QModbusDataUnit(QModbusDataUnit::HoldingRegisters, 10, values), 1));
    QVERIFY(reply);
    QCOMPARE(reply->error(), QModbusDevice::NoError);
    reply = finished(client->sendReadRequest(QModbusDataUnit(QModbusDataUnit::HoldingRegisters, 10, 123), 1));
    QVERIFY(reply);
    QCOMPARE(reply->error(), QModbusDevice::NoError);
    QCOMPARE(reply->result().values(), values);

    reply = finished(client->sendReadRequest(QModbusDataUnit(QModbusDataUnit::InputRegisters, 100, 3), 1));
    QVERIFY(reply);
    QCOMPARE(reply->result().values(), (QVector<quint16>{1, 2, 3}));
    reply = finished(client->sendReadRequest(QModbusDataUnit(QModbusDataUnit::DiscreteInputs, 0, 3), 1));
    QVERIFY(reply);
    QCOMPARE(reply->result().values(), (QVector<quint16>{1, 0, 1}));

    reply = finished(client->sendWriteRequest(QModbusDataUnit(QModbusDataUnit::Coils, 3, QVector<quint16>{1, 1, 0, 1}), 1));
    QVERIFY(reply);
    QCOMPARE(reply->error(), QModbusDevice::NoError);
    // Coils 3-6 were written 1, 1, 0, 1 and the rest of 0-7 start at 0, hence 0 0 0 1 1 0 1 0.
    reply = finished(client->sendReadRequest(QModbusDataUnit(QModbusDataUnit::Coils, 0, 8), 1));
    QVERIFY(reply);
    QCOMPARE(reply->result().values(), (QVector<quint16>{0, 0, 0, 1, 1, 0, 1, 0}));

    // Writes 9 to register 1 and reads 0-1 in one request; getting 0, 9 shows that the write is
    // applied before the read.
    reply = finished(client->sendReadWriteRequest(QModbusDataUnit(QModbusDataUnit::HoldingRegisters, 0, 2),
                                                  QModbusDataUnit(QModbusDataUnit::HoldingRegisters, 1, QVector<quint16>{9}), 1));
    QVERIFY(reply);
    QCOMPARE(reply->error(), QModbusDevice::NoError);
    QCOMPARE(reply->result().values(), (QVector<quint16>{0, 9}));

    // Refused read: the client sees the exception.
    reply = finished(client->sendReadRequest(QModbusDataUnit(QModbusDataUnit::HoldingRegisters, 199, 2), 1));
    QVERIFY(reply);
    QCOMPARE(reply->error(), QModbusDevice::ProtocolError);
    QCOMPARE(reply->rawResult().rawFunctionCode(), 0x83);

    // The maker's function: a 3-byte request, a 1004-byte answer.
    reply = finished(client->sendRawRequest(QModbusRequest(QModbusPdu::PelkFrame, QByteArray("\x05\x00\x07", 3)), 1));
    QVERIFY(reply);
    QCOMPARE(reply->error(), QModbusDevice::NoError);
    QCOMPARE(reply->rawResult().dataSize(), QModbusPdu::MaxPelkDataSize);
    QCOMPARE(reply->rawResult().data(), pelkAnswer(QModbusPdu::MaxPelkDataSize));

    // The client is closed and destroyed before the server, and socat is stopped last, once both
    // ends of its pty pair are let go.
    client->disconnectDevice();
    (void)QTest::qWaitFor([&] { return client->state() == QModbusDevice::UnconnectedState; }, 5000);
    client.reset();
    server.reset();
    socat.stop();
}

QTEST_GUILESS_MAIN(TestOwnClient)
#include "tst_ownclient.moc"
