#pragma once

#include <QCoreApplication>
#include <QString>
#include <QVector>

class ModbusPelkPdu;

// One page of the instant list answer (request code 4): a 17-byte head and
// 113-byte records, all little-endian. The value stays as sent: a reader that
// shows it converts it through the metrology library.
struct InstantsPage
{
    Q_DECLARE_TR_FUNCTIONS(InstantsPage)

public:
    struct Record
    {
        qint64 id = 0;
        quint32 curTime = 0;
        float rawValue = 0;
        qint64 valueInt = 0;
        QString name;
        float lowLimit = 0;
        float highLimit = 0;
        quint8 limitFlags = 0;
    };

    static constexpr int HeadSize = 17;
    static constexpr int RecordSize = 113;

    bool more = false;
    quint32 deviceTime = 0;
    qint64 currentMode = 0;
    qint8 runState = -1;
    QVector<Record> records;

    // "" when the answer is a whole page of the instant list; else why not,
    // and `page` is left as it was.
    static QString decode(const ModbusPelkPdu *pdu, InstantsPage *page);
};
