// The RTU master against a far end played by the test on a pseudo-terminal.
#include "modbus/modbuscrc.h"
#include "modbus/qmodbusrtuserialmaster.h"
#include "tests/support/LogCapture.h"
#include "tests/support/PtyPair.h"

#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QPointer>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QtTest>

#include <termios.h>

namespace {

// Appends the CRC of all bytes before it, in the byte order ModbusCrc::wireBytes gives, as an RTU
// frame carries it on the line.
QByteArray withCrc(const QByteArray &bytes)
{
    return bytes + ModbusCrc::wireBytes(ModbusCrc::compute(bytes));
}

// Data of a code 65 frame: the little-endian length (data size + 2), then
// the payload.
QByteArray pelkData(const QByteArray &payload)
{
    // The data holds the two length bytes plus the payload, so the field is payload + 4. For
    // example, a one-byte payload gives length 5, sent as 05 00 followed by the payload byte.
    const int length = payload.size() + 4;
    return QByteArray(1, char(length & 0xFF)) + char(length >> 8) + payload;
}

QModbusRequest pelkRequest(const QByteArray &payload)
{
    return QModbusRequest(QModbusPdu::PelkFrame, pelkData(payload));
}

// A complete RTU frame: address byte, function code byte, data, then the CRC over all three.
QByteArray frame(int address, int code, const QByteArray &data)
{
    return withCrc(QByteArray(1, char(address)) + char(code) + data);
}

// The exact bytes the master must put on the line for this request and address, built by the
// test's own helpers.
QByteArray requestFrame(int address, const QModbusRequest &request)
{
    return frame(address, request.rawFunctionCode(), request.data());
}

QByteArray pelkAnswer(int address, const QByteArray &payload)
{
    return frame(address, QModbusPdu::PelkFrame, pelkData(payload));
}

QByteArray withBadCrc(QByteArray frame)
{
    // XOR with 0x5A always changes the last CRC byte. The frame no longer checks, while its
    // address, code and length stay those of a valid answer, so only the CRC can make the master
    // discard it.
    frame[frame.size() - 1] = char(frame.at(frame.size() - 1) ^ 0x5A);
    return frame;
}

} // namespace

class TestQModbusRtuSerialMaster : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void longAnswerInOneByteChunks();
    void ignoredAnswer_data();
    void ignoredAnswer();
    void exceptionAnswer();
    void broadcastThenTurnaround();
    void queuedRequestWaitsForAnswer();
    void retriesThenTimeout_data();
    void retriesThenTimeout();
    void closeAbortsInQueueOrder();
    void abortHandlerReenters_data();
    void abortHandlerReenters();
    void deletedReplyNotWritten_data();
    void deletedReplyNotWritten();
    void interFrameDelayRoundsUp();
    void interFrameDelayFromBaudRate_data();
    void interFrameDelayFromBaudRate();
    void interFrameDelayNotLowered();
    void badBaudRateRefused_data();
    void badBaudRateRefused();
    void missingPortRefused();
    void stuckWriteEndsReply();
    void leftOverAnswerNotTakenForNext_data();
    void leftOverAnswerNotTakenForNext();
    void lateAnswerAfterFailureNotTaken();
    void nextWaitsForOwedAnswer_data();
    void nextWaitsForOwedAnswer();
    void reopenForgetsOwedAnswers();
    void owedWaitCappedOnTalkingLine_data();
    void owedWaitCappedOnTalkingLine();
    void strayAnswerBeforeSendNotTaken_data();
    void strayAnswerBeforeSendNotTaken();
    void deletedReplyOwesAnswers_data();
    void deletedReplyOwesAnswers();

private:
    bool connectMaster(int baudRate = 19200);
    // Sends `first` and `next` at once and lets `first` time out once, so
    // that its copy goes out a second time; false when the line did not
    // carry both copies.
    bool sendFirstTwice(const QModbusRequest &first, const QModbusRequest &next, QModbusReply **firstReply,
                        QModbusReply **nextReply);
    // Plays a line that never falls silent: `chatter` goes to the port under
    // test every `interval` ms until `count` bytes came from it or `msecs`
    // passed; returns those bytes.
    QByteArray readWhileTalking(const QByteArray &chatter, int count, int interval, int msecs);

    // Both are built fresh by init() for every test row and deleted by cleanup(). No queue, owed
    // answer, time-out or delay setting carries over from one test to the next.
    PtyPair *m_pty = nullptr;
    QModbusRtuSerialMaster *m_master = nullptr;
};

void TestQModbusRtuSerialMaster::init()
{
    // The master is pointed at slavePath(), while the test plays the far end through m_pty's read
    // and write.
    m_pty = new PtyPair;
    QVERIFY2(m_pty->open(), qPrintable(m_pty->errorString()));
    m_master = new QModbusRtuSerialMaster;
    m_master->setConnectionParameter(QModbusDevice::SerialPortNameParameter, m_pty->slavePath());
    m_master->setConnectionParameter(QModbusDevice::SerialParityParameter, 0);
    // Long enough that a busy machine never makes an answer late; the tests
    // of a time-out set their own.
    m_master->setTimeout(5000);
}

void TestQModbusRtuSerialMaster::cleanup()
{
    delete m_master;
    m_master = nullptr;
    delete m_pty;
    m_pty = nullptr;
}

// connectDevice() can return true and still leave the device in ConnectingState, so the state is
// checked as well. The baud rate is set before connecting so that it applies to the port being
// opened.
bool TestQModbusRtuSerialMaster::connectMaster(int baudRate)
{
    m_master->setConnectionParameter(QModbusDevice::SerialBaudRateParameter, baudRate);
    return m_master->connectDevice() && m_master->state() == QModbusDevice::ConnectedState;
}

void TestQModbusRtuSerialMaster::longAnswerInOneByteChunks()
{
    LogCapture log;
    QVERIFY(connectMaster());
    // The answer is fed byte by byte, each waited for; the time-out must not
    // cut that short, and the test never waits for it.
    m_master->setTimeout(10000);
    const QModbusRequest request = pelkRequest("\x07");
    // Address 7 with a one-byte payload gives a 7-byte frame: address, code, two length bytes,
    // payload and two CRC bytes.
    QModbusReply *reply = m_master->sendRawRequest(request, 7);
    QVERIFY(reply);
    QCOMPARE(m_pty->read(7, 1000), requestFrame(7, request));

    // 1002 payload bytes make 1004 data bytes, the code 65 maximum and far above the 252 of
    // ordinary codes. The frame adds address, code and two CRC bytes, for 1008.
    QByteArray payload(1002, Qt::Uninitialized);
    for (int i = 0; i < payload.size(); ++i)
        payload[i] = char(i * 7);
    const QByteArray answer = pelkAnswer(7, payload);
    QCOMPARE(answer.size(), 1008);

    QSignalSpy readyRead(m_master->device(), &QIODevice::readyRead);
    int bytesSent = 0;
    int finishedAfter = -1;
    // Records how many bytes had been written when finished fired. It stays -1 if finished never
    // fires.
    connect(reply, &QModbusReply::finished, this, [&] { finishedAfter = bytesSent; });
    // How far the framing got after each byte, as runs of the same stage.
    const QStringList stages {"(RTU client) Modbus ADU not complete",
                              "(RTU client) Cannot calculate PDU size for function code:",
                              "(RTU client) Incomplete ADU received, ignoring", "(RTU client) Received ADU:"};
    QList<QPair<int, int>> runs;
    // One byte per write, with readyRead awaited each time, so the master frames every prefix of
    // the answer separately. The last log line of each step shows how far framing got.
    for (int i = 0; i < answer.size(); ++i) {
        LogCapture::lines().clear();
        QVERIFY(m_pty->write(answer.mid(i, 1)));
        ++bytesSent;
        QVERIFY(readyRead.wait(1000));
        QVERIFY(!LogCapture::lines().isEmpty());
        // Stage -1 marks a last log line matching no prefix. It would form its own run and fail
        // the comparison below.
        int stage = -1;
        for (int s = 0; s < stages.size(); ++s) {
            if (LogCapture::lines().last().startsWith(stages.at(s)))
                stage = s;
        }
        if (!runs.isEmpty() && runs.last().first == stage)
            ++runs.last().second;
        else
            runs.append({stage, 1});
    }

    // 1 + 4 + 1002 + 1 = 1008 runs, one per byte. The size of the answer is first worked out on
    // the sixth byte, and only the final byte completes the ADU.
    const QList<QPair<int, int>> expectedRuns {{0, 1}, {1, 4}, {2, 1002}, {3, 1}};
    QCOMPARE(runs, expectedRuns);
    // The reply finishes exactly on the last byte, not earlier and not from the time-out.
    QCOMPARE(finishedAfter, answer.size());
    QCOMPARE(reply->error(), QModbusDevice::NoError);
    QCOMPARE(reply->rawResult().rawFunctionCode(), int(QModbusPdu::PelkFrame));
    QCOMPARE(reply->rawResult().data(), pelkData(payload));
    QCOMPARE(reply->rawResult().dataSize(), 1004);
}

void TestQModbusRtuSerialMaster::ignoredAnswer_data()
{
    QTest::addColumn<QByteArray>("answer");
    QTest::addColumn<QString>("warning");
    // The request's own answer right behind it, in the same read: taken,
    // not left to a time-out.
    QTest::addColumn<bool>("ownBehind");

    // Each row is one frame the master must drop while the request is open: a bad CRC, the right
    // code from address 2, or address 1 with another function code.
    const QByteArray badCrc = withBadCrc(pelkAnswer(1, "ok"));
    const QByteArray otherAddress = pelkAnswer(2, "ok");
    const QByteArray otherCode = frame(1, QModbusPdu::ReadHoldingRegisters, QByteArray::fromHex("02002a"));
    // With ownBehind, the dropped frame and the real answer arrive in a single write. The master
    // must keep parsing past the rejected frame within the same buffer.
    for (bool ownBehind : {false, true}) {
        const char *own = ownBehind ? ", own answer behind" : "";
        QTest::addRow("wrong CRC%s", own) << badCrc << "Discarding response with wrong CRC" << ownBehind;
        QTest::addRow("wrong address%s", own) << otherAddress << "Cannot match response with open request" << ownBehind;
        QTest::addRow("wrong function code%s", own) << otherCode << "Cannot match response with open request"
                                                    << ownBehind;
    }
}

void TestQModbusRtuSerialMaster::ignoredAnswer()
{
    QFETCH(QByteArray, answer);
    QFETCH(QString, warning);
    QFETCH(bool, ownBehind);

    QVERIFY(connectMaster());
    // Every frame must reach the master while the request is open, on a
    // busy machine too; one answered is taken well before the time-out.
    m_master->setTimeout(1000);
    // No retries: without an accepted answer the reply ends at the first time-out, and nothing
    // more is written.
    m_master->setNumberOfRetries(0);
    const QModbusRequest request = pelkRequest("\x01");
    QModbusReply *reply = m_master->sendRawRequest(request, 1);
    QVERIFY(reply);
    QSignalSpy finished(reply, &QModbusReply::finished);
    const QByteArray sent = requestFrame(1, request);
    QCOMPARE(m_pty->read(sent.size(), 1000), sent);

    // ignoreMessage both hides the warning and requires it; the row fails if the warning is never
    // logged.
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QRegularExpression::escape(warning)));
    QVERIFY(m_pty->write(ownBehind ? answer + pelkAnswer(1, "mine") : answer));
    QVERIFY(finished.wait(5000));
    QCOMPARE(finished.count(), 1);
    if (ownBehind) {
        QCOMPARE(reply->error(), QModbusDevice::NoError);
        QCOMPARE(reply->rawResult().data(), pelkData("mine"));
        // One copy sent shows the answer was taken before any resend could happen.
        QCOMPARE(reply->copiesSent(), 1);
    } else {
        QCOMPARE(reply->error(), QModbusDevice::TimeoutError);
        QCOMPARE(reply->errorString(), QStringLiteral("Request timeout."));
    }
    // The line carries nothing more: no retry and no further request went out.
    QCOMPARE(m_pty->readAvailable(), QByteArray());
}

void TestQModbusRtuSerialMaster::exceptionAnswer()
{
    QVERIFY(connectMaster());
    QModbusReply *reply = m_master->sendRawRequest(pelkRequest("\x02"), 5);
    QVERIFY(reply);
    QSignalSpy finished(reply, &QModbusReply::finished);
    QCOMPARE(m_pty->read(7, 1000).size(), 7);

    // 0xC1 is code 65 with the exception bit. The reply ends with ProtocolError but keeps the raw
    // answer, with its single byte as data.
    QVERIFY(m_pty->write(frame(5, 0xC1, "\x02")));
    QVERIFY(finished.wait(1000));
    QCOMPARE(reply->error(), QModbusDevice::ProtocolError);
    QCOMPARE(reply->errorString(), QStringLiteral("Modbus Exception Response."));
    QCOMPARE(reply->rawResult().rawFunctionCode(), 0xC1);
    QCOMPARE(reply->rawResult().data(), QByteArray("\x02"));
}

void TestQModbusRtuSerialMaster::broadcastThenTurnaround()
{
    QVERIFY(connectMaster());
    const int turnaround = 80;
    m_master->setTurnaroundDelay(turnaround);
    const QModbusRequest broadcast = pelkRequest("\x03");
    const QModbusRequest next = pelkRequest("\x04");
    // Address 0 makes the first request a broadcast. It gets no answer, so its reply finishes once
    // it is sent, and the next request is held for the turnaround delay.
    QModbusReply *broadcastReply = m_master->sendRawRequest(broadcast, 0);
    QModbusReply *nextReply = m_master->sendRawRequest(next, 1);
    QVERIFY(broadcastReply && nextReply);
    QCOMPARE(broadcastReply->type(), QModbusReply::Broadcast);

    QElapsedTimer clock;
    clock.start();
    qint64 broadcastFinishedAt = -1;
    connect(broadcastReply, &QModbusReply::finished, this, [&] { broadcastFinishedAt = clock.elapsed(); });

    const QByteArray broadcastFrame = requestFrame(0, broadcast);
    QCOMPARE(m_pty->read(broadcastFrame.size(), 1000), broadcastFrame);
    const QByteArray nextFrame = requestFrame(1, next);
    QCOMPARE(m_pty->read(nextFrame.size(), 1000), nextFrame);
    const qint64 nextArrivedAt = clock.elapsed();

    // By the time the next frame is read, the broadcast reply has finished with no error and an
    // empty result of code 0.
    QVERIFY(broadcastReply->isFinished());
    QCOMPARE(broadcastReply->error(), QModbusDevice::NoError);
    QCOMPARE(broadcastReply->rawResult().rawFunctionCode(), 0);
    QVERIFY(broadcastReply->rawResult().data().isEmpty());
    QVERIFY(broadcastFinishedAt >= 0);
    // Millisecond clock: allow the rounding of both readings.
    QVERIFY2(nextArrivedAt - broadcastFinishedAt >= turnaround - 2,
             qPrintable(QStringLiteral("gap %1 ms").arg(nextArrivedAt - broadcastFinishedAt)));
    // No answer was written for the next request, so it is still waiting.
    QVERIFY(!nextReply->isFinished());
}

void TestQModbusRtuSerialMaster::queuedRequestWaitsForAnswer()
{
    QVERIFY(connectMaster());
    const int interFrame = 40;
    // setInterFrameDelay takes microseconds, so 40 ms is passed as 40000, as
    // interFrameDelayRoundsUp shows with its 1500 → 2000.
    m_master->setInterFrameDelay(interFrame * 1000);
    const QModbusRequest first = pelkRequest("\x05");
    const QModbusRequest second = pelkRequest("\x06\x06");
    QModbusReply *firstReply = m_master->sendRawRequest(first, 9);
    QModbusReply *secondReply = m_master->sendRawRequest(second, 9);
    QVERIFY(firstReply && secondReply);

    QElapsedTimer clock;
    clock.start();
    qint64 firstFinishedAt = -1;
    connect(firstReply, &QModbusReply::finished, this, [&] { firstFinishedAt = clock.elapsed(); });

    // Address, code 65, length 5 little-endian, payload, CRC low byte first.
    QByteArray expected = QByteArray::fromHex("0941050005");
    expected += ModbusCrc::wireBytes(ModbusCrc::compute(expected));
    QCOMPARE(m_pty->read(expected.size(), 1000), expected);
    // Nothing more goes out while the first request waits for its answer.
    QCOMPARE(m_pty->readFor(60), QByteArray());
    QVERIFY(!firstReply->isFinished());

    const QByteArray firstAnswer = pelkAnswer(9, "first");
    QVERIFY(m_pty->write(firstAnswer));
    const QByteArray secondFrame = requestFrame(9, second);
    QCOMPARE(m_pty->read(secondFrame.size(), 1000), secondFrame);
    const qint64 secondArrivedAt = clock.elapsed();
    QVERIFY(firstFinishedAt >= 0);
    // The second frame must trail the first reply's finish by at least the 40 ms inter-frame
    // delay, less clock rounding.
    QVERIFY2(secondArrivedAt - firstFinishedAt >= interFrame - 2,
             qPrintable(QStringLiteral("gap %1 ms").arg(secondArrivedAt - firstFinishedAt)));
    QCOMPARE(firstReply->error(), QModbusDevice::NoError);
    QCOMPARE(firstReply->rawResult().data(), pelkData("first"));

    QSignalSpy secondFinished(secondReply, &QModbusReply::finished);
    QVERIFY(m_pty->write(pelkAnswer(9, "second")));
    QVERIFY(secondFinished.wait(1000));
    QCOMPARE(secondReply->error(), QModbusDevice::NoError);
    QCOMPARE(secondReply->rawResult().data(), pelkData("second"));
}

void TestQModbusRtuSerialMaster::retriesThenTimeout_data()
{
    QTest::addColumn<int>("retries");
    QTest::newRow("no retry") << 0;
    QTest::newRow("two retries") << 2;
}

void TestQModbusRtuSerialMaster::retriesThenTimeout()
{
    QFETCH(int, retries);

    QVERIFY(connectMaster());
    // A 60 ms time-out lets all three copies of the two-retry row finish well within the 3-second
    // wait.
    m_master->setTimeout(60);
    m_master->setNumberOfRetries(retries);
    const QModbusRequest request = pelkRequest("\x08");
    QModbusReply *reply = m_master->sendRawRequest(request, 3);
    QVERIFY(reply);
    QSignalSpy finished(reply, &QModbusReply::finished);
    // finished fires once, after the last copy times out: retries + 1 copies in all.
    QVERIFY(finished.wait(3000));

    // Every attempt is the same frame; none follows the failure.
    QCOMPARE(m_pty->readFor(30), requestFrame(3, request).repeated(retries + 1));
    QCOMPARE(finished.count(), 1);
    QCOMPARE(reply->error(), QModbusDevice::TimeoutError);
    QCOMPARE(reply->errorString(), QStringLiteral("Request timeout."));
}

void TestQModbusRtuSerialMaster::closeAbortsInQueueOrder()
{
    QVERIFY(connectMaster());
    QStringList events;
    // States and reply finishes go into one list, so their relative order is what gets checked.
    connect(m_master, &QModbusDevice::stateChanged, this,
            [&](QModbusDevice::State state) { events << QString::number(state); });
    QList<QModbusReply *> replies;
    for (int i = 0; i < 3; ++i) {
        QModbusReply *reply = m_master->sendRawRequest(pelkRequest(QByteArray(1, char('a' + i))), 1);
        QVERIFY(reply);
        connect(reply, &QModbusReply::finished, this, [&events, reply, i] {
            QCOMPARE(reply->error(), QModbusDevice::ReplyAbortedError);
            QCOMPARE(reply->errorString(), QStringLiteral("Reply aborted due to connection closure."));
            events << QStringLiteral("reply %1").arg(i);
        });
        replies << reply;
    }
    // The first one is on the line, the others wait their turn.
    QCOMPARE(m_pty->read(7, 1000).size(), 7);

    // All of it happens before disconnectDevice() returns: ClosingState, every reply aborted in
    // queue order (the one on the line included), then UnconnectedState.
    m_master->disconnectDevice();
    const QStringList expected {QString::number(QModbusDevice::ClosingState), "reply 0", "reply 1", "reply 2",
                                QString::number(QModbusDevice::UnconnectedState)};
    QCOMPARE(events, expected);
    QVERIFY(!m_master->device()->isOpen());
}

void TestQModbusRtuSerialMaster::abortHandlerReenters_data()
{
    QTest::addColumn<int>("action");
    QTest::addColumn<int>("finalState");
    // action 0 sends from the handler, 1 disconnects again, and 2 disconnects, reconnects and
    // sends.
    QTest::newRow("sends") << 0 << int(QModbusDevice::UnconnectedState);
    QTest::newRow("closes") << 1 << int(QModbusDevice::UnconnectedState);
    QTest::newRow("closes and opens again") << 2 << int(QModbusDevice::ConnectedState);
}

void TestQModbusRtuSerialMaster::abortHandlerReenters()
{
    QFETCH(int, action);
    QFETCH(int, finalState);

    QVERIFY(connectMaster());
    // QPointer, so a reply deleted meanwhile reads as null. lateReply also stays null when the
    // handler's send is refused.
    QList<QPointer<QModbusReply>> replies;
    for (int i = 0; i < 3; ++i)
        replies << m_master->sendRawRequest(pelkRequest(QByteArray(1, char('a' + i))), 1);
    QPointer<QModbusReply> lateReply;
    bool handled = false;
    if (action == 0)
        QTest::ignoreMessage(QtWarningMsg, "(Client) Device is not connected");
    // Connected before the counters, so it runs first when reply 0 is aborted, while the outer
    // disconnect is still in progress.
    connect(replies.first(), &QModbusReply::finished, this, [&] {
        handled = true;
        switch (action) {
        case 0:
            lateReply = m_master->sendRawRequest(pelkRequest("x"), 1);
            break;
        case 1:
            m_master->disconnectDevice();
            break;
        default:
            m_master->disconnectDevice();
            QVERIFY(m_master->connectDevice());
            lateReply = m_master->sendRawRequest(pelkRequest("x"), 1);
            QVERIFY(lateReply);
            break;
        }
    });
    QVector<int> finishCounts(3, 0);
    for (int i = 0; i < 3; ++i)
        connect(replies.at(i), &QModbusReply::finished, this, [&finishCounts, i] { ++finishCounts[i]; });

    m_master->disconnectDevice();
    QVERIFY(handled);
    // Each reply still finishes exactly once, though the handler re-entered the master in the
    // middle of the aborts.
    QCOMPARE(finishCounts, QVector<int>({1, 1, 1}));
    for (const auto &reply : replies)
        QCOMPARE(reply->error(), QModbusDevice::ReplyAbortedError);
    // A disconnect inside the handler ends unconnected like the outer one. A reconnect made there
    // outlasts the outer disconnect and leaves the master connected.
    QCOMPARE(int(m_master->state()), finalState);

    if (finalState == QModbusDevice::ConnectedState) {
        // The reopened line carries the request sent from the handler.
        QSignalSpy finished(lateReply, &QModbusReply::finished);
        const QByteArray frame = requestFrame(1, pelkRequest("x"));
        QCOMPARE(m_pty->read(frame.size(), 1000), frame);
        QVERIFY(m_pty->write(pelkAnswer(1, "late")));
        QVERIFY(finished.wait(1000));
        QCOMPARE(lateReply->error(), QModbusDevice::NoError);
    } else {
        QVERIFY(!lateReply);
    }
}

void TestQModbusRtuSerialMaster::deletedReplyNotWritten_data()
{
    QTest::addColumn<int>("deleted");
    QTest::newRow("head, before the first send") << 0;
    QTest::newRow("second, while the first waits") << 1;
}

void TestQModbusRtuSerialMaster::deletedReplyNotWritten()
{
    QFETCH(int, deleted);

    QVERIFY(connectMaster());
    QList<QModbusRequest> requests;
    QList<QModbusReply *> replies;
    for (int i = 0; i < 3; ++i) {
        requests << pelkRequest(QByteArray(1, char('A' + i)));
        replies << m_master->sendRawRequest(requests.last(), 2);
        QVERIFY(replies.last());
    }
    // Deleted right after sendRawRequest, before the event loop runs, so the head never reaches
    // the line and request 1 goes first.
    if (deleted == 0)
        delete replies.takeAt(0);

    for (int i = 0; i < 3; ++i) {
        if (i == deleted)
            continue;
        const QByteArray expected = requestFrame(2, requests.at(i));
        QCOMPARE(m_pty->read(expected.size(), 1000), expected);
        // In row 1 the second reply is deleted while the first waits for its answer. After that
        // answer, the third request must be the next on the line.
        if (i == 0 && deleted == 1)
            delete replies.takeAt(1);
        QVERIFY(m_pty->write(pelkAnswer(2, QByteArray(1, char('a' + i)))));
    }
    // The last reply finishing cleanly shows the queue skipped the deleted request rather than
    // stalling on it.
    QTRY_VERIFY_WITH_TIMEOUT(replies.last()->isFinished(), 1000);
    QCOMPARE(replies.last()->error(), QModbusDevice::NoError);
    // No frame of the deleted request went out afterwards either.
    QCOMPARE(m_pty->readFor(30), QByteArray());
}

void TestQModbusRtuSerialMaster::interFrameDelayRoundsUp()
{
    // 1500 µs rounds up to 2000 and 10001 up to 11000: always to whole milliseconds, never down.
    m_master->setInterFrameDelay(1500);
    QCOMPARE(m_master->interFrameDelay(), 2000);
    m_master->setInterFrameDelay(10001);
    QCOMPARE(m_master->interFrameDelay(), 11000);
    // Never below the minimum of the stored rate (2 ms from 19200 baud on).
    m_master->setInterFrameDelay(0);
    QCOMPARE(m_master->interFrameDelay(), 2000);
}

void TestQModbusRtuSerialMaster::interFrameDelayFromBaudRate_data()
{
    QTest::addColumn<int>("baudRate");
    QTest::addColumn<int>("delay");
    // 19200 baud and above give the 2 ms floor. Below that, the values fit 3.5 characters of 11
    // bits rounded up to whole ms; for example, 38.5 bits at 9600 baud is about 4.01 ms, giving
    // 5000.
    QTest::newRow("115200") << 115200 << 2000;
    QTest::newRow("19200") << 19200 << 2000;
    QTest::newRow("9600") << 9600 << 5000;
    QTest::newRow("4800") << 4800 << 9000;
    QTest::newRow("2400") << 2400 << 17000;
    QTest::newRow("1200") << 1200 << 33000;
}

void TestQModbusRtuSerialMaster::interFrameDelayFromBaudRate()
{
    QFETCH(int, baudRate);
    QFETCH(int, delay);

    QVERIFY(connectMaster(baudRate));
    QCOMPARE(m_master->interFrameDelay(), delay);
}

void TestQModbusRtuSerialMaster::interFrameDelayNotLowered()
{
    QVERIFY(connectMaster(1200));
    QCOMPARE(m_master->interFrameDelay(), 33000);
    // The 33 ms worked out at 1200 baud survive a reconnect at 19200: a faster rate does not lower
    // the stored delay.
    m_master->disconnectDevice();
    QVERIFY(connectMaster(19200));
    QCOMPARE(m_master->interFrameDelay(), 33000);
}

void TestQModbusRtuSerialMaster::badBaudRateRefused_data()
{
    QTest::addColumn<int>("baudRate");
    QTest::newRow("zero") << 0;
    QTest::newRow("negative") << -9600;
}

void TestQModbusRtuSerialMaster::badBaudRateRefused()
{
    QFETCH(int, baudRate);

    QSignalSpy errors(m_master, &QModbusDevice::errorOccurred);
    // A zero or negative rate is refused before the port opens. There is one errorOccurred with
    // ConfigurationError and a message naming the baud rate, and the state stays Unconnected.
    QVERIFY(!connectMaster(baudRate));
    QCOMPARE(m_master->state(), QModbusDevice::UnconnectedState);
    QCOMPARE(m_master->error(), QModbusDevice::ConfigurationError);
    QVERIFY(m_master->errorString().contains(QStringLiteral("baud rate")));
    QCOMPARE(errors.count(), 1);
    QVERIFY(!m_master->device()->isOpen());
    // Setting the delay with no usable rate works out no minimum from it.
    m_master->setInterFrameDelay(1500);
    QCOMPARE(m_master->interFrameDelay(), 2000);
}

void TestQModbusRtuSerialMaster::missingPortRefused()
{
    // A path that does not exist. Opening fails with ConnectionError, and the port's own error
    // string becomes the master's.
    m_master->setConnectionParameter(QModbusDevice::SerialPortNameParameter,
                                     m_pty->slavePath() + QStringLiteral("-missing"));
    QVERIFY(!connectMaster());
    QCOMPARE(m_master->state(), QModbusDevice::UnconnectedState);
    QCOMPARE(m_master->error(), QModbusDevice::ConnectionError);
    QCOMPARE(m_master->errorString(), m_master->device()->errorString());
    QTest::ignoreMessage(QtWarningMsg, "(Client) Device is not connected");
    // Still unconnected, so a send returns no reply and logs the warning.
    QVERIFY(!m_master->sendRawRequest(pelkRequest("\x01"), 1));
}

void TestQModbusRtuSerialMaster::stuckWriteEndsReply()
{
    QVERIFY(connectMaster());
    m_master->setTimeout(150);
    // Output of the port under test suspended: its write is never reported
    // complete, as on a line held by flow control.
    QCOMPARE(::tcflow(m_pty->slaveFd(), TCOOFF), 0);

    const QModbusRequest stuck = pelkRequest("\x0a");
    const QModbusRequest next = pelkRequest("\x0b");
    // Both are queued. The stuck request's bytes are handed to the port, but its write never
    // completes.
    QModbusReply *stuckReply = m_master->sendRawRequest(stuck, 4);
    QModbusReply *nextReply = m_master->sendRawRequest(next, 4);
    QVERIFY(stuckReply && nextReply);
    QSignalSpy stuckFinished(stuckReply, &QModbusReply::finished);
    // The write time-out ends the stuck reply with TimeoutError instead of a wait for an answer,
    // and it logs this warning.
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("Write timeout"));
    // From here on the next request gets its time, however slow the machine.
    connect(stuckReply, &QModbusReply::finished, this, [this] { m_master->setTimeout(5000); });
    QVERIFY(stuckFinished.wait(2000));
    QCOMPARE(stuckReply->error(), QModbusDevice::TimeoutError);
    // Nothing reached the far end while output was suspended.
    QCOMPARE(m_pty->readAvailable(), QByteArray());

    // Resumed, the line carries the next request, not a retry of the stuck one.
    QCOMPARE(::tcflow(m_pty->slaveFd(), TCOON), 0);
    const QByteArray nextFrame = requestFrame(4, next);
    QCOMPARE(m_pty->read(nextFrame.size(), 1000), nextFrame);
    QSignalSpy nextFinished(nextReply, &QModbusReply::finished);
    QVERIFY(m_pty->write(pelkAnswer(4, "go")));
    QVERIFY(nextFinished.wait(1000));
    QCOMPARE(nextReply->error(), QModbusDevice::NoError);
    // The stuck reply finished only once, and no retry of it went out after the resume.
    QCOMPARE(stuckFinished.count(), 1);
}

bool TestQModbusRtuSerialMaster::sendFirstTwice(const QModbusRequest &first, const QModbusRequest &next,
                                                 QModbusReply **firstReply, QModbusReply **nextReply)
{
    *firstReply = m_master->sendRawRequest(first, 6);
    *nextReply = m_master->sendRawRequest(next, 6);
    if (!*firstReply || !*nextReply)
        return false;
    // Address 6 for both. The first read takes the first copy at once, and the second waits up to
    // timeout + 1 s for the resend, after which copiesSent() must be 2.
    const QByteArray sent = requestFrame(6, first);
    // The second copy follows the time-out of the first.
    return m_pty->read(sent.size(), 1000) == sent && m_pty->read(sent.size(), m_master->timeout() + 1000) == sent
        && (*firstReply)->copiesSent() == 2;
}

QByteArray TestQModbusRtuSerialMaster::readWhileTalking(const QByteArray &chatter, int count, int interval,
                                                        int msecs)
{
    // The deadline caps the whole loop. Each pass writes the chatter once and reads for up to
    // `interval` ms, so chatter recurs about every interval while the master's bytes are
    // collected. A failed write ends the loop early.
    const QDeadlineTimer deadline(msecs);
    QByteArray received;
    while (received.size() < count && !deadline.hasExpired() && m_pty->write(chatter))
        received += m_pty->read(count - received.size(), interval);
    return received;
}

void TestQModbusRtuSerialMaster::leftOverAnswerNotTakenForNext_data()
{
    QTest::addColumn<QByteArray>("taken");
    QTest::addColumn<QByteArray>("leftOver");
    QTest::addColumn<bool>("oneRead");

    // Answers of the first and second copy are told apart by payload.
    QTest::newRow("late answer completes, the resend's is left over") << QByteArray("copy 1") << QByteArray("copy 2")
                                                                      << false;
    QTest::newRow("resend's answer completes, the late one is left over")
        << QByteArray("copy 2") << QByteArray("copy 1") << false;
    // Both answers in a single write, so both owed answers arrive at once and nothing is left to
    // wait for.
    QTest::newRow("both answers in one read") << QByteArray("copy 1") << QByteArray("copy 2") << true;
}

void TestQModbusRtuSerialMaster::leftOverAnswerNotTakenForNext()
{
    QFETCH(QByteArray, taken);
    QFETCH(QByteArray, leftOver);
    QFETCH(bool, oneRead);

    QVERIFY(connectMaster());
    // Long, so that "no wait" and "a wait of one response time" stay far
    // apart on a busy machine.
    const int timeout = 2000;
    m_master->setTimeout(timeout);
    const QModbusRequest first = pelkRequest("first");
    const QModbusRequest next = pelkRequest("next");
    QModbusReply *firstReply = nullptr;
    QModbusReply *nextReply = nullptr;
    // From here the first request owes two answers, one per copy, and the next request is already
    // queued.
    QVERIFY(sendFirstTwice(first, next, &firstReply, &nextReply));
    QSignalSpy firstFinished(firstReply, &QModbusReply::finished);
    QSignalSpy nextFinished(nextReply, &QModbusReply::finished);
    QElapsedTimer clock;

    const QByteArray nextFrame = requestFrame(6, next);
    if (oneRead) {
        QVERIFY(m_pty->write(pelkAnswer(6, taken) + pelkAnswer(6, leftOver)));
        QVERIFY(firstFinished.wait(1000));
        clock.start();
        // Both owed answers are in: no silent wait before the next request.
        QCOMPARE(m_pty->read(nextFrame.size(), timeout), nextFrame);
        // With nothing owed, the next request leaves in far less than one response time.
        QVERIFY2(clock.elapsed() < timeout / 2, qPrintable(QStringLiteral("%1 ms").arg(clock.elapsed())));
    } else {
        QVERIFY(m_pty->write(pelkAnswer(6, taken)));
        QVERIFY(firstFinished.wait(1000));
        // The next request stays back while the other copy's answer is owed.
        QCOMPARE(m_pty->read(nextFrame.size(), 100), QByteArray());
        QVERIFY(m_pty->write(pelkAnswer(6, leftOver)));
        QCOMPARE(m_pty->read(nextFrame.size(), 1000), nextFrame);
    }
    // Neither left-over answer was taken as the next request's, whichever order the answers came
    // in.
    QCOMPARE(nextFinished.count(), 0);

    QVERIFY(m_pty->write(pelkAnswer(6, "own answer")));
    QVERIFY(nextFinished.wait(1000));
    QCOMPARE(nextReply->error(), QModbusDevice::NoError);
    QCOMPARE(nextReply->rawResult().data(), pelkData("own answer"));
    QCOMPARE(nextFinished.count(), 1);
    QCOMPARE(firstFinished.count(), 1);
    QCOMPARE(firstReply->error(), QModbusDevice::NoError);
    // The first reply keeps the answer it took first, not the left-over one.
    QCOMPARE(firstReply->rawResult().data(), pelkData(taken));
}

void TestQModbusRtuSerialMaster::lateAnswerAfterFailureNotTaken()
{
    QVERIFY(connectMaster());
    // The next request's short look at the line must end well within it.
    m_master->setTimeout(1000);
    // No retry: the single copy times out and still owes an answer.
    m_master->setNumberOfRetries(0);
    const QModbusRequest first = pelkRequest("first");
    const QModbusRequest next = pelkRequest("next");
    QModbusReply *firstReply = m_master->sendRawRequest(first, 6);
    QModbusReply *nextReply = m_master->sendRawRequest(next, 6);
    QVERIFY(firstReply && nextReply);
    QSignalSpy firstFinished(firstReply, &QModbusReply::finished);
    QSignalSpy nextFinished(nextReply, &QModbusReply::finished);
    const QByteArray firstFrame = requestFrame(6, first);
    QCOMPARE(m_pty->read(firstFrame.size(), 1000), firstFrame);
    QVERIFY(firstFinished.wait(5000));
    QCOMPARE(firstReply->error(), QModbusDevice::TimeoutError);

    // The timed-out copy may still be answered: the next request waits.
    const QByteArray nextFrame = requestFrame(6, next);
    // The next request stays back at least 50 ms after the failure.
    QCOMPARE(m_pty->read(nextFrame.size(), 50), QByteArray());
    QVERIFY(m_pty->write(pelkAnswer(6, "too late")));
    // The late answer clears the owed one and lets the next request go. The answer itself is not
    // given to any reply.
    QCOMPARE(m_pty->read(nextFrame.size(), 1000), nextFrame);
    QVERIFY(m_pty->write(pelkAnswer(6, "own answer")));
    QVERIFY(nextFinished.wait(1000));
    QCOMPARE(nextReply->rawResult().data(), pelkData("own answer"));
    QCOMPARE(firstFinished.count(), 1);
}

void TestQModbusRtuSerialMaster::nextWaitsForOwedAnswer_data()
{
    QTest::addColumn<bool>("resent");
    QTest::newRow("one copy answered") << false;
    QTest::newRow("resent, the first copy never answered") << true;
}

void TestQModbusRtuSerialMaster::nextWaitsForOwedAnswer()
{
    QFETCH(bool, resent);

    QVERIFY(connectMaster());
    // Long, so that the bounds below hold on a busy machine.
    const int timeout = 2000;
    m_master->setTimeout(timeout);
    const QModbusRequest first = pelkRequest("first");
    const QModbusRequest next = pelkRequest("next");
    QModbusReply *firstReply = nullptr;
    QModbusReply *nextReply = nullptr;
    if (resent) {
        QVERIFY(sendFirstTwice(first, next, &firstReply, &nextReply));
    } else {
        firstReply = m_master->sendRawRequest(first, 6);
        nextReply = m_master->sendRawRequest(next, 6);
        QVERIFY(firstReply && nextReply);
        QCOMPARE(m_pty->read(requestFrame(6, first).size(), 1000), requestFrame(6, first));
    }
    QSignalSpy firstFinished(firstReply, &QModbusReply::finished);
    QElapsedTimer clock;
    // The wait is timed from the first reply's finish, which the written answer triggers.
    connect(firstReply, &QModbusReply::finished, this, [&] { clock.start(); });
    QVERIFY(m_pty->write(pelkAnswer(6, "answer")));
    QVERIFY(firstFinished.wait(1000));

    const QByteArray nextFrame = requestFrame(6, next);
    QCOMPARE(m_pty->read(nextFrame.size(), 3 * timeout), nextFrame);
    const qint64 waited = clock.elapsed();
    // A silent owed copy holds the next request back for one response time;
    // with nothing owed it leaves after the inter-frame pause.
    if (resent)
        QVERIFY2(waited >= timeout - 5 && waited < 2 * timeout, qPrintable(QStringLiteral("%1 ms").arg(waited)));
    else
        QVERIFY2(waited < timeout / 2, qPrintable(QStringLiteral("%1 ms").arg(waited)));
    // A single copy of the next request, so the wait was not caused by a resend of it.
    QCOMPARE(nextReply->copiesSent(), 1);
}

void TestQModbusRtuSerialMaster::reopenForgetsOwedAnswers()
{
    QVERIFY(connectMaster());
    // Long, so that the bound below holds on a busy machine.
    const int timeout = 2000;
    m_master->setTimeout(timeout);
    QModbusReply *firstReply = nullptr;
    QModbusReply *nextReply = nullptr;
    QVERIFY(sendFirstTwice(pelkRequest("first"), pelkRequest("next"), &firstReply, &nextReply));
    QSignalSpy firstFinished(firstReply, &QModbusReply::finished);
    QVERIFY(m_pty->write(pelkAnswer(6, "answer")));
    QVERIFY(firstFinished.wait(1000));

    // Disconnecting aborts the queued next request and forgets the answer still owed by the first
    // request's other copy.
    m_master->disconnectDevice();
    QCOMPARE(nextReply->error(), QModbusDevice::ReplyAbortedError);
    QVERIFY(connectMaster());
    const QModbusRequest again = pelkRequest("again");
    QElapsedTimer clock;
    clock.start();
    QModbusReply *againReply = m_master->sendRawRequest(again, 6);
    QVERIFY(againReply);
    QCOMPARE(m_pty->read(requestFrame(6, again).size(), timeout), requestFrame(6, again));
    // After reconnecting, nothing is owed, so the new request leaves at once.
    QVERIFY2(clock.elapsed() < timeout / 2, qPrintable(QStringLiteral("%1 ms").arg(clock.elapsed())));
}

void TestQModbusRtuSerialMaster::owedWaitCappedOnTalkingLine_data()
{
    QTest::addColumn<QByteArray>("chatter");
    QTest::addColumn<int>("owed");

    QTest::newRow("another instrument's answers, one owed") << pelkAnswer(7, "other") << 1;
    QTest::newRow("another instrument's answers, two owed") << pelkAnswer(7, "other") << 2;
    QTest::newRow("corrupted answers, two owed") << withBadCrc(pelkAnswer(6, "noise")) << 2;
    QTest::newRow("garbage, two owed") << QByteArray::fromHex("a5f0c3") << 2;
}

void TestQModbusRtuSerialMaster::owedWaitCappedOnTalkingLine()
{
    QFETCH(QByteArray, chatter);
    QFETCH(int, owed);

    // Takes the chatter's warnings, one a frame.
    LogCapture log;
    QVERIFY(connectMaster());
    const int timeout = 500;
    m_master->setTimeout(timeout);
    // No copy of the first request is answered: it fails owing one answer a copy.
    m_master->setNumberOfRetries(owed - 1);
    const QModbusRequest first = pelkRequest("first");
    const QModbusRequest next = pelkRequest("next");
    QModbusReply *firstReply = m_master->sendRawRequest(first, 6);
    QModbusReply *nextReply = m_master->sendRawRequest(next, 6);
    QVERIFY(firstReply && nextReply);
    QElapsedTimer clock;
    connect(firstReply, &QModbusReply::finished, this, [&] { clock.start(); });

    const QByteArray expected = requestFrame(6, first).repeated(owed) + requestFrame(6, next);
    // Chatter every timeout / 8 = 62 ms. The deadline of (2 * owed + 1) * timeout + 10 s leaves
    // room for every copy and the capped wait; for owed 2 that is 12500 ms.
    const QByteArray sent = readWhileTalking(chatter, expected.size(), timeout / 8, (2 * owed + 1) * timeout + 10000);
    // The next request does go out while the line keeps talking ...
    QCOMPARE(sent, expected);
    // For example, with owed 2 and a 500 ms time-out, the wait must reach 3 * 500 - 125 = 1375 ms.
    const qint64 waited = clock.elapsed();
    QCOMPARE(firstReply->error(), QModbusDevice::TimeoutError);
    QCOMPARE(firstReply->copiesSent(), owed);
    // ... but not before one response time per owed answer and one more
    // (less the rounding of the clocks).
    QVERIFY2(waited >= (owed + 1) * timeout - timeout / 4, qPrintable(QStringLiteral("%1 ms").arg(waited)));
    // No answer was written for the next request, so it still waits.
    QVERIFY(!nextReply->isFinished());
}

void TestQModbusRtuSerialMaster::strayAnswerBeforeSendNotTaken_data()
{
    QTest::addColumn<bool>("queuedBehind");
    QTest::newRow("first request, in its inter-frame pause") << false;
    QTest::newRow("queued behind an answered request") << true;
}

void TestQModbusRtuSerialMaster::strayAnswerBeforeSendNotTaken()
{
    QFETCH(bool, queuedBehind);

    // Takes the stray's warning, if it is read before the send clears the line.
    LogCapture log;
    QVERIFY(connectMaster());
    // No resend while the test runs.
    m_master->setTimeout(5000);
    // A long pause before each send, for the stray to come in, on a busy
    // machine too.
    m_master->setInterFrameDelay(2000 * 1000);
    const QModbusRequest before = pelkRequest("before");
    const QModbusRequest request = pelkRequest("own");
    // With queuedBehind, an earlier request goes out and is answered first, so the stray arrives
    // in the pause before the own request.
    QModbusReply *beforeReply = queuedBehind ? m_master->sendRawRequest(before, 6) : nullptr;
    QModbusReply *reply = m_master->sendRawRequest(request, 6);
    QVERIFY(reply);
    int copiesAtFinish = -1;
    // The copy count at finish shows whether the answer came after a copy had gone out.
    connect(reply, &QModbusReply::finished, this, [&] { copiesAtFinish = reply->copiesSent(); });
    if (queuedBehind) {
        QVERIFY(beforeReply);
        QSignalSpy beforeFinished(beforeReply, &QModbusReply::finished);
        QCOMPARE(m_pty->read(requestFrame(6, before).size(), 10000), requestFrame(6, before));
        QVERIFY(m_pty->write(pelkAnswer(6, "before")));
        QVERIFY(beforeFinished.wait(2000));
    }

    // Sender and function of the answer the request will get, but nothing
    // has asked for it yet.
    QVERIFY(m_pty->write(pelkAnswer(6, "stray")));
    // Waits up to 10 s for the own frame. The stray came before it, so the reply must still be
    // open.
    const QByteArray sent = m_pty->read(requestFrame(6, request).size(), 10000);
    QVERIFY2(!reply->isFinished(), ("taken: " + reply->rawResult().data().toHex()).constData());
    QCOMPARE(sent, requestFrame(6, request));
    QVERIFY(m_pty->write(pelkAnswer(6, "own answer")));
    QTRY_VERIFY(reply->isFinished());
    QCOMPARE(reply->error(), QModbusDevice::NoError);
    QCOMPARE(reply->rawResult().data(), pelkData("own answer"));
    // At least one copy was out when the reply finished, so the own answer ended it, not the
    // stray.
    QVERIFY(copiesAtFinish >= 1);
}

void TestQModbusRtuSerialMaster::deletedReplyOwesAnswers_data()
{
    QTest::addColumn<int>("retries");
    QTest::addColumn<int>("copies");
    // retries sets the allowed copies, and copies is how many go out before the reply is deleted.
    // In the first row a resend is still left and must never go out.
    QTest::newRow("deleted after one copy, a resend left") << 1 << 1;
    QTest::newRow("deleted after its resend, one more left") << 2 << 2;
    QTest::newRow("deleted after its last copy") << 0 << 1;
}

void TestQModbusRtuSerialMaster::deletedReplyOwesAnswers()
{
    QFETCH(int, retries);
    QFETCH(int, copies);

    QVERIFY(connectMaster());
    // Long, so that a busy machine keeps the late answers within the wait.
    const int timeout = 2000;
    m_master->setTimeout(timeout);
    m_master->setNumberOfRetries(retries);
    const QModbusRequest first = pelkRequest("first");
    const QModbusRequest next = pelkRequest("next");
    QModbusReply *firstReply = m_master->sendRawRequest(first, 6);
    QModbusReply *nextReply = m_master->sendRawRequest(next, 6);
    QVERIFY(firstReply && nextReply);
    const QByteArray firstFrame = requestFrame(6, first);
    QCOMPARE(m_pty->read(copies * firstFrame.size(), copies * timeout + 2000), firstFrame.repeated(copies));
    QCOMPARE(firstReply->copiesSent(), copies);
    // Deleted with copies on the line, whose answers are still owed.
    delete firstReply;

    // The deleted request leaves the queue at its response time-out; its
    // copies' answers come half a response time later.
    const QByteArray nextFrame = requestFrame(6, next);
    // Whatever part of the next frame arrives in 1.5 response times is kept, and the rest is read
    // after the late answers. Together they must be exactly one next frame, with no further copy
    // of the deleted request.
    QByteArray sent = m_pty->read(nextFrame.size(), 3 * timeout / 2);
    QVERIFY(m_pty->write(pelkAnswer(6, "late").repeated(copies)));
    sent += m_pty->read(nextFrame.size() - sent.size(), 2000);
    QCOMPARE(sent, nextFrame);
    QVERIFY(m_pty->write(pelkAnswer(6, "own answer")));
    QTRY_VERIFY(nextReply->isFinished());
    // The next reply got its own answer, not one of the late ones.
    QCOMPARE(nextReply->rawResult().data(), pelkData("own answer"));
    QCOMPARE(nextReply->error(), QModbusDevice::NoError);
}

QTEST_GUILESS_MAIN(TestQModbusRtuSerialMaster)
#include "tst_qmodbusrtuserialmaster.moc"
