/*
 * Keeps the instrument's current values keyed by id and fills them through a chain of request and
 * answer exchanges, with one request outstanding at a time. A load reads the instants pages, then
 * the instant-archive structure (type 0) and the calibration structure (type 5), and finally keeps
 * only the ids that load listed. A poll cycle run by reload reads the zero-level pages, storing a
 * snapshot in the bounded history, and then one last-instantaneous record. onResponse accepts only
 * the answer carrying the pending number and checks its size; the page decoder's result then picks
 * the next request or the closing onLoad signal.
 */
#include "InstantList.h"

#include "device/InstantsPage.h"
#include "link/LeReader.h"
#include "link/MbPelkPdu.h"
#include "link/MetrologyDriver.h"

#include <QDateTime>
#include <QDebug>
#include <QEventLoop>
#include <QPointer>
#include <QTimer>

namespace {

// Answer layouts: head size, where the record count sits, record size.
struct Layout
{
    // head is the number of bytes before the records, countOffset and countWidth give where the
    // record count sits and whether it is one or two bytes, and record is the size of each record.
    int head;
    int countOffset;
    int countWidth;
    int record;
};

constexpr Layout InstantsLayout{InstantsPage::HeadSize, 1, 1, InstantsPage::RecordSize};
constexpr Layout ArchStructLayout{16, 2, 1, 89};
constexpr Layout ZeroLevelLayout{68, 1, 1, 24};
// The count is two bytes at offset 30: command byte 1, time 4, valid byte 1, then 8, time 4 and 12
// more bytes. Each record is an 8-byte id and an 8-byte double.
constexpr Layout LastInstLayout{32, 30, 2, 16};
// A last-instantaneous answer without a reading ends after its valid byte.
constexpr int LastInstValidOffset = 5;

constexpr quint8 LastPage = 255;

// Bytes the payload must hold for the head and the records it announces.
int neededSize(const Layout &layout, const QByteArray &payload)
{
    // When the payload is too short to hold the count, the head size is returned, which is larger
    // than the payload, so the answer is rejected. With three records a last-instantaneous answer
    // needs 32 + 3 * 16 = 80 bytes.
    if (payload.size() < layout.countOffset + layout.countWidth)
        return layout.head;
    LeReader in(payload);
    in.skip(layout.countOffset);
    const int count = layout.countWidth == 1 ? in.readU8() : in.readU16();
    return layout.head + count * layout.record;
}

} // namespace

InstantList::InstantList(QObject *parent)
    : QObject(parent)
{
    // history owns its snapshots, which are allocated in onZeroLevelResponse, so the destructor
    // deletes them.
    history.reserve(historyLimit);
}

InstantList::~InstantList()
{
    qDeleteAll(history);
}

void InstantList::setPollClock(PollPacer::Clock clock)
{
    m_pacer.setClock(std::move(clock));
}

QString InstantList::instantName(qulonglong id)
{
    const auto it = constFind(qint64(id));
    // An unknown id gives an empty name.
    return it == constEnd() ? QStringLiteral("") : it->name;
}

void InstantList::load()
{
    // m_clearAtLoad stays set until a load completes, so retrying after a failed load still clears
    // the list first.
    m_clearAtLoad = true;
    startLoad();
}

void InstantList::loadAgain()
{
    // Nothing is sent here. The next reload sees the pending flag and runs startLoad in place of a
    // poll cycle.
    m_loadPending = true;
    loadState = LoadState::NotStarted;
}

void InstantList::startLoad()
{
    m_loadPending = true;
    loadState = LoadState::Running;
    // A list of another instrument must not leak into this one.
    if (m_clearAtLoad)
        clear();
    m_readIds.clear();
    m_readCanals.clear();
    m_readCalibr.clear();
    // Counting the start lets a reload that is waiting on the pacer notice that it has been
    // superseded.
    ++m_chainStarts;
    page = 0;
    lastInstIndex = 0;
    requestInstants();
}

void InstantList::reload()
{
    // Block between checks of the clock rather than spin: the wait costs no
    // processor time, and answers, timers and user actions are handled.
    const quint64 chainsBefore = m_chainStarts;
    // The nested event loop can delete this object, so it is checked through a guarded pointer
    // after every slice.
    QPointer<InstantList> self(this);
    for (qint64 remaining = m_pacer.remaining(); remaining > 0; remaining = m_pacer.remaining()) {
        QEventLoop loop;
        QTimer::singleShot(int(qMin<qint64>(remaining, WaitSliceMs)), &loop, &QEventLoop::quit);
        if (loop.exec() != 0)
            return; // the application is quitting
        if (!self)
            return;
        // A load or another cycle started meanwhile: it holds the single
        // pending number, so this cycle stands down.
        if (m_chainStarts != chainsBefore)
            return;
    }
    // The pacer measures from the start of this cycle. A pending load takes the slot of the poll.
    m_pacer.markStart();
    if (m_loadPending) {
        startLoad();
        return;
    }
    ++m_chainStarts;
    page = 0;
    requestZeroLevel();
}

void InstantList::send(MbPelkPdu::RequestCode code, const QModbusRequest &request)
{
    // The expected code is set before the emit because the connected slot may deliver the answer
    // before the emit returns. reqId receives the request number through the pointer.
    m_expected = code;
    emit sendRequest(request, &reqId);
}

void InstantList::requestInstants()
{
    MbPelkPdu::ReqGetInstants request;
    request.page = page;
    send(MbPelkPdu::GetInstants, QModbusRequest(MbPelkPdu::toPdu(request)));
}

void InstantList::requestArchStruct()
{
    MbPelkPdu::ReqGetArchStruct request;
    request.type = archStructType;
    request.sub = 0;
    request.page = page;
    send(MbPelkPdu::GetArchStruct, QModbusRequest(MbPelkPdu::toPdu(request)));
}

void InstantList::requestZeroLevel()
{
    MbPelkPdu::ReqGetZeroLevel request;
    request.page = page;
    send(MbPelkPdu::GetZeroLevel, QModbusRequest(MbPelkPdu::toPdu(request)));
}

void InstantList::requestLastInstantaneous()
{
    MbPelkPdu::ReqGetLastInstantaneous request;
    request.index = lastInstIndex;
    // Advanced before sending: the answer may come back within the send.
    lastInstIndex = lastInstIndex >= lastInstMax ? 0 : quint8(lastInstIndex + 1);
    send(MbPelkPdu::GetLastInstantaneous, QModbusRequest(MbPelkPdu::toPdu(request)));
}

void InstantList::fail(const QString &err)
{
    qDebug() << "InstantList::onResponse: err:" << err;
    // Only failures during a load mark it Failed. A failed poll just reports the error, and the
    // chain stops because reqId is already 0.
    if (m_expected == MbPelkPdu::GetInstants || m_expected == MbPelkPdu::GetArchStruct)
        loadState = LoadState::Failed;
    emit onLoad(err);
}

bool InstantList::nextPage()
{
    // When the device still announces more pages after the last page number, the chain ends with
    // an error.
    if (page == LastPage) {
        fail(tr("Неверный ответ прибора: ответ на запрос %1 продолжается за страницей %2.")
                 .arg(int(m_expected))
                 .arg(int(page)));
        return false;
    }
    ++page;
    return true;
}

QString InstantList::checkAnswer(const ModbusPelkPdu *pdu) const
{
    if (!pdu)
        return tr("Неверный ответ прибора: ответа нет.");
    if (pdu->rawFunctionCode() != QModbusPdu::PelkFrame || pdu->pelkCode != m_expected)
        return tr("Неверный ответ прибора: код %1 в ответе на запрос %2.")
            .arg(int(pdu->pelkCode))
            .arg(int(m_expected));

    const QByteArray &payload = pdu->payload;
    int needed = 0;
    switch (m_expected) {
    case MbPelkPdu::GetInstants:
        needed = neededSize(InstantsLayout, payload);
        break;
    case MbPelkPdu::GetArchStruct:
        needed = neededSize(ArchStructLayout, payload);
        break;
    case MbPelkPdu::GetZeroLevel:
        needed = neededSize(ZeroLevelLayout, payload);
        break;
    case MbPelkPdu::GetLastInstantaneous:
        // When the valid byte at offset 5 is 0, there is no reading and 6 bytes are enough. Codes
        // without a layout need nothing.
        needed = payload.size() > LastInstValidOffset && payload.at(LastInstValidOffset) == 0
            ? LastInstValidOffset + 1
            : neededSize(LastInstLayout, payload);
        break;
    default:
        break;
    }
    if (payload.size() < needed)
        return tr("Неверный ответ прибора: в ответе на запрос %1 %2 байт, ожидалось не меньше %3.")
            .arg(int(m_expected))
            .arg(payload.size())
            .arg(needed);
    return QString();
}

void InstantList::onResponse(qulonglong id, QString err, ModbusPelkPdu *pPelkPdu)
{
    // 0 numbers no request: an answer without a number is nobody's.
    if (id == 0 || id != reqId)
        return;
    // The number is cleared before anything else, so a duplicate answer with the same number is
    // ignored.
    reqId = 0;
    if (!err.isEmpty()) {
        fail(err);
        return;
    }
    const QString bad = checkAnswer(pPelkPdu);
    if (!bad.isEmpty()) {
        fail(bad);
        return;
    }

    // Every branch ends in one send or one onLoad, and touches nothing after
    // it: the next answer may be handled within the send.
    switch (m_expected) {
    case MbPelkPdu::GetInstants:
        if (onInstantsResponse(pPelkPdu)) {
            if (nextPage())
                requestInstants();
        } else {
            // When the instants pages are done, the instant-archive structure is read from page 0.
            page = 0;
            archStructType = 0;
            requestArchStruct();
        }
        break;
    case MbPelkPdu::GetArchStruct:
        if (onArchStructResponse(pPelkPdu)) {
            if (nextPage())
                requestArchStruct();
        } else if (archStructType == 0) {
            // The calibration structure is asked from page 1.
            archStructType = 5;
            page = 1;
            requestArchStruct();
        } else {
            // Only on this final step are the items pruned and given their archive flags. A
            // failure midway leaves them as they were.
            keepWhatWasRead();
            m_loadPending = false;
            m_clearAtLoad = false;
            loadState = LoadState::Done;
            emit onLoadArchStruct();
            emit onLoad(QString());
        }
        break;
    case MbPelkPdu::GetZeroLevel:
        if (onZeroLevelResponse(pPelkPdu)) {
            if (nextPage())
                requestZeroLevel();
        } else {
            requestLastInstantaneous();
        }
        break;
    case MbPelkPdu::GetLastInstantaneous:
        // The return value is not needed: with or without a reading, the cycle ends with onLoad.
        onLastInstantaneousResponse(pPelkPdu);
        emit onLoad(QString());
        break;
    default:
        break;
    }
}

void InstantList::keepWhatWasRead()
{
    // Items this load did not list are erased. An id listed with canal 3 in the type-0 structure
    // gets inArchInstant 1 and canal 3.
    for (auto it = begin(); it != end();) {
        if (!m_readIds.contains(it.key())) {
            it = erase(it);
            continue;
        }
        const auto canal = m_readCanals.constFind(it.key());
        const bool inInstantArchive = canal != m_readCanals.constEnd();
        it->inArchInstant = inInstantArchive ? 1 : 0;
        it->canal = inInstantArchive ? *canal : 0;
        it->inArchCalibr = m_readCalibr.contains(it.key()) ? 1 : 0;
        ++it;
    }
    m_readIds.clear();
    m_readCanals.clear();
    m_readCalibr.clear();
}

bool InstantList::onInstantsResponse(ModbusPelkPdu *pdu)
{
    // checkAnswer() has passed it: the page is whole.
    InstantsPage answer;
    InstantsPage::decode(pdu, &answer);
    deviceTime = answer.deviceTime;
    currentMode = answer.currentMode;
    runState = answer.runState;

    for (const InstantsPage::Record &record : qAsConst(answer.records)) {
        m_readIds.insert(record.id);
        // operator[] creates an item for a new id. For an existing id the last-instantaneous
        // fields and the archive flags keep their values until keepWhatWasRead.
        InstantItem &item = (*this)[record.id];
        item.id = record.id;
        item.curTime = record.curTime;
        item.value = metrologyDriver.ParamFromModbus(record.rawValue);
        item.valueInt = record.valueInt;
        item.name = record.name;
        item.lowLimit = record.lowLimit;
        item.highLimit = record.highLimit;
        item.limitFlags = record.limitFlags;
    }
    return answer.more;
}

bool InstantList::onArchStructResponse(ModbusPelkPdu *pdu)
{
    LeReader in(pdu->payload);
    const quint8 type = in.readU8();
    in.skip(1);
    const int count = in.readU8();
    const bool more = in.readU8() != 0;
    in.skip(ArchStructLayout.head - 4);

    for (int i = 0; i < count; ++i) {
        const qint64 id = in.readI64();
        const quint8 canal = in.readU8();
        in.skip(ArchStructLayout.record - 9);
        // Only what this load listed; the items take it when the load completes.
        if (!m_readIds.contains(id))
            continue;
        // Only types 0 and 5 are recorded, and ids the instants pages did not list are skipped.
        if (type == 0)
            m_readCanals.insert(id, canal);
        else if (type == 5)
            m_readCalibr.insert(id);
    }
    return more;
}

bool InstantList::onZeroLevelResponse(ModbusPelkPdu *pdu)
{
    LeReader in(pdu->payload);
    in.skip(1);
    const int count = in.readU8();
    const bool more = in.readU8() != 0;
    deviceTime = in.readU32();
    currentMode = in.readI64();
    in.skip(1); // status
    runState = in.readI8();

    auto *snapshot = new InstantsForGraphItem;
    snapshot->time = QDateTime::currentMSecsSinceEpoch();
    snapshot->adcIndex = in.readU8();
    for (float &sample : snapshot->adcRing)
        sample = in.readFloat();
    snapshot->adcCounter = in.readU16();
    // The error word is kept in the member and also copied into the snapshot.
    errCode = in.readU64();
    snapshot->errCode = errCode;
    snapshot->rows.reserve(count);

    for (int i = 0; i < count; ++i) {
        InstantsForGraphItem::OneRowInstantsShort row;
        row.id = in.readI64();
        row.curTime = in.readU32();
        row.value = metrologyDriver.ParamFromModbus(in.readFloat());
        row.valueInt = in.readI64();
        // Only known ids are updated, but every row goes into the snapshot.
        const auto it = find(row.id);
        if (it != end()) {
            it->curTime = row.curTime;
            it->value = row.value;
            it->valueInt = row.valueInt;
        }
        snapshot->rows.append(row);
    }

    // The oldest snapshots are dropped before the append so that the history stays at
    // historyLimit.
    while (history.size() >= historyLimit)
        delete history.takeFirst();
    history.append(snapshot);
    return more;
}

bool InstantList::onLastInstantaneousResponse(ModbusPelkPdu *pdu)
{
    LeReader in(pdu->payload);
    in.skip(1);
    deviceTime = in.readU32();
    // Without a reading, only the device time is taken.
    if (in.readU8() == 0)
        return false;
    in.skip(8);
    const quint32 time = in.readU32();
    in.skip(12);
    const int count = in.readU16();

    for (int i = 0; i < count; ++i) {
        const qint64 id = in.readI64();
        const double value = in.readDouble();
        const auto it = find(id);
        if (it == end())
            continue;
        // All records of one answer share one time.
        it->lastInstTime = time;
        it->lastInstValue = value;
    }
    return true;
}
