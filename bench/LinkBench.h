#pragma once

#include <QString>

// Round trips of function 65 frames through the Modbus stack against an
// echoing peer, next to a bare ping-pong of the same bytes, over loopback TCP
// and over a pseudo-terminal.
namespace LinkBench {

struct Result
{
    QString link;
    int dataBytes = 0;
    double stackPerSecond = 0;
    double rawPerSecond = 0; // blocking reads and writes, no event loop
    double qtPerSecond = 0;  // a bare Qt socket or serial port in an event loop
};

Result tcp(int dataBytes, double seconds);
Result rtu(int dataBytes, double seconds);

} // namespace LinkBench
