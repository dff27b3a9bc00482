/*
 * Measures request round trips per second over TCP and over an RTU pseudo-terminal. It compares
 * the Modbus client stack with bare blocking system calls and with a bare Qt device on the same
 * kind of connection. Each peer is an Echo thread that writes back what it reads, so a request
 * comes back as its own answer. tcp and rtu run Rounds alternating rounds of stackRate, rawRate
 * and qtRate, each over a fifth of the given seconds, and report the median of each kind.
 */
#include "LinkBench.h"

#include "Median.h"
#include "RequestLoop.h"

#include "modbus/modbuscrc.h"
#include "modbus/qmodbusrtuserialmaster.h"
#include "modbus/qmodbustcpclient.h"

#include <QCoreApplication>
#include <QSerialPort>
#include <QHostAddress>
#include <QTcpSocket>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <pty.h>
#include <sys/socket.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <thread>

namespace {

// Echoes every byte it reads from fd until told to stop; a Modbus request
// echoed back is a well-formed answer to itself.
class Echo
{
public:
    // m_thread is declared last, so the thread starts only after m_fd and m_stop are set.
    explicit Echo(int fd) : m_fd(fd), m_thread([this] { run(); }) {}
    ~Echo()
    {
        // The thread sees the flag within one 20 ms select timeout, and join returns after that.
        m_stop = true;
        m_thread.join();
    }

private:
    void run()
    {
        char buffer[4096];
        while (!m_stop) {
            fd_set set;
            FD_ZERO(&set);
            FD_SET(m_fd, &set);
            timeval tv{0, 20000};
            if (select(m_fd + 1, &set, nullptr, nullptr, &tv) <= 0)
                continue;
            const ssize_t n = read(m_fd, buffer, sizeof buffer);
            // 0 means the peer closed and a negative value a read error; either one ends the echo.
            if (n <= 0)
                break;
            // write may take only part of the block, so the rest is written until all n bytes are
            // out.
            for (ssize_t off = 0; off < n;) {
                const ssize_t w = write(m_fd, buffer + off, size_t(n - off));
                if (w <= 0)
                    return;
                off += w;
            }
        }
    }

    int m_fd;
    std::atomic<bool> m_stop{false};
    std::thread m_thread;
};

QByteArray pelkData(int dataBytes)
{
    // Bytes 0 and 1 hold dataBytes + 2, low byte first, and byte 2 holds 4, so dataBytes must be
    // at least 3 for them to fit. For example, 100 gives 0x66, 0x00, 0x04 and then 97 bytes of
    // 0x5A.
    QByteArray data(dataBytes, '\x5A');
    const int length = dataBytes + 2;
    data[0] = char(length & 0xFF);
    data[1] = char(length >> 8);
    data[2] = char(4);
    return data;
}

// Sends one request after the other for `seconds`; round trips per second.
double stackRate(QModbusClient *client, int serverAddress, int dataBytes, double seconds)
{
    const QModbusRequest request(QModbusPdu::PelkFrame, pelkData(dataBytes));
    qint64 elapsedMs = 0;
    // A reply counts when its raw data is as long as what was sent, which the echo gives.
    const int done = requestLoop([&] { return client->sendRawRequest(request, serverAddress); },
                                 [&](const QModbusReply *reply) { return reply->rawResult().dataSize() == dataBytes; },
                                 seconds, &elapsedMs);
    // The count is divided by the elapsed time of the loop, not by the seconds asked for.
    return elapsedMs > 0 ? done / (elapsedMs / 1000.0) : 0;
}

bool writeAll(int fd, const QByteArray &bytes)
{
    for (int off = 0; off < bytes.size();) {
        const ssize_t w = write(fd, bytes.constData() + off, size_t(bytes.size() - off));
        if (w <= 0)
            return false;
        off += int(w);
    }
    return true;
}

// Reads and drops count bytes, in as many reads as it takes; a closed peer or an error gives
// false.
bool readExactly(int fd, int count)
{
    char buffer[4096];
    while (count > 0) {
        const ssize_t n = read(fd, buffer, size_t(qMin(count, int(sizeof buffer))));
        if (n <= 0)
            return false;
        count -= int(n);
    }
    return true;
}

double rawRate(int fd, const QByteArray &frame, double seconds)
{
    QElapsedTimer clock;
    clock.start();
    int done = 0;
    while (clock.elapsed() < seconds * 1000) {
        // A blocking write and then a read of the whole frame back; a failure ends the round with
        // the count so far.
        if (!writeAll(fd, frame) || !readExactly(fd, frame.size()))
            break;
        ++done;
    }
    return done / (clock.elapsed() / 1000.0);
}

// The same ping-pong through a bare Qt device in the same kind of event loop
// the stack runs in: what the stack costs beyond Qt's own I/O.
double qtRate(QIODevice *device, const QByteArray &frame, double seconds)
{
    QElapsedTimer clock;
    clock.start();
    int done = 0;
    qint64 received = 0;
    QEventLoop loop;
    const auto conn = QObject::connect(device, &QIODevice::readyRead, &loop, [&] {
        received += device->readAll().size();
        // readyRead may bring a frame in several pieces, so the round trip counts only once the
        // whole frame is back.
        if (received < frame.size())
            return;
        received = 0;
        ++done;
        if (clock.elapsed() >= seconds * 1000)
            loop.quit();
        else
            device->write(frame);
    });
    device->write(frame);
    // A guard two seconds past the round ends the loop if the echo stops answering.
    QTimer::singleShot(int(seconds * 1000) + 2000, &loop, &QEventLoop::quit);
    loop.exec();
    // Disconnected so that this handler does not also run during a later round on the same device.
    QObject::disconnect(conn);
    return done / (clock.elapsed() / 1000.0);
}

bool waitFor(QModbusDevice *device, QModbusDevice::State state)
{
    QElapsedTimer clock;
    clock.start();
    while (device->state() != state && clock.elapsed() < 5000)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    return device->state() == state;
}

// Stack and bare round trips are measured in alternating rounds over the
// same time, so that both see the same machine load; the median round counts.
constexpr int Rounds = 5;

} // namespace

LinkBench::Result LinkBench::tcp(int dataBytes, double seconds)
{
    Result result{QStringLiteral("TCP"), dataBytes, 0, 0};
    const int listener = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    // Port 0 lets the system choose a free loopback port, which getsockname reads back.
    if (bind(listener, reinterpret_cast<sockaddr *>(&address), length) != 0 || listen(listener, 4) != 0
        || getsockname(listener, reinterpret_cast<sockaddr *>(&address), &length) != 0) {
        close(listener);
        return result;
    }
    const int one = 1;
    QModbusTcpClient client;
    client.setTimeout(2000);
    client.setConnectionParameter(QModbusDevice::NetworkAddressParameter, QStringLiteral("127.0.0.1"));
    client.setConnectionParameter(QModbusDevice::NetworkPortParameter, ntohs(address.sin_port));
    client.connectDevice();
    const int stackPeer = accept(listener, nullptr, nullptr);
    // TCP_NODELAY on both ends keeps the small frames from being held back by Nagle's algorithm;
    // each accepted peer gets its own Echo below.
    setsockopt(stackPeer, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);

    const int own = socket(AF_INET, SOCK_STREAM, 0);
    setsockopt(own, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    const bool rawConnected = ::connect(own, reinterpret_cast<sockaddr *>(&address), length) == 0;
    const int rawPeer = rawConnected ? accept(listener, nullptr, nullptr) : -1;
    if (rawPeer >= 0)
        setsockopt(rawPeer, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    QTcpSocket qtSocket;
    qtSocket.connectToHost(QHostAddress::LocalHost, ntohs(address.sin_port));
    const int qtPeer = accept(listener, nullptr, nullptr);
    setsockopt(qtPeer, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    qtSocket.waitForConnected(2000);
    qtSocket.setSocketOption(QAbstractSocket::LowDelayOption, 1);

    const QByteArray pdu = QByteArray(1, char(0x41)) + pelkData(dataBytes);
    // The Modbus TCP header holds transaction and protocol ids of 0, then a length that counts the
    // unit id and the PDU, high byte first, then unit id 1. For example, dataBytes 100 gives a
    // 101-byte PDU and a length of 102.
    QByteArray adu = QByteArray::fromHex("00000000");
    adu.append(char((pdu.size() + 1) >> 8));
    adu.append(char((pdu.size() + 1) & 0xFF));
    adu.append(char(1));
    adu.append(pdu);

    // Nothing is measured unless the stack client connected and the bare socket has its peer;
    // otherwise the rates stay 0.
    if (waitFor(&client, QModbusDevice::ConnectedState) && rawPeer >= 0) {
        Echo stackEcho(stackPeer);
        Echo rawEcho(rawPeer);
        Echo qtEcho(qtPeer);
        QVector<double> stack;
        QVector<double> raw;
        QVector<double> qt;
        for (int round = 0; round < Rounds; ++round) {
            // The three kinds take turns within each round, so all of them see the same load.
            stack.append(stackRate(&client, 1, dataBytes, seconds / Rounds));
            raw.append(rawRate(own, adu, seconds / Rounds));
            qt.append(qtRate(&qtSocket, adu, seconds / Rounds));
        }
        result.stackPerSecond = median(stack);
        result.rawPerSecond = median(raw);
        result.qtPerSecond = median(qt);
        qtSocket.abort();
        client.disconnectDevice();
        // After the stack client disconnects, the bare socket is shut down. This makes its peer's
        // read return 0, which ends that Echo as the block closes.
        waitFor(&client, QModbusDevice::UnconnectedState);
        ::shutdown(own, SHUT_RDWR);
    }
    close(own);
    if (rawPeer >= 0)
        close(rawPeer);
    close(stackPeer);
    close(qtPeer);
    close(listener);
    return result;
}

LinkBench::Result LinkBench::rtu(int dataBytes, double seconds)
{
    Result result{QStringLiteral("RTU"), dataBytes, 0, 0};
    int master = -1;
    int slave = -1;
    char name[256] = {};
    if (openpty(&master, &slave, name, nullptr, nullptr) != 0)
        return result;
    termios raw{};
    tcgetattr(slave, &raw);
    cfmakeraw(&raw);
    // Raw mode on the slave side passes the frame bytes unchanged, with no echo or line editing by
    // the terminal.
    tcsetattr(slave, TCSANOW, &raw);

    // The RTU frame holds unit address 1, then the request bytes, then the CRC over all of them.
    QByteArray frame = QByteArray(1, char(1)) + QByteArray(1, char(0x41)) + pelkData(dataBytes);
    frame += ModbusCrc::wireBytes(ModbusCrc::compute(frame));
    {
        // The echo sits on the master side; each kind of client talks through the slave's name or
        // descriptor.
        Echo echo(master);
        QVector<double> stack;
        QVector<double> bare;
        QVector<double> qt;
        for (int round = 0; round < Rounds; ++round) {
            // A new stack client is made each round and disconnected before the bare and Qt runs
            // use the same terminal.
            QModbusRtuSerialMaster client;
            client.setTimeout(2000);
            client.setConnectionParameter(QModbusDevice::SerialPortNameParameter, QString::fromLocal8Bit(name));
            client.setConnectionParameter(QModbusDevice::SerialBaudRateParameter, 115200);
            client.setConnectionParameter(QModbusDevice::SerialParityParameter, 0);
            // A round whose client fails to connect adds no stack rate, so that median is taken
            // over fewer rounds.
            if (client.connectDevice() && waitFor(&client, QModbusDevice::ConnectedState))
                stack.append(stackRate(&client, 1, dataBytes, seconds / Rounds));
            client.disconnectDevice();
            bare.append(rawRate(slave, frame, seconds / Rounds));
            QSerialPort port(QString::fromLocal8Bit(name));
            port.setBaudRate(115200);
            // The port closes when it goes out of scope at the end of the round.
            if (port.open(QIODevice::ReadWrite))
                qt.append(qtRate(&port, frame, seconds / Rounds));
        }
        result.stackPerSecond = median(stack);
        result.rawPerSecond = median(bare);
        result.qtPerSecond = median(qt);
    }
    close(slave);
    close(master);
    return result;
}
