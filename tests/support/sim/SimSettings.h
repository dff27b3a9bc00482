#pragma once

#include <QByteArray>
#include <QString>
#include <QVector>

// State of the simulated instrument's settings area: the settings answer,
// and builders of the modes and options blocks, which the instrument serves
// through SimInstrument::setBlock.
struct SimSettings
{
    static constexpr quint32 ModeRecordSize = 69;
    static constexpr quint32 OptionRecordSize = 77;
    static constexpr qint64 ModesBlockId = 0;
    static constexpr qint64 OptionsBlockId = -1;

    struct Mode
    {
        qint64 id = 0;
        QString name;
    };

    struct Option
    {
        qint32 group = 0;
        qint64 id = 0;
        QString name;
        quint8 type = 2;  // 1: float, otherwise int32
        double value = 0; // sent as float or as int32 by type
    };

    static QByteArray modeRecord(const Mode &mode);
    static QByteArray optionRecord(const Option &option);
    static QByteArray modeRecords(const QVector<Mode> &modes);
    static QByteArray optionRecords(const QVector<Option> &options);
    // The options of the demo instrument, for a test to change one of them.
    static QVector<Option> demoOptions();

    // The three values of the settings answer; SetSettings changes them.
    qint64 contractHour = 0;
    qint64 reserved = 0;
    qint64 startRegimeId = 0;
};
