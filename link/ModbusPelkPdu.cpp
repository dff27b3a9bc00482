/*
 * Builds and takes apart the instrument's frames: the conversion constructor splits received data
 * into request code, optional sub-code and payload, while initData builds the data from them,
 * preceded by a two-byte little-endian length.
 */
#include "ModbusPelkPdu.h"

ModbusPelkPdu::ModbusPelkPdu()
    : QModbusPdu(PelkFrame, QByteArray())
{
}

ModbusPelkPdu::ModbusPelkPdu(const QModbusPdu &pdu)
    : QModbusPdu(pdu)
{
    // Clearing bit 7 gives an exception answer its plain function code, e.g. 0x83 becomes 0x03.
    setFunctionCode(FunctionCode(pdu.rawFunctionCode() & 0x7F));
    const QByteArray bytes = pdu.data();
    if (bytes.size() < 3)
        return; // no request code byte: stays NoRequest with an empty payload
    pelkCode = MbPelkPdu::RequestCode(quint8(bytes.at(2)));
    payload = bytes.mid(3);
    if (pelkCode == MbPelkPdu::SubRequest && !payload.isEmpty()) {
        SubCode = MbPelkPdu::SubRequestCode(qint8(payload.at(0)));
        payload.remove(0, 1);
    }
}

ModbusPelkPdu::~ModbusPelkPdu() = default;

void ModbusPelkPdu::initData()
{
    QByteArray bytes(3, '\0');
    bytes[2] = char(pelkCode);
    if (SubCode != MbPelkPdu::NoSubRequest)
        bytes.append(char(SubCode));
    bytes.append(payload);
    // For example, code 5 with a 4-byte payload gives 7 bytes of data, length 9, stored as 09 00.
    const int length = bytes.size() + 2;
    bytes[0] = char(length & 0xFF);
    bytes[1] = char((length >> 8) & 0xFF);
    setData(bytes);
}
