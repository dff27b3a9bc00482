#include "SimInstrument.h"

#include "link/LeReader.h"
#include "link/LeWriter.h"

#include <QCryptographicHash>

// Login: the 60-byte Latin-1 name (NUL-padded) and the MD5 digest of the
// password in Latin-1. An unknown pair gets nothing (refused as no access).
std::optional<QByteArray> SimInstrument::answerAccess(const QByteArray &payload)
{
    if (payload.size() != 76)
        return std::nullopt;
    QByteArray name = payload.left(60);
    const int end = name.indexOf('\0');
    if (end >= 0)
        name.truncate(end);
    const QByteArray digest = payload.mid(60, 16);
    for (const SimAccess::User &user : access.users) {
        if (user.login.toLatin1() == name
            && QCryptographicHash::hash(user.password.toLatin1(), QCryptographicHash::Md5) == digest) {
            LeWriter w(8);
            w.writeU64(user.rights);
            return w.data();
        }
    }
    return std::nullopt;
}

void SimInstrument::fillDemoAccess()
{
    access.users = {
        {QStringLiteral("engineer"), QStringLiteral("ksilon"), 0x5B}, // every right the program looks at
        {QStringLiteral("operator"), QStringLiteral("ksilon"), 0x10}, // run commands, modes and valves only
    };
}
