/*
 * Measures this process's processor time per wall-clock second, first for an idle event loop and
 * then while InstantList polls a simulator over loopback Modbus TCP. The simulator is this same
 * executable, started as a child with the given arguments; in the child, serve() listens and
 * prints its port, and startSimulator reads that line. run then wires InstantList to a Worker on a
 * QModbusTcpClient and restarts the list from each end of a load.
 */
#include "PollBench.h"

#include "device/InstantList.h"
#include "link/ModbusPelkPdu.h"
#include "link/Worker.h"
#include "modbus/qmodbustcpclient.h"
#include "tests/support/sim/SimInstrument.h"
#include "tests/support/sim/SimTcpServer.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QProcess>
#include <QTimer>

#include <sys/resource.h>

#include <cstdio>

namespace {

// Counts the whole process's user plus system time, so the client, the worker and the event loop
// all count, but the child does not.
double cpuSeconds()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    const auto seconds = [](const timeval &tv) { return double(tv.tv_sec) + double(tv.tv_usec) / 1e6; };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

// Runs the event loop until `done` holds or `timeoutMs` passes.
template <typename Done>
bool spinUntil(Done done, int timeoutMs)
{
    QElapsedTimer clock;
    clock.start();
    // Each pass runs a fresh event loop for at most 10 ms, so `done` is checked about every 10 ms.
    while (!done() && clock.elapsed() < timeoutMs) {
        QEventLoop loop;
        QTimer::singleShot(10, &loop, &QEventLoop::quit);
        loop.exec();
    }
    return done();
}

// Starts the simulator child and reads the port it serves on; 0 on failure.
quint16 startSimulator(QProcess &process, const QStringList &arguments)
{
    process.setProgram(QCoreApplication::applicationFilePath());
    process.setArguments(arguments);
    process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process.start();
    if (!process.waitForStarted(5000))
        return 0;
    QByteArray line;
    QElapsedTimer clock;
    clock.start();
    // Collects output until a full line arrives or 5 s pass; serve() prints and flushes the port
    // line straight after it starts listening.
    while (!line.contains('\n') && clock.elapsed() < 5000) {
        if (process.waitForReadyRead(500))
            line += process.readAllStandardOutput();
    }
    const QByteArray prefix = "tcp: 127.0.0.1:";
    if (!line.startsWith(prefix))
        return 0;
    // A line ending in 40123 gives 40123; text that does not parse gives 0, which is the failure
    // value.
    return quint16(line.mid(prefix.size()).trimmed().toUInt());
}

void stopSimulator(QProcess &process)
{
    if (process.state() == QProcess::NotRunning)
        return;
    // Asks the child to end first, and kills it only if it has not finished within 3 s.
    process.terminate();
    if (!process.waitForFinished(3000)) {
        process.kill();
        process.waitForFinished(3000);
    }
}

} // namespace

int PollBench::serve()
{
    SimInstrument instrument;
    instrument.fillDemo();
    SimTcpServer server(&instrument);
    if (!server.listen())
        return 1;
    std::printf("tcp: 127.0.0.1:%u\n", unsigned(server.port()));
    std::fflush(stdout);
    return QCoreApplication::exec();
}

PollBench::Result PollBench::run(double seconds, const QStringList &simulatorArguments)
{
    Result result;
    QProcess simulator;
    const quint16 port = startSimulator(simulator, simulatorArguments);
    if (port == 0) {
        result.error = QStringLiteral("the simulator did not start");
        stopSimulator(simulator);
        return result;
    }
    const int windowMs = int(seconds * 1000);

    // An idle event loop: the floor of what a waiting Qt program costs.
    {
        QElapsedTimer wall;
        wall.start();
        const double cpuStart = cpuSeconds();
        QEventLoop loop;
        QTimer::singleShot(windowMs, Qt::PreciseTimer, &loop, &QEventLoop::quit);
        loop.exec();
        // Divides by the measured wall time rather than windowMs, so a late timer does not skew
        // the figure.
        result.idleCpu = (cpuSeconds() - cpuStart) / (wall.elapsed() / 1000.0);
        result.idleSeconds = wall.elapsed() / 1000.0;
    }

    QModbusTcpClient client;
    client.setTimeout(4000);
    client.setConnectionParameter(QModbusDevice::NetworkAddressParameter, QStringLiteral("127.0.0.1"));
    client.setConnectionParameter(QModbusDevice::NetworkPortParameter, port);
    if (!client.connectDevice()
        || !spinUntil([&] { return client.state() == QModbusDevice::ConnectedState; }, 5000)) {
        result.error = QStringLiteral("no connection to the simulator");
        stopSimulator(simulator);
        return result;
    }

    Worker worker;
    worker.init(&client, 10);
    InstantList list;
    QObject::connect(&list, &InstantList::sendRequest, &worker, &Worker::sendRequest);
    QObject::connect(&worker, &Worker::onResponse, &list, &InstantList::onResponse);

    // Like the main window: every end of a load or cycle starts the next
    // cycle. The measure runs from the end of the load to the end of the
    // first cycle after the window.
    QEventLoop loop;
    QElapsedTimer wall;
    double cpuStart = 0;
    bool measuring = false;
    bool stopping = false;
    QObject::connect(&list, &InstantList::onLoad, &loop, [&](QString err) {
        if (!err.isEmpty()) {
            result.error = err;
            loop.quit();
            return;
        }
        // The first onLoad is the end of the initial load and starts the clock and the window;
        // each later onLoad ends a cycle and counts it.
        if (!measuring) {
            measuring = true;
            wall.start();
            cpuStart = cpuSeconds();
            QTimer::singleShot(windowMs, Qt::PreciseTimer, &loop, [&] { stopping = true; });
        } else {
            ++result.cycles;
        }
        // After the window passes, the measurement stops at the end of the cycle that is running,
        // so only whole cycles are timed and pollSeconds can exceed the window.
        if (stopping) {
            result.pollCpu = (cpuSeconds() - cpuStart) / (wall.elapsed() / 1000.0);
            result.pollSeconds = wall.elapsed() / 1000.0;
            loop.quit();
            return;
        }
        list.reload();
    });
    // A guard fires 30 s past the window (at 40 s for a 10 s run) and ends the loop with an error
    // if load ends stop arriving.
    QTimer::singleShot(windowMs + 30000, &loop, [&] {
        result.error = QStringLiteral("polling stalled");
        loop.quit();
    });
    list.load();
    loop.exec();

    client.disconnectDevice();
    spinUntil([&] { return client.state() == QModbusDevice::UnconnectedState; }, 2000);
    stopSimulator(simulator);
    return result;
}
