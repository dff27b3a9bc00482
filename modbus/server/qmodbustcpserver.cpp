/*
 * Serves Modbus over TCP. open checks the address and port from the connection parameters, listens
 * through a QTcpServer and lets an acceptor hand each new socket to takeClient. takeClient asks
 * the optional observer whether to keep the socket, adds it to the private connections list and
 * attaches a ModbusTcpServerClient whose frame callback is answerFrame. answerFrame checks the
 * unit id, the busy flag and the data length, gets a response from processRequest, wraps it in an
 * MBAP header and sends it through sendNow. close stops accepting and asks each client to
 * disconnect; the disconnected handler removes the socket from the list and deletes it later.
 */
#include "qmodbustcpserver.h"

#include "modbus/qmodbuslogging.h"
#include "modbus/server/modbusserverframing.h"
#include "modbus/server/modbustcpserveracceptor.h"
#include "modbus/server/modbustcpserverclient.h"
#include "modbus/server/qmodbusserverhelpers_p.h"
#include "modbus/server/qmodbustcpserver_p.h"

#include <QHostAddress>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>

#include <utility>

#ifdef Q_OS_UNIX
#include <sys/socket.h>

#include <cerrno>
#endif

using namespace QModbusServerHelpers;

namespace {

// Reserved for serial lines by the protocol.
bool isSerialLineOnly(QModbusPdu::FunctionCode code)
{
    // These are refused in two places: processRequest answers them with IllegalFunction, and
    // answerFrame skips the length check for them, so a TCP client gets the same refusal whatever
    // its frame's length.
    switch (code) {
    case QModbusPdu::ReadExceptionStatus:
    case QModbusPdu::Diagnostics:
    case QModbusPdu::GetCommEventCounter:
    case QModbusPdu::GetCommEventLog:
    case QModbusPdu::ReportServerId:
        return true;
    default:
        return false;
    }
}

// Sends the answer at once. The client waits for it, and handing it to the
// socket's buffer would wait for a turn of the event loop and cost two
// wake-ups of it (the write notifier switched on and off again). What the
// system does not take at once goes through the buffer as usual.
bool sendNow(QTcpSocket *socket, const QByteArray &adu)
{
    // Counts the bytes the system took directly; whatever is left goes through QTcpSocket::write.
    qint64 sent = 0;
#ifdef Q_OS_UNIX
    // The direct path is used only when the socket's buffer is empty, since sending past queued
    // bytes would put this answer ahead of them in the stream.
    if (socket->bytesToWrite() == 0) {
        ssize_t n = -1;
        do {
            // MSG_NOSIGNAL keeps a vanished peer from raising SIGPIPE, and the call is repeated
            // when a signal interrupts it before it sends anything.
            n = ::send(int(socket->socketDescriptor()), adu.constData(), size_t(adu.size()), MSG_NOSIGNAL);
        } while (n < 0 && errno == EINTR);
        // A partial send leaves sent below the size. EAGAIN or EWOULDBLOCK mean the system buffer
        // is full, so sent stays zero and every byte falls to the buffered write; any other error
        // fails the send.
        if (n > 0)
            sent = n;
        else if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK)
            return false;
    }
#endif
    if (sent == adu.size())
        return true;
    // Outside Unix sent stays zero and everything takes the buffered path; for example, an 18-byte
    // ADU of which the system took 10 queues its last 8 bytes from offset 10.
    const qint64 rest = adu.size() - sent;
    // True only if the socket takes every remaining byte into its buffer.
    return socket->write(adu.constData() + sent, rest) == rest;
}

} // namespace

QModbusTcpConnectionObserver::~QModbusTcpConnectionObserver() = default;

QModbusTcpServer::QModbusTcpServer(QObject *parent)
    : QModbusServer(*new QModbusTcpServerPrivate, parent)
{
    setUp();
    // A server built this way answers unit id 0xFF; the constructor that takes a private object
    // does not set the address.
    setServerAddress(0xFF);
}

QModbusTcpServer::QModbusTcpServer(QModbusTcpServerPrivate &dd, QObject *parent)
    : QModbusServer(dd, parent)
{
    setUp();
}

void QModbusTcpServer::setUp()
{
    auto *d = d_func();
    // The listening server is a child of this object, so it exists from construction on and is
    // reused by every open and close.
    d->tcpServer = new QTcpServer(this);
}

QModbusTcpServer::~QModbusTcpServer()
{
    close();
    auto *d = d_func();
    // Clients still closing go now, while the handlers they would reach
    // still exist.
    const QList<QTcpSocket *> remaining = std::exchange(d->connections, {});
    // Signals are cut first so that deleting a socket does not run its disconnected handler, which
    // would edit connections and emit modbusClientDisconnected during destruction.
    for (QTcpSocket *socket : remaining) {
        disconnect(socket, nullptr, this, nullptr);
        delete socket;
    }
    disconnect(d->tcpServer, nullptr, this, nullptr);
}

QModbusTcpServerPrivate *QModbusTcpServer::d_func() const
{
    return static_cast<QModbusTcpServerPrivate *>(QModbusServer::d_func());
}

void QModbusTcpServer::installConnectionObserver(QModbusTcpConnectionObserver *observer)
{
    auto *d = d_func();
    // Installing the same observer again must not reach reset, which would delete the very object
    // the pointer keeps.
    if (d->observer.get() == observer)
        return;
    d->observer.reset(observer);
}

bool QModbusTcpServer::open()
{
    if (state() == ConnectedState)
        return true;
    auto *d = d_func();
    // A server that is still listening while its state is not connected refuses to open again.
    if (d->tcpServer->isListening())
        return false;

    QString host = connectionParameter(NetworkAddressParameter).toString().trimmed();
    // A bracketed IPv6 literal such as "[::1]" is reduced to "::1" before parsing.
    if (host.startsWith(QLatin1Char('[')) && host.endsWith(QLatin1Char(']')))
        host = host.mid(1, host.size() - 2);
    const QHostAddress address(host);
    bool portOk = false;
    const int port = connectionParameter(NetworkPortParameter).toInt(&portOk);
    // A host name rather than a literal address gives a null address and is rejected, as is a port
    // that is not a number or lies outside 1..65535, e.g. "0" or "70000".
    if (address.isNull() || !portOk || port <= 0 || port > 0xFFFF) {
        setError(tr("Invalid connection settings for TCP communication specified."), ConnectionError);
        qCWarning(QT_MODBUS) << "(TCP server) Invalid host:" << host << "or port:" << port;
        return false;
    }

    if (!d->tcpServer->listen(address, quint16(port))) {
        setError(d->tcpServer->errorString(), ConnectionError);
        return false;
    }
    // The acceptor is created on each successful open, only after listening has begun, and is
    // deleted again in close.
    d->acceptor = new ModbusTcpServerAcceptor(d->tcpServer, this);
    connect(d->acceptor, &ModbusTcpServerAcceptor::accepted, this, &QModbusTcpServer::takeClient);
    connect(d->acceptor, &ModbusTcpServerAcceptor::acceptFailed, this, &QModbusTcpServer::onAcceptError);
    setState(ConnectedState);
    return true;
}

void QModbusTcpServer::close()
{
    if (state() == UnconnectedState)
        return;
    auto *d = d_func();
    // Gone before the socket it watches.
    delete std::exchange(d->acceptor, nullptr);
    if (d->tcpServer->isListening())
        d->tcpServer->close();
    // An idle socket disconnects at once and leaves the list meanwhile.
    const QList<QTcpSocket *> clients = d->connections;
    // Iterates over a copy, because a disconnect that completes at once runs the disconnected
    // handler, which removes the socket from connections in the middle of the loop.
    for (QTcpSocket *socket : clients)
        socket->disconnectFromHost();
    setState(UnconnectedState);
}

QModbusResponse QModbusTcpServer::processRequest(const QModbusPdu &request)
{
    if (isSerialLineOnly(request.functionCode()))
        return QModbusExceptionResponse(request.functionCode(), QModbusExceptionResponse::IllegalFunction);
    return QModbusServer::processRequest(request);
}

void QModbusTcpServer::onAcceptError(const QString &reason)
{
    qCWarning(QT_MODBUS).noquote() << "(TCP server) Accept error:" << reason
                                   << "- new clients wait until a client leaves, at most"
                                   << ModbusTcpServerAcceptor::RetryIntervalMs << "ms at a time";
    // Only logs and records the error; the state stays ConnectedState.
    setError(reason, ConnectionError);
}

void QModbusTcpServer::takeClient(QTcpSocket *socket)
{
    auto *d = d_func();
    qCDebug(QT_MODBUS) << "(TCP server) Incoming socket from" << socket->peerAddress() << socket->peerName()
                       << socket->peerPort();
    // A rejected socket never enters connections and gets no handler or client wrapper; it is
    // closed and deleted later.
    if (d->observer && !d->observer->acceptNewConnection(socket)) {
        qCDebug(QT_MODBUS) << "(TCP server) Connection rejected by observer";
        socket->close();
        socket->deleteLater();
        return;
    }

    // Answers go out in one write each; no reason to hold them back.
    socket->setSocketOption(QAbstractSocket::LowDelayOption, 1);
    d->connections.append(socket);
    // Runs both when a peer leaves and when close calls disconnectFromHost; the socket is deleted
    // only later, after the signal's other receivers have run.
    connect(socket, &QTcpSocket::disconnected, this, [this, socket] {
        qCDebug(QT_MODBUS) << "(TCP server) Client disconnected";
        auto *d = d_func();
        d->connections.removeAll(socket);
        // Its descriptor is free for a client that waits.
        if (d->acceptor)
            d->acceptor->clientLeft();
        emit modbusClientDisconnected(socket);
        socket->deleteLater();
    });
    // The callback captures this server and the socket and routes each complete frame to
    // answerFrame.
    new ModbusTcpServerClient(socket, [this, socket](const ModbusServerFraming::TcpFrame &frame) {
        return answerFrame(socket, frame);
    });
}

bool QModbusTcpServer::answerFrame(QTcpSocket *socket, const ModbusServerFraming::TcpFrame &frame)
{
    auto *d = d_func();
    // processRequest can run code that deletes this server or the socket, so both are watched and
    // checked before they are used after it returns.
    const QPointer<QModbusTcpServer> server(this);
    const QPointer<QTcpSocket> client(socket);

    qCDebug(QT_MODBUS_LOW).noquote().nospace()
        << "(TCP server) Request MBPA: Transaction Id: 0x" << QString::number(frame.transactionId, 16)
        << " Protocol Id: 0x" << QString::number(frame.protocolId, 16) << " PDU bytes: 0x"
        << QString::number(frame.length, 16) << " Unit Id: 0x" << QString::number(frame.unitId, 16);
    // A frame without a PDU gets no answer; returning true tells the caller that the connection is
    // still usable.
    if (frame.status == ModbusServerFraming::TcpFrame::NoPdu) {
        qCDebug(QT_MODBUS) << "(TCP server) No PDU within the frame's length, dropping" << frame.size << "bytes";
        return true;
    }
    const QModbusRequest &request = frame.request;
    const quint8 unitId = frame.unitId;
    // Frames for another unit id get no answer at all, not even an exception.
    if (unitId != serverAddress()) {
        qCDebug(QT_MODBUS) << "(TCP server) Wrong server unit identifier address, expected" << serverAddress()
                           << "got" << unitId;
        return true;
    }
    qCDebug(QT_MODBUS) << "(TCP server) Request PDU:" << request;

    // A function this server does not serve is refused as such whatever its
    // frame's length; only for one it serves is a frame that its data does
    // not fill a bad value.
    const bool served = !isSerialLineOnly(request.functionCode()) && d->servesFunction(request);
    // Example: a served request whose frame carries 6 data bytes where calculateDataSize expects 4
    // gets IllegalDataValue; an unserved one gets -1 here and skips the check.
    const int expected = served ? QModbusRequest::calculateDataSize(request) : -1;
    QModbusResponse response;
    // With DeviceBusy at 0xFFFF, each request is counted and answered with ServerDeviceBusy before
    // any length check or processing.
    if (d->option16(DeviceBusy) == 0xFFFF) {
        d->incrementCounter(QModbusServerPrivate::ServerBusy);
        response = exception(request, QModbusExceptionResponse::ServerDeviceBusy);
    } else if (expected >= 0 && expected != request.dataSize()) {
        qCDebug(QT_MODBUS) << "(TCP server) The request does not fill its frame's length.";
        response = exception(request, QModbusExceptionResponse::IllegalDataValue);
    } else {
        response = processRequest(request);
        // If the server was deleted during processing, nothing here may be touched any more, and
        // false stops the caller.
        if (!server)
            return false;
    }
    // The 16-bit MBAP length counts the unit id and function code besides the data, so data above
    // 65533 bytes cannot be framed and is replaced by a ServerDeviceFailure exception.
    if (response.dataSize() > 0xFFFF - 2)
        response = exception(request, QModbusExceptionResponse::ServerDeviceFailure);
    qCDebug(QT_MODBUS) << "(TCP server) Response PDU:" << response;

    // The socket may have closed or been deleted during processing; false tells the caller that it
    // is gone.
    if (!client || !client->isOpen()) {
        qCDebug(QT_MODBUS) << "(TCP server) Requesting socket has closed.";
        setError(tr("Requesting socket is closed"), WriteError);
        return false;
    }

    // The transaction and protocol ids are echoed from the request, and the length covers the unit
    // id plus the PDU, so a 5-byte PDU gives 6. All words are big-endian.
    QByteArray adu;
    adu.reserve(ModbusServerFraming::MbapHeaderSize + response.size());
    appendWord(adu, frame.transactionId);
    appendWord(adu, frame.protocolId);
    appendWord(adu, quint16(response.size() + 1));
    adu.append(char(unitId));
    adu.append(char(response.rawFunctionCode()));
    adu.append(response.data());
    // A failed send only records WriteError; true is still returned because the socket is open.
    if (!sendNow(client, adu)) {
        qCDebug(QT_MODBUS) << "(TCP server) Cannot write requested response to socket.";
        setError(tr("Could not write response to client"), WriteError);
    }
    return true;
}
