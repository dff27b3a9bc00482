/*
 * Captures Qt messages while an instance lives: the constructor empties the shared list, enables
 * qt.modbus debug output and installs a handler that keeps that category's messages and forwards
 * all others to the replaced handler. The destructor restores that handler and resets the filter
 * rules. All of this state is static.
 */
#pragma once

#include <QLoggingCategory>
#include <QStringList>
#include <QtGlobal>

// Collects the "qt.modbus" lines (debug enabled) while alive; every other
// line goes on to the test framework.
class LogCapture
{
public:
    LogCapture()
    {
        s_lines.clear();
        QLoggingCategory::setFilterRules(QStringLiteral("qt.modbus.debug=true"));
        s_previous = qInstallMessageHandler(handler);
    }
    ~LogCapture()
    {
        qInstallMessageHandler(s_previous);
        QLoggingCategory::setFilterRules(QString());
    }
    LogCapture(const LogCapture &) = delete;
    LogCapture &operator=(const LogCapture &) = delete;

    static QStringList &lines() { return s_lines; }

private:
    static void handler(QtMsgType type, const QMessageLogContext &context, const QString &message)
    {
        // Exact match only, so a subcategory such as "qt.modbus.x" goes on to the previous
        // handler.
        if (qstrcmp(context.category, "qt.modbus") == 0)
            s_lines.append(message);
        else
            s_previous(type, context, message);
    }

    static inline QStringList s_lines;
    static inline QtMessageHandler s_previous = nullptr;
};
