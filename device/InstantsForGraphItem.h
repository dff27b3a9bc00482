#pragma once

#include <QList>
#include <QtGlobal>

// A snapshot of one live-value page, queued by InstantList for the charts.
// Whoever takes it from the queue owns it.
struct InstantsForGraphItem
{
    struct OneRowInstantsShort
    {
        qint64 id = 0;
        quint32 curTime = 0;
        float value = 0; // converted like InstantItem::value
        qint64 valueInt = 0;
    };

    qint64 time = 0;          // computer time of receipt, ms since 1970
    quint8 adcIndex = 0;      // ring position
    float adcRing[10] = {};   // the latest converter samples, as a ring
    quint16 adcCounter = 0;
    quint64 errCode = 0;
    QList<OneRowInstantsShort> rows;
};
