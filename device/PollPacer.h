#pragma once

#include <QElapsedTimer>

#include <functional>

// Spaces the starts of poll cycles on a monotonic clock, so that setting the
// computer's clock (back or forth) neither stalls nor hurries polling.
class PollPacer
{
public:
    // Milliseconds from any fixed origin; must never go back.
    using Clock = std::function<qint64()>;

    explicit PollPacer(qint64 intervalMs);

    void setClock(Clock clock);
    // Milliseconds until the next start is due (0 when it is). The first call
    // counts as a start, so the first cycle comes one interval after it.
    qint64 remaining();
    void markStart();

private:
    qint64 now();

    qint64 m_interval;
    Clock m_clock;
    QElapsedTimer m_elapsed;
    qint64 m_lastStart = 0;
    bool m_started = false;
};
