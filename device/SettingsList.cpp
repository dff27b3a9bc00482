/*
 * Fetches the instrument's settings with one page-0 request. Only the answer whose number matches
 * the one the sender wrote into reqId is taken; two fields are then copied and loaded is emitted.
 */
#include "SettingsList.h"

#include "link/MbPelkPdu.h"

#include <QDebug>

SettingsList::SettingsList(QObject *parent)
    : QObject(parent)
{
}

SettingsList::~SettingsList() = default;

void SettingsList::load()
{
    MbPelkPdu::ReqGetSettings request;
    request.page = 0;
    loadState = LoadState::Running;
    emit sendRequest(QModbusRequest(MbPelkPdu::toPdu(request)), &reqId);
}

void SettingsList::onResponse(qulonglong id, QString err, ModbusPelkPdu *pPelkPdu)
{
    // Zero means no number was given, so it never matches.
    if (id == 0 || id != reqId)
        return;
    MbPelkPdu::RespGetSettings settings;
    if (err.isEmpty())
        err = MbPelkPdu::fromPdu(pPelkPdu, &settings);
    if (!err.isEmpty()) {
        qWarning().noquote() << "SettingsList::onResponse: err:" << err;
        loadState = LoadState::Failed;
        return;
    }
    contractHour = settings.contractHour;
    startRegimeId = settings.startRegimeId;
    loadState = LoadState::Done;
    emit loaded();
}
