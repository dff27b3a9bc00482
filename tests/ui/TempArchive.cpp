/*
 * Builds an instrument archive inside a fresh temporary directory that becomes the working
 * directory for as long as the object lives. The constructor sets the application properties named
 * in the identification comment before it creates the BaseDev. The destructor tears the archive
 * down, drops the default database connection and restores the previous directory. store() turns
 * test records into one instant-archive page and hands it to the archive.
 */
#include "TempArchive.h"

#include "archive/ArchType.h"

#include <QCoreApplication>
#include <QDir>
#include <QSqlDatabase>
#include <QVariant>

TempArchive::TempArchive() : m_previous(QDir::currentPath())
{
    // When the temporary directory cannot be made, the working directory stays as it was and no
    // archive is created, so isValid() is false and base() returns null.
    if (!m_dir.isValid())
        return;
    QDir::setCurrent(m_dir.path());
    // What identification leaves for the archive to read.
    qApp->setProperty("DeviceSn", QStringLiteral("7654321"));
    qApp->setProperty("DeviceModel", QStringLiteral("Lumo"));
    qApp->setProperty("DeviceVersion", 7);
    qApp->setProperty("DeviceSubVersion", 3);
    qApp->setProperty("DeviceDate", QStringLiteral("Dec 14 2025"));
    m_base = std::make_unique<BaseDev>(nullptr);
}

TempArchive::~TempArchive()
{
    // The archive goes first so that nothing still uses the default connection when it is removed;
    // the previous directory comes back last.
    m_base.reset();
    QSqlDatabase::removeDatabase(QLatin1String(QSqlDatabase::defaultConnection));
    QDir::setCurrent(m_previous);
}

QString TempArchive::store(const QVector<Record> &records)
{
    MbPelkPdu::RespGetArchAnaliz page;
    page.type = ArchInstant;
    page.more = true;
    for (const Record &spec : records) {
        MbPelkPdu::RespGetArchAnaliz::Record record;
        record.id = spec.id;
        // Both values are narrowed to the page's field types: a channel of 257 becomes 1, and a
        // time above the qint32 range turns negative.
        record.idCanal = quint8(spec.channel);
        record.timeRec = qint32(spec.time);
        for (const auto &param : spec.params)
            record.params.append({param.first, param.second});
        page.records.append(record);
    }
    return m_base->toArch(page, true);
}
