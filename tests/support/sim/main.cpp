// ksilon-sim: a simulated analyser to try Ksilon without an instrument.
//   ksilon-sim --tcp 1502          Modbus TCP on 127.0.0.1:1502
//   ksilon-sim --rtu [--address 1] Modbus RTU on a new pseudo-terminal
//   --model TEXT, --serial N, --error-word N: what the instrument reports
// It knows the users "engineer" (every right) and "operator" (run commands,
// modes and valves), both with the password "ksilon".
#include "SimInstrument.h"
#include "SimRtuServer.h"
#include "SimTcpServer.h"
#include "link/DeviceType.h"

#include <QCommandLineParser>
#include <QCoreApplication>

#include <cmath>
#include <cstdio>

namespace {

// The demo's analyses carry the measured parameters of the chosen kind, so
// that the main window's channel plots and tables have something to show;
// an oxygen analyser also gets its own live values.
void fitDemoToModel(SimInstrument &instrument)
{
    const int kind = DeviceType::fromModel(instrument.model);
    const bool oxygen = kind == DeviceType::Kestra || kind == DeviceType::Kestrin;
    if (kind != DeviceType::Lumo && !oxygen)
        return;
    for (SimArchives::Analiz &record : instrument.archives.analiz[0]) {
        const double wave = std::sin(double(record.id) / 9.0);
        if (oxygen)
            record.params = {{2, 8.5 + 1.5 * wave}, {12, 4.2 + wave}, {32, 50.0 + 0.5 * wave}};
        else
            record.params = {{2, 8.5 + 1.5 * wave}, {3, 16.0 + 2.0 * wave}, {21, 3.0}};
    }
    if (!oxygen)
        return;
    const quint32 now = instrument.live.clock;
    instrument.instants.items += {
        {12, QStringLiteral("Концентрация кислорода, канал 2, ppm"), now, 4.2f, 0, 0.0f, 10.0f, 0x01},
        {32, QStringLiteral("Калибровочная смесь, ppm"), now, 50.0f, 0, 0.0f, 100.0f, 0},
        {38, QStringLiteral("Калибровка"), now - 7 * 86400, 0.0f, 0, 0.0f, 0.0f, 0},
        {40, QStringLiteral("Температура детектора, °C"), now, 36.6f, 0, 30.0f, 40.0f, 0x01},
        {41, QStringLiteral("Состояние клапанов"), now, 0.0f, 0, 0.0f, 0.0f, 0},
        {42, QStringLiteral("Расход газа, мл/мин"), now, 48.0f, 0, 40.0f, 60.0f, 0x01},
        {43, QStringLiteral("Диапазон"), now, 0.0f, 0, 0.0f, 0.0f, 0},
    };
    instrument.instants.valveStatesId = 41;
    for (auto it = instrument.instants.lastReadings.begin(); it != instrument.instants.lastReadings.end(); ++it)
        it->values.append({12, 4.25});
}

} // namespace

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
    const QCommandLineOption errorOption("error-word", "Error word that the instrument reports (e.g. 0x3E).", "N");
    parser.addOptions({tcpOption, rtuOption, addressOption, modelOption, serialOption, errorOption});
    parser.process(app);

    SimInstrument instrument;
    instrument.fillDemo();
    instrument.model = parser.value(modelOption);
    if (parser.isSet(serialOption))
        instrument.serial = parser.value(serialOption).toULongLong();
    fitDemoToModel(instrument);
    if (parser.isSet(errorOption))
        instrument.live.errorWord = parser.value(errorOption).toULongLong(nullptr, 0);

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
