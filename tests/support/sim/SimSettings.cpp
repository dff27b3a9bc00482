#include "SimInstrument.h"

// Settings, options, modes and their commands, the clock.
std::optional<QByteArray> SimInstrument::answerSettings(MbPelkPdu::RequestCode, qint8, const QByteArray &)
{
    return std::nullopt;
}

void SimInstrument::fillDemoSettings()
{
}
