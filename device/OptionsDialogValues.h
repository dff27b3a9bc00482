#pragma once

#include <QString>

#include <cmath>

// Small rules the options dialog's load, save and read-before-write share.
namespace OptionsDialogValues {

// The options bound to the widgets of the general and channel pages, which
// bind only in these groups.
inline bool isGeneralGroup(int group)
{
    return group == 3 || group == 4 || group == 5 || group == 7;
}

inline QString limitText(float value)
{
    return QString::number(double(value), 'g', 6);
}

// A limit loaded as NaN is unchanged while it stays NaN.
inline bool sameLimit(float a, float b)
{
    return a == b || (std::isnan(a) && std::isnan(b));
}

} // namespace OptionsDialogValues
