#pragma once

#include <QString>

// The archive report on a large archive: one batch of rows of a report near
// the end of the archive, against the bare query that reads the same rows.
namespace ReportBench {

struct Result
{
    QString error;
    qint64 records = 0;         // in the archive
    double fixtureSeconds = 0;  // building it
    int reportRecords = 0;      // records of the report's channel in its period
    int batchRows = 0;          // rows of the measured batch
    double firstBatchMs = 0;    // a new report's first batch (median)
    double nextBatchMs = 0;     // the batch after it (median)
    double bareMs = 0;          // the bare query returning the rows of that batch (median)
};

Result run(qint64 records);

} // namespace ReportBench
