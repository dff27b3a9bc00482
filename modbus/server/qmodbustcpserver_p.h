/*
 * Holds the TCP server's private state: the listening QTcpServer, the acceptor, which lives only
 * from a successful open until close, the sockets of kept clients, and the observer it owns.
 */
#pragma once

#include "modbus/server/qmodbusserver_p.h"
#include "modbus/server/qmodbustcpconnectionobserver.h"

#include <QList>

#include <memory>

class ModbusTcpServerAcceptor;
class QTcpServer;
class QTcpSocket;

class QModbusTcpServerPrivate : public QModbusServerPrivate
{
public:
    QTcpServer *tcpServer = nullptr;
    // Takes the clients while listening, where the system allows.
    ModbusTcpServerAcceptor *acceptor = nullptr;
    QList<QTcpSocket *> connections;
    std::unique_ptr<QModbusTcpConnectionObserver> observer;
};
