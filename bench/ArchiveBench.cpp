/*
 * Times the archive as it grows. measure builds a scratch archive of `history` generated records,
 * then stores further pages from nextPage, each followed by an update of four analysis lists. It
 * keeps the median of each after the warm-up pages. run measures a small archive and, if that
 * worked, a large one, where it also times fetchMore batches of a fresh list before the scratch
 * archive goes away.
 */
#include "ArchiveBench.h"

#include "ArchiveFixture.h"
#include "Median.h"
#include "QuietLog.h"
#include "ScratchArchive.h"

#include "archive/AnalizListTableModel.h"
#include "archive/BaseDev.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QModelIndex>

#include <functional>
#include <memory>

namespace {

constexpr int Channels = 2;
constexpr int Params = 2;
constexpr int PageRecords = 10;
constexpr int Warmup = 20;

// Follows ArchiveFixture's scheme, so a page continues the generated history. For example, id 1234
// gives channel 1, time 1600074040 and, for parameter 2, the value 25.4 (1234 % 1000 / 10 + 2).
MbPelkPdu::RespGetArchAnaliz nextPage(qint64 first)
{
    MbPelkPdu::RespGetArchAnaliz page;
    page.type = ArchInstant;
    page.more = true;
    for (qint64 id = first; id < first + PageRecords; ++id) {
        MbPelkPdu::RespGetArchAnaliz::Record record;
        record.id = id;
        record.idCanal = quint8(1 + id % Channels);
        record.timeRec = qint32(1600000000 + 60 * id);
        for (int param = 1; param <= Params; ++param)
            record.params.append({param, double(id % 1000) / 10 + param});
        page.records.append(record);
    }
    return page;
}

// One archive of `history` records in a folder of its own; the page and
// update times of `pages` further pages.
ArchiveBench::Step measure(qint64 history, int pages, QString *error, double *fixtureSeconds,
                           std::function<void()> atEnd = {})
{
    ArchiveBench::Step step;
    step.history = history;
    ScratchArchive archive;
    {
        BaseDev &base = archive.base();
        QElapsedTimer clock;
        clock.start();
        *error = ArchiveFixture::fill(base.db, 1, history, Channels, Params);
        // fixtureSeconds is optional. The fill's error is kept, and a failed fill leaves the page
        // loop below without a single turn.
        if (fixtureSeconds)
            *fixtureSeconds = clock.elapsed() / 1000.0;
        // The fixture wrote straight into the tables, so the store reads its last ids from the
        // file again before the first page.
        base.loadLastIds();

        // The main table's lists, each showing what its view fetched first.
        std::vector<std::unique_ptr<AnalizListTableModel>> models;
        for (int channel = 1; channel <= Channels; ++channel)
            for (int param = 1; param <= Params; ++param) {
                models.push_back(std::make_unique<AnalizListTableModel>(channel, param));
                // One fetch each, as a view asks for its first batch.
                models.back()->fetchMore(QModelIndex());
            }

        QVector<double> store;
        QVector<double> update;
        // Pages start right after the generated ids, so each is stored as contiguous. The loop
        // starts at -Warmup; turns below 0 are stored and updated but not counted.
        qint64 next = history + 1;
        // The first pages warm the caches and are not counted.
        for (int i = -Warmup; error->isEmpty() && i < pages; ++i, next += PageRecords) {
            clock.restart();
            *error = base.toArch(nextPage(next), true);
            const double stored = clock.nsecsElapsed() / 1e6;
            clock.restart();
            for (const auto &model : models)
                model->afterAddUpdate();
            if (i < 0)
                continue;
            store.append(stored);
            update.append(clock.nsecsElapsed() / 1e6);
        }
        step.storeMs = median(store);
        step.updateMs = median(update);
        // Runs while the scratch archive still exists; it goes away at the end of the enclosing
        // block.
        if (error->isEmpty() && atEnd)
            atEnd();
    }
    return step;
}

} // namespace

ArchiveBench::Result ArchiveBench::run(qint64 smallHistory, qint64 largeHistory, int pages)
{
    Result result;
    result.pageRecords = PageRecords;
    result.models = Channels * Params;
    const QuietLog quiet;

    result.small = measure(smallHistory, pages, &result.error, nullptr);
    if (result.error.isEmpty()) {
        // The large archive is built only after the small one worked, and its build time goes into
        // fixtureSeconds.
        result.large = measure(largeHistory, pages, &result.error, &result.fixtureSeconds, [&result] {
            // A list that its view scrolls down through, batch after batch.
            AnalizListTableModel model(1, 1);
            QVector<double> batches;
            // At most five batches, and fewer once the list has fetched everything; fetchRows
            // keeps the size of the last batch.
            for (int i = 0; i < 5 && model.canFetchMore(QModelIndex()); ++i) {
                const int before = model.rowCount();
                QElapsedTimer clock;
                clock.start();
                model.fetchMore(QModelIndex());
                batches.append(clock.nsecsElapsed() / 1e6);
                result.fetchRows = model.rowCount() - before;
            }
            result.fetchMs = median(batches);
        });
    }
    return result;
}
