#pragma once

#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTest>

// Two pseudo-terminals joined by socat, reached through two links: a serial
// line between two ends that each open one link (our server and client, or
// ours and an outside program). socat stops when the pair goes.
class SocatPair
{
public:
    SocatPair() = default;
    ~SocatPair() { stop(); }
    SocatPair(const SocatPair &) = delete;
    SocatPair &operator=(const SocatPair &) = delete;

    static bool available() { return !QStandardPaths::findExecutable("socat").isEmpty(); }

    // Starts socat with the two links (old ones removed first) and waits
    // for both; false when they do not come up.
    bool start(const QString &first, const QString &second)
    {
        QFile::remove(first);
        QFile::remove(second);
        m_process.start("socat", {"pty,raw,echo=0,link=" + first, "pty,raw,echo=0,link=" + second});
        return QTest::qWaitFor([&] { return QFile::exists(first) && QFile::exists(second); }, 5000);
    }

    void stop()
    {
        if (m_process.state() != QProcess::NotRunning) {
            m_process.kill();
            m_process.waitForFinished();
        }
    }

    // The terminal a link stands for: what a serial port opens.
    static QString device(const QString &link) { return QFileInfo(link).canonicalFilePath(); }

private:
    QProcess m_process;
};
