/*
 * Builds a report of one archive type over a period from the archive database. The instant, day
 * and hour archives give one row per record and one column per parameter met. The alarm and audit
 * archives give message, parameter and value columns. reinit resets the report and watches the
 * database driver, whose destruction drops the rows. The view pulls rows through fetchMore. It
 * first finds the period's id range once, then reads at most BatchRows records per batch in id
 * order, each batch starting after the last row held. Value columns stay sorted by key, and names
 * come from the instant and option lists when given.
 */
#include "archive/ArchTableModel.h"

#include "archive/ArchTables.h"
#include "device/InstantList.h"
#include "device/OptionsList.h"
#include "link/Utils.h"

#include <QColor>
#include <QDebug>
#include <QScopedValueRollback>
#include <QSqlDatabase>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlQuery>

#include <algorithm>

namespace {

struct ReportTables
{
    const char *header;
    const char *values;     // nullptr: an event archive
    // For the day and hour archives the CountAnaliz column is selected, but fetchAnalyses stores 0
    // in FlagErr there.
    const char *flagColumn; // read as FlagErr for the instant archive only
};

// The archives that have a report; nullptr header: none.
ReportTables tablesOf(ArchType type)
{
    const ArchTables file = ArchTables::of(type);
    switch (type) {
    case ArchInstant:
        return {file.header, file.values, "FlagErr"};
    case ArchDay:
    case ArchHour:
        return {file.header, file.values, "CountAnaliz"};
    case ArchAlarm:
    case ArchAudit:
        return {file.header, nullptr, nullptr};
    default:
        return {nullptr, nullptr, nullptr};
    }
}

} // namespace

ArchTableModel::ArchTableModel(QObject *parent) : QAbstractTableModel(parent) {}

ArchTableModel::~ArchTableModel() = default;

void ArchTableModel::reinit(unsigned int timeBegin, unsigned int timeEnd, ArchType type, int channel,
                            InstantList *instants, OptionsList *options)
{
    // Every report's rows, columns and id range start afresh, and more is set again so the view
    // fetches the first batch.
    beginResetModel();
    this->timeBegin = timeBegin;
    this->timeEnd = timeEnd;
    archType = type;
    this->channel = channel;
    this->instants = instants;
    this->options = options;
    results.clear();
    columnKeys.clear();
    headers.clear();
    more = true;
    idRangeKnown = false;
    idTitle = tr("Id");
    timeTitle = tr("Время");
    // columnCount gives 0 and fetchMore ends the report while titled is false.
    titled = true;
    // The old driver's connection is dropped first, so only the current driver's destruction
    // clears the report. When no driver is found, fetchMore ends the report at once.
    if (source)
        disconnect(source, nullptr, this, nullptr);
    source = QSqlDatabase::database(QLatin1String(QSqlDatabase::defaultConnection), false).driver();
    if (source)
        connect(source, &QObject::destroyed, this, &ArchTableModel::dropReport);
    endResetModel();
}

void ArchTableModel::dropReport()
{
    // more goes false as well, so the view does not ask the vanished database again.
    beginResetModel();
    results.clear();
    columnKeys.clear();
    headers.clear();
    more = false;
    idRangeKnown = false;
    endResetModel();
}

int ArchTableModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : results.size();
}

int ArchTableModel::columnCount(const QModelIndex &parent) const
{
    if (parent.isValid() || !titled)
        return 0;
    // The id and time columns come before the value columns, one per key in columnKeys.
    return firstValueColumn + columnKeys.size();
}

QVariant ArchTableModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() < 0 || index.row() >= results.size() || index.column() < 0
        || index.column() >= columnCount())
        return QVariant();
    const AnalizResult &row = results.at(index.row());
    const int column = index.column();

    switch (role) {
    case Qt::DisplayRole:
        if (column == idColumn)
            return QVariant(qulonglong(row.id));
        if (column == timeColumn)
            return Utils::unixTimeToString(row.TimeRec);
        // The value is stored as read: a number, the text "NULL", or an event's message, name or
        // value. A key missing from the record gives an invalid variant.
        return row.values.value(columnKeys.at(column - firstValueColumn));
    case Qt::TextAlignmentRole:
        if (column >= firstValueColumn)
            return int(Qt::AlignRight | Qt::AlignVCenter);
        return QVariant();
    case Qt::BackgroundRole:
        if (row.FlagErr != 0)
            return QColor(Qt::red);
        return QVariant();
    default:
        return QVariant();
    }
}

QVariant ArchTableModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole || section < 0 || section >= columnCount())
        return QVariant();
    if (section == idColumn)
        return idTitle;
    if (section == timeColumn)
        return timeTitle;
    return headers.value(columnKeys.at(section - firstValueColumn));
}

bool ArchTableModel::canFetchMore(const QModelIndex &parent) const
{
    // fetching guards against a nested fetch from the view while a batch is still inserting rows
    // and columns.
    return !parent.isValid() && more && !fetching;
}

void ArchTableModel::fetchMore(const QModelIndex &parent)
{
    if (parent.isValid() || !more || fetching)
        return;
    if (!titled || !source) {
        // No report asked for yet, or its archive is gone.
        more = false;
        return;
    }
    // fetching is set for this call and reset on every return.
    const QScopedValueRollback<bool> busy(fetching, true);
    switch (archType) {
    case ArchInstant:
    case ArchDay:
    case ArchHour:
        fetchAnalyses();
        break;
    case ArchAlarm:
    case ArchAudit:
        fetchEvents();
        break;
    default:
        // Nothing to ask again: the view would come back at every layout.
        qDebug() << "ArchTableModel: no report of archive type" << int(archType);
        more = false;
        break;
    }
}

void ArchTableModel::stop(const QSqlQuery &failed)
{
    qDebug() << failed.lastError().text();
    qDebug() << failed.lastQuery();
    more = false;
}

// Runs once per report. An aggregate query gives one row, and MIN is null when no record lies in
// the period. lastId bounds every batch inclusively, so records stored after this point stay out
// of the report.
bool ArchTableModel::findIdRange(const char *table, bool byChannel)
{
    QSqlQuery query;
    query.setForwardOnly(true);
    // The table name is written into the text, since only values can be bound.
    query.prepare(QStringLiteral(R"(SELECT MIN("id"), MAX("id") FROM "%1" )"
                                 R"(WHERE "TimeRec" BETWEEN :timeBegin AND :timeEnd%2)")
                      .arg(QLatin1String(table),
                           byChannel ? QStringLiteral(R"( AND "idCanal" = :channel)") : QString()));
    query.bindValue(QStringLiteral(":timeBegin"), qint64(timeBegin));
    query.bindValue(QStringLiteral(":timeEnd"), qint64(timeEnd));
    if (byChannel)
        query.bindValue(QStringLiteral(":channel"), channel);
    if (!query.exec() || !query.next()) {
        stop(query);
        return false;
    }
    idRangeKnown = true;
    if (query.value(0).isNull()) {
        // No record in the period.
        firstId = 0;
        lastId = -1;
    } else {
        firstId = query.value(0).toLongLong();
        lastId = query.value(1).toLongLong();
    }
    return true;
}

bool ArchTableModel::prepareBatch(QSqlQuery &query, const QString &columns, const QString &from, bool byChannel)
{
    // The time is tested on each row rather than through its index, so that
    // the rows come straight off the id index in order, and the walk stops
    // once a batch is full.
    const bool after = !results.isEmpty();
    query.setForwardOnly(true);
    query.prepare(QStringLiteral("SELECT %1 FROM %2 WHERE h.\"id\" %3 :from AND h.\"id\" <= :lastId "
                                 "AND +h.\"TimeRec\" BETWEEN :timeBegin AND :timeEnd%4 ORDER BY h.\"id\"")
                      .arg(columns, from, after ? QStringLiteral(">") : QStringLiteral(">="),
                           byChannel ? QStringLiteral(" AND h.\"idCanal\" = :channel") : QString()));
    // The first batch starts at firstId inclusive, later ones strictly after the last row held.
    // After a row with id 4100, the next batch asks for ids above 4100.
    query.bindValue(QStringLiteral(":from"), after ? qint64(results.last().id) : firstId);
    query.bindValue(QStringLiteral(":lastId"), lastId);
    query.bindValue(QStringLiteral(":timeBegin"), qint64(timeBegin));
    query.bindValue(QStringLiteral(":timeEnd"), qint64(timeEnd));
    if (byChannel)
        query.bindValue(QStringLiteral(":channel"), channel);
    if (!query.exec()) {
        stop(query);
        return false;
    }
    return true;
}

void ArchTableModel::fetchAnalyses()
{
    const ReportTables tables = tablesOf(archType);
    // A failed range query has already cleared more through stop.
    if (!idRangeKnown && !findIdRange(tables.header, true))
        return;
    if (firstId > lastId) {
        more = false;
        return;
    }

    QSqlQuery query;
    const QString columns = QStringLiteral(R"(h."id", h."TimeRec", h."%1", h."idCanal", r."idParam", r."ValueReal")")
                                .arg(QLatin1String(tables.flagColumn));
    const QString from = QStringLiteral(R"("%1" AS h JOIN "%2" AS r ON r."id" = h."id")")
                             .arg(QLatin1String(tables.header), QLatin1String(tables.values));
    if (!prepareBatch(query, columns, from, true))
        return;

    // One row per stored value, the values of one record together.
    const bool withFlags = archType == ArchInstant;
    AnalizResult row;
    bool building = false;
    // Counts the records appended by this batch. Reaching BatchRows returns with more still set,
    // so the view asks for the next batch.
    int appended = 0;
    while (query.next()) {
        const quint64 id = quint64(query.value(0).toLongLong());
        // Rows come ordered by id, so the values of one record are consecutive and a new id closes
        // the previous record.
        if (!building || id != row.id) {
            if (building) {
                appendRow(row);
                // The record just met is read again, whole, by the next batch.
                if (++appended >= BatchRows)
                    return;
            }
            building = true;
            row = AnalizResult();
            row.id = id;
            row.TimeRec = quint32(query.value(1).toLongLong());
            row.FlagErr = withFlags ? quint64(query.value(2).toLongLong()) : 0;
        }
        const qint64 param = query.value(4).toLongLong();
        const unsigned long long key = quint64(param);
        // A parameter first seen here gets its column before the row arrives, and the signal goes
        // out once per new column.
        if (!headers.contains(key)) {
            addColumn(key, paramName(param).toString());
            emit onColumnsCountChanging();
        }
        // A number, or the text "NULL" where the instrument had no value.
        row.values.insert(key, query.value(5));
    }
    // An error while stepping through the rows ends the report; the rows already appended stay.
    if (query.lastError().isValid()) {
        stop(query);
        return;
    }
    // The rows ran out, so the last record is complete and no batch follows.
    if (building)
        appendRow(row);
    more = false;
}

void ArchTableModel::fetchEvents()
{
    const ReportTables tables = tablesOf(archType);
    if (!idRangeKnown && !findIdRange(tables.header, false))
        return;
    // The three event columns are added once per report, even for an empty period, so the header
    // is shown.
    if (columnKeys.isEmpty()) {
        addColumn(MessageKey, tr("Сообщение"));
        addColumn(ParamKey, tr("Параметр"));
        addColumn(ValueKey, tr("Значение параметра"));
        emit onColumnsCountChanging();
    }
    if (firstId > lastId) {
        more = false;
        return;
    }

    QSqlQuery query;
    const QString columns = QStringLiteral(R"(h."id", h."TimeRec", h."Message", h."idValue", h."Value")");
    const QString from = QStringLiteral(R"("%1" AS h)").arg(QLatin1String(tables.header));
    if (!prepareBatch(query, columns, from, false))
        return;

    int appended = 0;
    while (query.next()) {
        // The row just read is dropped; the next batch starts after the last id appended and reads
        // it again.
        if (appended >= BatchRows)
            return;
        AnalizResult row;
        row.id = quint64(query.value(0).toLongLong());
        row.TimeRec = quint32(query.value(1).toLongLong());
        const qint64 idValue = query.value(3).toLongLong();
        row.values.insert(MessageKey, query.value(2));
        // For alarms idValue names an instant parameter. For the audit archive it names an option,
        // and 0 is shown as the number itself.
        if (archType == ArchAlarm)
            row.values.insert(ParamKey, paramName(idValue));
        else
            row.values.insert(ParamKey, idValue != 0 ? optionName(idValue) : QVariant(idValue));
        row.values.insert(ValueKey, query.value(4));
        appendRow(row);
        ++appended;
    }
    if (query.lastError().isValid()) {
        stop(query);
        return;
    }
    more = false;
}

void ArchTableModel::addColumn(unsigned long long key, const QString &title)
{
    // lower_bound keeps columnKeys ascending; callers add only keys not yet present. With keys 3
    // and 7, key 5 lands at position 1, the second value column.
    const int at = int(std::lower_bound(columnKeys.begin(), columnKeys.end(), key) - columnKeys.begin());
    beginInsertColumns(QModelIndex(), firstValueColumn + at, firstValueColumn + at);
    columnKeys.insert(at, key);
    headers.insert(key, title);
    endInsertColumns();
}

void ArchTableModel::appendRow(const AnalizResult &row)
{
    const int at = results.size();
    // Rows are added one at a time at the bottom, so the view may show a batch as it grows.
    beginInsertRows(QModelIndex(), at, at);
    results.append(row);
    endInsertRows();
}

QVariant ArchTableModel::paramName(qint64 id) const
{
    if (instants) {
        const auto item = instants->constFind(id);
        if (item != instants->constEnd() && !item->name.isEmpty())
            return item->name;
    }
    // Without a list or a named entry, the id itself is shown.
    return QVariant(quint64(id));
}

QVariant ArchTableModel::optionName(qint64 id) const
{
    if (options) {
        const auto option = options->constFind(id);
        if (option != options->constEnd() && !option->name.isEmpty())
            return option->name;
    }
    return QVariant(id);
}
