// ksilon_bench: prints one line per case. Options: --seconds S (per measure).
#include "LinkBench.h"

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
    parser.process(app);
    const double seconds = parser.value(secondsOption).toDouble();

    // The bound is the bare round trip, plus on RTU the inter-frame pause the
    // master keeps before every frame (2 ms at 19200 baud and above).
    std::printf("%-4s %6s %12s %12s %12s %8s\n", "link", "bytes", "stack rt/s", "raw rt/s", "bound rt/s",
                "cost");
    for (int bytes : {10, 250, 1004}) {
        for (const LinkBench::Result &r : {LinkBench::tcp(bytes, seconds), LinkBench::rtu(bytes, seconds)}) {
            const double pause = r.link == QLatin1String("RTU") ? 0.002 : 0.0;
            const double bound = r.rawPerSecond > 0 ? 1.0 / (1.0 / r.rawPerSecond + pause) : 0;
            const double cost = r.stackPerSecond > 0 ? bound / r.stackPerSecond : 0;
            std::printf("%-4s %6d %12.0f %12.0f %12.0f %7.2fx\n", qPrintable(r.link), r.dataBytes,
                        r.stackPerSecond, r.rawPerSecond, bound, cost);
            std::fflush(stdout);
        }
    }
    return 0;
}
