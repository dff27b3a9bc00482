/*
 * Maps each archive type to its record table, its value-row table and its last-id column in
 * localParams. Chromatogram data gets all nullptr.
 */
#include "ArchTables.h"

ArchTables ArchTables::of(ArchType type)
{
    switch (type) {
    case ArchInstant:
        return {"instarch", "instrecs", "instId"};
    case ArchDay:
        return {"dayarch", "dayrecs", "dayId"};
    case ArchHour:
        return {"hourarch", "hourrecs", "hourId"};
    case ArchAlarm:
        // Alarm, audit and chromatogram headers keep a whole record in one row, so they have no
        // value table.
        return {"alarm", nullptr, "alarmId"};
    case ArchAudit:
        return {"audit", nullptr, "auditId"};
    case ArchCalibr:
        return {"calibrarch", "calibrrecs", "calibrId"};
    case ArchGraf:
        return {"grafarch", nullptr, "grafId"};
    case ArchVerify:
        return {"verifyarch", "verifyrecs", "verifyId"};
    case ArchGrafData:
        break;
    }
    return {nullptr, nullptr, nullptr};
}
