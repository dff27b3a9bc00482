#pragma once

#include "modbus/qmodbusdataunit.h"
#include "modbus/qmodbusdevice.h"
#include "modbus/qmodbuspdu.h"

#include <QObject>

// The outcome of one request; finished exactly through setFinished(true) or
// setError(). The setters are for the client side.
class QModbusReply : public QObject
{
    Q_OBJECT

public:
    enum ReplyType {
        Raw,
        Common,
        Broadcast
    };
    Q_ENUM(ReplyType)

    QModbusReply(ReplyType type, int serverAddress, QObject *parent = nullptr);

    ReplyType type() const { return m_type; }
    int serverAddress() const { return m_serverAddress; }
    bool isFinished() const { return m_finished; }
    QModbusDevice::Error error() const { return m_error; }
    QString errorString() const { return m_errorString; }
    QModbusResponse rawResult() const { return m_rawResult; }
    // How many copies of the request went out. After a resend an earlier
    // copy may have been carried out even when a later one was refused.
    int copiesSent() const { return m_copiesSent; }
    // The data unit of a Common reply; a default unit otherwise.
    QModbusDataUnit result() const { return m_type == Common ? m_result : QModbusDataUnit(); }

    void setFinished(bool finished);
    void setError(QModbusDevice::Error error, const QString &errorText);
    void setRawResult(const QModbusResponse &response) { m_rawResult = response; }
    void setResult(const QModbusDataUnit &unit) { m_result = unit; }
    void addCopySent() { ++m_copiesSent; }

signals:
    void finished();
    void errorOccurred(QModbusDevice::Error error);

private:
    ReplyType m_type;
    int m_serverAddress;
    bool m_finished = false;
    QModbusDevice::Error m_error = QModbusDevice::NoError;
    QString m_errorString;
    QModbusResponse m_rawResult;
    QModbusDataUnit m_result;
    int m_copiesSent = 0;
};
