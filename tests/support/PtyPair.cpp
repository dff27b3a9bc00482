/*
 * Opens a pseudo-terminal pair with openpty, makes both ends raw and makes the master nonblocking.
 * Bytes from the master collect in m_received through drain, and the read methods hand them out.
 * Waiting runs a nested event loop that ends when the master becomes readable or a timer fires. A
 * failure in open closes what was opened and keeps the reason in m_error.
 */
#include "tests/support/PtyPair.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QEventLoop>
#include <QSocketNotifier>
#include <QTimer>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

#include <utility>

namespace {

// cfmakeraw clears echo, canonical input and output processing, so bytes pass unchanged; false if
// either termios call fails.
bool makeRaw(int fd)
{
    termios settings {};
    if (::tcgetattr(fd, &settings) != 0)
        return false;
    ::cfmakeraw(&settings);
    return ::tcsetattr(fd, TCSANOW, &settings) == 0;
}

// Must run right after the failing call, before anything else can change errno; gives "what:
// reason".
QString systemError(const char *what)
{
    return QStringLiteral("%1: %2").arg(QLatin1String(what), QString::fromLocal8Bit(std::strerror(errno)));
}

} // namespace

PtyPair::~PtyPair()
{
    close();
}

bool PtyPair::open()
{
    // Reopening first releases the old descriptors and drops bytes received on them.
    close();
    char name[256] = {};
    if (::openpty(&m_master, &m_slave, name, nullptr, nullptr) != 0) {
        m_error = systemError("openpty");
        m_master = m_slave = -1;
        return false;
    }
    m_slavePath = QString::fromLocal8Bit(name);
    if (!makeRaw(m_master) || !makeRaw(m_slave)) {
        m_error = systemError("tcsetattr");
        close();
        return false;
    }
    // A nonblocking master lets drain read until the buffer is empty and lets write retry instead
    // of hanging when the pty is full.
    const int flags = ::fcntl(m_master, F_GETFL);
    if (flags < 0 || ::fcntl(m_master, F_SETFL, flags | O_NONBLOCK) != 0) {
        m_error = systemError("fcntl");
        close();
        return false;
    }
    return true;
}

void PtyPair::close()
{
    if (m_master >= 0)
        ::close(m_master);
    if (m_slave >= 0)
        ::close(m_slave);
    m_master = m_slave = -1;
    m_slavePath.clear();
    m_received.clear();
}

bool PtyPair::write(const QByteArray &bytes)
{
    if (m_master < 0)
        return false;
    // One second for the whole buffer, across all retries.
    const QDeadlineTimer deadline(1000);
    qint64 done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(m_master, bytes.constData() + done, size_t(bytes.size() - done));
        if (n > 0) {
            done += n;
            continue;
        }
        // EAGAIN means the pty buffer is full and EINTR means the call was interrupted; both are
        // retried, while any other error fails at once.
        if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR)
            return false;
        if (deadline.hasExpired())
            return false;
        // The reader is the port under test: let it run to make room.
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        // Waits at most 1 ms for room; the loop retries whatever poll reports.
        pollfd waitOut {m_master, POLLOUT, 0};
        ::poll(&waitOut, 1, 1);
    }
    return true;
}

void PtyPair::drain()
{
    if (m_master < 0)
        return;
    char chunk[4096];
    for (;;) {
        // Reads until read returns 0 or fails with anything but EINTR; on the nonblocking master
        // an empty buffer gives EAGAIN.
        const ssize_t n = ::read(m_master, chunk, sizeof chunk);
        if (n > 0) {
            m_received.append(chunk, int(n));
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        return;
    }
}

void PtyPair::waitForInput(int msecs)
{
    QEventLoop loop;
    // The notifier and timer live only for this wait; whichever fires first ends the loop.
    QSocketNotifier notifier(m_master, QSocketNotifier::Read);
    QObject::connect(&notifier, &QSocketNotifier::activated, &loop, &QEventLoop::quit);
    QTimer::singleShot(msecs, Qt::PreciseTimer, &loop, &QEventLoop::quit);
    loop.exec();
}

QByteArray PtyPair::readAvailable()
{
    drain();
    // Leaves the buffer empty for the next read.
    return std::exchange(m_received, QByteArray());
}

QByteArray PtyPair::read(int count, int msecs)
{
    const QDeadlineTimer deadline(msecs, Qt::PreciseTimer);
    drain();
    // Stops early once count bytes are held; bytes beyond count stay buffered.
    while (m_received.size() < count && m_master >= 0 && !deadline.hasExpired()) {
        waitForInput(int(deadline.remainingTime()));
        drain();
    }
    const QByteArray result = m_received.left(count);
    m_received.remove(0, result.size());
    return result;
}

QByteArray PtyPair::readFor(int msecs)
{
    const QDeadlineTimer deadline(msecs, Qt::PreciseTimer);
    // Waits the full msecs even after bytes arrive, since only the deadline ends the loop.
    while (m_master >= 0 && !deadline.hasExpired()) {
        waitForInput(int(deadline.remainingTime()));
        drain();
    }
    return readAvailable();
}
