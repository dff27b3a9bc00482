/*
 * Declares the client base class. Every public send method funnels into the private sendRequest,
 * which checks state and validity and then calls the virtual enqueueRequest; backends override
 * enqueueRequest and isOpen and call processQueueElement when a response arrives. Decoding runs
 * from processResponse to dispatchResponse, which hands function codes outside the standard set to
 * processPrivateResponse.
 */
#pragma once

#include "modbus/qmodbusdataunit.h"
#include "modbus/qmodbusdevice.h"
#include "modbus/qmodbuspdu.h"
#include "modbus/qmodbusreply.h"

namespace QModbusClientPrivate {
struct QueueElement;
}

// Transport-independent half of a Modbus master: checks a request, hands it
// to the backend and turns the backend's response into the reply's outcome.
class QModbusClient : public QModbusDevice
{
    Q_OBJECT
    Q_PROPERTY(int timeout READ timeout WRITE setTimeout NOTIFY timeoutChanged)

public:
    explicit QModbusClient(QObject *parent = nullptr);
    ~QModbusClient() override;

    int timeout() const { return m_timeout; }
    void setTimeout(int newTimeout);

    int numberOfRetries() const { return m_numberOfRetries; }
    void setNumberOfRetries(int number);

    QModbusReply *sendReadRequest(const QModbusDataUnit &read, int serverAddress);
    QModbusReply *sendWriteRequest(const QModbusDataUnit &write, int serverAddress);
    QModbusReply *sendReadWriteRequest(const QModbusDataUnit &read, const QModbusDataUnit &write,
                                       int serverAddress);
    QModbusReply *sendRawRequest(const QModbusRequest &request, int serverAddress);

signals:
    void timeoutChanged(int newTimeout);

protected:
    // The base forwards to dispatchResponse; a subclass may decode in its own way.
    virtual bool processResponse(const QModbusResponse &response, QModbusDataUnit *data);
    virtual bool processPrivateResponse(const QModbusResponse &response, QModbusDataUnit *data);

    // Backend operations.
    virtual QModbusReply *enqueueRequest(const QModbusRequest &request, int serverAddress,
                                         const QModbusDataUnit &unit, QModbusReply::ReplyType type);
    // False in the base, so a client without a backend refuses every request as not connected.
    virtual bool isOpen() const { return false; }

    // Completes a pending request with the response the backend received.
    void processQueueElement(const QModbusResponse &pdu, const QModbusClientPrivate::QueueElement &element);

private:
    QModbusReply *sendRequest(const QModbusRequest &request, int serverAddress, const QModbusDataUnit *unit);
    bool dispatchResponse(const QModbusResponse &response, QModbusDataUnit *data);

    // Defaults of 3 retries and a timeout of 1000; setTimeout accepts only values of 10 or more.
    int m_numberOfRetries = 3;
    int m_timeout = 1000;
};
