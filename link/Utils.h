#pragma once

#include <QString>

namespace Utils {

// A device time (seconds since 1970 of the device's wall clock, counted as
// UTC) as "dd.MM.yyyy HH:mm:ss"; 0 means unset.
QString unixTimeToString(quint32 time);

// Modal critical box titled "Error".
void showError(const QString &text);

} // namespace Utils
