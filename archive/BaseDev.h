#pragma once

#include "archive/ArchType.h"
#include "link/MbPelkResponses.h"

#include <QMap>
#include <QObject>
#include <QSet>
#include <QSqlDatabase>
#include <QVector>

#include <functional>

class AnalizListTableModel;
class InstantList;
class QSqlQuery;
class QWidget;

// The local archive of one instrument: one SQLite file per serial number,
// "Data/dev<serial>.db", on the default connection.
class BaseDev : public QObject
{
    Q_OBJECT

public:
    explicit BaseDev(QWidget *parent);
    ~BaseDev() override;

    void loadLastIds();

    // Store one decoded archive page; an empty text on success, else the
    // message. A page is stored all or nothing: on any failure nothing of it
    // is written and lastIds does not move, so the same page is asked again.
    QString toArch(MbPelkPdu::RespGetArchAnaliz page, bool contiguous);
    QString toArch(MbPelkPdu::RespGetArchAlarm page, bool contiguous);
    QString toArch(MbPelkPdu::RespGetArchGraf page, bool contiguous);
    // The data block of chromatogram `id`; the block stays the caller's.
    // An empty block, one shorter than the header's dataSize, or an id
    // without a header is an error and stores nothing.
    QString addGrafData(unsigned long long id, QByteArray *data);
    // Leaves the data of chromatogram `id` unfetched for the rest of this
    // store's life (the next start asks for it again); "" or the error text.
    QString passOverGrafData(unsigned long long id);
    // Fetches the data of these chromatograms again after all.
    QString takeBackGrafData(const QList<unsigned long long> &ids);
    // Rewrites the table of the instant list, all or nothing.
    QString toArch(InstantList *list);

    QString dataDir = QStringLiteral("Data");
    // Per archive type, the id of the last record stored (ids compare
    // unsigned). lastIds[ArchGrafData] says which chromatogram's data to
    // fetch next, and is recomputed from the file at start, after every
    // stored header page and after every addGrafData:
    //   lastIds[ArchGrafData] = (smallest header id >= 1 whose data is not
    //   stored yet and that is not passed over) - 1, when that id is
    //   <= lastIds[ArchGraf];
    //   lastIds[ArchGrafData] = lastIds[ArchGraf] otherwise (nothing to fetch).
    // So: while lastIds[ArchGrafData] < lastIds[ArchGraf], fetch id
    // lastIds[ArchGrafData] + 1 and hand it to addGrafData. Ids may have gaps;
    // a header with id 0 cannot be asked this way and is left without data.
    QMap<ArchType, unsigned long long> lastIds;
    // The analysis lists of the current main table; told of new records.
    QVector<AnalizListTableModel *> *mainTableModels = nullptr;
    QSqlDatabase db;

private:
    QWidget *boxParent() const;
    // Creates whatever part of the schema and of its fixed rows is missing,
    // in one transaction; "" or the error text.
    QString completeSchema();
    bool schemaComplete();
    QString updateGrafDataId();
    QSet<unsigned long long> grafDataPassedOver;
    // One page in one transaction: checks each id, calls `insert` for the
    // new ones (false, with the failing query, on error), moves the last id.
    QString storePage(ArchType type, const QVector<qint64> &ids, bool contiguous,
                      const std::function<bool(int, QSqlQuery **)> &insert, bool *advanced);
    QString abandonPage(QSqlQuery *failed);
};
