#pragma once

#include <QString>

// Our Modbus TCP client next to libmodbus's own client, both reading the
// same holding registers from one libmodbus server on loopback, one request
// at a time. libmodbus is an outside peer here only.
namespace PeerBench {

struct Result
{
    QString error;            // empty when both clients were measured
    int registers = 0;        // read by every request
    int rounds = 0;
    double ours = 0;          // reads per second (median of the rounds)
    double libmodbus = 0;     // reads per second (median of the rounds)
    double lowestRatio = 0;   // ours / libmodbus within one round
    double highestRatio = 0;
    double oursCpu = 0;       // processor microseconds per read of the client's
    double libmodbusCpu = 0;  // thread, user and system (median of the rounds)
};

// Each client gets `seconds` in all, in alternating rounds.
Result run(int registers, double seconds);

} // namespace PeerBench
