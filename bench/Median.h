#pragma once

#include <QVector>

#include <algorithm>

// The middle one of the measured values (the upper middle of an even
// count), 0 for none: one slow round from the shared machine does not move it.
inline double median(QVector<double> values)
{
    std::sort(values.begin(), values.end());
    return values.isEmpty() ? 0 : values.at(values.size() / 2);
}
