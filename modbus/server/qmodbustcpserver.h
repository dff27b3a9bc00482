#pragma once

#include "modbus/server/qmodbusserver.h"
#include "modbus/server/qmodbustcpconnectionobserver.h"

class QModbusTcpServerPrivate;
class QTcpSocket;

namespace ModbusServerFraming {
struct TcpFrame;
}

// Modbus TCP server: listens on one address and port, reads MBAP frames from
// every client on its own buffer and answers each on the same connection.
class QModbusTcpServer : public QModbusServer
{
    Q_OBJECT

public:
    explicit QModbusTcpServer(QObject *parent = nullptr);
    ~QModbusTcpServer() override;

    // Takes ownership; replaces (and deletes) an earlier observer, null
    // removes it.
    void installConnectionObserver(QModbusTcpConnectionObserver *observer);

signals:
    void modbusClientDisconnected(QTcpSocket *modbusClient);

protected:
    QModbusTcpServer(QModbusTcpServerPrivate &dd, QObject *parent = nullptr);

    bool open() override;
    void close() override;
    QModbusResponse processRequest(const QModbusPdu &request) override;

    QModbusTcpServerPrivate *d_func() const;

private:
    void setUp();
    void onAcceptError(const QString &reason);
    // A new client: screened, then served.
    void takeClient(QTcpSocket *socket);
    // Answers one frame of a client; false when its socket has closed.
    bool answerFrame(QTcpSocket *socket, const ModbusServerFraming::TcpFrame &frame);
};
