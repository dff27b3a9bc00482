#pragma once

#include <QHash>
#include <QObject>
#include <QTcpServer>

class QTcpSocket;
class SimInstrument;

// Modbus TCP front of the simulated instrument on 127.0.0.1.
class SimTcpServer : public QObject
{
    Q_OBJECT

public:
    explicit SimTcpServer(SimInstrument *instrument, QObject *parent = nullptr);
    ~SimTcpServer() override;

    bool listen(quint16 port = 0);
    quint16 port() const { return m_server.serverPort(); }
    void close();
    // Closes every open connection; the server goes on listening.
    void dropAll();
    int connectionCount() const { return m_buffers.size(); }

signals:
    void requestHandled();

private:
    void onNewConnection();
    void onReadyRead(QTcpSocket *socket);

    SimInstrument *m_instrument;
    QTcpServer m_server;
    QHash<QTcpSocket *, QByteArray> m_buffers;
};
