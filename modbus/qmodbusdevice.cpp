/*
 * Holds the connection state machine and parameter store that Modbus endpoints share.
 * connectDevice and disconnectDevice move the state through Connecting and Closing. The backend's
 * open() and close() do the actual work and report back through setState and setError. Parameters
 * live in fields for the seven known keys and in a hash for every other key.
 */
#include "qmodbusdevice.h"

QModbusDevice::QModbusDevice(QObject *parent)
    : QObject(parent)
{
}

QModbusDevice::~QModbusDevice() = default;

QVariant QModbusDevice::connectionParameter(int parameter) const
{
    switch (parameter) {
    case SerialPortNameParameter:
        return m_portName;
    case SerialParityParameter:
        return m_parity;
    case SerialBaudRateParameter:
        return m_baudRate;
    case SerialDataBitsParameter:
        return m_dataBits;
    case SerialStopBitsParameter:
        return m_stopBits;
    case NetworkPortParameter:
        return m_networkPort;
    case NetworkAddressParameter:
        return m_networkAddress;
    default:
        // Any other key, user range or not, is looked up in the hash; a key never set gives an
        // invalid QVariant.
        return m_userParameters.value(parameter);
    }
}

void QModbusDevice::setConnectionParameter(int parameter, const QVariant &value)
{
    switch (parameter) {
    case SerialPortNameParameter:
        m_portName = value.toString();
        break;
    case SerialParityParameter:
        m_parity = value.toInt();
        break;
    case SerialBaudRateParameter:
        m_baudRate = value.toInt();
        break;
    case SerialDataBitsParameter:
        m_dataBits = value.toInt();
        break;
    case SerialStopBitsParameter:
        m_stopBits = value.toInt();
        break;
    case NetworkPortParameter:
        m_networkPort = value.toInt();
        break;
    case NetworkAddressParameter:
        m_networkAddress = value.toString();
        break;
    default:
        // Setting the same key again replaces its earlier value.
        m_userParameters.insert(parameter, value);
        break;
    }
}

bool QModbusDevice::connectDevice()
{
    // Only an unconnected device may connect, so a call while connecting, connected or closing
    // returns false and changes nothing.
    if (m_state != UnconnectedState)
        return false;
    setState(ConnectingState);
    // A failed open sends the state back to UnconnectedState, so connecting can be retried; on
    // success the state is whatever open() set.
    if (!open()) {
        setState(UnconnectedState);
        return false;
    }
    return true;
}

void QModbusDevice::disconnectDevice()
{
    if (m_state == UnconnectedState)
        return;
    // Whatever state close() leaves is the final one; this method sets no state after it.
    setState(ClosingState);
    close();
}

void QModbusDevice::setState(State newState)
{
    // An unchanged state emits nothing, so listeners see each transition once.
    if (newState == m_state)
        return;
    m_state = newState;
    emit stateChanged(newState);
}

void QModbusDevice::setError(const QString &errorText, Error error)
{
    m_error = error;
    m_errorString = errorText;
    emit errorOccurred(error);
}
