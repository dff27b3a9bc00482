#pragma once

#include <QString>

// One client writes a burst of pipelined read requests (12 bytes each) in a
// single write and reads the answers in a thread of its own, while a second
// client sends one request at a time and waits for each answer. Measured on
// our QModbusTcpServer and on libmodbus's own server (one select loop over
// both clients): how long the burst takes to be answered whole, and the
// longest the second client waits for one answer meanwhile.
namespace ServerBurstBench {

struct Side
{
    double burstSeconds = 0;  // first byte written to last answer read
    double longestWaitMs = 0; // of the second client
    int waits = 0;            // answers the second client got meanwhile
    bool ok = false;          // every answer came, in order
};

struct Result
{
    QString error;
    int requests = 0;
    double megabytes = 0;
    Side ours;
    Side libmodbus;
};

Result run(int requests);

} // namespace ServerBurstBench
