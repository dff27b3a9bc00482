// Opening the archive file: schema, description rows, last ids, failures
// at first start, and the in-memory fallback.
#include "ArchiveTestSupport.h"

#include "archive/BaseDev.h"

#include <QFile>
#include <QSqlError>
#include <QSqlQuery>
#include <QtTest>

#include <memory>

class TestBaseDevSchema : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void freshFile();
    void failedFirstStartIsCompleted_data();
    void failedFirstStartIsCompleted();
    void existingFileGetsMissingIndexes();
    void reopeningLoadsLastIds();
    void inMemoryFallback_data();
    void inMemoryFallback();
    void loadLastIdsFailure_data();
    void loadLastIdsFailure();

private:
    // Each call builds a new BaseDev on the same working directory, so a test can reopen the
    // archive after changing the file.
    std::unique_ptr<BaseDev> open();
    void close();
    // A connection of the test's own to the instrument's file.
    bool onFile(const QStringList &statements);

    // m_base stays null until a test opens it, which lets a test prepare the folder or the file
    // first.
    std::unique_ptr<WorkDir> m_dir;
    std::unique_ptr<BaseDev> m_base;
};

namespace {
// The path is relative, and its name holds the serial number 1234567 that the config row sn also
// records.
const QString dbFile = QStringLiteral("Data/dev1234567.db");

// freshFile checks for exactly these 19 tables and no others; sqlite_sequence is left out because
// SQLite makes it for AUTOINCREMENT tables.
const QStringList tables = {"arch",     "arch1",      "dayarch",    "dayrecs",   "hourarch",   "hourrecs",
                            "instarch", "instrecs",   "calibrarch", "calibrrecs", "instant",   "localParams",
                            "audit",    "alarm",      "grafarch",   "verifyarch", "verifyrecs", "types",
                            "config"};
// Each index is checked only for being present, so extra idx_ indexes such as idx_grafarch_nodata
// do not fail the check.
const QStringList indexes = {
    "idx_calibrarch_TimeRec", "idx_dayarch_TimeRec", "idx_calibrrecs_id",  "idx_grafarch_TimeRec",
    "idx_audit_TimeRec",      "idx_instarch_TimeRec", "idx_dayrecs_id",    "idx_dayarch_id",
    "idx_alarm_TimeRec",      "idx_instarch_id",     "idx_hourrecs_id",    "idx_instrecs_id",
    "idx_instant_id",         "idx_hourarch_id",     "idx_calibrarch_id",  "idx_grafarch_id",
    "idx_hourarch_TimeRec",   "idx_verifyarch_id",   "idx_verifyarch_TimeRec", "idx_verifyrecs_id",
    "idx_alarm_id",           "idx_audit_id"};

// The list is taken by value and sorted, so comparisons of sqlite_master rows do not depend on the
// order they come back in.
QStringList sorted(QStringList list)
{
    list.sort();
    return list;
}
} // namespace

void TestBaseDevSchema::init()
{
    // Unlike the chromatogram tests, init opens no BaseDev; each test opens the archive at the
    // point it needs.
    m_dir = std::make_unique<WorkDir>();
    QVERIFY(m_dir->isValid());
    setIdentification();
}

void TestBaseDevSchema::cleanup()
{
    // close() also handles a null m_base, for tests that never open the archive.
    close();
    m_dir.reset();
}

std::unique_ptr<BaseDev> TestBaseDevSchema::open()
{
    return std::make_unique<BaseDev>(nullptr);
}

void TestBaseDevSchema::close()
{
    // The BaseDev, and with it its handle on the default connection, is destroyed before the
    // connection is dropped, so Qt does not report the connection as still in use.
    m_base.reset();
    dropDefaultConnection();
}

bool TestBaseDevSchema::onFile(const QStringList &statements)
{
    bool ok = true;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("fixture"));
        db.setDatabaseName(dbFile);
        // If the file cannot be opened, ok is false and no statement runs; once a statement fails,
        // the rest are skipped, but the connection is still closed and removed.
        ok = db.open();
        QSqlQuery query(db);
        for (const QString &sql : statements) {
            if (ok && !query.exec(sql)) {
                qWarning() << query.lastError().text() << sql;
                ok = false;
            }
        }
        query.finish();
        db.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("fixture"));
    return ok;
}

void TestBaseDevSchema::freshFile()
{
    // The device model contains a quote and SQL text; the test expects it stored word for word in
    // config, and config itself must still exist afterwards.
    qApp->setProperty("DeviceModel", QStringLiteral("Lumo'); DROP TABLE config; --"));
    // BoxCloser collects the message boxes shown while it exists; a fresh file must show none.
    BoxCloser boxes;
    m_base = open();
    QCOMPARE(boxes.boxes, QStringList());
    QVERIFY(QFile::exists(dbFile));
    QCOMPARE(m_base->db.databaseName(), dbFile);

    QCOMPARE(sorted(rowsOf("SELECT name FROM sqlite_master WHERE type = 'table' AND name <> 'sqlite_sequence'")),
             sorted(tables));
    const QStringList present = rowsOf("SELECT name FROM sqlite_master WHERE type = 'index' AND name LIKE 'idx_%'");
    for (const QString &index : indexes)
        QVERIFY2(present.contains(index), qPrintable(index));
    QCOMPARE(rowsOf("SELECT tbl_name FROM sqlite_master WHERE name IN ('idx_alarm_id', 'idx_audit_id') ORDER BY 1"),
             QStringList({"alarm", "audit"}));
    QCOMPARE(valueOf("PRAGMA journal_mode").toString(), QStringLiteral("wal"));

    // A fresh file holds a single localParams row, and all eight of its columns are zero.
    QCOMPARE(rowsOf("SELECT * FROM localParams"), QStringList({"0|0|0|0|0|0|0|0"}));
    QCOMPARE(rowsOf("SELECT id, name FROM types ORDER BY id"),
             QStringList({"1|valueDouble", "2|valueBigint", "3|valueText", "4|valueBlob"}));
    QCOMPARE(rowsOf("SELECT name, type, valueDouble, valueBigint, valueText, valueBlob, comment FROM config ORDER BY rowid"),
             QStringList({"deviceType|3|0|0|Lumo'); DROP TABLE config; --||Lumo=0, Kestra=1, Brisa=2, Kestrin=3, "
                          "Zorvex=4, Quarn=5, Harlen=6, Plekura=7, Quendra=8, Sendra=9, Oberan=10, Vantor=11",
                          "sn|2|0|1234567|||Серийный номер", "ver|2|0|7|||Версия ПО прибора",
                          "subVer|2|0|3|||Подверсия ПО прибора",
                          "date|3|0|0|Dec 14 2025||Дата компиляции ПО прибора"}));
    // The serial number is stored as an SQLite integer, not as text.
    QCOMPARE(valueOf("SELECT typeof(valueBigint) FROM config WHERE name = 'sn'").toString(), QStringLiteral("integer"));

    // The default of 99 makes a missing key fail the check instead of reading as 0.
    for (ArchType type : {ArchInstant, ArchDay, ArchHour, ArchAlarm, ArchAudit, ArchCalibr, ArchGraf, ArchGrafData,
                          ArchVerify})
        QCOMPARE(m_base->lastIds.value(type, 99), 0ULL);
}

void TestBaseDevSchema::failedFirstStartIsCompleted_data()
{
    // obstacle prepares the file so that schema creation fails at one point, and removal undoes
    // that preparation.
    QTest::addColumn<QStringList>("obstacle");
    QTest::addColumn<QStringList>("removal");

    QTest::newRow("types rows refused")
        << QStringList({R"(CREATE TABLE "types" ("id" INTEGER PRIMARY KEY AUTOINCREMENT NOT NULL, "name" TEXT NOT NULL))",
                        "CREATE TRIGGER refuse BEFORE INSERT ON types BEGIN SELECT RAISE(ABORT, 'refused'); END"})
        << QStringList({"DROP TRIGGER refuse"});
    QTest::newRow("config rows refused")
        << QStringList({"CREATE TABLE config (name TEXT UNIQUE NOT NULL, type INTEGER NOT NULL DEFAULT (2), "
                        "valueDouble DOUBLE NOT NULL DEFAULT (0), valueBigint BIGINT NOT NULL DEFAULT (0), "
                        "valueText TEXT NOT NULL DEFAULT (''), valueBlob BLOB NOT NULL DEFAULT (''), "
                        "comment TEXT NOT NULL DEFAULT ('no comment'))",
                        "CREATE TRIGGER refuse BEFORE INSERT ON config WHEN NEW.name = 'ver' "
                        "BEGIN SELECT RAISE(ABORT, 'refused'); END"})
        << QStringList({"DROP TRIGGER refuse"});
    // A view named config takes the name the table needs, so creating the table fails.
    QTest::newRow("a view where a table belongs") << QStringList({"CREATE VIEW config AS SELECT 1 AS name"})
                                                  << QStringList({"DROP VIEW config"});
}

void TestBaseDevSchema::failedFirstStartIsCompleted()
{
    QFETCH(QStringList, obstacle);
    QFETCH(QStringList, removal);
    // The Data folder is made first, since SQLite opens a file there but does not create the
    // folder.
    QVERIFY(QDir().mkdir("Data"));
    QVERIFY(onFile(obstacle));

    {
        BoxCloser boxes;
        m_base = open();
        QCOMPARE(boxes.boxes.size(), 1);
        QVERIFY2(boxes.boxes.first().startsWith("Ошибка!|Не удалось создать структуру базы! Ошибка: "),
                 qPrintable(boxes.boxes.first()));
    }
    // Nothing of the schema was kept.
    QCOMPARE(rowsOf("SELECT name FROM sqlite_master WHERE name IN ('instarch', 'localParams', 'idx_alarm_id')"),
             QStringList());
    close();

    // Still refused while the obstacle is there.
    {
        BoxCloser boxes;
        m_base = open();
        QCOMPARE(boxes.boxes.size(), 1);
    }
    close();

    // Once the obstacle is gone, the next start must complete the schema, and the row counts show
    // that earlier attempts left no duplicate rows.
    QVERIFY(onFile(removal));
    BoxCloser boxes;
    m_base = open();
    QCOMPARE(boxes.boxes, QStringList());
    QCOMPARE(sorted(rowsOf("SELECT name FROM sqlite_master WHERE type = 'table' AND name <> 'sqlite_sequence'")),
             sorted(tables));
    QCOMPARE(valueOf("SELECT COUNT(*) FROM config").toInt(), 5);
    QCOMPARE(valueOf("SELECT COUNT(*) FROM types").toInt(), 4);
    QCOMPARE(valueOf("SELECT COUNT(*) FROM localParams").toInt(), 1);
    // Storing an instant range proves the completed archive works.
    QCOMPARE(m_base->toArch(instantRange(1, 2), true), QString());
    QCOMPARE(m_base->lastIds.value(ArchInstant), 2ULL);
}

void TestBaseDevSchema::existingFileGetsMissingIndexes()
{
    m_base = open();
    QCOMPARE(m_base->toArch(alarmPage(ArchAlarm, {1, 2}), true), QString());
    close();
    // A file made before the id indexes of the event tables existed.
    QVERIFY(onFile({"DROP INDEX idx_alarm_id", "DROP INDEX idx_audit_id", "DROP INDEX idx_grafarch_nodata"}));

    // The stored ver is 7 and the running version is 8; the alarm rows and the stored ver must
    // both survive the reopen.
    qApp->setProperty("DeviceVersion", 8); // a newer firmware: the file keeps its rows
    BoxCloser boxes;
    m_base = open();
    QCOMPARE(boxes.boxes, QStringList());
    QCOMPARE(rowsOf("SELECT name FROM sqlite_master WHERE name IN ('idx_alarm_id', 'idx_audit_id') ORDER BY 1"),
             QStringList({"idx_alarm_id", "idx_audit_id"}));
    QCOMPARE(rowsOf("SELECT id FROM alarm ORDER BY id"), QStringList({"1", "2"}));
    QCOMPARE(valueOf("SELECT valueBigint FROM config WHERE name = 'ver'").toInt(), 7);
    QCOMPARE(m_base->lastIds.value(ArchAlarm), 2ULL);
}

void TestBaseDevSchema::reopeningLoadsLastIds()
{
    m_base = open();
    QCOMPARE(m_base->toArch(instantRange(1, 5), true), QString());
    // One page of every archive type is stored, so every lastIds entry is non-zero before the
    // reopen.
    QCOMPARE(m_base->toArch(analizPage(ArchDay, {{7, 1, 0, {}}}), true), QString());
    QCOMPARE(m_base->toArch(analizPage(ArchHour, {{8, 1, 0, {}}}), true), QString());
    QCOMPARE(m_base->toArch(alarmPage(ArchAlarm, {9}), true), QString());
    QCOMPARE(m_base->toArch(alarmPage(ArchAudit, {10}), true), QString());
    QCOMPARE(m_base->toArch(analizPage(ArchCalibr, {{11, 1, 0, {}}}), true), QString());
    // Headers 12 to 14 each announce 4 bytes; only 12 gets its block, so the data id stays at 12
    // after the reopen.
    QCOMPARE(m_base->toArch(grafPage({12, 13, 14}, 4), true), QString());
    QByteArray block(4, 'x');
    QCOMPARE(m_base->addGrafData(12, &block), QString());
    const QMap<ArchType, unsigned long long> before = m_base->lastIds;
    close();

    // The verification id is kept, though nothing stores that archive.
    QVERIFY(onFile({"UPDATE localParams SET verifyId = -2"}));
    m_base = open();
    QMap<ArchType, unsigned long long> expected = before;
    expected[ArchVerify] = 0xFFFFFFFFFFFFFFFEULL;
    // Every other entry must reload exactly as it was before the close.
    QCOMPARE(m_base->lastIds, expected);
    QCOMPARE(m_base->lastIds.value(ArchInstant), 5ULL);
    QCOMPARE(m_base->lastIds.value(ArchGraf), 14ULL);
    QCOMPARE(m_base->lastIds.value(ArchGrafData), 12ULL);
}

void TestBaseDevSchema::inMemoryFallback_data()
{
    QTest::addColumn<QStringList>("setup");
    QTest::addColumn<QString>("box");

    // Files where the folder and the archive file belong.
    QTest::newRow("Data cannot be made")
        << QStringList({"file:Data"})
        << QStringLiteral("Не удалось создать папку для файлов с архивами!|"
                          "Будет создан временный архив и удалён при завершении работы программы!");
    // The folder exists, but the archive path is a symlink into a folder that does not exist, so
    // the file cannot be opened.
    QTest::newRow("file cannot be opened")
        << QStringList({"dir:Data", "link:Data/dev1234567.db"})
        << QStringLiteral("Не удалось открыть файл архива!|"
                          "Будет создан временный архив и удалён при завершении работы программы!");
}

void TestBaseDevSchema::inMemoryFallback()
{
    QFETCH(QStringList, setup);
    QFETCH(QString, box);
    for (const QString &step : setup) {
        // Each setup step has the form kind:path; file makes an empty file, dir makes a folder and
        // anything else makes a symlink.
        const QString what = step.section(':', 0, 0);
        const QString path = step.section(':', 1);
        if (what == "file") {
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly));
        } else if (what == "dir") {
            QVERIFY(QDir().mkdir(path));
        } else {
            QVERIFY(QFile::link(m_dir->path() + "/missing/dev.db", path));
        }
    }

    BoxCloser boxes;
    m_base = open();
    QCOMPARE(boxes.boxes, QStringList({box}));
    // After either failure the archive falls back to an in-memory SQLite database, yet it gets the
    // full schema and config rows and still stores records.
    QCOMPARE(m_base->db.databaseName(), QStringLiteral(":memory:"));
    QVERIFY(m_base->db.isOpen());
    QCOMPARE(valueOf("SELECT COUNT(*) FROM config").toInt(), 5);
    QCOMPARE(m_base->lastIds.value(ArchInstant, 99), 0ULL);
    QCOMPARE(m_base->toArch(instantRange(1, 3), true), QString());
    QCOMPARE(valueOf("SELECT COUNT(*) FROM instarch").toInt(), 3);
    // No archive file may be made at dbFile; in the symlink row only the link itself exists.
    QVERIFY(!QFile::exists(dbFile) || QFileInfo(dbFile).isSymLink());
}

void TestBaseDevSchema::loadLastIdsFailure_data()
{
    QTest::addColumn<QString>("drop");
    QTest::addColumn<QString>("text");

    // Loading is done in two steps, each with its own message: dropping localParams breaks loading
    // the archive ids, and dropping grafarch breaks loading the chromatogram data id.
    QTest::newRow("last ids") << "DROP TABLE localParams"
                              << "Ошибка!|Не удалось загрузить идентификаторы последних архивных записей! Ошибка: ";
    QTest::newRow("chromatogram data") << "DROP TABLE grafarch"
                                       << "Ошибка!|Не удалось загрузить идентификатор последних данных хроматограмм! "
                                          "Ошибка: ";
}

void TestBaseDevSchema::loadLastIdsFailure()
{
    QFETCH(QString, drop);
    QFETCH(QString, text);
    m_base = open();
    // The table is dropped after a successful open, and loadLastIds is then called on its own, so
    // only the loading step can fail.
    QVERIFY(execAll({drop}));
    BoxCloser boxes;
    m_base->loadLastIds();
    QCOMPARE(boxes.boxes.size(), 1);
    QVERIFY2(boxes.boxes.first().startsWith(text), qPrintable(boxes.boxes.first()));
    // The message ends with the SQLite error text, which here reports the missing table.
    QVERIFY2(boxes.boxes.first().contains("no such table"), qPrintable(boxes.boxes.first()));
}

QTEST_MAIN(TestBaseDevSchema)
#include "tst_basedevschema.moc"
