/*
 * Shows the instrument's clock as text, starting from the unset time.
 */
#include "TimeLabel.h"

#include "link/Utils.h"

TimeLabel::TimeLabel()
    : QLabel()
{
    setTime(0);
}

TimeLabel::~TimeLabel() = default;

void TimeLabel::setTime(quint32 time)
{
    setText(Utils::unixTimeToString(time));
}
