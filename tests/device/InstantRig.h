#pragma once

// An InstantList on the bus fake, with what it sent and reported.
#include "device/InstantList.h"
#include "link/ModbusPelkPdu.h"
#include "tests/support/sim/SimBus.h"
#include "tests/support/sim/SimInstrument.h"

#include <QStringList>

#include <memory>

// A request as text: "4/page", "5/type/page", "12/page", "19/index".
inline QString describeRequest(const QModbusRequest &request)
{
    const QByteArray data = request.data();
    if (data.size() < 3)
        return QStringLiteral("?");
    QString text = QString::number(quint8(data.at(2)));
    if (quint8(data.at(2)) == MbPelkPdu::GetArchStruct && data.size() >= 5)
        return text + QStringLiteral("/%1/%2").arg(quint8(data.at(3)) & 0x0F).arg(quint8(data.at(4)));
    for (int i = 3; i < data.size(); ++i)
        text += QLatin1Char('/') + QString::number(quint8(data.at(i)));
    return text;
}

inline SimInstants::Item simItem(qint64 id, float value = 1.0f)
{
    SimInstants::Item item;
    item.id = id;
    item.name = QStringLiteral("Параметр %1").arg(id);
    item.time = quint32(1700000000 + id);
    item.value = value;
    item.valueInt = id * 10;
    item.lowLimit = -float(id);
    item.highLimit = float(id) * 2;
    item.limitFlags = quint8(id);
    return item;
}

// `count` items with ids first, first + 1, ...
inline QVector<SimInstants::Item> simItems(int count, qint64 first = 1)
{
    QVector<SimInstants::Item> items;
    for (int i = 0; i < count; ++i)
        items.append(simItem(first + i, 0.5f + i));
    return items;
}

struct InstantRig
{
    SimInstrument instrument;
    SimBus bus{&instrument};
    InstantList list;
    QStringList loads;        // each onLoad's text
    int archStructSignals = 0;
    QStringList events;       // "archStruct" and "load:<text>" in order
    qint64 fakeNow = 0;

    InstantRig()
    {
        bus.attach(&list);
        QObject::connect(&list, &InstantList::onLoad, [this](QString err) {
            loads << err;
            events << QStringLiteral("load:") + err;
        });
        QObject::connect(&list, &InstantList::onLoadArchStruct, [this] {
            ++archStructSignals;
            events << QStringLiteral("archStruct");
        });
    }

    // A pacing clock that is always past the next start: cycles run at once.
    void unpaced()
    {
        list.setPollClock([this] { return fakeNow += 1000; });
    }

    QStringList requests() const
    {
        QStringList texts;
        for (const QModbusRequest &request : instrument.requests)
            texts << describeRequest(request);
        return texts;
    }
};
