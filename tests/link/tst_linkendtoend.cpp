// The worker and the block reader over a real link to the simulated
// instrument: Modbus TCP on loopback and Modbus RTU on a pseudo-terminal.
#include "link/MbPelkPdu.h"
#include "link/ModbusBlob.h"
#include "link/Worker.h"
#include "modbus/qmodbusrtuserialmaster.h"
#include "modbus/qmodbustcpclient.h"
#include "tests/support/sim/SimInstrument.h"
#include "tests/support/sim/SimRtuServer.h"
#include "tests/support/sim/SimTcpServer.h"

#include <QtTest>

#include <memory>

namespace {

// One link to the simulated instrument, TCP or RTU.
struct Link
{
    // One simulated instrument answers over whichever transport open builds.
    SimInstrument instrument;
    std::unique_ptr<SimTcpServer> tcpServer;
    std::unique_ptr<SimRtuServer> rtuServer;
    std::unique_ptr<QModbusClient> client;
    // This is the unit address the Worker sends to. RTU uses 5, the address given to SimRtuServer;
    // TCP uses 10.
    int serverAddress = 1;

    bool open(const QString &kind)
    {
        if (kind == "tcp") {
            tcpServer = std::make_unique<SimTcpServer>(&instrument);
            if (!tcpServer->listen())
                return false;
            client = std::make_unique<QModbusTcpClient>();
            client->setConnectionParameter(QModbusDevice::NetworkAddressParameter, "127.0.0.1");
            client->setConnectionParameter(QModbusDevice::NetworkPortParameter, tcpServer->port());
            serverAddress = 10;
        } else {
            rtuServer = std::make_unique<SimRtuServer>(&instrument, 5);
            if (!rtuServer->open())
                return false;
            client = std::make_unique<QModbusRtuSerialMaster>();
            client->setConnectionParameter(QModbusDevice::SerialPortNameParameter, rtuServer->portName());
            client->setConnectionParameter(QModbusDevice::SerialBaudRateParameter, 115200);
            // Parity 0 is QSerialPort::NoParity.
            client->setConnectionParameter(QModbusDevice::SerialParityParameter, 0);
            serverAddress = 5;
        }
        // Long enough that a busy machine never makes an answer late.
        client->setTimeout(5000);
        // One retry means each request may be sent twice before it fails.
        client->setNumberOfRetries(1);
        if (!client->connectDevice())
            return false;
        // connectDevice can return before the link is up. qWaitFor processes events and polls the
        // state for up to 5 s, and open returns whether the link was reached.
        return QTest::qWaitFor([this] { return client->state() == QModbusDevice::ConnectedState; }, 5000);
    }
};

struct Answer
{
    // count catches a response delivered more than once. decodeError stays empty when the payload
    // decodes.
    int count = 0;
    QString err;
    MbPelkPdu::RespGetCrc identity;
    QString decodeError;
};

} // namespace

class TestLinkEndToEnd : public QObject
{
    Q_OBJECT

private slots:
    void identification_data();
    void identification();
    // The block read and error tests reuse the same tcp and rtu rows.
    void blockRead_data() { identification_data(); }
    void blockRead();
    void errorsReachTheRequester_data() { identification_data(); }
    void errorsReachTheRequester();
};

void TestLinkEndToEnd::identification_data()
{
    QTest::addColumn<QString>("kind");
    QTest::newRow("tcp") << "tcp";
    QTest::newRow("rtu") << "rtu";
}

void TestLinkEndToEnd::identification()
{
    QFETCH(QString, kind);
    Link link;
    // The instrument's identity is set before open, so its answer carries these values.
    link.instrument.model = QString::fromUtf8("Кестрин");
    link.instrument.serial = 1231000;
    link.instrument.crc = 0x00FF;
    link.instrument.scripts = {{1, "main", 0xBEEF}, {2, "calibration", 0x0102}};
    QVERIFY(link.open(kind));

    Worker worker;
    worker.init(link.client.get(), link.serverAddress);
    // sendRequest writes the request id here. Responses with id 0 or another id are ignored.
    quint64 pending = 0;
    Answer answer;
    connect(&worker, &Worker::onResponse, this, [&](qulonglong id, QString err, ModbusPelkPdu *pdu) {
        if (id == 0 || id != pending)
            return;
        ++answer.count;
        answer.err = err;
        if (pdu)
            answer.decodeError = MbPelkPdu::fromPdu(pdu, &answer.identity);
    });
    worker.sendRequest(QModbusRequest(MbPelkPdu::toPdu(MbPelkPdu::ReqGetCRC())), &pending);
    QTRY_COMPARE(answer.count, 1);
    QCOMPARE(answer.err, QString());
    QCOMPARE(answer.decodeError, QString());
    QCOMPARE(answer.identity.model, QString::fromUtf8("Кестрин"));
    // The expected texts fix the formatting: the serial is padded to eight digits, and CRC 0x00FF
    // reads "000FFH".
    QCOMPARE(answer.identity.serial, QString("01231000"));
    QCOMPARE(answer.identity.crc, QString("000FFH"));
    QCOMPARE(answer.identity.scripts.size(), 2);
    QCOMPARE(answer.identity.scripts.at(1).name, QString("calibration"));
}

void TestLinkEndToEnd::blockRead()
{
    QFETCH(QString, kind);
    Link link;
    QByteArray records;
    // 150 records of 69 bytes make 10350 bytes. The pattern repeats only every 251 bytes, so a
    // chunk placed at a wrong offset changes the data.
    for (int i = 0; i < 150 * 69; ++i)
        records.append(char(i % 251));
    link.instrument.setBlock(MbPelkPdu::SubRequest, MbPelkPdu::GetRegimes, 0, {69, records});
    QVERIFY(link.open(kind));

    Worker worker;
    worker.init(link.client.get(), link.serverAddress);
    auto *blob = new ModbusBlob(MbPelkPdu::SubRequest, MbPelkPdu::GetRegimes, 0, 69);
    // The blob's requests go through the worker, and the worker's responses come back to the blob.
    connect(blob, &ModbusBlob::sendRequest, &worker, &Worker::sendRequest);
    connect(&worker, &Worker::onResponse, blob, &ModbusBlob::onResponse);
    quint64 pending = 0;
    int loaded = 0;
    QByteArray block;
    QString err;
    connect(blob, &ModbusBlob::onLoaded, this, [&](qulonglong id, QString e, QByteArray *data) {
        QCOMPARE(id, pending);
        ++loaded;
        err = e;
        if (data)
            block = *data;
        // The slot owns the delivered array; it copies it and then deletes it.
        delete data;
    });
    blob->load(&pending);
    QVERIFY(pending != 0);
    // The longer timeout allows for the several round trips of the block read.
    QTRY_COMPARE_WITH_TIMEOUT(loaded, 1, 10000);
    QCOMPARE(err, QString());
    QCOMPARE(block, records);
    // The instrument counts the requests of this kind that the whole block needed.
    QCOMPARE(link.instrument.countOf(MbPelkPdu::SubRequest, MbPelkPdu::GetRegimes), 11);
}

void TestLinkEndToEnd::errorsReachTheRequester()
{
    QFETCH(QString, kind);
    Link link;
    QVERIFY(link.open(kind));
    Worker worker;
    worker.init(link.client.get(), link.serverAddress);
    quint64 pending = 0;
    QStringList errors;
    int timeouts = 0;
    connect(&worker, &Worker::onTimeoutError, this, [&] { ++timeouts; });
    connect(&worker, &Worker::onResponse, this, [&](qulonglong id, QString err, ModbusPelkPdu *) {
        if (id != 0 && id == pending)
            errors << err;
    });

    // The instrument answers the next request with Modbus exception code 2.
    link.instrument.exceptionCode = 2;
    link.instrument.setFault(SimInstrument::Fault::Exception, 1);
    worker.sendRequest(QModbusRequest(MbPelkPdu::toPdu(MbPelkPdu::ReqGetCRC())), &pending);
    QTRY_COMPARE(errors.size(), 1);
    // The error text ends with the exception code and a Russian message for code 2.
    QVERIFY2(errors.last().endsWith(QString::fromUtf8("(Modbus exception: 0x2). Нет доступа.")),
             qPrintable(errors.last()));

    // Two unanswered exchanges cover the first try and the one retry set in open.
    link.instrument.setFault(SimInstrument::Fault::NoAnswer, 2);
    // The short timeout keeps the two unanswered attempts quick.
    link.client->setTimeout(200);
    worker.sendRequest(QModbusRequest(MbPelkPdu::toPdu(MbPelkPdu::ReqGetCRC())), &pending);
    QTRY_COMPARE_WITH_TIMEOUT(errors.size(), 2, 5000);
    QVERIFY2(errors.last().contains("Request timeout."), qPrintable(errors.last()));
    // onTimeoutError fires once for the failed request, not once per attempt.
    QCOMPARE(timeouts, 1);
}

QTEST_GUILESS_MAIN(TestLinkEndToEnd)
#include "tst_linkendtoend.moc"
