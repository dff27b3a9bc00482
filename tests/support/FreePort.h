#pragma once

#include <QHostAddress>
#include <QTcpServer>

// A TCP port on the loopback that was free a moment ago, for a server that
// another program or object is to open.
inline quint16 freePort()
{
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    return probe.serverPort();
}
