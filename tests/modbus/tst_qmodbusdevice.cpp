/*
 * Checks the shared behaviour of QModbusDevice through FakeDevice, a subclass whose open() and
 * close() only count calls and return a preset result. Each test builds a fresh device and drives
 * it through the public connect, disconnect and parameter calls, or through the protected setters
 * that FakeDevice re-exports. QSignalSpy watches stateChanged and errorOccurred. Together the
 * cases pin the default connection parameters and how setConnectionParameter converts values. They
 * also pin which states let connectDevice and disconnectDevice reach open() and close(), and that
 * setError emits on every call.
 */
#include "modbus/qmodbusdevice.h"

#include <QSignalSpy>
#include <QtTest>

namespace {

// open() and close() only count calls, and open() returns openResult, so a test can choose whether
// opening succeeds. The using-declarations make the protected setError and setState public, so a
// test can put the device in any state or error without a real port.
class FakeDevice : public QModbusDevice
{
public:
    bool openResult = true;
    int opens = 0;
    int closes = 0;
    using QModbusDevice::setError;
    using QModbusDevice::setState;

protected:
    bool open() override
    {
        ++opens;
        return openResult;
    }
    void close() override { ++closes; }
};

} // namespace

class TestQModbusDevice : public QObject
{
    Q_OBJECT

private slots:
    void defaults();
    void parameters_data();
    void parameters();
    void connectSucceeds();
    void connectFailsBackToUnconnected();
    void connectOnlyFromUnconnected_data();
    void connectOnlyFromUnconnected();
    void disconnect();
    void errorsAlwaysEmitted();
};

void TestQModbusDevice::defaults()
{
    FakeDevice device;
    QCOMPARE(device.state(), QModbusDevice::UnconnectedState);
    QCOMPARE(device.error(), QModbusDevice::NoError);
    QCOMPARE(device.connectionParameter(QModbusDevice::NetworkPortParameter), QVariant(502));
    QCOMPARE(device.connectionParameter(QModbusDevice::NetworkAddressParameter), QVariant("127.0.0.1"));
    QCOMPARE(device.connectionParameter(QModbusDevice::SerialBaudRateParameter), QVariant(19200));
    QCOMPARE(device.connectionParameter(QModbusDevice::SerialParityParameter), QVariant(2));
    QCOMPARE(device.connectionParameter(QModbusDevice::SerialDataBitsParameter), QVariant(8));
    QCOMPARE(device.connectionParameter(QModbusDevice::SerialStopBitsParameter), QVariant(1));
    QCOMPARE(device.connectionParameter(QModbusDevice::SerialPortNameParameter), QVariant(QString()));
    // Parameter 7 has no default, so an invalid QVariant comes back rather than a zero or an empty
    // string.
    QVERIFY(!device.connectionParameter(7).isValid());
    QVERIFY(device.device() == nullptr);
}

// Rows give the parameter as a plain int, as the row names describe. Numeric parameters take the
// integer value of a text, and junk becomes 0. The address parameter stores a number as text, and
// a parameter outside the known set keeps its QVariant unchanged.
void TestQModbusDevice::parameters_data()
{
    QTest::addColumn<int>("parameter");
    QTest::addColumn<QVariant>("value");
    QTest::addColumn<QVariant>("stored");

    QTest::newRow("baud rate from a number text") << 2 << QVariant("9600") << QVariant(9600);
    QTest::newRow("baud rate from junk") << 2 << QVariant("fast") << QVariant(0);
    QTest::newRow("port from text") << 5 << QVariant("1502") << QVariant(1502);
    QTest::newRow("address from a number") << 6 << QVariant(10) << QVariant("10");
    QTest::newRow("port name") << 0 << QVariant("/dev/ttyUSB0") << QVariant("/dev/ttyUSB0");
    QTest::newRow("user parameter kept as given") << 256 << QVariant(QByteArray("x")) << QVariant(QByteArray("x"));
}

void TestQModbusDevice::parameters()
{
    QFETCH(int, parameter);
    QFETCH(QVariant, value);
    QFETCH(QVariant, stored);
    FakeDevice device;
    device.setConnectionParameter(parameter, value);
    QCOMPARE(device.connectionParameter(parameter), stored);
}

void TestQModbusDevice::connectSucceeds()
{
    FakeDevice device;
    QSignalSpy states(&device, &QModbusDevice::stateChanged);
    QVERIFY(device.connectDevice());
    QCOMPARE(device.opens, 1);
    QCOMPARE(states.count(), 1);
    // open() returned true, yet the only state emitted is ConnectingState. Moving on to
    // ConnectedState is left to the subclass, which FakeDevice never does.
    QCOMPARE(states.at(0).at(0).value<QModbusDevice::State>(), QModbusDevice::ConnectingState);
}

void TestQModbusDevice::connectFailsBackToUnconnected()
{
    FakeDevice device;
    device.openResult = false;
    QSignalSpy states(&device, &QModbusDevice::stateChanged);
    QVERIFY(!device.connectDevice());
    // A failed open() is followed by a second stateChanged that returns the device to
    // UnconnectedState.
    QCOMPARE(states.count(), 2);
    QCOMPARE(states.at(0).at(0).value<QModbusDevice::State>(), QModbusDevice::ConnectingState);
    QCOMPARE(states.at(1).at(0).value<QModbusDevice::State>(), QModbusDevice::UnconnectedState);
}

void TestQModbusDevice::connectOnlyFromUnconnected_data()
{
    QTest::addColumn<QModbusDevice::State>("state");
    QTest::newRow("connecting") << QModbusDevice::ConnectingState;
    QTest::newRow("connected") << QModbusDevice::ConnectedState;
    QTest::newRow("closing") << QModbusDevice::ClosingState;
}

void TestQModbusDevice::connectOnlyFromUnconnected()
{
    QFETCH(QModbusDevice::State, state);
    FakeDevice device;
    device.setState(state);
    QSignalSpy states(&device, &QModbusDevice::stateChanged);
    QVERIFY(!device.connectDevice());
    // From any state but Unconnected, connectDevice() refuses at once. It emits no state change
    // and never calls open().
    QCOMPARE(states.count(), 0);
    QCOMPARE(device.opens, 0);
}

void TestQModbusDevice::disconnect()
{
    FakeDevice device;
    QSignalSpy states(&device, &QModbusDevice::stateChanged);
    // Already unconnected: disconnecting changes nothing and does not call close().
    device.disconnectDevice();
    QCOMPARE(states.count(), 0);
    QCOMPARE(device.closes, 0);

    device.setState(QModbusDevice::ConnectedState);
    device.disconnectDevice();
    QCOMPARE(device.closes, 1);
    // close() was called once, and the device is left in ClosingState, because FakeDevice never
    // completes the close.
    QCOMPARE(device.state(), QModbusDevice::ClosingState);
}

void TestQModbusDevice::errorsAlwaysEmitted()
{
    FakeDevice device;
    QSignalSpy errors(&device, &QModbusDevice::errorOccurred);
    // The same error twice still emits twice. The string follows the last call, and setting an
    // error leaves the state untouched.
    device.setError("first", QModbusDevice::ReadError);
    device.setError("second", QModbusDevice::ReadError);
    QCOMPARE(errors.count(), 2);
    QCOMPARE(device.errorString(), QString("second"));
    QCOMPARE(device.state(), QModbusDevice::UnconnectedState);
}

QTEST_GUILESS_MAIN(TestQModbusDevice)
#include "tst_qmodbusdevice.moc"
