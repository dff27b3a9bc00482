/*
 * Loads the options block through a ModbusBlob wired to this list's signals and decodes it into
 * fresh containers, which take() swaps in only on success. take() also serves blocks read
 * elsewhere. loadState is Running once a load starts, Done after take(), and Failed when the
 * answer carries an error or does not decode.
 */
#include "OptionsList.h"

#include "device/BlockCheck.h"
#include "link/LeReader.h"
#include "link/ModbusBlob.h"
#include "link/ModbusPelkPdu.h"

#include <QDebug>

#include <memory>

OptionsList::OptionsList(QObject *parent)
    : QObject(parent)
{
}

OptionsList::~OptionsList() = default;

void OptionsList::load()
{
    loadState = LoadState::Running;
    auto *blob = new ModbusBlob(MbPelkPdu::SubRequest, MbPelkPdu::GetOptions, -1, RecordSize);
    connect(blob, &ModbusBlob::sendRequest, this, &OptionsList::sendRequest);
    connect(this, &OptionsList::onResponse, blob, &ModbusBlob::onResponse);
    connect(blob, &ModbusBlob::onLoaded, this, &OptionsList::onLoadOptions);
    blob->load(&reqId);
}

void OptionsList::onLoadOptions(qulonglong id, QString err, QByteArray *pBlobData)
{
    // Owns the block from the start, so it is freed also when the answer belongs to another
    // request.
    const std::unique_ptr<QByteArray> block(pBlobData);
    // An id of 0, or one that is not the last load's request, is not this load's answer, and
    // loadState then stays as it was.
    if (id == 0 || id != reqId)
        return;
    if (err.isEmpty() && !block)
        err = QStringLiteral("no block");
    QMap<qint64, OptionsParam> fresh;
    QList<int> freshGroups;
    if (err.isEmpty())
        err = decode(*block, &fresh, &freshGroups);
    if (!err.isEmpty()) {
        qWarning().noquote() << "OptionsList::onLoadOptions: err:" << err;
        loadState = LoadState::Failed;
        return;
    }
    take(fresh, freshGroups);
}

QString OptionsList::decode(const QByteArray &block, QMap<qint64, OptionsParam> *options, QList<int> *groups)
{
    const QString err = BlockCheck::sizeError(block, RecordSize);
    if (!err.isEmpty())
        return err;
    // The whole block into a fresh list: no option of an earlier instrument
    // shows up as this one's.
    QMap<qint64, OptionsParam> fresh;
    QList<int> freshGroups;
    LeReader in(block);
    while (in.remaining() >= RecordSize) {
        OptionsParam param;
        param.group = in.readI32();
        param.id = in.readI64();
        param.name = in.readText(60);
        param.type = in.readU8();
        // A record is 4 + 8 + 60 + 1 + 4 = 77 bytes. Type 1 reads the last four as a float; any
        // other type reads them as a 32-bit integer.
        param.value = param.type == 1 ? QVariant(in.readFloat()) : QVariant(in.readI32());
        param.loadedValue = param.value;
        // A duplicate id keeps the later record; a group is listed once, where it first appears.
        fresh.insert(param.id, param);
        if (!freshGroups.contains(param.group))
            freshGroups.append(param.group);
    }
    options->swap(fresh);
    groups->swap(freshGroups);
    return QString();
}

void OptionsList::take(const QMap<qint64, OptionsParam> &options, const QList<int> &freshGroups)
{
    QMap<qint64, OptionsParam>::operator=(options);
    groups = freshGroups;
    loadState = LoadState::Done;
    emit loaded();
}

QString OptionsList::optionName(qulonglong id)
{
    return value(qint64(id)).name;
}
