/*
 * Serves the simulated instrument over Modbus TCP on the loopback address. Each accepted socket
 * gets its own buffer in m_buffers, which also serves as the list of live connections. onReadyRead
 * cuts MBAP frames from that buffer and passes each PDU to SimInstrument::handle. It then answers
 * under the request's header, or drops the link when the outcome asks for it.
 */
#include "SimTcpServer.h"

#include "SimInstrument.h"

#include <QTcpSocket>
#include <QTimer>

SimTcpServer::SimTcpServer(SimInstrument *instrument, QObject *parent)
    : QObject(parent), m_instrument(instrument)
{
    connect(&m_server, &QTcpServer::newConnection, this, &SimTcpServer::onNewConnection);
}

SimTcpServer::~SimTcpServer()
{
    // The sockets are the server's children and outlive the buffer table.
    close();
}

bool SimTcpServer::listen(quint16 port)
{
    // Port 0 lets the system pick a free port, which port() then reports.
    return m_server.listen(QHostAddress::LocalHost, port);
}

void SimTcpServer::close()
{
    m_server.close();
    dropAll();
}

void SimTcpServer::dropAll()
{
    const QList<QTcpSocket *> sockets = m_buffers.keys();
    // Cleared before abort, so the disconnected handler finds no entry and does not delete the
    // socket a second time.
    m_buffers.clear();
    for (QTcpSocket *socket : sockets) {
        socket->abort();
        socket->deleteLater();
    }
}

void SimTcpServer::onNewConnection()
{
    while (QTcpSocket *socket = m_server.nextPendingConnection()) {
        m_buffers.insert(socket, QByteArray());
        connect(socket, &QTcpSocket::readyRead, this, [this, socket] { onReadyRead(socket); });
        connect(socket, &QTcpSocket::disconnected, this, [this, socket] {
            if (m_buffers.remove(socket))
                socket->deleteLater();
        });
    }
}

void SimTcpServer::onReadyRead(QTcpSocket *socket)
{
    // A socket that has already been dropped may still report data.
    if (!m_buffers.contains(socket))
        return;
    QByteArray &buffer = m_buffers[socket];
    buffer += socket->readAll();
    while (buffer.size() >= 7) {
        // The MBAP length is big-endian and counts the unit id plus the PDU, so a whole frame is 6
        // + length bytes.
        const int length = quint8(buffer.at(4)) << 8 | quint8(buffer.at(5));
        if (length < 2) { // no unit id and code: nothing sane follows
            buffer.clear();
            return;
        }
        const int aduSize = 6 + length;
        if (buffer.size() < aduSize)
            return;
        const QByteArray adu = buffer.left(aduSize);
        buffer.remove(0, aduSize);

        const QModbusRequest request(QModbusPdu::FunctionCode(quint8(adu.at(7))), adu.mid(8));
        const SimInstrument::Outcome outcome = m_instrument->handle(request);
        if (outcome.dropConnection) {
            // Removed before abort so the disconnected handler skips it. The buffer reference is
            // dead after this, hence the return.
            m_buffers.remove(socket);
            socket->abort();
            socket->deleteLater();
            emit requestHandled();
            return;
        }
        if (outcome.response) {
            const QByteArray pdu = QByteArray(1, char(outcome.response->rawFunctionCode())) + outcome.response->data();
            // Copies the transaction and protocol ids, sets the length to the PDU plus the unit
            // id, and echoes the unit id.
            QByteArray answer = adu.left(4);
            const int answerLength = pdu.size() + 1;
            answer.append(char(answerLength >> 8));
            answer.append(char(answerLength & 0xFF));
            answer.append(adu.at(6));
            answer.append(pdu);
            // The socket is the timer's context, so a delayed answer is dropped together with its
            // socket.
            if (outcome.delayMs > 0)
                QTimer::singleShot(outcome.delayMs, socket, [socket, answer] { socket->write(answer); });
            else
                socket->write(answer);
        }
        emit requestHandled();
    }
}
