// ksilon_bench: prints one line per case. Options: --seconds S (per link
// measure), --cases link,poll,archive,report,server,peer (which cases run; all
// by default), --poll-seconds S (per poll measure), --archive-records N (large
// archive), --peer-seconds S (per client of the peer case), --burst-requests
// N,N,... (burst sizes of the server case).
#include "ArchiveBench.h"
#include "LinkBench.h"
#include "ReportBench.h"
#ifdef KSILON_BENCH_POLL
#include "PollBench.h"
#endif
#ifdef KSILON_BENCH_PEER
#include "PeerBench.h"
#include "ServerBench.h"
#include "ServerBurstBench.h"
#endif

#include <QCommandLineParser>
#include <QCoreApplication>

#include <cstdio>

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QCommandLineParser parser;
    parser.addHelpOption();
    QCommandLineOption secondsOption("seconds", "Seconds per measure.", "S", "2");
    parser.addOption(secondsOption);
    QCommandLineOption casesOption("cases",
                                   "Cases to run, comma-separated: link, poll, archive, report, server, peer.",
                                   "LIST", "link,poll,archive,report,server,peer");
    parser.addOption(casesOption);
    QCommandLineOption pollSecondsOption("poll-seconds", "Seconds per poll measure.", "S", "30");
    parser.addOption(pollSecondsOption);
    QCommandLineOption archiveRecordsOption("archive-records", "Records of the large archive.", "N", "1000000");
    parser.addOption(archiveRecordsOption);
    QCommandLineOption peerSecondsOption("peer-seconds", "Seconds per client of the peer case.", "S", "10");
    parser.addOption(peerSecondsOption);
    QCommandLineOption burstOption("burst-requests", "Requests of each burst of the server case, comma-separated.",
                                   "LIST", "100000,200000,400000,800000");
    parser.addOption(burstOption);
    // The poll case runs the simulated instrument as a child of its own.
    QCommandLineOption simulatorOption("serve-simulator");
    simulatorOption.setFlags(QCommandLineOption::HiddenFromHelp);
    parser.addOption(simulatorOption);
    parser.process(app);
    const double seconds = parser.value(secondsOption).toDouble();
    const QStringList cases = parser.value(casesOption).split(',', Qt::SkipEmptyParts);
#ifdef KSILON_BENCH_POLL
    if (parser.isSet(simulatorOption))
        return PollBench::serve();
#endif

    if (cases.contains("link")) {
        // "raw": blocking reads and writes on the bare socket or pty, no event
        // loop; "qt": a bare Qt socket or serial port in an event loop. The cost
        // compares the stack with the bare Qt round trip, plus on RTU the
        // inter-frame pause the master keeps before every frame (2 ms at 19200
        // baud and above).
        std::printf("%-4s %6s %11s %11s %11s %8s %8s\n", "link", "bytes", "stack rt/s", "qt rt/s", "raw rt/s",
                    "vs qt", "vs raw");
        for (int bytes : {10, 250, 1004}) {
            for (const LinkBench::Result &r : {LinkBench::tcp(bytes, seconds), LinkBench::rtu(bytes, seconds)}) {
                const double pause = r.link == QLatin1String("RTU") ? 0.002 : 0.0;
                const auto bound = [pause](double rate) { return rate > 0 ? 1.0 / (1.0 / rate + pause) : 0; };
                const auto cost = [&r](double boundRate) {
                    return r.stackPerSecond > 0 ? boundRate / r.stackPerSecond : 0;
                };
                std::printf("%-4s %6d %11.0f %11.0f %11.0f %7.2fx %7.2fx\n", qPrintable(r.link), r.dataBytes,
                            r.stackPerSecond, r.qtPerSecond, r.rawPerSecond, cost(bound(r.qtPerSecond)),
                            cost(bound(r.rawPerSecond)));
                std::fflush(stdout);
            }
        }
    }

    if (cases.contains("poll")) {
#ifdef KSILON_BENCH_POLL
        // Processor time per wall-clock second, in % of one core; aim: < 1 %.
        const PollBench::Result r = PollBench::run(parser.value(pollSecondsOption).toDouble(),
                                                   {QStringLiteral("--serve-simulator")});
        if (!r.error.isEmpty())
            std::printf("poll: %s\n", qPrintable(r.error));
        else
            std::printf("poll %5.1f s %4d cycles: polling %6.3f %% of one core, idle loop %6.3f %% (%5.1f s)\n",
                        r.pollSeconds, r.cycles, 100 * r.pollCpu, 100 * r.idleCpu, r.idleSeconds);
#else
        std::printf("poll: not built (needs the simulator of the tests)\n");
#endif
        std::fflush(stdout);
    }

    if (cases.contains("archive")) {
        // One page stored and the analysis lists updated after it should cost
        // about the same on a large archive as on a small one; aim: ratio <= 1.5.
        const ArchiveBench::Result r = ArchiveBench::run(1000, parser.value(archiveRecordsOption).toLongLong(), 200);
        if (!r.error.isEmpty()) {
            std::printf("archive: %s\n", qPrintable(r.error));
        } else {
            std::printf("archive: page of %d records, %d analysis lists; large archive built in %.1f s\n",
                        r.pageRecords, r.models, r.fixtureSeconds);
            std::printf("%-8s %10s %10s %10s %10s\n", "archive", "records", "store ms", "update ms", "total ms");
            for (const ArchiveBench::Step &s : {r.small, r.large})
                std::printf("%-8s %10lld %10.3f %10.3f %10.3f\n", s.history == r.small.history ? "small" : "large",
                            s.history, s.storeMs, s.updateMs, s.storeMs + s.updateMs);
            const auto ratio = [](double large, double small) { return small > 0 ? large / small : 0; };
            std::printf("%-8s %10s %9.2fx %9.2fx %9.2fx\n", "ratio", "", ratio(r.large.storeMs, r.small.storeMs),
                        ratio(r.large.updateMs, r.small.updateMs),
                        ratio(r.large.storeMs + r.large.updateMs, r.small.storeMs + r.small.updateMs));
            std::printf("archive: fetchMore batch of %d records on the large archive: %.3f ms\n", r.fetchRows,
                        r.fetchMs);
        }
        std::fflush(stdout);
    }

    if (cases.contains("report")) {
        // One batch of a report near the end of the large archive against the
        // bare query returning the same rows; aim: ratio <= 2.
        const ReportBench::Result r = ReportBench::run(parser.value(archiveRecordsOption).toLongLong());
        if (!r.error.isEmpty()) {
            std::printf("report: %s\n", qPrintable(r.error));
        } else {
            const auto ratio = [&r](double ms) { return r.bareMs > 0 ? ms / r.bareMs : 0; };
            std::printf("report: last week of %lld records (built in %.1f s), %d records of channel 1, "
                        "batch of %d rows\n",
                        r.records, r.fixtureSeconds, r.reportRecords, r.batchRows);
            std::printf("report: first batch %.3f ms (%.2fx), next batch %.3f ms (%.2fx), bare query %.3f ms\n",
                        r.firstBatchMs, ratio(r.firstBatchMs), r.nextBatchMs, ratio(r.nextBatchMs), r.bareMs);
        }
        std::fflush(stdout);
    }

    if (cases.contains("server")) {
#ifdef KSILON_BENCH_PEER
        // Requests per second one libmodbus client gets from our TCP server
        // and from libmodbus's own; aim: ratio >= 1.0.
        const ServerBench::Result r = ServerBench::run(seconds);
        const double ratio = r.libmodbusPerSecond > 0 ? r.oursPerSecond / r.libmodbusPerSecond : 0;
        std::printf("server: ours %.0f req/s, libmodbus %.0f req/s, ratio %.2fx, failed requests %d\n",
                    r.oursPerSecond, r.libmodbusPerSecond, ratio, r.failures);
        std::fflush(stdout);
        // A burst of pipelined requests from one client in one write, a
        // second client asking one request at a time meanwhile: the burst
        // answered whole, and the second client's longest wait.
        std::printf("%-12s %9s %8s %12s %10s %12s %10s\n", "server burst", "requests", "MB", "ours s",
                    "ours wait", "libmodbus s", "lib wait");
        for (const QString &count : parser.value(burstOption).split(',', Qt::SkipEmptyParts)) {
            const ServerBurstBench::Result b = ServerBurstBench::run(count.toInt());
            std::printf("%-12s %9d %8.1f %12.3f %8.1fms %12.3f %8.1fms%s%s\n", "server burst", b.requests,
                        b.megabytes, b.ours.burstSeconds, b.ours.longestWaitMs, b.libmodbus.burstSeconds,
                        b.libmodbus.longestWaitMs, b.error.isEmpty() ? "" : "  ", qPrintable(b.error));
            std::fflush(stdout);
        }
#else
        std::printf("server: not built (needs libmodbus as the outside peer)\n");
#endif
        std::fflush(stdout);
    }

    if (cases.contains("peer")) {
#ifdef KSILON_BENCH_PEER
        // Reads of 10 holding registers, one at a time, from one libmodbus
        // server: our TCP client against libmodbus's own; aim: ratio >= 1.0.
        const PeerBench::Result r = PeerBench::run(10, parser.value(peerSecondsOption).toDouble());
        if (!r.error.isEmpty())
            std::printf("peer: %s\n", qPrintable(r.error));
        else
            std::printf("peer %d registers, %d rounds: ours %8.0f reads/s, libmodbus %8.0f reads/s, "
                        "ratio %5.2fx (rounds %4.2f-%4.2f); client thread %5.1f us/read ours, %5.1f libmodbus\n",
                        r.registers, r.rounds, r.ours, r.libmodbus, r.ours / r.libmodbus, r.lowestRatio,
                        r.highestRatio, r.oursCpu, r.libmodbusCpu);
#else
        std::printf("peer: not built (needs libmodbus-dev)\n");
#endif
        std::fflush(stdout);
    }
    return 0;
}
