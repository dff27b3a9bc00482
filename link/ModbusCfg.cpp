/*
 * Loads and saves the connection settings as key=value text lines in a file, and the constructor's
 * defaults stay for any key the file lacks. loadFromFile overwrites only the members whose key
 * appears, skips unknown keys and lines without a separator, and keeps the last value of a
 * repeated key. saveToFile writes every member in a fixed order, so a later load reads each member
 * back.
 */
#include "link/ModbusCfg.h"

#include <QFile>
#include <QRegExp>
#include <QStringList>

#include <cstdio>

namespace {

// A relative name, so it is looked up in the current working directory at each load and save.
const QString fileName = QStringLiteral("Ksilon.cfg");

} // namespace

ModbusCfg::ModbusCfg()
    : connectType(0),
      modbusAddress(1),
      bitRate(9600),
      useModem(false),
      telephoneNum(QString::fromLatin1(DefaultTelephoneNum)),
      ipAddress1(192),
      ipAddress2(168),
      ipAddress3(0),
      ipAddress4(10),
      ipPort(502),
      pollInterval(0),
      autoConnect(false),
      language(0)
{
}

bool ModbusCfg::loadFromFile()
{
    QFile file(fileName);
    // Text mode turns CR LF line ends into LF.
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return false;

    while (!file.atEnd()) {
        const QByteArray raw = file.readLine();
        // Anything after a NUL is not text.
        QString line = QString::fromUtf8(raw.constData(), int(qstrnlen(raw.constData(), uint(raw.size()))));
        // readLine keeps the line end; without this a text value such as serialPort would end in a
        // newline.
        line.remove(QLatin1Char('\n'));

        const QByteArray echo = line.toUtf8();
        std::fwrite(echo.constData(), 1, size_t(echo.size()), stdout);
        std::fputs("\n\r", stdout);
        std::fflush(stdout);

        // Either separator splits, so "useModem=1;" gives "useModem", "1" and "", and only the
        // first two parts are used: whatever follows a second separator is dropped, and a value is
        // cut at its first '=' or ';'.
        const QStringList parts = line.split(QRegExp(QStringLiteral("[=;]")));
        // Blank lines, including the empty one saveToFile writes last, have no separator and are
        // skipped.
        if (parts.size() < 2)
            continue;
        const QString &key = parts.at(0);
        // Keys match exactly and case-sensitively: " bitRate" or "BitRate" is ignored. As an
        // example of the narrowing, modbusAddress=300 is stored as 44.
        const QString &value = parts.at(1);
        // A value that is not a number reads as 0; narrow members keep the low bits.
        if (key == QLatin1String("connectType"))
            connectType = value.toUInt(nullptr, 10);
        else if (key == QLatin1String("serialPort"))
            serialPort = value;
        else if (key == QLatin1String("modbusAddress"))
            modbusAddress = quint8(value.toInt(nullptr, 10));
        else if (key == QLatin1String("bitRate"))
            bitRate = value.toInt();
        else if (key == QLatin1String("useModem"))
            useModem = value.toInt() != 0;
        else if (key == QLatin1String("telephoneNum"))
            telephoneNum = value;
        else if (key == QLatin1String("ipAddress1"))
            ipAddress1 = quint8(value.toInt());
        else if (key == QLatin1String("ipAddress2"))
            ipAddress2 = quint8(value.toInt());
        else if (key == QLatin1String("ipAddress3"))
            ipAddress3 = quint8(value.toInt());
        else if (key == QLatin1String("ipAddress4"))
            ipAddress4 = quint8(value.toInt());
        else if (key == QLatin1String("ipPort"))
            ipPort = quint16(value.toInt());
        else if (key == QLatin1String("pollInterval"))
            pollInterval = value.toInt();
        else if (key == QLatin1String("autoConnect"))
            autoConnect = value.toInt() != 0;
        else if (key == QLatin1String("language"))
            language = value.toInt();
    }
    file.close();
    // True even when no key matched, e.g. for an empty file.
    return true;
}

bool ModbusCfg::saveToFile()
{
    QFile file(fileName);
    // Truncate empties the file first, so every save rewrites the whole file.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Text | QIODevice::Truncate))
        return false;

    const auto line = [&file](const char *key, const QString &value) {
        // In Text mode each '\n' is written as the platform's line end.
        file.write((QLatin1String(key) + QLatin1Char('=') + value + QLatin1Char('\n')).toLatin1());
    };
    line("connectType", QString::number(connectType));
    line("serialPort", serialPort);
    line("modbusAddress", QString::number(modbusAddress));
    line("bitRate", QString::number(bitRate));
    // Booleans are saved as 1 or 0, which the load reads back through toInt() != 0.
    line("useModem", QString::number(useModem ? 1 : 0));
    line("telephoneNum", telephoneNum);
    line("ipAddress1", QString::number(ipAddress1));
    line("ipAddress2", QString::number(ipAddress2));
    line("ipAddress3", QString::number(ipAddress3));
    line("ipAddress4", QString::number(ipAddress4));
    line("ipPort", QString::number(ipPort));
    line("pollInterval", QString::number(uint(pollInterval)));
    line("autoConnect", QString::number(autoConnect ? 1 : 0));
    line("language", QString::number(language));
    file.write("\n");
    file.close();
    return true;
}
