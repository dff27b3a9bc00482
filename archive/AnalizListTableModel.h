#pragma once

#include <QAbstractTableModel>
#include <QMap>
#include <QStringList>
#include <QVector>

class QSqlQuery;

// The analysis records of one channel of the instant archive, newest first:
// the time and the value of one parameter. Older records come in batches as
// the view asks (fetchMore); newer ones when the archive has stored a page
// (afterAddUpdate). Every record taken in is also passed on by onAddResult.
class AnalizListTableModel : public QAbstractTableModel
{
    Q_OBJECT

public:
    struct AnalizResult
    {
        quint64 id = 0;
        uint TimeRec = 0;   // device time
        quint64 FlagErr = 0; // non-zero: the analysis is faulty
        // idParam -> value; NaN where the instrument had none
        QMap<unsigned long long, double> values;
    };

    // Records (not rows: a record spans one row per parameter) per fetchMore.
    static constexpr int BatchRecords = 2000;

    AnalizListTableModel(int channel, unsigned long long paramId, QObject *parent = nullptr);
    ~AnalizListTableModel() override;

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    void fetchMore(const QModelIndex &parent) override;
    bool canFetchMore(const QModelIndex &parent) const override;

public slots:
    // A page has been stored: takes in the records above the newest shown.
    void afterAddUpdate();

signals:
    // The name of a parameter, for the tool tip.
    QString instantName(qulonglong id) const;
    // One record taken in; the pointer lives only during the emission.
    void onAddResult(const AnalizListTableModel::AnalizResult *newResult);

private:
    const AnalizResult &at(int row) const;
    const AnalizResult *newest() const;
    const AnalizResult *oldest() const;
    // Reads the rows of `query` into records, at most `limit` (0: no limit);
    // *complete tells whether the rows ended.
    static QVector<AnalizResult> readRecords(QSqlQuery &query, int limit, bool *complete);

    quint64 paramId;
    int channel;
    // The rows, split so that both ends grow by appending: `newer` holds the
    // records that came later, ascending (the top row is its last element);
    // `older` those fetched below them, descending.
    QVector<AnalizResult> newer;
    QVector<AnalizResult> older;
    QStringList headers;
    bool more = true;
    int timeColumn = 0;
    int valueColumn = 1;
};
