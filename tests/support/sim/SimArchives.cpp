#include "SimInstrument.h"

// Archive pages.
std::optional<QByteArray> SimInstrument::answerArchives(MbPelkPdu::RequestCode, qint8, const QByteArray &)
{
    return std::nullopt;
}

void SimInstrument::fillDemoArchives()
{
}
