#pragma once

#include "modbus/qmodbuspdu.h"

#include <QObject>

class ModbusPelkPdu;
class QModbusClient;
class QModbusReply;

// Numbers every request, sends it through the current Modbus client and turns
// each finished reply into one onResponse emission.
class Worker : public QObject
{
    Q_OBJECT

public:
    explicit Worker(QObject *parent = nullptr);

    void init(QModbusClient *client, int serverAddress);

    // Whether an answer's error text says that the request was not carried
    // out: it never left (no client, or the client would not send it), or the
    // instrument answered with an exception code that says it did not act on
    // it (0x01 illegal function, 0x02 data address, 0x03 data value, 0x06 busy,
    // 0x0A gateway path unavailable). Any other error leaves open whether the
    // request was carried out: a time-out, a lost link, another exception code
    // (0x04 device failure, 0x05 acknowledge, 0x0B gateway target did not
    // respond, codes not listed here) or an exception answer without a code.
    // An exception that answered a resent copy says nothing either: an
    // earlier copy may have been carried out, its answer lost.
    static bool notCarriedOut(const QString &err);
    // The exception code that an answer's error text carries; -1 when the text
    // is not that of an exception answer, 0xff for one without a code.
    static int exceptionCode(const QString &err);
    // Whether an answer's error text says that the answer was to another
    // request (another function code, request code or sub-code): a late
    // answer to an earlier request, say. The request itself may still be
    // carried out or answered.
    static bool answersAnotherRequest(const QString &err);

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
    // Empty when the answer is to the request the reply was sent for: same
    // function code, request code and, under code 9, sub-code.
    static QString mismatch(const QModbusReply &reply, const ModbusPelkPdu &answer, quint64 responseNumber);

    QModbusClient *client = nullptr;
    int serverAddress = 1;
    quint64 m_requestCounter = 0;
};
