#include "SimInstrument.h"

// Live values: instant list, archive structure, zero level, last instantaneous.
std::optional<QByteArray> SimInstrument::answerInstants(MbPelkPdu::RequestCode, const QByteArray &)
{
    return std::nullopt;
}

void SimInstrument::fillDemoInstants()
{
}
