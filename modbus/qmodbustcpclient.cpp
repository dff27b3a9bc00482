#include "qmodbustcpclient.h"

#include "modbus/appendavailable.h"
#include "modbus/qmodbuslogging.h"

#include <QHostAddress>
#include <QTcpSocket>
#include <QUrl>
#include <QVarLengthArray>

#ifdef Q_OS_WIN
#include <winsock2.h>
#else
#include <cerrno>
#include <sys/socket.h>
#endif

#include <algorithm>
#include <climits>
#include <utility>

namespace {

quint16 bigEndian16(const QByteArray &bytes, int offset)
{
    return quint16(quint8(bytes.at(offset)) << 8 | quint8(bytes.at(offset + 1)));
}

void putBigEndian16(char *bytes, quint16 value)
{
    bytes[0] = char(value >> 8);
    bytes[1] = char(value & 0xFF);
}

// Room for the longest answer without growing the buffer.
constexpr int ResponseBufferCapacity = 2048;

// The store is swept of orphans no sooner than at this size.
constexpr int SmallestSweep = 16;

// The bytes the system takes at once from a non-blocking socket; 0 when it
// takes none (full, or the link has failed: the socket's own write reports
// that).
qint64 sendNow(qintptr descriptor, const char *data, qint64 size)
{
#ifdef Q_OS_WIN
    const int sent = ::send(SOCKET(descriptor), data, int(qMin<qint64>(size, INT_MAX)), 0);
    return sent > 0 ? sent : 0;
#else
    ssize_t sent = -1;
    do {
        sent = ::send(int(descriptor), data, size_t(size), MSG_NOSIGNAL | MSG_DONTWAIT);
    } while (sent < 0 && errno == EINTR);
    return sent > 0 ? sent : 0;
#endif
}

} // namespace

QModbusTcpClient::QModbusTcpClient(QObject *parent)
    : QModbusClient(parent), m_socket(new QTcpSocket(this))
{
    connect(m_socket, &QAbstractSocket::connected, this, &QModbusTcpClient::onConnected);
    connect(m_socket, &QAbstractSocket::disconnected, this, &QModbusTcpClient::onDisconnected);
    connect(m_socket, &QAbstractSocket::errorOccurred, this, &QModbusTcpClient::onSocketError);
    connect(m_socket, &QIODevice::readyRead, this, &QModbusTcpClient::onReadyRead);
    connect(this, &QModbusClient::timeoutChanged, this, &QModbusTcpClient::onTimeoutChanged);
    m_responseTimer.setSingleShot(true);
    m_responseTimer.setTimerType(Qt::PreciseTimer);
    connect(&m_responseTimer, &QTimer::timeout, this, &QModbusTcpClient::onResponseTimer);
    m_clock.start();
    // Reserved, the buffer keeps its memory when it runs empty.
    m_responseBuffer.reserve(ResponseBufferCapacity);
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

qint64 QModbusTcpClient::writeToSocket(const char *data, qint64 size)
{
    // Qt's socket would hand the bytes over only when the event loop next
    // turns, arming and disarming a write notifier on the way. While it holds
    // nothing unsent they go straight to the system; what is left (if the
    // system's buffer is full or the link has failed) goes through the socket,
    // in order, and the socket reports any failure as before.
    qint64 sent = 0;
    if (m_socket->bytesToWrite() == 0 && m_socket->state() == QAbstractSocket::ConnectedState
        && m_socket->socketDescriptor() != -1) {
        sent = sendNow(m_socket->socketDescriptor(), data, size);
    }
    if (sent == size)
        return size;
    const qint64 written = m_socket->write(data + sent, size - sent);
    return written < 0 ? -1 : sent + written;
}

bool QModbusTcpClient::writeAdu(quint16 tId, const QModbusRequest &request, int serverAddress)
{
    const QByteArray data = request.data();
    QVarLengthArray<char, HeaderSize + 1 + QModbusPdu::MaxPelkDataSize> adu(HeaderSize + 1 + data.size());
    putBigEndian16(adu.data(), tId);
    putBigEndian16(adu.data() + 2, 0); // protocol id
    putBigEndian16(adu.data() + 4, quint16(data.size() + 2));
    adu[6] = char(serverAddress & 0xFF);
    adu[7] = char(request.rawFunctionCode() & 0xFF);
    std::copy(data.cbegin(), data.cend(), adu.begin() + HeaderSize + 1);

    const qint64 written = writeToSocket(adu.constData(), adu.size());
    if (written == -1 || written < adu.size()) {
        qCDebug(QT_MODBUS) << "(TCP client) Cannot write request to socket.";
        setError(tr("Could not write request to socket."), WriteError);
        return false;
    }
    qCDebug(QT_MODBUS_LOW) << "(TCP client) Sent TCP ADU:" << QByteArray(adu.constData(), adu.size()).toHex();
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
    reply->addCopySent();
    QModbusClientPrivate::QueueElement element(reply, request, unit, numberOfRetries());
    startResponseTime(element);
    // Swept here rather than as each reply is destroyed: no connection to
    // make and break per request, and the store stays bounded even if a
    // caller disconnects every signal of its replies.
    if (m_transactionStore.size() >= qMax(SmallestSweep, m_sweepAt))
        dropOrphans();
    m_transactionStore.insert(tId, element);

    ++m_transactionId;
    return reply;
}

void QModbusTcpClient::startResponseTime(QModbusClientPrivate::QueueElement &element)
{
    element.deadline = m_clock.elapsed() + timeout();
    // A deadline later than the armed one, as while requests follow one
    // another, is reached by arming again when the timer fires.
    if (!m_responseTimer.isActive() || element.deadline < m_armedDeadline) {
        m_armedDeadline = element.deadline;
        m_responseTimer.start(timeout());
    }
}

void QModbusTcpClient::armResponseTimer()
{
    qint64 earliest = -1;
    for (const auto &element : qAsConst(m_transactionStore)) {
        if (element.deadline >= 0 && (earliest < 0 || element.deadline < earliest))
            earliest = element.deadline;
    }
    if (earliest < 0) {
        m_responseTimer.stop();
        return;
    }
    m_armedDeadline = earliest;
    m_responseTimer.start(int(qBound<qint64>(0, earliest - m_clock.elapsed(), INT_MAX)));
}

void QModbusTcpClient::onResponseTimer()
{
    const qint64 now = m_clock.elapsed();
    // Armed again first: a reply handler below may run an event loop, in
    // which the other transactions' time must still run out.
    armResponseTimer();
    for (;;) {
        // Searched afresh each time: the handlers may change the store.
        const auto expired = std::find_if(m_transactionStore.cbegin(), m_transactionStore.cend(),
                                          [now](const QModbusClientPrivate::QueueElement &element) {
                                              return element.deadline >= 0 && element.deadline <= now;
                                          });
        if (expired == m_transactionStore.cend())
            break;
        onResponseTimeout(expired.key());
    }
    armResponseTimer();
}

void QModbusTcpClient::onTimeoutChanged(int newTimeout)
{
    // A running response time starts over with the new length.
    const qint64 deadline = m_clock.elapsed() + newTimeout;
    for (auto &element : m_transactionStore) {
        if (element.deadline >= 0)
            element.deadline = deadline;
    }
    armResponseTimer();
}

void QModbusTcpClient::dropOrphans()
{
    for (auto it = m_transactionStore.begin(); it != m_transactionStore.end();) {
        if (it->reply)
            ++it;
        else
            it = m_transactionStore.erase(it);
    }
    m_sweepAt = 2 * m_transactionStore.size();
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
        element.reply->addCopySent();
        startResponseTime(element);
        m_transactionStore.insert(tId, element);
        qCDebug(QT_MODBUS) << "(TCP client) Resend request with tId:" << Qt::hex << tId;
        return;
    }

    qCDebug(QT_MODBUS) << "(TCP client) Timeout of request with tId:" << Qt::hex << tId;
    element.reply->setError(TimeoutError, QModbusClient::tr("Request timeout."));
}

void QModbusTcpClient::onReadyRead()
{
    appendAvailable(m_socket, m_responseBuffer);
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

        auto known = m_transactionStore.find(tId);
        if (known != m_transactionStore.end() && !known->reply) {
            m_transactionStore.erase(known);
            known = m_transactionStore.end();
        }
        const bool isKnown = known != m_transactionStore.end();
        const int aduSize = HeaderSize + length - 1;
        if (m_responseBuffer.size() < aduSize) {
            // The answer has begun: its transaction gets one full time-out
            // for the rest, so it ends even if the rest never comes.
            if (!(m_aduIncomplete && m_incompleteTId == tId) && isKnown)
                startResponseTime(*known);
            m_aduIncomplete = true;
            m_incompleteTId = tId;
            qCDebug(QT_MODBUS) << "(TCP client) PDU too short. Waiting for more data";
            return;
        }
        m_aduIncomplete = false;
        if (isKnown)
            known->deadline = -1;

        // The PDU follows its own size rule and may see the bytes behind this
        // ADU, but never more than were received.
        QModbusResponse response;
        readResponsePdu(m_responseBuffer.constData() + HeaderSize, m_responseBuffer.size() - HeaderSize, response);
        qCDebug(QT_MODBUS) << "(TCP client) Received PDU:" << response.functionCode()
                           << response.data().toHex();

        m_responseBuffer.remove(0, aduSize);

        if (!isKnown) {
            qCDebug(QT_MODBUS) << "(TCP client) No pending request for response with given transaction ID, "
                                  "ignoring response message.";
            continue;
        }
        // A copy: the handlers may change the store.
        const QModbusClientPrivate::QueueElement element = *known;
        processQueueElement(response, element);
    }
}

void QModbusTcpClient::onConnected()
{
    qCDebug(QT_MODBUS) << "(TCP client) Connected to" << m_socket->peerAddress() << "on port"
                       << m_socket->peerPort();
    // A small request goes out at once, not held back until the one before
    // it is acknowledged.
    m_socket->setSocketOption(QAbstractSocket::LowDelayOption, 1);
    m_responseBuffer.resize(0);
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
    m_responseTimer.stop();
    for (const auto &element : pending) {
        if (element.reply)
            element.reply->setError(ReplyAbortedError, QModbusClient::tr("Reply aborted due to connection closure."));
    }
}
