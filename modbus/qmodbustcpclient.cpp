#include "qmodbustcpclient.h"

#include "modbus/qmodbuslogging.h"

#include <QBuffer>
#include <QDataStream>
#include <QHostAddress>
#include <QTcpSocket>
#include <QTimer>
#include <QUrl>

#include <utility>

namespace {

quint16 bigEndian16(const QByteArray &bytes, int offset)
{
    return quint16(quint8(bytes.at(offset)) << 8 | quint8(bytes.at(offset + 1)));
}

void appendBigEndian16(QByteArray &bytes, quint16 value)
{
    bytes.append(char(value >> 8));
    bytes.append(char(value & 0xFF));
}

} // namespace

QModbusTcpClient::QModbusTcpClient(QObject *parent)
    : QModbusClient(parent), m_socket(new QTcpSocket(this))
{
    connect(m_socket, &QAbstractSocket::connected, this, &QModbusTcpClient::onConnected);
    connect(m_socket, &QAbstractSocket::disconnected, this, &QModbusTcpClient::onDisconnected);
    connect(m_socket, &QAbstractSocket::errorOccurred, this, &QModbusTcpClient::onSocketError);
    connect(m_socket, &QIODevice::readyRead, this, &QModbusTcpClient::onReadyRead);
}

QModbusTcpClient::~QModbusTcpClient()
{
    close();
    // The socket is deleted with the children, after this part of the object
    // is gone: nothing it emits then may reach the handlers.
    disconnect(m_socket, nullptr, this, nullptr);
}

bool QModbusTcpClient::isOpen() const
{
    return m_socket && m_socket->isOpen();
}

QIODevice *QModbusTcpClient::ioDevice() const
{
    return m_socket;
}

bool QModbusTcpClient::open()
{
    if (state() == ConnectedState)
        return true;
    if (m_socket->state() != QAbstractSocket::UnconnectedState)
        return false;

    const QString address = connectionParameter(NetworkAddressParameter).toString();
    const int port = connectionParameter(NetworkPortParameter).toInt();
    const QUrl url = QUrl::fromUserInput(address + QLatin1Char(':') + QString::number(port));
    if (!url.isValid()) {
        setError(tr("Invalid connection settings for TCP communication specified."), ConnectionError);
        qCWarning(QT_MODBUS) << "(TCP client) Invalid host:" << address << "or port:" << port;
        return false;
    }
    m_socket->connectToHost(url.host(), quint16(url.port()));
    return true;
}

void QModbusTcpClient::close()
{
    if (state() == UnconnectedState)
        return;

    switch (m_socket->state()) {
    case QAbstractSocket::UnconnectedState:
    case QAbstractSocket::HostLookupState:
    case QAbstractSocket::ConnectingState:
        // A connection still being made would be closed only once it is
        // made, which may take the system's whole connect time-out; until
        // then the device could not be opened again. Drop it now.
        m_socket->abort();
        setState(UnconnectedState);
        abortPendingTransactions();
        break;
    default:
        m_socket->disconnectFromHost();
        break;
    }
}

bool QModbusTcpClient::writeAdu(quint16 tId, const QModbusRequest &request, int serverAddress)
{
    QByteArray adu;
    adu.reserve(HeaderSize + 1 + request.dataSize());
    appendBigEndian16(adu, tId);
    appendBigEndian16(adu, 0); // protocol id
    appendBigEndian16(adu, quint16(request.dataSize() + 2));
    adu.append(char(serverAddress & 0xFF));
    adu.append(char(request.rawFunctionCode() & 0xFF));
    adu.append(request.data());

    const qint64 written = m_socket->write(adu);
    if (written == -1 || written < adu.size()) {
        qCDebug(QT_MODBUS) << "(TCP client) Cannot write request to socket.";
        setError(tr("Could not write request to socket."), WriteError);
        return false;
    }
    qCDebug(QT_MODBUS_LOW) << "(TCP client) Sent TCP ADU:" << adu.toHex();
    qCDebug(QT_MODBUS) << "(TCP client) Sent TCP PDU:" << request << "with tId:" << Qt::hex << tId;
    return true;
}

QModbusReply *QModbusTcpClient::enqueueRequest(const QModbusRequest &request, int serverAddress,
                                               const QModbusDataUnit &unit, QModbusReply::ReplyType type)
{
    const quint16 tId = m_transactionId;
    if (!writeAdu(tId, request, serverAddress))
        return nullptr;

    auto *reply = new QModbusReply(type, serverAddress, this);
    QModbusClientPrivate::QueueElement element(reply, request, unit, numberOfRetries());
    element.timer = QSharedPointer<QTimer>::create();
    element.timer->setSingleShot(true);
    element.timer->setInterval(timeout());
    m_transactionStore.insert(tId, element);

    connect(reply, &QObject::destroyed, this, [this, tId] { onReplyDestroyed(tId); });
    connect(this, &QModbusClient::timeoutChanged, element.timer.data(),
            QOverload<int>::of(&QTimer::setInterval));
    connect(element.timer.data(), &QTimer::timeout, this, [this, tId] { onResponseTimeout(tId); });
    element.timer->start();

    ++m_transactionId;
    return reply;
}

void QModbusTcpClient::onReplyDestroyed(quint16 tId)
{
    const auto it = m_transactionStore.find(tId);
    // After the ids have wrapped the id may belong to a newer transaction,
    // which must keep its timer.
    if (it == m_transactionStore.end() || it->reply)
        return;
    if (it->timer)
        it->timer->stop();
    m_transactionStore.erase(it);
}

void QModbusTcpClient::onResponseTimeout(quint16 tId)
{
    if (!m_transactionStore.contains(tId))
        return;
    QModbusClientPrivate::QueueElement element = m_transactionStore.take(tId);
    if (!element.reply)
        return;

    // Once the answer's header is in, sending the request again would only
    // bring a second answer behind the first one.
    const bool answerArriving = m_aduIncomplete && m_incompleteTId == tId;
    if (element.numberOfRetries > 0 && !answerArriving) {
        --element.numberOfRetries;
        if (!writeAdu(tId, element.requestPdu, element.reply->serverAddress())) {
            // Nothing would finish the reply otherwise.
            if (element.reply)
                element.reply->setError(WriteError, tr("Could not write request to socket."));
            return;
        }
        m_transactionStore.insert(tId, element);
        element.timer->start();
        qCDebug(QT_MODBUS) << "(TCP client) Resend request with tId:" << Qt::hex << tId;
        return;
    }

    qCDebug(QT_MODBUS) << "(TCP client) Timeout of request with tId:" << Qt::hex << tId;
    element.reply->setError(TimeoutError, QModbusClient::tr("Request timeout."));
}

void QModbusTcpClient::onReadyRead()
{
    m_responseBuffer += m_socket->readAll();
    qCDebug(QT_MODBUS_LOW) << "(TCP client) Response buffer:" << m_responseBuffer.toHex();

    // The buffer is re-read on every pass and each ADU is cut off before its
    // reply is completed: a reply handler may run the event loop and so
    // re-enter here.
    while (!m_responseBuffer.isEmpty()) {
        if (m_responseBuffer.size() < HeaderSize) {
            qCDebug(QT_MODBUS_LOW) << "(TCP client) Modbus ADU not complete";
            return;
        }

        const quint16 tId = bigEndian16(m_responseBuffer, 0);
        const quint16 length = bigEndian16(m_responseBuffer, 4);
        const quint8 unitId = quint8(m_responseBuffer.at(6));
        qCDebug(QT_MODBUS) << "(TCP client) tid:" << Qt::hex << tId << "size:" << length
                           << "server address:" << unitId;

        // The length counts the unit id and at least the code byte.
        if (length < 2) {
            qCDebug(QT_MODBUS) << "(TCP client) Invalid ADU length, header dropped";
            m_responseBuffer.remove(0, HeaderSize);
            m_aduIncomplete = false;
            continue;
        }

        const auto known = m_transactionStore.constFind(tId);
        const bool isKnown = known != m_transactionStore.constEnd();
        const int aduSize = HeaderSize + length - 1;
        if (m_responseBuffer.size() < aduSize) {
            // The answer has begun: its transaction gets one full time-out
            // for the rest, so it ends even if the rest never comes.
            if (!(m_aduIncomplete && m_incompleteTId == tId) && isKnown && known->timer)
                known->timer->start();
            m_aduIncomplete = true;
            m_incompleteTId = tId;
            qCDebug(QT_MODBUS) << "(TCP client) PDU too short. Waiting for more data";
            return;
        }
        m_aduIncomplete = false;
        if (isKnown && known->timer)
            known->timer->stop();

        // The PDU follows its own size rule and may see the bytes behind this
        // ADU, but never more than were received.
        QModbusResponse response;
        {
            QBuffer device;
            device.setData(QByteArray::fromRawData(m_responseBuffer.constData() + HeaderSize,
                                                   m_responseBuffer.size() - HeaderSize));
            device.open(QIODevice::ReadOnly);
            QDataStream stream(&device);
            stream >> response;
        }
        qCDebug(QT_MODBUS) << "(TCP client) Received PDU:" << response.functionCode()
                           << response.data().toHex();

        m_responseBuffer.remove(0, aduSize);

        if (!isKnown) {
            qCDebug(QT_MODBUS) << "(TCP client) No pending request for response with given transaction ID, "
                                  "ignoring response message.";
            continue;
        }
        const QModbusClientPrivate::QueueElement element = m_transactionStore.value(tId);
        processQueueElement(response, element);
    }
}

void QModbusTcpClient::onConnected()
{
    qCDebug(QT_MODBUS) << "(TCP client) Connected to" << m_socket->peerAddress() << "on port"
                       << m_socket->peerPort();
    m_responseBuffer.clear();
    m_aduIncomplete = false;
    setState(ConnectedState);
}

void QModbusTcpClient::onDisconnected()
{
    qCDebug(QT_MODBUS) << "(TCP client) Connection closed.";
    setState(UnconnectedState);
    abortPendingTransactions();
}

void QModbusTcpClient::onSocketError(QAbstractSocket::SocketError)
{
    if (m_socket->state() == QAbstractSocket::UnconnectedState) {
        abortPendingTransactions();
        setState(UnconnectedState);
    }
    setError(QModbusClient::tr("TCP socket error (%1).").arg(m_socket->errorString()), ConnectionError);
}

void QModbusTcpClient::abortPendingTransactions()
{
    if (m_transactionStore.isEmpty())
        return;
    qCDebug(QT_MODBUS) << "(TCP client) Cleanup of pending requests";

    // Taken out first: abort handlers may delete replies, send requests or
    // close the device again.
    const auto pending = std::exchange(m_transactionStore, {});
    for (const auto &element : pending) {
        if (element.timer)
            element.timer->stop();
    }
    for (const auto &element : pending) {
        if (element.reply)
            element.reply->setError(ReplyAbortedError, QModbusClient::tr("Reply aborted due to connection closure."));
    }
}
