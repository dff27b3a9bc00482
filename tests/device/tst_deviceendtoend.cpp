// The device data end to end against the simulator program over Modbus TCP:
// connect and identify through the connection manager, load modes, instants,
// options and settings, then poll, the way the main window drives them.
#include "device/InstantList.h"
#include "device/ModesList.h"
#include "device/OptionsList.h"
#include "device/SettingsList.h"
#include "link/ModbusConnect.h"
#include "link/ModbusPelkPdu.h"
#include "tests/device/PollLoop.h"

#include <QApplication>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QWidget>
#include <QtTest>

class TestDeviceEndToEnd : public QObject
{
    Q_OBJECT

private slots:
    void connectLoadAndPoll();
};

void TestDeviceEndToEnd::connectLoadAndPoll()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    // The test works from a fresh temporary directory, so the Ksilon.cfg written below is the only
    // one there, and it goes away with dir.
    QVERIFY(QDir::setCurrent(dir.path()));

    QProcess simulator;
    // The simulator is given port 0 and reports the port it listens on in its first output line,
    // which is read below.
    simulator.start(KSILON_SIM, {"--tcp", "0", "--model", QString::fromUtf8("Люмо"), "--serial", "1234567"});
    QVERIFY(simulator.waitForStarted());
    QVERIFY(QTest::qWaitFor([&] { return simulator.canReadLine(); }, 10000));
    const QString announced = QString::fromUtf8(simulator.readLine()).trimmed(); // "tcp: 127.0.0.1:PORT"
    const QString port = announced.section(':', -1);
    QVERIFY2(port.toInt() > 0, qPrintable(announced));

    QFile cfg("Ksilon.cfg");
    QVERIFY(cfg.open(QIODevice::WriteOnly));
    cfg.write(QStringLiteral("connectType=1\nipAddress1=127\nipAddress2=0\nipAddress3=0\nipAddress4=1\nipPort=%1\n")
                  .arg(port)
                  .toLatin1());
    cfg.close();

    QWidget window;
    ModbusConnect link(&window);
    link.setTimings(1000, 200);
    ModesList modes;
    InstantList instants;
    OptionsList options;
    SettingsList settings;
    connect(&modes, &ModesList::sendRequest, &link, &ModbusConnect::sendRequest);
    connect(&link, &ModbusConnect::onResponse, &modes, &ModesList::onResponse);
    connect(&instants, &InstantList::sendRequest, &link, &ModbusConnect::sendRequest);
    connect(&link, &ModbusConnect::onResponse, &instants, &InstantList::onResponse);
    connect(&options, &OptionsList::sendRequest, &link, &ModbusConnect::sendRequest);
    connect(&link, &ModbusConnect::onResponse, &options, &OptionsList::onResponse);
    connect(&settings, &SettingsList::sendRequest, &link, &ModbusConnect::sendRequest);
    connect(&link, &ModbusConnect::onResponse, &settings, &SettingsList::onResponse);

    QStringList modesLoads;
    connect(&modes, &ModesList::onReload, this, [&](QString err) { modesLoads << err; });
    int connects = 0;
    // Each connect starts all four loads at once. The counter shows below that exactly one connect
    // happened during the run.
    connect(&link, &ModbusConnect::onConnect, this, [&] {
        ++connects;
        modes.reload();
        instants.load();
        options.load();
        settings.load();
    });

    // Each end of a load or cycle starts the next cycle; the starts are timed.
    PollLoop loop(&instants, 5);

    link.on_connectCommand();
    // Waits up to 30 s for the first load and the five poll cycles. On a timeout the message is
    // every end's error text, joined by '|'.
    QVERIFY2(QTest::qWaitFor([&] { return loop.done(); }, 30000), qPrintable(loop.ends.join(QLatin1Char('|'))));
    QVERIFY2(loop.fault().isEmpty(), qPrintable(loop.fault()));
    QCOMPARE(connects, 1);
    QCOMPARE(qApp->property("DeviceSn").toString(), QString("01234567")); // 8 digits from 1231000 on
    QCOMPARE(qApp->property("DeviceType").toInt(), 0);
    // The modes reload ended exactly once, with no error.
    QCOMPARE(modesLoads, QStringList{QString()});
    QVERIFY(!modes.actions().isEmpty());
    QVERIFY(!instants.isEmpty());
    QVERIFY(!options.isEmpty());
    QCOMPARE(settings.contractHour, qint64(10));
    QCOMPARE(settings.startRegimeId, qint64(2));

    // The simulator is killed and waited on before its QProcess is destroyed.
    simulator.kill();
    simulator.waitForFinished();
}

QTEST_MAIN(TestDeviceEndToEnd)
#include "tst_deviceendtoend.moc"
