#pragma once

#include "modbus/qmodbusdevice.h"

#include <QSerialPort>
#include <QString>

namespace ModbusSerialError {

// The device error and its translated text that a serial port error stands
// for; false for port errors a Modbus device only logs (parity, framing,
// break condition, ...).
bool toDeviceError(QSerialPort::SerialPortError portError, QModbusDevice::Error *error, QString *text);

} // namespace ModbusSerialError
