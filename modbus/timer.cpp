#include "timer.h"

#include <QTimerEvent>

Timer::~Timer()
{
    stop();
}

int Timer::start(int msec)
{
    m_timer.start(msec, Qt::PreciseTimer, this);
    return m_timer.timerId();
}

void Timer::stop()
{
    m_timer.stop();
}

void Timer::timerEvent(QTimerEvent *event)
{
    const int id = event->timerId();
    if (id != m_timer.timerId())
        return;
    // Single shot: the run ends with its first expiry.
    m_timer.stop();
    emit timeout(id);
}
