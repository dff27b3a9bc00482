#pragma once

// Requests per second that one libmodbus TCP client, in its own thread with
// blocking calls (read 10 registers, read 125, write 123, in turn), gets from
// our QModbusTcpServer and from libmodbus's own server.
namespace ServerBench {

struct Result
{
    double oursPerSecond = 0;
    double libmodbusPerSecond = 0;
    int failures = 0; // requests the client saw fail, both runs
};

Result run(double seconds);

} // namespace ServerBench
