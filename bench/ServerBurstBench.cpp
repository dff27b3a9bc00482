/*
 * Runs the burst case against two servers on loopback: a QModbusTcpServer built here with ten
 * holding registers from address 0, and a LibmodbusServer. runClients opens two raw sockets to one
 * server and gets one answer on the second. It then writes every pipelined request on the first in
 * a single send, while a reader thread collects the answers and a waiter thread keeps asking one
 * request at a time until the reader is done. For our server the clients run in a thread of their
 * own so the calling thread can serve through a QEventLoop. run puts both sides into one Result,
 * with an error when either side failed.
 */
#include "ServerBurstBench.h"
#include "LibmodbusServer.h"

#include "modbus/server/qmodbustcpserver.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QTcpServer>

#include <modbus/modbus.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <functional>
#include <thread>
#include <vector>

namespace {

// A burst of N requests is N times 12 bytes; for example, 100000 requests make 1.2 MB, the
// megabytes that run reports.
constexpr int RequestSize = 12;
constexpr int AnswerSize = 11; // one register read
// Two minutes of silence on one poll before a side counts as failed.
constexpr int GiveUpMs = 120000;

// Binds a loopback port the system picks and returns it; the probe is destroyed on return, which
// leaves the port for the server to bind.
quint16 freePort()
{
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    return probe.serverPort();
}

// Retries up to 100 times, 20 ms apart (about 2 s in all), in case the server is not listening
// yet. Returns -1 if socket() fails or every attempt is refused.
int connectTo(quint16 port)
{
    for (int attempt = 0; attempt < 100; ++attempt) {
        const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
        if (fd < 0)
            return -1;
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(port);
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (::connect(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) == 0) {
            const int one = 1;
            ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
            return fd;
        }
        ::close(fd);
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return -1;
}

// The first two bytes carry tid big-endian; for example, tid 300 gives 0x01, 0x2C. The rest of the
// frame is the same for every request.
void appendRequest(std::vector<uint8_t> &out, uint16_t tid)
{
    const uint8_t frame[RequestSize] = {uint8_t(tid >> 8), uint8_t(tid), 0, 0, 0, 6, 1, 3, 0, 0, 0, 1};
    out.insert(out.end(), frame, frame + RequestSize);
}

// Loops because send may take only part of the buffer. MSG_NOSIGNAL turns a closed peer into an
// error instead of SIGPIPE. EINTR retries; 0 or any other error fails.
bool sendAll(int fd, const uint8_t *data, size_t size)
{
    while (size > 0) {
        const ssize_t n = ::send(fd, data, size, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        data += n;
        size -= size_t(n);
    }
    return true;
}

// Reads exactly size bytes, giving up after timeoutMs of silence.
bool readAll(int fd, uint8_t *data, size_t size, int timeoutMs)
{
    // Each poll waits up to timeoutMs afresh, so the limit applies to each gap between chunks, not
    // to the whole read. A peer that closes (recv returns 0) fails the read.
    while (size > 0) {
        pollfd in{fd, POLLIN, 0};
        const int ready = ::poll(&in, 1, timeoutMs);
        if (ready < 0 && errno == EINTR)
            continue;
        if (ready <= 0)
            return false;
        const ssize_t n = ::recv(fd, data, size, 0);
        if (n <= 0)
            return false;
        data += n;
        size -= size_t(n);
    }
    return true;
}

// Both clients against a server listening on port; the server is served
// elsewhere meanwhile.
ServerBurstBench::Side runClients(quint16 port, int requests)
{
    // A default Side has ok false, so returning it early after a failed connect counts as a failed
    // side.
    ServerBurstBench::Side side;
    const int other = connectTo(port);
    const int burst = connectTo(port);
    if (other < 0 || burst < 0) {
        if (other >= 0)
            ::close(other);
        if (burst >= 0)
            ::close(burst);
        return side;
    }

    // The second client is answered once before the burst starts.
    std::vector<uint8_t> one;
    appendRequest(one, 0);
    uint8_t answer[AnswerSize];
    // If this first exchange fails, otherOk is false and the waiter loop never runs.
    bool otherOk = sendAll(other, one.data(), one.size()) && readAll(other, answer, AnswerSize, GiveUpMs);

    std::vector<uint8_t> frames;
    // All frames are built before the clock starts, so the timing covers only sending and
    // answering.
    frames.reserve(size_t(requests) * RequestSize);
    for (int i = 0; i < requests; ++i)
        appendRequest(frames, uint16_t(i));

    std::atomic<bool> burstDone{false};
    bool burstOk = false;
    QElapsedTimer clock;
    clock.start();
    // Waits for every answer at once, then checks them in order. Answer i must carry transaction
    // id i & 0xFFFF, matching the uint16_t(i) the request got, which wraps past 65535. Byte 7 must
    // be 3, as in the request. Stops the clock, then sets burstDone for the waiter.
    std::thread reader([&] {
        std::vector<uint8_t> answers(size_t(requests) * AnswerSize);
        burstOk = readAll(burst, answers.data(), answers.size(), GiveUpMs);
        for (int i = 0; burstOk && i < requests; ++i) {
            const uint8_t *a = answers.data() + size_t(i) * AnswerSize;
            burstOk = (a[0] << 8 | a[1]) == (i & 0xFFFF) && a[7] == 3;
        }
        side.burstSeconds = clock.nsecsElapsed() / 1e9;
        burstDone = true;
    });
    // Starts at tid 1 because tid 0 went before the burst. Each round times one send and its
    // answer, needs the answer's id to match, and sleeps 1 ms. waits also counts a failing last
    // round.
    std::thread waiter([&] {
        uint16_t tid = 1;
        while (otherOk && !burstDone) {
            std::vector<uint8_t> request;
            appendRequest(request, tid);
            QElapsedTimer wait;
            wait.start();
            otherOk = sendAll(other, request.data(), request.size()) && readAll(other, answer, AnswerSize, GiveUpMs)
                && (answer[0] << 8 | answer[1]) == tid;
            side.longestWaitMs = std::max(side.longestWaitMs, wait.nsecsElapsed() / 1e6);
            ++side.waits;
            ++tid;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    });
    // The reader is already running when the burst goes out, so answers are drained while this
    // send is still writing.
    const bool written = sendAll(burst, frames.data(), frames.size());
    reader.join();
    waiter.join();
    ::close(other);
    ::close(burst);
    side.ok = written && burstOk && otherOk;
    return side;
}

// A failed connectDevice returns a default Side, whose ok is false.
ServerBurstBench::Side againstOurs(int requests)
{
    const quint16 port = freePort();
    QModbusTcpServer server;
    server.setServerAddress(1);
    server.setConnectionParameter(QModbusDevice::NetworkPortParameter, port);
    QModbusDataUnitMap map;
    map.insert(QModbusDataUnit::HoldingRegisters, QModbusDataUnit(QModbusDataUnit::HoldingRegisters, 0, 10));
    server.setMap(map);
    if (!server.connectDevice())
        return {};

    QEventLoop loop;
    ServerBurstBench::Side side;
    std::atomic<bool> done{false};
    // The server answers through this thread's event loop, so the clients run elsewhere. The
    // queued quit ends exec once they are done.
    std::thread clients([&] {
        side = runClients(port, requests);
        done = true;
        QMetaObject::invokeMethod(&loop, "quit", Qt::QueuedConnection);
    });
    // Skips the loop when the clients have already finished.
    if (!done)
        loop.exec();
    clients.join();
    server.disconnectDevice();
    return side;
}

// libmodbus's server the way its own many-clients example serves.
ServerBurstBench::Side againstLibmodbus(int requests)
{
    // A non-empty error means the server did not start; the side stays failed.
    const LibmodbusServer server(10);
    if (!server.error().isEmpty())
        return {};
    return runClients(server.port(), requests);
}

} // namespace

// Ours runs first and libmodbus after it, each on its own port. error names which side failed.
ServerBurstBench::Result ServerBurstBench::run(int requests)
{
    Result result;
    result.requests = requests;
    result.megabytes = requests * double(RequestSize) / 1e6;
    result.ours = againstOurs(requests);
    result.libmodbus = againstLibmodbus(requests);
    if (!result.ours.ok || !result.libmodbus.ok)
        result.error = QStringLiteral("not every answer came back in order (ours %1, libmodbus %2)")
                           .arg(result.ours.ok ? "ok" : "failed", result.libmodbus.ok ? "ok" : "failed");
    return result;
}
