#pragma once

#include <QString>

// What polling costs: processor time (user + system) of this process per
// wall-clock second while InstantList polls the simulated instrument over
// loopback Modbus TCP at its own pace, next to an idle Qt event loop. The
// simulator runs in a child process, so its work is not counted.
namespace PollBench {

struct Result
{
    QString error;         // empty when both measures ran
    double idleSeconds = 0;
    double idleCpu = 0;    // processor seconds per wall-clock second
    double pollSeconds = 0;
    double pollCpu = 0;
    int cycles = 0;
};

// `simulatorArguments` start this program as the simulator (see serve()).
Result run(double seconds, const QStringList &simulatorArguments);

// The child's side: serves the demo instrument on 127.0.0.1, prints
// "tcp: 127.0.0.1:PORT" and runs until it is terminated.
int serve();

} // namespace PollBench
