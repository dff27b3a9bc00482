#pragma once

#include <QString>
#include <QVariant>

// One option of the instrument as loaded, with the value being edited.
struct OptionsParam
{
    int group = 0;
    qint64 id = 0;
    QString name;
    quint8 type = 0;     // 1: float, otherwise a 32-bit integer
    QVariant value;      // edited by the options dialog
    QVariant loadedValue; // as loaded, to find changed groups
};
