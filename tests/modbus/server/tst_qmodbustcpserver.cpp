// The TCP server against clients played by the test on loopback sockets:
// MBAP framing, pipelined and split frames, unit ids, observers, closing.
#include "modbus/server/qmodbustcpserver.h"
#include "modbus/server/qmodbustcpserver_p.h"
#include "tests/support/FreePort.h"

#include <QPointer>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QtTest>

#include <memory>

namespace {

// An MBAP frame: transaction id, protocol id 0, the given length (by default
// the true one), unit id, PDU.
QByteArray mbap(quint16 tid, int unit, const QByteArray &hexPdu, int length = -1)
{
    const QByteArray pdu = QByteArray::fromHex(hexPdu);
    const int len = length < 0 ? pdu.size() + 1 : length;
    QByteArray frame;
    frame.append(char(tid >> 8)).append(char(tid & 0xFF)).append(2, '\0');
    frame.append(char(len >> 8)).append(char(len & 0xFF)).append(char(unit));
    return frame + pdu;
}

class TestTcpServer : public QModbusTcpServer
{
public:
    QModbusTcpServerPrivate *d() const { return d_func(); }
};

class Observer : public QModbusTcpConnectionObserver
{
public:
    explicit Observer(bool accept, int *calls) : m_accept(accept), m_calls(calls) {}
    bool acceptNewConnection(QTcpSocket *) override
    {
        ++*m_calls;
        return m_accept;
    }

private:
    bool m_accept;
    int *m_calls;
};

} // namespace

class TestQModbusTcpServer : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { qRegisterMetaType<QTcpSocket *>(); }
    void init();
    void cleanup();

    void answersItsUnitIdOnly();
    void pipelinedAndSplitFrames();
    void frameTakesOnlyItsLength_data();
    void frameTakesOnlyItsLength();
    void answersBeyondTheSocketBufferStayInOrder();
    void serialLineCodesRefused_data();
    void serialLineCodesRefused();
    void busyAnswersException6();
    void clientsKeepTheirOwnBuffers();
    void observerRejects();
    void sameObserverTwiceKept();
    void clientLeaves();
    void closeWithIdleClients();
    void destructorWithIdleClients();
    void openTwice();
    void listenAddress_data();
    void listenAddress();

private:
    bool open();
    QTcpSocket *connectClient();
    // Writes and waits, with the event loop running, for size bytes.
    QByteArray exchange(QTcpSocket *socket, const QByteArray &request, int size);

    std::unique_ptr<TestTcpServer> m_server;
    quint16 m_port = 0;
    QList<QTcpSocket *> m_clients;
};

void TestQModbusTcpServer::init()
{
    m_server = std::make_unique<TestTcpServer>();
    m_port = freePort();
    m_server->setConnectionParameter(QModbusDevice::NetworkPortParameter, m_port);
    QModbusDataUnitMap map;
    map.insert(QModbusDataUnit::HoldingRegisters,
               QModbusDataUnit(QModbusDataUnit::HoldingRegisters, 0, QVector<quint16>{10, 11, 12, 13}));
    m_server->setMap(map);
}

void TestQModbusTcpServer::cleanup()
{
    qDeleteAll(m_clients);
    m_clients.clear();
    m_server.reset();
}

bool TestQModbusTcpServer::open()
{
    return m_server->connectDevice() && m_server->state() == QModbusDevice::ConnectedState;
}

QTcpSocket *TestQModbusTcpServer::connectClient()
{
    auto *socket = new QTcpSocket;
    m_clients.append(socket);
    socket->connectToHost(QHostAddress::LocalHost, m_port);
    if (!QTest::qWaitFor([socket] { return socket->state() == QAbstractSocket::ConnectedState; }, 5000))
        return nullptr;
    return socket;
}

QByteArray TestQModbusTcpServer::exchange(QTcpSocket *socket, const QByteArray &request, int size)
{
    socket->write(request);
    (void)QTest::qWaitFor([socket, size] { return socket->bytesAvailable() >= size; }, 5000);
    return socket->read(size);
}

void TestQModbusTcpServer::answersItsUnitIdOnly()
{
    QCOMPARE(m_server->serverAddress(), 255);
    QVERIFY(open());
    QTcpSocket *client = connectClient();
    QVERIFY(client);
    client->write(mbap(1, 1, "0300000001"));
    QTest::qWait(200);
    QCOMPARE(client->bytesAvailable(), 0);
    QCOMPARE(exchange(client, mbap(2, 255, "0300000001"), 11), mbap(2, 255, "0302000a"));
    m_server->setServerAddress(1);
    QCOMPARE(exchange(client, mbap(3, 1, "0300000001"), 11), mbap(3, 1, "0302000a"));
}

void TestQModbusTcpServer::pipelinedAndSplitFrames()
{
    m_server->setServerAddress(1);
    QVERIFY(open());
    QTcpSocket *client = connectClient();
    QVERIFY(client);
    const QByteArray two = mbap(1, 1, "0300000001") + mbap(2, 1, "0600011234");
    QCOMPARE(exchange(client, two, 23), mbap(1, 1, "0302000a") + mbap(2, 1, "0600011234"));

    const QByteArray split = mbap(3, 1, "0300010001");
    client->write(split.left(9));
    QTest::qWait(100);
    QCOMPARE(client->bytesAvailable(), 0);
    QCOMPARE(exchange(client, split.mid(9), 11), mbap(3, 1, "03021234"));
}

void TestQModbusTcpServer::frameTakesOnlyItsLength_data()
{
    QTest::addColumn<QByteArray>("first");
    QTest::addColumn<QByteArray>("answer");

    // The first frame's length leaves out part of its PDU; the next frame
    // must stay whole.
    QTest::newRow("short length") << mbap(1, 1, "030000", 4) << mbap(1, 1, "8303");
    QTest::newRow("long length") << mbap(1, 1, "030000000100", 7) << mbap(1, 1, "8303");
    QTest::newRow("unknown code") << mbap(1, 1, "42010203") << mbap(1, 1, "c201");
    QTest::newRow("exception code") << mbap(1, 1, "8300") << mbap(1, 1, "8301");
    QTest::newRow("exception code long") << mbap(1, 1, "830000000000") << mbap(1, 1, "8301");
    QTest::newRow("code 65 long") << mbap(1, 1, "41070001020304") << mbap(1, 1, "c103");
    QTest::newRow("code 65") << mbap(1, 1, "41050001") << mbap(1, 1, "c101");
    QTest::newRow("no pdu") << mbap(1, 1, "", 1) << QByteArray();
}

void TestQModbusTcpServer::frameTakesOnlyItsLength()
{
    QFETCH(QByteArray, first);
    QFETCH(QByteArray, answer);
    m_server->setServerAddress(1);
    QVERIFY(open());
    QTcpSocket *client = connectClient();
    QVERIFY(client);
    const QByteArray next = mbap(9, 1, "0300020002");
    const QByteArray nextAnswer = mbap(9, 1, "0304000c000d");
    QCOMPARE(exchange(client, first + next, answer.size() + nextAnswer.size()), answer + nextAnswer);
}

void TestQModbusTcpServer::answersBeyondTheSocketBufferStayInOrder()
{
    QModbusDataUnitMap map;
    map.insert(QModbusDataUnit::HoldingRegisters, QModbusDataUnit(QModbusDataUnit::HoldingRegisters, 0, 125));
    m_server->setMap(map);
    QVERIFY(open());
    QTcpSocket *client = connectClient();
    QVERIFY(client);
    // Small system buffers on both ends.
    client->setSocketOption(QAbstractSocket::ReceiveBufferSizeSocketOption, 4096);
    QTRY_COMPARE_WITH_TIMEOUT(m_server->d()->connections.size(), 1, 5000);
    m_server->d()->connections.first()->setSocketOption(QAbstractSocket::SendBufferSizeSocketOption, 4096);
    // Far more answers than the system takes at once while nobody reads:
    // some go out directly, the rest through the socket's buffer.
    constexpr int Requests = 500;
    QByteArray requests;
    for (int i = 0; i < Requests; ++i)
        requests += mbap(quint16(i), 255, "030000007d");
    // The client stops reading once it holds a little.
    client->setReadBufferSize(1024);
    client->write(requests);
    QTRY_VERIFY_WITH_TIMEOUT(!m_server->d()->connections.isEmpty()
                                 && m_server->d()->connections.first()->bytesToWrite() > 0,
                             10000);
    client->setReadBufferSize(0);
    const int answerSize = 7 + 2 + 250;
    QVERIFY(QTest::qWaitFor([client] { return client->bytesAvailable() >= Requests * answerSize; }, 60000));
    const QByteArray answers = client->readAll();
    QCOMPARE(answers.size(), Requests * answerSize);
    for (int i = 0; i < Requests; ++i) {
        const QByteArray header = answers.mid(i * answerSize, 9);
        QCOMPARE(header, mbap(quint16(i), 255, "03fa", 253));
    }
}

void TestQModbusTcpServer::serialLineCodesRefused_data()
{
    QTest::addColumn<QByteArray>("pdu");
    QTest::newRow("exception status") << QByteArray("07");
    QTest::newRow("diagnostics") << QByteArray("0800000000");
    QTest::newRow("diagnostics short") << QByteArray("0800");
    QTest::newRow("event counter") << QByteArray("0b");
    QTest::newRow("event log") << QByteArray("0c00");
    QTest::newRow("server id") << QByteArray("11");
}

void TestQModbusTcpServer::serialLineCodesRefused()
{
    QFETCH(QByteArray, pdu);
    QVERIFY(open());
    QTcpSocket *client = connectClient();
    QVERIFY(client);
    const QByteArray code = QByteArray::number(QByteArray::fromHex(pdu).at(0) | 0x80, 16);
    QCOMPARE(exchange(client, mbap(5, 255, pdu), 9), mbap(5, 255, code + "01"));
}

void TestQModbusTcpServer::busyAnswersException6()
{
    QVERIFY(open());
    QVERIFY(m_server->setValue(QModbusServer::DeviceBusy, 0xFFFF));
    QTcpSocket *client = connectClient();
    QVERIFY(client);
    QCOMPARE(exchange(client, mbap(1, 255, "0600010007"), 9), mbap(1, 255, "8606"));
    QCOMPARE(exchange(client, mbap(2, 255, "0300010001"), 9), mbap(2, 255, "8306"));
    QCOMPARE(m_server->d()->counter(17), quint16(2));
    quint16 value = 0;
    QVERIFY(m_server->data(QModbusDataUnit::HoldingRegisters, 1, &value));
    QCOMPARE(value, quint16(11));
}

void TestQModbusTcpServer::clientsKeepTheirOwnBuffers()
{
    QVERIFY(open());
    QTcpSocket *a = connectClient();
    QTcpSocket *b = connectClient();
    QVERIFY(a && b);
    const QByteArray fromA = mbap(1, 255, "0300000002");
    const QByteArray fromB = mbap(2, 255, "0300020002");
    a->write(fromA.left(8));
    b->write(fromB.left(5));
    QTest::qWait(100);
    QCOMPARE(exchange(b, fromB.mid(5), 13), mbap(2, 255, "0304000c000d"));
    QCOMPARE(exchange(a, fromA.mid(8), 13), mbap(1, 255, "0304000a000b"));
}

void TestQModbusTcpServer::observerRejects()
{
    int calls = 0;
    m_server->installConnectionObserver(new Observer(false, &calls));
    QSignalSpy gone(m_server.get(), &QModbusTcpServer::modbusClientDisconnected);
    QVERIFY(open());
    auto *socket = new QTcpSocket;
    m_clients.append(socket);
    socket->connectToHost(QHostAddress::LocalHost, m_port);
    QTRY_COMPARE_WITH_TIMEOUT(socket->state(), QAbstractSocket::UnconnectedState, 5000);
    QCOMPARE(calls, 1);
    QCOMPARE(gone.count(), 0);
    QVERIFY(m_server->d()->connections.isEmpty());

    m_server->installConnectionObserver(nullptr);
    QVERIFY(connectClient());
    QTRY_COMPARE_WITH_TIMEOUT(m_server->d()->connections.size(), 1, 5000);
}

void TestQModbusTcpServer::sameObserverTwiceKept()
{
    int calls = 0;
    auto *observer = new Observer(true, &calls);
    m_server->installConnectionObserver(observer);
    m_server->installConnectionObserver(observer);
    QVERIFY(open());
    QTcpSocket *client = connectClient();
    QVERIFY(client);
    QCOMPARE(exchange(client, mbap(1, 255, "0300000001"), 11), mbap(1, 255, "0302000a"));
    QCOMPARE(calls, 1);
}

void TestQModbusTcpServer::clientLeaves()
{
    QVERIFY(open());
    QSignalSpy gone(m_server.get(), &QModbusTcpServer::modbusClientDisconnected);
    QTcpSocket *stays = connectClient();
    QTcpSocket *leaves = connectClient();
    QVERIFY(stays && leaves);
    QCOMPARE(exchange(leaves, mbap(1, 255, "0300000001"), 11), mbap(1, 255, "0302000a"));
    QTRY_COMPARE_WITH_TIMEOUT(m_server->d()->connections.size(), 2, 5000);
    leaves->disconnectFromHost();
    QTRY_COMPARE_WITH_TIMEOUT(gone.count(), 1, 5000);
    QCOMPARE(m_server->d()->connections.size(), 1);
    QCOMPARE(exchange(stays, mbap(2, 255, "0300010001"), 11), mbap(2, 255, "0302000b"));
}

void TestQModbusTcpServer::closeWithIdleClients()
{
    QVERIFY(open());
    QSignalSpy gone(m_server.get(), &QModbusTcpServer::modbusClientDisconnected);
    for (int i = 0; i < 3; ++i)
        QVERIFY(connectClient());
    QTRY_COMPARE_WITH_TIMEOUT(m_server->d()->connections.size(), 3, 5000);

    m_server->disconnectDevice();
    QCOMPARE(m_server->state(), QModbusDevice::UnconnectedState);
    QTRY_COMPARE_WITH_TIMEOUT(gone.count(), 3, 5000);
    QVERIFY(m_server->d()->connections.isEmpty());
    for (QTcpSocket *client : qAsConst(m_clients))
        QTRY_COMPARE_WITH_TIMEOUT(client->state(), QAbstractSocket::UnconnectedState, 5000);

    // Open again on the same port: new clients are served.
    QVERIFY(open());
    QTcpSocket *client = connectClient();
    QVERIFY(client);
    QCOMPARE(exchange(client, mbap(1, 255, "0300000001"), 11), mbap(1, 255, "0302000a"));
}

void TestQModbusTcpServer::destructorWithIdleClients()
{
    QVERIFY(open());
    for (int i = 0; i < 3; ++i)
        QVERIFY(connectClient());
    QTRY_COMPARE_WITH_TIMEOUT(m_server->d()->connections.size(), 3, 5000);
    // One client has sent half a frame, so its buffer is in use.
    m_clients.at(1)->write(mbap(1, 255, "0300000001").left(4));
    QTest::qWait(50);
    m_server.reset();
    for (QTcpSocket *client : qAsConst(m_clients))
        QTRY_COMPARE_WITH_TIMEOUT(client->state(), QAbstractSocket::UnconnectedState, 5000);
    // Anything still queued for the gone server must find nothing to reach.
    QTest::qWait(50);
}

void TestQModbusTcpServer::openTwice()
{
    QVERIFY(open());
    QVERIFY(m_server->connectDevice() == false);
    QCOMPARE(m_server->state(), QModbusDevice::ConnectedState);
    QTcpSocket *client = connectClient();
    QVERIFY(client);
    QCOMPARE(exchange(client, mbap(1, 255, "0300000001"), 11), mbap(1, 255, "0302000a"));
}

void TestQModbusTcpServer::listenAddress_data()
{
    QTest::addColumn<QString>("address");
    QTest::addColumn<int>("port");
    QTest::addColumn<bool>("valid");

    QTest::newRow("ipv4") << "127.0.0.1" << 0 << true;
    QTest::newRow("ipv6") << "::1" << 0 << true;
    QTest::newRow("ipv6 bracketed") << "[::1]" << 0 << true;
    QTest::newRow("name") << "not an address" << 0 << false;
    QTest::newRow("port 0") << "127.0.0.1" << -1 << false;
    QTest::newRow("port 65536") << "127.0.0.1" << 65536 << false;
    QTest::newRow("address with port") << "127.0.0.1:80" << 0 << false;
}

void TestQModbusTcpServer::listenAddress()
{
    QFETCH(QString, address);
    QFETCH(int, port);
    QFETCH(bool, valid);

    if (address.contains("::1")) {
        QTcpServer probe;
        if (!probe.listen(QHostAddress::LocalHostIPv6, 0))
            QSKIP("no IPv6 loopback here");
    }
    m_server->setConnectionParameter(QModbusDevice::NetworkAddressParameter, address);
    // 0 stands for the free port found, -1 for port 0.
    m_server->setConnectionParameter(QModbusDevice::NetworkPortParameter,
                                     port == 0 ? int(m_port) : port == -1 ? 0 : port);
    if (!valid)
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("^\\(TCP server\\) Invalid host:"));
    QCOMPARE(open(), valid);
    if (!valid) {
        QCOMPARE(m_server->error(), QModbusDevice::ConnectionError);
        return;
    }
    QTcpSocket socket;
    socket.connectToHost(QHostAddress(address.mid(address.startsWith('[') ? 1 : 0).remove(']')), m_port);
    QVERIFY(QTest::qWaitFor([&socket] { return socket.state() == QAbstractSocket::ConnectedState; }, 5000));
    QCOMPARE(exchange(&socket, mbap(1, 255, "0300000001"), 11), mbap(1, 255, "0302000a"));
}

QTEST_GUILESS_MAIN(TestQModbusTcpServer)
#include "tst_qmodbustcpserver.moc"
