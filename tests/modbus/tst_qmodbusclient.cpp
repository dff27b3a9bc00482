/*
 * Drives QModbusClient request handling through FakeModbusClient, which keeps each sent request in
 * its queue instead of sending it. Its answer(index, pdu) method hands a response to the queued
 * entry. Most tests connect the fake, send a raw, read, write or read-write request, check the PDU
 * queued for it, answer it, and check the reply's finished state, error and result. response() and
 * requestHex() convert between hex text and PDUs, so requests and answers are written as hex
 * strings.
 */
#include "tests/support/FakeModbusClient.h"

#include <QSignalSpy>
#include <QtTest>

namespace {

// The first byte is taken as the function code and the rest as data, so the hex must hold at least
// one byte.
QModbusResponse response(const char *hex)
{
    const QByteArray bytes = QByteArray::fromHex(hex);
    return QModbusResponse(QModbusPdu::FunctionCode(quint8(bytes.at(0))), bytes.mid(1));
}

QByteArray requestHex(const QModbusRequest &request)
{
    // The function code is put in front of the data so the result reads as the whole PDU; toHex
    // gives lowercase digits, which is why the expected request strings are lowercase.
    return (QByteArray(1, char(request.rawFunctionCode())) + request.data()).toHex();
}

} // namespace

class TestQModbusClient : public QObject
{
    Q_OBJECT

private slots:
    void timeoutAndRetries();
    void refusedWhenNotConnected();
    void requestSizeChecked_data();
    void requestSizeChecked();
    void exceptionAnswer();
    void rawAnswerFinishesWithoutError();
    void replyFinishesAgain();
    void deletedReplyIsSkipped();
    void readOperations_data();
    void readOperations();
    void writeOperations_data();
    void writeOperations();
    void readWriteOperation();
    void unitOfWrongTypeRefused();
};

void TestQModbusClient::timeoutAndRetries()
{
    FakeModbusClient client;
    QSignalSpy changed(&client, &QModbusClient::timeoutChanged);
    QCOMPARE(client.timeout(), 1000);
    client.setTimeout(9);
    // Values below 10 ms are ignored and leave 1000 in place, while 10 is taken.
    QCOMPARE(client.timeout(), 1000);
    client.setTimeout(10);
    QCOMPARE(client.timeout(), 10);
    client.setTimeout(4000);
    client.setTimeout(4000);
    // Setting 4000 twice emits once, so only the changes to 10 and to 4000 are counted.
    QCOMPARE(changed.count(), 2);
    QCOMPARE(changed.last().at(0).toInt(), 4000);
    QCOMPARE(client.property("timeout").toInt(), 4000);

    QCOMPARE(client.numberOfRetries(), 3);
    // A negative retry count is ignored; zero is accepted.
    client.setNumberOfRetries(-1);
    QCOMPARE(client.numberOfRetries(), 3);
    client.setNumberOfRetries(0);
    QCOMPARE(client.numberOfRetries(), 0);
}

void TestQModbusClient::refusedWhenNotConnected()
{
    FakeModbusClient client;
    QSignalSpy errors(&client, &QModbusDevice::errorOccurred);
    // Without connectDevice the request is refused: null is returned, ConnectionError is set with
    // one errorOccurred signal, and nothing reaches the queue.
    QVERIFY(!client.sendRawRequest(QModbusRequest(QModbusPdu::PelkFrame, QByteArray::fromHex("050012")), 1));
    QCOMPARE(client.error(), QModbusDevice::ConnectionError);
    QCOMPARE(client.errorString(), QString("Device not connected."));
    QCOMPARE(errors.count(), 1);
    QVERIFY(client.queue.isEmpty());
}

void TestQModbusClient::requestSizeChecked_data()
{
    QTest::addColumn<int>("code");
    QTest::addColumn<int>("size");
    QTest::addColumn<bool>("sent");

    // The size limit depends on the function code: code 65 takes up to 1004 data bytes, code 3 up
    // to 252, and code 0 is refused even with one byte.
    QTest::newRow("code 65, 1004 bytes") << 0x41 << 1004 << true;
    QTest::newRow("code 65, 1005 bytes") << 0x41 << 1005 << false;
    QTest::newRow("code 3, 252 bytes") << 0x03 << 252 << true;
    QTest::newRow("code 3, 253 bytes") << 0x03 << 253 << false;
    QTest::newRow("code 65, 40000 bytes") << 0x41 << 40000 << false;
    QTest::newRow("code 0") << 0x00 << 1 << false;
}

void TestQModbusClient::requestSizeChecked()
{
    QFETCH(int, code);
    QFETCH(int, size);
    QFETCH(bool, sent);
    FakeModbusClient client;
    QVERIFY(client.connectDevice());
    // Accepted requests are queued as Raw replies for server 7 and stay unfinished until answered;
    // refused ones set ProtocolError on the client instead.
    QModbusReply *reply = client.sendRawRequest(QModbusRequest(QModbusPdu::FunctionCode(code), QByteArray(size, 'x')), 7);
    QCOMPARE(reply != nullptr, sent);
    QCOMPARE(client.queue.size(), sent ? 1 : 0);
    if (sent) {
        QCOMPARE(reply->type(), QModbusReply::Raw);
        QCOMPARE(reply->serverAddress(), 7);
        QVERIFY(!reply->isFinished());
    } else {
        QCOMPARE(client.error(), QModbusDevice::ProtocolError);
        QCOMPARE(client.errorString(), QString("Invalid Modbus request."));
    }
}

void TestQModbusClient::exceptionAnswer()
{
    FakeModbusClient client;
    QVERIFY(client.connectDevice());
    QModbusReply *reply = client.sendRawRequest(QModbusRequest(QModbusPdu::PelkFrame, QByteArray::fromHex("050012")), 1);
    QVERIFY(reply);
    QStringList order;
    connect(reply, &QModbusReply::errorOccurred, this, [&] { order << "error"; });
    connect(reply, &QModbusReply::finished, this, [&] { order << "finished"; });
    // 0xC1 has the top bit set, which marks an exception answer whose data byte 02 is the
    // exception code.
    client.answer(0, response("C102"));
    // The error is raised on the reply before it finishes, and the client's own error stays
    // NoError.
    QCOMPARE(order, (QStringList{"error", "finished"}));
    QCOMPARE(reply->error(), QModbusDevice::ProtocolError);
    QCOMPARE(reply->errorString(), QString("Modbus Exception Response."));
    QCOMPARE(reply->rawResult().rawFunctionCode(), 0xC1);
    QCOMPARE(reply->rawResult().data(), QByteArray::fromHex("02"));
    QCOMPARE(client.error(), QModbusDevice::NoError);
}

void TestQModbusClient::rawAnswerFinishesWithoutError()
{
    FakeModbusClient client;
    QVERIFY(client.connectDevice());
    QModbusReply *reply = client.sendRawRequest(QModbusRequest(QModbusPdu::PelkFrame, QByteArray::fromHex("050012")), 1);
    QSignalSpy finished(reply, &QModbusReply::finished);
    // A raw reply is not judged: even a frame whose length disagrees passes.
    client.answer(0, response("41FF0012"));
    QCOMPARE(finished.count(), 1);
    QVERIFY(reply->isFinished());
    QCOMPARE(reply->error(), QModbusDevice::NoError);
    QCOMPARE(reply->rawResult().data(), QByteArray::fromHex("FF0012"));
    // A raw reply keeps only the bytes after the function code and yields no valid data unit.
    QVERIFY(!reply->result().isValid());
}

void TestQModbusClient::replyFinishesAgain()
{
    QModbusReply reply(QModbusReply::Raw, 1);
    QSignalSpy finished(&reply, &QModbusReply::finished);
    QSignalSpy errors(&reply, &QModbusReply::errorOccurred);
    // setFinished emits finished once, then setError emits errorOccurred and finished again, so
    // finished is counted twice.
    reply.setFinished(true);
    reply.setError(QModbusDevice::TimeoutError, "late");
    QCOMPARE(finished.count(), 2);
    QCOMPARE(errors.count(), 1);
    QCOMPARE(reply.error(), QModbusDevice::TimeoutError);
}

void TestQModbusClient::deletedReplyIsSkipped()
{
    FakeModbusClient client;
    QVERIFY(client.connectDevice());
    delete client.sendRawRequest(QModbusRequest(QModbusPdu::PelkFrame, QByteArray::fromHex("050012")), 1);
    // The queue entry's reply pointer becomes null once the reply is deleted.
    QVERIFY(client.queue.at(0).reply.isNull());
    client.answer(0, response("41050012")); // must not touch the gone reply
}

void TestQModbusClient::readOperations_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<int>("count");
    QTest::addColumn<QByteArray>("request");
    QTest::addColumn<QByteArray>("answer");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<QVector<quint16>>("values");

    const QVector<quint16> tenOnes(10, 1);
    // Function 1, start 10, quantity 10; the answer's byte count 2 carries ff and 03, whose bits,
    // read low bit first, give ten 1s.
    QTest::newRow("10 coils") << int(QModbusDataUnit::Coils) << 10 << QByteArray("01000a000a")
                              << QByteArray("0102ff03") << true << tenOnes;
    // Byte count 3 with only two bytes after it is refused.
    QTest::newRow("coils, byte count overruns") << int(QModbusDataUnit::Coils) << 10 << QByteArray("01000a000a")
                                                << QByteArray("0103ff03") << false << QVector<quint16>();
    // 0x05 is 101 in binary, so inputs 10 to 12 read 1, 0, 1.
    QTest::newRow("3 discrete inputs") << int(QModbusDataUnit::DiscreteInputs) << 3 << QByteArray("02000a0003")
                                       << QByteArray("020105") << true << QVector<quint16>{1, 0, 1};
    QTest::newRow("2 holding registers") << int(QModbusDataUnit::HoldingRegisters) << 2 << QByteArray("03000a0002")
                                         << QByteArray("030412345678") << true << QVector<quint16>{0x1234, 0x5678};
    // A register answer needs two bytes per register, so a byte count of 3 is refused.
    QTest::newRow("registers, odd byte count") << int(QModbusDataUnit::HoldingRegisters) << 2
                                               << QByteArray("03000a0002") << QByteArray("0303123456") << false
                                               << QVector<quint16>();
    QTest::newRow("input registers") << int(QModbusDataUnit::InputRegisters) << 1 << QByteArray("04000a0001")
                                     << QByteArray("0402beef") << true << QVector<quint16>{0xBEEF};
    // A function 3 answer to a function 4 request is refused.
    QTest::newRow("answer of another code") << int(QModbusDataUnit::InputRegisters) << 1 << QByteArray("04000a0001")
                                            << QByteArray("0302beef") << false << QVector<quint16>();
}

void TestQModbusClient::readOperations()
{
    QFETCH(int, type);
    QFETCH(int, count);
    QFETCH(QByteArray, request);
    QFETCH(QByteArray, answer);
    QFETCH(bool, ok);
    QFETCH(QVector<quint16>, values);

    FakeModbusClient client;
    QVERIFY(client.connectDevice());
    // Every row reads from address 10, which the result repeats.
    QModbusReply *reply = client.sendReadRequest(
        QModbusDataUnit(QModbusDataUnit::RegisterType(type), 10, quint16(count)), 1);
    QVERIFY(reply);
    QCOMPARE(reply->type(), QModbusReply::Common);
    QCOMPARE(requestHex(client.queue.at(0).requestPdu), request);
    client.answer(0, response(answer.constData()));
    QVERIFY(reply->isFinished());
    if (!ok) {
        // Every rejected answer ends with UnknownError and the same message.
        QCOMPARE(reply->error(), QModbusDevice::UnknownError);
        QCOMPARE(reply->errorString(), QString("An invalid response has been received."));
        return;
    }
    QCOMPARE(reply->error(), QModbusDevice::NoError);
    QCOMPARE(int(reply->result().registerType()), type);
    QCOMPARE(reply->result().startAddress(), 10);
    QCOMPARE(reply->result().values(), values);
}

void TestQModbusClient::writeOperations_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<QVector<quint16>>("values");
    QTest::addColumn<QByteArray>("request");
    QTest::addColumn<QByteArray>("answer");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<int>("resultCount");

    // A coil set to 1 goes out as ff00 and must come back as the same echo; 1234 in its place is
    // refused.
    QTest::newRow("one coil on") << int(QModbusDataUnit::Coils) << QVector<quint16>{1} << QByteArray("050005ff00")
                                 << QByteArray("050005ff00") << true << 1;
    QTest::newRow("one coil, bad echo") << int(QModbusDataUnit::Coils) << QVector<quint16>{1}
                                        << QByteArray("050005ff00") << QByteArray("0500051234") << false << 0;
    // Function 15 with quantity 10 and byte count 2: values 1,0,1,0,0,0,0,0 pack low bit first
    // into 05, and values 1,1 pack into 03. The answer echoes only the address and quantity.
    QTest::newRow("10 coils") << int(QModbusDataUnit::Coils) << QVector<quint16>{1, 0, 1, 0, 0, 0, 0, 0, 1, 1}
                              << QByteArray("0f0005000a020503") << QByteArray("0f0005000a") << true << 10;
    QTest::newRow("one register") << int(QModbusDataUnit::HoldingRegisters) << QVector<quint16>{0xABCD}
                                  << QByteArray("060005abcd") << QByteArray("060005abcd") << true << 1;
    // Function 16 carries quantity 2, byte count 4, then each register as two bytes, high byte
    // first.
    QTest::newRow("two registers") << int(QModbusDataUnit::HoldingRegisters) << QVector<quint16>{1, 2}
                                   << QByteArray("10000500020400010002")
                                   << QByteArray("1000050002") << true << 2;
    // An echo with the wrong quantity, or with a trailing extra byte, is refused.
    QTest::newRow("registers, quantity 0 echoed") << int(QModbusDataUnit::HoldingRegisters) << QVector<quint16>{1, 2}
                                                  << QByteArray("10000500020400010002") << QByteArray("1000050000")
                                                  << false << 0;
    QTest::newRow("registers, long answer") << int(QModbusDataUnit::HoldingRegisters) << QVector<quint16>{1, 2}
                                            << QByteArray("10000500020400010002") << QByteArray("100005000200")
                                            << false << 0;
}

void TestQModbusClient::writeOperations()
{
    QFETCH(int, type);
    QFETCH(QVector<quint16>, values);
    QFETCH(QByteArray, request);
    QFETCH(QByteArray, answer);
    QFETCH(bool, ok);
    QFETCH(int, resultCount);

    FakeModbusClient client;
    QVERIFY(client.connectDevice());
    // Every row writes from address 5 to server 3.
    QModbusReply *reply = client.sendWriteRequest(QModbusDataUnit(QModbusDataUnit::RegisterType(type), 5, values), 3);
    QVERIFY(reply);
    QCOMPARE(requestHex(client.queue.at(0).requestPdu), request);
    client.answer(0, response(answer.constData()));
    QCOMPARE(reply->error() == QModbusDevice::NoError, ok);
    if (ok) {
        QCOMPARE(reply->result().startAddress(), 5);
        // On success the result spans the written addresses, so its count equals the number of
        // values sent.
        QCOMPARE(int(reply->result().valueCount()), resultCount);
    }
}

void TestQModbusClient::readWriteOperation()
{
    FakeModbusClient client;
    QVERIFY(client.connectDevice());
    QModbusReply *reply = client.sendReadWriteRequest(QModbusDataUnit(QModbusDataUnit::HoldingRegisters, 1, 2),
                                                      QModbusDataUnit(QModbusDataUnit::HoldingRegisters, 8, QVector<quint16>{7}), 1);
    QVERIFY(reply);
    // Function 0x17 lists the read start 1 and count 2, then the write start 8, count 1, byte
    // count 2 and the value 7.
    QCOMPARE(requestHex(client.queue.at(0).requestPdu), QByteArray("17000100020008000102" "0007"));
    // Byte count 4 holds two registers, 0x00AA and 0x00BB.
    client.answer(0, response("170400aa00bb"));
    QCOMPARE(reply->error(), QModbusDevice::NoError);
    // The result describes the read part: address 1 and the two values returned.
    QCOMPARE(reply->result().startAddress(), 1);
    QCOMPARE(reply->result().values(), (QVector<quint16>{0xAA, 0xBB}));
}

void TestQModbusClient::unitOfWrongTypeRefused()
{
    FakeModbusClient client;
    QVERIFY(client.connectDevice());
    // Input registers cannot be written, a default-constructed unit cannot be read, and a
    // read-write request on coils is refused; none of them reaches the queue.
    QVERIFY(!client.sendWriteRequest(QModbusDataUnit(QModbusDataUnit::InputRegisters, 0, 1), 1));
    QCOMPARE(client.errorString(), QString("Invalid Modbus request."));
    QVERIFY(!client.sendReadRequest(QModbusDataUnit(), 1));
    QVERIFY(!client.sendReadWriteRequest(QModbusDataUnit(QModbusDataUnit::Coils, 0, 1),
                                         QModbusDataUnit(QModbusDataUnit::Coils, 0, 1), 1));
    QVERIFY(client.queue.isEmpty());
}

QTEST_GUILESS_MAIN(TestQModbusClient)
#include "tst_qmodbusclient.moc"
