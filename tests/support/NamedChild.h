#pragma once

#include <QObject>
#include <QString>
#include <QtGlobal>

// The child `name` of `parent`, of type T. A missing one ends the run: it
// means the form has changed, and every check after would read a null.
template <typename T>
T *namedChild(const QObject &parent, const char *name)
{
    T *found = parent.findChild<T *>(QLatin1String(name));
    if (!found)
        qFatal("no child %s", name);
    return found;
}
