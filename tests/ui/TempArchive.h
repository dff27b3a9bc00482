#pragma once

#include "archive/BaseDev.h"

#include <QTemporaryDir>
#include <QVector>

#include <memory>

// A real instrument archive in a fresh temporary working directory, for the
// tables' models to read. The previous working directory comes back on
// destruction.
class TempArchive
{
public:
    struct Record
    {
        qint64 id;
        int channel;
        quint32 time;
        // idParam -> value; NaN where the instrument had none
        QVector<QPair<qint64, double>> params;
    };

    TempArchive();
    ~TempArchive();

    bool isValid() const { return m_dir.isValid() && m_base; }
    BaseDev *base() const { return m_base.get(); }
    // Stores one instant-archive page; "" on success.
    QString store(const QVector<Record> &records);

private:
    QTemporaryDir m_dir;
    QString m_previous;
    std::unique_ptr<BaseDev> m_base;
};
