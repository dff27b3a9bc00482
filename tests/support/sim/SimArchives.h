#pragma once

#include <QByteArray>
#include <QMap>
#include <QPair>
#include <QSet>
#include <QString>
#include <QVector>

class SimInstrument;

// State of the simulated instrument's archives area: the records of every
// archive kind, served page by page after the last id that a request names.
struct SimArchives
{
    // Current, daily, hourly values, calibrations and verifications.
    struct Analiz
    {
        qint64 id = 0;
        quint8 idCanal = 0;
        qint32 timeRec = 0;
        qint64 flagErr = 0;
        qint16 crc = 0;
        qint16 countAnaliz = 0;
        QVector<QPair<qint64, double>> params; // {idParam, value}; NaN allowed
    };

    // Alarms and interventions.
    struct Event
    {
        qint64 id = 0;
        qint32 timeRec = 0;
        QString message;
        quint16 index = 0;
        quint16 subIndex = 0;
        quint16 idValue = 0;
        double value = 0;
    };

    // A chromatogram header; its data is a block of the instrument (addGraf).
    struct Graf
    {
        qint64 id = 0;
        qint32 timeRec = 0;
        QString type;
        QString comment;
        QByteArray data; // its size is the header's dataSize
    };

    // What fill() generates.
    struct Plan
    {
        int count = 100;         // records of every kind
        QMap<int, int> counts;   // per archive type, instead of count
        int gapEvery = 0;        // after every n-th record the ids skip...
        int gapSize = 3;         // ...this many ids
        int nanEvery = 0;        // every n-th value is NaN
        int params = 4;          // values per analysis record
        int grafMaxSize = 300;   // chromatogram data of 1 to this many bytes
    };

    // Records by archive type, each list in ascending id order: types 0, 1,
    // 2, 5 and 8 in analiz, 3 and 4 in events, 6 in grafs.
    QMap<int, QVector<Analiz>> analiz;
    QMap<int, QVector<Event>> events;
    QVector<Graf> grafs;

    // Records per page at most (a page also ends before it would outgrow a
    // frame); pageSizes overrides it per type.
    int pageSize = 10;
    QMap<int, int> pageSizes;

    // Faults by archive type.
    QSet<int> refused;          // answered with exception 1
    QSet<int> stuck;            // "more" set, but only records up to the requested id
    QMap<int, int> mislabelled; // the page head names this type instead

    int pageSizeOf(int type) const { return pageSizes.value(type, pageSize); }
    // The id of the last record of a type, 0 when it has none.
    qint64 lastIdOf(int type) const;
    // Number of records of a type.
    int countOf(int type) const;

    // Adds a chromatogram: the header to the archive, its data as block
    // (request 6, sub-code 7, the header's id) of one-byte records.
    static void addGraf(SimInstrument &instrument, const Graf &graf);
    // Replaces every archive with generated records, ids from 1 upwards (the
    // data blocks of earlier chromatograms stay with the instrument).
    static void fill(SimInstrument &instrument, const Plan &plan);
};
