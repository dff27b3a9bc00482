// The options dialog's save chain: Ok builds one request per changed part
// of what this load read, in the fixed order limits, settings, ports,
// network address, register map, options; each answer lets the lists take
// what it confirms, then sends the next request.
#include "DialogOptions.h"

#include "device/OptionsDialogValues.h"
#include "device/InstantList.h"
#include "device/ModbusTablePages.h"
#include "device/OptionsList.h"
#include "device/SettingsList.h"
#include "link/MbPelkPdu.h"
#include "ui_DialogOptions.h"

#include <cmath>

using namespace OptionsDialogValues;

namespace {

// A number as the user typed it, in the C locale ("2,5" is not one), that
// a float holds.
bool parseNumber(const QString &text, float *value)
{
    // Leading and trailing spaces are ignored. On false, *value keeps what the caller put there.
    bool ok = false;
    const float number = text.trimmed().toFloat(&ok);
    if (!ok || !std::isfinite(number))
        return false;
    *value = number;
    return true;
}

// Option 20: bits 1 to 4 are the channel boxes; its other bits are kept.
constexpr int ChannelBitsMask = 0x1E;

} // namespace

// One shared text, so removeDuplicates in nextSaveStep shows it once when several parts refuse for
// bad numbers.
QString DialogOptions::badNumbers() const
{
    return tr("Отмеченные значения не являются допустимыми числами.");
}

// Called with a null pdu from Ok, it plans and starts a save. Called with a pdu, it checks the
// answer to the current step and moves on. It returns true while a request is in flight.
bool DialogOptions::nextSaveStep(ModbusPelkPdu *pdu)
{
    if (!pdu) {
        // canSave decides whether a save may start at all.
        if (!canSave())
            return false;
        m_saveOutcome.clear();
        progressSteps = 10;
        setProgressBarValue(0);
        ui->progressBar->show();
        QVector<SaveStep> steps;
        QStringList refused;
        // The builders run in the fixed part order. Each appends its write steps or refusal texts,
        // and the steps of one part stay together.
        for (Part part : {Limits, Settings, Ports, Address, RegisterMap, Options})
            buildPartSteps(part, steps, refused);
        // Any refusal stops the whole save before anything is sent, even for parts that built
        // steps without trouble.
        if (!refused.isEmpty()) {
            ui->progressBar->hide();
            refused.removeDuplicates();
            // Nothing has left yet; the same refusal met after a part's read
            // may follow writes, so it does not say this itself.
            const QString text = refused.join(QLatin1Char(' ')) + QLatin1Char(' ') + tr("Ничего не записано.");
            m_saveOutcome = text;
            refreshMessage();
            emit sendToStatusLine(text);
            return false;
        }
        // Each part to be written is read again just before its writes: the
        // fields the user did not edit go out as the instrument holds them
        // then, not as it held them when the dialog was opened.
        m_saveSteps.clear();
        for (const SaveStep &step : qAsConst(steps)) {
            // A read step goes before the first write of each part and takes that part's progress.
            // For example, two limit steps and one options step become: read limits, limits 1,
            // limits 2, read options, options 1.
            if (m_saveSteps.isEmpty() || m_saveSteps.constLast().part != step.part) {
                SaveStep read;
                read.read = true;
                read.part = step.part;
                read.progress = step.progress;
                m_saveSteps.append(read);
            }
            m_saveSteps.append(step);
        }
        // -1 lets the increment in advanceSave land on step 0.
        m_saveAt = -1;
        m_changedMeanwhile.clear();
        // An empty plan does not lock; advanceSave then reports "no changes" at once.
        setEditingLocked(!m_saveSteps.isEmpty());
        return advanceSave();
    }

    // An answer arriving while no step is current is ignored.
    if (m_saveAt < 0 || m_saveAt >= m_saveSteps.size())
        return false;
    const SaveStep step = m_saveSteps.at(m_saveAt);
    // An answer with another code stops the save, and the step counts as unconfirmed.
    if (pdu->pelkCode != step.code) {
        failChain(Pending::Save,
                  tr("Прибор ответил на запрос %1 вместо %2.").arg(int(pdu->pelkCode)).arg(int(step.code)));
        return false;
    }
    // Only steps with a status of 0 or more have it compared; the builders here set one for
    // register map pages and option groups.
    if (step.status >= 0) {
        int status = -1;
        QString err;
        // Among the steps that carry a status, SetOptions answers are decoded as RespSetOptions
        // and all others as RespSetModbusTable.
        if (step.code == MbPelkPdu::SetOptions) {
            MbPelkPdu::RespSetOptions answer;
            err = MbPelkPdu::fromPdu(pdu, &answer);
            status = answer.status;
        } else {
            MbPelkPdu::RespSetModbusTable answer;
            err = MbPelkPdu::fromPdu(pdu, &answer);
            status = answer.status;
        }
        if (!err.isEmpty()) {
            failChain(Pending::Save, answerError(err));
            return false;
        }
        // Another group or page confirmed is no confirmation of this one.
        if (status != step.status) {
            failChain(Pending::Save,
                      tr("Прибор не подтвердил запись: в ответе %1 вместо %2.").arg(status).arg(step.status));
            return false;
        }
    }
    // The lists and shown baselines take the confirmed values before the next step starts, so a
    // later failure does not undo them.
    if (step.onAccepted)
        step.onAccepted();
    return advanceSave();
}

// Moves to the next step and sends it: read steps through startFreshRead, write steps through
// send. Past the last step, it ends the save with an outcome text.
bool DialogOptions::advanceSave()
{
    // When the right to change parameters was withdrawn, the save stops before the next step. The
    // report names that step and everything after it as not written.
    if (m_stopSaveAfterPending && m_saveAt + 1 < m_saveSteps.size()) {
        endSave(tr("Запись остановлена: права на изменение параметров сняты."), m_saveAt + 1, false);
        return false;
    }
    ++m_saveAt;
    if (m_saveAt < m_saveSteps.size()) {
        const SaveStep step = m_saveSteps.at(m_saveAt);
        // The bar shows the part of the step now sent: 0 for limits up to 5 for options.
        setProgressBarValue(step.progress);
        updateOk();
        refreshMessage();
        if (step.read)
            startFreshRead(step.part);
        else
            send(Pending::Save, step.request);
        return true;
    }
    // wrote is true when the plan held any write step.
    bool wrote = false;
    for (const SaveStep &step : qAsConst(m_saveSteps))
        wrote = wrote || !step.read;
    // Three outcomes: steps were written, the plan was empty, or the plan held only read steps.
    QString outcome = tr("Изменения записаны в прибор.");
    if (m_saveSteps.isEmpty())
        outcome = tr("Изменений нет: ничего не записано.");
    else if (!wrote)
        outcome = tr("Прибор уже хранит эти значения: ничего не записано.");
    endSave(outcome, -1, false);
    return false;
}

// Runs the builder for one part and reports whether it added no refusal. Settings, ports and
// address never refuse; AllParts builds nothing.
bool DialogOptions::buildPartSteps(Part part, QVector<SaveStep> &steps, QStringList &refused)
{
    const int before = refused.size();
    switch (part) {
    case Limits:
        startSetLimits(steps, refused);
        break;
    case Settings:
        startSetSettings(steps);
        break;
    case Ports:
        startSetUarts(steps);
        break;
    case Address:
        startSetAdresIP(steps);
        break;
    case RegisterMap:
        startSetModbusTable(steps, refused);
        break;
    case Options:
        startSetOptions(steps, refused);
        break;
    case AllParts:
        break;
    }
    return refused.size() == before;
}

// Ends a save, finished when stoppedAt is -1 or stopped at that step. It unlocks editing, composes
// the message and decides whether a reload or a list reread follows. When unconfirmed, the step at
// stoppedAt may have been carried out.
void DialogOptions::endSave(const QString &outcome, int stoppedAt, bool unconfirmed)
{
    stopFreshRead();
    setEditingLocked(false);
    // A read step stopped nothing that could have been carried out.
    if (stoppedAt >= 0 && stoppedAt < m_saveSteps.size() && m_saveSteps.at(stoppedAt).read)
        unconfirmed = false;
    // A finished save hides the progress bar; a stopped one keeps it and adds the report of what
    // became of each step.
    QString text = outcome;
    if (stoppedAt >= 0) {
        const QString report = saveReport(stoppedAt, unconfirmed);
        if (!report.isEmpty())
            text += QLatin1Char(' ') + report;
    } else {
        ui->progressBar->hide();
    }
    // Values that changed on the instrument while the dialog was open are named, then forgotten.
    if (!m_changedMeanwhile.isEmpty())
        text += QLatin1Char(' ')
            + tr("Пока окно было открыто, на приборе изменились значения (окно показывает новые): %1.")
                  .arg(m_changedMeanwhile.join(QStringLiteral("; ")));
    m_changedMeanwhile.clear();
    // Only an unconfirmed write leaves its part unknown; a stop at a read step was cleared above.
    const bool reread = unconfirmed && stoppedAt >= 0 && stoppedAt < m_saveSteps.size();
    const Part unknown = reread ? m_saveSteps.at(stoppedAt).part : AllParts;
    m_saveSteps.clear();
    m_saveAt = -1;
    m_stopSaveAfterPending = false;
    m_saveOutcome = text;
    // What the instrument holds of that part is unknown now: nothing of it
    // is shown or written until it has been read again. A reopening waited
    // for this save; a dialog shown with dropped data whose right is back
    // loads too.
    const bool load = m_reloadAfterSave || ((m_stale ? m_writeAllowed : reread) && isVisible());
    // A load reads the settings and options lists itself.
    if (reread && (!load || unknown == Limits))
        rereadList(unknown);
    if (load) {
        reload();
        return;
    }
    refreshMessage();
    updateOk();
}

// A save that a lost link or an identification cut short: the step in
// flight may have been carried out, unless it was a read.
QString DialogOptions::interruptSave(const QString &why)
{
    QString text = why + QLatin1Char(' ');
    const bool read = m_saveAt < m_saveSteps.size() && m_saveSteps.at(m_saveAt).read;
    text += saveReport(m_saveAt, !read);
    stopFreshRead();
    setEditingLocked(false);
    m_saveSteps.clear();
    m_saveAt = -1;
    m_stopSaveAfterPending = false;
    m_changedMeanwhile.clear();
    return text;
}

// Locked once a plan has steps; unlocked by endSave and interruptSave.
void DialogOptions::setEditingLocked(bool locked)
{
    // The pages, not the tab bar: what is being written can still be looked at.
    for (int i = 0; i < ui->mainTabWidget->count(); ++i)
        ui->mainTabWidget->widget(i)->setEnabled(!locked);
}

// Starts a new load of the list that keeps the part, so it shows what the instrument holds after
// an unknown write.
void DialogOptions::rereadList(Part part)
{
    switch (part) {
    case Limits:
        instantList->loadAgain();
        break;
    case Settings:
        settingsList->load();
        break;
    case Options:
        optionsList->load();
        break;
    default:
        // The dialog reads the rest itself at every load.
        break;
    }
}

// Sorts the write steps into three groups. Confirmed steps before the stop are named only when
// their part still has writes at or after the stop. The stopped step is named as pending when
// unconfirmed. All other steps from the stop on are named as not written.
QString DialogOptions::saveReport(int stoppedAt, bool unconfirmed) const
{
    QVector<int> partly;
    QVector<int> pending;
    QVector<int> rest;
    for (int i = 0; i < m_saveSteps.size(); ++i) {
        // A part's read sends nothing of it: its writes say what became of it.
        if (m_saveSteps.at(i).read)
            continue;
        // Example: with writes for options groups 1 and 2 and the save stopped unconfirmed at
        // group 2, group 1 is named as confirmed and group 2 as pending.
        if (i == stoppedAt && unconfirmed) {
            pending << i;
        } else if (i >= stoppedAt) {
            rest << i;
        } else {
            // A confirmed request is named only when its part was not written whole.
            const Part part = m_saveSteps.at(i).part;
            for (int j = stoppedAt; j < m_saveSteps.size(); ++j) {
                if (m_saveSteps.at(j).part == part && !m_saveSteps.at(j).read) {
                    partly << i;
                    break;
                }
            }
        }
    }
    QStringList texts;
    if (!partly.isEmpty())
        texts << tr("Подтверждено: %1.").arg(stepsText(partly));
    if (!pending.isEmpty())
        texts << tr("Не подтверждено, прибор мог выполнить запись: %1.").arg(stepsText(pending));
    if (!rest.isEmpty())
        texts << tr("Не записано: %1.").arg(stepsText(rest));
    return texts.join(QLatin1Char(' '));
}

// The parts of the steps, each named whole when the steps hold all of its
// requests, else with the requests they hold.
QString DialogOptions::stepsText(const QVector<int> &steps) const
{
    QVector<Part> parts;
    for (int i : steps) {
        if (!parts.contains(m_saveSteps.at(i).part))
            parts << m_saveSteps.at(i).part;
    }
    QStringList texts;
    for (Part part : qAsConst(parts)) {
        // all counts every write step of the part in the plan, to compare against the steps given.
        int all = 0;
        for (const SaveStep &step : m_saveSteps)
            all += step.part == part && !step.read ? 1 : 0;
        QStringList details;
        for (int i : steps) {
            if (m_saveSteps.at(i).part == part)
                details << m_saveSteps.at(i).detail;
        }
        texts << (details.size() == all ? partName(part)
                                        : tr("%1 (%2)").arg(partName(part), details.join(QStringLiteral(", "))));
    }
    return texts.join(QStringLiteral(", "));
}

// Builds SetLimits steps only for rows whose limits or control differ from what the table started
// with. One bad number refuses the part.
void DialogOptions::startSetLimits(QVector<SaveStep> &steps, QStringList &refused)
{
    if (!(m_loaded & Limits))
        return;
    QTableWidget *table = ui->tableWidgetLimits;
    QVector<MbPelkPdu::ReqSetLimits::Record> records;
    QVector<int> rows;
    QVector<LimitRow> sent;
    bool valid = true;
    // Rows and m_limitRows are walked together, as fillLimits built them.
    for (int row = 0; row < m_limitRows.size() && row < table->rowCount(); ++row) {
        const LimitRow &shown = m_limitRows.at(row);
        LimitRow now = shown;
        now.low = table->item(row, 2)->text();
        now.high = table->item(row, 3)->text();
        now.checked = table->item(row, 4)->checkState() == Qt::Checked;
        const bool lowEdited = now.low != shown.low;
        const bool highEdited = now.high != shown.high;
        const bool checkEdited = now.checked != shown.checked;
        // An untouched text is not parsed, so the float as read goes back exactly, not as rounded
        // by limitText.
        const bool lowValid = !lowEdited || parseNumber(now.low, &now.lowLimit);
        const bool highValid = !highEdited || parseNumber(now.high, &now.highLimit);
        // Valid cells lose an earlier bad mark.
        markBadCell(table, row, 2, !lowValid);
        markBadCell(table, row, 3, !highValid);
        if (!lowValid || !highValid) {
            valid = false;
            continue;
        }
        // Flags change only when the box was toggled: 0x81 when checked, 0x01 when not. Untouched
        // flags such as 0x03 are sent back as read.
        if (checkEdited)
            now.flags = now.checked ? 0x81 : 0x01;
        // "6.0" typed over "6" changes the text, not the limit.
        if (sameLimit(now.lowLimit, shown.lowLimit) && sameLimit(now.highLimit, shown.highLimit)
            && now.flags == shown.flags)
            continue;
        // Each changed row sends its id, both limits and its flags.
        records.append({now.id, now.lowLimit, now.highLimit, now.flags});
        rows.append(row);
        sent.append(now);
    }
    if (!valid) {
        refused << badNumbers();
        return;
    }

    // Rounds up: 25 records in chunks of 10 make 3 steps, of 10, 10 and 5 records.
    const int limitSteps = (records.size() + MbPelkPdu::ReqSetLimits::MaxCount - 1) / MbPelkPdu::ReqSetLimits::MaxCount;
    for (int first = 0; first < records.size(); first += MbPelkPdu::ReqSetLimits::MaxCount) {
        SaveStep step;
        step.code = MbPelkPdu::SetLimits;
        step.part = Limits;
        step.progress = 0;
        step.detail = tr("часть %1 из %2").arg(first / MbPelkPdu::ReqSetLimits::MaxCount + 1).arg(limitSteps);
        MbPelkPdu::ReqSetLimits request;
        request.records = records.mid(first, MbPelkPdu::ReqSetLimits::MaxCount);
        step.request = QModbusRequest(MbPelkPdu::toPdu(request));
        const QVector<int> stepRows = rows.mid(first, MbPelkPdu::ReqSetLimits::MaxCount);
        const QVector<LimitRow> stepSent = sent.mid(first, MbPelkPdu::ReqSetLimits::MaxCount);
        // Each confirmed chunk becomes the new baseline of its rows and is copied into instantList
        // entries found by id. Ids not in that list are skipped.
        step.onAccepted = [this, stepRows, stepSent] {
            for (int i = 0; i < stepRows.size(); ++i) {
                const LimitRow &row = stepSent.at(i);
                if (stepRows.at(i) < m_limitRows.size())
                    m_limitRows[stepRows.at(i)] = row;
                auto it = instantList->find(row.id);
                if (it == instantList->end())
                    continue;
                it->lowLimit = row.lowLimit;
                it->highLimit = row.highLimit;
                it->limitFlags = row.flags;
            }
        };
        steps.append(step);
    }
}

// Sends hour and start regime in one request when either was edited.
void DialogOptions::startSetSettings(QVector<SaveStep> &steps)
{
    if (!(m_loaded & Settings))
        return;
    QSpinBox *hourBox = ui->spinBoxContractHour;
    QComboBox *modeBox = ui->comboBoxStartRegime;
    const bool hourEdited = edited(hourBox);
    // A mode counts as edited only when an entry with data is selected.
    const bool modeEdited = edited(modeBox) && modeBox->currentIndex() >= 0 && modeBox->currentData().isValid();
    if (!hourEdited && !modeEdited)
        return;
    // What the user did not change goes out as the instrument sent it.
    MbPelkPdu::ReqSetSettings request;
    // Example: the hour edited to 9 with the mode untouched sends 9 together with m_startRegimeId
    // as read.
    request.contractHour = hourEdited ? spinValue(hourBox).toLongLong() : m_contractHour;
    request.reserved = 0;
    request.startRegimeId = modeEdited ? modeBox->currentData().toLongLong() : m_startRegimeId;

    SaveStep step;
    step.code = MbPelkPdu::SetSettings;
    step.part = Settings;
    step.progress = 1;
    step.request = QModbusRequest(MbPelkPdu::toPdu(request));
    // The values shown now become the new baselines once the instrument confirms.
    const QVariant hourShown = shownValue(hourBox);
    const QVariant modeShown = shownValue(modeBox);
    step.onAccepted = [this, request, hourShown, modeShown] {
        settingsList->contractHour = request.contractHour;
        settingsList->startRegimeId = request.startRegimeId;
        m_contractHour = request.contractHour;
        m_startRegimeId = request.startRegimeId;
        m_shown[ui->spinBoxContractHour] = hourShown;
        m_shown[ui->comboBoxStartRegime] = modeShown;
    };
    steps.append(step);
}

// Builds a single SetUarts request holding only the ports whose baud code or slave id differ from
// what was read.
void DialogOptions::startSetUarts(QVector<SaveStep> &steps)
{
    if (!(m_loaded & Ports))
        return;
    QComboBox *const combos[] = {ui->comboBoxBaudRate0, ui->comboBoxBaudRate1, ui->comboBoxBaudRate2,
                                 ui->comboBoxBaudRate3};
    QSpinBox *const spins[] = {ui->spinBoxSlaveId0, ui->spinBoxSlaveId1, ui->spinBoxSlaveId2, ui->spinBoxSlaveId3};
    MbPelkPdu::ReqSetUarts request;
    QVector<int> ports;
    for (int i = 0; i < 4 && i < uarts.size(); ++i) {
        MbPelkPdu::RespGetUarts::Uart uart = uarts.at(i);
        // The baud code changes only when an entry is selected.
        if (edited(combos[i]) && combos[i]->currentIndex() >= 0)
            uart.baudCode = combos[i]->currentData().toLongLong();
        // Only the low 8 bits of the spin value are kept.
        if (edited(spins[i]))
            uart.slaveId = quint8(spinValue(spins[i]).toInt());
        // A port edited back to its read values is left out.
        if (uart.baudCode == uarts.at(i).baudCode && uart.slaveId == uarts.at(i).slaveId)
            continue;
        // Ports go into the request in the same order as ports, which onAccepted relies on to pair
        // request.uarts[k] with port ports[k].
        request.appendUart(uart);
        ports.append(i);
    }
    if (ports.isEmpty())
        return;

    SaveStep step;
    step.code = MbPelkPdu::SetUarts;
    step.part = Ports;
    step.progress = 2;
    step.request = QModbusRequest(MbPelkPdu::toPdu(request));
    QVector<QPair<QWidget *, QVariant>> shown;
    for (int i : qAsConst(ports)) {
        shown.append({combos[i], shownValue(combos[i])});
        shown.append({spins[i], shownValue(spins[i])});
    }
    step.onAccepted = [this, request, ports, shown] {
        for (int k = 0; k < ports.size(); ++k) {
            const MbPelkPdu::ReqSetUarts::Uart &uart = request.uarts.at(k);
            if (ports.at(k) < uarts.size()) {
                uarts[ports.at(k)].baudCode = uart.baudCode;
                uarts[ports.at(k)].slaveId = uart.slaveId;
            }
        }
        for (const auto &widget : shown)
            m_shown[widget.first] = widget.second;
    };
    steps.append(step);
}

// Starts from the words as read and replaces only the bytes of edited spins.
void DialogOptions::startSetAdresIP(QVector<SaveStep> &steps)
{
    if (!(m_loaded & Address))
        return;
    QSpinBox *const address[] = {ui->spinBoxIPAddress0, ui->spinBoxIPAddress1, ui->spinBoxIPAddress2,
                                 ui->spinBoxIPAddress3};
    QSpinBox *const mask[] = {ui->spinBoxIPMask0, ui->spinBoxIPMask1, ui->spinBoxIPMask2, ui->spinBoxIPMask3};
    bool any = false;
    MbPelkPdu::ReqSetAdresIP request;
    request.ip = m_adresIP.ip;
    request.mask = m_adresIP.mask;
    request.slaveId = m_adresIP.slaveId;
    QVector<QPair<QWidget *, QVariant>> shown;
    // Every spin's shown value is collected, edited or not, so all nine baselines are renewed on
    // confirmation.
    const auto take = [this, &any, &shown](QSpinBox *spin, quint32 &word, int byte) {
        shown.append({spin, shownValue(spin)});
        if (!edited(spin))
            return;
        any = true;
        // Example: spin 2 of the address edited to 5 on 0x0A00A8C0 clears 0x00FF0000 and ORs in
        // 0x00050000, giving 0x0A05A8C0.
        word = (word & ~(0xFFu << (8 * byte))) | (quint32(quint8(spinValue(spin).toInt())) << (8 * byte));
    };
    for (int i = 0; i < 4; ++i) {
        take(address[i], request.ip, i);
        take(mask[i], request.mask, i);
    }
    quint32 slaveId = request.slaveId;
    // The slave id goes through a 32-bit word so the same lambda handles it as byte 0.
    take(ui->spinBoxSlaveIdIP, slaveId, 0);
    request.slaveId = quint8(slaveId);
    if (!any)
        return;

    SaveStep step;
    step.code = MbPelkPdu::SetAdresIP;
    step.part = Address;
    step.progress = 3;
    step.request = QModbusRequest(MbPelkPdu::toPdu(request));
    // The confirmed words become the baseline and InitValue of every spin.
    step.onAccepted = [this, request, shown] {
        m_adresIP.ip = request.ip;
        m_adresIP.mask = request.mask;
        m_adresIP.slaveId = request.slaveId;
        for (const auto &widget : shown) {
            m_shown[widget.first] = widget.second;
            widget.first->setProperty("InitValue", widget.second);
        }
    };
    steps.append(step);
}

// Builds a new map from the table, re-keying each original entry by its typed address. When the
// result differs from modbusTable, it is sent in pages.
void DialogOptions::startSetModbusTable(QVector<SaveStep> &steps, QStringList &refused)
{
    if (!(m_loaded & RegisterMap) || !modbusTableChanged)
        return;
    QTableWidget *table = ui->tableWidgetModbus;
    QMap<unsigned short, ModbusParam> edited;
    bool valid = true;
    for (int row = 0; row < table->rowCount(); ++row) {
        QTableWidgetItem *address = table->item(row, 1);
        if (!address)
            continue;
        bool ok = false;
        // The address must be a decimal number of 0 to 65535 that no earlier row has taken. For
        // example, when two rows are both typed as 101, the later one is marked.
        const uint key = address->text().trimmed().toUInt(&ok, 10);
        // Two rows on one address would merge two registers into one.
        ok = ok && key <= 0xFFFF && !edited.contains(quint16(key));
        markBadCell(table, row, 1, !ok);
        if (!ok) {
            valid = false;
            continue;
        }
        // The row's entry is found by the address it was read at, kept in UserRole, whatever its
        // cell now says.
        ModbusParam param = modbusTable.value(quint16(address->data(Qt::UserRole).toUInt()));
        param.key = quint16(key);
        edited.insert(param.key, param);
    }
    if (!valid) {
        refused << badNumbers();
        return;
    }
    // An address typed back to its old value gives an equal map, and nothing is sent.
    if (edited == modbusTable)
        return;

    QVector<MbPelkPdu::ReqSetModbusTable> pages;
    // A refusal names the entry count and the page limit.
    if (!ModbusTablePages::split(edited, &pages)) {
        refused << tr("Таблица регистров Modbus не записана: её %1 записей не помещаются в %2 страниц записи.")
                       .arg(edited.size())
                       .arg(ModbusTablePages::MaxPages);
        return;
    }
    for (int i = 0; i < pages.size(); ++i) {
        const MbPelkPdu::ReqSetModbusTable &page = pages.at(i);
        SaveStep step;
        step.code = MbPelkPdu::SetModbusTable;
        step.part = RegisterMap;
        step.progress = 4;
        // The answer must echo this page number, or the save stops unconfirmed.
        step.status = page.page;
        step.detail = tr("страница %1 из %2").arg(i + 1).arg(pages.size());
        step.request = QModbusRequest(MbPelkPdu::toPdu(page));
        // The map counts as written only when its last page is.
        if (i == pages.size() - 1) {
            // The last page's confirmation replaces modbusTable and redraws the table, so every
            // row's UserRole holds its new address.
            step.onAccepted = [this, edited] {
                modbusTable = edited;
                modbusTableChanged = false;
                fillModbusTable();
            };
        }
        steps.append(step);
    }
}

// Sends the changed options, group by group in optionsList->groups order and chunked by MaxCount.
// Each step's status is its group, so a confirmation of another group stops the save.
void DialogOptions::startSetOptions(QVector<SaveStep> &steps, QStringList &refused)
{
    if (!(m_loaded & Options))
        return;
    QMap<qint64, QVariant> changed;
    if (!updateOptionsParams(changed)) {
        refused << badNumbers();
        return;
    }
    for (int group : qAsConst(optionsList->groups)) {
        // The group goes out as one byte, so groups outside 0 to 255 are not sent.
        if (group < 0 || group > 255)
            continue;
        QVector<MbPelkPdu::ReqSetOptions::Param> params;
        for (auto it = optionsList->cbegin(); it != optionsList->cend(); ++it) {
            const OptionsParam &option = it.value();
            if (option.group != group || !changed.contains(option.id))
                continue;
            const QVariant value = changed.value(option.id);
            // Type 1 options go out as double values, all others as int.
            params.append({option.id, option.name,
                           option.type == 1 ? QVariant(value.toDouble()) : QVariant(value.toInt())});
        }
        for (int first = 0; first < params.size(); first += MbPelkPdu::ReqSetOptions::MaxCount) {
            SaveStep step;
            step.code = MbPelkPdu::SetOptions;
            step.part = Options;
            step.progress = 5;
            step.status = group;
            step.detail = params.size() <= MbPelkPdu::ReqSetOptions::MaxCount
                ? tr("группа %1").arg(group)
                : tr("группа %1, часть %2 из %3")
                      .arg(group)
                      .arg(first / MbPelkPdu::ReqSetOptions::MaxCount + 1)
                      .arg((params.size() + MbPelkPdu::ReqSetOptions::MaxCount - 1)
                           / MbPelkPdu::ReqSetOptions::MaxCount);
            MbPelkPdu::ReqSetOptions request;
            request.group = quint8(group);
            request.params = params.mid(first, MbPelkPdu::ReqSetOptions::MaxCount);
            step.request = QModbusRequest(MbPelkPdu::toPdu(request));
            QVector<QPair<QWidget *, QVariant>> shown;
            for (const MbPelkPdu::ReqSetOptions::Param &param : qAsConst(request.params)) {
                // Every widget recorded as a source of a sent option gets its shown value renewed
                // on confirmation.
                for (QWidget *widget : m_optionSources.values(param.id))
                    shown.append({widget, shownValue(widget)});
            }
            step.onAccepted = [this, request, shown] {
                for (const MbPelkPdu::ReqSetOptions::Param &param : request.params) {
                    auto option = optionsList->find(param.id);
                    if (option == optionsList->end())
                        continue;
                    // The list keeps its values typed as it loaded them.
                    const QVariant value = option->type == 1 ? QVariant(float(param.value.toDouble()))
                                                             : QVariant(param.value.toInt());
                    option->value = value;
                    option->loadedValue = value;
                }
                for (const auto &widget : shown)
                    m_shown[widget.first] = widget.second;
            };
            steps.append(step);
        }
    }
}

// Collects the edited options into changed, keyed by option id, and records each widget that fed
// them in m_optionSources. Widgets are walked in a fixed order. It returns false only when a 4-20
// mA scale text is not a valid value.
bool DialogOptions::updateOptionsParams(QMap<qint64, QVariant> &changed)
{
    m_optionSources.clear();
    QSpinBox *const firstSpins[] = {ui->spinBoxAnalyzesBetweenCalibrations, ui->spinBoxAnalysisPeriod,
                                    ui->spinBoxCalibrHour, ui->spinBoxCalibrPeriod};
    for (QSpinBox *spin : firstSpins)
        updateOptionsParam(changed, spin, spinValue(spin));

    QCheckBox *const boxes[] = {ui->checkBoxChannel1, ui->checkBoxChannel2, ui->checkBoxChannel3,
                                ui->checkBoxChannelCalibr};
    // Example: a loaded value of 0x21 with channel 1 and calibration checked gives bits 0x12; 0x21
    // keeps its bits outside 0x1E, and the result is 0x33.
    const QVariant channelsId = ui->checkBoxChannel1->property("ParamId");
    if (channelsId.isValid() && optionsList->contains(channelsId.toLongLong())) {
        bool any = false;
        int bits = 0;
        for (int bit = 1; bit <= 4; ++bit) {
            any = any || edited(boxes[bit - 1]);
            if (boxes[bit - 1]->isChecked())
                bits |= 1 << bit;
        }
        // The word goes out only when one of the boxes was edited, and then all four are recorded
        // as sources.
        if (any) {
            const qint64 id = channelsId.toLongLong();
            const int loaded = optionsList->value(id).value.toInt();
            changed.insert(id, QVariant((loaded & ~ChannelBitsMask) | bits));
            for (QCheckBox *box : boxes)
                m_optionSources.insert(id, box);
        }
    }

    QSpinBox *const laterSpins[] = {ui->spinBoxPurgingTimeCh1, ui->spinBoxPurgingTimeCh2,
                                    ui->spinBoxPurgingTimeCalibr, ui->spinBoxOutValveOffDelay};
    for (QSpinBox *spin : laterSpins)
        updateOptionsParam(changed, spin, spinValue(spin));
    // The form's two languages carry no data; an entry that names a loaded
    // value does.
    QComboBox *language = ui->comboBoxLanguage;
    // A raw entry carries the loaded value as data; a form entry gives its index.
    updateOptionsParam(changed, language,
                       language->currentData().isValid() ? language->currentData()
                                                         : QVariant(language->currentIndex()));

    bool valid = true;
    QLineEdit *const edits[] = {ui->lineEditMinValue4_20, ui->lineEditMaxValue4_20};
    for (QLineEdit *edit : edits) {
        // An unbound or untouched edit loses any bad mark and adds nothing.
        if (!edit->property("ParamId").isValid() || !edited(edit)) {
            markBad(edit, false);
            continue;
        }
        QVariant value;
        const bool ok = optionFromText(edit, edit->text(), &value);
        markBad(edit, !ok);
        if (!ok) {
            valid = false;
            continue;
        }
        updateOptionsParam(changed, edit, value);
    }
    // With nothing selected, currentData is invalid and updateOptionsParam skips the combo.
    updateOptionsParam(changed, ui->comboBoxNameValue4_20, ui->comboBoxNameValue4_20->currentData());
    return valid;
}

// The typed text as a value of the edit's option: a float for a float
// option; for an integer one a whole number of 32 bits that every box
// bound to the same option can hold.
bool DialogOptions::optionFromText(QWidget *edit, const QString &text, QVariant *value) const
{
    // The option type comes from the list by the edit's bound id; type 1 means float.
    const qint64 id = edit->property("ParamId").toLongLong();
    if (optionsList->value(id).type == 1) {
        float number = 0;
        if (!parseNumber(text, &number))
            return false;
        *value = QVariant(number);
        return true;
    }
    bool ok = false;
    // An integer is read in base 10; "0x10" and "2.0" are both refused.
    const int number = text.trimmed().toInt(&ok, 10);
    if (!ok)
        return false;
    for (QSpinBox *spin : optionSpins()) {
        const QVariant bound = spin->property("ParamId");
        // Each spin bound to the same id sets the range, with m_formMinimum taking the place of
        // the spin's minimum when it holds one.
        if (bound.isValid() && bound.toLongLong() == id
            && (number < m_formMinimum.value(spin, spin->minimum()) || number > spin->maximum()))
            return false;
    }
    *value = QVariant(number);
    return true;
}

// Adds one widget's value when the widget is bound to a listed option, the value is valid and the
// widget was edited.
void DialogOptions::updateOptionsParam(QMap<qint64, QVariant> &changed, QWidget *widget, const QVariant &value)
{
    const QVariant id = widget->property("ParamId");
    if (!id.isValid() || !value.isValid() || !edited(widget))
        return;
    if (!optionsList->contains(id.toLongLong()))
        return;
    // A later widget bound to the same option wins.
    changed.insert(id.toLongLong(), value);
    m_optionSources.insert(id.toLongLong(), widget);
}
