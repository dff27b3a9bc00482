// Our servers as outside masters see them: Debian's mbpoll and a small
// libmodbus client run as separate programs, over loopback TCP and over a
// socat pty pair. The server runs in this event loop while they do. Where
// the protocol leaves no choice, our TCP server answers as libmodbus's own
// server does, run alongside as a reference.
#include "modbus/server/qmodbusdeviceidentification.h"
#include "modbus/server/qmodbusrtuserialslave.h"
#include "modbus/server/qmodbustcpserver.h"
#include "tests/support/FreePort.h"
#include "tests/support/SocatPair.h"

#include <QRegularExpression>
#include <QTcpSocket>
#include <QtTest>

#include <memory>

namespace {

// Holding registers 0-99 hold their address, input registers 0-9 hold
// 100 + address, coils 0-15 are off, discrete inputs 0-15 alternate.
QModbusDataUnitMap testMap()
{
    QVector<quint16> holding(100);
    for (int i = 0; i < holding.size(); ++i)
        holding[i] = quint16(i);
    QVector<quint16> input(10);
    for (int i = 0; i < input.size(); ++i)
        input[i] = quint16(100 + i);
    QVector<quint16> discrete(16);
    // i % 2 makes discrete inputs 0-3 read 0, 1, 0, 1, as the mbpoll row for function 2 expects.
    for (int i = 0; i < discrete.size(); ++i)
        discrete[i] = i % 2;
    QModbusDataUnitMap map;
    map.insert(QModbusDataUnit::HoldingRegisters, QModbusDataUnit(QModbusDataUnit::HoldingRegisters, 0, holding));
    map.insert(QModbusDataUnit::InputRegisters, QModbusDataUnit(QModbusDataUnit::InputRegisters, 0, input));
    // Built by size only, so all 16 coils start at 0; each row gets a fresh map, because
    // startServer builds a new server.
    map.insert(QModbusDataUnit::Coils, QModbusDataUnit(QModbusDataUnit::Coils, 0, 16));
    map.insert(QModbusDataUnit::DiscreteInputs, QModbusDataUnit(QModbusDataUnit::DiscreteInputs, 0, discrete));
    return map;
}

// The values mbpoll printed, one per "[ref]: value" line.
QStringList polledValues(const QString &output)
{
    QStringList values;
    // MultilineOption lets ^ match at each line start, so every "[ref]: value" line yields its
    // first value token, e.g. "[5]: 5" gives "5"; lines of any other shape are skipped.
    const QRegularExpression line(QStringLiteral("^\\[\\d+\\]:\\s+(\\S+)"), QRegularExpression::MultilineOption);
    auto it = line.globalMatch(output);
    while (it.hasNext())
        values.append(it.next().captured(1));
    return values;
}

} // namespace

// Each data row starts its own server in startServer, and cleanup drops it; the peers are separate
// processes, so the test waits for them with the event loop turning.
class TestOutsideMasters : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void mbpoll_data();
    void mbpoll();
    void libmodbusClient_data();
    void libmodbusClient();
    void answersAsLibmodbusServer_data();
    void answersAsLibmodbusServer();

private:
    // Opens the server of the transport, with the map and an
    // identification.
    bool startServer(const QString &kind);
    // Runs a peer to its end, the event loop turning meanwhile.
    QString run(const QString &program, const QStringList &args);

    // Empty when mbpoll is not on the PATH; its rows then skip.
    QString m_mbpoll;
    // Path of the libmodbus peer client next to the test binary, cleared when the file is missing
    // so that its rows skip.
    QString m_peer;
    QString m_peerServer;
    QTemporaryDir m_dir;
    std::unique_ptr<SocatPair> m_socat;
    std::unique_ptr<QModbusServer> m_server;
    // The pty end the outside master opens; the server holds the other end.
    QString m_device;
    quint16 m_port = 0;
};

void TestOutsideMasters::initTestCase()
{
    QVERIFY(m_dir.isValid());
    m_mbpoll = QStandardPaths::findExecutable("mbpoll");
    m_peer = QCoreApplication::applicationDirPath() + "/modbus_peer_client";
    if (!QFileInfo::exists(m_peer))
        m_peer.clear();
    m_peerServer = QCoreApplication::applicationDirPath() + "/modbus_peer_server";
    if (!QFileInfo::exists(m_peerServer))
        m_peerServer.clear();
}

void TestOutsideMasters::init()
{
    m_socat = std::make_unique<SocatPair>();
}

// The server goes first, before the pty pair whose device it may still hold open.
void TestOutsideMasters::cleanup()
{
    m_server.reset();
    m_socat.reset();
}

// For RTU, socat links two paths in the temporary directory: the server takes "slave" and the
// peers get "master"; 19200 baud and parity 0 (none) match mbpoll's "-b 19200 -P none". Address,
// map and identification are set before connectDevice, whose result is returned.
bool TestOutsideMasters::startServer(const QString &kind)
{
    if (kind == "tcp") {
        m_port = freePort();
        auto *server = new QModbusTcpServer;
        server->setConnectionParameter(QModbusDevice::NetworkPortParameter, m_port);
        m_server.reset(server);
    } else {
        const QString ours = m_dir.filePath("slave");
        const QString theirs = m_dir.filePath("master");
        if (!m_socat->start(ours, theirs))
            return false;
        m_device = SocatPair::device(theirs);
        auto *server = new QModbusRtuSerialSlave;
        server->setConnectionParameter(QModbusDevice::SerialPortNameParameter, SocatPair::device(ours));
        server->setConnectionParameter(QModbusDevice::SerialBaudRateParameter, 19200);
        server->setConnectionParameter(QModbusDevice::SerialParityParameter, 0);
        m_server.reset(server);
    }
    m_server->setServerAddress(1);
    m_server->setMap(testMap());
    // These objects are what the read-device-identification requests of libmodbusClient ask for,
    // by basic stream and by object id 1.
    QModbusDeviceIdentification id;
    id.insert(QModbusDeviceIdentification::VendorNameObjectId, "Ksilon");
    id.insert(QModbusDeviceIdentification::ProductCodeObjectId, "KS-1");
    id.insert(QModbusDeviceIdentification::MajorMinorRevisionObjectId, "1.0");
    m_server->setValue(QModbusServer::DeviceIdentification, QVariant::fromValue(id));
    return m_server->connectDevice();
}

// Waits with QTest::qWaitFor instead of waitForFinished, which would block the event loop that
// this process's server needs in order to answer; a peer still running after 30 s is killed.
// Merged channels put stderr into the searched output.
QString TestOutsideMasters::run(const QString &program, const QStringList &args)
{
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(program, args);
    if (!process.waitForStarted(5000))
        return "not started";
    if (!QTest::qWaitFor([&process] { return process.state() == QProcess::NotRunning; }, 30000)) {
        process.kill();
        process.waitForFinished();
    }
    return QString::fromLocal8Bit(process.readAll());
}

// Pure reads leave table Invalid; "HOST" marks where the target goes, because mbpoll takes the
// write values after it, and rows without it get the target appended.
void TestOutsideMasters::mbpoll_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QStringList>("values");
    // After a write: the table and start address to read back, and what.
    QTest::addColumn<int>("table");
    QTest::addColumn<int>("address");
    QTest::addColumn<QVector<quint16>>("written");

    for (const QString kind : {"tcp", "rtu"}) {
        // Returns the address of the new row so the caller can stream into it through *row(...);
        // names read like "tcp 3 holding registers".
        const auto row = [&kind](const char *name) {
            return &QTest::newRow(qPrintable(kind + ' ' + name));
        };
        const int none = QModbusDataUnit::Invalid;
        *row("1 coils") << kind << QStringList{"-t0", "-r", "0", "-c", "4"} << QStringList{"0", "0", "0", "0"}
                        << none << 0 << QVector<quint16>{};
        *row("2 discrete inputs") << kind << QStringList{"-t1", "-r", "0", "-c", "4"}
                                  << QStringList{"0", "1", "0", "1"} << none << 0 << QVector<quint16>{};
        *row("3 holding registers") << kind << QStringList{"-t4", "-r", "5", "-c", "3"}
                                    << QStringList{"5", "6", "7"} << none << 0 << QVector<quint16>{};
        *row("4 input registers") << kind << QStringList{"-t3", "-r", "2", "-c", "2"}
                                  << QStringList{"102", "103"} << none << 0 << QVector<quint16>{};
        *row("5 write coil") << kind << QStringList{"-t0", "-r", "3", "HOST", "1"} << QStringList{}
                             << int(QModbusDataUnit::Coils) << 3 << QVector<quint16>{1};
        *row("6 write register") << kind << QStringList{"-t4", "-r", "7", "HOST", "4321"} << QStringList{}
                                 << int(QModbusDataUnit::HoldingRegisters) << 7 << QVector<quint16>{4321};
        *row("15 write coils") << kind << QStringList{"-t0", "-r", "8", "HOST", "1", "0", "1"} << QStringList{}
                               << int(QModbusDataUnit::Coils) << 8 << QVector<quint16>{1, 0, 1};
        *row("16 write registers") << kind << QStringList{"-t4", "-r", "20", "HOST", "7", "8"} << QStringList{}
                                   << int(QModbusDataUnit::HoldingRegisters) << 20 << QVector<quint16>{7, 8};
    }
    // Function 17 is asked of the RTU server only; mbpoll() then looks for "Qt Modbus Server" in
    // the output.
    QTest::newRow("rtu 17 report server id") << "rtu" << QStringList{"-u"} << QStringList{}
                                             << int(QModbusDataUnit::Invalid) << 0 << QVector<quint16>{};
}

void TestOutsideMasters::mbpoll()
{
    QFETCH(QString, kind);
    QFETCH(QStringList, args);
    QFETCH(QStringList, values);
    QFETCH(int, table);
    QFETCH(int, address);
    QFETCH(QVector<quint16>, written);
    if (m_mbpoll.isEmpty())
        QSKIP("mbpoll is not installed");
    if (kind == "rtu" && !SocatPair::available())
        QSKIP("socat is not installed");
    QVERIFY(startServer(kind));

    // One poll (-1), zero-based references (-0), slave 1 and a three-second timeout; with -0, "-r
    // 5 -c 3" reads holding registers 5-7, which hold 5, 6 and 7.
    QStringList command{"-1", "-0", "-a", "1", "-o", "3"};
    if (kind == "tcp")
        command << "-m" << "tcp" << "-p" << QString::number(m_port);
    else
        command << "-m" << "rtu" << "-b" << "19200" << "-P" << "none";
    const QString target = kind == "tcp" ? QStringLiteral("127.0.0.1") : m_device;
    const int hostAt = args.indexOf("HOST");
    if (hostAt >= 0)
        args[hostAt] = target;
    else
        args << target;
    const QString output = run(m_mbpoll, command + args);
    // Any "error" or "fail" in mbpoll's output fails the row, with the output as the message.
    QVERIFY2(!output.contains("error", Qt::CaseInsensitive) && !output.contains("fail", Qt::CaseInsensitive),
             qPrintable(output));

    if (!values.isEmpty())
        QCOMPARE(polledValues(output), values);
    if (table != QModbusDataUnit::Invalid) {
        QModbusDataUnit unit(QModbusDataUnit::RegisterType(table), address, quint16(written.size()));
        QVERIFY(m_server->data(&unit));
        QVector<quint16> got = unit.values();
        // Any nonzero stored coil counts as 1 before it is compared with the written 0/1 values.
        if (table == QModbusDataUnit::Coils) {
            for (quint16 &v : got)
                v = v != 0;
        }
        QCOMPARE(got, written);
    }
    if (args.contains("-u"))
        QVERIFY2(output.contains("Qt Modbus Server"), qPrintable(output));
}

// Requests are PDUs in hex without the unit byte, which the peer prepends; answers are the PDUs it
// prints, one line each, in order.
void TestOutsideMasters::libmodbusClient_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QStringList>("requests");
    QTest::addColumn<QStringList>("answers");

    const QStringList both{
        "16000400f20025",            // mask write 4: (4 & 0xf2) | (0x25 & ~0xf2)
        "0300040001",                // reads it back
        "170000000200100001" "02abcd", // read/write
        "0300100001",
        "2b0e0100",                  // identification, basic stream
        "2b0e0401",                  // identification, one object
        "2b0e0409",                  // unknown object, individual
    };
    // Mask write leaves register 4 at (0x04 & 0xf2) | (0x25 & 0x0d) = 0 | 5 = 5, read back as
    // 0005; read/write returns registers 0-1 (0, 1) and puts abcd at 0x10; unknown object 9 gets
    // exception 02 on 0x2b | 0x80 = 0xab.
    const QStringList bothAnswers{
        "16000400f20025",
        "03020005",
        "170400000001",
        "0302abcd",
        "2b0e010100000300064b73696c6f6e01044b532d310203312e30",
        "2b0e04010000010104" "4b532d31",
        "ab02",
    };
    // Over TCP, codes 07, 08, 0b and 0c each get exception 01 with the code's high bit set.
    QTest::newRow("tcp") << "tcp" << both + QStringList{"07", "0800000000", "0b", "0c"}
                         << bothAnswers + QStringList{"8701", "8801", "8b01", "8c01"};
    // Over RTU, diagnostics sub-function 0 echoes abcd, and sub-function 0x0b reports 000a: it is
    // the tenth request, counting itself.
    QTest::newRow("rtu") << "rtu" << both + QStringList{"07", "080000abcd", "08000b0000", "0b", "0c"}
                         << bothAnswers + QStringList{"0700", "080000abcd", "08000b000a", "0b00000009",
                                                      // 12 messages so far, 9 normal answers
                                                      // counted; the exception 2 sent one 0x41.
                                                      "0c1d00000009000c" "80" "4080408040804080" "4180"
                                                      "408040804080408040804080"};
}

void TestOutsideMasters::libmodbusClient()
{
    QFETCH(QString, kind);
    QFETCH(QStringList, requests);
    QFETCH(QStringList, answers);
    if (m_peer.isEmpty())
        QSKIP("the libmodbus peer client was not built (libmodbus-dev missing)");
    if (kind == "rtu" && !SocatPair::available())
        QSKIP("socat is not installed");
    QVERIFY(startServer(kind));

    const QStringList connection = kind == "tcp"
        ? QStringList{"tcp", "127.0.0.1", QString::number(m_port), "1"}
        : QStringList{"rtu", m_device, "19200", "1"};
    const QString output = run(m_peer, connection + requests);
    // Lines are compared in order, so an "error:" line from the peer shows where the exchange
    // broke.
    QCOMPARE(output.split('\n', Qt::SkipEmptyParts), answers);
}

void TestOutsideMasters::answersAsLibmodbusServer_data()
{
    QTest::addColumn<QByteArray>("pdu");
    // Functions neither server serves, in frames shorter than, as long as
    // and longer than their size rule: refused as such whatever the length.
    QTest::newRow("65 short") << QByteArray("4105");
    QTest::newRow("65") << QByteArray("41050001");
    QTest::newRow("65 long") << QByteArray("41070001020304");
    QTest::newRow("66 alone") << QByteArray("42");
    QTest::newRow("66 long") << QByteArray("4200010203");
    QTest::newRow("20 short") << QByteArray("14");
    QTest::newRow("20") << QByteArray("14070600010002000a");
    QTest::newRow("20 byte count") << QByteArray("14090600010002000a");
    QTest::newRow("21 long") << QByteArray("150200010203");
    QTest::newRow("43 mei 0x0d short") << QByteArray("2b0d");
    QTest::newRow("43 mei 0x0d") << QByteArray("2b0d00");
    QTest::newRow("43 mei 0x0d long") << QByteArray("2b0d0100");
    QTest::newRow("diagnostics") << QByteArray("0800000000");
    // A function both serve.
    QTest::newRow("3") << QByteArray("0300050003");
}

void TestOutsideMasters::answersAsLibmodbusServer()
{
    QFETCH(QByteArray, pdu);
    if (m_peerServer.isEmpty())
        QSKIP("the libmodbus peer server was not built (libmodbus-dev missing)");
    // Our server and libmodbus's run side by side on two free ports; the reference's "listening"
    // line means it is bound before any request is sent.
    QVERIFY(startServer("tcp"));
    const quint16 theirPort = freePort();
    QProcess reference;
    reference.start(m_peerServer, {QString::number(theirPort)});
    QVERIFY(reference.waitForStarted(5000));
    QVERIFY(QTest::qWaitFor([&reference] { return reference.canReadLine(); }, 5000));
    QCOMPARE(reference.readLine().trimmed(), QByteArray("listening"));

    // Each on a connection of its own: libmodbus cuts frames by function
    // code, so what follows a frame it does not know is lost to it.
    const QByteArray bytes = QByteArray::fromHex(pdu);
    // MBAP header: transaction 0005, protocol 0, a length high byte of 0 and a low byte of PDU
    // size + 1 for the unit byte; "0300050003" is 5 bytes, so the length is 6.
    QByteArray frame = QByteArray::fromHex("0005000000");
    frame.append(char(bytes.size() + 1)).append(char(1)).append(bytes);
    const auto ask = [&frame](quint16 port) {
        QTcpSocket socket;
        socket.connectToHost(QHostAddress::LocalHost, port);
        if (!QTest::qWaitFor([&socket] { return socket.state() == QAbstractSocket::ConnectedState; }, 5000))
            return QByteArray("not connected");
        socket.write(frame);
        const auto whole = [&socket] {
            // peek leaves the bytes in the socket, so the final readAll still gets them; the
            // answer is whole once 6 + MBAP length bytes are there.
            const QByteArray head = socket.peek(6);
            return head.size() == 6 && socket.bytesAvailable() >= 6 + (quint8(head[4]) << 8 | quint8(head[5]));
        };
        // On silence the text "no answer: " plus any partial bytes is returned, so two silent
        // servers still compare equal.
        if (!QTest::qWaitFor(whole, 3000))
            return QByteArray("no answer: ") + socket.readAll().toHex();
        return socket.readAll().toHex();
    };
    const QByteArray theirs = ask(theirPort);
    const QByteArray ours = ask(m_port);
    // The reference is stopped before QCOMPARE, which leaves the function on a mismatch.
    reference.kill();
    reference.waitForFinished(5000);
    QCOMPARE(ours, theirs);
}

QTEST_GUILESS_MAIN(TestOutsideMasters)
#include "tst_outsidemasters.moc"
