#pragma once

#include <QSqlDatabase>
#include <QString>

// Fills an archive file quickly with generated instant-archive records, as
// if they had been downloaded: ids first..first+count-1, the channels taking
// turns, `params` values per record (parameter ids 1..params), TimeRec one
// minute apart. Writes straight into the tables in one transaction and moves
// the stored last id; "" or the error.
namespace ArchiveFixture {

QString fill(QSqlDatabase db, qint64 first, qint64 count, int channels, int params);

} // namespace ArchiveFixture
