/*
 * Drives Worker against a FakeModbusClient and checks what reaches requesters through the
 * onResponse signal. A requester hands sendRequest a pointer to its pending number; the worker
 * writes a new number there and a reply appears in the client's queue. Each test then answers,
 * fails or repeats that reply by its queue index. Every outcome arrives as one onResponse emission
 * carrying the number, an error text that is empty on success, and a PDU or null. The static
 * helpers notCarriedOut, exceptionCode and answersAnotherRequest judge from that text alone, so
 * the tests fix both its wording and what the helpers infer from it.
 */
#include "link/ModbusPelkPdu.h"
#include "link/Worker.h"
#include "tests/support/FakeModbusClient.h"

#include <QPointer>
#include <QSignalSpy>
#include <QTranslator>
#include <QtTest>

namespace {

// A component on the request bus: keeps its pending number and records what
// reached it, and whether the number was known when the answer came.
struct Requester
{
    // Written through the pointer passed to sendRequest; zero means nothing is awaited.
    quint64 pending = 0;
    QList<QString> errors;
    QList<QByteArray> payloads;
    bool numberKnownAtAnswer = false;

    void onResponse(qulonglong reqId, const QString &err, ModbusPelkPdu *pdu)
    {
        // Every requester sees every emission, so zero or another requester's number is ignored.
        if (reqId == 0 || reqId != pending)
            return;
        // This can only become true if sendRequest stored the number before emitting; otherwise
        // the check above drops the answer.
        numberKnownAtAnswer = true;
        errors << err;
        // A null PDU is recorded as the text <null>, so failures can be told apart from an empty
        // payload.
        payloads << (pdu ? pdu->payload : QByteArray("<null>"));
        // Clearing the number makes any later emission under it ignored.
        pending = 0;
    }
};

// The worker on a fake client, with one requester on its bus.
struct Bench
{
    FakeModbusClient client;
    Worker worker;
    Requester r;

    // With connected false the client is never connected, so every send is refused.
    explicit Bench(int address, bool connected = true)
    {
        if (connected)
            client.connectDevice();
        worker.init(&client, address);
        QObject::connect(&worker, &Worker::onResponse, &worker,
                         [this](qulonglong id, QString err, ModbusPelkPdu *pdu) { r.onResponse(id, err, pdu); });
    }

    void send(const QModbusRequest &request) { worker.sendRequest(request, &r.pending); }
};

QModbusRequest identification()
{
    // Code 18 with payload 00: the same frame the builder test lays out for its identification
    // row.
    return QModbusRequest(QModbusPdu::PelkFrame, QByteArray::fromHex("06001200"));
}

} // namespace

// Declared here and registered in initTestCase so that QSignalSpy can record the PDU pointer
// argument of onResponse.
Q_DECLARE_METATYPE(ModbusPelkPdu *)

class TestWorker : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { qRegisterMetaType<ModbusPelkPdu *>(); }
    void numbersFromOneAndEachActsOnItsOwn();
    void noClientAnswersWithinTheEmission();
    void refusedRequest();
    void answerCarriesThePdu();
    void errorTexts_data();
    void errorTexts();
    void timeoutSignalledFirst();
    void broadcastReportedAsEmptyAnswer();
    void replyReleasedAfterAnswer();
    void repeatedFinishReportedOnce();
    void exceptionToResentCopy_data();
    void exceptionToResentCopy();
    void answerToAnotherRequest_data();
    void answerToAnotherRequest();
    void answersAnotherRequestInEitherLanguage_data();
    void answersAnotherRequestInEitherLanguage();
};

void TestWorker::numbersFromOneAndEachActsOnItsOwn()
{
    FakeModbusClient client;
    QVERIFY(client.connectDevice());
    Worker worker;
    worker.init(&client, 1);
    Requester a;
    Requester b;
    // One handler feeds both requesters, as a shared bus would, and each picks out its own number.
    connect(&worker, &Worker::onResponse, this, [&](qulonglong id, QString err, ModbusPelkPdu *pdu) {
        a.onResponse(id, err, pdu);
        b.onResponse(id, err, pdu);
    });
    worker.sendRequest(identification(), &a.pending);
    worker.sendRequest(identification(), &b.pending);
    // Numbers start at 1 and rise with each request.
    QCOMPARE(a.pending, quint64(1));
    QCOMPARE(b.pending, quint64(2));
    // The reply carries its number and the request data as properties.
    QCOMPARE(client.queue.at(0).reply->property("reqId").toULongLong(), 1ull);
    QCOMPARE(client.queue.at(0).reply->property("requestData").toByteArray(), QByteArray::fromHex("06001200"));

    // Answering the second reply first reaches only b, so answers are matched by number, not by
    // the order of sending.
    client.answer(1, QModbusResponse(QModbusPdu::PelkFrame, QByteArray::fromHex("070012BB")));
    QVERIFY(a.payloads.isEmpty());
    QCOMPARE(b.payloads, QList<QByteArray>{QByteArray::fromHex("BB")});
    client.answer(0, QModbusResponse(QModbusPdu::PelkFrame, QByteArray::fromHex("070012AA")));
    QCOMPARE(a.payloads, QList<QByteArray>{QByteArray::fromHex("AA")});
    QCOMPARE(b.payloads.size(), 1);
}

void TestWorker::noClientAnswersWithinTheEmission()
{
    Worker worker;
    Requester r;
    connect(&worker, &Worker::onResponse, this,
            [&](qulonglong id, QString err, ModbusPelkPdu *pdu) { r.onResponse(id, err, pdu); });
    // With no client set, sendRequest emits the error before it returns; the number must already
    // be in pending for the answer to be taken.
    worker.sendRequest(identification(), &r.pending);
    QVERIFY(r.numberKnownAtAnswer);
    QCOMPARE(r.errors, QList<QString>{QString::fromUtf8("Worker::sendRequest:Modbus клиент не определён.")});
    QCOMPARE(r.payloads, QList<QByteArray>{"<null>"});
    // Nothing left: nothing can have been carried out.
    QVERIFY(Worker::notCarriedOut(r.errors.first()));
}

void TestWorker::refusedRequest()
{
    FakeModbusClient client; // never connected
    Worker worker;
    worker.init(&client, 1);
    Requester r;
    connect(&worker, &Worker::onResponse, this,
            [&](qulonglong id, QString err, ModbusPelkPdu *pdu) { r.onResponse(id, err, pdu); });
    worker.sendRequest(identification(), &r.pending);
    // A refused send reports the client's own error string after a fixed prefix.
    QCOMPARE(r.errors, QList<QString>{"Worker::sendRequest: Send error:Device not connected."});

    QVERIFY(client.connectDevice());
    // 1005 data bytes are more than a Modbus PDU can hold, so the client rejects the request as
    // invalid.
    worker.sendRequest(QModbusRequest(QModbusPdu::PelkFrame, QByteArray(1005, 'x')), &r.pending);
    QCOMPARE(r.errors.last(), QString("Worker::sendRequest: Send error:Invalid Modbus request."));
    // Both refusals count as not carried out, since nothing left.
    for (const QString &err : qAsConst(r.errors))
        QVERIFY2(Worker::notCarriedOut(err), qPrintable(err));
}

void TestWorker::answerCarriesThePdu()
{
    FakeModbusClient client;
    QVERIFY(client.connectDevice());
    Worker worker;
    // The address given to init becomes the server address of each reply.
    worker.init(&client, 5);
    QList<int> codes;
    QList<int> subCodes;
    connect(&worker, &Worker::onResponse, this, [&](qulonglong, QString err, ModbusPelkPdu *pdu) {
        QVERIFY(err.isEmpty());
        QVERIFY(pdu);
        codes << pdu->pelkCode;
        subCodes << pdu->SubCode;
    });
    quint64 id = 0;
    worker.sendRequest(QModbusRequest(QModbusPdu::PelkFrame, QByteArray::fromHex("0600090D")), &id);
    QCOMPARE(client.queue.at(0).reply->serverAddress(), 5);
    // The answer echoes code 9 and sub-code 0x0D, and onResponse hands over the parsed PDU with
    // both.
    client.answer(0, QModbusResponse(QModbusPdu::PelkFrame, QByteArray::fromHex("0900090D0102")));
    QCOMPARE(codes, QList<int>{9});
    QCOMPARE(subCodes, QList<int>{13});
}

void TestWorker::errorTexts_data()
{
    QTest::addColumn<int>("error");
    QTest::addColumn<QString>("errorText");
    QTest::addColumn<QByteArray>("raw");
    QTest::addColumn<QString>("pattern");
    QTest::addColumn<bool>("notCarriedOut");

    // An exception answer with a code other than 2, and whether that code
    // says the request was not carried out.
    const auto exception = [](const char *name, const char *code, const char *shown, bool notCarriedOut) {
        QTest::newRow(name) << int(QModbusDevice::ProtocolError) << "Modbus Exception Response."
                            << (QByteArray("c1") + code)
                            << QString("^\\d+:Response Error from device on slaveId 3: Modbus Exception Response\\. "
                                       "\\(Modbus exception: 0x%1\\)\\. $")
                                   .arg(shown)
                            << notCarriedOut;
    };
    exception("exception 0x01: illegal function", "01", "1", true);
    // Only code 0x02 appends a note saying there is no access.
    QTest::newRow("exception 0x02: no access")
        << int(QModbusDevice::ProtocolError) << "Modbus Exception Response." << QByteArray("c102")
        << QString::fromUtf8("^\\d+:Response Error from device on slaveId 3: Modbus Exception Response\\. "
                             "\\(Modbus exception: 0x2\\)\\. Нет доступа\\.$")
        << true;
    exception("exception 0x03: illegal value", "03", "3", true);
    // Device failure, acknowledge, a silent gateway target and unknown codes do not count as not
    // carried out. Illegal function, no access, illegal value, busy and an unavailable gateway
    // path do.
    exception("exception 0x04: device failure", "04", "4", false);
    exception("exception 0x05: acknowledge", "05", "5", false);
    exception("exception 0x06: busy", "06", "6", true);
    exception("exception 0x0a: gateway path unavailable", "0a", "a", true);
    exception("exception 0x0b: gateway target did not respond", "0b", "b", false);
    exception("exception 0x20: unknown code", "20", "20", false);
    // With a protocol error but no exception byte in the result, the text shows 0xff and does not
    // count as not carried out.
    QTest::newRow("protocol error without exception data")
        << int(QModbusDevice::ProtocolError) << "odd" << QByteArray("41")
        << QString("^\\d+:Response Error from device on slaveId 3: odd \\(Modbus exception: 0xff\\)\\. $")
        << false;
    // Other errors show their QModbusDevice::Error value: TimeoutError is 5 and ReplyAbortedError
    // is 7, hence 0x5 and 0x7.
    QTest::newRow("time-out")
        << int(QModbusDevice::TimeoutError) << "Request timeout." << QByteArray()
        << QString("^\\d+:Response timeout from device on slaveId 3: Request timeout\\. \\(code: 0x5\\)\\. $")
        << false;
    QTest::newRow("aborted")
        << int(QModbusDevice::ReplyAbortedError) << "Reply aborted due to connection closure." << QByteArray()
        << QString("^\\d+:Response Error from device on slaveId 3: Reply aborted due to connection closure\\. "
                   "\\(code: 0x7\\)$")
        << false;
}

void TestWorker::errorTexts()
{
    QFETCH(int, error);
    QFETCH(QString, errorText);
    QFETCH(QByteArray, raw);
    QFETCH(QString, pattern);
    QFETCH(bool, notCarriedOut);

    Bench bench(3);
    bench.send(identification());
    // raw is hex text; its first byte becomes the result's function code and the rest becomes its
    // data.
    const QByteArray bytes = QByteArray::fromHex(raw);
    // Rows with no raw bytes leave the reply without a result, as a time-out or an abort would.
    if (!bytes.isEmpty())
        bench.client.queue.at(0).reply->setRawResult(
            QModbusResponse(QModbusPdu::FunctionCode(quint8(bytes.at(0))), bytes.mid(1)));
    bench.client.fail(0, QModbusDevice::Error(error), errorText);
    const Requester &r = bench.r;
    QCOMPARE(r.errors.size(), 1);
    QVERIFY2(QRegularExpression(pattern).match(r.errors.first()).hasMatch(), qPrintable(r.errors.first()));
    QCOMPARE(r.payloads.first(), QByteArray("<null>"));
    // Only some exception codes say that the request was not carried out.
    QCOMPARE(Worker::notCarriedOut(r.errors.first()), notCarriedOut);
}

void TestWorker::timeoutSignalledFirst()
{
    FakeModbusClient client;
    QVERIFY(client.connectDevice());
    Worker worker;
    worker.init(&client, 1);
    QStringList order;
    connect(&worker, &Worker::onTimeoutError, this, [&] { order << "timeout"; });
    connect(&worker, &Worker::onResponse, this, [&] { order << "response"; });
    quint64 id = 0;
    worker.sendRequest(identification(), &id);
    // A time-out emits onTimeoutError before the onResponse that ends the request.
    client.fail(0, QModbusDevice::TimeoutError, "Request timeout.");
    QCOMPARE(order, (QStringList{"timeout", "response"}));
}

void TestWorker::broadcastReportedAsEmptyAnswer()
{
    FakeModbusClient client;
    QVERIFY(client.connectDevice());
    Worker worker;
    // Address 0 makes the reply a broadcast.
    worker.init(&client, 0);
    Requester r;
    int dataSize = -1;
    connect(&worker, &Worker::onResponse, this, [&](qulonglong id, QString err, ModbusPelkPdu *pdu) {
        if (pdu)
            dataSize = pdu->dataSize();
        r.onResponse(id, err, pdu);
    });
    worker.sendRequest(identification(), &r.pending);
    QCOMPARE(client.queue.at(0).reply->type(), QModbusReply::Broadcast);
    // No device answers a broadcast; the empty response that finishes it is reported as success,
    // with a PDU of no data.
    client.answer(0, QModbusResponse());
    QCOMPARE(r.errors, QList<QString>{QString()});
    QCOMPARE(dataSize, 0);
    QCOMPARE(r.payloads.first(), QByteArray());
}

void TestWorker::replyReleasedAfterAnswer()
{
    FakeModbusClient client;
    QVERIFY(client.connectDevice());
    Worker worker;
    worker.init(&client, 1);
    quint64 id = 0;
    worker.sendRequest(identification(), &id);
    // Held in a QPointer, which becomes null once the reply object is destroyed.
    QPointer<QModbusReply> reply = client.queue.at(0).reply.data();
    client.answer(0, QModbusResponse(QModbusPdu::PelkFrame, QByteArray::fromHex("050012")));
    // Right after the answer the reply still exists, so it is released later rather than within
    // the finish handling; QTRY_VERIFY turns the event loop until the reply is gone.
    QVERIFY(reply);
    QTRY_VERIFY(reply.isNull());
}

void TestWorker::repeatedFinishReportedOnce()
{
    FakeModbusClient client;
    QVERIFY(client.connectDevice());
    Worker worker;
    worker.init(&client, 1);
    QSignalSpy responses(&worker, &Worker::onResponse);
    quint64 id = 0;
    worker.sendRequest(identification(), &id);
    client.answer(0, QModbusResponse(QModbusPdu::PelkFrame, QByteArray::fromHex("050012")));
    // A second answer under the same transaction, or an abort after it.
    client.answer(0, QModbusResponse(QModbusPdu::PelkFrame, QByteArray::fromHex("050012")));
    client.fail(0, QModbusDevice::ReplyAbortedError, "Reply aborted due to connection closure.");
    // Only the first finish of a reply reaches requesters; later finishes under the same
    // transaction are dropped.
    QCOMPARE(responses.count(), 1);
}

void TestWorker::exceptionToResentCopy_data()
{
    QTest::addColumn<int>("copies");
    QTest::addColumn<int>("exception");
    QTest::addColumn<QString>("pattern");
    QTest::addColumn<bool>("notCarriedOut");

    // %1 is the code in hex and %2 the optional note; this matches the single-send text in
    // errorTexts.
    const QString once = QStringLiteral("^\\d+:Response Error from device on slaveId 1: Modbus Exception Response\\. "
                                        "\\(Modbus exception: 0x%1\\)\\. %2$");
    // After the code, the text gives the number of copies sent and ends with a sentence saying the
    // device may have carried out an earlier copy of the request. For code 0x0A and two copies it
    // reads 0xa, sent 2 times.
    const QString resent =
        QString::fromUtf8("^\\d+:Response Error from device on slaveId 1: Modbus Exception Response\\. "
                          "\\(Modbus exception: 0x%1, sent %2 times\\)\\. %3"
                          "Прибор мог выполнить более раннюю копию запроса\\.$");
    const QString noAccess = QString::fromUtf8("Нет доступа\\. ");
    // One copy: the codes that say "not done" still say it.
    QTest::newRow("busy, one copy") << 1 << 0x06 << once.arg("6", "") << true;
    QTest::newRow("illegal function, one copy") << 1 << 0x01 << once.arg("1", "") << true;
    // More than one copy: an earlier copy may have been carried out.
    for (const int code : {0x01, 0x03, 0x06, 0x0A}) {
        const QString hex = QString::number(code, 16);
        QTest::newRow(qPrintable(QStringLiteral("exception 0x%1, two copies").arg(hex)))
            << 2 << code << resent.arg(hex, "2", "") << false;
    }
    // The no-access note, with its trailing space, comes before the resent sentence.
    QTest::newRow("no access, two copies") << 2 << 0x02 << resent.arg("2", "2", noAccess) << false;
    QTest::newRow("busy, four copies") << 4 << 0x06 << resent.arg("6", "4", "") << false;
    QTest::newRow("device failure, two copies") << 2 << 0x04 << resent.arg("4", "2", "") << false;
}

// The exception answers the last copy of a request that went out more than
// once: the request is not known to be undone.
void TestWorker::exceptionToResentCopy()
{
    QFETCH(int, copies);
    QFETCH(int, exception);
    QFETCH(QString, pattern);
    QFETCH(bool, notCarriedOut);

    Bench bench(1);
    bench.send(QModbusRequest(QModbusPdu::PelkFrame, QByteArray::fromHex("2000") + QByteArray(28, '\0')));
    // Each call records one more time the request went out; a single call is an ordinary single
    // send.
    for (int i = 0; i < copies; ++i)
        bench.client.queue.at(0).reply->addCopySent();
    bench.client.answer(0, QModbusResponse(QModbusPdu::FunctionCode(0xC1), QByteArray(1, char(exception))));
    const Requester &r = bench.r;
    QCOMPARE(r.errors.size(), 1);
    const QString err = r.errors.first();
    QVERIFY2(QRegularExpression(pattern).match(err).hasMatch(), qPrintable(err));
    QCOMPARE(r.payloads.first(), QByteArray("<null>"));
    QCOMPARE(Worker::notCarriedOut(err), notCarriedOut);
    // exceptionCode reads the code back from the text, including the resent wording.
    QCOMPARE(Worker::exceptionCode(err), exception);
}

void TestWorker::answerToAnotherRequest_data()
{
    QTest::addColumn<QByteArray>("request"); // function code and data, hex
    QTest::addColumn<QByteArray>("answer");  // likewise; empty: a PDU the reader did not complete
    QTest::addColumn<QString>("mismatch");   // what the text says after its head; empty: taken

    // Requests for code 18, for code 9 with sub-code 13, and for code 6 with a longer payload.
    const QByteArray identification = "4106001200";
    const QByteArray stop = "410600090D";
    const QByteArray chromatogram = "4112000607050000000000000001000000";
    QTest::newRow("own code") << identification << QByteArray("41070012BB") << QString();
    // The checks run in order (function code, then request code, then the sub-code under code 9),
    // and the first mismatch is named.
    QTest::newRow("another code") << identification << QByteArray("4107007FBB")
                                  << QString::fromUtf8("код запроса 127, ожидался 18.");
    QTest::newRow("next request's code") << identification << QByteArray("41060014AA")
                                         << QString::fromUtf8("код запроса 20, ожидался 18.");
    // An answer too short to hold a request code reads as code 255.
    QTest::newRow("no request code") << identification << QByteArray("410400")
                                     << QString::fromUtf8("код запроса 255, ожидался 18.");
    QTest::newRow("no data") << identification << QByteArray("41")
                             << QString::fromUtf8("код запроса 255, ожидался 18.");
    // An empty answer stands for a PDU that was never completed; its function code reads 0x00.
    QTest::newRow("incomplete frame") << identification << QByteArray()
                                      << QString::fromUtf8("код функции 0x00, ожидался 0x41.");
    QTest::newRow("another function code") << identification << QByteArray("03020001")
                                           << QString::fromUtf8("код функции 0x03, ожидался 0x41.");
    QTest::newRow("own sub-code") << stop << QByteArray("410600090D") << QString();
    QTest::newRow("another sub-code") << stop << QByteArray("410600090C")
                                      << QString::fromUtf8("подкод 12 при коде запроса 9, ожидался 13.");
    // A missing sub-code reads as -1, which differs from 13.
    QTest::newRow("no sub-code") << stop << QByteArray("41050009")
                                 << QString::fromUtf8("подкод -1 при коде запроса 9, ожидался 13.");
    // A wrong request code under code 9 is reported as such, before any sub-code is compared.
    QTest::newRow("another code under a sub-request") << stop << QByteArray("4106000B0D")
                                                      << QString::fromUtf8("код запроса 11, ожидался 9.");
    // Under another code the echoed sub-code is the block reader's to check.
    QTest::newRow("chromatogram chunk") << chromatogram << QByteArray("410600060807") << QString();
}

// An answer that does not carry the code (and under code 9 the sub-code)
// that was asked is not taken: the requester gets an error and no PDU.
void TestWorker::answerToAnotherRequest()
{
    QFETCH(QByteArray, request);
    QFETCH(QByteArray, answer);
    QFETCH(QString, mismatch);

    Bench bench(4);
    const QByteArray sent = QByteArray::fromHex(request);
    // The function code comes from the first hex byte and the data from the rest.
    bench.send(QModbusRequest(QModbusPdu::FunctionCode(quint8(sent.at(0))), sent.mid(1)));
    const QByteArray bytes = QByteArray::fromHex(answer);
    bench.client.answerBytes(0, bytes);
    const Requester &r = bench.r;
    QCOMPARE(r.errors.size(), 1);
    const QString err = r.errors.first();
    if (mismatch.isEmpty()) {
        QCOMPARE(err, QString());
        // A taken answer reaches the requester with the same payload ModbusPelkPdu itself parses
        // from the answer's data, which is everything after the function code byte.
        QCOMPARE(r.payloads.first(), ModbusPelkPdu(QModbusResponse(QModbusPdu::PelkFrame, bytes.mid(1))).payload);
        return;
    }
    // The Russian head names the device address, 4 here, and says the answer is not to this
    // request. The mismatch follows, then a fixed English tag.
    const QString expected = QString::fromUtf8("^\\d+:Ответ прибора с адресом 4 не на этот запрос: ")
        + QRegularExpression::escape(mismatch) + QStringLiteral(" \\(answer to another request\\)$");
    QVERIFY2(QRegularExpression(expected).match(err).hasMatch(), qPrintable(err));
    QCOMPARE(r.payloads.first(), QByteArray("<null>"));
    QVERIFY(Worker::answersAnotherRequest(err));
    // A write so answered is not known to be done or undone.
    QVERIFY(!Worker::notCarriedOut(err));
    // No exception code is found in such a text, so exceptionCode gives -1.
    QCOMPARE(Worker::exceptionCode(err), -1);
}

void TestWorker::answersAnotherRequestInEitherLanguage_data()
{
    QTest::addColumn<bool>("english");
    QTest::addColumn<int>("error");       // the client's; -1: the request never leaves
    QTest::addColumn<QByteArray>("answer"); // function code and data, hex, to a code 9 sub-code 13 request
    QTest::addColumn<bool>("another");

    // Every case runs twice: once with the untranslated texts and once with the English
    // translation installed.
    for (const bool english : {false, true}) {
        const auto row = [english](const char *name) -> QTestData & {
            return QTest::newRow(qPrintable(QStringLiteral("%1, %2").arg(name, english ? "en" : "ru"))) << english;
        };
        row("another function code") << int(QModbusDevice::NoError) << QByteArray("03020001") << true;
        row("another request code") << int(QModbusDevice::NoError) << QByteArray("4106000B0D") << true;
        row("another sub-code") << int(QModbusDevice::NoError) << QByteArray("410600090C") << true;
        row("own answer") << int(QModbusDevice::NoError) << QByteArray("410600090D") << false;
        row("time-out") << int(QModbusDevice::TimeoutError) << QByteArray() << false;
        row("exception") << int(QModbusDevice::ProtocolError) << QByteArray("c104") << false;
        row("lost link") << int(QModbusDevice::ReplyAbortedError) << QByteArray() << false;
        // -1 leaves the client unconnected, so the send is refused before any reply exists.
        row("never sent") << -1 << QByteArray() << false;
    }
}

// Whether an answer was to another request is told by the error text alone,
// whatever language the interface speaks.
void TestWorker::answersAnotherRequestInEitherLanguage()
{
    QFETCH(bool, english);
    QFETCH(int, error);
    QFETCH(QByteArray, answer);
    QFETCH(bool, another);

    QTranslator translator;
    if (english) {
        QVERIFY(translator.load(QStringLiteral(KSILON_QM_EN)));
        QVERIFY(QCoreApplication::installTranslator(&translator));
    }
    // The client is connected for every row except the never-sent one.
    Bench bench(1, error >= 0);
    bench.send(QModbusRequest(QModbusPdu::PelkFrame, QByteArray::fromHex("0600090D")));
    // A row gives either answer bytes or a client error to fail the reply with; a never-sent row
    // needs neither, since the refusal is reported within the send.
    if (!answer.isEmpty())
        bench.client.answerBytes(0, QByteArray::fromHex(answer));
    else if (error > 0)
        bench.client.fail(0, QModbusDevice::Error(error), QStringLiteral("Link fault."));
    // The translator is removed before the checks, so answersAnotherRequest must recognise the
    // English text with no translator installed.
    QCoreApplication::removeTranslator(&translator);

    const Requester &r = bench.r;
    QCOMPARE(r.errors.size(), 1);
    const QString err = r.errors.first();
    // Only the device's own successful answer gives an empty text; exceptions, time-outs, lost
    // links, refusals and mismatches all carry one.
    QCOMPARE(err.isEmpty(), error == QModbusDevice::NoError && !another);
    // The text is the translated one: only the mark can tell.
    if (english && another)
        QVERIFY2(err.contains(QLatin1String("not to this request")), qPrintable(err));
    // Exception and link-fault texts must not be taken for a mismatch in either language.
    QCOMPARE(Worker::answersAnotherRequest(err), another);
}

QTEST_GUILESS_MAIN(TestWorker)
#include "tst_worker.moc"
