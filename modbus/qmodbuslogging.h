#pragma once

#include <QLoggingCategory>

// Protocol lines and raw byte dumps of the Modbus stack. Being "qt." categories
// their debug output stays off until enabled through Qt's logging rules.
Q_DECLARE_LOGGING_CATEGORY(QT_MODBUS)
Q_DECLARE_LOGGING_CATEGORY(QT_MODBUS_LOW)
