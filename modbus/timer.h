#pragma once

#include <QBasicTimer>
#include <QObject>

// One precise single-shot timer whose expiry carries the id of its run, so a
// receiver can tell the run it started from an earlier one.
class Timer : public QObject
{
    Q_OBJECT

public:
    using QObject::QObject;
    ~Timer() override;

    // Stops the previous run; returns the id of the new one.
    int start(int msec);
    void stop();
    bool isActive() const { return m_timer.isActive(); }

signals:
    void timeout(int timerId);

protected:
    void timerEvent(QTimerEvent *event) override;

private:
    QBasicTimer m_timer;
};
