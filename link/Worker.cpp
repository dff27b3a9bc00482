#include "Worker.h"

#include "link/MbPelkCodes.h"
#include "link/ModbusPelkPdu.h"
#include "modbus/qmodbusclient.h"
#include "modbus/qmodbusreply.h"

#include <QDebug>

#include <memory>

namespace {

// Kept out of the translated texts, so that what an error says about the
// request is told by them in any language.
const QLatin1String ExceptionMark(" (Modbus exception: 0x");
// Follows the exception code when the exception answered a resent copy:
// ", sent N times".
const QLatin1String ResentMark(", sent ");
// Starts the texts of a request that never left.
const QLatin1String NotSentMark("Worker::sendRequest:");
// Ends the texts of an answer that was not to the request it came for.
const QLatin1String AnotherRequestMark(" (answer to another request)");

// What the exception mark of an error text holds up to its closing
// bracket; empty when the text has none.
QStringRef exceptionPart(const QString &err)
{
    const int at = err.indexOf(ExceptionMark);
    if (at < 0)
        return QStringRef();
    const int start = at + ExceptionMark.size();
    const int end = err.indexOf(QLatin1Char(')'), start);
    return end < 0 ? QStringRef() : err.midRef(start, end - start);
}

} // namespace

Worker::Worker(QObject *parent)
    : QObject(parent)
{
}

void Worker::init(QModbusClient *newClient, int newServerAddress)
{
    client = newClient;
    serverAddress = newServerAddress;
}

bool Worker::notCarriedOut(const QString &err)
{
    if (err.startsWith(NotSentMark))
        return true;
    // After a resend an earlier copy may have been carried out, whatever a
    // later one was answered.
    if (exceptionPart(err).contains(ResentMark))
        return false;
    // The codes that say the request was turned away before it was acted on;
    // 0xff stands for an answer that carried no code, and says nothing.
    switch (exceptionCode(err)) {
    case 0x01:
    case 0x02:
    case 0x03:
    case 0x06:
    case 0x0A:
        return true;
    default:
        return false;
    }
}

bool Worker::answersAnotherRequest(const QString &err)
{
    return err.endsWith(AnotherRequestMark);
}

int Worker::exceptionCode(const QString &err)
{
    const QStringRef part = exceptionPart(err);
    if (part.isEmpty())
        return -1;
    int end = part.indexOf(ResentMark);
    if (end < 0)
        end = part.size();
    bool ok = false;
    const uint code = part.left(end).toUInt(&ok, 16);
    return ok && code <= 0xff ? int(code) : -1;
}

void Worker::sendRequest(QModbusRequest request, quint64 *pReqId)
{
    const quint64 reqId = ++m_requestCounter;
    if (pReqId)
        *pReqId = reqId;
    qDebug() << reqId << ":Worker::sendRequest:" << " size:" << request.size()
             << " functionCode:" << request.functionCode();

    if (!client) {
        emit onResponse(reqId, NotSentMark + tr("Modbus клиент не определён."), nullptr);
        return;
    }
    QModbusReply *reply = client->sendRawRequest(request, serverAddress);
    if (!reply) {
        qDebug() << reqId << ":Worker::sendRequest: Send error:" << client->errorString();
        emit onResponse(reqId, NotSentMark + QStringLiteral(" Send error:") + client->errorString(), nullptr);
        return;
    }
    reply->setProperty("reqId", QVariant::fromValue<qulonglong>(reqId));
    reply->setProperty("requestData", request.data());
    reply->setProperty("requestFunction", int(request.functionCode()));
    if (reply->isFinished()) {
        qDebug() << reqId << ":Worker::sendRequest:" << " broadcast replies return immediately";
        delete reply;
        return;
    }
    connect(reply, &QModbusReply::finished, this, &Worker::onDeviceResponse);
}

void Worker::onDeviceResponse()
{
    static quint64 responseCounter = 0;
    ++responseCounter;

    auto *reply = qobject_cast<QModbusReply *>(sender());
    if (!reply) {
        qDebug() << responseCounter << ":Worker::onDeviceResponse: reply == NULL";
        emit onResponse(0, QStringLiteral("Worker::onDeviceResponse: reply == NULL"), nullptr);
        return;
    }
    // A reply finishes once; a second finished() (a repeated answer) is not
    // reported again.
    disconnect(reply, &QModbusReply::finished, this, &Worker::onDeviceResponse);

    bool ok = false;
    quint64 reqId = reply->property("reqId").toULongLong(&ok);
    if (!ok)
        reqId = 0;

    std::unique_ptr<ModbusPelkPdu> pdu;
    QString err;
    const QModbusResponse raw = reply->rawResult();
    switch (reply->error()) {
    case QModbusDevice::NoError:
        pdu = std::make_unique<ModbusPelkPdu>(raw);
        qDebug() << reqId << ":Worker::onDeviceResponse: functionCode:" << pdu->functionCode()
                 << "pelkCode:" << int(pdu->pelkCode) << "SubCode:" << int(pdu->SubCode);
        err = mismatch(*reply, *pdu, responseCounter);
        // An answer to another request is not taken.
        if (!err.isEmpty())
            pdu.reset();
        break;
    case QModbusDevice::ProtocolError: {
        const int exceptionCode = raw.isException() && raw.dataSize() > 0 ? quint8(raw.data().at(0)) : 255;
        err = tr("%1:Response Error from device on slaveId %2: %3")
                  .arg(responseCounter)
                  .arg(reply->serverAddress())
                  .arg(reply->errorString())
            + ExceptionMark + QString::number(exceptionCode, 16);
        // The exception may answer a resent copy: an earlier one may have
        // been carried out and its answer lost.
        const bool resent = reply->copiesSent() > 1;
        if (resent)
            err += ResentMark + QString::number(reply->copiesSent()) + QStringLiteral(" times");
        err += QStringLiteral("). ");
        if (exceptionCode == 2)
            err += tr("Нет доступа.");
        if (resent)
            err += (err.endsWith(QLatin1Char(' ')) ? QString() : QStringLiteral(" "))
                + tr("Прибор мог выполнить более раннюю копию запроса.");
        break;
    }
    case QModbusDevice::TimeoutError:
        err = tr("%1:Response timeout from device on slaveId %2: %3 (code: 0x%4). ")
                  .arg(responseCounter)
                  .arg(reply->serverAddress())
                  .arg(reply->errorString())
                  .arg(int(reply->error()), 0, 16);
        emit onTimeoutError();
        break;
    default:
        err = tr("%1:Response Error from device on slaveId %2: %3 (code: 0x%4)")
                  .arg(responseCounter)
                  .arg(reply->serverAddress())
                  .arg(reply->errorString())
                  .arg(int(reply->error()), 0, 16);
        break;
    }
    if (!err.isEmpty())
        qDebug() << responseCounter << ":Worker::onDeviceResponse: " << err;

    emit onResponse(reqId, err, pdu.get());
    pdu.reset();
    reply->deleteLater();
}

QString Worker::mismatch(const QModbusReply &reply, const ModbusPelkPdu &answer, quint64 responseNumber)
{
    // Nobody answers a broadcast: its empty answer stands for the frame written.
    if (reply.type() == QModbusReply::Broadcast)
        return QString();
    bool ok = false;
    const int function = reply.property("requestFunction").toInt(&ok);
    if (!ok)
        return QString();
    const QString head = tr("%1:Ответ прибора с адресом %2 не на этот запрос: ").arg(responseNumber).arg(reply.serverAddress());
    if (answer.rawFunctionCode() != function)
        return head
            + tr("код функции 0x%1, ожидался 0x%2.")
                  .arg(answer.rawFunctionCode(), 2, 16, QLatin1Char('0'))
                  .arg(function, 2, 16, QLatin1Char('0'))
            + AnotherRequestMark;
    const QByteArray request = reply.property("requestData").toByteArray();
    if (function != QModbusPdu::PelkFrame || request.size() < 3)
        return QString();
    const int code = quint8(request.at(2));
    if (answer.pelkCode != code)
        return head + tr("код запроса %1, ожидался %2.").arg(int(answer.pelkCode)).arg(code) + AnotherRequestMark;
    if (code != MbPelkPdu::SubRequest)
        return QString();
    const int subCode = request.size() > 3 ? int(qint8(request.at(3))) : int(MbPelkPdu::NoSubRequest);
    if (answer.SubCode != subCode)
        return head + tr("подкод %1 при коде запроса %2, ожидался %3.").arg(int(answer.SubCode)).arg(code).arg(subCode)
            + AnotherRequestMark;
    return QString();
}
