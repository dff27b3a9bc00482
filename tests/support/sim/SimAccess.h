#pragma once

#include <QString>
#include <QVector>

// State of the simulated instrument's login area: the users it knows.
struct SimAccess
{
    struct User
    {
        QString login;
        QString password; // the instrument compares only its MD5 digest
        quint64 rights = 0;
    };

    QVector<User> users;
};
