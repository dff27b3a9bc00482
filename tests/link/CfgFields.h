/*
 * Turns a settings record into a map keyed by its file keys, so tests compare two records with one
 * QCOMPARE and see which field differs. Enum and narrow integer fields are cast to uint or int so
 * both sides hold the same QVariant types.
 */
#pragma once

#include "link/ModbusCfg.h"

#include <QVariantMap>

// Every field of a settings record by its key in the file, for comparisons.
inline QVariantMap cfgFields(const ModbusCfg &cfg)
{
    return {
        {"connectType", uint(cfg.connectType)},
        {"serialPort", cfg.serialPort},
        {"modbusAddress", int(cfg.modbusAddress)},
        {"bitRate", cfg.bitRate},
        {"useModem", cfg.useModem},
        {"telephoneNum", cfg.telephoneNum},
        {"ipAddress1", int(cfg.ipAddress1)},
        {"ipAddress2", int(cfg.ipAddress2)},
        {"ipAddress3", int(cfg.ipAddress3)},
        {"ipAddress4", int(cfg.ipAddress4)},
        {"ipPort", int(cfg.ipPort)},
        {"pollInterval", cfg.pollInterval},
        {"autoConnect", cfg.autoConnect},
        {"language", cfg.language},
    };
}
