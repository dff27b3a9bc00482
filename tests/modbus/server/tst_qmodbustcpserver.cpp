// The TCP server against clients played by the test on loopback sockets:
// MBAP framing, pipelined and split frames, unit ids, observers, closing,
// bursts and clients that do not read their answers.
#include "modbus/server/modbustcpserveracceptor.h"
#include "modbus/server/modbustcpserverclient.h"
#include "modbus/server/qmodbustcpserver.h"
#include "modbus/server/qmodbustcpserver_p.h"
#include "tests/support/FreePort.h"

#include <QElapsedTimer>
#include <QPointer>
#include <QProcess>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <QtTest>

#include <sys/socket.h>

#include <algorithm>
#include <chrono>
#include <ctime>
#include <functional>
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

    // Runs before every request the server answers.
    std::function<void(const QModbusPdu &)> beforeRequest;

protected:
    QModbusResponse processRequest(const QModbusPdu &request) override
    {
        if (beforeRequest)
            beforeRequest(request);
        return QModbusTcpServer::processRequest(request);
    }
};

// n read requests of one register at address 0, transaction ids 0, 1, ...
QByteArray burstOf(int n)
{
    QByteArray frames;
    frames.reserve(n * 12);
    for (int i = 0; i < n; ++i)
        frames += mbap(quint16(i), 255, "0300000001");
    return frames;
}

// Whether answers holds the n answers to burstOf(n), in order; says where
// it differs otherwise.
bool burstAnswered(const QByteArray &answers, int n, QByteArray *why)
{
    if (answers.size() != n * 11) {
        *why = "got " + QByteArray::number(answers.size()) + " bytes";
        return false;
    }
    for (int i = 0; i < n; ++i) {
        if (answers.mid(i * 11, 11) != mbap(quint16(i), 255, "0302000a")) {
            *why = "answer " + QByteArray::number(i) + " is " + answers.mid(i * 11, 11).toHex();
            return false;
        }
    }
    return true;
}

// Runs the event loop until done() holds or ms have passed, without the
// pauses of QTest::qWaitFor: client and server share this thread, and a
// long transfer would crawl.
bool spinUntil(const std::function<bool()> &done, int ms)
{
    QElapsedTimer clock;
    clock.start();
    QTimer tick;
    tick.start(5);
    while (!done()) {
        if (clock.elapsed() > ms)
            return false;
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }
    return true;
}

// Processor time this thread has used, in ms.
qint64 threadCpuMs()
{
    timespec now{};
    if (clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now) != 0)
        return -1;
    return qint64(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

// The request bytes the server holds for a client and has not answered.
qint64 heldRequestBytes(QTcpSocket *served)
{
    const auto *client = served->findChild<ModbusTcpServerClient *>();
    return served->bytesAvailable() + (client ? client->bufferedBytes() : 0);
}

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
    void burstLeavesOtherClientsTheirTurn();
    void clientThatDoesNotReadIsHeldBack();
    void longestFrameFitsTheReceiveBound();
    void localEventLoopInAHandlerKeepsOrder();
    void burstClientLeavesMidBurst();
    void clientThatFinishesSendingGetsEveryAnswer_data();
    void clientThatFinishesSendingGetsEveryAnswer();
    void clientGoneAfterItFinishedSending();
    void serverClosedMidBurst_data() { midBurst_data(); }
    void serverClosedMidBurst();
    void serverDeletedMidBurst_data() { midBurst_data(); }
    void serverDeletedMidBurst();
    void serialLineCodesRefused_data();
    void serialLineCodesRefused();
    void busyAnswersException6();
    void clientsKeepTheirOwnBuffers();
    void observerRejects();
    void sameObserverTwiceKept();
    void clientLeaves();
    void outOfDescriptorsWaitsForAClientToLeave();
    void closeWithIdleClients();
    void destructorWithIdleClients();
    void openTwice();
    void listenAddress_data();
    void listenAddress();

private:
    bool open();
    QTcpSocket *connectClient();
    // A client of a server holding 125 registers, the system buffers of both
    // ends set to `bytes`; null when it did not connect.
    QTcpSocket *connectWithSystemBuffers(int bytes);
    // Rows of a burst that something interrupts, and its start.
    void midBurst_data();
    bool startBurst(QTcpSocket *client);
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

QTcpSocket *TestQModbusTcpServer::connectWithSystemBuffers(int bytes)
{
    QModbusDataUnitMap map;
    map.insert(QModbusDataUnit::HoldingRegisters, QModbusDataUnit(QModbusDataUnit::HoldingRegisters, 0, 125));
    m_server->setMap(map);
    if (!open())
        return nullptr;
    QTcpSocket *client = connectClient();
    if (!client)
        return nullptr;
    client->setSocketOption(QAbstractSocket::ReceiveBufferSizeSocketOption, bytes);
    const auto &served = m_server->d()->connections;
    if (!QTest::qWaitFor([&served] { return served.size() == 1; }, 5000))
        return nullptr;
    served.first()->setSocketOption(QAbstractSocket::SendBufferSizeSocketOption, bytes);
    return client;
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
    // A code the server does not serve is refused as such whatever the
    // length of its frame; a served code whose data does not fill its frame
    // is a bad value.
    QTest::newRow("code 65 short") << mbap(1, 1, "4105") << mbap(1, 1, "c101");
    QTest::newRow("code 65") << mbap(1, 1, "41050001") << mbap(1, 1, "c101");
    QTest::newRow("code 65 long") << mbap(1, 1, "41070001020304") << mbap(1, 1, "c101");
    QTest::newRow("unknown code alone") << mbap(1, 1, "42") << mbap(1, 1, "c201");
    QTest::newRow("read file record short") << mbap(1, 1, "14") << mbap(1, 1, "9401");
    QTest::newRow("read file record") << mbap(1, 1, "14070600010002000a") << mbap(1, 1, "9401");
    QTest::newRow("read file record byte count") << mbap(1, 1, "14090600010002000a") << mbap(1, 1, "9401");
    QTest::newRow("write file record long") << mbap(1, 1, "150200010203") << mbap(1, 1, "9501");
    QTest::newRow("mei 0x0d short") << mbap(1, 1, "2b0d") << mbap(1, 1, "ab01");
    QTest::newRow("mei 0x0d") << mbap(1, 1, "2b0d00") << mbap(1, 1, "ab01");
    QTest::newRow("mei 0x0d long") << mbap(1, 1, "2b0d0100") << mbap(1, 1, "ab01");
    QTest::newRow("mei 0x0e short") << mbap(1, 1, "2b0e01") << mbap(1, 1, "ab03");
    QTest::newRow("mei 0x0e long") << mbap(1, 1, "2b0e010000") << mbap(1, 1, "ab03");
    QTest::newRow("no mei type") << mbap(1, 1, "2b") << mbap(1, 1, "ab03");
    QTest::newRow("fifo long") << mbap(1, 1, "1800000000") << mbap(1, 1, "9803");
    QTest::newRow("write registers long") << mbap(1, 1, "10000000010200010203") << mbap(1, 1, "9003");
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
    // Small system buffers on both ends.
    QTcpSocket *client = connectWithSystemBuffers(4096);
    QVERIFY(client);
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

void TestQModbusTcpServer::burstLeavesOtherClientsTheirTurn()
{
    QVERIFY(open());
    QTcpSocket *burst = connectClient();
    QTcpSocket *other = connectClient();
    QVERIFY(burst && other);
    QTRY_COMPARE_WITH_TIMEOUT(m_server->d()->connections.size(), 2, 5000);

    // The other client asks once the server has begun the burst; the server
    // notes how much of the burst it answered before it came to that.
    constexpr int Requests = 50000;
    const QByteArray otherPdu = QByteArray::fromHex("00010001");
    int burstSeen = 0;
    int burstBeforeOther = -1;
    QElapsedTimer asked;
    m_server->beforeRequest = [&](const QModbusPdu &request) {
        if (request.data() == otherPdu) {
            burstBeforeOther = burstSeen;
            return;
        }
        if (++burstSeen == 1) {
            other->write(mbap(7, 255, "0300010001"));
            other->flush();
            asked.start();
        }
    };
    qint64 waitedMs = -1;
    connect(other, &QTcpSocket::readyRead, this, [&] {
        if (waitedMs < 0 && other->bytesAvailable() >= 11)
            waitedMs = asked.elapsed();
    });
    burst->write(burstOf(Requests));

    QVERIFY(spinUntil([&] { return waitedMs >= 0; }, 120000));
    QCOMPARE(other->readAll(), mbap(7, 255, "0302000b"));
    const QString figures = QString("%1 burst requests went first, the other client waited %2 ms")
                                .arg(burstBeforeOther)
                                .arg(waitedMs);
    // One turn of the burst runs to its end, and the burst's next turn may
    // come before the other client's: a few turns at most.
    QVERIFY2(burstBeforeOther <= 4 * ModbusTcpServerClient::FramesPerTurn, qPrintable(figures));
    // A few turns take milliseconds even under the sanitizers on a busy
    // machine; working this burst through before anyone else took seconds
    // there.
    QVERIFY2(waitedMs < 1000, qPrintable(figures));

    QVERIFY(spinUntil([&] { return burst->bytesAvailable() >= Requests * 11; }, 240000));
    QByteArray why;
    QVERIFY2(burstAnswered(burst->readAll(), Requests, &why), why.constData());
}

void TestQModbusTcpServer::clientThatDoesNotReadIsHeldBack()
{
    // System buffers of some size, not so small that TCP crawls once the
    // client reads.
    QTcpSocket *client = connectWithSystemBuffers(65536);
    QVERIFY(client);
    const QPointer<QTcpSocket> served = m_server->d()->connections.first();

    // Read-125 requests whose answers are far more than every buffer on the
    // way takes; the client stops reading once it holds a little.
    constexpr int Requests = 20000;
    constexpr int AnswerSize = 7 + 2 + 250;
    int answered = 0;
    m_server->beforeRequest = [&](const QModbusPdu &) { ++answered; };
    qint64 mostQueued = 0;
    qint64 mostHeld = 0;
    QTimer watch;
    connect(&watch, &QTimer::timeout, this, [&] {
        if (!served)
            return;
        mostQueued = qMax(mostQueued, served->bytesToWrite());
        mostHeld = qMax(mostHeld, heldRequestBytes(served));
    });
    watch.start(1);
    QByteArray requests;
    for (int i = 0; i < Requests; ++i)
        requests += mbap(quint16(i), 255, "030000007d");
    client->setReadBufferSize(1024);
    client->write(requests);

    // The server stops taking requests: nothing more is answered for a while.
    int before = -1;
    QVERIFY(QTest::qWaitFor(
        [&] {
            const bool still = answered == before;
            before = answered;
            return still && answered > 0;
        },
        30000));
    QTest::qWait(200);
    QVERIFY(served);
    // Checked before each request: one answer past the bound at most.
    QVERIFY2(mostQueued <= ModbusTcpServerClient::AnswerBacklogLimit + AnswerSize,
             qPrintable(QString("%1 answer bytes queued").arg(mostQueued)));
    QVERIFY2(answered < Requests, "every request was answered although none was read");
    QVERIFY2(mostHeld <= ModbusTcpServerClient::ReceiveLimit + ModbusTcpServerClient::SocketReadAhead,
             qPrintable(QString("%1 request bytes held").arg(mostHeld)));

    client->setReadBufferSize(0);
    QVERIFY(spinUntil([&] { return client->bytesAvailable() >= Requests * AnswerSize; }, 120000));
    const QByteArray answers = client->readAll();
    QCOMPARE(answers.size(), Requests * AnswerSize);
    for (int i = 0; i < Requests; ++i) {
        const QByteArray header = answers.mid(i * AnswerSize, 9);
        if (header != mbap(quint16(i), 255, "03fa", 253))
            QFAIL(qPrintable(QString("answer %1 starts %2").arg(i).arg(QString(header.toHex()))));
    }
    QCOMPARE(answered, Requests);
    QVERIFY(mostQueued <= ModbusTcpServerClient::AnswerBacklogLimit + AnswerSize);
}

void TestQModbusTcpServer::longestFrameFitsTheReceiveBound()
{
    // A length field of 0xffff: the longest frame the header can announce.
    // Its PDU is a code with no size rule, refused as such once whole.
    QVERIFY(open());
    QTcpSocket *client = connectClient();
    QVERIFY(client);
    const QByteArray longest = mbap(1, 255, "42" + QByteArray(65533, 'a').toHex());
    QCOMPARE(longest.size(), 6 + 0xffff);
    QCOMPARE(exchange(client, longest + mbap(2, 255, "0300000001"), 9 + 11),
             mbap(1, 255, "c201") + mbap(2, 255, "0302000a"));
}

void TestQModbusTcpServer::localEventLoopInAHandlerKeepsOrder()
{
    QVERIFY(open());
    QTcpSocket *burst = connectClient();
    QVERIFY(burst);
    // A handler that waits in a local event loop while more of the burst
    // arrives; the frames behind the one it holds wait for it.
    constexpr int Requests = 30000;
    int seen = 0;
    m_server->beforeRequest = [&](const QModbusPdu &) {
        if (++seen % 1000 == 10)
            QTest::qWait(20);
    };
    burst->write(burstOf(Requests));
    QVERIFY(spinUntil([&] { return burst->bytesAvailable() >= Requests * 11; }, 120000));
    QByteArray why;
    QVERIFY2(burstAnswered(burst->readAll(), Requests, &why), why.constData());
}

void TestQModbusTcpServer::burstClientLeavesMidBurst()
{
    QVERIFY(open());
    QTcpSocket *burst = connectClient();
    QTcpSocket *other = connectClient();
    QVERIFY(burst && other);
    QTRY_COMPARE_WITH_TIMEOUT(m_server->d()->connections.size(), 2, 5000);
    QSignalSpy gone(m_server.get(), &QModbusTcpServer::modbusClientDisconnected);
    int seen = 0;
    m_server->beforeRequest = [&](const QModbusPdu &) {
        if (++seen == 10)
            burst->abort();
    };
    burst->write(burstOf(20000));
    burst->flush();
    QTRY_COMPARE_WITH_TIMEOUT(gone.count(), 1, 10000);
    // What was left of its burst finds nothing to reach.
    QTest::qWait(50);
    QCOMPARE(exchange(other, mbap(2, 255, "0300010001"), 11), mbap(2, 255, "0302000b"));
}

void TestQModbusTcpServer::clientThatFinishesSendingGetsEveryAnswer_data()
{
    QTest::addColumn<int>("requests");
    QTest::addColumn<int>("registers");
    QTest::addColumn<QByteArray>("tail");
    // The client stops reading until the server holds its answers back.
    QTest::addColumn<bool>("readsLate");
    // Now and then a handler waits in a local event loop.
    QTest::addColumn<bool>("localLoops");

    QTest::newRow("200 requests") << 200 << 1 << QByteArray() << false << false;
    QTest::newRow("1000 requests") << 1000 << 1 << QByteArray() << false << false;
    QTest::newRow("nothing sent") << 0 << 1 << QByteArray() << false << false;
    QTest::newRow("ends within a frame") << 200 << 1 << mbap(9999, 255, "0300000001").left(9) << false << false;
    QTest::newRow("answers back up") << 2000 << 125 << QByteArray() << true << false;
    QTest::newRow("local event loops") << 1000 << 1 << QByteArray() << false << true;
}

void TestQModbusTcpServer::clientThatFinishesSendingGetsEveryAnswer()
{
    QFETCH(int, requests);
    QFETCH(int, registers);
    QFETCH(QByteArray, tail);
    QFETCH(bool, readsLate);
    QFETCH(bool, localLoops);
    QTcpSocket *client = connectWithSystemBuffers(65536);
    QVERIFY(client);
    const QPointer<QTcpSocket> served = m_server->d()->connections.first();
    QSignalSpy gone(m_server.get(), &QModbusTcpServer::modbusClientDisconnected);
    int seen = 0;
    if (localLoops) {
        m_server->beforeRequest = [&seen](const QModbusPdu &) {
            if (++seen % 100 == 10)
                QTest::qWait(20);
        };
    }

    const QByteArray quantity = QByteArray::number(registers, 16).rightJustified(4, '0');
    QByteArray frames;
    for (int i = 0; i < requests; ++i)
        frames += mbap(quint16(i), 255, "030000" + quantity);
    if (readsLate)
        client->setReadBufferSize(1024);
    client->write(frames + tail);
    QVERIFY(spinUntil([client] { return client->bytesToWrite() == 0; }, 10000));
    // What scripted clients and nc -N do: no more requests, answers still
    // read.
    QCOMPARE(::shutdown(int(client->socketDescriptor()), SHUT_WR), 0);
    if (readsLate) {
        QVERIFY(spinUntil(
            [&served] { return served && served->findChild<ModbusTcpServerClient *>()->isHeldBack(); }, 30000));
        // Only the server could be busy now: the client's buffer is full, so
        // it does not read. This thread's processor time is the server's.
        QTest::qWait(100);
        const qint64 before = threadCpuMs();
        QVERIFY(before >= 0);
        // An event loop that sleeps until there is something to do, unlike
        // qWait, which looks every few milliseconds.
        QEventLoop holding;
        QTimer::singleShot(1000, &holding, &QEventLoop::quit);
        holding.exec();
        const qint64 used = threadCpuMs() - before;
        // Holding answers back costs next to nothing; looking at the end of
        // stream over and over takes all of a core the machine gives.
        QVERIFY2(used < 100, qPrintable(QString("%1 ms of processor time in a second of holding answers back")
                                            .arg(used)));
        QVERIFY(served && served->findChild<ModbusTcpServerClient *>()->isHeldBack());
        client->setReadBufferSize(0);
    }

    // Every answer, in order, and then the server closes.
    QVERIFY(spinUntil([client] { return client->state() == QAbstractSocket::UnconnectedState; }, 60000));
    const QByteArray answers = client->readAll();
    const int answerSize = 9 + 2 * registers;
    QCOMPARE(answers.size(), requests * answerSize);
    const QByteArray values = QByteArray(2 * registers, '\0').toHex();
    const QByteArray byteCount = QByteArray::number(2 * registers, 16).rightJustified(2, '0');
    for (int i = 0; i < requests; ++i) {
        if (answers.mid(i * answerSize, answerSize) != mbap(quint16(i), 255, "03" + byteCount + values))
            QFAIL(qPrintable(QString("answer %1 is %2").arg(i).arg(QString(answers.mid(i * answerSize, 12).toHex()))));
    }
    QCOMPARE(gone.count(), 1);
    QVERIFY(m_server->d()->connections.isEmpty());
}

void TestQModbusTcpServer::clientGoneAfterItFinishedSending()
{
    QVERIFY(open());
    QTcpSocket *client = connectClient();
    QVERIFY(client);
    QTRY_COMPARE_WITH_TIMEOUT(m_server->d()->connections.size(), 1, 5000);
    QSignalSpy gone(m_server.get(), &QModbusTcpServer::modbusClientDisconnected);
    QSignalSpy errors(m_server.get(), &QModbusDevice::errorOccurred);
    // The client closes before any answer comes: its end of stream first,
    // then, at the first answer, a reset.
    constexpr int Requests = 2000;
    client->write(burstOf(Requests));
    QVERIFY(client->flush());
    QCOMPARE(client->bytesToWrite(), 0);
    client->abort();

    QTRY_COMPARE_WITH_TIMEOUT(gone.count(), 1, 10000);
    // The answers that found no client end within a turn or two.
    QVERIFY2(errors.count() <= 2 * ModbusTcpServerClient::FramesPerTurn,
             qPrintable(QString("%1 answers could not be written").arg(errors.count())));
    QVERIFY(m_server->d()->connections.isEmpty());
}

void TestQModbusTcpServer::midBurst_data()
{
    QTest::addColumn<int>("requests");
    // The request in whose handler it happens.
    QTest::addColumn<int>("at");
    // The client has finished sending by then.
    QTest::addColumn<bool>("finished");

    QTest::newRow("sending") << 20000 << 10 << false;
    QTest::newRow("finished sending") << 2000 << 200 << true;
}

bool TestQModbusTcpServer::startBurst(QTcpSocket *client)
{
    QFETCH(int, requests);
    QFETCH(bool, finished);
    client->write(burstOf(requests));
    if (!finished)
        return true;
    // All of it on its way before the end of stream.
    client->flush();
    return client->bytesToWrite() == 0 && ::shutdown(int(client->socketDescriptor()), SHUT_WR) == 0;
}

void TestQModbusTcpServer::serverClosedMidBurst()
{
    QFETCH(int, requests);
    QFETCH(int, at);
    QVERIFY(open());
    QTcpSocket *burst = connectClient();
    QVERIFY(burst);
    int seen = 0;
    m_server->beforeRequest = [&](const QModbusPdu &) {
        if (++seen == at)
            m_server->disconnectDevice();
    };
    QVERIFY(startBurst(burst));
    QTRY_COMPARE_WITH_TIMEOUT(burst->state(), QAbstractSocket::UnconnectedState, 10000);
    QCOMPARE(m_server->state(), QModbusDevice::UnconnectedState);
    QTest::qWait(50);
    QVERIFY(seen < requests);
    QVERIFY(m_server->d()->connections.isEmpty());
}

void TestQModbusTcpServer::serverDeletedMidBurst()
{
    QFETCH(int, at);
    QVERIFY(open());
    QTcpSocket *burst = connectClient();
    QVERIFY(burst);
    int seen = 0;
    QPointer<TestTcpServer> server(m_server.get());
    m_server->beforeRequest = [&](const QModbusPdu &) {
        if (++seen == at) {
            m_server->deleteLater();
            (void)m_server.release();
        }
    };
    QVERIFY(startBurst(burst));
    QTRY_VERIFY_WITH_TIMEOUT(!server, 10000);
    QTRY_COMPARE_WITH_TIMEOUT(burst->state(), QAbstractSocket::UnconnectedState, 10000);
    // Anything still queued for the gone server must find nothing to reach.
    QTest::qWait(50);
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

void TestQModbusTcpServer::outOfDescriptorsWaitsForAClientToLeave()
{
    // The server in a process of its own that can take two clients and no
    // more.
    QProcess server;
    server.start(QCoreApplication::applicationDirPath() + "/limited_tcp_server", {QString::number(m_port)});
    QVERIFY(server.waitForStarted(5000));
    const auto line = [&server] {
        if (!QTest::qWaitFor([&server] { return server.canReadLine(); }, 10000))
            return QByteArray("nothing");
        return server.readLine().trimmed();
    };
    const auto cpuMs = [&] {
        server.write("cpu\n");
        const QByteArray answer = line();
        return answer.startsWith("cpu ") ? answer.mid(4).toLongLong() : -1;
    };
    QCOMPARE(line(), QByteArray("ready"));
    QTcpSocket *stays = connectClient();
    QTcpSocket *leaves = connectClient();
    QVERIFY(stays && leaves);
    QCOMPARE(exchange(stays, mbap(1, 255, "0300000001"), 11), mbap(1, 255, "0302000a"));
    QCOMPARE(exchange(leaves, mbap(2, 255, "0300000001"), 11), mbap(2, 255, "0302000a"));

    // A third gets through the system's handshake and then waits in the
    // listen queue, its request with it.
    QTcpSocket *waits = connectClient();
    QVERIFY(waits);
    waits->write(mbap(3, 255, "0300010001"));
    QTest::qWait(100);
    const qint64 before = cpuMs();
    QTest::qWait(1000);
    const qint64 after = cpuMs();
    QVERIFY(before >= 0 && after >= 0);
    const qint64 used = after - before;
    // Waiting costs next to nothing; trying to take the client over and over
    // takes all of a core the machine gives.
    QVERIFY2(used < 200, qPrintable(QString("%1 ms of processor time in a second of waiting").arg(used)));
    QCOMPARE(waits->bytesAvailable(), 0);
    QCOMPARE(exchange(stays, mbap(4, 255, "0300020001"), 11), mbap(4, 255, "0302000c"));

    // A client leaves just after a failed try to take the waiting one: the
    // next try by the clock is then most of the retry interval off, and only
    // the leave itself gets the waiting one taken well before it. When the
    // test learns of the try late, it waits for the next one.
    const auto nowMs = [] {
        return qint64(std::chrono::duration_cast<std::chrono::milliseconds>(
                          std::chrono::steady_clock::now().time_since_epoch())
                          .count());
    };
    qint64 sinceTry = -1;
    for (int attempt = 0; attempt < 10 && (sinceTry < 0 || sinceTry > 50); ++attempt) {
        server.write("retried\n");
        QVERIFY(spinUntil([&server] { return server.canReadLine(); }, 10000));
        const QByteArray tried = server.readLine().trimmed();
        QVERIFY2(tried.startsWith("retried "), tried.constData());
        sinceTry = nowMs() - tried.mid(8).toLongLong();
    }
    const qint64 leftAt = nowMs();
    leaves->disconnectFromHost();
    QVERIFY(spinUntil([waits] { return waits->bytesAvailable() >= 11; }, 5000));
    const qint64 waited = nowMs() - leftAt;
    QCOMPARE(waits->read(11), mbap(3, 255, "0302000b"));
    QVERIFY2(waited < ModbusTcpServerAcceptor::RetryIntervalMs / 3,
             qPrintable(QString("taken %1 ms after a client left, which was %2 ms after a try")
                            .arg(waited)
                            .arg(sinceTry)));

    server.write("quit\n");
    QVERIFY(server.waitForFinished(10000));
    QCOMPARE(server.exitCode(), 0);
    const QList<QByteArray> said = server.readAllStandardError().split('\n');
    const auto failures = std::count_if(said.cbegin(), said.cend(),
                                        [](const QByteArray &l) { return l.contains("(TCP server) Accept error"); });
    QCOMPARE(failures, 1);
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
