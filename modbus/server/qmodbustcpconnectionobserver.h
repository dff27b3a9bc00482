#pragma once

class QTcpSocket;

// Screens the connections a Modbus TCP server accepts.
class QModbusTcpConnectionObserver
{
public:
    virtual ~QModbusTcpConnectionObserver();
    // True keeps the new client; false closes it at once.
    virtual bool acceptNewConnection(QTcpSocket *newClient) = 0;
};
