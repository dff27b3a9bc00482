/*
 * Maps a serial port error onto a Modbus device error and its translated message by searching a
 * fixed table of ten port errors. A port error not in the table returns false and leaves both
 * outputs as they were, so the caller can tell errors a device only logs from those that need a
 * device error.
 */
#include "modbusserialerror.h"

#include <QCoreApplication>

bool ModbusSerialError::toDeviceError(QSerialPort::SerialPortError portError, QModbusDevice::Error *error,
                                      QString *text)
{
    struct Mapping
    {
        QSerialPort::SerialPortError port;
        QModbusDevice::Error device;
        const char *text;
    };
    // The texts are marked with QT_TRANSLATE_NOOP in the QModbusDevice context so translation
    // tools collect them; they are translated only when an entry matches. NotOpenError and
    // OpenError share the same text, and both map, like DeviceNotFoundError, PermissionError and
    // ResourceError, to ConnectionError.
    static const Mapping mappings[] = {
        {QSerialPort::DeviceNotFoundError, QModbusDevice::ConnectionError,
         QT_TRANSLATE_NOOP("QModbusDevice", "Referenced serial device does not exist.")},
        {QSerialPort::PermissionError, QModbusDevice::ConnectionError,
         QT_TRANSLATE_NOOP("QModbusDevice", "Cannot open serial device due to permissions.")},
        {QSerialPort::OpenError, QModbusDevice::ConnectionError,
         QT_TRANSLATE_NOOP("QModbusDevice", "Cannot open serial device.")},
        {QSerialPort::NotOpenError, QModbusDevice::ConnectionError,
         QT_TRANSLATE_NOOP("QModbusDevice", "Cannot open serial device.")},
        {QSerialPort::WriteError, QModbusDevice::WriteError, QT_TRANSLATE_NOOP("QModbusDevice", "Write error.")},
        {QSerialPort::ReadError, QModbusDevice::ReadError, QT_TRANSLATE_NOOP("QModbusDevice", "Read error.")},
        {QSerialPort::ResourceError, QModbusDevice::ConnectionError,
         QT_TRANSLATE_NOOP("QModbusDevice", "Resource error.")},
        {QSerialPort::UnsupportedOperationError, QModbusDevice::ConfigurationError,
         QT_TRANSLATE_NOOP("QModbusDevice", "Device operation is not supported error.")},
        {QSerialPort::UnknownError, QModbusDevice::UnknownError, QT_TRANSLATE_NOOP("QModbusDevice", "Unknown error.")},
        {QSerialPort::TimeoutError, QModbusDevice::TimeoutError, QT_TRANSLATE_NOOP("QModbusDevice", "Timeout error.")},
    };
    // Each port error appears in exactly one entry, so the first match is the only match.
    for (const Mapping &mapping : mappings) {
        if (mapping.port == portError) {
            *error = mapping.device;
            *text = QCoreApplication::translate("QModbusDevice", mapping.text);
            return true;
        }
    }
    return false;
}
