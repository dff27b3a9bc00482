#pragma once

#include "modbus/server/qmodbusserver.h"
#include "modbus/server/qmodbusserver_p.h"

// A server without transport: the test hands it request PDUs itself. Opening
// fails on demand, for the restart of the diagnostics.
class TestServer : public QModbusServer
{
public:
    using QModbusServer::processRequest;
    using QModbusServer::readData;
    using QModbusServer::writeData;

    QModbusServerPrivate *d() const { return d_func(); }

    bool failOpen = false;
    int opens = 0;
    int closes = 0;

protected:
    bool open() override
    {
        ++opens;
        if (failOpen)
            return false;
        setState(ConnectedState);
        return true;
    }
    void close() override
    {
        ++closes;
        setState(UnconnectedState);
    }
};
