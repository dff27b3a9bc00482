#pragma once

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>

// A Modbus TCP peer on 127.0.0.1 whose answers the test writes byte for byte.
// It keeps every request ADU it receives, cut by its MBAP length.
class ScriptedTcpServer : public QObject
{
    Q_OBJECT

public:
    explicit ScriptedTcpServer(QObject *parent = nullptr);

    quint16 port() const { return m_server.serverPort(); }
    int connections() const { return m_connections; }
    bool hasPeer() const { return m_peer && m_peer->state() == QAbstractSocket::ConnectedState; }
    const QList<QByteArray> &requests() const { return m_requests; }

    void send(const QByteArray &bytes);
    // Waits on the peer socket alone, without running the event loop: what
    // arrives meanwhile was sent without the sender's event loop turning.
    bool waitForRequests(int count, int msecs);
    // Orderly close of the current connection (FIN).
    void closePeer();

private:
    void onNewConnection();
    void onReadyRead();

    QTcpServer m_server;
    QPointer<QTcpSocket> m_peer;
    QByteArray m_buffer;
    QList<QByteArray> m_requests;
    int m_connections = 0;
};
