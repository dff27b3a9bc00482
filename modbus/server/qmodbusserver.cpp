/*
 * Implements the public server on top of its private state. Options sit in a hash that setValue
 * fills only after per-option checks, and value answers with a built-in default for any option not
 * yet stored. Tables sit in a map keyed by register type. Each unit is padded to its count when
 * stored, and every read or write must fall wholly inside one stored unit. Public data and setData
 * go through the virtual readData and writeData, so a subclass's overrides apply. writeData emits
 * dataWritten only when a value really changes. processRequest hands each request PDU to the
 * private handlers, and codes they leave alone reach processPrivateRequest.
 */
#include "qmodbusserver.h"

#include "modbus/qmodbuslogging.h"
#include "modbus/server/qmodbusdeviceidentification.h"
#include "modbus/server/qmodbusserver_p.h"

namespace {

// Returned by value(AdditionalData) until one is set, and sent in the Report Server ID answer.
const QByteArray DefaultAdditionalData = QByteArrayLiteral("Qt Modbus Server");
// setValue refuses a longer AdditionalData byte array.
constexpr int MaxAdditionalData = 249;

// Only the exact Int and UInt variant types count, so a qint64, a double or a string of digits is
// refused even where it would convert.
bool isInteger(const QVariant &value)
{
    const int type = value.userType();
    return type == QMetaType::Int || type == QMetaType::UInt;
}

// The stored unit with as many values as it counts, so reads and writes
// never look past its vector.
QModbusDataUnit padded(QModbusDataUnit unit)
{
    // QVector::resize fills the new slots with zero. A unit counting 10 with 3 values comes back
    // with 10, the last 7 being 0. A vector already as long as the count is kept as is.
    QVector<quint16> values = unit.values();
    if (values.size() < int(unit.valueCount())) {
        const uint count = unit.valueCount();
        values.resize(int(count));
        unit.setValues(values);
    }
    return unit;
}

// Whether [start, start + count) lies within the stored unit's range.
bool withinStored(const QModbusDataUnit &stored, int start, int count)
{
    // 64-bit sums keep start + count from overflowing int. Example: a stored start of 100 with
    // count 10 gives last 109. A request at 105 for 5 ends at 109 and fits, while one for 6 ends
    // at 110 and fails.
    const qint64 first = stored.startAddress();
    const qint64 last = first + qint64(stored.valueCount()) - 1;
    const qint64 end = qint64(start) + count - 1;
    return start >= first && start <= last && end >= first && end <= last;
}

} // namespace

QModbusServerPrivate::~QModbusServerPrivate() = default;

// Prepend, then truncate, so index 0 is the newest. With 64 events stored, the 65th drops the one
// at the end.
void QModbusServerPrivate::storeModbusCommEvent(quint8 event)
{
    commEventLog.prepend(char(event));
    if (commEventLog.size() > MaxEventLog)
        commEventLog.truncate(MaxEventLog);
}

bool QModbusServerPrivate::isListenOnly() const
{
    // Goes through the virtual value(), so an override decides. Unset, the answer is false.
    return q_ptr->value(QModbusServer::ListenOnlyMode).toBool();
}

quint16 QModbusServerPrivate::option16(int option) const
{
    bool ok = false;
    // A value over 0xFFFF keeps only its low 16 bits, so 0x12345 gives 0x2345.
    const uint value = q_ptr->value(option).toUInt(&ok);
    return ok ? quint16(value) : 0;
}

// The private object is created here and owned by d_ptr from then on.
QModbusServer::QModbusServer(QObject *parent)
    : QModbusServer(*new QModbusServerPrivate, parent)
{
}

QModbusServer::QModbusServer(QModbusServerPrivate &dd, QObject *parent)
    : QModbusDevice(parent), d_ptr(&dd)
{
    // q_ptr must be set before any handler runs, since the handlers reach the tables and options
    // through it.
    d_ptr->q_ptr = this;
    // Registered so the enum can be carried by queued connections of dataWritten.
    qRegisterMetaType<QModbusDataUnit::RegisterType>();
}

QModbusServer::~QModbusServer() = default;

int QModbusServer::serverAddress() const
{
    return d_ptr->serverAddress;
}

void QModbusServer::setServerAddress(int serverAddress)
{
    // No range check; any int is kept.
    d_ptr->serverAddress = serverAddress;
}

// Replaces the whole map, never merges with the old one, and returns true in every case. An empty
// map leaves no table, so each later read or write fails.
bool QModbusServer::setMap(const QModbusDataUnitMap &map)
{
    // When the same register type appears twice, QMap keeps only one unit for it.
    QModbusDataUnitMap stored;
    for (auto it = map.cbegin(); it != map.cend(); ++it)
        stored.insert(it.key(), padded(it.value()));
    d_ptr->modbusDataUnitMap = stored;
    return true;
}

QVariant QModbusServer::value(int option) const
{
    const auto stored = d_ptr->options.constFind(option);
    // Only the built-in options have defaults here. An unknown option below UserOption reads as an
    // invalid QVariant.
    switch (option) {
    case DiagnosticRegister:
    case ExceptionStatusOffset:
    case DeviceBusy:
        return stored != d_ptr->options.cend() ? *stored : QVariant(0);
    case AsciiInputDelimiter:
        return stored != d_ptr->options.cend() ? *stored : QVariant(10);
    case ListenOnlyMode:
        return stored != d_ptr->options.cend() ? *stored : QVariant(false);
    case ServerIdentifier:
        return stored != d_ptr->options.cend() ? *stored : QVariant(0x0A);
    case RunIndicatorStatus:
        return stored != d_ptr->options.cend() ? *stored : QVariant(0xFF);
    case AdditionalData:
        return stored != d_ptr->options.cend() ? *stored : QVariant(DefaultAdditionalData);
    case DeviceIdentification:
        return stored != d_ptr->options.cend() ? *stored : QVariant();
    default:
        if (option < UserOption)
            return QVariant();
        return stored != d_ptr->options.cend() ? *stored : QVariant();
    }
}

bool QModbusServer::setValue(int option, const QVariant &newValue)
{
    // Each case refuses by returning false and leaves the stored value untouched.
    auto &options = d_ptr->options;
    switch (option) {
    case DiagnosticRegister:
    case ServerIdentifier:
        if (!isInteger(newValue))
            return false;
        options.insert(option, newValue);
        return true;
    // The offset is accepted only when the eight coils from it can be read, so setMap must come
    // before this option.
    case ExceptionStatusOffset: {
        if (!isInteger(newValue))
            return false;
        const quint16 offset = quint16(newValue.toUInt());
        QModbusDataUnit coils(QModbusDataUnit::Coils, offset, 8);
        if (!data(&coils))
            return false;
        options.insert(option, int(offset));
        return true;
    }
    case DeviceBusy: {
        if (!isInteger(newValue))
            return false;
        const quint16 busy = quint16(newValue.toUInt());
        // Only the two values 0x0000 and 0xFFFF pass the check.
        if (busy != 0x0000 && busy != 0xFFFF)
            return false;
        options.insert(option, int(busy));
        return true;
    }
    case AsciiInputDelimiter: {
        if (!isInteger(newValue))
            return false;
        bool ok = false;
        const uint delimiter = newValue.toUInt(&ok);
        // A delimiter has to fit one byte, so 256 is refused. The variant is stored as given.
        if (!ok || delimiter > 0xFF)
            return false;
        options.insert(option, newValue);
        return true;
    }
    case ListenOnlyMode:
        // Must be a real bool: an int 1 is refused.
        if (newValue.userType() != QMetaType::Bool)
            return false;
        options.insert(option, newValue);
        return true;
    case RunIndicatorStatus: {
        if (!isInteger(newValue))
            return false;
        const quint8 status = quint8(newValue.toUInt());
        // Only 0x00 and 0xFF pass the check.
        if (status != 0x00 && status != 0xFF)
            return false;
        options.insert(option, int(status));
        return true;
    }
    case AdditionalData:
        // A QString is refused; only a QByteArray of up to 249 bytes is taken.
        if (newValue.userType() != QMetaType::QByteArray || newValue.toByteArray().size() > MaxAdditionalData)
            return false;
        options.insert(option, newValue);
        return true;
    case DeviceIdentification:
        if (!newValue.canConvert<QModbusDeviceIdentification>())
            return false;
        options.insert(option, newValue);
        return true;
    default:
        // Options from UserOption on are stored without any check. Unknown ones below it are
        // refused.
        if (option < UserOption)
            return false;
        options.insert(option, newValue);
        return true;
    }
}

bool QModbusServer::data(QModbusDataUnit *newData) const
{
    return readData(newData);
}

bool QModbusServer::setData(const QModbusDataUnit &unit)
{
    return writeData(unit);
}

bool QModbusServer::setData(QModbusDataUnit::RegisterType table, quint16 address, quint16 data)
{
    // A one-value unit at the address, written through the virtual writeData.
    return writeData(QModbusDataUnit(table, address, QVector<quint16>{data}));
}

bool QModbusServer::data(QModbusDataUnit::RegisterType table, quint16 address, quint16 *data) const
{
    // On any failure *data is left as it was.
    if (!data)
        return false;
    QModbusDataUnit unit(table, address, 1);
    if (!readData(&unit))
        return false;
    *data = unit.value(0);
    return true;
}

bool QModbusServer::readData(QModbusDataUnit *newData) const
{
    if (!newData)
        return false;
    // Looks up the unit stored for the requested register type. A missing or invalid one fails.
    const auto it = d_ptr->modbusDataUnitMap.constFind(newData->registerType());
    if (it == d_ptr->modbusDataUnitMap.cend() || !it->isValid())
        return false;
    const QModbusDataUnit &stored = *it;

    // A negative start asks for the whole stored unit, which is copied out.
    if (newData->startAddress() < 0) {
        *newData = stored;
        return true;
    }

    const int start = newData->startAddress();
    const int count = int(newData->valueCount());
    if (!withinStored(stored, start, count))
        return false;
    QVector<quint16> values(count);
    // Example: stored start 100 and a request at 103 for 2 give offset 3, so values 3 and 4 of the
    // stored vector.
    const int offset = start - stored.startAddress();
    for (int i = 0; i < count; ++i)
        values[i] = stored.value(offset + i);
    newData->setValues(values);
    return true;
}

bool QModbusServer::writeData(const QModbusDataUnit &unit)
{
    const auto it = d_ptr->modbusDataUnitMap.find(unit.registerType());
    if (it == d_ptr->modbusDataUnitMap.end() || !it->isValid())
        return false;
    QModbusDataUnit &stored = *it;
    const int count = int(unit.valueCount());
    if (!withinStored(stored, unit.startAddress(), count))
        return false;

    const int offset = unit.startAddress() - stored.startAddress();
    // Each value is set only where it differs. Writing the values already stored returns true and
    // emits nothing.
    bool changed = false;
    for (int i = 0; i < count; ++i) {
        const quint16 newValue = unit.value(i);
        if (stored.value(offset + i) != newValue) {
            stored.setValue(offset + i, newValue);
            changed = true;
        }
    }
    if (changed)
        emit dataWritten(unit.registerType(), unit.startAddress(), count);
    return true;
}

QModbusResponse QModbusServer::processRequest(const QModbusPdu &request)
{
    return d_ptr->processRequest(request);
}

QModbusResponse QModbusServer::processPrivateRequest(const QModbusPdu &request)
{
    // The default answer for any function code the private handlers leave alone.
    return QModbusExceptionResponse(request.functionCode(), QModbusExceptionResponse::IllegalFunction);
}
