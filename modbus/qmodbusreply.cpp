/*
 * Finishes a reply: setError records the error and its text, emits errorOccurred and then finishes
 * the reply, so finished always follows the error signal. setFinished(false) only clears the flag,
 * without a signal.
 */
#include "qmodbusreply.h"

QModbusReply::QModbusReply(ReplyType type, int serverAddress, QObject *parent)
    : QObject(parent), m_type(type), m_serverAddress(serverAddress)
{
}

void QModbusReply::setFinished(bool finished)
{
    m_finished = finished;
    if (finished)
        emit this->finished();
}

void QModbusReply::setError(QModbusDevice::Error error, const QString &errorText)
{
    m_error = error;
    m_errorString = errorText;
    emit errorOccurred(error);
    setFinished(true);
}
