// The options dialog reads each part again just before it writes it: the
// fields the user did not edit then show, and go out, as the instrument holds
// them at that moment, so that a change made on the instrument while the
// dialog stood open is not written over with what it held at the opening.
#include "DialogOptions.h"

#include "device/OptionsDialogValues.h"
#include "device/OptionsList.h"
#include "device/SettingsList.h"
#include "link/MbPelkPdu.h"
#include "link/ModbusBlob.h"
#include "ui_DialogOptions.h"

#include <cmath>
#include <memory>

using namespace OptionsDialogValues;

namespace {

// Returns byte `byte` of `word`, counting from the lowest: for a word whose low byte is 192,
// byteOf(word, 0) is 192, and byte 3 is the top eight bits.
int byteOf(quint32 word, int byte)
{
    return int(word >> (8 * byte) & 0xFF);
}

QString dotted(quint32 word)
{
    return QStringLiteral("%1.%2.%3.%4").arg(byteOf(word, 0)).arg(byteOf(word, 1)).arg(byteOf(word, 2)).arg(byteOf(word, 3));
}

} // namespace

// Sends the first request of the part's read under Pending::Fresh. m_freshPage is reset, and each
// paged part empties its map first, so that no page of an earlier read mixes into this one.
void DialogOptions::startFreshRead(Part part)
{
    m_freshPage = 0;
    switch (part) {
    case Limits:
        m_freshInstants.clear();
        send(Pending::Fresh, QModbusRequest(MbPelkPdu::toPdu(MbPelkPdu::ReqGetInstants{})));
        break;
    case Settings: {
        MbPelkPdu::ReqGetSettings request;
        request.page = 0;
        send(Pending::Fresh, QModbusRequest(MbPelkPdu::toPdu(request)));
        break;
    }
    case Ports:
        send(Pending::Fresh, QModbusRequest(MbPelkPdu::toPdu(MbPelkPdu::ReqGetUarts{})));
        break;
    case Address:
        send(Pending::Fresh, QModbusRequest(MbPelkPdu::toPdu(MbPelkPdu::ReqGetAdresIP{})));
        break;
    case RegisterMap: {
        m_freshTable.clear();
        MbPelkPdu::ReqGetModbusTable request;
        request.page = 0;
        send(Pending::Fresh, QModbusRequest(MbPelkPdu::toPdu(request)));
        break;
    }
    case Options: {
        // The options block, read by the dialog itself so that only this
        // read's outcome decides the write.
        reqId = 0;
        m_pending = Pending::Fresh;
        auto *blob = new ModbusBlob(MbPelkPdu::SubRequest, MbPelkPdu::GetOptions, -1, OptionsList::RecordSize);
        m_freshBlob = blob;
        // The blob's requests go out through the dialog's sendRequest, and every answer the dialog
        // relays through onResponse reaches the blob; its finished block comes back to
        // onFreshOptions.
        connect(blob, &ModbusBlob::sendRequest, this, &DialogOptions::sendRequest);
        connect(this, &DialogOptions::onResponse, blob, &ModbusBlob::onResponse);
        connect(blob, &ModbusBlob::onLoaded, this, &DialogOptions::onFreshOptions);
        // load is handed m_freshBlobReqId, the id that onFreshOptions matches the block against.
        blob->load(&m_freshBlobReqId);
        break;
    }
    // AllParts sends nothing and leaves m_pending as it was.
    case AllParts:
        break;
    }
}

// Zeroing the id first means a block that still arrives fails the id check in onFreshOptions. The
// QPointer is null if the blob is already gone, so abandon() is called only on a live blob.
void DialogOptions::stopFreshRead()
{
    m_freshBlobReqId = 0;
    if (m_freshBlob)
        m_freshBlob->abandon();
    m_freshBlob = nullptr;
}

// True only when the right was taken away during the read. The save then ends at the current step,
// marked not written, and the caller must return at once without touching the widgets.
bool DialogOptions::freshReadStopped()
{
    if (!m_stopSaveAfterPending)
        return false;
    // The right went meanwhile: what was read is neither shown nor written.
    endSave(tr("Запись остановлена: права на изменение параметров сняты."), m_saveAt, false);
    return true;
}

// The m_saveAt range check drops an answer that comes after the save chain has ended. For Limits
// and RegisterMap, takeInstantsPage and takeModbusTablePage add each page to the fresh map and
// report whether another page follows. The next page is then requested and the method returns, so
// freshReadDone runs once, after the last page. Ports, Address and Settings are decoded from a
// single answer. Options never come here; their block arrives through onFreshOptions.
void DialogOptions::onFreshAnswer(ModbusPelkPdu *pdu)
{
    if (m_saveAt < 0 || m_saveAt >= m_saveSteps.size() || freshReadStopped())
        return;
    const Part part = m_saveSteps.at(m_saveAt).part;
    QString err;
    bool more = false;
    switch (part) {
    case Limits:
        err = takeInstantsPage(pdu, &m_freshInstants, &m_freshPage, &more);
        if (err.isEmpty() && more) {
            MbPelkPdu::ReqGetInstants request;
            request.page = m_freshPage;
            send(Pending::Fresh, QModbusRequest(MbPelkPdu::toPdu(request)));
            return;
        }
        if (err.isEmpty())
            freshReadDone(takeFreshLimits());
        break;
    case Settings: {
        MbPelkPdu::RespGetSettings answer;
        err = MbPelkPdu::fromPdu(pdu, &answer);
        if (!err.isEmpty())
            err = answerError(err);
        else
            freshReadDone(takeFreshSettings(answer));
        break;
    }
    case Ports: {
        MbPelkPdu::RespGetUarts answer;
        err = MbPelkPdu::fromPdu(pdu, &answer);
        if (!err.isEmpty())
            err = answerError(err);
        else
            freshReadDone(takeFreshUarts(answer.uarts));
        break;
    }
    case Address: {
        MbPelkPdu::RespGetAdresIP answer;
        err = MbPelkPdu::fromPdu(pdu, &answer);
        if (!err.isEmpty())
            err = answerError(err);
        else
            freshReadDone(takeFreshAdresIP(answer));
        break;
    }
    case RegisterMap:
        err = takeModbusTablePage(pdu, &m_freshTable, &m_freshPage, &more);
        if (err.isEmpty() && more) {
            MbPelkPdu::ReqGetModbusTable request;
            request.page = m_freshPage;
            send(Pending::Fresh, QModbusRequest(MbPelkPdu::toPdu(request)));
            return;
        }
        if (err.isEmpty())
            freshReadDone(takeFreshModbusTable());
        break;
    case Options:
    case AllParts:
        break;
    }
    // Only decode and paging errors fail the chain here. A refusal from a take...() goes through
    // freshReadDone, which ends the save itself.
    if (!err.isEmpty())
        failChain(Pending::Fresh, err);
}

// The unique_ptr owns the block from the first line, so the block is freed on every return path,
// including results for a read that is no longer awaited.
void DialogOptions::onFreshOptions(qulonglong id, QString err, QByteArray *block)
{
    const std::unique_ptr<QByteArray> owned(block);
    if (id == 0 || id != m_freshBlobReqId)
        return;
    // The read is over once its id matches: the blob pointer and m_pending are cleared before the
    // stop and range checks, so a stopped save leaves no read marked as pending.
    m_freshBlobReqId = 0;
    m_freshBlob = nullptr;
    m_pending = Pending::None;
    if (m_saveAt < 0 || m_saveAt >= m_saveSteps.size() || freshReadStopped())
        return;
    // A null block with no error text is handled as a missing answer, so decode is never given a
    // null pointer.
    if (err.isEmpty() && !owned)
        err = tr("Ошибка чтения блока: нет ответа.");
    QMap<qint64, OptionsParam> fresh;
    QList<int> groups;
    if (err.isEmpty())
        err = OptionsList::decode(*owned, &fresh, &groups);
    if (!err.isEmpty()) {
        failChain(Pending::Fresh, err);
        return;
    }
    freshReadDone(takeFreshOptions(fresh, groups));
}

// On a refusal, the save ends at the read step, marked not written. Otherwise the part's write
// steps, planned at Ok, are replaced with steps built from the fresh data. The erase starts after
// the read step and stops at the first step that is a read or belongs to another part. Example:
// for [read Ports, write Ports, read Address, write Address] with m_saveAt 0, end stops at 2, step
// 1 is erased, and the new Ports steps go in from index 1. advanceSave then sends the step after
// the read.
void DialogOptions::freshReadDone(const QString &err)
{
    if (!err.isEmpty()) {
        endSave(tr("Запись остановлена: %1").arg(err), m_saveAt, false);
        emit sendToStatusLine(err);
        return;
    }
    // The part's writes, built anew on top of what was just read.
    const Part part = m_saveSteps.at(m_saveAt).part;
    QVector<SaveStep> steps;
    QStringList refused;
    if (!buildPartSteps(part, steps, refused)) {
        // Several widgets may give the same reason; each reason appears once in the message.
        refused.removeDuplicates();
        const QString text = refused.join(QLatin1Char(' '));
        endSave(tr("Запись остановлена: %1").arg(text), m_saveAt, false);
        emit sendToStatusLine(text);
        return;
    }
    int end = m_saveAt + 1;
    while (end < m_saveSteps.size() && !m_saveSteps.at(end).read && m_saveSteps.at(end).part == part)
        ++end;
    m_saveSteps.erase(m_saveSteps.begin() + m_saveAt + 1, m_saveSteps.begin() + end);
    for (int i = 0; i < steps.size(); ++i)
        m_saveSteps.insert(m_saveAt + 1 + i, steps.at(i));
    advanceSave();
}

// Records what the instrument changed while the dialog was open. Equal values record nothing, and
// a text already present is not added again, so a second read of the same part does not repeat it.
void DialogOptions::noteChanged(const QString &what, const QString &before, const QString &after)
{
    if (before == after)
        return;
    const QString text = tr("%1: %2 → %3").arg(what, before, after);
    if (!m_changedMeanwhile.contains(text))
        m_changedMeanwhile << text;
}

// Both edited flags are taken before any widget is changed, because showInSpin and remember reset
// what counts as edited. modeBefore is read while m_startRegimeId still holds the old id. The
// members and settingsList take the fresh values even when the user edited a box, so they hold
// what the instrument has now. This method never refuses.
QString DialogOptions::takeFreshSettings(const MbPelkPdu::RespGetSettings &fresh)
{
    QSpinBox *hourBox = ui->spinBoxContractHour;
    QComboBox *modeBox = ui->comboBoxStartRegime;
    // Shows a mode by its entry text, or by its number when the combo box has no entry for the id.
    const auto modeText = [modeBox](qint64 id) {
        for (int i = 0; i < modeBox->count(); ++i) {
            if (modeBox->itemData(i).toLongLong() == id)
                return modeBox->itemText(i);
        }
        return QString::number(id);
    };
    const bool hourEdited = edited(hourBox);
    const bool modeEdited = edited(modeBox);
    if (!hourEdited) {
        noteChanged(tr("контрактный час"), QString::number(m_contractHour), QString::number(fresh.contractHour));
        showInSpin(hourBox, QVariant(qlonglong(fresh.contractHour)));
        remember(hourBox);
    }
    const QString modeBefore = modeText(m_startRegimeId);
    m_contractHour = fresh.contractHour;
    m_startRegimeId = fresh.startRegimeId;
    if (!modeEdited) {
        fillStartRegime();
        noteChanged(tr("режим при включении"), modeBefore, modeBox->currentText());
    }
    settingsList->contractHour = fresh.contractHour;
    settingsList->startRegimeId = fresh.startRegimeId;
    return QString();
}

QString DialogOptions::takeFreshUarts(const QVector<MbPelkPdu::RespGetUarts::Uart> &fresh)
{
    // At most four ports have widgets, so only the first four ids are compared, in order. Example:
    // the dialog showed 3 ports and the instrument now reports 5; min(4, 5) is 4, which differs
    // from 3, so the write is refused. The whole of `uarts`, including ports beyond four, is
    // replaced at the end.
    const int shown = qMin(4, uarts.size());
    bool same = qMin(4, fresh.size()) == shown;
    for (int i = 0; same && i < shown; ++i)
        same = fresh.at(i).id == uarts.at(i).id;
    if (!same)
        return tr("список портов прибора изменился, пока окно было открыто; откройте окно заново.");

    QGroupBox *const groups[] = {ui->groupBoxPort0, ui->groupBoxPort1, ui->groupBoxPort2, ui->groupBoxPort3};
    QComboBox *const combos[] = {ui->comboBoxBaudRate0, ui->comboBoxBaudRate1, ui->comboBoxBaudRate2,
                                 ui->comboBoxBaudRate3};
    QSpinBox *const spins[] = {ui->spinBoxSlaveId0, ui->spinBoxSlaveId1, ui->spinBoxSlaveId2, ui->spinBoxSlaveId3};
    for (int i = 0; i < shown; ++i) {
        const MbPelkPdu::RespGetUarts::Uart &was = uarts.at(i);
        const MbPelkPdu::RespGetUarts::Uart &now = fresh.at(i);
        // A port's title always follows the instrument, even when its speed or address is edited.
        groups[i]->setTitle(now.name);
        if (!edited(combos[i])) {
            noteChanged(tr("%1, скорость обмена").arg(now.name), baudText(was.baudCode), baudText(now.baudCode));
            showBaud(combos[i], now.baudCode);
            remember(combos[i]);
        }
        if (!edited(spins[i])) {
            noteChanged(tr("%1, адрес Modbus").arg(now.name), QString::number(was.slaveId),
                        QString::number(now.slaveId));
            showInSpin(spins[i], QVariant(int(now.slaveId)));
            remember(spins[i]);
        }
    }
    uarts = fresh;
    return QString();
}

QString DialogOptions::takeFreshAdresIP(const MbPelkPdu::RespGetAdresIP &fresh)
{
    QSpinBox *const address[] = {ui->spinBoxIPAddress0, ui->spinBoxIPAddress1, ui->spinBoxIPAddress2,
                                 ui->spinBoxIPAddress3};
    QSpinBox *const mask[] = {ui->spinBoxIPMask0, ui->spinBoxIPMask1, ui->spinBoxIPMask2, ui->spinBoxIPMask3};
    // An edited box keeps the user's byte; the others show the instrument's.
    const auto take = [this](QSpinBox *spin, int before, int after, bool *changed) {
        // "InitValue" takes the fresh byte even for a box the user edited. Only an unedited box
        // changes what it shows, and only such a box can set the change flag.
        spin->setProperty("InitValue", QVariant(after));
        if (edited(spin))
            return;
        *changed = *changed || before != after;
        showInSpin(spin, QVariant(after));
        remember(spin);
    };
    bool ipChanged = false;
    bool maskChanged = false;
    bool slaveChanged = false;
    // The change flags collect all four bytes, so a changed address or mask is recorded once, as a
    // whole dotted value.
    for (int i = 0; i < 4; ++i) {
        take(address[i], byteOf(m_adresIP.ip, i), byteOf(fresh.ip, i), &ipChanged);
        take(mask[i], byteOf(m_adresIP.mask, i), byteOf(fresh.mask, i), &maskChanged);
    }
    take(ui->spinBoxSlaveIdIP, m_adresIP.slaveId, fresh.slaveId, &slaveChanged);
    if (ipChanged)
        noteChanged(tr("адрес IP"), dotted(m_adresIP.ip), dotted(fresh.ip));
    if (maskChanged)
        noteChanged(tr("маска"), dotted(m_adresIP.mask), dotted(fresh.mask));
    if (slaveChanged)
        noteChanged(tr("адрес Modbus TCP/IP"), QString::number(m_adresIP.slaveId), QString::number(fresh.slaveId));
    m_adresIP = fresh;
    return QString();
}

// The limits rows stand for the instruments that have nonzero limitFlags, in key order. The write
// is refused unless the fresh list has exactly those ids in the same order and the table still has
// one row per LimitRow.
QString DialogOptions::takeFreshLimits()
{
    QVector<qint64> listed;
    for (auto it = m_freshInstants.cbegin(); it != m_freshInstants.cend(); ++it) {
        if (it.value().limitFlags != 0)
            listed << it.key();
    }
    QVector<qint64> shown;
    for (const LimitRow &row : qAsConst(m_limitRows))
        shown << row.id;
    QTableWidget *table = ui->tableWidgetLimits;
    if (listed != shown || table->rowCount() != m_limitRows.size())
        return tr("список критериев нормы прибора изменился, пока окно было открыто; откройте окно заново.");

    for (int row = 0; row < m_limitRows.size(); ++row) {
        LimitRow &was = m_limitRows[row];
        const InstantsPage::Record &now = m_freshInstants.value(was.id);
        table->item(row, 1)->setText(now.name);
        // A cell the user left shows, and stands for, the instrument's limit.
        const auto take = [this, &now](QTableWidgetItem *cell, QString &text, float &limit, float fresh,
                                       const QString &what) {
            // A cell whose text still equals the text stored at load is treated as untouched. It
            // shows the fresh limit, and its new text is stored for the next comparison. The
            // stored float always takes the fresh limit, so an edited cell is later compared with
            // what the instrument holds now.
            if (cell->text() == text) {
                if (!sameLimit(limit, fresh))
                    noteChanged(tr("%1, %2").arg(now.name, what), text, limitText(fresh));
                cell->setText(limitText(fresh));
                text = cell->text();
            }
            limit = fresh;
        };
        take(table->item(row, 2), was.low, was.lowLimit, now.lowLimit, tr("нижний предел"));
        take(table->item(row, 3), was.high, was.highLimit, now.highLimit, tr("верхний предел"));
        QTableWidgetItem *control = table->item(row, 4);
        // The control box counts as untouched while its state matches was.checked. It is then
        // checked when limitFlags is 2 or more: flags 1 leave it unchecked, and flags 3 check it.
        if ((control->checkState() == Qt::Checked) == was.checked) {
            const bool checked = now.limitFlags >= 2;
            if (checked != was.checked)
                noteChanged(tr("%1, контроль").arg(now.name), was.checked ? tr("да") : tr("нет"),
                            checked ? tr("да") : tr("нет"));
            control->setCheckState(checked ? Qt::Checked : Qt::Unchecked);
            was.checked = checked;
        }
        was.flags = now.limitFlags;
    }
    return QString();
}

QString DialogOptions::takeFreshModbusTable()
{
    // QMap keys come out sorted, so this checks that the two tables have the same set of register
    // addresses. The count is added as one summary note, without noteChanged's duplicate check.
    if (m_freshTable.keys() != modbusTable.keys())
        return tr("таблица регистров Modbus прибора изменилась, пока окно было открыто; откройте окно заново.");
    int changed = 0;
    for (auto it = m_freshTable.cbegin(); it != m_freshTable.cend(); ++it) {
        const ModbusParam &was = modbusTable.value(it.key());
        changed += was.word1 != it.value().word1 || was.word2 != it.value().word2 ? 1 : 0;
    }
    if (changed > 0)
        m_changedMeanwhile << tr("регистры Modbus: изменено записей: %1").arg(changed);
    modbusTable = m_freshTable;
    refreshModbusRows();
    return QString();
}

QString DialogOptions::takeFreshOptions(const QMap<qint64, OptionsParam> &fresh, const QList<int> &groups)
{
    QList<QWidget *> widgets = boundWidgets();
    // Every bound widget is checked before optionsList is touched, so a refused read leaves the
    // list as the load left it. The general and channel widgets must also hold options of a
    // general group. The three 4-20 mA widgets are exempt from that check.
    for (QWidget *widget : qAsConst(widgets)) {
        const QVariant id = widget->property("ParamId");
        if (!id.isValid())
            continue;
        const auto option = fresh.constFind(id.toLongLong());
        // The general and channel pages show only options of these groups.
        const bool general = widget != ui->lineEditMinValue4_20 && widget != ui->lineEditMaxValue4_20
            && widget != ui->comboBoxNameValue4_20;
        if (option == fresh.cend() || (general && !isGeneralGroup(option->group)))
            return tr("список параметров прибора изменился, пока окно было открыто; откройте окно заново.");
    }

    // `before` is copied first, because optionsList->take replaces the values that the change
    // notes compare against.
    const QMap<qint64, OptionsParam> before = *optionsList;
    // The list holds what the instrument holds now, as after a load of it.
    optionsList->take(fresh, groups);
    QCheckBox *const boxes[] = {ui->checkBoxChannel1, ui->checkBoxChannel2, ui->checkBoxChannel3,
                                ui->checkBoxChannelCalibr};
    for (QWidget *widget : qAsConst(widgets)) {
        const QVariant id = widget->property("ParamId");
        if (!id.isValid())
            continue;
        const OptionsParam &now = fresh.value(id.toLongLong());
        const QVariant was = before.value(now.id).value;
        // One option drives the four channel boxes. Bit n (1 to 4) goes to box n, and bit 0 is not
        // used. Example: a value of 6 sets bits 1 and 2, so Channel1 and Channel2 are checked, and
        // Channel3 and Calibr are unchecked. Each box the user edited keeps its own state.
        if (widget == ui->checkBoxChannel1) {
            // One option, four boxes: each box the user left takes its bit.
            const int bits = now.value.toInt();
            for (int bit = 1; bit <= 4; ++bit) {
                if (edited(boxes[bit - 1]))
                    continue;
                boxes[bit - 1]->setChecked(bits & (1 << bit));
                remember(boxes[bit - 1]);
            }
        } else if (!edited(widget)) {
            showOptionValue(widget, now.value);
            remember(widget);
        } else {
            // An edited widget records no change note; its value comes from the user, not from the
            // instrument.
            continue;
        }
        if (was != now.value)
            noteChanged(now.name, numberText(was), numberText(now.value));
    }
    return QString();
}

// m_fillingTable is raised while the cells are set, and afterwards it is restored to its earlier
// value rather than cleared, so a call made during a fill leaves the fill's flag up.
void DialogOptions::refreshModbusRows()
{
    QTableWidget *table = ui->tableWidgetModbus;
    const bool filling = m_fillingTable;
    m_fillingTable = true;
    for (int row = 0; row < table->rowCount(); ++row) {
        QTableWidgetItem *address = table->item(row, 1);
        if (!address)
            continue;
        // A row's register address is stored under Qt::UserRole in column 1, and rows without that
        // cell are skipped. QMap::value gives a default entry for a missing key, so a row with no
        // table entry or description shows default values.
        const ModbusParam param = modbusTable.value(quint16(address->data(Qt::UserRole).toUInt()));
        const ModbusParamDescription description = modbusStruct.value(param.word2);
        const ModbusParamDescription parent = modbusStruct.value(description.value1);
        table->item(row, 0)->setText(QString::number(param.word2));
        // The name is the text of the description's parent entry (found through value1), a dot,
        // then the description's own text.
        table->item(row, 2)->setText(parent.text1 + QLatin1Char('.') + description.text1);
        table->item(row, 3)->setText(QString::number(description.value2));
        table->item(row, 4)->setText(description.text2);
    }
    m_fillingTable = filling;
}
