#pragma once

#include "modbus/server/qmodbusserver_p.h"

#include <QElapsedTimer>

class QSerialPort;

class QModbusRtuSerialSlavePrivate : public QModbusServerPrivate
{
public:
    // Address, the largest PDU any size rule admits, CRC: input that grows
    // past this without forming a frame is dropped.
    static constexpr int MaxAduSize = 1 + 1 + QModbusPdu::MaxPelkDataSize + 2;

    QByteArray requestBuffer;
    bool processesBroadcast = false;
    QSerialPort *serialPort = nullptr;
    QElapsedTimer interFrameTimer;
    int interFrameDelay = 2; // ms
};
