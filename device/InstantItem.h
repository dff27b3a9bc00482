#pragma once

#include <QString>

// One current value of the instrument, as loaded and polled by InstantList.
struct InstantItem
{
    qint64 id = 0;
    QString name;
    quint32 curTime = 0;      // device wall clock counted as UTC
    float value = 0;          // engineering units, through the metrology library
    qint64 valueInt = 0;
    float lowLimit = 0;
    float highLimit = 0;
    quint8 limitFlags = 0;    // 0: no limit control
    quint8 canal = 0;         // from the instant archive's structure
    quint8 inArchInstant = 0; // listed in the instant archive (type 0)
    quint8 inArchCalibr = 0;  // listed in the calibration archive (type 5)
    quint32 lastInstTime = 0;
    double lastInstValue = 0; // as sent, not converted
};
