#pragma once

#include "link/MbPelkCodes.h"

#include <QByteArray>
#include <QMap>
#include <QString>
#include <QVector>

#include <functional>

// State of the simulated instrument's live values: the instant list, the
// archive structures, the live-value pages and the last instantaneous
// readings. Clock, mode, run state and error word come from
// SimInstrument::live.
struct SimInstants
{
    struct Item
    {
        qint64 id = 0;
        QString name;
        quint32 time = 0;
        float value = 0; // as sent: the raw Modbus form
        qint64 valueInt = 0;
        float lowLimit = 0;
        float highLimit = 0;
        quint8 limitFlags = 0;
        bool listed = true; // in the instant list (request 4)
        bool live = true;   // in the live-value pages (request 12)
    };

    struct ArchParam
    {
        qint64 id = 0;
        quint8 canal = 0;
    };

    struct LastValue
    {
        qint64 id = 0;
        double value = 0;
    };

    struct LastReading
    {
        quint32 time = 0;
        QVector<LastValue> values;
    };

    QVector<Item> items;
    // Parameters listed in each archive's structure, by archive type. The
    // calibration archive (type 5) numbers its structure pages from 1.
    QMap<int, QVector<ArchParam>> archStruct;
    // By request index; an index without a reading answers "no reading".
    QMap<int, LastReading> lastReadings;

    // The converter ring of the live-value page head.
    quint8 adcIndex = 0;
    float adcRing[10] = {};
    quint16 adcCounter = 0;

    // Records per page; the defaults are the most a frame holds.
    int instantsPerPage = 8;
    int archStructPerPage = 11;
    int zeroLevelPerPage = 38;

    // The instant whose integer value reports the valve states (bit i:
    // valve i open, from SimInstrument::valves); 0: none.
    qint64 valveStatesId = 0;

    // Every live-value cycle moves the converter ring and the values a
    // little, as a running instrument does.
    bool drift = false;
    int driftStep = 0;

    // Fault of the instant list: every page says "more" and repeats the first one.
    bool endlessMore = false;

    // Changes an answer's payload before it goes out (malformed answers).
    std::function<void(MbPelkPdu::RequestCode code, QByteArray &payload)> tamper;

    // Values 1 to count, each with limits 1 and 2 shown (more than one
    // limits write carries, for count 60).
    static QVector<Item> itemsWithLimits(int count);
};
