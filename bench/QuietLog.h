#pragma once

#include <QtGlobal>

#include <cstdio>

// Drops debug lines while alive. The archive logs every statement and every
// page; that goes to the terminal at a cost that is not the archive's.
class QuietLog
{
public:
    QuietLog() : previous(qInstallMessageHandler(handler)) {}
    ~QuietLog() { qInstallMessageHandler(previous); }
    QuietLog(const QuietLog &) = delete;
    QuietLog &operator=(const QuietLog &) = delete;

private:
    static void handler(QtMsgType type, const QMessageLogContext &, const QString &message)
    {
        if (type != QtDebugMsg)
            std::fprintf(stderr, "%s\n", qPrintable(message));
    }

    QtMessageHandler previous;
};
