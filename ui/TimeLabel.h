#pragma once

#include <QLabel>

// The instrument's clock in the status bar.
class TimeLabel : public QLabel
{
public:
    // No parent: the status bar that it is added to owns it.
    TimeLabel();
    ~TimeLabel() override;

    // A device time (seconds of the device's wall clock counted as UTC);
    // 0 shows the unset clock.
    void setTime(quint32 time);
};
