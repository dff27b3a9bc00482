/*
 * Drives the valve row from the instant list after each poll, or for a Vantor from the answer to a
 * state query; clicks send a valve switch or a range change. init must run before update, which
 * reads the boxes, the range button and the instant list that init gathers. Each request goes out
 * through sendRequest, which writes a number into one of three fields. onResponse routes each
 * answer by that number.
 */
#include "Valves.h"

#include "device/InstantList.h"
#include "link/DeviceType.h"
#include "link/LeReader.h"
#include "link/MbPelkPdu.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QDebug>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>

namespace {

// Kinds that have the valve row: bit n for DeviceType n (0 to 7, 9 and 11).
constexpr quint32 kPanelKinds = 0xAFF;
constexpr long long kLumoValves = 4;
constexpr long long kValves = 41;
constexpr long long kRange = 43;
constexpr qint64 kRangeTwoBit = 0x08;

// Kinds outside 0 to 11 are refused before the shift; Quendra (8) and Oberan (10) have a clear
// bit, so they get no panel.
bool hasPanel(int type)
{
    return type >= 0 && type <= DeviceType::Vantor && (kPanelKinds >> type & 1u) != 0;
}

bool hasRange(int type)
{
    return type == DeviceType::Kestra || type == DeviceType::Kestrin;
}

} // namespace

// The form's layout gives the panel its place; the parent is passed on so
// that a panel outside a layout is still owned.
Valves::Valves(QWidget *parent)
    : QWidget(parent)
{
    qDebug() << "Valves::Valves: children:" << children().size();
}

Valves::~Valves() = default;

void Valves::init(InstantList *instantList)
{
    checkBoxes.clear();
    checkBoxes.reserve(8);
    for (QObject *child : children()) {
        const QByteArray className = child->metaObject()->className();
        if (className == "QCheckBox") {
            auto *box = static_cast<QCheckBox *>(child);
            box->setProperty("ValveId", checkBoxes.size());
            connect(box, &QCheckBox::clicked, this, &Valves::onValveClicked);
            checkBoxes.append(box);
        } else if (className == "QPushButton") {
            auto *button = static_cast<QPushButton *>(child);
            connect(button, &QPushButton::clicked, this, &Valves::onRangeClicked);
            rangeButton = button;
        }
    }
    instants = instantList;
}

void Valves::update()
{
    const int type = QCoreApplication::instance()->property("DeviceType").toInt();
    // deviceType starts at -1, the same as Unknown, so an Unknown kind never touches visibility;
    // hasPanel(-1) is false, so the early return below still applies.
    if (type != deviceType) {
        deviceType = type;
        const bool range = hasRange(type);
        if (rangeButton)
            rangeButton->setVisible(range);
        if (QWidget *label = findChild<QWidget *>(QStringLiteral("labelLimit")))
            label->setVisible(range);
        setVisible(hasPanel(type));
    }
    // Not on screen (hidden by kind, or the window is not shown yet): no
    // states to show, and no query to send.
    if (!isVisible() || !hasPanel(type))
        return;

    switch (type) {
    case DeviceType::Lumo:
        // Lumo keeps its eight valve bits in instant 4; the other kinds read instant 41.
        setState(static_cast<unsigned char>(instantValue(kLumoValves) & 0xFF));
        break;
    case DeviceType::Kestra:
    case DeviceType::Kestrin:
        if (rangeButton)
            rangeButton->setText((instantValue(kRange) & kRangeTwoBit) ? QStringLiteral("2") : QStringLiteral("1"));
        setState(static_cast<unsigned char>(instantValue(kValves) & 0xFF));
        break;
    case DeviceType::Vantor:
        // Value 0 with index 0 is the query; the states arrive later through onResponse.
        sendCanals(0, 0, &queryReqId);
        break;
    default:
        setState(static_cast<unsigned char>(instantValue(kValves) & 0xFF));
        break;
    }
}

qint64 Valves::instantValue(long long id) const
{
    // A missing list or id reads as 0, which clears every box.
    if (!instants || !instants->contains(id))
        return 0;
    return instants->value(id).valueInt;
}

void Valves::setState(unsigned char states)
{
    for (int i = 0; i < checkBoxes.size(); ++i)
        checkBoxes[i]->setChecked(i < 8 && (states >> i & 1u) != 0);
}

void Valves::setState(unsigned long long states)
{
    for (int i = 0; i < checkBoxes.size(); ++i)
        checkBoxes[i]->setChecked(i < 8 && (states >> (8 * i) & 1ULL) != 0);
}

void Valves::sendCanals(quint32 value, quint32 index, quint64 *pReqId)
{
    MbPelkPdu::ReqSetCanals request;
    request.value = value;
    request.index = index;
    emit sendRequest(QModbusRequest(MbPelkPdu::toPdu(request)), pReqId);
}

void Valves::onValveClicked(bool checked)
{
    auto *box = qobject_cast<QCheckBox *>(sender());
    if (!box)
        return;
    bool ok = false;
    const int index = box->property("ValveId").toInt(&ok);
    // Only the eight bytes of the word name valves; anything else would be
    // a state query.
    if (!ok || index < 0 || index >= 8)
        return;
    // 1 switches a valve on and 2 switches it off. The box already shows the click, and the
    // instrument's answer then sets every box from its reply.
    sendCanals(checked ? 1 : 2, quint32(index), &canalsReqId);
}

void Valves::onRangeClicked(bool)
{
    if (!rangeButton)
        return;
    MbPelkPdu::ReqSetRange request;
    // Any other text, including an empty label before the first poll, sends range 1. The label is
    // not put back on error; the next poll rewrites it from instant 43.
    if (rangeButton->text() == QLatin1String("1")) {
        rangeButton->setText(QStringLiteral("2"));
        request.range = 2;
    } else {
        rangeButton->setText(QStringLiteral("1"));
        request.range = 1;
    }
    emit sendRequest(QModbusRequest(MbPelkPdu::toPdu(request)), &rangeReqId);
}

void Valves::onResponse(qulonglong reqId, QString err, ModbusPelkPdu *pPelkPdu)
{
    // 0 is no request: an answer that lost its number belongs to nobody.
    if (reqId == 0)
        return;
    if (reqId == rangeReqId) {
        if (!err.isEmpty())
            showRequestError(err);
    } else if (reqId == canalsReqId) {
        if (!err.isEmpty())
            showRequestError(err);
        else
            applyCanalsAnswer(pPelkPdu);
    } else if (reqId == queryReqId) {
        // The query is part of the poll: a failure is logged, not put to the user.
        if (!err.isEmpty())
            qDebug() << "Valves::onResponse: state query:" << err;
        else
            applyCanalsAnswer(pPelkPdu);
    }
}

void Valves::applyCanalsAnswer(const ModbusPelkPdu *pdu)
{
    // All three codes must match before the payload is read as the 8-byte state word.
    if (!pdu || pdu->functionCode() != QModbusPdu::PelkFrame || pdu->pelkCode != MbPelkPdu::SubRequest
        || pdu->SubCode != MbPelkPdu::SetCanals) {
        qDebug() << "Valves::onResponse: not a valve answer";
        return;
    }
    LeReader reader(pdu->payload);
    const quint64 states = reader.readU64();
    // With fewer than 8 bytes the boxes stay as they were; extra bytes are ignored.
    if (reader.overrun()) {
        qDebug() << "Valves::onResponse: valve answer too short:" << pdu->payload.size() << "bytes";
        return;
    }
    setState(static_cast<unsigned long long>(states));
}

void Valves::showRequestError(const QString &err)
{
    QMessageBox::critical(this, tr("Ошибка запроса к устройству!"), err, QMessageBox::Ok);
}
