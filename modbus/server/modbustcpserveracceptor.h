#pragma once

#include <QObject>
#include <QString>
#include <QTimer>

class QSocketNotifier;
class QTcpServer;
class QTcpSocket;

// Takes the clients waiting on a listening QTcpServer. After a failure to
// take one, for lack of descriptors as a rule, it stops trying until a client
// leaves or a short while has passed; the clients that wait stay in the
// listen queue meanwhile. On Unix it takes them itself: QTcpServer, once it
// has found its queue empty, takes every later failure for an empty queue
// too, and with no descriptor left tries again at once for as long as the
// shortage lasts; when its first failure is the shortage, it stops taking
// clients for good.
class ModbusTcpServerAcceptor : public QObject
{
    Q_OBJECT

public:
    // After a failure, the next try at the latest.
    static constexpr int RetryIntervalMs = 500;

    // Takes over from listener, which is listening.
    ModbusTcpServerAcceptor(QTcpServer *listener, QObject *parent);

    // A client has left, and its descriptor with it: try again now.
    void clientLeft();

signals:
    // A new client, its socket a child of the listener.
    void accepted(QTcpSocket *socket);
    // Why nobody can be taken; once until the queue has been emptied again.
    void acceptFailed(const QString &reason);

private:
    void acceptWaiting();
    void failed(const QString &reason);
    void retry();
    void setTaking(bool taking);

    QTcpServer *m_listener;
    QSocketNotifier *m_waiting = nullptr;
    QTimer m_retry;
    bool m_failing = false;
};
