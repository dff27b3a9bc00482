/*
 * Takes waiting clients off a listening QTcpServer and hands each on through accepted, pausing
 * after a failure until clientLeft or the retry timer turns taking back on. On Unix it pauses
 * QTcpServer and calls accept itself when its own notifier fires. Elsewhere it drains
 * nextPendingConnection on newConnection. m_failing limits acceptFailed to one emission until the
 * queue is found empty.
 */
#include "modbustcpserveracceptor.h"

#include <QPointer>
#include <QSocketNotifier>
#include <QTcpServer>
#include <QTcpSocket>

#ifdef Q_OS_UNIX
#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#endif

ModbusTcpServerAcceptor::ModbusTcpServerAcceptor(QTcpServer *listener, QObject *parent)
    : QObject(parent), m_listener(listener)
{
    m_retry.setSingleShot(true);
    m_retry.setInterval(RetryIntervalMs);
    connect(&m_retry, &QTimer::timeout, this, &ModbusTcpServerAcceptor::retry);
#ifdef Q_OS_UNIX
    // One notifier for the socket at a time.
    m_listener->pauseAccepting();
    m_waiting = new QSocketNotifier(m_listener->socketDescriptor(), QSocketNotifier::Read, this);
    connect(m_waiting, &QSocketNotifier::activated, this, &ModbusTcpServerAcceptor::acceptWaiting);
#else
    connect(m_listener, &QTcpServer::newConnection, this, &ModbusTcpServerAcceptor::acceptWaiting);
    connect(m_listener, &QTcpServer::acceptError, this, [this] { failed(m_listener->errorString()); });
#endif
}

// The timer runs only after a failure, so only then does a leaving client bring taking back early.
void ModbusTcpServerAcceptor::clientLeft()
{
    if (m_retry.isActive())
        retry();
}

void ModbusTcpServerAcceptor::retry()
{
    m_retry.stop();
    setTaking(true);
}

// Every failure turns taking off and restarts the timer, but acceptFailed fires only for the first
// one since m_failing was last cleared.
void ModbusTcpServerAcceptor::failed(const QString &reason)
{
    setTaking(false);
    m_retry.start();
    if (m_failing)
        return;
    m_failing = true;
    emit acceptFailed(reason);
}

void ModbusTcpServerAcceptor::setTaking(bool taking)
{
#ifdef Q_OS_UNIX
    m_waiting->setEnabled(taking);
#else
    if (taking)
        m_listener->resumeAccepting();
    else
        m_listener->pauseAccepting();
#endif
}

void ModbusTcpServerAcceptor::acceptWaiting()
{
    // A slot on accepted may delete this acceptor, and self lets the loop stop before it touches
    // members again.
    const QPointer<ModbusTcpServerAcceptor> self(this);
#ifdef Q_OS_UNIX
    for (;;) {
        const int descriptor = ::accept(int(m_listener->socketDescriptor()), nullptr, nullptr);
        if (descriptor < 0) {
            const int error = errno;
            // A client that gave up while waiting is no failure.
            if (error == EINTR || error == ECONNABORTED)
                continue;
            // The queue is empty: the loop ends and the next failure is reported again.
            if (error == EAGAIN || error == EWOULDBLOCK)
                m_failing = false;
            else
                failed(qt_error_string(error));
            return;
        }
        ::fcntl(descriptor, F_SETFD, FD_CLOEXEC);
        auto *socket = new QTcpSocket(m_listener);
        // If the socket refuses the descriptor, the descriptor is closed and the next client is
        // tried.
        if (!socket->setSocketDescriptor(descriptor)) {
            ::close(descriptor);
            delete socket;
            continue;
        }
        emit accepted(socket);
        if (!self)
            return;
    }
#else
    while (QTcpSocket *socket = m_listener->nextPendingConnection()) {
        emit accepted(socket);
        if (!self)
            return;
    }
    m_failing = false;
#endif
}
