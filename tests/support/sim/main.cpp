// ksilon-sim: a simulated analyser to try Ksilon without an instrument.
//   ksilon-sim --tcp 1502          Modbus TCP on 127.0.0.1:1502
//   ksilon-sim --rtu [--address 1] Modbus RTU on a new pseudo-terminal
#include "SimInstrument.h"
#include "SimRtuServer.h"
#include "SimTcpServer.h"

#include <QCommandLineParser>
#include <QCoreApplication>

#include <cstdio>

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QCommandLineParser parser;
    parser.setApplicationDescription("Simulated gas analyser for Ksilon");
    parser.addHelpOption();
    const QCommandLineOption tcpOption("tcp", "Serve Modbus TCP on 127.0.0.1:PORT.", "PORT");
    const QCommandLineOption rtuOption("rtu", "Serve Modbus RTU on a new pseudo-terminal.");
    const QCommandLineOption addressOption("address", "RTU server address (default 1).", "N", "1");
    // An odorant analyser unless told otherwise ("Кестра" is an oxygen analyser).
    const QCommandLineOption modelOption("model", "Model text of the instrument (default Люмо).", "TEXT",
                                         QString::fromUtf8("Люмо"));
    const QCommandLineOption serialOption("serial", "Serial number of the instrument.", "N");
    parser.addOptions({tcpOption, rtuOption, addressOption, modelOption, serialOption});
    parser.process(app);

    SimInstrument instrument;
    instrument.fillDemo();
    instrument.model = parser.value(modelOption);
    if (parser.isSet(serialOption))
        instrument.serial = parser.value(serialOption).toULongLong();

    SimTcpServer tcp(&instrument);
    SimRtuServer rtu(&instrument, parser.value(addressOption).toInt());
    if (parser.isSet(tcpOption)) {
        if (!tcp.listen(quint16(parser.value(tcpOption).toUInt()))) {
            std::fprintf(stderr, "cannot listen on 127.0.0.1:%s\n", qPrintable(parser.value(tcpOption)));
            return 1;
        }
        std::printf("tcp: 127.0.0.1:%u\n", unsigned(tcp.port()));
    } else if (parser.isSet(rtuOption)) {
        if (!rtu.open()) {
            std::fprintf(stderr, "cannot open a pseudo-terminal: %s\n", qPrintable(rtu.errorString()));
            return 1;
        }
        std::printf("rtu: %s\n", qPrintable(rtu.portName()));
    } else {
        parser.showHelp(2);
    }
    std::fflush(stdout);
    return app.exec();
}
