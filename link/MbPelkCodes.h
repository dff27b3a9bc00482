#pragma once

#include <QtGlobal>

// Request codes of the instrument's own protocol (function code 65 frames).
namespace MbPelkPdu {

enum RequestCode : quint8 {
    GetUarts = 0,
    SetUarts = 1,
    SetOptions = 3,
    GetInstants = 4,
    GetArchStruct = 5,
    GetArchData = 6,
    GetModbusTable = 7,
    SetModbusTable = 8,
    SubRequest = 9,
    GetSettings = 10,
    SetSettings = 11,
    GetZeroLevel = 12,
    SetLimits = 13,
    SetTime = 14,
    GetCRC = 18,
    GetLastInstantaneous = 19,
    GetAdresIP = 20,
    SetAdresIP = 21,
    GetModbusStruct = 22,
    NoRequest = 0xFF
};

// Used under request code 9 (SubRequest).
enum SubRequestCode : qint8 {
    GetAccess = 0,
    GetRegimes = 1,
    SetCanals = 10,
    SetRegime = 11,
    StartRegime = 12,
    StopRegime = 13,
    SetRange = 20,
    GetOptions = 21,
    NoSubRequest = -1
};

} // namespace MbPelkPdu
