#pragma once

#include "archive/ArchType.h"

#include <QAbstractTableModel>
#include <QList>
#include <QMap>
#include <QPointer>
#include <QString>
#include <QVariant>
#include <QVector>

class InstantList;
class OptionsList;
class QSqlDriver;
class QSqlQuery;

// The archive report: the records of one archive type between two device
// times (both inclusive), for analysis archives also of one channel, read
// from the archive on the default connection in batches as the view
// scrolls. Analysis reports get one column per parameter met in the
// records, event reports fixed columns for the message, the parameter and
// its value. The model only reads.
class ArchTableModel : public QAbstractTableModel
{
    Q_OBJECT

public:
    // One row: a record with its cells by column key.
    struct AnalizResult
    {
        quint64 id = 0;
        quint32 TimeRec = 0;  // device time
        quint64 FlagErr = 0;  // 0 where the archive has no error flags
        QMap<unsigned long long, QVariant> values;
    };

    // Rows appended per fetchMore at most.
    static constexpr int BatchRows = 2000;
    // Column keys of event reports.
    static constexpr unsigned long long MessageKey = 1;
    static constexpr unsigned long long ParamKey = 2;
    static constexpr unsigned long long ValueKey = 3;

    explicit ArchTableModel(QObject *parent = nullptr);
    ~ArchTableModel() override;

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    void fetchMore(const QModelIndex &parent) override;
    bool canFetchMore(const QModelIndex &parent) const override;

    // Starts a new report on the archive in place now: two columns, no rows,
    // more to fetch. The lists give the names of parameters and options;
    // neither is owned, either may be null.
    void reinit(unsigned int timeBegin, unsigned int timeEnd, ArchType type, int channel, InstantList *instants,
                OptionsList *options);

signals:
    // Columns were added.
    void onColumnsCountChanging();

private:
    // The first and last id of the report's records; false when the query
    // failed (the model then has nothing more to fetch).
    bool findIdRange(const char *table, bool byChannel);
    bool prepareBatch(QSqlQuery &query, const QString &columns, const QString &from, bool byChannel);
    void fetchAnalyses();
    void fetchEvents();
    void addColumn(unsigned long long key, const QString &title);
    void appendRow(const AnalizResult &row);
    // A parameter's name from the instant list, or its number.
    QVariant paramName(qint64 id) const;
    QVariant optionName(qint64 id) const;
    void stop(const QSqlQuery &failed);
    // The archive of the report has gone: another instrument's takes the
    // default connection, and none of its rows belongs under this report.
    void dropReport();

    unsigned int timeBegin = 0;
    unsigned int timeEnd = 0;
    ArchType archType = ArchInstant;
    int channel = 1;
    InstantList *instants = nullptr;
    OptionsList *options = nullptr;
    QList<unsigned long long> columnKeys; // ascending
    QVector<AnalizResult> results;        // in id order
    bool more = true;
    // A batch is running: the view may ask for more from its handlers of the
    // batch's own signals, and a second batch would start after rows that
    // the first one is about to add again.
    bool fetching = false;
    // The connection of the archive that the report reads.
    QPointer<QSqlDriver> source;
    int idColumn = 0;
    int timeColumn = 1;
    int firstValueColumn = 2;
    // Value column titles by key; the id and time titles apart, so that no
    // parameter id can take their place.
    QMap<unsigned long long, QString> headers;
    QString idTitle;
    QString timeTitle;
    bool titled = false;

    // Every record of the report lies between these ids (ids compare as
    // stored, signed), found once per report: each batch then walks the id
    // index from where the previous one ended instead of from the start of
    // the archive.
    bool idRangeKnown = false;
    qint64 firstId = 0;
    qint64 lastId = 0;
};
