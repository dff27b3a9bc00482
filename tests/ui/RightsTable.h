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
// control is disabled).
inline void addRightsRows()
{
    QTest::addColumn<quint64>("rights");
    QTest::addColumn<QStringList>("enabled");

    const QStringList control{"menuMode", "valves", "actionStop", "actionAuto", "actionRunOnce"};
    QTest::newRow("none") << quint64(0) << QStringList();
    QTest::newRow("users") << quint64(0x01) << QStringList{"actionSetAccess"};
    QTest::newRow("options") << quint64(0x02) << QStringList{"actionOptions", "actionCharts"};
    QTest::newRow("set time") << quint64(0x08) << QStringList{"actionSetTime"};
    QTest::newRow("control") << quint64(0x10) << control;
    QTest::newRow("firmware") << quint64(0x40) << QStringList{"actionFirmwareUpdate"};
    QTest::newRow("bits 2, 5 and 7 gate nothing") << quint64(0xA4) << QStringList();
    QTest::newRow("later bytes gate nothing") << quint64(0xFFFFFFFFFFFFFF00ULL) << QStringList();
    QTest::newRow("options and control (0x12)") << quint64(0x12)
                                                << QStringList{"actionOptions", "actionCharts"} + control;
    QTest::newRow("all") << quint64(0xFF)
                         << QStringList{"actionSetAccess", "actionOptions", "actionCharts", "actionSetTime",
                                        "actionFirmwareUpdate"} + control;
}
