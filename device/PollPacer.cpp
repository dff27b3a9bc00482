/*
 * Measures from the last cycle start on the set clock, else on the timer started at construction.
 */
#include "PollPacer.h"

PollPacer::PollPacer(qint64 intervalMs)
    : m_interval(intervalMs)
{
    m_elapsed.start();
}

void PollPacer::setClock(Clock clock)
{
    m_clock = std::move(clock);
    // A new clock has another origin, so the next remaining() starts counting again from it.
    m_started = false;
}

qint64 PollPacer::now()
{
    return m_clock ? m_clock() : m_elapsed.elapsed();
}

qint64 PollPacer::remaining()
{
    const qint64 current = now();
    if (!m_started) {
        m_started = true;
        m_lastStart = current;
    }
    return qMax<qint64>(0, m_lastStart + m_interval - current);
}

void PollPacer::markStart()
{
    m_started = true;
    m_lastStart = now();
}
