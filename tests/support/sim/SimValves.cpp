#include "SimInstrument.h"

// Valves and the measuring range.
std::optional<QByteArray> SimInstrument::answerValves(qint8, const QByteArray &)
{
    return std::nullopt;
}

void SimInstrument::fillDemoValves()
{
}
