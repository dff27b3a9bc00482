/*
 * Defines the two logging categories, qt.modbus and qt.modbus.lowlevel.
 */
#include "qmodbuslogging.h"

Q_LOGGING_CATEGORY(QT_MODBUS, "qt.modbus")
Q_LOGGING_CATEGORY(QT_MODBUS_LOW, "qt.modbus.lowlevel")
