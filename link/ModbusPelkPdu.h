#pragma once

#include "link/MbPelkCodes.h"
#include "modbus/qmodbuspdu.h"

// One request or answer of the instrument's protocol. Frame data:
// length (LE16, data size + 2), pelkCode, SubCode unless none, payload.
class ModbusPelkPdu : public QModbusPdu
{
public:
    ModbusPelkPdu();
    // Takes a received PDU apart; reads nothing past its data.
    explicit ModbusPelkPdu(const QModbusPdu &pdu);
    ~ModbusPelkPdu() override;

    // Rebuilds the frame data from pelkCode, SubCode and payload.
    void initData();

    MbPelkPdu::RequestCode pelkCode = MbPelkPdu::NoRequest;
    MbPelkPdu::SubRequestCode SubCode = MbPelkPdu::NoSubRequest;
    QByteArray payload;
};
