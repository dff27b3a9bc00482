#pragma once

#include <QString>
#include <QTemporaryDir>

#include <memory>

class BaseDev;

// A device archive of its own in a temporary folder, which is the current
// one while it lives; on the way out the archive closes, its connection
// goes and the previous folder comes back.
class ScratchArchive
{
public:
    ScratchArchive();
    ~ScratchArchive();
    ScratchArchive(const ScratchArchive &) = delete;
    ScratchArchive &operator=(const ScratchArchive &) = delete;

    BaseDev &base() { return *m_base; }

private:
    QTemporaryDir m_dir;
    QString m_previous;
    std::unique_ptr<BaseDev> m_base;
};
