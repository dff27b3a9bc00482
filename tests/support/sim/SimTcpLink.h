#pragma once

#include "link/Worker.h"
#include "modbus/qmodbustcpclient.h"
#include "tests/support/sim/SimTcpServer.h"

#include <QTest>

class SimInstrument;

// The simulated instrument behind Modbus TCP on 127.0.0.1, and the
// program's own client and worker talking to it at address 10. For tests
// only (it waits the way QTest does), so it lives in this header rather
// than in the simulator's library.
struct SimTcpLink
{
    explicit SimTcpLink(SimInstrument *instrument) : server(instrument) {}

    // Listens, points the client at the server with the given answer
    // time-out and connects it; false when any step fails.
    bool open(int timeoutMs)
    {
        if (!server.listen())
            return false;
        client.setConnectionParameter(QModbusDevice::NetworkAddressParameter, "127.0.0.1");
        client.setConnectionParameter(QModbusDevice::NetworkPortParameter, server.port());
        client.setTimeout(timeoutMs);
        worker.init(&client, 10);
        return connectClient();
    }

    // Connects the client again where it has lost the server and waits for
    // it; true at once when it is connected.
    bool connectClient()
    {
        if (client.state() == QModbusDevice::ConnectedState)
            return true;
        if (client.state() == QModbusDevice::UnconnectedState && !client.connectDevice())
            return false;
        return QTest::qWaitFor([this] { return client.state() == QModbusDevice::ConnectedState; }, 5000);
    }

    SimTcpServer server;
    QModbusTcpClient client;
    Worker worker;
};
