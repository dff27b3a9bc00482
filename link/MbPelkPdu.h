#pragma once

#include "link/MbPelkRequests.h"
#include "link/MbPelkResponses.h"
#include "link/ModbusPelkPdu.h"

#include <QString>

class QDateTime;

// The codec of the instrument's protocol: request records to frames, answer
// frames to records.
namespace MbPelkPdu {

// A request record as a frame ready to send. Lists longer than their request
// carries are cut (the count byte tells how many went), texts are cut at
// their field width. Never fails.
template <typename Request>
ModbusPelkPdu toPdu(Request request);

template <> ModbusPelkPdu toPdu<ReqGetUarts>(ReqGetUarts request);
template <> ModbusPelkPdu toPdu<ReqSetUarts>(ReqSetUarts request);
template <> ModbusPelkPdu toPdu<ReqSetOptions>(ReqSetOptions request);
template <> ModbusPelkPdu toPdu<ReqGetInstants>(ReqGetInstants request);
template <> ModbusPelkPdu toPdu<ReqGetArchStruct>(ReqGetArchStruct request);
template <> ModbusPelkPdu toPdu<ReqGetArchData>(ReqGetArchData request);
template <> ModbusPelkPdu toPdu<ReqGetModbusTable>(ReqGetModbusTable request);
template <> ModbusPelkPdu toPdu<ReqSetModbusTable>(ReqSetModbusTable request);
template <> ModbusPelkPdu toPdu<ReqGetAccess>(ReqGetAccess request);
template <> ModbusPelkPdu toPdu<ReqSetCanals>(ReqSetCanals request);
template <> ModbusPelkPdu toPdu<ReqSetRegime>(ReqSetRegime request);
template <> ModbusPelkPdu toPdu<ReqStartRegime>(ReqStartRegime request);
template <> ModbusPelkPdu toPdu<ReqStopRegime>(ReqStopRegime request);
template <> ModbusPelkPdu toPdu<ReqSetRange>(ReqSetRange request);
template <> ModbusPelkPdu toPdu<ReqGetSettings>(ReqGetSettings request);
template <> ModbusPelkPdu toPdu<ReqSetSettings>(ReqSetSettings request);
template <> ModbusPelkPdu toPdu<ReqGetZeroLevel>(ReqGetZeroLevel request);
template <> ModbusPelkPdu toPdu<ReqSetLimits>(ReqSetLimits request);
// Takes the computer's clock now; see the overload below.
template <> ModbusPelkPdu toPdu<ReqSetTime>(ReqSetTime request);
template <> ModbusPelkPdu toPdu<ReqGetCRC>(ReqGetCRC request);
template <> ModbusPelkPdu toPdu<ReqGetLastInstantaneous>(ReqGetLastInstantaneous request);
template <> ModbusPelkPdu toPdu<ReqGetAdresIP>(ReqGetAdresIP request);
template <> ModbusPelkPdu toPdu<ReqSetAdresIP>(ReqSetAdresIP request);
template <> ModbusPelkPdu toPdu<ReqGetModbusStruct>(ReqGetModbusStruct request);
template <> ModbusPelkPdu toPdu<ReqGetBlob>(ReqGetBlob request);

// The clock request for a given local time: its wall-clock fields are
// counted as UTC, so the instrument's clock shows the computer's local time.
ModbusPelkPdu toPdu(ReqSetTime request, const QDateTime &localTime);

// Reads an answer into a record. Returns an empty text on success; otherwise
// the message, and the record is left as it was. Every answer is checked for
// function code 65 and the request code (and sub-code) it belongs to, and is
// never read past its payload: an answer shorter than its counts announce is
// an error, not a partial record.
template <typename Response>
QString fromPdu(const ModbusPelkPdu *pdu, Response *record);

template <> QString fromPdu<RespGetCrc>(const ModbusPelkPdu *pdu, RespGetCrc *record);
template <> QString fromPdu<RespGetAccess>(const ModbusPelkPdu *pdu, RespGetAccess *record);
template <> QString fromPdu<RespGetUarts>(const ModbusPelkPdu *pdu, RespGetUarts *record);
template <> QString fromPdu<RespGetAdresIP>(const ModbusPelkPdu *pdu, RespGetAdresIP *record);
template <> QString fromPdu<RespGetSettings>(const ModbusPelkPdu *pdu, RespGetSettings *record);
template <> QString fromPdu<RespSetOptions>(const ModbusPelkPdu *pdu, RespSetOptions *record);
template <> QString fromPdu<RespSetModbusTable>(const ModbusPelkPdu *pdu, RespSetModbusTable *record);
template <> QString fromPdu<RespGetModbusTable>(const ModbusPelkPdu *pdu, RespGetModbusTable *record);
template <> QString fromPdu<RespGetModbusStruct>(const ModbusPelkPdu *pdu, RespGetModbusStruct *record);
template <> QString fromPdu<RespGetArchAnaliz>(const ModbusPelkPdu *pdu, RespGetArchAnaliz *record);
template <> QString fromPdu<RespGetArchAlarm>(const ModbusPelkPdu *pdu, RespGetArchAlarm *record);
template <> QString fromPdu<RespGetArchGraf>(const ModbusPelkPdu *pdu, RespGetArchGraf *record);

} // namespace MbPelkPdu
