#pragma once

#include "modbus/qmodbusdevice.h"

#include <QSerialPort>

namespace ModbusSerialPort {

// Sets the port's name, parity, baud rate (both directions), data bits and
// stop bits from the device's connection parameters; the caller has checked
// the baud rate.
void applyConnectionParameters(const QModbusDevice &device, QSerialPort *port);

} // namespace ModbusSerialPort
