/*
 * Helpers for archive tests. They set the application properties an identification leaves, switch
 * to a temporary working directory, and close modal boxes by polling. They run SQL on the default
 * connection and turn the results into strings a test can compare, build archive pages whose
 * values follow from the record ids, and count SQLite virtual machine steps through a progress
 * handler found in the already loaded library.
 */
#include "ArchiveTestSupport.h"

#include <QApplication>
#include <QDir>
#include <QMessageBox>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QtDebug>

#include <dlfcn.h>

void setIdentification(const QString &serial, const QString &model)
{
    qApp->setProperty("DeviceSn", serial);
    qApp->setProperty("DeviceModel", model);
    // Only the serial and model vary between calls; the other properties are fixed.
    qApp->setProperty("DeviceType", 0);
    qApp->setProperty("DeviceVersion", 7);
    qApp->setProperty("DeviceSubVersion", 3);
    qApp->setProperty("DeviceDate", QStringLiteral("Dec 14 2025"));
    qApp->setProperty("DeviceCrc", QStringLiteral("01A2BH"));
}

WorkDir::WorkDir() : m_previous(QDir::currentPath())
{
    // The previous directory is saved first so that the destructor can go back to it.
    QDir::setCurrent(m_dir.path());
}

WorkDir::~WorkDir()
{
    QDir::setCurrent(m_previous);
}

BoxCloser::BoxCloser()
{
    connect(&m_timer, &QTimer::timeout, this, &BoxCloser::poll);
    // The active modal widget is checked every 5 ms, so a box a test opens with exec is closed on
    // the next tick and exec returns.
    m_timer.start(5);
}

void BoxCloser::poll()
{
    // Only QMessageBox dialogs are recorded and closed; other modal widgets stay open.
    if (auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget())) {
        boxes << box->windowTitle() + QLatin1Char('|') + box->text();
        box->done(QMessageBox::Ok);
    }
}

QStringList rowsOf(const QString &sql)
{
    QStringList rows;
    QSqlQuery query;
    if (!query.exec(sql)) {
        qWarning() << "rowsOf:" << query.lastError().text() << sql;
        // A failed statement yields the single row "<error>", so a test's comparison fails visibly
        // instead of matching an empty list.
        return {QStringLiteral("<error>")};
    }
    while (query.next()) {
        QStringList values;
        for (int i = 0; i < query.record().count(); ++i) {
            const QVariant value = query.value(i);
            values << (value.isNull() ? QStringLiteral("<null>") : value.toString());
        }
        rows << values.join(QLatin1Char('|'));
    }
    return rows;
}

QVariant valueOf(const QString &sql)
{
    QSqlQuery query;
    // A failed statement and one with no rows both give an invalid QVariant.
    if (!query.exec(sql) || !query.next()) {
        qWarning() << "valueOf:" << query.lastError().text() << sql;
        return QVariant();
    }
    return query.value(0);
}

bool execAll(const QStringList &statements)
{
    QSqlQuery query;
    for (const QString &sql : statements) {
        // Stops at the first failure; the statements run before it stay applied.
        if (!query.exec(sql)) {
            qWarning() << "execAll:" << query.lastError().text() << sql;
            return false;
        }
    }
    return true;
}

void dropDefaultConnection()
{
    QSqlDatabase::removeDatabase(QLatin1String(QSqlDatabase::defaultConnection));
}

MbPelkPdu::RespGetArchAnaliz analizPage(quint8 type, const QVector<AnalizSpec> &records)
{
    MbPelkPdu::RespGetArchAnaliz page;
    page.type = type;
    // Each page reports that more records follow, whatever it holds.
    page.more = true;
    for (const AnalizSpec &spec : records) {
        MbPelkPdu::RespGetArchAnaliz::Record record;
        record.id = spec.id;
        record.idCanal = quint8(spec.channel);
        // timeRec grows with the id, e.g. id 5 gives 1700000005, so ordering by time matches
        // ordering by id.
        record.timeRec = qint32(1700000000u + quint32(spec.id));
        record.flagErr = spec.flagErr;
        record.crc = qint16(0xBEEF);
        record.countAnaliz = qint16(0x8001);
        for (const auto &param : spec.params)
            record.params.append({param.first, param.second});
        page.records.append(record);
    }
    return page;
}

MbPelkPdu::RespGetArchAnaliz instantRange(qint64 first, qint64 last, int channel)
{
    QVector<AnalizSpec> specs;
    for (qint64 id = first; id <= last; ++id)
        specs.append({id, channel, 0, {{1, double(id) / 10}, {2, double(id)}}});
    return analizPage(ArchInstant, specs);
}

MbPelkPdu::RespGetArchAlarm alarmPage(quint8 type, const QVector<qint64> &ids)
{
    MbPelkPdu::RespGetArchAlarm page;
    page.type = type;
    for (qint64 id : ids) {
        MbPelkPdu::RespGetArchAlarm::Record record;
        record.id = id;
        record.timeRec = qint32(1700000000u + quint32(id));
        record.message = QStringLiteral("Сообщение %1").arg(id);
        record.index = quint16(0xFFFF);
        // subIndex keeps only the id's low 16 bits, so ids 1 and 65537 share one.
        record.subIndex = quint16(id);
        record.idValue = quint16(40000);
        record.value = 1.5;
        page.records.append(record);
    }
    return page;
}

MbPelkPdu::RespGetArchGraf grafPage(const QVector<qint64> &ids, qint32 dataSize)
{
    MbPelkPdu::RespGetArchGraf page;
    page.type = ArchGraf;
    for (qint64 id : ids) {
        MbPelkPdu::RespGetArchGraf::Record record;
        record.id = id;
        record.timeRec = qint32(1700000000u + quint32(id));
        record.dataSize = dataSize;
        record.type = QStringLiteral("ХГ");
        record.comment = QStringLiteral("к%1").arg(id);
        page.records.append(record);
    }
    return page;
}

namespace {
using ProgressHandler = void (*)(void *, int, int (*)(void *), void *);

ProgressHandler progressHandler()
{
    // The SQL driver plugin has the library loaded already.
    void *library = dlopen("libsqlite3.so.0", RTLD_LAZY | RTLD_NOLOAD);
    // RTLD_NOLOAD finds the library only if it is loaded already; otherwise no handler is returned
    // and the counter stays invalid.
    return library ? reinterpret_cast<ProgressHandler>(dlsym(library, "sqlite3_progress_handler")) : nullptr;
}
} // namespace

SqliteStepCounter::SqliteStepCounter(const QSqlDatabase &db)
{
    const QVariant handle = db.driver()->handle();
    const ProgressHandler install = progressHandler();
    // Counting starts only when the handler is found and the driver's handle is an sqlite3
    // pointer; otherwise isValid is false and steps stays zero.
    if (!install || !handle.isValid() || qstrcmp(handle.typeName(), "sqlite3*") != 0)
        return;
    m_handle = *static_cast<void *const *>(handle.constData());
    // A period of 1 calls onProgress after every virtual machine step and passes this object back
    // as self.
    install(m_handle, 1, &SqliteStepCounter::onProgress, this);
}

SqliteStepCounter::~SqliteStepCounter()
{
    // A null callback removes the handler, so onProgress no longer reaches this object once it is
    // destroyed.
    if (m_handle)
        progressHandler()(m_handle, 0, nullptr, nullptr);
}

int SqliteStepCounter::onProgress(void *self)
{
    ++static_cast<SqliteStepCounter *>(self)->m_steps;
    // Returning zero lets the query go on; a non-zero value would interrupt it.
    return 0;
}
