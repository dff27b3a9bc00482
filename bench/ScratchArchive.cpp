/*
 * Enters the temporary folder before creating the archive there; on teardown it closes the
 * archive, drops the default connection, then returns to the previous folder.
 */
#include "ScratchArchive.h"

#include "archive/BaseDev.h"

#include <QDir>
#include <QSqlDatabase>

ScratchArchive::ScratchArchive() : m_previous(QDir::currentPath())
{
    QDir::setCurrent(m_dir.path());
    m_base = std::make_unique<BaseDev>(nullptr);
}

ScratchArchive::~ScratchArchive()
{
    m_base.reset();
    QSqlDatabase::removeDatabase(QLatin1String(QSqlDatabase::defaultConnection));
    QDir::setCurrent(m_previous);
}
