// Our TCP server in a process that has no descriptor to spare, for the
// server tests. Listens on 127.0.0.1 PORT (holding registers 0-3 hold 10-13),
// then takes every descriptor its low limit allows but two, so that two
// clients can be taken and no more; prints "ready" once it is so. Commands
// on standard input, one a line: "cpu" prints "cpu" and the processor time
// the process has used, in ms; "retried" prints "retried" and the time of the
// monotonic clock, in ms, once the server has next tried to take a client;
// "quit" gives the descriptors back and ends.
//
//   limited_tcp_server PORT
#include "modbus/server/modbustcpserveracceptor.h"
#include "modbus/server/qmodbustcpserver.h"

#include <QCoreApplication>
#include <QSocketNotifier>

#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <ctime>
#include <utility>
#include <vector>

namespace {

constexpr rlim_t DescriptorLimit = 64;
constexpr int SpareDescriptors = 2;

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s PORT\n", argv[0]);
        return 2;
    }
    rlimit limit{};
    getrlimit(RLIMIT_NOFILE, &limit);
    limit.rlim_cur = qMin(limit.rlim_max, DescriptorLimit);
    if (setrlimit(RLIMIT_NOFILE, &limit) != 0)
        return 1;

    QModbusTcpServer server;
    server.setConnectionParameter(QModbusDevice::NetworkPortParameter, QString::fromLatin1(argv[1]).toInt());
    QModbusDataUnitMap map;
    map.insert(QModbusDataUnit::HoldingRegisters,
               QModbusDataUnit(QModbusDataUnit::HoldingRegisters, 0, QVector<quint16>{10, 11, 12, 13}));
    server.setMap(map);
    if (!server.connectDevice())
        return 1;

    // The acceptor's tries: its notifier fires, and this runs after it.
    bool tellTry = false;
    auto *acceptor = server.findChild<ModbusTcpServerAcceptor *>();
    auto *tries = acceptor ? acceptor->findChild<QSocketNotifier *>() : nullptr;
    if (!tries)
        return 1;
    QObject::connect(tries, &QSocketNotifier::activated, &app, [&tellTry] {
        if (!std::exchange(tellTry, false))
            return;
        const auto now = std::chrono::steady_clock::now().time_since_epoch();
        std::printf("retried %lld\n",
                    static_cast<long long>(std::chrono::duration_cast<std::chrono::milliseconds>(now).count()));
        std::fflush(stdout);
    });

    std::vector<int> taken;
    QSocketNotifier commands(STDIN_FILENO, QSocketNotifier::Read);
    QObject::connect(&commands, &QSocketNotifier::activated, &app, [&] {
        char line[64];
        const ssize_t n = ::read(STDIN_FILENO, line, sizeof line - 1);
        const QByteArray command = QByteArray(line, int(qMax<ssize_t>(n, 0))).trimmed();
        if (command == "cpu") {
            std::printf("cpu %lld\n", static_cast<long long>(std::clock()) * 1000 / CLOCKS_PER_SEC);
            std::fflush(stdout);
            return;
        }
        if (command == "retried") {
            tellTry = true;
            return;
        }
        // "quit", or the test has gone.
        for (int fd : taken)
            ::close(fd);
        taken.clear();
        commands.setEnabled(false);
        app.quit();
    });

    for (int fd; (fd = ::open("/dev/null", O_RDONLY | O_CLOEXEC)) >= 0;)
        taken.push_back(fd);
    for (int i = 0; i < SpareDescriptors && !taken.empty(); ++i) {
        ::close(taken.back());
        taken.pop_back();
    }
    std::printf("ready\n");
    std::fflush(stdout);
    return app.exec();
}
