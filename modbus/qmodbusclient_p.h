#pragma once

#include "modbus/qmodbusdataunit.h"
#include "modbus/qmodbuspdu.h"
#include "modbus/qmodbusreply.h"

#include <QByteArray>
#include <QPointer>

#include <climits>

// What a client backend keeps of one pending request.
namespace QModbusClientPrivate {

struct QueueElement
{
    QueueElement() = default;
    QueueElement(QModbusReply *r, const QModbusRequest &req, const QModbusDataUnit &u, int retries)
        : reply(r), requestPdu(req), unit(u), numberOfRetries(retries) {}

    QPointer<QModbusReply> reply;      // null once the reply object is gone
    QModbusRequest requestPdu;         // sent, and sent again on a retry
    QModbusDataUnit unit;              // invalid for raw requests
    int numberOfRetries = 0;
    qint64 deadline = -1;              // TCP: when the response time runs out; -1: not timed
    QByteArray adu;                    // RTU: the whole serial frame
    qint64 bytesWritten = 0;           // RTU
    int timerId = INT_MIN;             // RTU: no response timer running
    int copiesSent = 0;                // RTU: frames written, each may still be answered
};

} // namespace QModbusClientPrivate
