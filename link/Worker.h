#pragma once

#include "modbus/qmodbuspdu.h"

#include <QObject>

class ModbusPelkPdu;
class QModbusClient;

// Numbers every request, sends it through the current Modbus client and turns
// each finished reply into one onResponse emission.
class Worker : public QObject
{
    Q_OBJECT

public:
    explicit Worker(QObject *parent = nullptr);

    void init(QModbusClient *client, int serverAddress);

    // Whether an answer's error text says that the instrument answered with a
    // Modbus exception code: it refused the request and did not carry it out.
    // Any other error leaves open whether a request that left was carried out.
    static bool isRefusal(const QString &err);

public slots:
    // The number is written through pReqId before the request leaves, so an
    // answer emitted within this call is recognised by the requester.
    void sendRequest(QModbusRequest request, quint64 *pReqId);

signals:
    // err empty: success and pPelkPdu is the answer, valid during the call only.
    void onResponse(qulonglong reqId, QString err, ModbusPelkPdu *pPelkPdu);
    void onTimeoutError();

private slots:
    void onDeviceResponse();

private:
    QModbusClient *client = nullptr;
    int serverAddress = 1;
    quint64 m_requestCounter = 0;
};
