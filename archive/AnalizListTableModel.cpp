/*
 * Presents one channel's instant-archive analyses as a two-column table, newest first, read from
 * instarch joined with instrecs on id. Rows live in two vectors. afterAddUpdate grows the top
 * through newer: it asks for ids above the newest shown, in ascending order. fetchMore grows the
 * bottom through older: it asks for at most BatchRecords records below the oldest shown, in
 * descending order. readRecords folds the joined rows, one per parameter, into one record per id.
 * Every record taken in is emitted through onAddResult after its rows are inserted.
 */
#include "archive/AnalizListTableModel.h"

#include "link/Utils.h"

#include <QColor>
#include <QDebug>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>

#include <cmath>
#include <limits>

namespace {

// The shared head of both queries; the WHERE already holds the join, so each caller appends its id
// bound, channel filter and ordering starting with AND.
const char *const selectColumns =
    "SELECT instarch.id, instarch.TimeRec, instarch.FlagErr, instarch.idCanal, instrecs.idParam, instrecs.ValueReal "
    "FROM instarch, instrecs WHERE instarch.id = instrecs.id ";

void logFailure(const QSqlQuery &query)
{
    qDebug() << query.lastError().text();
    qDebug() << query.lastQuery();
}

// "NULL" (the instrument had no value) and anything else not numeric read as NaN.
double readValue(const QVariant &value)
{
    // A failed conversion and a null variant both give NaN, which data then shows as an empty
    // cell.
    bool ok = false;
    const double number = value.toDouble(&ok);
    return ok && !value.isNull() ? number : std::numeric_limits<double>::quiet_NaN();
}

} // namespace

AnalizListTableModel::AnalizListTableModel(int channel, unsigned long long paramId, QObject *parent)
    : QAbstractTableModel(parent), paramId(paramId), channel(channel)
{
    headers << tr("Время") << tr("Концентрация");
}

AnalizListTableModel::~AnalizListTableModel() = default;

int AnalizListTableModel::rowCount(const QModelIndex &parent) const
{
    // A table: items have no children.
    return parent.isValid() ? 0 : newer.size() + older.size();
}

int AnalizListTableModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : headers.size();
}

const AnalizListTableModel::AnalizResult &AnalizListTableModel::at(int row) const
{
    // Row 0 is the last element of newer. With newer holding three records, rows 0..2 map to
    // newer[2], newer[1], newer[0], and row 3 maps to older[0].
    return row < newer.size() ? newer.at(newer.size() - 1 - row) : older.at(row - newer.size());
}

const AnalizListTableModel::AnalizResult *AnalizListTableModel::newest() const
{
    // newer ascends, so its last element is the newest; without it, the first of the descending
    // older is.
    if (!newer.isEmpty())
        return &newer.last();
    return older.isEmpty() ? nullptr : &older.first();
}

const AnalizListTableModel::AnalizResult *AnalizListTableModel::oldest() const
{
    // Mirror of newest: the last of older, else the first of newer, else nullptr when the table is
    // empty.
    if (!older.isEmpty())
        return &older.last();
    return newer.isEmpty() ? nullptr : &newer.first();
}

QVariant AnalizListTableModel::data(const QModelIndex &index, int role) const
{
    // Roles above Qt::BackgroundRole are rejected before at() is reached, along with any index
    // outside the table.
    if (!index.isValid() || index.column() < 0 || index.column() >= headers.size() || index.row() < 0
        || index.row() >= rowCount() || role > Qt::BackgroundRole)
        return QVariant();
    const AnalizResult &result = at(index.row());

    switch (role) {
    case Qt::DisplayRole:
        if (index.column() == timeColumn)
            return Utils::unixTimeToString(result.TimeRec);
        if (index.column() == valueColumn) {
            // A record lacking paramId shows as 0, and a NaN shows as an empty cell. 'g' with
            // precision 3 keeps three significant digits, so 12.345 shows as "12.3".
            const double value = result.values.value(paramId, 0.0);
            return std::isnan(value) ? QString() : QStringLiteral("%1").arg(value, 0, 'g', 3);
        }
        return QVariant();
    case Qt::ToolTipRole: {
        QString tip;
        for (auto it = result.values.cbegin(); it != result.values.cend(); ++it) {
            // The name is the return value of the slot connected to this signal; with nothing
            // connected it is an empty QString.
            const QString name = emit instantName(it.key());
            const QString value = std::isnan(it.value()) ? QString() : QString::number(it.value(), 'g');
            tip += QStringLiteral("%1 = %2\n").arg(name, value);
        }
        return tip;
    }
    case Qt::TextAlignmentRole:
        if (index.column() == valueColumn)
            return int(Qt::AlignRight | Qt::AlignVCenter);
        return QVariant();
    case Qt::BackgroundRole:
        // Any non-zero FlagErr marks the whole row, in every column.
        if (result.FlagErr != 0)
            return QColor(Qt::red);
        return QVariant();
    default:
        return QVariant();
    }
}

QVariant AnalizListTableModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation == Qt::Horizontal && role == Qt::DisplayRole && section >= 0 && section < headers.size())
        return headers.at(section);
    return QVariant();
}

bool AnalizListTableModel::canFetchMore(const QModelIndex &parent) const
{
    // more drops only once a fetch has read past the last matching row.
    return !parent.isValid() && more;
}

// Rows must arrive grouped by id, and a record is closed when the id changes. With limit 2 and ids
// 9,9,8,7, record 9 closes on seeing 8 and record 8 on seeing 7. The result then returns with
// *complete false, and the row of 7 is dropped; 7 is read whole by the next fetch, since that
// fetch's bound is the oldest id.
QVector<AnalizListTableModel::AnalizResult> AnalizListTableModel::readRecords(QSqlQuery &query, int limit,
                                                                              bool *complete)
{
    QVector<AnalizResult> records;
    const QSqlRecord columns = query.record();
    const int idAt = columns.indexOf(QStringLiteral("id"));
    const int timeAt = columns.indexOf(QStringLiteral("TimeRec"));
    const int flagAt = columns.indexOf(QStringLiteral("FlagErr"));
    const int paramAt = columns.indexOf(QStringLiteral("idParam"));
    const int valueAt = columns.indexOf(QStringLiteral("ValueReal"));

    AnalizResult current;
    bool started = false;
    while (query.next()) {
        const quint64 id = query.value(idAt).toULongLong();
        if (!started || id != current.id) {
            if (started) {
                records.append(current);
                if (limit > 0 && records.size() >= limit) {
                    *complete = false;
                    return records;
                }
            }
            started = true;
            current = AnalizResult();
            current.id = id;
            // The device time is cut down to uint.
            current.TimeRec = uint(query.value(timeAt).toLongLong());
            current.FlagErr = query.value(flagAt).toULongLong();
        }
        // A parameter repeated within one record keeps its last value.
        current.values.insert(query.value(paramAt).toULongLong(), readValue(query.value(valueAt)));
    }
    if (started)
        records.append(current);
    *complete = true;
    return records;
}

void AnalizListTableModel::fetchMore(const QModelIndex &parent)
{
    if (parent.isValid())
        return;
    QSqlQuery query;
    query.setForwardOnly(true);
    query.prepare(QString::fromLatin1(selectColumns)
                  + QStringLiteral("AND instarch.id < :lastMinId AND instarch.idCanal = :channel "
                                   "ORDER BY instarch.id DESC;"));
    // With nothing shown, the bound is the largest qint64, so the first batch starts from the
    // channel's newest record.
    const AnalizResult *below = oldest();
    query.bindValue(QStringLiteral(":lastMinId"),
                    below ? qint64(below->id) : std::numeric_limits<qint64>::max());
    query.bindValue(QStringLiteral(":channel"), channel);
    if (!query.exec()) {
        logFailure(query);
        return;
    }

    bool complete = false;
    const QVector<AnalizResult> records = readRecords(query, BatchRecords, &complete);
    query.finish();
    // When the batch stopped at its limit, more stays true and the view may ask again.
    if (complete)
        more = false;
    if (records.isEmpty())
        return;

    // The batch goes below every row shown, in the descending order read.
    const int first = rowCount();
    beginInsertRows(QModelIndex(), first, first + records.size() - 1);
    older.reserve(older.size() + records.size());
    for (const AnalizResult &record : records)
        older.append(record);
    endInsertRows();
    for (const AnalizResult &record : records) {
        // The pointer handed out is to this local copy, so it is valid only during the emission.
        const AnalizResult copy = record;
        emit onAddResult(&copy);
    }
}

void AnalizListTableModel::afterAddUpdate()
{
    const AnalizResult *top = newest();
    // With nothing shown and more still set, the first fetch is used instead. With more already
    // false, the query below uses -1 and takes every id of the channel.
    if (!top && more) {
        // Nothing shown yet: take what a first fetch would show, not the
        // channel's whole history; the view fetches the rest as it asks.
        fetchMore(QModelIndex());
        return;
    }

    QSqlQuery query;
    query.setForwardOnly(true);
    query.prepare(QString::fromLatin1(selectColumns)
                  + QStringLiteral("AND instarch.id > :lastMaxId AND instarch.idCanal = :channel "
                                   "ORDER BY instarch.id ASC;"));
    query.bindValue(QStringLiteral(":lastMaxId"), top ? qint64(top->id) : qint64(-1));
    query.bindValue(QStringLiteral(":channel"), channel);
    if (!query.exec()) {
        logFailure(query);
        return;
    }
    bool complete = false;
    // No limit, so every record above the newest is read; more is left as it was.
    const QVector<AnalizResult> records = readRecords(query, 0, &complete);
    query.finish();
    if (records.isEmpty())
        return;

    // Ascending ids: the newest lands on row 0.
    beginInsertRows(QModelIndex(), 0, records.size() - 1);
    newer.reserve(newer.size() + records.size());
    for (const AnalizResult &record : records)
        newer.append(record);
    endInsertRows();
    for (const AnalizResult &record : records) {
        const AnalizResult copy = record;
        emit onAddResult(&copy);
    }
}
