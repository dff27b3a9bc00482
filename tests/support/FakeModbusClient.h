#pragma once

#include "modbus/qmodbusclient.h"
#include "modbus/qmodbusclient_p.h"

// A client backend that keeps what it is given; the test completes each
// request with an answer or an error when it likes.
class FakeModbusClient : public QModbusClient
{
public:
    QList<QModbusClientPrivate::QueueElement> queue;

    void answer(int index, const QModbusResponse &response) { processQueueElement(response, queue.at(index)); }
    // The answer as it travels: function code, then data; no bytes stand for
    // a frame the reader did not complete.
    void answerBytes(int index, const QByteArray &pdu)
    {
        answer(index, pdu.isEmpty() ? QModbusResponse()
                                    : QModbusResponse(QModbusPdu::FunctionCode(quint8(pdu.at(0))), pdu.mid(1)));
    }
    void fail(int index, QModbusDevice::Error error, const QString &text)
    {
        if (queue.at(index).reply)
            queue.at(index).reply->setError(error, text);
    }

protected:
    bool open() override
    {
        setState(ConnectedState);
        return true;
    }
    void close() override { setState(UnconnectedState); }
    bool isOpen() const override { return state() == ConnectedState; }
    QModbusReply *enqueueRequest(const QModbusRequest &request, int serverAddress, const QModbusDataUnit &unit,
                                 QModbusReply::ReplyType type) override
    {
        auto *reply = new QModbusReply(serverAddress == 0 ? QModbusReply::Broadcast : type, serverAddress, this);
        queue.append(QModbusClientPrivate::QueueElement(reply, request, unit, numberOfRetries() + 1));
        return reply;
    }
};
