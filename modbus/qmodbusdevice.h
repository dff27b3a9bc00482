/*
 * Declares the abstract base of Modbus endpoints: a QObject holding connection state, the last
 * error and connection parameters, with open() and close() left to each backend and ioDevice()
 * optional. Callers drive it through connectDevice and disconnectDevice and listen to stateChanged
 * and errorOccurred. Backends report through the protected setState and setError, and read their
 * settings through connectionParameter when they open.
 */
#pragma once

#include <QHash>
#include <QObject>
#include <QVariant>

class QIODevice;

// Base of every Modbus endpoint: connection state machine, last error and the
// connection parameters a backend reads when it opens.
class QModbusDevice : public QObject
{
    Q_OBJECT

public:
    enum Error {
        NoError,
        ReadError,
        WriteError,
        ConnectionError,
        ConfigurationError,
        TimeoutError,
        ProtocolError,
        ReplyAbortedError,
        UnknownError
    };
    Q_ENUM(Error)

    enum State {
        UnconnectedState,
        ConnectingState,
        ConnectedState,
        ClosingState
    };
    Q_ENUM(State)

    enum ConnectionParameter {
        SerialPortNameParameter,
        SerialParityParameter,
        SerialBaudRateParameter,
        SerialDataBitsParameter,
        SerialStopBitsParameter,
        NetworkPortParameter,
        NetworkAddressParameter,
        // A marker only: keys at or above it, like any key other than the seven above, are kept in
        // the user hash.
        UserParameter = 0x100
    };
    Q_ENUM(ConnectionParameter)

    explicit QModbusDevice(QObject *parent = nullptr);
    ~QModbusDevice() override;

    QVariant connectionParameter(int parameter) const;
    // Applied at the next open.
    void setConnectionParameter(int parameter, const QVariant &value);

    bool connectDevice();
    void disconnectDevice();

    State state() const { return m_state; }
    Error error() const { return m_error; }
    QString errorString() const { return m_errorString; }

    // The serial port or socket the backend talks through, or null.
    QIODevice *device() const { return ioDevice(); }

signals:
    void errorOccurred(QModbusDevice::Error error);
    void stateChanged(QModbusDevice::State state);

protected:
    void setState(State newState);
    // Records the error and text and always emits errorOccurred, even when the error repeats; the
    // state is not touched.
    void setError(const QString &errorText, Error error);

    // Called by connectDevice while in ConnectingState; returning false puts the state back to
    // UnconnectedState.
    virtual bool open() = 0;
    virtual void close() = 0;
    // Without an override there is no I/O device, so device() returns null.
    virtual QIODevice *ioDevice() const { return nullptr; }

private:
    // Changed only through setState, which is what keeps stateChanged in step with it.
    State m_state = UnconnectedState;
    Error m_error = NoError;
    QString m_errorString;

    QString m_portName;
    int m_dataBits = 8;   // QSerialPort::Data8
    int m_parity = 2;     // QSerialPort::EvenParity
    int m_stopBits = 1;   // QSerialPort::OneStop
    int m_baudRate = 19200;
    // 502 is the well-known Modbus TCP port; the address defaults to the local host.
    int m_networkPort = 502;
    QString m_networkAddress = QStringLiteral("127.0.0.1");
    // Values for every key outside the seven fixed parameters, stored as given.
    QHash<int, QVariant> m_userParameters;
};

// Lets Error and State values be held in a QVariant.
Q_DECLARE_METATYPE(QModbusDevice::Error)
Q_DECLARE_METATYPE(QModbusDevice::State)
