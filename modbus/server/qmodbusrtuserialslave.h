#pragma once

#include "modbus/server/qmodbusserver.h"

#include <QSerialPort>

class QModbusRtuSerialSlavePrivate;

// Modbus RTU server on a serial line: frames requests by their size rules,
// checks CRC and address, answers through the same port and keeps the
// serial-line counters and event log.
class QModbusRtuSerialSlave : public QModbusServer
{
    Q_OBJECT

public:
    explicit QModbusRtuSerialSlave(QObject *parent = nullptr);
    ~QModbusRtuSerialSlave() override;

    bool processesBroadcast() const override;

protected:
    QModbusRtuSerialSlave(QModbusRtuSerialSlavePrivate &dd, QObject *parent = nullptr);

    bool open() override;
    void close() override;
    QModbusResponse processRequest(const QModbusPdu &request) override;
    QIODevice *ioDevice() const override;

    QModbusRtuSerialSlavePrivate *d_func() const;

private:
    void setUp();
    void onReadyRead();
    void onPortError(QSerialPort::SerialPortError error);
    void onAboutToClose();
    void answer(const QModbusRequest &request);
};
