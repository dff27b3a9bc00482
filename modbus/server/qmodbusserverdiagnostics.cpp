// The serial-line diagnostics functions of the server and Read Device
// Identification.
#include "qmodbusserver_p.h"

#include "modbus/server/qmodbusdeviceidentification.h"
#include "modbus/server/qmodbusserverhelpers_p.h"

using namespace QModbusServerHelpers;
using Ex = QModbusExceptionResponse;

namespace {

// Only sub-functions handled by name; 0x0B to 0x12 reach the switch's default.
enum DiagnosticsSubFunction : quint16 {
    ReturnQueryData = 0x00,
    RestartCommunicationsOption = 0x01,
    ReturnDiagnosticRegister = 0x02,
    ChangeAsciiInputDelimiter = 0x03,
    ForceListenOnlyMode = 0x04,
    ClearCountersAndDiagnosticRegister = 0x0A,
    ReturnBusMessageCount = 0x0B,
    ReturnServerBusyCount = 0x12,
    ClearOverrunCounterAndFlag = 0x14
};

// Read Device Identification stops adding objects before its data would pass this size.
constexpr int MaxIdentificationData = QModbusPdu::MaxDataSize;

bool isMissing(const QVariant &value)
{
    // A stored value still counts as missing when it is null.
    return !value.isValid() || value.isNull();
}

} // namespace

QModbusResponse QModbusServerPrivate::processReadExceptionStatusRequest(const QModbusRequest &request)
{
    if (!hasEqualSize(request))
        return exception(request, Ex::IllegalDataValue);
    // This option has a default of 0, so it is missing only when an override of value() returns
    // nothing.
    const QVariant offsetOption = q_ptr->value(QModbusServer::ExceptionStatusOffset);
    if (isMissing(offsetOption))
        return exception(request, Ex::ServerDeviceFailure);
    QModbusDataUnit coils(QModbusDataUnit::Coils, option16(QModbusServer::ExceptionStatusOffset), 8);
    if (!q_ptr->data(&coils))
        return exception(request, Ex::IllegalDataAddress);
    quint8 status = 0;
    // Coil i sets bit i. Example: coils 1, 0, 1 followed by zeros give status 0x05.
    for (int i = 0; i < 8; ++i) {
        if (coils.value(i) != 0)
            status |= quint8(1 << i);
    }
    return normal(request, QByteArray(1, char(status)));
}

QModbusResponse QModbusServerPrivate::processDiagnosticsRequest(const QModbusRequest &request)
{
    // Sub-function and data word are read below; a shorter request has
    // neither.
    if (!hasMinimumSize(request))
        return exception(request, Ex::IllegalDataValue);
    const QByteArray in = request.data();
    const quint16 subFunction = word(in, 0);
    const quint16 data = word(in, 2);

    // Echoed at any length that passed the minimum check, before the exact-size check below.
    if (subFunction == ReturnQueryData)
        return normal(request, in);
    // This leaves 0x01 to 0x04, 0x0A to 0x12 and 0x14.
    if (subFunction > ClearOverrunCounterAndFlag || (subFunction > ForceListenOnlyMode
                                                     && subFunction < ClearCountersAndDiagnosticRegister)
        || subFunction == 0x13)
        return exception(request, Ex::IllegalFunction);
    if (!hasEqualSize(request))
        return exception(request, Ex::IllegalDataValue);

    switch (subFunction) {
    case RestartCommunicationsOption: {
        // Data 0xFF00 also clears the event log; 0x0000 keeps it.
        if (data != 0x0000 && data != 0xFF00)
            return exception(request, Ex::IllegalDataValue);
        // Counters are reset and listen-only mode is left before the restart event is logged, so
        // the new log starts with that event. Reconnection comes last.
        q_ptr->disconnectDevice();
        if (data == 0xFF00)
            commEventLog.clear();
        resetCounters();
        q_ptr->setValue(QModbusServer::ListenOnlyMode, false);
        storeModbusCommEvent(QModbusCommEvent::CommunicationRestart);
        if (!q_ptr->connectDevice()) {
            qCWarning(QT_MODBUS) << "(Server) Cannot restart server communication";
            return exception(request, Ex::ServerDeviceFailure);
        }
        return normal(request, in);
    }
    case ReturnDiagnosticRegister: {
        if (data != 0)
            return exception(request, Ex::IllegalDataValue);
        QByteArray out;
        appendWord(out, subFunction);
        appendWord(out, option16(QModbusServer::DiagnosticRegister));
        return normal(request, out);
    }
    case ChangeAsciiInputDelimiter:
        // The new delimiter is the high byte and the low byte must be 0. Example: 0x0D00 sets
        // delimiter 0x0D.
        if ((data & 0xFF) != 0)
            return exception(request, Ex::IllegalDataValue);
        q_ptr->setValue(QModbusServer::AsciiInputDelimiter, int(data >> 8));
        return normal(request, in);
    case ForceListenOnlyMode:
        if (data != 0)
            return exception(request, Ex::IllegalDataValue);
        q_ptr->setValue(QModbusServer::ListenOnlyMode, true);
        // Logged after the mode is set.
        storeModbusCommEvent(QModbusCommEvent::EnteredListenOnlyMode);
        // Never answered.
        return QModbusResponse();
    case ClearCountersAndDiagnosticRegister:
        if (data != 0)
            return exception(request, Ex::IllegalDataValue);
        // Clears the counters and the register, but not the event log.
        resetCounters();
        q_ptr->setValue(QModbusServer::DiagnosticRegister, 0);
        return normal(request, in);
    case ClearOverrunCounterAndFlag:
        if (data != 0)
            return exception(request, Ex::IllegalDataValue);
        // Resets the overrun counter and bit 0 of the register. Example: 0x0005 becomes 0x0004.
        counters[BusCharacterOverrun] = 0;
        q_ptr->setValue(QModbusServer::DiagnosticRegister,
                        int(option16(QModbusServer::DiagnosticRegister) & ~quint16(1)));
        return normal(request, in);
    default: {
        // The counters, each returned by the sub-function of its index.
        Q_ASSERT(subFunction >= ReturnBusMessageCount && subFunction <= ReturnServerBusyCount);
        if (data != 0)
            return exception(request, Ex::IllegalDataValue);
        QByteArray out;
        appendWord(out, subFunction);
        // The sub-function is the array index. Example: 0x0E reads the ServerMessage counter and
        // 0x12 reads ServerBusy.
        appendWord(out, counter(subFunction));
        return normal(request, out);
    }
    }
}

QModbusResponse QModbusServerPrivate::processGetCommEventCounterRequest(const QModbusRequest &request)
{
    if (!hasEqualSize(request))
        return exception(request, Ex::IllegalDataValue);
    // DeviceBusy defaults to 0, so this fails only when an override of value() returns nothing.
    if (isMissing(q_ptr->value(QModbusServer::DeviceBusy)))
        return exception(request, Ex::ServerDeviceFailure);
    QByteArray out;
    // The status word comes first, then the event counter.
    appendWord(out, option16(QModbusServer::DeviceBusy));
    appendWord(out, counter(CommEvent));
    return normal(request, out);
}

QModbusResponse QModbusServerPrivate::processGetCommEventLogRequest(const QModbusRequest &request)
{
    if (!hasEqualSize(request))
        return exception(request, Ex::IllegalDataValue);
    if (isMissing(q_ptr->value(QModbusServer::DeviceBusy)))
        return exception(request, Ex::ServerDeviceFailure);
    QByteArray out;
    // The byte count covers the three words (6 bytes) plus the events. Example: 4 events give 10,
    // and a full log of 64 gives 70.
    out.append(char(commEventLog.size() + 6));
    appendWord(out, option16(QModbusServer::DeviceBusy));
    appendWord(out, counter(CommEvent));
    appendWord(out, counter(BusMessage));
    out.append(commEventLog);
    return normal(request, out);
}

QModbusResponse QModbusServerPrivate::processReportServerIdRequest(const QModbusRequest &request)
{
    if (!hasEqualSize(request))
        return exception(request, Ex::IllegalDataValue);
    const QVariant identifier = q_ptr->value(QModbusServer::ServerIdentifier);
    const QVariant runIndicator = q_ptr->value(QModbusServer::RunIndicatorStatus);
    if (isMissing(identifier) || isMissing(runIndicator))
        return exception(request, Ex::ServerDeviceFailure);

    // With the defaults, the payload is 0x0A, 0xFF and the 16 bytes of the default text, 18 in
    // all, so the answer is 19 bytes.
    QByteArray payload;
    payload.append(char(quint8(identifier.toUInt())));
    payload.append(char(quint8(runIndicator.toUInt())));
    const QVariant additional = q_ptr->value(QModbusServer::AdditionalData);
    if (!isMissing(additional))
        payload.append(additional.toByteArray());
    // Over the limit only when a subclass hands out a longer value; the
    // byte count is one byte.
    if (payload.size() > QModbusPdu::MaxDataSize - 1)
        return exception(request, Ex::ServerDeviceFailure);
    return normal(request, QByteArray(1, char(payload.size())) + payload);
}

QModbusResponse QModbusServerPrivate::processEncapsulatedInterfaceTransportRequest(const QModbusRequest &request)
{
    const QByteArray in = request.data();
    // Any other MEI type is a function this server does not serve, however
    // short its request.
    if (!in.isEmpty() && quint8(in.at(0)) != 0x0E)
        return exception(request, Ex::IllegalFunction);
    if (!hasMinimumSize(request))
        return exception(request, Ex::IllegalDataValue);
    // The request is MEI type, read code and object id: 3 bytes exactly.
    if (request.dataSize() != 3)
        return exception(request, Ex::IllegalDataValue);

    const QVariant stored = q_ptr->value(QModbusServer::DeviceIdentification);
    if (isMissing(stored))
        return exception(request, Ex::ServerDeviceFailure);
    const auto identification = stored.value<QModbusDeviceIdentification>();
    if (!identification.isValid())
        return exception(request, Ex::ServerDeviceFailure);

    const int code = quint8(in.at(1));
    int objectId = quint8(in.at(2));
    // For the stream codes, an unknown start object restarts at the vendor name. The individual
    // code fails instead.
    if (!identification.contains(objectId)) {
        if (code == QModbusDeviceIdentification::IndividualReadDeviceIdCode)
            return exception(request, Ex::IllegalDataAddress);
        objectId = QModbusDeviceIdentification::VendorNameObjectId;
        if (!identification.contains(objectId))
            return exception(request, Ex::IllegalDataAddress);
    }

    QByteArray out;
    out.append(char(0x0E));
    out.append(char(code));
    out.append(char(identification.conformityLevel()));
    switch (code) {
    case QModbusDeviceIdentification::BasicReadDeviceIdCode:
    case QModbusDeviceIdentification::RegularReadDeviceIdCode:
    case QModbusDeviceIdentification::ExtendedReadDeviceIdCode: {
        // The highest object id each stream code may return.
        const int lastId = code == QModbusDeviceIdentification::BasicReadDeviceIdCode
            ? QModbusDeviceIdentification::MajorMinorRevisionObjectId
            : code == QModbusDeviceIdentification::RegularReadDeviceIdCode
                ? QModbusDeviceIdentification::UserApplicationNameObjectId
                : QModbusDeviceIdentification::LastObjectId;
        // These three header bytes sit at indexes 3, 4 and 5 and are filled in after the loop.
        out.append(char(0x00)); // more follows
        out.append(char(0x00)); // next object id
        out.append(char(0x00)); // number of objects
        int objects = 0;
        const QList<int> ids = identification.objectIds();
        for (int id : ids) {
            // Objects come in objectIds() order, and ids outside [objectId, lastId] are skipped.
            if (id < objectId || id > lastId)
                continue;
            const QByteArray value = identification.value(id);
            // Each object needs its id byte, a length byte and its value. The first one that would
            // not fit sets more-follows to 0xFF and next id to its own id, so the client can ask
            // again from there.
            if (out.size() + 2 + value.size() > MaxIdentificationData) {
                out[3] = char(0xFF);
                out[4] = char(id);
                break;
            }
            out.append(char(id));
            out.append(char(value.size()));
            out.append(value);
            ++objects;
        }
        out[5] = char(objects);
        return normal(request, out);
    }
    case QModbusDeviceIdentification::IndividualReadDeviceIdCode: {
        const QByteArray value = identification.value(objectId);
        out.append(char(0x00));
        out.append(char(0x00));
        out.append(char(0x01));
        out.append(char(objectId));
        out.append(char(value.size()));
        out.append(value);
        return normal(request, out);
    }
    // An unknown read code is refused only here, after the object checks above.
    default:
        return exception(request, Ex::IllegalDataValue);
    }
}
