#include "ScriptedTcpServer.h"

#include <QElapsedTimer>
#include <QHostAddress>

ScriptedTcpServer::ScriptedTcpServer(QObject *parent)
    : QObject(parent)
{
    connect(&m_server, &QTcpServer::newConnection, this, &ScriptedTcpServer::onNewConnection);
    m_server.listen(QHostAddress::LocalHost, 0);
}

void ScriptedTcpServer::send(const QByteArray &bytes)
{
    if (!m_peer)
        return;
    m_peer->write(bytes);
    m_peer->flush();
}

bool ScriptedTcpServer::waitForRequests(int count, int msecs)
{
    QElapsedTimer clock;
    clock.start();
    while (m_peer && m_requests.size() < count && clock.elapsed() < msecs) {
        // Its readyRead, emitted from within, cuts the requests.
        m_peer->waitForReadyRead(int(qMax<qint64>(1, msecs - clock.elapsed())));
    }
    return m_requests.size() >= count;
}

void ScriptedTcpServer::closePeer()
{
    if (m_peer)
        m_peer->disconnectFromHost();
}

void ScriptedTcpServer::onNewConnection()
{
    while (QTcpSocket *socket = m_server.nextPendingConnection()) {
        ++m_connections;
        // The earlier peer is released and the buffer cleared, so half a request from the old link
        // never joins bytes from the new one.
        if (m_peer)
            m_peer->deleteLater();
        m_peer = socket;
        m_buffer.clear();
        connect(socket, &QIODevice::readyRead, this, &ScriptedTcpServer::onReadyRead);
    }
}

void ScriptedTcpServer::onReadyRead()
{
    auto *socket = qobject_cast<QTcpSocket *>(sender());
    if (socket != m_peer)
        return;
    m_buffer += socket->readAll();
    int offset = 0;
    while (m_buffer.size() - offset >= 6) {
        // Bytes 4 and 5 hold the big-endian MBAP length, which counts what follows the first six
        // bytes: a length of 6 makes a 12-byte ADU.
        const int length = quint8(m_buffer.at(offset + 4)) << 8 | quint8(m_buffer.at(offset + 5));
        const int size = 6 + length;
        if (m_buffer.size() - offset < size)
            break;
        m_requests.append(m_buffer.mid(offset, size));
        offset += size;
    }
    // A partial ADU stays buffered until the next read completes it.
    m_buffer.remove(0, offset);
}
