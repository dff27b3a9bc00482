#pragma once

// Which controls of the main window each access right enables: one table for
// every test that grants rights, however they are granted.
#include <QStringList>
#include <QtTest>

// The controls gated by the rights, in the order of their bits.
inline QStringList gatedControls()
{
    return {"menuMode",   "valves",     "actionSetAccess", "actionOptions", "actionCharts",        "actionSetTime",
            "actionStop", "actionAuto", "actionRunOnce",   "actionFirmwareUpdate"};
}

// Columns "rights" (quint64) and "enabled" (QStringList: every other gated
// control is disabled); all rows, or only those named in `only`.
inline void addRightsRows(const QStringList &only = QStringList())
{
    QTest::addColumn<quint64>("rights");
    QTest::addColumn<QStringList>("enabled");

    const auto row = [&only](const char *name, quint64 rights, const QStringList &enabled) {
        if (only.isEmpty() || only.contains(QLatin1String(name)))
            QTest::newRow(name) << rights << enabled;
    };
    const QStringList control{"menuMode", "valves", "actionStop", "actionAuto", "actionRunOnce"};
    row("none", 0, {});
    row("users", 0x01, {"actionSetAccess"});
    row("options", 0x02, {"actionOptions", "actionCharts"});
    row("set time", 0x08, {"actionSetTime"});
    row("control", 0x10, control);
    row("firmware", 0x40, {"actionFirmwareUpdate"});
    row("bits 2, 5 and 7 gate nothing", 0xA4, {});
    row("later bytes gate nothing", 0xFFFFFFFFFFFFFF00ULL, {});
    row("options and control (0x12)", 0x12, QStringList{"actionOptions", "actionCharts"} + control);
    row("all", 0xFF,
        QStringList{"actionSetAccess", "actionOptions", "actionCharts", "actionSetTime", "actionFirmwareUpdate"}
            + control);
}
