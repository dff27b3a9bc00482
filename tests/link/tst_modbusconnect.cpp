// The connection manager against the simulated instrument, over Modbus TCP
// on loopback and Modbus RTU on a pseudo-terminal.
#include "link/DialogModbusConnect.h"
#include "link/MbPelkPdu.h"
#include "link/ModbusConnect.h"
#include "tests/support/sim/SimInstrument.h"
#include "tests/support/sim/SimRtuServer.h"
#include "tests/support/sim/SimTcpServer.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

#include <memory>

namespace {

using Fault = SimInstrument::Fault;

// Long enough that a busy machine never makes an answer late; the test of
// a time-out shortens it while the request it needs goes unanswered.
const int ResponseMs = 5000;
const int ShortResponseMs = 150;
// Retry period of the manager; the first attempt after on_connectCommand also waits this long.
const int RetryMs = 250;
// Upper bound for every QTRY wait; it leaves room for several retry periods plus a full
// ResponseMs.
const int WaitMs = 8000;

// Status-line texts of the manager, matched either exactly or as parts of longer lines.
const QString Connecting = QString::fromUtf8("Соединение устанавливается.");
const QString Connected = QString::fromUtf8("Соединение установлено.");
const QString Disconnected = QString::fromUtf8("Соединение разорвано.");
// Starts with a space because each attempt line begins with a one-character spinner, as
// failedOpensTurnTheSpinner checks.
const QString Opening = QString::fromUtf8(" Соединение с Modbus линией устанавливается.");
const QString ErrorPrefix = QString::fromUtf8("Ошибка соединения : ");
// identifies expects it followed by the model, ", SN: " and the serial text.
const QString Identified = QString::fromUtf8("Установлена связь с ");

// The seven application properties set on identification; init clears them and deviceUnknown
// checks that none is set.
const char *const DeviceProperties[] = {"DeviceModel",      "DeviceType", "DeviceSn", "DeviceVersion",
                                        "DeviceSubVersion", "DeviceDate", "DeviceCrc"};

// The exact error line with the manager's running error counter; errorCounter shows it starts at 0
// and rises by one with each failure.
QString errorText(int counter)
{
    return ErrorPrefix + QString::fromUtf8("ConnectionError,счётчик : ") + QString::number(counter);
}

// Counts how often a window is shown.
class ShowCounter : public QObject
{
public:
    int count = 0;

protected:
    // Returns false so the Show event still reaches the dialog; it only counts.
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::Show)
            ++count;
        return false;
    }
};

// A component on the request bus.
struct Requester
{
    // Id of the outstanding request: sendRequest writes it through the pointer, and the listener
    // zeroes it when the matching answer arrives.
    quint64 pending = 0;
    QStringList errors;

    void listen(ModbusConnect *connection)
    {
        // The connection is the context object, so the lambda is removed with it; answers with id
        // 0 or another request's id are ignored.
        QObject::connect(connection, &ModbusConnect::onResponse, connection,
                         [this](qulonglong id, QString err, ModbusPelkPdu *) {
                             if (id != 0 && id == pending) {
                                 errors << err;
                                 pending = 0;
                             }
                         });
    }
    void send(ModbusConnect *connection)
    {
        // The settings request, counted by the simulated instrument under GetSettings.
        connection->sendRequest(QModbusRequest(MbPelkPdu::toPdu(MbPelkPdu::ReqGetSettings())), &pending);
    }
};

// One manager in its own working directory (it writes "Ksilon.cfg" there),
// with a window standing in for the main window, and the instrument behind
// a TCP or RTU front.
struct Rig
{
    // Declared first, so it exists before previousDir is taken and the constructor switches into
    // it, and it is destroyed last.
    QTemporaryDir dir;
    QString previousDir = QDir::currentPath();
    SimInstrument instrument;
    // Declared after instrument, so each server is destroyed before the instrument it serves.
    std::unique_ptr<SimTcpServer> tcp;
    std::unique_ptr<SimRtuServer> rtu;
    // Destroyed only after the destructor has reset window, so the dialog never keeps a filter
    // pointing to a destroyed object.
    ShowCounter dialogShows;
    std::unique_ptr<QWidget> window;
    // Owned by window as a Qt child, hence raw pointers; dialog is looked up among window's
    // children.
    ModbusConnect *connection = nullptr;
    DialogModbusConnect *dialog = nullptr;
    QStringList status;
    int connects = 0;
    int linksLost = 0;

    Rig() { QDir::setCurrent(dir.path()); }
    // The window goes first, taking the connection and its dialog with it, while the temporary
    // directory is still current.
    ~Rig()
    {
        window.reset();
        QDir::setCurrent(previousDir);
    }

    static QStringList tcpCfg(quint16 port)
    {
        return {"connectType=1", "modbusAddress=1", "ipAddress1=127", "ipAddress2=0",
                "ipAddress3=0",  "ipAddress4=1",    QStringLiteral("ipPort=%1").arg(port)};
    }
    // serialPort is the bare pseudo-terminal path, with no " - " description after it.
    static QStringList rtuCfg(const QString &path, int address)
    {
        return {"connectType=0", "serialPort=" + path, QStringLiteral("modbusAddress=%1").arg(address),
                "bitRate=115200"};
    }

    // Serves the instrument; the settings lines that reach it, or none.
    QStringList serve(const QString &kind, int rtuAddress = 5)
    {
        if (kind == "tcp") {
            tcp = std::make_unique<SimTcpServer>(&instrument);
            // An empty list means the server could not listen; callers check for it.
            return tcp->listen() ? tcpCfg(tcp->port()) : QStringList();
        }
        // The RTU server answers address 5; rtuAddress changes only what the settings ask for, so
        // 0 gives a mismatch on purpose.
        rtu = std::make_unique<SimRtuServer>(&instrument, 5);
        return rtu->open() ? rtuCfg(rtu->portName(), rtuAddress) : QStringList();
    }

    void start(const QStringList &cfgLines, int responseMs = ResponseMs, int retryMs = RetryMs)
    {
        QFile file("Ksilon.cfg");
        if (!file.open(QIODevice::WriteOnly | QIODevice::Text))
            qFatal("cannot write the settings file");
        // Lines joined by line feeds, plus a final one.
        file.write(cfgLines.join('\n').toUtf8() + '\n');
        file.close();

        window = std::make_unique<QWidget>();
        connection = new ModbusConnect(window.get());
        // Set before any connect, so the first attempt already uses these timings.
        connection->setTimings(responseMs, retryMs);
        // The connection creates its dialog as a child of the window, which is where this finds
        // it.
        dialog = window->findChild<DialogModbusConnect *>();
        if (!dialog)
            qFatal("no connection dialog");
        dialog->installEventFilter(&dialogShows);
        // Each lambda uses the connection as context, so it goes when the connection is deleted.
        QObject::connect(connection, &ModbusConnect::sendToStatusLine, connection,
                         [this](const QString &message) { status << message; });
        QObject::connect(connection, &ModbusConnect::onConnect, connection, [this] { ++connects; });
        QObject::connect(connection, &ModbusConnect::linkLost, connection, [this] { ++linksLost; });
    }

    QStringList statusWith(const QString &part) const { return status.filter(part); }
    QString settingsFile() const
    {
        QFile file("Ksilon.cfg");
        return file.open(QIODevice::ReadOnly | QIODevice::Text) ? QString::fromUtf8(file.readAll()) : QString();
    }
    // The manager writes every key; the test's own file has only a few.
    bool settingsWritten() const { return settingsFile().contains("\npollInterval=0\n"); }
};

// True only when none of the seven properties holds a valid value.
bool deviceUnknown()
{
    for (const char *name : DeviceProperties) {
        if (qApp->property(name).isValid())
            return false;
    }
    return true;
}

} // namespace

// Registers Fault with the meta-type system so it can serve as a QTest data column.
Q_DECLARE_METATYPE(SimInstrument::Fault)

class TestModbusConnect : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void identifies_data();
    void identifies();
    void dialogStartsTheConnection();
    void serialParameters();
    void networkParameters();
    void rejectedIdentificationRetries_data();
    void rejectedIdentificationRetries();
    void broadcastAnswerIsNoIdentification();
    void timeoutReconnects_data();
    void timeoutReconnects();
    void lostLinkKeepsRetrying();
    void failedOpensTurnTheSpinner();
    void refusedBeforeLinkUpAsksAgain();
    void errorCounter_data();
    void errorCounter();
    void unknownConnectionType();
    void destructionReachesNoReceiver_data();
    void destructionReachesNoReceiver();
};

void TestModbusConnect::init()
{
    // Clears what an earlier test's identification left behind, so the property checks see only
    // this test.
    for (const char *name : DeviceProperties)
        qApp->setProperty(name, QVariant());
}

void TestModbusConnect::identifies_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("model");
    QTest::addColumn<quint64>("serial");
    QTest::addColumn<int>("deviceType");
    QTest::addColumn<QString>("serialText");

    // deviceType -1 is expected for a lower-case model and an unknown one; the serial texts are
    // padded to seven digits for some models and eight for others.
    QTest::newRow("tcp Kestrin") << "tcp" << "Kestrin" << quint64(1230999) << 3 << "1230999";
    QTest::newRow("rtu Кестрин") << "rtu" << QString::fromUtf8("Кестрин") << quint64(42) << 3 << "0000042";
    QTest::newRow("tcp Плекура") << "tcp" << QString::fromUtf8("Плекура") << quint64(1231000) << 7 << "01231000";
    QTest::newRow("rtu Fenrak") << "rtu" << "Fenrak" << quint64(7654321) << 11 << "07654321";
    QTest::newRow("tcp Люмо") << "tcp" << QString::fromUtf8("Люмо") << quint64(1000001) << 0 << "1000001";
    QTest::newRow("rtu lower case") << "rtu" << "kestrin" << quint64(1) << -1 << "0000001";
    QTest::newRow("tcp unknown") << "tcp" << QString::fromUtf8("ОДОРАНТ") << quint64(2) << -1 << "0000002";
}

void TestModbusConnect::identifies()
{
    QFETCH(QString, kind);
    QFETCH(QString, model);
    QFETCH(quint64, serial);
    QFETCH(int, deviceType);
    QFETCH(QString, serialText);

    Rig rig;
    rig.instrument.model = model;
    rig.instrument.serial = serial;
    rig.instrument.scripts = {{1, "main", 0xBEEF}, {2, "calibration", 0x0102}};
    const QStringList cfg = rig.serve(kind);
    QVERIFY(!cfg.isEmpty());
    rig.start(cfg);

    rig.connection->on_connectCommand();
    // The first attempt waits one retry period.
    QVERIFY(rig.status.isEmpty());
    // The file still holds only the test's lines: the manager rewrites it once an open request is
    // accepted.
    QVERIFY(!rig.settingsWritten());

    QTRY_COMPARE_WITH_TIMEOUT(rig.connects, 1, WaitMs);
    QVERIFY(rig.connection->established);
    QCOMPARE(qApp->property("DeviceModel"), QVariant(model));
    QCOMPARE(qApp->property("DeviceType"), QVariant(deviceType));
    QCOMPARE(qApp->property("DeviceSn"), QVariant(serialText));
    // Not set by this test, so they come from the simulated instrument as built.
    QCOMPARE(qApp->property("DeviceVersion"), QVariant(3));
    QCOMPARE(qApp->property("DeviceSubVersion"), QVariant(7));
    QCOMPARE(qApp->property("DeviceDate"), QVariant(QString("14.12.2026")));
    QCOMPARE(qApp->property("DeviceCrc"), QVariant(QString("01A2BH")));

    const int connecting = rig.status.indexOf(Connecting);
    const int connected = rig.status.indexOf(Connected);
    const int identified = rig.status.indexOf(Identified + model + ", SN: " + serialText);
    // Order is checked as well: connecting, then connected, then the identification line; the
    // joined status is the failure message.
    QVERIFY2(connecting >= 0 && connected > connecting && identified > connected, qPrintable(rig.status.join('|')));
    QVERIFY(rig.settingsWritten());
    // The direct command needs no dialog.
    QCOMPARE(rig.dialogShows.count, 0);
}

void TestModbusConnect::dialogStartsTheConnection()
{
    Rig rig;
    const QStringList cfg = rig.serve("tcp");
    QVERIFY(!cfg.isEmpty());
    rig.start(cfg);

    // Emitting the signal by hand shows the dialog, as the main window would.
    emit rig.connection->openDialogConnect();
    QVERIFY(rig.dialog->isVisible());
    auto *button = rig.dialog->findChild<QPushButton *>("pushButtonConnect");
    QVERIFY(button);
    // The connect button hides the dialog and starts the connection with its settings.
    button->click();
    QVERIFY(rig.dialog->isHidden());

    QTRY_COMPARE_WITH_TIMEOUT(rig.connects, 1, WaitMs);
    // Shown once: the click did not reopen it.
    QCOMPARE(rig.dialogShows.count, 1);
    // The manager has saved the file, starting with connectType and holding the server's port.
    QVERIFY(rig.settingsFile().contains("\nipPort=" + QString::number(rig.tcp->port()) + "\n"));
    QVERIFY(rig.settingsFile().startsWith("connectType=1\n"));
}

void TestModbusConnect::serialParameters()
{
    Rig rig;
    // A long retry period: nothing is opened here.
    rig.start({"connectType=0", "serialPort=ttyUSB0 - FTDI", "modbusAddress=7", "bitRate=19200"}, ResponseMs,
              60000);
    // The client is built and configured at once; only the open waits for the timer.
    rig.connection->on_connectCommand();

    QModbusClient *device = rig.connection->device;
    QVERIFY(qobject_cast<QModbusRtuSerialMaster *>(device));
    // Only the part of serialPort before " - " is used as the port name.
    QCOMPARE(device->connectionParameter(QModbusDevice::SerialPortNameParameter).toString(), QString("ttyUSB0"));
    QCOMPARE(device->connectionParameter(QModbusDevice::SerialBaudRateParameter).toInt(), 19200);
    // Parity 0, 8 data bits and 1 stop bit are used, though the settings hold no such keys.
    QCOMPARE(device->connectionParameter(QModbusDevice::SerialParityParameter).toInt(), 0);
    QCOMPARE(device->connectionParameter(QModbusDevice::SerialDataBitsParameter).toInt(), 8);
    QCOMPARE(device->connectionParameter(QModbusDevice::SerialStopBitsParameter).toInt(), 1);
    // The response time-out given to setTimings reaches the client.
    QCOMPARE(device->timeout(), ResponseMs);
    // The pending attempt waits on a single-shot timer with this object name.
    auto *timer = rig.connection->findChild<QTimer *>("ReconnectTimer");
    QVERIFY(timer && timer->isActive() && timer->isSingleShot());
}

void TestModbusConnect::networkParameters()
{
    Rig rig;
    rig.start({"connectType=1", "ipAddress1=127", "ipAddress2=1", "ipAddress3=2", "ipAddress4=3", "ipPort=1502"},
              ResponseMs, 60000);
    rig.connection->on_connectCommand();

    QModbusClient *device = rig.connection->device;
    QVERIFY(qobject_cast<QModbusTcpClient *>(device));
    // The four octets are joined into a dotted address.
    QCOMPARE(device->connectionParameter(QModbusDevice::NetworkAddressParameter).toString(), QString("127.1.2.3"));
    QCOMPARE(device->connectionParameter(QModbusDevice::NetworkPortParameter).toInt(), 1502);
}

void TestModbusConnect::rejectedIdentificationRetries_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<Fault>("fault");
    QTest::addColumn<QString>("expected");

    // modbusAddress is 1 in the TCP settings: the unit id is 10 all the same.
    QTest::newRow("tcp exception, unit 10") << "tcp" << Fault::Exception << "slaveId 10: ";
    QTest::newRow("rtu exception") << "rtu" << Fault::Exception << "slaveId 5: ";
    QTest::newRow("tcp short payload") << "tcp" << Fault::ShortPayload << QString::fromUtf8("короче, чем объявляет его содержимое");
    QTest::newRow("rtu short payload") << "rtu" << Fault::ShortPayload << QString::fromUtf8("короче, чем объявляет его содержимое");
    // Another request's answer is not taken by the worker.
    QTest::newRow("tcp wrong request code") << "tcp" << Fault::WrongPelkCode << QString::fromUtf8("Ответ прибора с адресом 10 не на этот запрос: код запроса 127, ожидался 18.");
    QTest::newRow("rtu wrong request code") << "rtu" << Fault::WrongPelkCode << QString::fromUtf8("Ответ прибора с адресом 5 не на этот запрос: код запроса 127, ожидался 18.");
}

void TestModbusConnect::rejectedIdentificationRetries()
{
    QFETCH(QString, kind);
    QFETCH(Fault, fault);
    QFETCH(QString, expected);

    Rig rig;
    // Scripts make the half payload hold the head but not the records.
    rig.instrument.scripts = {{1, "main", 0xBEEF}, {2, "calibration", 0x0102}};
    // The fault applies to GetCRC with a count of 1; the test then expects the next GetCRC to be
    // answered well.
    rig.instrument.setFault(fault, 1, MbPelkPdu::GetCRC);
    const QStringList cfg = rig.serve(kind);
    QVERIFY(!cfg.isEmpty());
    rig.start(cfg);

    // What was set up when the rejection was shown.
    bool unknownAtRejection = false;
    int connectsAtRejection = -1;
    // Records the state at the moment the matching text is shown: no property set and no onConnect
    // yet, so a rejected answer identifies nothing.
    QObject::connect(rig.connection, &ModbusConnect::sendToStatusLine, rig.connection, [&](const QString &message) {
        if (message.contains(expected)) {
            unknownAtRejection = deviceUnknown();
            connectsAtRejection = rig.connects;
        }
    });
    rig.connection->on_connectCommand();

    QTRY_VERIFY_WITH_TIMEOUT(connectsAtRejection >= 0, WaitMs);
    QVERIFY(unknownAtRejection);
    QCOMPARE(connectsAtRejection, 0);

    // The link is dropped and opened again, and the second answer is good.
    QTRY_COMPARE_WITH_TIMEOUT(rig.connects, 1, WaitMs);
    // At least two GetCRC requests: the rejected one and the one after reopening.
    QVERIFY(rig.instrument.countOf(MbPelkPdu::GetCRC) >= 2);
    QCOMPARE(qApp->property("DeviceSn"), QVariant(QString("01234567")));
    // Two Connected lines, one for each time the link was opened.
    QCOMPARE(rig.statusWith(Connected).size(), 2);
    QCOMPARE(rig.dialogShows.count, 0);
}

void TestModbusConnect::broadcastAnswerIsNoIdentification()
{
    Rig rig;
    // Address 0 on the serial line is a broadcast: nobody answers it.
    const QStringList cfg = rig.serve("rtu", 0);
    QVERIFY(!cfg.isEmpty());
    rig.start(cfg);
    rig.connection->on_connectCommand();

    // At least two GetCRC requests reach the instrument, so identification is retried, yet none is
    // accepted.
    QTRY_VERIFY_WITH_TIMEOUT(rig.instrument.countOf(MbPelkPdu::GetCRC) >= 2, WaitMs);
    // The status names function code 0x00 in the answer.
    QVERIFY2(!rig.statusWith(QString::fromUtf8("Неверный код функции 0x00 в ответе")).isEmpty(), qPrintable(rig.status.join('|')));
    QCOMPARE(rig.connects, 0);
    QVERIFY(deviceUnknown());
    QVERIFY(rig.statusWith(Identified).isEmpty());
}

void TestModbusConnect::timeoutReconnects_data()
{
    QTest::addColumn<QString>("kind");
    QTest::newRow("tcp") << "tcp";
    QTest::newRow("rtu") << "rtu";
}

void TestModbusConnect::timeoutReconnects()
{
    QFETCH(QString, kind);
    Rig rig;
    const QStringList cfg = rig.serve(kind);
    QVERIFY(!cfg.isEmpty());
    rig.start(cfg);
    Requester requester;
    // -1 until the timed-out answer arrives, so a missing answer fails the comparisons below.
    int dropsAtAnswer = -1;
    int lostAtAnswer = -1;
    // Connected before requester.listen, so it runs first on the same signal and still sees
    // requester.pending set before the other lambda zeroes it.
    QObject::connect(rig.connection, &ModbusConnect::onResponse, rig.connection,
                     [&](qulonglong id, QString, ModbusPelkPdu *) {
                         if (id != 0 && id == requester.pending) {
                             dropsAtAnswer = rig.statusWith(Disconnected).size();
                             lostAtAnswer = rig.linksLost;
                             // The identification that follows is answered in time.
                             rig.connection->setTimings(ResponseMs, RetryMs);
                         }
                     });
    requester.listen(rig.connection);
    rig.connection->on_connectCommand();
    QTRY_COMPARE_WITH_TIMEOUT(rig.connects, 1, WaitMs);
    QCOMPARE(rig.linksLost, 0);

    // This request alone goes unanswered, and only it waits the short time.
    rig.instrument.setFault(Fault::NoAnswer, -1, MbPelkPdu::GetSettings);
    rig.connection->setTimings(ShortResponseMs, RetryMs);
    requester.send(rig.connection);
    // The time-out comes back to the requester as an error text.
    QTRY_COMPARE_WITH_TIMEOUT(requester.errors.size(), 1, WaitMs);
    QVERIFY2(requester.errors.first().contains("Response timeout"), qPrintable(requester.errors.first()));
    // The link was dropped, and said lost, before the time-out reached the
    // components.
    QCOMPARE(dropsAtAnswer, 1);
    QCOMPARE(lostAtAnswer, 1);
    // From here the instrument answers again, so the reconnect can identify.
    rig.instrument.clearFault();

    // A second onConnect after the reconnect, while linksLost stays at 1.
    QTRY_COMPARE_WITH_TIMEOUT(rig.connects, 2, WaitMs);
    QCOMPARE(rig.linksLost, 1);
    QVERIFY(rig.connection->established);
    QCOMPARE(rig.dialogShows.count, 0);
    QCOMPARE(rig.statusWith(Identified).size(), 2);
}

void TestModbusConnect::lostLinkKeepsRetrying()
{
    Rig rig;
    const QStringList cfg = rig.serve("tcp");
    QVERIFY(!cfg.isEmpty());
    // Kept so the server can listen on the same port again and the saved settings still point
    // there.
    const quint16 port = rig.tcp->port();
    rig.start(cfg);
    rig.connection->on_connectCommand();
    QTRY_COMPARE_WITH_TIMEOUT(rig.connects, 1, WaitMs);

    // The instrument goes away: every attempt is refused.
    const int attemptsBefore = rig.statusWith(Connecting).size();
    rig.tcp->close();
    // Three more connecting lines show the manager keeps trying on its own, without the dialog.
    QTRY_VERIFY_WITH_TIMEOUT(rig.statusWith(Connecting).size() >= attemptsBefore + 3, WaitMs);
    QVERIFY(!rig.statusWith(ErrorPrefix).isEmpty());
    QCOMPARE(rig.dialogShows.count, 0);
    QCOMPARE(rig.connects, 1);
    // Lost once, however many attempts fail after.
    QCOMPARE(rig.linksLost, 1);

    // Back again: identified again, no dialog on the way.
    QVERIFY(rig.tcp->listen(port));
    QTRY_COMPARE_WITH_TIMEOUT(rig.connects, 2, WaitMs);
    QCOMPARE(rig.dialogShows.count, 0);
}

void TestModbusConnect::failedOpensTurnTheSpinner()
{
    Rig rig;
    // A path that does not exist in the temporary directory, so every serial open fails.
    rig.start(Rig::rtuCfg(rig.dir.filePath("no-such-port"), 1));
    rig.connection->on_connectCommand();

    // Each attempt line starts with the next spinner character: '/', '-', '\\' in turn.
    QTRY_VERIFY_WITH_TIMEOUT(rig.statusWith(Opening).size() >= 3, WaitMs);
    const QStringList attempts = rig.statusWith(Opening);
    QVERIFY2(attempts.at(0).startsWith("/" + Opening), qPrintable(attempts.at(0)));
    QVERIFY2(attempts.at(1).startsWith("-" + Opening), qPrintable(attempts.at(1)));
    QVERIFY2(attempts.at(2).startsWith("\\" + Opening), qPrintable(attempts.at(2)));
    // The first line also carries an error part after the Opening text.
    QVERIFY2(attempts.at(0).contains(QString::fromUtf8(" Ошибка: ")), qPrintable(attempts.at(0)));
    // Nothing was opened, so the settings stay as they were; before the link
    // was ever up each failure asks the user again.
    QVERIFY(!rig.settingsWritten());
    QVERIFY(rig.dialogShows.count >= 1);
    QCOMPARE(rig.connects, 0);
}

void TestModbusConnect::refusedBeforeLinkUpAsksAgain()
{
    Rig rig;
    QStringList cfg = rig.serve("tcp");
    QVERIFY(!cfg.isEmpty());
    rig.tcp->close(); // nothing listens on the port now
    rig.start(cfg);
    rig.connection->on_connectCommand();

    // The first error line has counter 0.
    QTRY_VERIFY_WITH_TIMEOUT(rig.status.contains(errorText(0)), WaitMs);
    QVERIFY(rig.dialog->isVisible());
    // The open request itself was accepted.
    QVERIFY(rig.settingsWritten());
    // Not retried: the user decides.
    QTest::qWait(4 * RetryMs);
    // After 4 * 250 = 1000 ms, four retry periods, there is still only one connecting line.
    QCOMPARE(rig.statusWith(Connecting).size(), 1);
    QCOMPARE(rig.connects, 0);
}

void TestModbusConnect::errorCounter_data()
{
    QTest::addColumn<QString>("kind");
    QTest::newRow("missing serial port") << "rtu";
    QTest::newRow("refused network connection") << "tcp";
}

void TestModbusConnect::errorCounter()
{
    QFETCH(QString, kind);
    Rig rig;
    if (kind == "tcp") {
        const QStringList cfg = rig.serve("tcp");
        QVERIFY(!cfg.isEmpty());
        rig.tcp->close();
        rig.start(cfg);
    } else {
        rig.start(Rig::rtuCfg(rig.dir.filePath("no-such-port"), 1));
    }
    rig.connection->on_connectCommand();
    QTRY_VERIFY_WITH_TIMEOUT(!rig.statusWith(ErrorPrefix).isEmpty(), WaitMs);
    if (kind == "tcp") // a refused connection is not retried: ask again
        rig.connection->on_connectCommand();
    QTRY_VERIFY_WITH_TIMEOUT(rig.statusWith(ErrorPrefix).size() >= 2, WaitMs);

    const QStringList errors = rig.statusWith(ErrorPrefix);
    // Consecutive failures are numbered 0 and then 1, whether the manager retried by itself
    // (serial) or was asked again (network).
    QCOMPARE(errors.at(0), errorText(0));
    QCOMPARE(errors.at(1), errorText(1));
}

void TestModbusConnect::unknownConnectionType()
{
    Rig rig;
    // 2 is neither the serial type 0 nor the network type 1 used above.
    rig.start({"connectType=2"});
    Requester requester;
    requester.listen(rig.connection);
    rig.connection->on_connectCommand();
    // No client is created for an unknown type.
    QVERIFY(!rig.connection->device);

    QTRY_COMPARE_WITH_TIMEOUT(rig.status.size(), 1, WaitMs);
    QVERIFY2(rig.status.first().startsWith(QString::fromUtf8("Тип соединения не выбран")),
             qPrintable(rig.status.first()));
    // Nothing to retry.
    QTest::qWait(3 * RetryMs);
    QCOMPARE(rig.status.size(), 1);

    requester.send(rig.connection);
    // Checked without waiting: with no client, the error answer is given during sendRequest
    // itself.
    QCOMPARE(requester.errors.size(), 1);
    QVERIFY2(requester.errors.first().endsWith(QString::fromUtf8("Modbus клиент не определён.")),
             qPrintable(requester.errors.first()));
}

void TestModbusConnect::destructionReachesNoReceiver_data()
{
    QTest::addColumn<QString>("kind");
    QTest::newRow("tcp") << "tcp";
    QTest::newRow("rtu") << "rtu";
}

void TestModbusConnect::destructionReachesNoReceiver()
{
    QFETCH(QString, kind);
    Rig rig;
    const QStringList cfg = rig.serve(kind);
    QVERIFY(!cfg.isEmpty());
    // A long response time-out keeps the request pending until the end.
    rig.start(cfg, 5000, RetryMs);
    rig.connection->on_connectCommand();
    QTRY_COMPARE_WITH_TIMEOUT(rig.connects, 1, WaitMs);

    rig.instrument.setFault(Fault::NoAnswer);
    Requester requester;
    requester.listen(rig.connection);
    requester.send(rig.connection);
    // Waits until the instrument has the request, so it is still pending in the client when the
    // manager goes.
    QTRY_COMPARE_WITH_TIMEOUT(rig.instrument.countOf(MbPelkPdu::GetSettings), 1, WaitMs);
    QVERIFY(requester.pending != 0);

    // A component that the main window destroys before the manager: anything
    // emitted while the manager goes would land in freed memory.
    auto *component = new Requester;
    // These lambdas have no context object, so deleting component does not disconnect them; any
    // emission during the manager's destruction would be counted and would touch the freed object.
    int calls = 0;
    QObject::connect(rig.connection, &ModbusConnect::onResponse,
                     [&calls, component](qulonglong, QString err, ModbusPelkPdu *) {
                         ++calls;
                         component->errors << err;
                     });
    QObject::connect(rig.connection, &ModbusConnect::sendToStatusLine, [&calls, component](const QString &text) {
        ++calls;
        component->errors << text;
    });
    delete component;
    // Deleted before the window; the pointer is cleared so Rig does not use it again.
    delete rig.connection;
    rig.connection = nullptr;
    QCOMPARE(calls, 0);
    // The dialog was destroyed along with the manager.
    QVERIFY(!rig.window->findChild<DialogModbusConnect *>());
}

QTEST_MAIN(TestModbusConnect)
#include "tst_modbusconnect.moc"
