/*
 * Copies a Modbus device's serial connection parameters onto a QSerialPort, one setter per
 * parameter.
 */
#include "modbusserialport.h"

void ModbusSerialPort::applyConnectionParameters(const QModbusDevice &device, QSerialPort *port)
{
    port->setPortName(device.connectionParameter(QModbusDevice::SerialPortNameParameter).toString());
    // Parity, data bits and stop bits are stored as ints and cast straight to the QSerialPort
    // enums, so the stored values must be those enums' values.
    port->setParity(QSerialPort::Parity(device.connectionParameter(QModbusDevice::SerialParityParameter).toInt()));
    port->setBaudRate(device.connectionParameter(QModbusDevice::SerialBaudRateParameter).toInt(),
                      QSerialPort::AllDirections);
    port->setDataBits(
        QSerialPort::DataBits(device.connectionParameter(QModbusDevice::SerialDataBitsParameter).toInt()));
    port->setStopBits(
        QSerialPort::StopBits(device.connectionParameter(QModbusDevice::SerialStopBitsParameter).toInt()));
}
