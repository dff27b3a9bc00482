#pragma once

// Drives an instant list the way the main window does, each end of a load or
// cycle starting the next cycle, and times when each cycle begins.
#include "device/InstantList.h"
#include "link/ModbusPelkPdu.h"

#include <QElapsedTimer>
#include <QStringList>

struct PollLoop
{
    const int cycles;
    QStringList ends; // each onLoad's text: the load's, then each cycle's
    QList<qint64> starts; // the pacing clock's reading each cycle started at
    QElapsedTimer clock;
    qint64 lastReading = 0;
    QObject context; // the connections go with the loop

    PollLoop(InstantList *list, int cycles) : cycles(cycles)
    {
        clock.start();
        // Each start is the reading the list paced itself by, not a time taken
        // when the request is seen: the test being put aside between the two
        // would otherwise shorten the gap it measures.
        list->setPollClock([this] { return lastReading = clock.elapsed(); });
        QObject::connect(list, &InstantList::sendRequest, &context, [this](QModbusRequest request, quint64 *) {
            const ModbusPelkPdu pdu(request);
            if (pdu.pelkCode == MbPelkPdu::GetZeroLevel && pdu.payload == QByteArray(1, '\0'))
                starts << lastReading;
        });
        QObject::connect(list, &InstantList::onLoad, &context, [this, list](QString err) {
            ends << err;
            if (ends.size() <= this->cycles)
                list->reload();
        });
    }

    // The load and every cycle have ended.
    bool done() const { return ends.size() > cycles; }

    // What is wrong with the run, "" when nothing: an end with an error, a
    // cycle missing, or two cycles starting closer than the poll interval.
    QString fault() const
    {
        for (int i = 0; i < ends.size(); ++i) {
            if (!ends.at(i).isEmpty())
                return QStringLiteral("end %1 failed: %2").arg(i).arg(ends.at(i));
        }
        if (starts.size() != cycles)
            return QStringLiteral("%1 cycles started, %2 expected").arg(starts.size()).arg(cycles);
        for (int i = 1; i < starts.size(); ++i) {
            const qint64 gap = starts.at(i) - starts.at(i - 1);
            if (gap < InstantList::PollIntervalMs)
                return QStringLiteral("cycle %1 started %2 ms after the one before").arg(i).arg(gap);
        }
        return QString();
    }
};
