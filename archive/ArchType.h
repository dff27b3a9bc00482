#pragma once

#include <QtGlobal>

// The kind of an archive; the same numbers travel in the archive requests.
enum ArchType : quint8 {
    ArchInstant = 0,  // current (instant) values
    ArchDay = 1,      // daily values
    ArchHour = 2,     // hourly values
    ArchAlarm = 3,    // alarms
    ArchAudit = 4,    // interventions
    ArchCalibr = 5,   // calibrations
    ArchGraf = 6,     // chromatogram headers
    ArchGrafData = 7, // chromatogram data (block read)
    ArchVerify = 8    // verifications
};
