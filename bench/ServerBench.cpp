/*
 * Compares the requests per second a blocking libmodbus client gets from our QModbusTcpServer and
 * from libmodbus's own server, both on loopback with 250 holding registers. run alternates the two
 * servers for four rounds of seconds/4 each and sums the counts, failures and time. Against ours,
 * the server runs in this thread's event loop and the client in a thread. Against libmodbus, the
 * server loop runs in a thread and the client runs here.
 */
#include "ServerBench.h"

#include "modbus/server/qmodbustcpserver.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QTcpServer>
#include <QTimer>

#include <modbus/modbus.h>

#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <thread>

namespace {

constexpr int Registers = 250;

// Lets the system pick a free loopback port, then releases it when the probe goes, so the server
// can bind it next.
quint16 freePort()
{
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    return probe.serverPort();
}

struct ClientCount
{
    long requests = 0;
    int failures = 0;
    double seconds = 0;
};

// The client side: blocking libmodbus calls for `seconds`, after the
// server has answered a first request.
ClientCount runClient(quint16 port, double seconds)
{
    ClientCount count;
    modbus_t *ctx = modbus_new_tcp("127.0.0.1", port);
    if (!ctx)
        return count;
    modbus_set_slave(ctx, 1);
    modbus_set_response_timeout(ctx, 2, 0);
    bool connected = false;
    // Up to 100 tries, 20 ms apart (about 2 s in all), give the server time to start listening.
    for (int attempt = 0; attempt < 100 && !connected; ++attempt) {
        connected = modbus_connect(ctx) == 0;
        if (!connected)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    if (!connected) {
        count.failures = 1;
        modbus_free(ctx);
        return count;
    }

    uint16_t values[125] = {};
    uint16_t toWrite[123];
    for (int i = 0; i < 123; ++i)
        toWrite[i] = uint16_t(i * 3);
    QElapsedTimer timer;
    timer.start();
    const qint64 limit = qint64(seconds * 1000);
    int step = 0;
    // Requests rotate through three kinds: read 10 registers at 0, read 125 at 100 (up to 224,
    // inside the 250), and write 123 at 20. A failure is counted without stopping the loop.
    while (timer.elapsed() < limit) {
        int rc = 0;
        switch (step) {
        case 0:
            rc = modbus_read_registers(ctx, 0, 10, values);
            break;
        case 1:
            rc = modbus_read_registers(ctx, 100, 125, values);
            break;
        default:
            rc = modbus_write_registers(ctx, 20, 123, toWrite);
            break;
        }
        step = (step + 1) % 3;
        if (rc == -1)
            ++count.failures;
        else
            ++count.requests;
    }
    count.seconds = timer.elapsed() / 1000.0;
    modbus_close(ctx);
    modbus_free(ctx);
    return count;
}

double rate(const ClientCount &count)
{
    return count.seconds > 0 ? count.requests / count.seconds : 0;
}

// Our server in this thread's event loop, the client in a thread of its own.
ClientCount againstOurs(double seconds)
{
    const quint16 port = freePort();
    QModbusTcpServer server;
    server.setServerAddress(1);
    server.setConnectionParameter(QModbusDevice::NetworkPortParameter, port);
    QModbusDataUnitMap map;
    map.insert(QModbusDataUnit::HoldingRegisters, QModbusDataUnit(QModbusDataUnit::HoldingRegisters, 0, Registers));
    server.setMap(map);
    if (!server.connectDevice())
        return {};

    QEventLoop loop;
    ClientCount count;
    std::atomic<bool> done{false};
    // When the client thread ends, it posts a queued quit that stops this thread's loop; running
    // this loop is what lets our server answer.
    std::thread client([&] {
        count = runClient(port, seconds);
        done = true;
        QMetaObject::invokeMethod(&loop, "quit", Qt::QueuedConnection);
    });
    if (!done)
        loop.exec();
    client.join();
    server.disconnectDevice();
    return count;
}

// libmodbus's own server: one client, receive and reply until it leaves.
ClientCount againstLibmodbus(double seconds)
{
    const quint16 port = freePort();
    modbus_t *ctx = modbus_new_tcp("127.0.0.1", port);
    modbus_mapping_t *mapping = modbus_mapping_new(0, 0, Registers, 0);
    if (!ctx || !mapping)
        return {};
    const int listener = modbus_tcp_listen(ctx, 1);
    if (listener == -1) {
        modbus_mapping_free(mapping);
        modbus_free(ctx);
        return {};
    }
    std::thread server([&] {
        int socket = listener;
        if (modbus_tcp_accept(ctx, &socket) == -1)
            return;
        uint8_t query[MODBUS_TCP_MAX_ADU_LENGTH];
        for (;;) {
            // A return of 0 gets no reply; -1, which the client's closing produces, ends the
            // thread so that join returns.
            const int rc = modbus_receive(ctx, query);
            if (rc > 0)
                modbus_reply(ctx, query, rc, mapping);
            else if (rc == -1)
                break;
        }
    });
    const ClientCount count = runClient(port, seconds);
    server.join();
    ::close(listener);
    modbus_close(ctx);
    modbus_mapping_free(mapping);
    modbus_free(ctx);
    return count;
}

} // namespace

ServerBench::Result ServerBench::run(double seconds)
{
    // The two servers take turns, so a busy spell of the machine falls on
    // both alike.
    constexpr int Rounds = 4;
    ClientCount ours;
    ClientCount theirs;
    for (int round = 0; round < Rounds; ++round) {
        // In each round ours goes first, then libmodbus. The totals include seconds too, so rate()
        // divides all requests by all the measured time.
        for (ClientCount *total : {&ours, &theirs}) {
            const ClientCount count
                = total == &ours ? againstOurs(seconds / Rounds) : againstLibmodbus(seconds / Rounds);
            total->requests += count.requests;
            total->failures += count.failures;
            total->seconds += count.seconds;
        }
    }
    Result result;
    result.oursPerSecond = rate(ours);
    result.libmodbusPerSecond = rate(theirs);
    result.failures = ours.failures + theirs.failures;
    return result;
}
