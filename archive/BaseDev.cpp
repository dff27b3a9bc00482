/*
 * Keeps one SQLite archive file per instrument serial on the default connection. The constructor
 * opens the file, falling back to memory if it must, completes the schema when anything is
 * missing, then loads the last stored id of each type into lastIds. Each toArch overload turns a
 * received page into an insert callback for storePage. In one transaction, storePage skips ids
 * already stored, inserts the rest and moves the type's last id in localParams only across an
 * unbroken run. Chromatogram data arrives later through addGrafData, and updateGrafDataId then
 * recomputes where the next fetch starts, stepping over headers listed in grafDataPassedOver.
 */
#include "archive/BaseDev.h"

#include "archive/AnalizListTableModel.h"
#include "archive/ArchTables.h"
#include "device/InstantList.h"

#include <QCoreApplication>
#include <QDebug>
#include <QDir>
#include <QFileInfo>
#include <QMessageBox>
#include <QSet>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QStringList>
#include <QVariant>
#include <QWidget>

#include <cmath>

namespace {

// Every statement is idempotent, so a file left half-made (or an older file
// without the newer indexes) is completed on the next start.
const char *const sqlCreateBaseStruct[] = {
    R"(CREATE TABLE IF NOT EXISTS "arch" ("id" INTEGER NOT NULL, "TimeRec" INTEGER NOT NULL, )"
    R"("CRC" INTEGER NOT NULL, "FlagErr" INTEGER NOT NULL, "idCanal" INTEGER NOT NULL, "CountAnaliz" INTEGER NOT NULL))",
    R"(CREATE TABLE IF NOT EXISTS "arch1" ("id" INTEGER NOT NULL, "TimeRec" TEXT NOT NULL, "Message" TEXT NOT NULL, )"
    R"("Index" INTEGER NOT NULL, "SubIndex" INTEGER NOT NULL, "idValue" INTEGER, "Value" REAL, "NameValue" TEXT NOT NULL))",
    R"(CREATE TABLE IF NOT EXISTS "dayarch" ("id" INTEGER NOT NULL, "TimeRec" INTEGER NOT NULL, )"
    R"("CRC" INTEGER NOT NULL, "idCanal" INTEGER NOT NULL, "CountAnaliz" INTEGER NOT NULL))",
    R"(CREATE TABLE IF NOT EXISTS "dayrecs" ("id" INTEGER NOT NULL, "idParam" INTEGER NOT NULL, "ValueReal" REAL))",
    R"(CREATE TABLE IF NOT EXISTS "hourarch" ("id" INTEGER NOT NULL, "TimeRec" INTEGER NOT NULL, )"
    R"("CRC" INTEGER NOT NULL, "idCanal" INTEGER NOT NULL, "CountAnaliz" INTEGER NOT NULL))",
    R"(CREATE TABLE IF NOT EXISTS "hourrecs" ("id" INTEGER NOT NULL, "idParam" INTEGER NOT NULL, "ValueReal" REAL))",
    R"(CREATE TABLE IF NOT EXISTS "instarch" ("id" INTEGER NOT NULL, "TimeRec" INTEGER NOT NULL, )"
    R"("FlagErr" INTEGER NOT NULL, "CRC" INTEGER NOT NULL, "idCanal" INTEGER NOT NULL))",
    R"(CREATE TABLE IF NOT EXISTS "instrecs" ("id" INTEGER NOT NULL, "idParam" INTEGER NOT NULL, "ValueReal" REAL))",
    R"(CREATE TABLE IF NOT EXISTS "calibrarch" ("id" INTEGER NOT NULL, "TimeRec" INTEGER NOT NULL, )"
    R"("FlagErr" INTEGER NOT NULL, "CRC" INTEGER NOT NULL, "idCanal" INTEGER NOT NULL))",
    R"(CREATE TABLE IF NOT EXISTS "calibrrecs" ("id" INTEGER NOT NULL, "idParam" INTEGER NOT NULL, "ValueReal" REAL))",
    R"(CREATE TABLE IF NOT EXISTS "instant" ("id" INTEGER NOT NULL, "Name" TEXT NOT NULL, "ValueReal" REAL NOT NULL, )"
    R"("ValueInt" INTEGER NOT NULL, "curTime" INTEGER NOT NULL, "canal" INTEGER DEFAULT 0))",
    R"(CREATE TABLE IF NOT EXISTS "localParams" ("instId" INTEGER NOT NULL DEFAULT 0, "hourId" INTEGER NOT NULL DEFAULT 0, )"
    R"("dayId" INTEGER NOT NULL DEFAULT 0, "alarmId" INTEGER NOT NULL DEFAULT 0, "auditId" INTEGER NOT NULL DEFAULT 0, )"
    R"("calibrId" INTEGER NOT NULL DEFAULT 0, "grafId" INTEGER NOT NULL DEFAULT 0, "verifyId" INTEGER NOT NULL DEFAULT 0))",
    R"(CREATE TABLE IF NOT EXISTS "audit" ("id" INTEGER NOT NULL, "TimeRec" INTEGER NOT NULL, "Message" TEXT NOT NULL, )"
    R"("Index" INTEGER NOT NULL, "SubIndex" INTEGER NOT NULL, "idValue" INTEGER, "Value" REAL))",
    R"(CREATE TABLE IF NOT EXISTS "alarm" ("id" INTEGER NOT NULL, "TimeRec" INTEGER NOT NULL, "Message" TEXT NOT NULL, )"
    R"("Index" INTEGER NOT NULL, "SubIndex" INTEGER NOT NULL, "idValue" INTEGER, "Value" REAL))",
    R"(CREATE TABLE IF NOT EXISTS "grafarch" ("id" INTEGER, "TimeRec" INTEGER, "type" TEXT, "dataSize" INTEGER, )"
    R"("data" BLOB, "comment" TEXT))",
    R"(CREATE TABLE IF NOT EXISTS "verifyarch" ("id" INTEGER NOT NULL, "TimeRec" INTEGER NOT NULL, )"
    R"("FlagErr" INTEGER NOT NULL, "CRC" INTEGER NOT NULL, "idCanal" INTEGER NOT NULL, "Comment" TEXT NOT NULL DEFAULT ('')))",
    R"(CREATE TABLE IF NOT EXISTS "verifyrecs" ("id" INTEGER NOT NULL, "idParam" INTEGER NOT NULL, "ValueReal" REAL))",
    R"(CREATE TABLE IF NOT EXISTS "types" ("id" INTEGER PRIMARY KEY AUTOINCREMENT NOT NULL, "name" TEXT NOT NULL))",
    R"(CREATE TABLE IF NOT EXISTS "config" ("name" TEXT UNIQUE NOT NULL, "type" INTEGER NOT NULL DEFAULT (2), )"
    R"("valueDouble" DOUBLE NOT NULL DEFAULT (0), "valueBigint" BIGINT NOT NULL DEFAULT (0), )"
    R"("valueText" TEXT NOT NULL DEFAULT (''), "valueBlob" BLOB NOT NULL DEFAULT (''), )"
    R"("comment" TEXT NOT NULL DEFAULT ('no comment')))",
};

// One index to create, built by completeSchema into CREATE INDEX IF NOT EXISTS on the single
// column with BINARY ascending order. schemaComplete only checks that the name exists in
// sqlite_master.
struct IndexDef
{
    const char *name;
    const char *table;
    const char *column;
};

// The existence check of every stored record looks its id up, so every
// header table has an id index (alarm and audit included).
const IndexDef indexes[] = {
    {"idx_calibrarch_TimeRec", "calibrarch", "TimeRec"}, {"idx_dayarch_TimeRec", "dayarch", "TimeRec"},
    {"idx_calibrrecs_id", "calibrrecs", "id"},           {"idx_grafarch_TimeRec", "grafarch", "TimeRec"},
    {"idx_audit_TimeRec", "audit", "TimeRec"},           {"idx_instarch_TimeRec", "instarch", "TimeRec"},
    {"idx_dayrecs_id", "dayrecs", "id"},                 {"idx_dayarch_id", "dayarch", "id"},
    {"idx_alarm_TimeRec", "alarm", "TimeRec"},           {"idx_instarch_id", "instarch", "id"},
    {"idx_hourrecs_id", "hourrecs", "id"},               {"idx_instrecs_id", "instrecs", "id"},
    {"idx_instant_id", "instant", "id"},                 {"idx_hourarch_id", "hourarch", "id"},
    {"idx_calibrarch_id", "calibrarch", "id"},           {"idx_grafarch_id", "grafarch", "id"},
    {"idx_hourarch_TimeRec", "hourarch", "TimeRec"},     {"idx_verifyarch_id", "verifyarch", "id"},
    {"idx_verifyarch_TimeRec", "verifyarch", "TimeRec"}, {"idx_verifyrecs_id", "verifyrecs", "id"},
    {"idx_alarm_id", "alarm", "id"},                     {"idx_audit_id", "audit", "id"},
};

// The headers still waiting for their data, so that finding the next one
// does not walk every chromatogram already fetched.
const char *const sqlGrafNoDataIndex =
    R"(CREATE INDEX IF NOT EXISTS "idx_grafarch_nodata" ON "grafarch" ("id") WHERE "data" IS NULL)";

// The tables that sqlCreateBaseStruct creates, checked by name in schemaComplete. A table created
// there but not listed here would not be missed when checking whether the schema needs completing.
const char *const tableNames[] = {"arch",   "arch1",      "dayarch",    "dayrecs",     "hourarch", "hourrecs",
                                  "instarch", "instrecs", "calibrarch", "calibrrecs", "instant",  "localParams",
                                  "audit",  "alarm",      "grafarch",   "verifyarch",  "verifyrecs", "types",
                                  "config"};

// One fixed row of "types". Its id names the config value column that a row of that type uses.
struct TypeRow
{
    int id;
    const char *name;
};
// The ids are given explicitly and inserted with OR IGNORE, so rerunning completeSchema adds only
// absent rows. schemaComplete expects exactly the ids 1 to 4.
const TypeRow typeRows[] = {{1, "valueDouble"}, {2, "valueBigint"}, {3, "valueText"}, {4, "valueBlob"}};

// A fixed "config" row, filled from an application property when the schema is completed. Because
// the insert ignores an existing name, a value already stored is kept even if the property later
// differs.
struct ConfigRow
{
    const char *name;
    // Id from typeRows: 2 means the value is in valueBigint, 3 means it is in valueText.
    int type;
    const char *property; // application property holding the value
    bool asNumber;        // valueBigint from the property, else valueText
    const char *comment;
};
// These are exactly the five names that schemaComplete counts. sn, ver and subVer go through
// toLongLong into valueBigint; deviceType and date go as text into valueText.
const ConfigRow configRows[] = {
    {"deviceType", 3, "DeviceModel", false,
     "Lumo=0, Kestra=1, Brisa=2, Kestrin=3, Zorvex=4, Quarn=5, Harlen=6, Plekura=7, Quendra=8, Sendra=9, "
     "Oberan=10, Vantor=11"},
    {"sn", 2, "DeviceSn", true, "Серийный номер"},
    {"ver", 2, "DeviceVersion", true, "Версия ПО прибора"},
    {"subVer", 2, "DeviceSubVersion", true, "Подверсия ПО прибора"},
    {"date", 3, "DeviceDate", false, "Дата компиляции ПО прибора"},
};

// "name" is UNIQUE in config, so OR IGNORE leaves an existing row of the same name untouched
// instead of failing the transaction.
const char *const sqlAddCfgValue =
    R"(INSERT OR IGNORE INTO "config" ("name", "type", "valueDouble", "valueBigint", "valueText", "valueBlob", "comment") )"
    R"(VALUES (:name, :type, :valueDouble, :valueBigint, :valueText, :valueBlob, :comment))";

// The types accepted by toArch(RespGetArchAnaliz). Every other type is refused there with an error
// text before the file is touched.
bool isAnalizType(quint8 type)
{
    return type == ArchInstant || type == ArchDay || type == ArchHour || type == ArchCalibr;
}

void logFailure(const QSqlQuery &query)
{
    qDebug() << "Unable to execute query: " << query.lastQuery() << ", error: " << query.lastError().text();
}

// Ids and flags keep their 64 bits: bound signed, read back unsigned.
QVariant bound64(quint64 value)
{
    // For example, 2^63 is bound as -2^63 and 2^64-1 as -1. Converting back with toULongLong
    // restores the unsigned value.
    return QVariant(qint64(value));
}

// The instrument sends NaN for a value it has not got; the file keeps the
// text "NULL" for it.
QVariant boundValue(double value)
{
    // The bound value is text, not SQL NULL, so a missing value still gets its row and is told
    // apart from a stored number by its type.
    if (std::isnan(value))
        return QVariant(QStringLiteral("NULL"));
    return QVariant(value);
}

// The ids of a page's records, in their order.
template<typename Record>
QVector<qint64> recordIds(const QVector<Record> &records)
{
    // Reserved to the page size, so the loop appends without growing the vector.
    QVector<qint64> ids;
    ids.reserve(records.size());
    for (const Record &record : records)
        ids.append(record.id);
    return ids;
}

} // namespace

// The file name takes the application's DeviceSn property: serial 1234 gives dataDir +
// "/dev1234.db". Every failure path still leaves db open on some database, either the file or
// memory, unless the schema cannot be completed.
BaseDev::BaseDev(QWidget *parent) : QObject(parent)
{
    // Added without a connection name, so this becomes Qt's default connection and replaces any
    // earlier one of that name.
    db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"));
    QString path = dataDir + QStringLiteral("/dev%1.db").arg(qApp->property("DeviceSn").toString());

    QDir dir;
    // A missing data directory that cannot be created sends the archive to ":memory:", lost when
    // the program ends, after a warning to the user.
    if (!QFileInfo(dir.filePath(dataDir)).isDir() && !dir.mkdir(dataDir)) {
        QMessageBox::warning(parent, tr("Не удалось создать папку для файлов с архивами!"),
                             tr("Будет создан временный архив и удалён при завершении работы программы!"),
                             QMessageBox::Ok);
        path = QStringLiteral(":memory:");
    }

    db.setDatabaseName(path);
    // If the file cannot be opened, the same in-memory fallback is taken after the warning.
    if (db.open()) {
        qDebug() << "База данных открыта успешно" << db.lastError().text();
    } else {
        qDebug() << "Ошибка открытия базы данных:" << db.lastError().text();
        QMessageBox::warning(parent, tr("Не удалось открыть файл архива!"),
                             tr("Будет создан временный архив и удалён при завершении работы программы!"),
                             QMessageBox::Ok);
        db.setDatabaseName(QStringLiteral(":memory:"));
        db.open();
    }

    // The schema is written only when something is missing, so a complete file is opened without a
    // write transaction. If completion fails, the constructor returns before loadLastIds, so
    // lastIds stays empty and every value() lookup yields 0.
    if (!schemaComplete()) {
        const QString err = completeSchema();
        if (!err.isEmpty()) {
            QMessageBox::critical(parent, tr("Ошибка!"), tr("Не удалось создать структуру базы! Ошибка: %1").arg(err),
                                  QMessageBox::Ok);
            return;
        }
    }
    loadLastIds();
}

BaseDev::~BaseDev()
{
    db.close();
}

// The constructor's parent as a widget, or null if it is not one. It parents the message boxes
// shown after construction.
QWidget *BaseDev::boxParent() const
{
    return qobject_cast<QWidget *>(parent());
}

// Reads every table and index name in one query and checks them against tableNames, indexes and
// the partial index, then counts the fixed rows. A failing query also returns false, which sends
// the constructor into completeSchema.
bool BaseDev::schemaComplete()
{
    QSqlQuery query(db);
    if (!query.exec(QStringLiteral("SELECT name FROM sqlite_master WHERE type IN ('table', 'index')")))
        return false;
    QSet<QString> names;
    while (query.next())
        names.insert(query.value(0).toString());
    for (const char *table : tableNames)
        if (!names.contains(QLatin1String(table)))
            return false;
    for (const IndexDef &index : indexes)
        if (!names.contains(QLatin1String(index.name)))
            return false;
    if (!names.contains(QStringLiteral("idx_grafarch_nodata")))
        return false;

    // The fixed rows: one localParams row, the four types, the five config rows.
    if (!query.exec(QStringLiteral(R"(SELECT (SELECT COUNT(*) FROM "localParams"), )"
                                   R"((SELECT COUNT(*) FROM "types" WHERE "id" BETWEEN 1 AND 4), )"
                                   R"((SELECT COUNT(*) FROM "config" WHERE "name" IN )"
                                   R"(('deviceType', 'sn', 'ver', 'subVer', 'date')))"))
        || !query.next())
        return false;
    // localParams needs at least one row, types exactly the four ids 1 to 4, and config all five
    // fixed names.
    return query.value(0).toInt() >= 1 && query.value(1).toInt() == 4 && query.value(2).toInt() == 5;
}

// Returns the error text of the first failing step, or an empty string on success. Everything
// after the journal mode setting runs in one transaction, so a failure leaves none of this run's
// tables, rows or indexes behind.
QString BaseDev::completeSchema()
{
    QSqlQuery query(db);
    // Cannot run inside a transaction; it is kept by the file.
    if (!query.exec(QStringLiteral("PRAGMA journal_mode = wal;"))) {
        logFailure(query);
        return query.lastError().text();
    }
    if (!db.transaction())
        return db.lastError().text();

    // Used for every failure inside the transaction: it logs the statement, keeps its error text
    // for the caller and rolls the whole transaction back.
    auto fail = [this](const QSqlQuery &failed) {
        logFailure(failed);
        const QString text = failed.lastError().text();
        db.rollback();
        return text;
    };

    for (const char *statement : sqlCreateBaseStruct) {
        const QString text = QString::fromUtf8(statement);
        qDebug() << text;
        if (!query.exec(text))
            return fail(query);
    }

    // The single row of the last ids, all 0 by default.
    if (!query.exec(QStringLiteral(R"(SELECT COUNT(*) FROM "localParams")")) || !query.next())
        return fail(query);
    const bool hasLastIds = query.value(0).toInt() > 0;
    // The same query object runs the insert next, so the counting result is released first.
    query.finish();
    // The row is inserted only into an empty table, so a file that already has a row keeps its
    // stored last ids.
    if (!hasLastIds && !query.exec(QStringLiteral(R"(INSERT INTO "localParams" DEFAULT VALUES)")))
        return fail(query);

    query.prepare(QStringLiteral(R"(INSERT OR IGNORE INTO "types" ("id", "name") VALUES (:id, :name))"));
    for (const TypeRow &row : typeRows) {
        query.bindValue(QStringLiteral(":id"), row.id);
        query.bindValue(QStringLiteral(":name"), QString::fromUtf8(row.name));
        if (!query.exec())
            return fail(query);
    }

    // For example, {"idx_dayrecs_id", "dayrecs", "id"} gives CREATE INDEX IF NOT EXISTS
    // "idx_dayrecs_id" ON "dayrecs" ("id" COLLATE BINARY ASC).
    for (const IndexDef &index : indexes) {
        const QString text = QStringLiteral(R"(CREATE INDEX IF NOT EXISTS "%1" ON "%2" ("%3" COLLATE BINARY ASC))")
                                 .arg(QLatin1String(index.name), QLatin1String(index.table),
                                      QLatin1String(index.column));
        qDebug() << text;
        if (!query.exec(text))
            return fail(query);
    }
    // A partial index holding only headers whose data is NULL, which is what updateGrafDataId
    // searches.
    if (!query.exec(QString::fromUtf8(sqlGrafNoDataIndex)))
        return fail(query);

    query.prepare(QString::fromUtf8(sqlAddCfgValue));
    for (const ConfigRow &row : configRows) {
        // The property is read when the schema is completed. For "sn", the text "1234" binds 1234
        // to valueBigint and empty text to valueText; for "deviceType", the text goes to valueText
        // and 0 to valueBigint.
        const QVariant property = qApp->property(row.property);
        query.bindValue(QStringLiteral(":name"), QString::fromUtf8(row.name));
        query.bindValue(QStringLiteral(":type"), row.type);
        query.bindValue(QStringLiteral(":valueDouble"), 0.0);
        query.bindValue(QStringLiteral(":valueBigint"), row.asNumber ? property.toLongLong() : qint64(0));
        query.bindValue(QStringLiteral(":valueText"), row.asNumber ? QStringLiteral("") : property.toString());
        query.bindValue(QStringLiteral(":valueBlob"), QStringLiteral(""));
        query.bindValue(QStringLiteral(":comment"), QString::fromUtf8(row.comment));
        if (!query.exec())
            return fail(query);
    }

    // If the commit fails, the transaction is rolled back and the commit error is returned, so the
    // constructor reports it.
    if (!db.commit()) {
        const QString text = db.lastError().text();
        db.rollback();
        return text;
    }
    return QString();
}

// Fills lastIds from the single localParams row by the column that ArchTables gives each stored
// type, then derives the chromatogram-data id. If the read fails, the user is told and the data id
// is not derived; if the table has no row, lastIds is left as it was.
void BaseDev::loadLastIds()
{
    QSqlQuery query(db);
    if (!query.exec(QStringLiteral(
            "SELECT instId, dayId, hourId, alarmId, auditId, calibrId, grafId, verifyId FROM localParams"))) {
        QMessageBox::critical(boxParent(), tr("Ошибка!"),
                              tr("Не удалось загрузить идентификаторы последних архивных записей! Ошибка: %1")
                                  .arg(query.lastError().text()),
                              QMessageBox::Ok);
        return;
    }
    if (query.next()) {
        const QSqlRecord record = query.record();
        // ArchGrafData is left out because ArchTables::of gives it no column; its value comes only
        // from updateGrafDataId.
        for (ArchType type : {ArchInstant, ArchDay, ArchHour, ArchAlarm, ArchAudit, ArchCalibr, ArchGraf, ArchVerify})
            lastIds[type] = query.value(record.indexOf(QLatin1String(ArchTables::of(type).lastColumn))).toULongLong();
    }
    query.finish();

    const QString err = updateGrafDataId();
    if (!err.isEmpty())
        QMessageBox::critical(boxParent(), tr("Ошибка!"),
                              tr("Не удалось загрузить идентификатор последних данных хроматограмм! Ошибка: %1").arg(err),
                              QMessageBox::Ok);
}

// Sets lastIds[ArchGrafData] to one below the lowest header still without data and not passed
// over, as long as that header is not above the last header id. Otherwise it is set to the last
// header id. For example, with last header 10, NULL data at 7 and 9, and 7 passed over, the result
// is 8; with no NULL data, it is 10. The value is never written to the file.
QString BaseDev::updateGrafDataId()
{
    // Ids compare unsigned: the positive ones first, then those at 2^63 and
    // above, which SQLite holds as negative numbers.
    // Chromatograms passed over in this run are stepped across.
    QSqlQuery query(db);
    bool found = false;
    quint64 next = 0;
    // The positive range is searched first; the negative range, which holds unsigned ids from 2^63
    // up, is searched only if no candidate was found among the positives.
    for (const char *range : {R"("id" > 0)", R"("id" < 0)"}) {
        const bool prepared =
            query.prepare(QStringLiteral(R"(SELECT "id" FROM "grafarch" WHERE "data" IS NULL AND %1 ORDER BY "id" LIMIT :n)")
                              .arg(QLatin1String(range)));
        // At most grafDataPassedOver.size() of the returned rows can be passed over, so one more
        // row is enough to find a candidate if the range holds one.
        query.bindValue(QStringLiteral(":n"), grafDataPassedOver.size() + 1);
        if (!prepared || !query.exec()) {
            logFailure(query);
            return query.lastError().text();
        }
        while (!found && query.next()) {
            next = query.value(0).toULongLong();
            found = !grafDataPassedOver.contains(next);
        }
        if (found)
            break;
    }
    const unsigned long long lastHeader = lastIds.value(ArchGraf, 0);
    // A candidate above the last header does not count, so the result never exceeds lastHeader. A
    // candidate can only be found among positive or high ids, so next - 1 does not wrap.
    lastIds[ArchGrafData] = found && next <= lastHeader ? next - 1 : lastHeader;
    return QString();
}

// Marks a chromatogram as skipped for this run only. The set is never written to the file, so
// after a restart the chromatogram is due again.
QString BaseDev::passOverGrafData(unsigned long long id)
{
    grafDataPassedOver.insert(id);
    return updateGrafDataId();
}

// Makes the given chromatograms due again. Ids not in the set are ignored, and the fetch position
// is recomputed.
QString BaseDev::takeBackGrafData(const QList<unsigned long long> &ids)
{
    for (unsigned long long id : ids)
        grafDataPassedOver.remove(id);
    return updateGrafDataId();
}

// Called with a transaction open: logs the failed statement, finishes it before the rollback, and
// returns the error text for the user. A failing rollback is only logged.
QString BaseDev::abandonPage(QSqlQuery *failed)
{
    logFailure(*failed);
    const QString text = tr("Ошибка записи архива: %1").arg(failed->lastError().text());
    failed->finish();
    if (!db.rollback())
        qDebug() << "BaseDev: rollback failed:" << db.lastError().text();
    return text;
}

// In one transaction, checks each id of the page, in order, against the header table and calls
// insert(i, &failed) only for absent ones. On failure, insert must point failed at the failing
// query. With last 100 and ids 101, 102, 103, last becomes 103, then moves over stored 104 and 105
// to 105, and localParams follows. With ids 150 to 152 and contiguous false, the records are
// stored but the last id stays.
QString BaseDev::storePage(ArchType type, const QVector<qint64> &ids, bool contiguous,
                           const std::function<bool(int, QSqlQuery **)> &insert, bool *advanced)
{
    *advanced = false;
    const ArchTables tables = ArchTables::of(type);
    unsigned long long last = lastIds.value(type, 0);

    if (!db.transaction())
        return tr("Ошибка открытия транзакции");

    QSqlQuery exists(db);
    // The header table is always looked up by id, which the id indexes created in completeSchema
    // serve.
    if (!exists.prepare(QStringLiteral(R"(SELECT 1 FROM "%1" WHERE "id" = :id LIMIT 1)").arg(QLatin1String(tables.header))))
        return abandonPage(&exists);
    // True / false for the answer; the query's error is left in `exists`.
    auto check = [&exists](quint64 id, bool *found) {
        exists.bindValue(QStringLiteral(":id"), bound64(id));
        if (!exists.exec())
            return false;
        *found = exists.next();
        exists.finish();
        return true;
    };

    bool cont = contiguous;
    for (int i = 0; i < ids.size(); ++i) {
        const quint64 id = quint64(ids.at(i));
        // Once the run has started, it stays on: every later id of the page becomes last, so ids
        // 101 then 105 leave last at 105.
        cont = cont || id == last + 1;
        if (cont)
            last = id;
        bool found = false;
        if (!check(id, &found))
            return abandonPage(&exists);
        if (found)
            continue; // received again: never stored twice
        QSqlQuery *failed = nullptr;
        if (!insert(i, &failed))
            return abandonPage(failed);
    }

    if (cont) {
        // Step over records already stored beyond the page.
        while (last + 1 != 0) {
            bool found = false;
            if (!check(last + 1, &found))
                return abandonPage(&exists);
            if (!found)
                break;
            ++last;
        }
    }

    // The stored id only ever grows: a contiguous page of older ids leaves localParams and lastIds
    // unchanged.
    const bool moves = cont && lastIds.value(type, 0) < last;
    if (moves) {
        QSqlQuery update(db);
        update.prepare(QStringLiteral(R"(UPDATE "localParams" SET "%1" = :lastId)").arg(QLatin1String(tables.lastColumn)));
        update.bindValue(QStringLiteral(":lastId"), bound64(last));
        if (!update.exec())
            return abandonPage(&update);
        qDebug() << "queryLastIdUpdate.lastQuery(): " << update.lastQuery() << last;
        // No affected row means localParams has no row. The page is then rolled back too, so
        // records and last id stay in step.
        if (update.numRowsAffected() < 1) {
            qDebug() << "BaseDev: the localParams row is missing";
            db.rollback();
            return tr("Ошибка записи архива: %1").arg(QStringLiteral("localParams"));
        }
    }

    // If the commit fails, the transaction is rolled back and lastIds is left as before.
    if (!db.commit()) {
        qDebug() << "BaseDev: commit failed:" << db.lastError().text();
        if (!db.rollback())
            qDebug() << "BaseDev: rollback failed:" << db.lastError().text();
        return tr("Ошибка закрытия транзакции");
    }
    // lastIds and advanced change only after a successful commit, so memory never runs ahead of
    // the file.
    if (moves) {
        lastIds[type] = last;
        *advanced = true;
    }
    return QString();
}

// Stores a page of analysis records: one header row per record and one value row per parameter.
// Instant and calibration headers take FlagErr; day and hour headers take CountAnaliz in its
// place, as their tables are built. Both statements are prepared on the first insert, so a page
// whose records are all stored prepares nothing.
QString BaseDev::toArch(MbPelkPdu::RespGetArchAnaliz page, bool contiguous)
{
    if (!isAnalizType(page.type))
        return tr("Недопустимый тип архива");
    const ArchType type = ArchType(page.type);
    const ArchTables tables = ArchTables::of(type);
    const bool withFlags = type == ArchInstant || type == ArchCalibr;

    QSqlQuery header(db);
    QSqlQuery values(db);
    const QString headerSql =
        withFlags ? QStringLiteral(R"(INSERT INTO "%1" ("id", "TimeRec", "FlagErr", "CRC", "idCanal") )"
                                   R"(VALUES (:id, :TimeRec, :FlagErr, :CRC, :idCanal))")
                  : QStringLiteral(R"(INSERT INTO "%1" ("id", "TimeRec", "CRC", "idCanal", "CountAnaliz") )"
                                   R"(VALUES (:id, :TimeRec, :CRC, :idCanal, :CountAnaliz))");
    const QString valuesSql =
        QStringLiteral(R"(INSERT INTO "%1" ("id", "idParam", "ValueReal") VALUES (:id, :idParam, :ValueReal))");
    bool prepared = false;

    // Only the ids go to storePage, which decides by them what to insert and how far the last id
    // moves.
    const QVector<qint64> ids = recordIds(page.records);

    auto insert = [&](int i, QSqlQuery **failed) {
        if (!prepared) {
            if (!header.prepare(headerSql.arg(QLatin1String(tables.header)))) {
                *failed = &header;
                return false;
            }
            if (!values.prepare(valuesSql.arg(QLatin1String(tables.values)))) {
                *failed = &values;
                return false;
            }
            prepared = true;
        }
        const MbPelkPdu::RespGetArchAnaliz::Record &record = page.records.at(i);
        header.bindValue(QStringLiteral(":id"), record.id);
        // Going through quint32 keeps a time of 2^31 or more positive: 0x80000000 is stored as
        // 2147483648.
        header.bindValue(QStringLiteral(":TimeRec"), qint64(quint32(record.timeRec)));
        if (withFlags)
            header.bindValue(QStringLiteral(":FlagErr"), record.flagErr);
        else
            header.bindValue(QStringLiteral(":CountAnaliz"), int(quint16(record.countAnaliz)));
        // CRC and CountAnaliz are taken as 16-bit unsigned, so 0xFFFF is stored as 65535.
        header.bindValue(QStringLiteral(":CRC"), int(quint16(record.crc)));
        header.bindValue(QStringLiteral(":idCanal"), int(record.idCanal));
        if (!header.exec()) {
            *failed = &header;
            return false;
        }
        // Every parameter gets its own row under the record's id. A NaN value is stored as the
        // text from boundValue.
        for (const auto &param : record.params) {
            values.bindValue(QStringLiteral(":id"), record.id);
            values.bindValue(QStringLiteral(":idParam"), param.idParam);
            values.bindValue(QStringLiteral(":ValueReal"), boundValue(param.valueReal));
            if (!values.exec()) {
                *failed = &values;
                return false;
            }
        }
        return true;
    };

    bool advanced = false;
    const QString err = storePage(type, ids, contiguous, insert, &advanced);
    // The table models are told only when the last id moved; a page stored outside the unbroken
    // run leaves them as they are. mainTableModels may be null.
    if (err.isEmpty() && advanced && mainTableModels) {
        for (AnalizListTableModel *model : qAsConst(*mainTableModels))
            model->afterAddUpdate();
    }
    return err;
}

// Stores alarm or audit records, each one complete in a single header row. Every failure comes
// from the one query, so failed points at it before anything else.
QString BaseDev::toArch(MbPelkPdu::RespGetArchAlarm page, bool contiguous)
{
    if (page.type != ArchAlarm && page.type != ArchAudit)
        return tr("Недопустимый тип архива");
    const ArchType type = ArchType(page.type);

    QSqlQuery header(db);
    bool prepared = false;
    const QVector<qint64> ids = recordIds(page.records);

    auto insert = [&](int i, QSqlQuery **failed) {
        *failed = &header;
        if (!prepared) {
            if (!header.prepare(QStringLiteral(R"(INSERT INTO "%1" ("id", "TimeRec", "Message", "Index", "SubIndex", )"
                                               R"("idValue", "Value") VALUES (:id, :TimeRec, :Message, :Index, )"
                                               R"(:SubIndex, :idValue, :Value))")
                                    .arg(QLatin1String(ArchTables::of(type).header))))
                return false;
            prepared = true;
        }
        const MbPelkPdu::RespGetArchAlarm::Record &record = page.records.at(i);
        header.bindValue(QStringLiteral(":id"), record.id);
        header.bindValue(QStringLiteral(":TimeRec"), qint64(quint32(record.timeRec)));
        // Message is NOT NULL in the table, so a null message is stored as empty text.
        header.bindValue(QStringLiteral(":Message"), record.message.isNull() ? QStringLiteral("") : record.message);
        header.bindValue(QStringLiteral(":Index"), int(record.index));
        header.bindValue(QStringLiteral(":SubIndex"), int(record.subIndex));
        header.bindValue(QStringLiteral(":idValue"), int(record.idValue));
        header.bindValue(QStringLiteral(":Value"), record.value);
        return header.exec();
    };

    bool advanced = false;
    return storePage(type, ids, contiguous, insert, &advanced);
}

// Stores chromatogram headers with NULL data, which marks their data as still to fetch. Afterwards
// the data fetch position is recomputed even when the last id did not move, since new NULL rows
// may lie below it.
QString BaseDev::toArch(MbPelkPdu::RespGetArchGraf page, bool contiguous)
{
    if (page.type != ArchGraf)
        return tr("Недопустимый тип архива");

    QSqlQuery header(db);
    bool prepared = false;
    const QVector<qint64> ids = recordIds(page.records);

    auto insert = [&](int i, QSqlQuery **failed) {
        *failed = &header;
        if (!prepared) {
            if (!header.prepare(QStringLiteral(R"(INSERT INTO "grafarch" ("id", "TimeRec", "type", "dataSize", "data", )"
                                               R"("comment") VALUES (:id, :TimeRec, :type, :dataSize, NULL, :comment))")))
                return false;
            prepared = true;
        }
        const MbPelkPdu::RespGetArchGraf::Record &record = page.records.at(i);
        header.bindValue(QStringLiteral(":id"), record.id);
        header.bindValue(QStringLiteral(":TimeRec"), qint64(quint32(record.timeRec)));
        header.bindValue(QStringLiteral(":type"), record.type);
        header.bindValue(QStringLiteral(":dataSize"), qint64(quint32(record.dataSize)));
        header.bindValue(QStringLiteral(":comment"), record.comment);
        return header.exec();
    };

    bool advanced = false;
    const QString err = storePage(ArchGraf, ids, contiguous, insert, &advanced);
    if (!err.isEmpty())
        return err;
    return updateGrafDataId();
}

// Stores the data of one chromatogram whose header is already stored, outside any transaction.
// Data shorter than the header's dataSize is refused: 4000 bytes against 4096 gives an error and
// nothing is written. Longer data is stored as given. Afterwards the data fetch position is
// recomputed.
QString BaseDev::addGrafData(unsigned long long id, QByteArray *data)
{
    QSqlQuery query(db);
    query.prepare(QStringLiteral(R"(SELECT "dataSize" FROM "grafarch" WHERE "id" = :id LIMIT 1)"));
    query.bindValue(QStringLiteral(":id"), bound64(id));
    if (!query.exec()) {
        logFailure(query);
        return query.lastError().text() + QStringLiteral(" in ") + query.lastQuery();
    }
    if (!query.next())
        return tr("Нет заголовка хроматограммы %1").arg(id);
    // The size is read as a 64-bit number and cut to 32 bits, matching how toArch stored it.
    const quint32 dataSize = quint32(query.value(0).toLongLong());
    query.finish();

    const int size = data ? data->size() : 0;
    // Null data counts as 0 bytes and is refused whenever dataSize is above 0.
    if ((size == 0 && dataSize > 0) || quint32(size) < dataSize)
        return tr("Неполные данные хроматограммы %1: %2 байт из %3").arg(id).arg(size).arg(dataSize);

    // A chromatogram of no data is stored as an empty block, not as NULL:
    // NULL marks data still to fetch, and the walk would stop at it.
    const QByteArray block = size > 0 ? *data : QByteArray("", 0);
    query.prepare(QStringLiteral(R"(UPDATE "grafarch" SET "data" = :data WHERE "id" = :id)"));
    query.bindValue(QStringLiteral(":id"), bound64(id));
    query.bindValue(QStringLiteral(":data"), block);
    if (!query.exec()) {
        logFailure(query);
        return query.lastError().text() + QStringLiteral(" in ") + query.lastQuery();
    }
    return updateGrafDataId();
}

// Replaces the whole instant table with the list in one transaction. Because the delete runs
// inside it, any failure restores the previous rows. The list is dereferenced without a check, so
// it must not be null.
QString BaseDev::toArch(InstantList *list)
{
    if (!db.transaction())
        return tr("Ошибка открытия транзакции");

    QSqlQuery query(db);
    if (!query.exec(QStringLiteral(R"(DELETE FROM "instant")")))
        return abandonPage(&query);
    if (!query.prepare(QStringLiteral(R"(INSERT INTO "instant" ("id", "Name", "ValueReal", "ValueInt", "curTime", "canal") )"
                                      R"(VALUES (:id, :Name, :ValueReal, :ValueInt, :curTime, :canal))")))
        return abandonPage(&query);
    const QMap<long long, InstantItem> &items = *list;
    // Rows go in key order of the map, one per item, with the key as id.
    for (auto it = items.cbegin(); it != items.cend(); ++it) {
        const InstantItem &item = it.value();
        query.bindValue(QStringLiteral(":id"), qint64(it.key()));
        // Name is NOT NULL in the table, so a null name is stored as empty text.
        query.bindValue(QStringLiteral(":Name"), item.name.isNull() ? QStringLiteral("") : item.name);
        query.bindValue(QStringLiteral(":ValueReal"), boundValue(double(item.value)));
        query.bindValue(QStringLiteral(":ValueInt"), qint64(item.valueInt));
        query.bindValue(QStringLiteral(":curTime"), qint64(item.curTime));
        query.bindValue(QStringLiteral(":canal"), int(item.canal));
        if (!query.exec())
            return abandonPage(&query);
    }

    if (!db.commit()) {
        qDebug() << "BaseDev::toArch(InstantList*): commit failed:" << db.lastError().text();
        if (!db.rollback())
            qDebug() << "BaseDev::toArch(InstantList*): rollback failed:" << db.lastError().text();
        return tr("Ошибка закрытия транзакции");
    }
    return QString();
}
