/*
 * Fills the instant archive tables with generated rows in one transaction, through three prepared
 * queries. It rolls back on any failure, so the file keeps none of the fill.
 */
#include "ArchiveFixture.h"

#include <QSqlError>
#include <QSqlQuery>
#include <QVariant>

QString ArchiveFixture::fill(QSqlDatabase db, qint64 first, qint64 count, int channels, int params)
{
    if (!db.transaction())
        return db.lastError().text();
    QSqlQuery header(db);
    QSqlQuery values(db);
    QSqlQuery last(db);
    if (!header.prepare("INSERT INTO instarch (id, TimeRec, FlagErr, CRC, idCanal) "
                        "VALUES (:id, :TimeRec, :FlagErr, :CRC, :idCanal)")
        || !values.prepare("INSERT INTO instrecs (id, idParam, ValueReal) VALUES (:id, :idParam, :ValueReal)")
        || !last.prepare("UPDATE localParams SET instId = :lastId")) {
        db.rollback();
        // Only a query that failed to prepare carries error text, so the joined text names the
        // failure.
        return header.lastError().text() + values.lastError().text() + last.lastError().text();
    }
    // Takes the query's error text before rolling back, so the caller gets the cause.
    auto fail = [&db](const QSqlQuery &query) {
        const QString text = query.lastError().text();
        db.rollback();
        return text;
    };
    for (qint64 id = first; id < first + count; ++id) {
        header.bindValue(":id", id);
        header.bindValue(":TimeRec", qint64(1600000000 + 60 * id));
        // Every 97th id gets FlagErr 4, and CRC is the low 16 bits of the id. For example, id 194
        // gives FlagErr 4, CRC 194 and channel 1 + 194 % channels; channels must not be 0.
        header.bindValue(":FlagErr", qint64(id % 97 == 0 ? 4 : 0));
        header.bindValue(":CRC", int(id & 0xFFFF));
        header.bindValue(":idCanal", int(1 + id % channels));
        if (!header.exec())
            return fail(header);
        for (int param = 1; param <= params; ++param) {
            values.bindValue(":id", id);
            values.bindValue(":idParam", param);
            values.bindValue(":ValueReal", double(id % 1000) / 10 + param);
            if (!values.exec())
                return fail(values);
        }
    }
    // With no WHERE clause, every row of localParams gets the last id, first + count - 1.
    last.bindValue(":lastId", first + count - 1);
    if (!last.exec())
        return fail(last);
    if (!db.commit())
        return fail(QSqlQuery(db));
    return QString();
}
