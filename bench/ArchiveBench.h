#pragma once

#include <QString>

// The archive as it grows: the cost of storing one downloaded page of
// analyses and of updating the main table's analysis lists after it, on a
// small and on a large generated archive, and of one fetchMore batch on the
// large one.
namespace ArchiveBench {

struct Step
{
    qint64 history = 0;   // records stored before
    double storeMs = 0;   // one page (median)
    double updateMs = 0;  // every analysis list after that page (median)
};

struct Result
{
    QString error;
    int pageRecords = 0;
    int models = 0;
    Step small;
    Step large;
    double fixtureSeconds = 0; // building the large archive
    double fetchMs = 0;        // one fetchMore batch on the large archive (median)
    int fetchRows = 0;
};

Result run(qint64 smallHistory, qint64 largeHistory, int pages);

} // namespace ArchiveBench
