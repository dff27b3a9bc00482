#pragma once

#include "archive/ArchType.h"

// Where an archive type lives in the archive file: its record table, the
// table of its value rows (nullptr: none) and the column of "localParams"
// that holds its last stored id. All nullptr for a type not stored as
// records.
struct ArchTables
{
    const char *header;
    const char *values;
    const char *lastColumn;

    static ArchTables of(ArchType type);
};
