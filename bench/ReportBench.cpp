/*
 * Builds a scratch archive of `records` records, then times an instant-archive report over its
 * last week through ArchTableModel::fetchMore. This runs fifteen times, with a fresh model each
 * time. Each repeat times the first batch, then the second, then bareRows over the id range of
 * that second batch, and checks that the bare query returned matching rows. run reports medians,
 * and QuietLog keeps debug output out of the timings.
 */
#include "ReportBench.h"

#include "ArchiveFixture.h"
#include "Median.h"
#include "QuietLog.h"
#include "ScratchArchive.h"

#include "archive/ArchTableModel.h"
#include "archive/BaseDev.h"

#include <QElapsedTimer>
#include <QSqlError>
#include <QSqlQuery>
#include <QVariant>
#include <QVector>

namespace {

constexpr int Channels = 2;
constexpr int Params = 2;
constexpr int Repeats = 15;
// The fixture's records are a minute apart: the report is the last week.
constexpr qint64 FirstTime = 1600000000;
constexpr qint64 ReportSeconds = 7 * 24 * 3600;

// Gives fractional milliseconds from the nanosecond clock, which is finer than elapsed().
double elapsedMs(const QElapsedTimer &clock)
{
    return clock.nsecsElapsed() / 1e6;
}

// Reads every value of the rows whose ids lie in [first, last], as the
// report's statement returns them; the number of rows, or -1.
int bareRows(qint64 first, qint64 last, QString *error)
{
    QSqlQuery query;
    query.setForwardOnly(true);
    query.prepare(QStringLiteral(
        R"(SELECT h."id", h."TimeRec", h."FlagErr", h."idCanal", r."idParam", r."ValueReal" )"
        R"(FROM "instarch" AS h JOIN "instrecs" AS r ON r."id" = h."id" )"
        R"(WHERE h."id" BETWEEN :first AND :last AND h."idCanal" = 1 ORDER BY h."id")"));
    query.bindValue(QStringLiteral(":first"), first);
    query.bindValue(QStringLiteral(":last"), last);
    if (!query.exec()) {
        *error = query.lastError().text();
        return -1;
    }
    int rows = 0;
    qint64 sink = 0;
    while (query.next()) {
        // All six columns are read and summed, and the sum feeds the return value, so every value
        // is fetched and converted.
        for (int column = 0; column < 6; ++column)
            sink += query.value(column).toLongLong();
        ++rows;
    }
    return sink == -1 ? -1 : rows;
}

} // namespace

ReportBench::Result ReportBench::run(qint64 records)
{
    Result result;
    result.records = records;
    const QuietLog quiet;
    ScratchArchive archive;
    {
        BaseDev &base = archive.base();
        QElapsedTimer clock;
        clock.start();
        result.error = ArchiveFixture::fill(base.db, 1, records, Channels, Params);
        result.fixtureSeconds = clock.elapsed() / 1000.0;

        // Records are a minute apart from FirstTime, so for 100000 records end is 1606000000 and
        // begin is 604800 s earlier.
        const unsigned end = unsigned(FirstTime + 60 * records);
        const unsigned begin = unsigned(end - ReportSeconds);
        QVector<double> first;
        QVector<double> next;
        QVector<double> bare;
        for (int i = 0; result.error.isEmpty() && i < Repeats; ++i) {
            ArchTableModel model;
            model.reinit(begin, end, ArchInstant, 1, nullptr, nullptr);
            clock.restart();
            model.fetchMore(QModelIndex());
            first.append(elapsedMs(clock));
            const int before = model.rowCount();
            clock.restart();
            model.fetchMore(QModelIndex());
            next.append(elapsedMs(clock));
            result.batchRows = model.rowCount() - before;
            if (result.batchRows <= 0) {
                result.error = QStringLiteral("the report has no second batch");
                break;
            }

            // Column 0 of the first and last rows of the second batch is taken as the record ids
            // that bound the bare query.
            const qint64 firstId = qint64(model.index(before, 0).data().toULongLong());
            const qint64 lastId = qint64(model.index(model.rowCount() - 1, 0).data().toULongLong());
            clock.restart();
            const int rows = bareRows(firstId, lastId, &result.error);
            bare.append(elapsedMs(clock));
            // The join yields one row per parameter of each record, so two records with Params 2
            // must give four rows.
            if (rows != result.batchRows * Params && result.error.isEmpty())
                result.error = QStringLiteral("the bare query read %1 rows for %2 records").arg(rows).arg(result.batchRows);

            while (model.canFetchMore(QModelIndex()))
                model.fetchMore(QModelIndex());
            result.reportRecords = model.rowCount();
        }
        result.firstBatchMs = median(first);
        result.nextBatchMs = median(next);
        result.bareMs = median(bare);
    }
    return result;
}
