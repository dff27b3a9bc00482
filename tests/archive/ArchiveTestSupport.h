#pragma once

#include "archive/ArchType.h"
#include "link/MbPelkResponses.h"

#include <QList>
#include <QObject>
#include <QSqlDatabase>
#include <QStringList>
#include <QTemporaryDir>
#include <QTimer>
#include <QVector>

#include <memory>

// What the identification of an instrument leaves in the application
// properties, which the archive reads.
void setIdentification(const QString &serial = QStringLiteral("1234567"),
                       const QString &model = QStringLiteral("Lumo"));

// A fresh temporary folder made the working directory for one test; the
// previous one is restored on destruction.
class WorkDir
{
public:
    WorkDir();
    ~WorkDir();
    QString path() const { return m_dir.path(); }
    bool isValid() const { return m_dir.isValid(); }

private:
    QTemporaryDir m_dir;
    QString m_previous;
};

// Closes every modal box that comes up while it lives, and keeps
// "title|text" of each.
class BoxCloser : public QObject
{
public:
    BoxCloser();
    QStringList boxes;

private:
    void poll();
    QTimer m_timer;
};

// The rows of a statement on the default connection, each as its values
// joined by "|"; an SQL NULL shows as "<null>".
QStringList rowsOf(const QString &sql);
// One value of a statement on the default connection.
QVariant valueOf(const QString &sql);
// Runs statements on the default connection; false if one fails.
bool execAll(const QStringList &statements);

// Drops the default connection once nothing holds it any more.
void dropDefaultConnection();

// Archive pages as the decoders would hand them over.
struct AnalizSpec
{
    qint64 id;
    int channel;
    qint64 flagErr;
    QVector<QPair<qint64, double>> params;
};
MbPelkPdu::RespGetArchAnaliz analizPage(quint8 type, const QVector<AnalizSpec> &records);
// Records of channel `channel` with ids first..last, each with parameters
// 1 (= id / 10) and 2 (= id); TimeRec = 1700000000 + id.
MbPelkPdu::RespGetArchAnaliz instantRange(qint64 first, qint64 last, int channel = 1);
MbPelkPdu::RespGetArchAlarm alarmPage(quint8 type, const QVector<qint64> &ids);
MbPelkPdu::RespGetArchGraf grafPage(const QVector<qint64> &ids, qint32 dataSize = 16);

// Counts the SQLite virtual machine steps run on a connection while it
// lives: the work a query does, independent of the machine's speed.
class SqliteStepCounter
{
public:
    explicit SqliteStepCounter(const QSqlDatabase &db);
    ~SqliteStepCounter();
    bool isValid() const { return m_handle != nullptr; }
    quint64 steps() const { return m_steps; }

private:
    static int onProgress(void *self);
    void *m_handle = nullptr;
    quint64 m_steps = 0;
};
