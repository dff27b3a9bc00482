#pragma once

#include "modbus/qmodbuspdu.h"

#include <QObject>

class ModbusPelkPdu;
class QDateTime;
class QWidget;

// Sets the instrument's clock from the computer's once, tells the outcome
// in a message box and deletes itself. Created without a QObject parent.
class SetTime : public QObject
{
    Q_OBJECT

public:
    // parentWidget: parent of the message boxes.
    explicit SetTime(QWidget *parentWidget);
    ~SetTime() override;

    // Sends the computer's local time now.
    void start();
    // Sends the given local time.
    void start(const QDateTime &localTime);

public slots:
    void onResponse(qulonglong reqId, QString err, ModbusPelkPdu *pPelkPdu);

signals:
    void sendRequest(QModbusRequest request, quint64 *pReqId);

private:
    QWidget *parentWidget;
    quint64 reqId = 0;
};
