/*
 * Compares our Modbus TCP client with a libmodbus client, both reading the same holding registers
 * from a LibmodbusServer on loopback. run connects both clients and warms each up for 50 ms. It
 * then alternates seven rounds of seconds/7 each. oursRate drives our client through requestLoop
 * in the event loop, while libmodbusRate makes blocking reads in a plain loop. measure turns each
 * round into reads per second and client-thread processor time per read, and run reports the
 * medians and the spread of the per-round ratios.
 */
#include "PeerBench.h"
#include "LibmodbusServer.h"
#include "Median.h"
#include "RequestLoop.h"

#include "modbus/qmodbustcpclient.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>
#include <QVector>

#include <modbus.h>

#include <sys/resource.h>

#include <algorithm>
#include <cerrno>
#include <functional>
#include <vector>

namespace {

constexpr int ServerAddress = 1;
// The round count is odd, so median takes the true middle, and nonzero, so the ratios that
// min_element and max_element read are never empty.
constexpr int Rounds = 7;

// Processor time (user and system) of the calling thread, in microseconds.
double threadCpuMicroseconds()
{
    // Sums user and system time of this thread only, scaling seconds to microseconds;
    // RUSAGE_THREAD is Linux-specific.
    rusage usage{};
    getrusage(RUSAGE_THREAD, &usage);
    return (usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1e6 + usage.ru_utime.tv_usec + usage.ru_stime.tv_usec;
}

struct Measure
{
    double perSecond = 0;
    double cpuPerRead = 0; // microseconds of the client's thread
};

// For example, 500 good reads in 250 ms give 2000 per second. Zero elapsed time or zero reads give
// 0 instead of a division by zero. cpuStart must be read on the same thread at the start of the
// round.
Measure measure(int done, qint64 elapsedMs, double cpuStart)
{
    Measure m;
    m.perSecond = elapsedMs > 0 ? done / (elapsedMs / 1000.0) : 0;
    m.cpuPerRead = done > 0 ? (threadCpuMicroseconds() - cpuStart) / done : 0;
    return m;
}

// A read counts only if it has exactly `registers` values and each one equals 0x1100 plus its
// index, so a short or wrong answer is not scored.
bool expected(const QVector<quint16> &values, int registers)
{
    if (values.size() != registers)
        return false;
    for (int i = 0; i < registers; ++i) {
        if (values.at(i) != 0x1100 + i)
            return false;
    }
    return true;
}

// One request after the other, each sent from the handler of the answer
// before it; good reads per second.
Measure oursRate(QModbusClient *client, int registers, double seconds)
{
    const QModbusDataUnit unit(QModbusDataUnit::HoldingRegisters, 0, quint16(registers));
    const double cpuStart = threadCpuMicroseconds();
    qint64 elapsedMs = 0;
    const int done = requestLoop([&] { return client->sendReadRequest(unit, ServerAddress); },
                                 [&](const QModbusReply *reply) { return expected(reply->result().values(), registers); },
                                 seconds, &elapsedMs);
    return measure(done, elapsedMs, cpuStart);
}

Measure libmodbusRate(modbus_t *context, int registers, double seconds)
{
    std::vector<uint16_t> values(size_t(registers), 0);
    const double cpuStart = threadCpuMicroseconds();
    QElapsedTimer clock;
    clock.start();
    int done = 0;
    // No event loop runs here: each read blocks until its answer or the two-second timeout set in
    // run, and the first failed read ends the round early.
    while (clock.elapsed() < seconds * 1000) {
        if (modbus_read_registers(context, 0, registers, values.data()) != registers)
            break;
        if (expected(QVector<quint16>(values.cbegin(), values.cend()), registers))
            ++done;
    }
    return measure(done, clock.elapsed(), cpuStart);
}

bool waitFor(QModbusDevice *device, QModbusDevice::State state)
{
    QElapsedTimer clock;
    clock.start();
    // Lets the event loop deliver socket events for up to 50 ms per pass and 5 s in all.
    while (device->state() != state && clock.elapsed() < 5000)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    return device->state() == state;
}

} // namespace

PeerBench::Result PeerBench::run(int registers, double seconds)
{
    Result result;
    result.registers = registers;
    LibmodbusServer server(registers);
    result.error = server.error();
    if (!result.error.isEmpty())
        return result;

    QModbusTcpClient ours;
    ours.setTimeout(2000);
    ours.setConnectionParameter(QModbusDevice::NetworkAddressParameter, QStringLiteral("127.0.0.1"));
    ours.setConnectionParameter(QModbusDevice::NetworkPortParameter, server.port());
    if (!ours.connectDevice() || !waitFor(&ours, QModbusDevice::ConnectedState)) {
        result.error = QStringLiteral("our client cannot connect: %1").arg(ours.errorString());
        return result;
    }

    modbus_t *theirs = modbus_new_tcp("127.0.0.1", server.port());
    if (!theirs || modbus_set_slave(theirs, ServerAddress) != 0 || modbus_connect(theirs) != 0) {
        result.error = QStringLiteral("libmodbus client cannot connect: %1")
                           .arg(QString::fromLocal8Bit(modbus_strerror(errno)));
        if (theirs)
            modbus_free(theirs);
        return result;
    }
    modbus_set_response_timeout(theirs, 2, 0);

    // A short warm-up of both, then alternating rounds so that both see the
    // same machine load.
    oursRate(&ours, registers, 0.05);
    libmodbusRate(theirs, registers, 0.05);
    QVector<double> oursRates;
    QVector<double> theirRates;
    QVector<double> oursCpu;
    QVector<double> theirCpu;
    QVector<double> ratios;
    for (int round = 0; round < Rounds; ++round) {
        const Measure a = oursRate(&ours, registers, seconds / Rounds);
        const Measure b = libmodbusRate(theirs, registers, seconds / Rounds);
        oursRates.append(a.perSecond);
        theirRates.append(b.perSecond);
        oursCpu.append(a.cpuPerRead);
        theirCpu.append(b.cpuPerRead);
        // Each ratio comes from one round, in which both clients shared the same load; a round in
        // which libmodbus got nothing records 0.
        ratios.append(b.perSecond > 0 ? a.perSecond / b.perSecond : 0);
    }
    result.rounds = Rounds;
    result.ours = median(oursRates);
    result.libmodbus = median(theirRates);
    result.oursCpu = median(oursCpu);
    result.libmodbusCpu = median(theirCpu);
    result.lowestRatio = *std::min_element(ratios.begin(), ratios.end());
    result.highestRatio = *std::max_element(ratios.begin(), ratios.end());
    // A median of zero means a client had no good reads in at least four of the seven rounds.
    if (result.ours <= 0 || result.libmodbus <= 0)
        result.error = QStringLiteral("a client got no answers");

    modbus_close(theirs);
    modbus_free(theirs);
    ours.disconnectDevice();
    waitFor(&ours, QModbusDevice::UnconnectedState);
    return result;
}
