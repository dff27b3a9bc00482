#pragma once

#include <QByteArray>
#include <QString>

// A pseudo-terminal pair for serial-line tests: the code under test opens the
// slave path with a real serial port, the test plays the far end on the
// master. Both ends are raw (no echo, no line editing, no output mapping).
// The slave descriptor stays open for the pair's life, so the line does not
// hang up while the port under test closes and opens again.
// Waiting reads run the Qt event loop, so the code under test keeps working.
class PtyPair
{
public:
    PtyPair() = default;
    ~PtyPair();
    PtyPair(const PtyPair &) = delete;
    PtyPair &operator=(const PtyPair &) = delete;

    bool open();
    void close();
    bool isOpen() const { return m_master >= 0; }
    QString errorString() const { return m_error; }

    // What a serial port opens, e.g. "/dev/pts/3".
    QString slavePath() const { return m_slavePath; }
    // For termios calls in a test (tcflow on the slave stops the output of
    // the port under test).
    int masterFd() const { return m_master; }
    int slaveFd() const { return m_slave; }

    // Sends every byte to the port under test; false when they could not all
    // be written within a second.
    bool write(const QByteArray &bytes);

    // What has arrived from the port under test by now; no wait.
    QByteArray readAvailable();
    // Waits until count bytes have arrived or msecs have passed; returns at
    // most count bytes, keeping the rest for the next read.
    QByteArray read(int count, int msecs);
    // Waits msecs and returns everything that arrived until then.
    QByteArray readFor(int msecs);

private:
    void drain();
    void waitForInput(int msecs);

    int m_master = -1;
    int m_slave = -1;
    QString m_slavePath;
    QString m_error;
    QByteArray m_received;
};
