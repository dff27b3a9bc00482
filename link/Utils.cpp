/*
 * Formats device times for display and shows modal error boxes.
 */
#include "Utils.h"

#include <QDateTime>
#include <QMessageBox>

QString Utils::unixTimeToString(quint32 time)
{
    // An unset time shows as dashes in the date's layout.
    if (time == 0)
        return QStringLiteral("--.--.---- --:--:--");
    return QDateTime::fromSecsSinceEpoch(qint64(time), Qt::UTC)
        .toString(QStringLiteral("dd.MM.yyyy HH:mm:ss"));
}

void Utils::showError(const QString &text)
{
    QMessageBox box(QMessageBox::Critical, QStringLiteral("Error"), text, QMessageBox::Ok);
    box.exec();
}
