#include "ArchDownLoader.h"

#include "archive/BaseDev.h"
#include "link/DeviceType.h"
#include "link/MbPelkPdu.h"
#include "link/ModbusBlob.h"
#include "link/Worker.h"

#include <QCoreApplication>
#include <QDebug>
#include <QWidget>

#include <utility>

namespace {

// The chromatogram data travels as blocks under request 6, sub-code 7.
constexpr signed char GrafDataSubCode = 7;
// Exception codes that say nothing about the chromatogram asked for.
constexpr int BusyCode = 0x06;
constexpr int GatewayPathCode = 0x0A;

QList<ArchType> cycleFor(int deviceType)
{
    if (deviceType == DeviceType::Lumo)
        return {ArchInstant, ArchHour, ArchDay, ArchAlarm, ArchAudit, ArchCalibr, ArchGraf, ArchGrafData, ArchVerify};
    if (deviceType >= DeviceType::Kestra && deviceType <= DeviceType::Vantor)
        return {ArchInstant, ArchHour, ArchDay, ArchAlarm, ArchAudit};
    return {};
}

int deviceTypeProperty()
{
    const QCoreApplication *app = QCoreApplication::instance();
    bool ok = false;
    const int type = app ? app->property("DeviceType").toInt(&ok) : 0;
    return ok ? type : DeviceType::Unknown;
}

} // namespace

class ArchDownLoader::CallScope
{
public:
    explicit CallScope(ArchDownLoader *loader) : m_loader(loader) { ++m_loader->calls; }
    ~CallScope()
    {
        if (--m_loader->calls == 0 && m_loader->retired)
            delete m_loader;
    }
    CallScope(const CallScope &) = delete;
    CallScope &operator=(const CallScope &) = delete;

private:
    ArchDownLoader *m_loader;
};

ArchDownLoader::ArchDownLoader(QWidget *parent, BaseDev *baseDev)
    : QObject(parent), archTypes(cycleFor(deviceTypeProperty())), baseDev(baseDev)
{
    connect(this, &ArchDownLoader::onResponse, this, &ArchDownLoader::onArchDownloadResponse);
}

ArchDownLoader::~ArchDownLoader()
{
    if (blob)
        blob->abandon();
}

void ArchDownLoader::retire()
{
    retired = true;
    if (calls == 0)
        delete this;
}

void ArchDownLoader::continueDownLoad()
{
    const CallScope scope(this);
    stepTimedOut = false;
    if (curArchType == ArchGrafData) {
        startGrafData();
        return;
    }
    MbPelkPdu::ReqGetArchData request;
    request.type = curArchType;
    request.param1 = 0;
    request.param2 = 0xFFFFFFFF;
    request.lastId = qint64(baseDev->lastIds.value(curArchType, 0));
    request.param3 = 0xFF;
    archReqId = 0;
    emit sendRequest(QModbusRequest(MbPelkPdu::toPdu(request)), &archReqId);
}

void ArchDownLoader::onTimeoutError()
{
    if (archReqId != 0)
        stepTimedOut = true;
}

void ArchDownLoader::onArchDownloadResponse(qulonglong reqId, QString err, ModbusPelkPdu *pPelkPdu)
{
    if (reqId == 0 || reqId != archReqId)
        return;
    const CallScope scope(this);
    archReqId = 0;
    const bool timedOut = std::exchange(stepTimedOut, false);
    if (!err.isEmpty()) {
        // A time-out asks the same page again; a refusal must not hold up
        // the other types: this one is asked again when its turn comes.
        if (!timedOut)
            nextArchType();
        emit onLoad(err);
        return;
    }

    const ArchType type = curArchType;
    const quint64 lastBefore = baseDev->lastIds.value(type, 0);
    bool more = false;
    QString result;
    switch (type) {
    case ArchInstant:
    case ArchDay:
    case ArchHour:
    case ArchCalibr:
        result = storePage<MbPelkPdu::RespGetArchAnaliz>(pPelkPdu, &more);
        break;
    case ArchAlarm:
    case ArchAudit:
        result = storePage<MbPelkPdu::RespGetArchAlarm>(pPelkPdu, &more);
        break;
    case ArchGraf:
        result = storePage<MbPelkPdu::RespGetArchGraf>(pPelkPdu, &more);
        break;
    case ArchGrafData:
    case ArchVerify:
        break; // not read
    }

    // Stay while the instrument has more and the page moved the last id on;
    // a "more" page that brought nothing new would be asked for forever.
    const bool advanced = baseDev->lastIds.value(type, 0) > lastBefore;
    if (!(more && result.isEmpty() && advanced)) {
        if (more && result.isEmpty())
            qDebug() << "ArchDownLoader::onArchDownloadResponse: type" << int(type)
                     << "reports more records but its last id stays at" << lastBefore;
        nextArchType();
    }
    emit onLoad(result);
}

template <typename Page>
QString ArchDownLoader::storePage(const ModbusPelkPdu *pdu, bool *more)
{
    Page page;
    const QString err = MbPelkPdu::fromPdu(pdu, &page);
    if (!err.isEmpty())
        return err;
    // The decoders take several types each; a page is stored only as the
    // type that was asked for.
    if (page.type != curArchType)
        return tr("Получена страница архива типа %1 вместо типа %2.").arg(int(page.type)).arg(int(curArchType));
    *more = page.more;
    return baseDev->toArch(page, true);
}

void ArchDownLoader::startGrafData()
{
    const quint64 done = baseDev->lastIds.value(ArchGrafData, 0);
    if (done >= baseDev->lastIds.value(ArchGraf, 0)) {
        // Every stored header has its data.
        nextArchType();
        emit onLoad(QString());
        return;
    }
    grafDataId = done + 1;
    // It deletes itself when done; one still in flight when the downloader
    // goes is abandoned.
    blob = new ModbusBlob(MbPelkPdu::GetArchData, GrafDataSubCode, qint64(grafDataId), 1);
    connect(blob, &ModbusBlob::sendRequest, this, &ArchDownLoader::sendRequest);
    connect(this, &ArchDownLoader::onResponse, blob, &ModbusBlob::onResponse);
    connect(blob, &ModbusBlob::onLoaded, this, &ArchDownLoader::onLoadBlob);
    blobReqId = 0;
    blob->load(&blobReqId);
}

void ArchDownLoader::onLoadBlob(qulonglong reqId, QString err, QByteArray *pBlobData)
{
    if (reqId == 0 || reqId != blobReqId) {
        delete pBlobData; // handed over all the same
        return;
    }
    const CallScope scope(this);
    blobReqId = 0;

    // The store refuses a block shorter than its header announces, so a
    // chromatogram is never stored in part.
    QString result = err;
    if (result.isEmpty() && !pBlobData)
        result = tr("Нет данных хроматограммы %1.").arg(grafDataId);
    if (result.isEmpty())
        result = baseDev->addGrafData(grafDataId, pBlobData);
    delete pBlobData;

    if (result.isEmpty()) {
        grafDataRefusals.remove(grafDataId);
        lastLeft = false;
        // Data stored but the next chromatogram to fetch did not move on:
        // asking again would fetch the same block forever.
        if (baseDev->lastIds.value(ArchGrafData, 0) < grafDataId)
            nextArchType();
    } else {
        result = grafDataFailed(result, refusesGrafData(err));
    }
    emit onLoad(result);
}

bool ArchDownLoader::refusesGrafData(const QString &err)
{
    // Only the instrument's own word that it did not act on the request says
    // anything about this chromatogram. Busy says it may serve it later, a
    // gateway without a path never reached it, and a request that never left
    // (no exception code) was not even seen.
    const int code = Worker::exceptionCode(err);
    return Worker::notCarriedOut(err) && code >= 0 && code != BusyCode && code != GatewayPathCode;
}

QString ArchDownLoader::grafDataFailed(QString result, bool refused)
{
    if (failedGrafDataId != grafDataId) {
        failedGrafDataId = grafDataId;
        failuresInPass = 0;
    }
    ++failuresInPass;
    const bool passOver = refused && ++grafDataRefusals[grafDataId] >= 2;
    if (!passOver && failuresInPass < 2)
        return result; // asked again at the next step

    // Refused twice: passed over for the rest of the run, and the next start
    // asks again. Failed twice for another reason: left for the rest of this
    // pass, and the next pass asks again. Either way the later ones go on.
    bool endPass = false;
    if (passOver) {
        grafDataRefusals.remove(grafDataId);
        lastLeft = false;
        qDebug() << "ArchDownLoader::onLoadBlob: chromatogram" << grafDataId << "passed over until the next start";
    } else {
        leftInPass << grafDataId;
        // The one before was left too: the instrument or the link is at
        // fault rather than the chromatograms, and the other types go first.
        endPass = std::exchange(lastLeft, true);
    }
    failedGrafDataId = 0;
    const QString err = baseDev->passOverGrafData(grafDataId);
    if (!err.isEmpty()) {
        result += QStringLiteral("; ") + err;
        endPass = true;
    }
    if (endPass)
        nextArchType();
    return result;
}

void ArchDownLoader::nextArchType()
{
    // A new pass over the chromatogram data tries each one afresh.
    failedGrafDataId = 0;
    failuresInPass = 0;
    lastLeft = false;
    if (!leftInPass.isEmpty()) {
        const QString err = baseDev->takeBackGrafData(leftInPass);
        if (!err.isEmpty())
            qDebug() << "ArchDownLoader::nextArchType: chromatograms" << leftInPass << "not taken back:" << err;
        leftInPass.clear();
    }
    if (archTypes.isEmpty())
        return;
    const int at = archTypes.indexOf(curArchType);
    curArchType = at < 0 || at + 1 >= archTypes.size() ? archTypes.first() : archTypes.at(at + 1);
}
