#include "Worker.h"

#include "link/ModbusPelkPdu.h"
#include "modbus/qmodbusclient.h"

#include <QDebug>

#include <memory>

namespace {

// Kept out of the translated texts, so that what an error says about the
// request is told by them in any language.
const QLatin1String ExceptionMark(" (Modbus exception: 0x");
// Starts the texts of a request that never left.
const QLatin1String NotSentMark("Worker::sendRequest:");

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

int Worker::exceptionCode(const QString &err)
{
    const int at = err.indexOf(ExceptionMark);
    if (at < 0)
        return -1;
    const int start = at + ExceptionMark.size();
    const int end = err.indexOf(QLatin1Char(')'), start);
    if (end <= start)
        return -1;
    bool ok = false;
    const uint code = err.midRef(start, end - start).toUInt(&ok, 16);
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
        break;
    case QModbusDevice::ProtocolError: {
        const int exceptionCode = raw.isException() && raw.dataSize() > 0 ? quint8(raw.data().at(0)) : 255;
        err = tr("%1:Response Error from device on slaveId %2: %3")
                  .arg(responseCounter)
                  .arg(reply->serverAddress())
                  .arg(reply->errorString())
            + ExceptionMark + QString::number(exceptionCode, 16) + QStringLiteral("). ");
        if (exceptionCode == 2)
            err += tr("Нет доступа.");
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
