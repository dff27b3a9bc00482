/*
 * Tests QModbusTcpClient against a ScriptedTcpServer that records each request ADU it receives and
 * sends back byte strings that the test builds. Helpers in the anonymous namespace build maker
 * frames (a function code followed by a little-endian length and a payload) and MBAP-framed ADUs,
 * and read transaction ids back from recorded requests. Each test connects through connectTo,
 * sends raw requests, scripts answers, silence, garbage or a closed connection, then checks reply
 * results, errors, signal order and timing. Where a test depends on timing, it widens time-outs so
 * that waiting cannot cut a reply short, and it lets timers end a little early.
 */
#include "modbus/qmodbustcpclient.h"
#include "tests/modbus/ScriptedTcpServer.h"

#include <QPointer>
#include <QRandomGenerator>
#include <QSignalSpy>
#include <QtTest>

#include <algorithm>
#include <memory>
#include <vector>

namespace {

// Unit id used by every request and by adu() unless another is passed.
constexpr int UnitId = 10;

// Writes the low 16 bits of value, low byte first; higher bits are dropped.
void appendLe16(QByteArray &bytes, int value)
{
    bytes.append(char(value & 0xFF));
    bytes.append(char((value >> 8) & 0xFF));
}

// A maker frame: its own little-endian length (data size + 2), then the payload.
QByteArray pelkData(const QByteArray &payload)
{
    // The length written is payload size + 4: an 8-byte payload gives 12, stored as 0c 00, as the
    // expected request hex in transactionIds shows.
    QByteArray data;
    appendLe16(data, payload.size() + 4);
    return data + payload;
}

QModbusRequest pelkRequest(const QByteArray &payload)
{
    // The data of the request is the whole frame, length prefix included, so the PDU data size is
    // payload size + 2.
    return QModbusRequest(QModbusPdu::PelkFrame, pelkData(payload));
}

QByteArray pelkAnswerPdu(const QByteArray &payload)
{
    // Prefixes the frame with code byte 0x41, the byte that the sent requests carry, so an answer
    // can echo a request's PDU exactly.
    return QByteArray(1, char(0x41)) + pelkData(payload);
}

// MBAP header in front of a PDU given as code byte and data.
QByteArray adu(quint16 tId, const QByteArray &pdu, int unitId = UnitId)
{
    // Byte layout: transaction id big-endian, two zero protocol bytes, big-endian length, unit id,
    // then the PDU. The length counts the unit byte plus the PDU: an 11-byte PDU gives 00 0c.
    QByteArray bytes;
    bytes.append(char(tId >> 8));
    bytes.append(char(tId & 0xFF));
    bytes.append(2, '\0');
    bytes.append(char((pdu.size() + 1) >> 8));
    bytes.append(char((pdu.size() + 1) & 0xFF));
    bytes.append(char(unitId));
    return bytes + pdu;
}

quint16 transactionId(const QByteArray &requestAdu)
{
    // Reads the first two bytes of a recorded ADU as a big-endian id; the ADU must hold at least
    // two bytes.
    return quint16(quint8(requestAdu.at(0)) << 8 | quint8(requestAdu.at(1)));
}

QByteArray pduOf(const QModbusReply *reply)
{
    // Rebuilds the raw PDU bytes (code byte, then data) so that they can be compared with
    // pelkAnswerPdu() output.
    const QModbusResponse response = reply->rawResult();
    return QByteArray(1, char(response.rawFunctionCode())) + response.data();
}

// Exposes the backend hook so that a test can have a transaction pending while
// the connection is still being made, which the client base never allows.
class ExposedTcpClient : public QModbusTcpClient
{
public:
    using QModbusTcpClient::enqueueRequest;
};

// A listener that never accepts, with its backlog filled: a further connection
// attempt to it stays in the connecting state.
class BlockedListener
{
public:
    BlockedListener()
    {
        // With zero pending connections allowed and nothing ever accepted, the 64 filler sockets
        // below are meant to use up the kernel backlog of this listener.
        m_server.setMaxPendingConnections(0);
        m_server.listen(QHostAddress::LocalHost, 0);
        for (int i = 0; i < 64; ++i) {
            // The fillers stay owned here for the listener's whole life, so the backlog stays
            // full; they are destroyed before m_server, in reverse declaration order.
            m_fillers.push_back(std::make_unique<QTcpSocket>());
            m_fillers.back()->connectToHost(QHostAddress::LocalHost, m_server.serverPort());
        }
        // Gives the fillers time to reach the listener before a test starts its own attempt.
        QTest::qWait(100);
    }
    quint16 port() const { return m_server.serverPort(); }

private:
    QTcpServer m_server;
    std::vector<std::unique_ptr<QTcpSocket>> m_fillers;
};

} // namespace

// Each private slot is one QtTest case; the ones ending in _data supply rows to the slot of the
// same name.
class TestQModbusTcpClient : public QObject
{
    Q_OBJECT

private slots:
    void transactionIds();
    void transactionIdWraps();
    void answersOutOfOrder();
    void unknownIdDropped();
    void splitAnswer_data();
    void splitAnswer();
    void headerWithoutRestTimesOut();
    void requestLeavesAtOnce();
    void eachRequestHasItsOwnTime_data();
    void eachRequestHasItsOwnTime();
    void timeoutHandlerRunsEventLoop_data();
    void timeoutHandlerRunsEventLoop();
    void setTimeoutRestartsPendingTimers();
    void retries_data();
    void retries();
    void failedResendFinishesReply();
    void deletedReplyDropsTransaction();
    void exceptionAnswer();
    void refusedConnection();
    void errorWhileConnected();
    void invalidAddress();
    void closeWhileConnecting();
    void abortHandlerReentersClient_data();
    void abortHandlerReentersClient();
    void garbageInput_data();
    void garbageInput();
    void randomBytesDoNotHang();
    void lateAnswerOfResentCopyNotTaken();

private:
    static bool connectTo(QModbusTcpClient &client, ScriptedTcpServer &server);
};

// Returns false at once when connectDevice() rejects the settings; otherwise waits
// (QTest::qWaitFor's default of five seconds) until the client reports ConnectedState and the
// server has accepted the peer, so a test can send answers straight away.
bool TestQModbusTcpClient::connectTo(QModbusTcpClient &client, ScriptedTcpServer &server)
{
    client.setConnectionParameter(QModbusDevice::NetworkAddressParameter, QStringLiteral("127.0.0.1"));
    client.setConnectionParameter(QModbusDevice::NetworkPortParameter, server.port());
    if (!client.connectDevice())
        return false;
    return QTest::qWaitFor([&] { return client.state() == QModbusDevice::ConnectedState && server.hasPeer(); });
}

void TestQModbusTcpClient::transactionIds()
{
    ScriptedTcpServer server;
    QModbusTcpClient client;
    QVERIFY(connectTo(client, server));

    // Two requests in a row must get transaction ids 0 and 1.
    QVERIFY(client.sendRawRequest(pelkRequest(QByteArray::fromHex("0102030405060708")), UnitId));
    QVERIFY(client.sendRawRequest(pelkRequest("x"), UnitId));
    QTRY_COMPARE(server.requests().size(), 2);
    // Expected ADU: id 0000, protocol 0000, length 000c, unit 0a, code 41, frame length 0c 00,
    // then the eight payload bytes.
    QCOMPARE(server.requests().at(0).toHex(), QByteArray("00000000000c0a410c000102030405060708"));
    QCOMPARE(transactionId(server.requests().at(1)), quint16(1));
}

void TestQModbusTcpClient::transactionIdWraps()
{
    ScriptedTcpServer server;
    QModbusTcpClient client;
    // Sixty-five thousand requests take a while to arrive: none is resent.
    client.setTimeout(60000);
    QVERIFY(connectTo(client, server));

    // The reply of id 0 is answered and kept; it must not take the newer
    // transaction that reuses its id along when it is deleted.
    QModbusReply *first = client.sendRawRequest(pelkRequest("a"), UnitId);
    // The first request takes transaction id 0.
    QVERIFY(first);
    server.send(adu(0, pelkAnswerPdu("a")));
    QTRY_VERIFY(first->isFinished());

    // Ids 1 to 0xFFFF are used here; each reply is deleted at once, so none of these transactions
    // stays pending.
    for (int i = 1; i <= 0xFFFF; ++i)
        delete client.sendRawRequest(pelkRequest("b"), UnitId);
    // The 0x10001st request wraps around and gets id 0 again, while the finished reply `first`
    // still exists.
    QModbusReply *wrapped = client.sendRawRequest(pelkRequest("c"), UnitId);
    QVERIFY(wrapped);
    // Requests 0 to 0x10000 arrive, 0x10001 of them in all.
    QTRY_COMPARE_WITH_TIMEOUT(server.requests().size(), 0x10001, 60000);
    QCOMPARE(transactionId(server.requests().at(0xFFFF)), quint16(0xFFFF));
    QCOMPARE(transactionId(server.requests().at(0x10000)), quint16(0));

    // Deleting the old reply of id 0 must leave the new pending transaction with id 0 in place, or
    // the answer below would be dropped.
    delete first;
    server.send(adu(0, pelkAnswerPdu("c")));
    QTRY_VERIFY(wrapped->isFinished());
    QCOMPARE(wrapped->error(), QModbusDevice::NoError);
    QCOMPARE(pduOf(wrapped), pelkAnswerPdu("c"));
}

void TestQModbusTcpClient::answersOutOfOrder()
{
    ScriptedTcpServer server;
    QModbusTcpClient client;
    QVERIFY(connectTo(client, server));

    QModbusReply *first = client.sendRawRequest(pelkRequest("1"), UnitId);
    QModbusReply *second = client.sendRawRequest(pelkRequest("2"), UnitId);
    QVERIFY(first && second);
    QTRY_COMPARE(server.requests().size(), 2);

    // Answers come back in reverse order; each is matched by transaction id, not by arrival order.
    server.send(adu(1, pelkAnswerPdu("second")));
    QTRY_VERIFY(second->isFinished());
    QVERIFY(!first->isFinished());
    server.send(adu(0, pelkAnswerPdu("first")));
    QTRY_VERIFY(first->isFinished());
    QCOMPARE(pduOf(first), pelkAnswerPdu("first"));
    QCOMPARE(pduOf(second), pelkAnswerPdu("second"));
    QCOMPARE(first->error(), QModbusDevice::NoError);
    QCOMPARE(second->error(), QModbusDevice::NoError);
}

void TestQModbusTcpClient::unknownIdDropped()
{
    ScriptedTcpServer server;
    QModbusTcpClient client;
    QVERIFY(connectTo(client, server));

    QModbusReply *reply = client.sendRawRequest(pelkRequest("q"), UnitId);
    QVERIFY(reply);
    QSignalSpy finished(reply, &QModbusReply::finished);
    // The stray id 0x1234 matches no pending transaction and must be skipped, while the answer
    // behind it in the same read is still parsed.
    server.send(adu(0x1234, pelkAnswerPdu("stray")) + adu(0, pelkAnswerPdu("mine")));
    QTRY_COMPARE(finished.count(), 1);
    QCOMPARE(pduOf(reply), pelkAnswerPdu("mine"));
    // Gives a second, unwanted finished signal time to show up.
    QTest::qWait(20);
    QCOMPARE(finished.count(), 1);
}

void TestQModbusTcpClient::splitAnswer_data()
{
    QTest::addColumn<int>("payloadSize");
    QTest::addColumn<int>("chunkSize");

    // A payload of 6 gives an answer of 7 + 1 + 2 + 6 = 16 bytes, sent in 16 pieces.
    QTest::newRow("byte by byte") << 6 << 1;
    // 7 bytes is exactly the MBAP header, so the first piece holds the header alone.
    QTest::newRow("header, then the rest") << 6 << 7;
    // A 1002-byte payload makes a 1004-byte frame and a 1012-byte ADU, which fits in one 2000-byte
    // piece.
    QTest::newRow("1004 data bytes at once") << 1002 << 2000;
    // 1012 bytes in pieces of 97 gives 11 sends, the last one 42 bytes long.
    QTest::newRow("1004 data bytes in pieces") << 1002 << 97;
}

void TestQModbusTcpClient::splitAnswer()
{
    QFETCH(int, payloadSize);
    QFETCH(int, chunkSize);

    ScriptedTcpServer server;
    QModbusTcpClient client;
    // The pieces come one by one: no time-out may cut them short.
    client.setTimeout(60000);
    QVERIFY(connectTo(client, server));
    QSignalSpy reads(client.device(), &QIODevice::readyRead);

    QModbusReply *reply = client.sendRawRequest(pelkRequest("r"), UnitId);
    QVERIFY(reply);
    QByteArray payload(payloadSize, '\0');
    // A varying byte pattern, so that bytes that are lost or reordered change the compared result.
    for (int i = 0; i < payloadSize; ++i)
        payload[i] = char(i * 7);
    const QByteArray answer = adu(0, pelkAnswerPdu(payload));

    // Each piece is sent only after the previous one has raised readyRead on the client's socket,
    // so the client sees the answer in separate reads and must keep its partial state between
    // them.
    for (int offset = 0; offset < answer.size(); offset += chunkSize) {
        // Until the last piece arrives, the reply must stay unfinished.
        QVERIFY(!reply->isFinished());
        const int before = reads.count();
        server.send(answer.mid(offset, chunkSize));
        QTRY_VERIFY(reads.count() > before);
    }
    QTRY_VERIFY(reply->isFinished());
    QCOMPARE(reply->error(), QModbusDevice::NoError);
    QCOMPARE(reply->rawResult().functionCode(), QModbusPdu::PelkFrame);
    QCOMPARE(reply->rawResult().dataSize(), payloadSize + 2);
    QCOMPARE(pduOf(reply), pelkAnswerPdu(payload));
}

void TestQModbusTcpClient::headerWithoutRestTimesOut()
{
    ScriptedTcpServer server;
    QModbusTcpClient client;
    client.setTimeout(60000);
    QVERIFY(connectTo(client, server));
    QSignalSpy reads(client.device(), &QIODevice::readyRead);

    QModbusReply *reply = client.sendRawRequest(pelkRequest("h"), UnitId);
    QVERIFY(reply);
    // Ten bytes: the 7-byte header plus the code byte and the two frame-length bytes, with the
    // payload never sent.
    server.send(adu(0, pelkAnswerPdu("never complete")).left(10));
    // Shortened once the client holds the header, however slow the machine.
    QTRY_VERIFY(reads.count() > 0);
    client.setTimeout(100);
    QTRY_VERIFY_WITH_TIMEOUT(reply->isFinished(), 2000);
    QCOMPARE(reply->error(), QModbusDevice::TimeoutError);
    QCOMPARE(reply->errorString(), QString("Request timeout."));
    // Its answer had begun: the request is not sent again.
    QCOMPARE(server.requests().size(), 1);
}

void TestQModbusTcpClient::requestLeavesAtOnce()
{
    ScriptedTcpServer server;
    QModbusTcpClient client;
    QVERIFY(connectTo(client, server));

    // The second goes out while the first is still pending; neither waits
    // for the client's event loop to turn.
    QModbusReply *first = client.sendRawRequest(pelkRequest("1"), UnitId);
    QModbusReply *second = client.sendRawRequest(pelkRequest("2"), UnitId);
    QVERIFY(first && second);
    // Waits for both requests on the server side instead of turning the event loop through QTRY,
    // so only the client's direct writes can deliver them.
    QVERIFY(server.waitForRequests(2, 5000));
    // A request's bytes equal adu() of pelkAnswerPdu() with the same payload, because the request
    // code and the answer code are the same byte.
    QCOMPARE(server.requests().at(0), adu(0, pelkAnswerPdu("1")));
    QCOMPARE(server.requests().at(1), adu(1, pelkAnswerPdu("2")));

    // Both answers arrive in one send, later id first; the client must split them and match each
    // to its reply.
    server.send(adu(1, pelkAnswerPdu("b")) + adu(0, pelkAnswerPdu("a")));
    QTRY_VERIFY(first->isFinished() && second->isFinished());
    QCOMPARE(pduOf(first), pelkAnswerPdu("a"));
    QCOMPARE(pduOf(second), pelkAnswerPdu("b"));
}

void TestQModbusTcpClient::eachRequestHasItsOwnTime_data()
{
    QTest::addColumn<bool>("firstAnswered");

    QTest::newRow("first answered") << true;
    QTest::newRow("both unanswered") << false;
}

void TestQModbusTcpClient::eachRequestHasItsOwnTime()
{
    QFETCH(bool, firstAnswered);
    // The first one's answer must come in time on a busy machine too.
    constexpr int Timeout = 1000;

    ScriptedTcpServer server;
    QModbusTcpClient client;
    client.setTimeout(Timeout);
    client.setNumberOfRetries(0);
    QVERIFY(connectTo(client, server));

    // The second is sent later: its time runs out after the first one's,
    // counted from its own send, whether the first was answered or not.
    QElapsedTimer firstClock;
    firstClock.start();
    QModbusReply *first = client.sendRawRequest(pelkRequest("1"), UnitId);
    QVERIFY(first);
    qint64 firstTook = -1;
    // The lambdas write through references into locals of this function; -1 remains if a reply
    // never finished, which fails the checks.
    connect(first, &QModbusReply::finished, this, [&] { firstTook = firstClock.elapsed(); });
    if (firstAnswered) {
        server.send(adu(0, pelkAnswerPdu("a")));
        QTRY_VERIFY(first->isFinished());
    }
    // The second request is sent 500 ms later, so its own time-out ends near 1500 ms on the first
    // request's clock.
    QTest::qWait(Timeout / 2);

    QElapsedTimer secondClock;
    secondClock.start();
    QModbusReply *second = client.sendRawRequest(pelkRequest("2"), UnitId);
    QVERIFY(second);
    qint64 secondTook = -1;
    connect(second, &QModbusReply::finished, this, [&] { secondTook = secondClock.elapsed(); });

    QTRY_VERIFY_WITH_TIMEOUT(first->isFinished() && second->isFinished(), 10000);
    QCOMPARE(first->error(), firstAnswered ? QModbusDevice::NoError : QModbusDevice::TimeoutError);
    // Timers may end a little early (coarse ones by up to 5 %); a time
    // counted from the first request's send would end the second at half.
    if (!firstAnswered)
        QVERIFY2(firstTook >= Timeout * 9 / 10, qPrintable(QString::number(firstTook)));
    QCOMPARE(second->error(), QModbusDevice::TimeoutError);
    QVERIFY2(secondTook >= Timeout * 9 / 10, qPrintable(QString::number(secondTook)));
}

void TestQModbusTcpClient::timeoutHandlerRunsEventLoop_data()
{
    QTest::addColumn<bool>("deletesOther");

    QTest::newRow("waits") << false;
    QTest::newRow("deletes the other and sends again") << true;
}

void TestQModbusTcpClient::timeoutHandlerRunsEventLoop()
{
    QFETCH(bool, deletesOther);

    ScriptedTcpServer server;
    QModbusTcpClient client;
    // First is sent at 0 and times out near 1000 ms; second is sent at 200 ms and is due near 1200
    // ms, that is, while the first reply's finished handler is still waiting.
    client.setTimeout(1000);
    client.setNumberOfRetries(0);
    QVERIFY(connectTo(client, server));

    // The first one's handler runs an event loop, as the poll wait does: the
    // time of a transaction due later still runs out in it.
    QModbusReply *first = client.sendRawRequest(pelkRequest("1"), UnitId);
    QVERIFY(first);
    // QPointers become null when a reply is deleted, so the handler and the checks can tell that
    // second is gone.
    QPointer<QModbusReply> second;
    QPointer<QModbusReply> third;
    bool otherEndedInside = false;
    connect(first, &QModbusReply::finished, this, [&] {
        if (deletesOther) {
            // Deletes the pending second reply from inside the first reply's finished handler,
            // then sends a third whose time-out must also run inside the handler's wait.
            delete second.data();
            third = client.sendRawRequest(pelkRequest("3"), UnitId);
        }
        QModbusReply *other = deletesOther ? third.data() : second.data();
        // The nested qWaitFor turns the event loop for up to 5 s; otherEndedInside is true only if
        // the other reply finished during that wait.
        otherEndedInside = other && QTest::qWaitFor([other] { return other->isFinished(); }, 5000);
    });
    QTest::qWait(200);
    second = client.sendRawRequest(pelkRequest("2"), UnitId);
    QVERIFY(second);

    QTRY_VERIFY_WITH_TIMEOUT(first->isFinished(), 5000);
    QTRY_VERIFY_WITH_TIMEOUT(otherEndedInside, 10000);
    QCOMPARE(first->error(), QModbusDevice::TimeoutError);
    QModbusReply *other = deletesOther ? third.data() : second.data();
    QVERIFY(other);
    QCOMPARE(other->error(), QModbusDevice::TimeoutError);
    // second is null exactly in the row that deleted it.
    QCOMPARE(second.isNull(), deletesOther);
}

void TestQModbusTcpClient::setTimeoutRestartsPendingTimers()
{
    ScriptedTcpServer server;
    QModbusTcpClient client;
    client.setNumberOfRetries(0);
    QVERIFY(connectTo(client, server));

    // Lowered: a request sent under a long time-out ends after the short one.
    client.setTimeout(60000);
    QModbusReply *waiting = client.sendRawRequest(pelkRequest("w"), UnitId);
    QVERIFY(waiting);
    // Lowering the time-out must restart the pending timer with 50 ms instead of leaving the 60 s
    // one running.
    client.setTimeout(50);
    QTRY_VERIFY_WITH_TIMEOUT(waiting->isFinished(), 2000);
    QCOMPARE(waiting->error(), QModbusDevice::TimeoutError);

    // Raised a little while running: the timer starts over, so it fires a
    // whole new interval after the raise, not when the old one would have
    // ended. A busy machine only makes the wait longer.
    client.setTimeout(2000);
    QModbusReply *running = client.sendRawRequest(pelkRequest("r"), UnitId);
    QVERIFY(running);
    QTest::qWait(500);
    QVERIFY(!running->isFinished());
    QElapsedTimer sinceRaise;
    qint64 endedAfterRaise = -1;
    connect(running, &QModbusReply::finished, this, [&] { endedAfterRaise = sinceRaise.elapsed(); });
    sinceRaise.start();
    // Raised 500 ms after the send: a timer kept from the send would fire about 2000 ms after this
    // call (2500 − 500), or 1500 ms if it kept the old interval; the check needs at least 2375 ms,
    // which only a restarted 2500 ms timer meets.
    client.setTimeout(2500);
    QTRY_VERIFY_WITH_TIMEOUT(running->isFinished(), 20000);
    QCOMPARE(running->error(), QModbusDevice::TimeoutError);
    // Timers may end a little early (coarse ones by up to 5 %).
    QVERIFY2(endedAfterRaise >= 2500 * 95 / 100, qPrintable(QString::number(endedAfterRaise)));
}

void TestQModbusTcpClient::retries_data()
{
    QTest::addColumn<int>("retries");

    QTest::newRow("none") << 0;
    QTest::newRow("one") << 1;
    QTest::newRow("two") << 2;
    // The row name takes three as the client's default retry count.
    QTest::newRow("default three") << 3;
}

void TestQModbusTcpClient::retries()
{
    QFETCH(int, retries);

    ScriptedTcpServer server;
    QModbusTcpClient client;
    client.setTimeout(50);
    client.setNumberOfRetries(retries);
    QVERIFY(connectTo(client, server));

    // The first reply is never kept; its copies are still sent and counted at the server.
    client.sendRawRequest(pelkRequest("x"), UnitId);
    QModbusReply *reply = client.sendRawRequest(pelkRequest("y"), UnitId);
    QVERIFY(reply);
    QSignalSpy errors(reply, &QModbusReply::errorOccurred);
    QTRY_VERIFY_WITH_TIMEOUT(reply->isFinished(), 3000);
    QCOMPARE(reply->error(), QModbusDevice::TimeoutError);
    QCOMPARE(reply->errorString(), QString("Request timeout."));
    // However many copies time out, errorOccurred is emitted once, when the reply gives up.
    QCOMPARE(errors.count(), 1);
    // One first send plus one copy per retry: 4 copies when retries is 3.
    QCOMPARE(reply->copiesSent(), retries + 1);

    // Both requests are sent retries + 1 times each, so 8 requests in all when retries is 3.
    QTRY_COMPARE(server.requests().size(), 2 * (retries + 1));
    int sentAsY = 0;
    for (const QByteArray &request : server.requests()) {
        if (request.endsWith('y')) {
            ++sentAsY;
            // Index 1 is the first send of "y"; each resent copy must be byte-for-byte the same
            // ADU, transaction id included.
            QCOMPARE(request, server.requests().at(1));
        }
    }
    QCOMPARE(sentAsY, retries + 1);
    QCOMPARE(transactionId(server.requests().at(1)), quint16(1));
}

void TestQModbusTcpClient::failedResendFinishesReply()
{
    ScriptedTcpServer server;
    QModbusTcpClient client;
    // No retry count is set here; the default one must allow a resend, since that resend is the
    // write that fails.
    client.setTimeout(50);
    QVERIFY(connectTo(client, server));

    QModbusReply *reply = client.sendRawRequest(pelkRequest("z"), UnitId);
    QVERIFY(reply);
    // The socket goes away behind the client's back, so the resend cannot be
    // written.
    QIODevice *socket = client.device();
    // Cuts every signal from the socket to the client, so the client never sees the close and
    // still tries to write on its next send.
    QObject::disconnect(socket, nullptr, &client, nullptr);
    socket->close();
    // QTest fails the test on unexpected warnings; this declares the one expected from the failed
    // write.
    QTest::ignoreMessage(QtWarningMsg, "QIODevice::write (QTcpSocket): device not open");

    QTRY_VERIFY_WITH_TIMEOUT(reply->isFinished(), 2000);
    QCOMPARE(reply->error(), QModbusDevice::WriteError);
    QCOMPARE(reply->errorString(), QString("Could not write request to socket."));
    QCOMPARE(client.error(), QModbusDevice::WriteError);
}

void TestQModbusTcpClient::deletedReplyDropsTransaction()
{
    ScriptedTcpServer server;
    QModbusTcpClient client;
    client.setTimeout(50);
    QVERIFY(connectTo(client, server));

    // The reply with id 0 is deleted right after sending; its transaction must go with it.
    delete client.sendRawRequest(pelkRequest("d"), UnitId);
    QModbusReply *kept = client.sendRawRequest(pelkRequest("k"), UnitId);
    QVERIFY(kept);
    // The answer with id 0 finds no transaction and must not finish kept, which has id 1.
    server.send(adu(0, pelkAnswerPdu("late")));
    QTRY_VERIFY_WITH_TIMEOUT(kept->isFinished(), 2000);
    QCOMPARE(kept->error(), QModbusDevice::TimeoutError);
    // The dropped transaction's timer was stopped: it was never resent.
    int sentAsD = 0;
    for (const QByteArray &request : server.requests())
        sentAsD += request.endsWith('d') ? 1 : 0;
    QCOMPARE(sentAsD, 1);
}

void TestQModbusTcpClient::exceptionAnswer()
{
    ScriptedTcpServer server;
    QModbusTcpClient client;
    QVERIFY(connectTo(client, server));

    QModbusReply *reply = client.sendRawRequest(pelkRequest("e"), UnitId);
    QVERIFY(reply);
    // The code byte with its high bit set marks a Modbus exception answer; its single data byte is
    // passed through unchanged as the reply's data.
    server.send(adu(0, QByteArray::fromHex("c102")));
    QTRY_VERIFY(reply->isFinished());
    QCOMPARE(reply->error(), QModbusDevice::ProtocolError);
    QCOMPARE(reply->errorString(), QString("Modbus Exception Response."));
    QCOMPARE(reply->rawResult().rawFunctionCode(), 0xC1);
    QCOMPARE(reply->rawResult().data(), QByteArray::fromHex("02"));
}

void TestQModbusTcpClient::refusedConnection()
{
    quint16 port = 0;
    {
        // The probe takes a free port and is destroyed at the end of this block, so nothing
        // listens on that port and the connection is refused.
        QTcpServer probe;
        QVERIFY(probe.listen(QHostAddress::LocalHost, 0));
        port = probe.serverPort();
    }
    ExposedTcpClient client;
    client.setConnectionParameter(QModbusDevice::NetworkPortParameter, port);
    QStringList events;
    connect(&client, &QModbusDevice::stateChanged, this,
            [&](QModbusDevice::State state) { events << QStringLiteral("state %1").arg(state); });
    connect(&client, &QModbusDevice::errorOccurred, this,
            [&](QModbusDevice::Error error) { events << QStringLiteral("error %1").arg(error); });

    QVERIFY(client.connectDevice());
    // Enqueued while still connecting, which only the exposed backend hook allows.
    QModbusReply *reply = client.enqueueRequest(pelkRequest("p"), UnitId, QModbusDataUnit(), QModbusReply::Raw);
    QVERIFY(reply);
    connect(reply, &QModbusReply::finished, this, [&] { events << QStringLiteral("aborted"); });

    QTRY_VERIFY(events.size() >= 4);
    // The socket may report a second error later, when it tries to flush the
    // request it was given before the connection failed.
    QCOMPARE(events.mid(0, 4), QStringList({"state 1", "aborted", "state 0", "error 3"}));
    QCOMPARE(client.state(), QModbusDevice::UnconnectedState);
    QCOMPARE(reply->error(), QModbusDevice::ReplyAbortedError);
    QCOMPARE(reply->errorString(), QString("Reply aborted due to connection closure."));
    QCOMPARE(client.error(), QModbusDevice::ConnectionError);
    QCOMPARE(client.errorString(), QString("TCP socket error (%1).").arg(client.device()->errorString()));
    // The check relies on the socket's error text for a refused connection containing the word
    // "refused".
    QVERIFY(client.errorString().contains("refused"));
}

void TestQModbusTcpClient::errorWhileConnected()
{
    ScriptedTcpServer server;
    QModbusTcpClient client;
    QVERIFY(connectTo(client, server));
    QModbusReply *first = client.sendRawRequest(pelkRequest("1"), UnitId);
    QModbusReply *second = client.sendRawRequest(pelkRequest("2"), UnitId);
    QVERIFY(first && second);
    QTRY_COMPARE(server.requests().size(), 2);

    // The recorders are connected only now, so the earlier connecting and connected changes are
    // not in the list.
    QStringList events;
    connect(&client, &QModbusDevice::stateChanged, this,
            [&](QModbusDevice::State state) { events << QStringLiteral("state %1").arg(state); });
    connect(&client, &QModbusDevice::errorOccurred, this,
            [&](QModbusDevice::Error error) { events << QStringLiteral("error %1").arg(error); });
    for (QModbusReply *reply : {first, second})
        connect(reply, &QModbusReply::finished, this, [&] { events << QStringLiteral("aborted"); });

    server.closePeer();
    QTRY_COMPARE(events.size(), 4);
    // When an established connection is lost, the error comes first, then the state change, then
    // both pending replies are aborted in send order.
    QCOMPARE(events, QStringList({"error 3", "state 0", "aborted", "aborted"}));
    QCOMPARE(first->error(), QModbusDevice::ReplyAbortedError);
    QCOMPARE(second->errorString(), QString("Reply aborted due to connection closure."));
    QVERIFY(client.errorString().startsWith("TCP socket error ("));
}

void TestQModbusTcpClient::invalidAddress()
{
    QModbusTcpClient client;
    client.setConnectionParameter(QModbusDevice::NetworkAddressParameter, QStringLiteral("no such host"));
    QSignalSpy states(&client, &QModbusDevice::stateChanged);
    // The warning shows the client falling back to port 502 when no port parameter is set.
    QTest::ignoreMessage(QtWarningMsg, "(TCP client) Invalid host: \"no such host\" or port: 502");
    QVERIFY(!client.connectDevice());
    QCOMPARE(client.error(), QModbusDevice::ConnectionError);
    QCOMPARE(client.errorString(), QString("Invalid connection settings for TCP communication specified."));
    QCOMPARE(client.state(), QModbusDevice::UnconnectedState);
    // The state starts and ends Unconnected, so two changes mean the client entered Connecting and
    // left it again.
    QCOMPARE(states.count(), 2);
}

void TestQModbusTcpClient::closeWhileConnecting()
{
    BlockedListener blocked;
    ScriptedTcpServer server;
    ExposedTcpClient client;
    client.setConnectionParameter(QModbusDevice::NetworkPortParameter, blocked.port());
    QVERIFY(client.connectDevice());
    // The backlog is full, so after 50 ms the connection attempt is still pending.
    QTest::qWait(50);
    QCOMPARE(client.state(), QModbusDevice::ConnectingState);
    QModbusReply *reply = client.enqueueRequest(pelkRequest("c"), UnitId, QModbusDataUnit(), QModbusReply::Raw);
    QVERIFY(reply);

    // No wait follows: the pending reply must already be aborted when disconnectDevice() returns.
    client.disconnectDevice();
    QCOMPARE(client.state(), QModbusDevice::UnconnectedState);
    QVERIFY(reply->isFinished());
    QCOMPARE(reply->error(), QModbusDevice::ReplyAbortedError);
    QCOMPARE(reply->errorString(), QString("Reply aborted due to connection closure."));

    QVERIFY(connectTo(client, server));
    QModbusReply *next = client.sendRawRequest(pelkRequest("n"), UnitId);
    QVERIFY(next);
    // Id 1, since the aborted request used id 0; the id counter carries on across disconnect and
    // reconnect.
    server.send(adu(1, pelkAnswerPdu("ok")));
    QTRY_VERIFY(next->isFinished());
    QCOMPARE(next->error(), QModbusDevice::NoError);
}

void TestQModbusTcpClient::abortHandlerReentersClient_data()
{
    QTest::addColumn<bool>("serverCloses");

    QTest::newRow("server closes") << true;
    QTest::newRow("client closes") << false;
}

void TestQModbusTcpClient::abortHandlerReentersClient()
{
    QFETCH(bool, serverCloses);

    ScriptedTcpServer server;
    QModbusTcpClient client;
    QVERIFY(connectTo(client, server));

    // QPointers let each handler skip replies that another handler has already deleted.
    QList<QPointer<QModbusReply>> replies;
    for (int i = 0; i < 4; ++i)
        replies << client.sendRawRequest(pelkRequest("a"), UnitId);
    QTRY_COMPARE(server.requests().size(), 4);

    int aborted = 0;
    int reopened = 0;
    int refusedSends = 0;
    for (const QPointer<QModbusReply> &reply : replies) {
        QModbusReply *self = reply.data();
        // Captures self by value, because the loop variable is gone by the time the handler runs.
        connect(self, &QModbusReply::finished, this, [&, self] {
            ++aborted;
            QCOMPARE(self->error(), QModbusDevice::ReplyAbortedError);
            // Drops another pending reply, tries to send, closes and opens
            // again, and deletes its own reply, all inside the abort.
            for (const QPointer<QModbusReply> &other : replies) {
                // The first live reply other than self is deleted without finishing. Aborting
                // reply 0 deletes reply 1, and deleting self removes reply 0; aborting reply 2
                // then deletes reply 3. That gives exactly two aborted replies and two refused
                // sends.
                if (other && other != self) {
                    delete other.data();
                    break;
                }
            }
            if (!client.sendRawRequest(pelkRequest("again"), UnitId))
                ++refusedSends;
            client.disconnectDevice();
            if (client.connectDevice())
                ++reopened;
            delete self;
        });
    }

    if (serverCloses)
        server.closePeer();
    else
        client.disconnectDevice();

    QTRY_VERIFY(aborted > 0);
    QTRY_VERIFY(std::none_of(replies.cbegin(), replies.cend(), [](const auto &r) { return !r.isNull(); }));
    // Two handlers ran, so two sends were refused while unconnected, and at least one of the
    // reconnect attempts was accepted.
    QCOMPARE(aborted, 2);
    QCOMPARE(refusedSends, 2);
    QVERIFY(reopened >= 1);

    QTRY_COMPARE(client.state(), QModbusDevice::ConnectedState);
    QTRY_VERIFY(server.connections() >= 2);
    QTRY_VERIFY(server.hasPeer());
    QModbusReply *next = client.sendRawRequest(pelkRequest("n"), UnitId);
    QVERIFY(next);
    // Five requests: the four first ones plus next, since the sends made inside the handlers never
    // reached the server.
    QTRY_COMPARE(server.requests().size(), 5);
    // The answer takes next's transaction id from its recorded request instead of assuming a
    // value.
    server.send(adu(transactionId(server.requests().last()), pelkAnswerPdu("fine")));
    QTRY_VERIFY(next->isFinished());
    QCOMPARE(next->error(), QModbusDevice::NoError);
}

void TestQModbusTcpClient::garbageInput_data()
{
    QTest::addColumn<QByteArray>("garbage");
    QTest::addColumn<bool>("answered");

    // This header and the next carry transaction id 0, the pending one's, yet carry no usable PDU;
    // the reply must still finish with the good answer that follows.
    QTest::newRow("MBAP length 0") << QByteArray::fromHex("00000000000000") << true;
    QTest::newRow("MBAP length 1") << QByteArray::fromHex("00000000000100") << true;
    // The maker-frame rows use id 0x777, which matches no transaction; after each, the client must
    // still find the good answer that follows.
    QTest::newRow("code outside the size table") << adu(0x777, QByteArray::fromHex("42010203")) << true;
    QTest::newRow("maker length field 0") << adu(0x777, QByteArray::fromHex("41000000")) << true;
    QTest::newRow("maker length beyond the data") << adu(0x777, QByteArray::fromHex("41ffff00")) << true;
    QTest::newRow("maker frame without data") << adu(0x777, QByteArray::fromHex("41")) << true;
    // Announces an ADU longer than anything that follows: the rest waits
    // behind it and the request ends by its time-out.
    QTest::newRow("MBAP length 65535") << QByteArray::fromHex("07770000ffff0a41") << false;
}

void TestQModbusTcpClient::garbageInput()
{
    QFETCH(QByteArray, garbage);
    QFETCH(bool, answered);

    ScriptedTcpServer server;
    QModbusTcpClient client;
    // Short only where the request must time out.
    client.setTimeout(answered ? 60000 : 100);
    client.setNumberOfRetries(0);
    QVERIFY(connectTo(client, server));

    QModbusReply *reply = client.sendRawRequest(pelkRequest("g"), UnitId);
    QVERIFY(reply);
    QSignalSpy finished(reply, &QModbusReply::finished);
    // Garbage and the good answer arrive back to back in one send.
    server.send(garbage + adu(0, pelkAnswerPdu("good")));
    QTRY_VERIFY_WITH_TIMEOUT(reply->isFinished(), 10000);
    QCOMPARE(finished.count(), 1);
    if (answered) {
        QCOMPARE(reply->error(), QModbusDevice::NoError);
        QCOMPARE(pduOf(reply), pelkAnswerPdu("good"));
    } else {
        QCOMPARE(reply->error(), QModbusDevice::TimeoutError);
    }
    // None of these inputs may make the client drop the connection.
    QCOMPARE(client.state(), QModbusDevice::ConnectedState);
}

void TestQModbusTcpClient::randomBytesDoNotHang()
{
    ScriptedTcpServer server;
    QModbusTcpClient client;
    QVERIFY(connectTo(client, server));
    QSignalSpy reads(client.device(), &QIODevice::readyRead);

    // A fixed seed makes the random bytes the same on every run.
    QRandomGenerator random(1234);
    for (int chunk = 0; chunk < 16; ++chunk) {
        QByteArray bytes(4096, '\0');
        for (char &byte : bytes)
            byte = char(random.bounded(256));
        // Short declared lengths make the client walk through many ADUs.
        for (int i = 4; i < bytes.size(); i += 37)
            bytes[i] = 0;
        const int before = reads.count();
        server.send(bytes);
        QTRY_VERIFY(reads.count() > before);
    }
    // Every received byte must be read off the socket, so the client does not stall on data it
    // cannot parse.
    QTRY_COMPARE(client.device()->bytesAvailable(), qint64(0));
    QCOMPARE(client.state(), QModbusDevice::ConnectedState);
}

void TestQModbusTcpClient::lateAnswerOfResentCopyNotTaken()
{
    ScriptedTcpServer server;
    QModbusTcpClient client;
    client.setTimeout(300);
    // With a 300 ms time-out and 3 retries, at least one resend of the first request comes within
    // the 2 s wait below.
    client.setNumberOfRetries(3);
    QVERIFY(connectTo(client, server));

    QPointer<QModbusReply> first = client.sendRawRequest(pelkRequest("first"), UnitId);
    QVERIFY(first);
    // Released once finished, as the program's worker releases it.
    connect(first, &QModbusReply::finished, first, &QObject::deleteLater);
    int firstFinished = 0;
    QByteArray firstAnswer;
    int firstCopies = 0;
    connect(first, &QModbusReply::finished, this, [&] {
        const auto *reply = qobject_cast<QModbusReply *>(sender());
        ++firstFinished;
        firstAnswer = pduOf(reply);
        firstCopies = reply->copiesSent();
    });
    // Raising the time-out restarts the pending timer, so no further copies are sent while the
    // test runs.
    QTRY_VERIFY_WITH_TIMEOUT(server.requests().size() >= 2, 2000);
    // Resent; no further copies from here on (a busy machine may have had the
    // client send one more before this point).
    client.setTimeout(60000);
    QVERIFY(first);
    const quint16 firstId = transactionId(server.requests().at(0));
    // Every copy carries the same id, so one answer with that id finishes the first request.
    server.send(adu(firstId, pelkAnswerPdu("resend")));
    // The QPointer turns null once deleteLater has run after finished.
    QTRY_VERIFY(!first);
    QCOMPARE(firstFinished, 1);
    QCOMPARE(firstAnswer, pelkAnswerPdu("resend"));

    QModbusReply *next = client.sendRawRequest(pelkRequest("next"), UnitId);
    QVERIFY(next);
    QSignalSpy nextFinished(next, &QModbusReply::finished);
    QTRY_VERIFY(server.requests().last().endsWith("next"));
    // Everything before the last request is a copy of the first one; the count must match
    // copiesSent() as read inside the finished handler.
    const QList<QByteArray> copies = server.requests().mid(0, server.requests().size() - 1);
    for (const QByteArray &copy : copies)
        QCOMPARE(copy, server.requests().at(0));
    QCOMPARE(firstCopies, copies.size());
    const quint16 nextId = transactionId(server.requests().last());
    QVERIFY(nextId != firstId);
    // The first copy's answer comes late, carrying its own transaction id.
    server.send(adu(firstId, pelkAnswerPdu("late")) + adu(nextId, pelkAnswerPdu("own")));
    QTRY_COMPARE(nextFinished.count(), 1);
    QCOMPARE(next->error(), QModbusDevice::NoError);
    QCOMPARE(pduOf(next), pelkAnswerPdu("own"));
    QCOMPARE(next->copiesSent(), 1);
    QCOMPARE(firstFinished, 1);
}

// Runs every test slot with a QCoreApplication, since no GUI is needed; the .moc include supplies
// the meta-object code for the Q_OBJECT class defined in this file.
QTEST_GUILESS_MAIN(TestQModbusTcpClient)
#include "tst_qmodbustcpclient.moc"
