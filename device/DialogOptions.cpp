/*
 * Loads the options dialog's parts from the instrument and writes them back in steps. Parts are
 * limits, settings, ports, address, options and register map. Each request goes out through
 * sendRequest with reqId and the awaited kind in m_pending. responseHandler takes only the answer
 * whose id matches, clears both, and dispatches by kind. A new identification, a lost link or lost
 * write rights drop or block the data through flags (m_linkLost, m_stale, m_writeAllowed,
 * m_saveAt, m_loading). canSave combines these flags for the OK button, and refreshMessage turns
 * them into one message line. Values a box cannot show are kept raw beside the widget so they read
 * back unchanged.
 */
#include "DialogOptions.h"

#include "device/InstantList.h"
#include "device/OptionsList.h"
#include "device/SettingsList.h"
#include "link/MbPelkPdu.h"
#include "link/Worker.h"
#include "ui_DialogOptions.h"

#include <cmath>

namespace {

// Background for the register-map cells that markBadCell flags.
const QColor BadCellColor(255, 200, 200);
// Marks a combo entry that names a loaded value the list lacks.
constexpr int RawEntryRole = Qt::UserRole + 1;

} // namespace

DialogOptions::DialogOptions(InstantList *instants, ModesList *modes, OptionsList *options, SettingsList *settings,
                             QWidget *parent)
    : QDialog(parent),
      ui(new Ui_DialogOptions),
      modesList(modes),
      instantList(instants),
      optionsList(options),
      settingsList(settings)
{
    // Baud text for each code from -7 to 5, with 0 standing for 4800.
    baudRates = {
        {-7, QStringLiteral("150")},   {-6, QStringLiteral("200")},   {-5, QStringLiteral("300")},
        {-4, QStringLiteral("600")},   {-3, QStringLiteral("1200")},  {-2, QStringLiteral("1800")},
        {-1, QStringLiteral("2400")},  {0, QStringLiteral("4800")},   {1, QStringLiteral("9600")},
        {2, QStringLiteral("19200")},  {3, QStringLiteral("38400")},  {4, QStringLiteral("57600")},
        {5, QStringLiteral("115200")},
    };
    ui->setupUi(this);
    ui->mainTabWidget->setCurrentWidget(ui->tabGeneral);
    // A value a box cannot hold is shown just below the form's range.
    for (QSpinBox *spin : findChildren<QSpinBox *>())
        m_formMinimum.insert(spin, spin->minimum());
    // An entry that names a loaded value the list lacks is wider than the
    // list's own: such a combo sizes to its contents (addRawEntry).
    for (QComboBox *combo : rawEntryCombos())
        combo->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    // An empty list hides the message label.
    setMessage({});
    // Nothing to write until a load has ended.
    ui->pushButtonOk->setEnabled(false);
    // Answers reach responseHandler through the dialog's own onResponse signal, and the id filter
    // happens there.
    connect(this, &DialogOptions::onResponse, this, &DialogOptions::responseHandler);
    connect(ui->tableWidgetModbus, &QTableWidget::cellChanged, this, &DialogOptions::onModbusTableEdited);
    connect(optionsList, &OptionsList::loaded, this, &DialogOptions::onListLoaded);
    connect(settingsList, &SettingsList::loaded, this, &DialogOptions::onListLoaded);
}

DialogOptions::~DialogOptions()
{
    // Stops any fresh read before the form is deleted.
    stopFreshRead();
    delete ui;
}

// A running save keeps its outcome text, which it sets when it ends; otherwise the old outcome is
// cleared before the reload.
void DialogOptions::reInit()
{
    // A save still running will say what it came to.
    if (m_saveAt < 0)
        m_saveOutcome.clear();
    reload();
}

// Three cases. With the link lost, the dialog is only blanked if no load has run yet. While a save
// runs, the load waits until the save ends. Otherwise a load starts.
void DialogOptions::reload()
{
    if (m_linkLost) {
        // What a load read now could be another instrument's: the next
        // identification drops the dialog's data, and a login loads it.
        if (!m_loadRan) {
            setPartEnabled(AllParts, false);
            blankPart(AllParts);
        }
        refreshMessage();
        updateOk();
        return;
    }
    if (m_saveAt >= 0) {
        // The answers of the save still go to the lists; the widgets are
        // built from them once it has ended.
        m_reloadAfterSave = true;
        updateOk();
        refreshMessage();
        return;
    }
    startLoad();
}

// Zeroing reqId makes any late answer fail the id check in responseHandler. A running save is
// interrupted and its outcome kept for the message; then every part is dropped.
void DialogOptions::instrumentChanged()
{
    m_linkLost = false;
    // An answer to a request sent before is the earlier instrument's.
    reqId = 0;
    m_pending = Pending::None;
    m_loading = false;
    const QString why =
        tr("Прибор опознан заново: данные окна прочитаны при прежнем подключении и не будут записаны.");
    // The request in flight may have been carried out: the window reads the
    // lists again at every identification.
    if (m_saveAt >= 0)
        m_saveOutcome = interruptSave(tr("Запись прервана."));
    dropState(why);
}

// Unlike instrumentChanged, this leaves the widgets' contents as they are; only the message, the
// progress bar and OK change.
void DialogOptions::linkLost()
{
    m_linkLost = true;
    // No answer on this link is taken any more: it may never come, and
    // what comes once the link is back may be another instrument's.
    reqId = 0;
    m_pending = Pending::None;
    m_loading = false;
    m_reloadAfterSave = false;
    // The identification reads the lists again, and the next opening reads
    // everything anew.
    if (m_saveAt >= 0)
        m_saveOutcome = interruptSave(tr("Запись прервана: связь с прибором потеряна."));
    ui->progressBar->hide();
    refreshMessage();
    updateOk();
}

// Granting rights reloads a dropped dialog only when it is visible and no save runs. Revoking them
// during a save sets m_stopSaveAfterPending instead of forgetting the request in flight; outside a
// save the request is forgotten at once. In both cases the data is then dropped.
void DialogOptions::setWriteAllowed(bool allowed)
{
    m_writeAllowed = allowed;
    if (allowed) {
        if (m_stale && isVisible() && m_saveAt < 0)
            reload();
        updateOk();
        return;
    }
    // A dialog that is already stale keeps the reason it was dropped for.
    if (m_stale) {
        // Dropped already; its reason stands.
        updateOk();
        return;
    }
    if (m_saveAt >= 0) {
        m_stopSaveAfterPending = true;
    } else {
        reqId = 0;
        m_pending = Pending::None;
        m_loading = false;
    }
    dropState(tr("Права на изменение параметров сняты: ничего не записать."));
}

// Clears which parts loaded (m_loaded), then disables and blanks every part. The progress bar
// stays up while a save runs.
void DialogOptions::dropState(const QString &why)
{
    m_stale = true;
    m_reloadAfterSave = false;
    m_loaded = 0;
    m_dropReason = why + QLatin1Char(' ')
        + tr("Получите доступ к настройкам снова, и окно загрузится заново.");
    setPartEnabled(AllParts, false);
    blankPart(AllParts);
    if (m_saveAt < 0)
        ui->progressBar->hide();
    setMessage({m_dropReason, m_saveOutcome});
    updateOk();
}

// OK needs a finished load with no load, save or deferred reload pending, data not dropped, write
// rights and a live link.
bool DialogOptions::canSave() const
{
    return m_loadRan && !m_loading && m_saveAt < 0 && !m_reloadAfterSave && !m_stale && m_writeAllowed
        && !m_linkLost;
}

void DialogOptions::updateOk()
{
    ui->pushButtonOk->setEnabled(canSave());
}

// Scales step to the bar's range with integer arithmetic; for example, step 3 of progressSteps 6
// on a bar with maximum 100 shows 50.
void DialogOptions::setProgressBarValue(int step)
{
    progressValue = step;
    ui->progressBar->setValue(step * ui->progressBar->maximum() / progressSteps);
}

// m_pending records what the answer to this request is for, and responseHandler reads it back.
void DialogOptions::send(Pending pending, const QModbusRequest &request)
{
    m_pending = pending;
    emit sendRequest(request, &reqId);
}

void DialogOptions::responseHandler(qulonglong id, QString err, ModbusPelkPdu *pPelkPdu)
{
    // Id 0 means nothing is awaited, so answers after a reset are dropped; any other mismatch is
    // an earlier request's answer.
    if (id == 0 || id != reqId)
        return;
    reqId = 0;
    const Pending pending = m_pending;
    m_pending = Pending::None;
    // No error and no PDU still counts as a failure, with its own message.
    if (err.isEmpty() && !pPelkPdu)
        err = tr("Прибор не прислал ответа.");
    if (!err.isEmpty()) {
        // What Worker::notCarriedOut says about err goes on to failChain.
        failChain(pending, err, Worker::notCarriedOut(err));
        return;
    }
    switch (pending) {
    case Pending::Uarts:
        onGetUartsResponse(pPelkPdu);
        break;
    case Pending::AdresIP:
        onGetAdresIPResponse(pPelkPdu);
        break;
    case Pending::Instants:
        onGetInstantsResponse(pPelkPdu);
        break;
    case Pending::ModbusStruct:
        onGetModbusStructResponse(pPelkPdu);
        break;
    case Pending::ModbusTable:
        onGetModbusResponse(pPelkPdu);
        break;
    case Pending::Save:
        nextSaveStep(pPelkPdu);
        break;
    case Pending::Fresh:
        onFreshAnswer(pPelkPdu);
        break;
    // An answer nobody awaited only hides the progress bar.
    case Pending::None:
        ui->progressBar->hide();
        break;
    }
}

// A failed save step ends the save at m_saveAt, passing the negation of notCarriedOut. A failed
// fresh read before a save names the part of the current step, or an empty name when m_saveAt is
// out of range. Any other failure ends the load. Every path also reports err to the status line
// and through onLoad.
void DialogOptions::failChain(Pending pending, const QString &err, bool notCarriedOut)
{
    if (pending == Pending::Save) {
        endSave(tr("Запись остановлена: %1").arg(err), m_saveAt, !notCarriedOut);
    } else if (pending == Pending::Fresh) {
        const Part part = m_saveAt >= 0 && m_saveAt < m_saveSteps.size() ? m_saveSteps.at(m_saveAt).part : AllParts;
        endSave(tr("Запись остановлена: не удалось перед записью прочитать с прибора %1: %2")
                    .arg(partName(part), err),
                m_saveAt, false);
    } else {
        endLoad(err);
    }
    emit sendToStatusLine(err);
    emit onLoad(err);
}

QString DialogOptions::answerError(const QString &err) const
{
    return tr("Ответ прибора не разобран: %1").arg(err);
}

// Combos that may get an extra entry for a loaded value missing from their list.
QList<QComboBox *> DialogOptions::rawEntryCombos() const
{
    return {ui->comboBoxBaudRate0, ui->comboBoxBaudRate1, ui->comboBoxBaudRate2, ui->comboBoxBaudRate3,
            ui->comboBoxStartRegime, ui->comboBoxLanguage, ui->comboBoxNameValue4_20};
}

QList<QSpinBox *> DialogOptions::optionSpins() const
{
    return {ui->spinBoxAnalyzesBetweenCalibrations, ui->spinBoxAnalysisPeriod, ui->spinBoxCalibrHour,
            ui->spinBoxCalibrPeriod,                ui->spinBoxPurgingTimeCh1, ui->spinBoxPurgingTimeCh2,
            ui->spinBoxPurgingTimeCalibr,           ui->spinBoxOutValveOffDelay};
}

// Every widget that an option can be bound to, the channel boxes with them.
QList<QWidget *> DialogOptions::boundWidgets() const
{
    QList<QWidget *> widgets;
    for (QSpinBox *spin : optionSpins())
        widgets << spin;
    widgets << ui->comboBoxLanguage << ui->checkBoxChannel1 << ui->checkBoxChannel2 << ui->checkBoxChannelCalibr
            << ui->lineEditMinValue4_20 << ui->lineEditMaxValue4_20 << ui->comboBoxNameValue4_20;
    return widgets;
}

// parts is an OR of Part flags; AllParts covers each group.
void DialogOptions::setPartEnabled(int parts, bool enabled)
{
    if (parts & Limits)
        ui->tableWidgetLimits->setEnabled(enabled);
    if (parts & Settings) {
        ui->spinBoxContractHour->setEnabled(enabled);
        ui->comboBoxStartRegime->setEnabled(enabled);
    }
    if (parts & Ports) {
        for (QGroupBox *group : {ui->groupBoxPort0, ui->groupBoxPort1, ui->groupBoxPort2, ui->groupBoxPort3})
            group->setEnabled(enabled);
    }
    if (parts & Address)
        ui->groupBox_2->setEnabled(enabled);
    // Options are enabled one by one, as the load binds them.
    if ((parts & Options) && !enabled) {
        for (QWidget *widget : boundWidgets())
            widget->setEnabled(false);
    }
    if (parts & RegisterMap)
        ui->tableWidgetModbus->setEnabled(enabled);
}

// Blank means a spin box at its dash below range, a combo with no current index, or an empty
// table.
void DialogOptions::blankPart(int parts)
{
    if (parts & Limits) {
        ui->tableWidgetLimits->setRowCount(0);
        m_limitRows.clear();
    }
    if (parts & Settings) {
        blankSpin(ui->spinBoxContractHour);
        ui->comboBoxStartRegime->setCurrentIndex(-1);
    }
    if (parts & Ports) {
        for (QComboBox *combo : {ui->comboBoxBaudRate0, ui->comboBoxBaudRate1, ui->comboBoxBaudRate2,
                                 ui->comboBoxBaudRate3})
            combo->setCurrentIndex(-1);
        for (QSpinBox *spin : {ui->spinBoxSlaveId0, ui->spinBoxSlaveId1, ui->spinBoxSlaveId2, ui->spinBoxSlaveId3})
            blankSpin(spin);
    }
    if (parts & Address) {
        for (QSpinBox *spin : {ui->spinBoxIPAddress0, ui->spinBoxIPAddress1, ui->spinBoxIPAddress2,
                               ui->spinBoxIPAddress3, ui->spinBoxIPMask0, ui->spinBoxIPMask1, ui->spinBoxIPMask2,
                               ui->spinBoxIPMask3, ui->spinBoxSlaveIdIP})
            blankSpin(spin);
    }
    if (parts & Options) {
        for (QSpinBox *spin : optionSpins())
            blankSpin(spin);
        ui->comboBoxLanguage->setCurrentIndex(-1);
        ui->comboBoxNameValue4_20->setCurrentIndex(-1);
        ui->lineEditMinValue4_20->clear();
        ui->lineEditMaxValue4_20->clear();
        // Neither on nor off: the load sets them two-state again.
        for (QCheckBox *box : {ui->checkBoxChannel1, ui->checkBoxChannel2, ui->checkBoxChannel3,
                               ui->checkBoxChannelCalibr})
            box->setCheckState(Qt::PartiallyChecked);
    }
    if (parts & RegisterMap) {
        // Set around the clear so that onModbusTableEdited, which cellChanged feeds, can tell the
        // cleared rows from user edits.
        m_fillingTable = true;
        ui->tableWidgetModbus->setRowCount(0);
        m_fillingTable = false;
    }
}

// AllParts, or any mix of flags, has no name and gives an empty string.
QString DialogOptions::partName(Part part) const
{
    switch (part) {
    case Limits:
        return tr("критерии нормы");
    case Settings:
        return tr("контрактный час и режим при включении");
    case Ports:
        return tr("порты");
    case Address:
        return tr("адрес TCP/IP");
    case Options:
        return tr("параметры прибора");
    case RegisterMap:
        return tr("регистры Modbus");
    case AllParts:
        break;
    }
    return QString();
}

QString DialogOptions::linkLostText() const
{
    return tr("Нет связи с опознанным прибором: ничего не будет записано, пока прибор не опознан заново.");
}

// Only after a finished, current load: it lists each part whose bit is missing from m_loaded, and
// is empty when all of them loaded.
QString DialogOptions::notLoadedText() const
{
    if (!m_loadRan || m_loading || m_stale || m_linkLost)
        return QString();
    QStringList names;
    for (Part part : {Limits, Settings, Ports, Address, Options, RegisterMap}) {
        if (!(m_loaded & part))
            names << partName(part);
    }
    if (names.isEmpty())
        return QString();
    return tr("Не загружено с прибора, не изменить и не записать: %1.").arg(names.join(QStringLiteral(", ")));
}

// Blank parts are dropped and the rest joined with spaces; the label hides when none remain.
void DialogOptions::setMessage(const QStringList &parts)
{
    QStringList texts;
    for (const QString &part : parts) {
        if (!part.trimmed().isEmpty())
            texts << part.trimmed();
    }
    ui->labelMessage->setText(texts.join(QLatin1Char(' ')));
    ui->labelMessage->setVisible(!texts.isEmpty());
}

// Priority goes from link lost, to dropped, to save running, to idle; only the first matching
// state's text is shown.
void DialogOptions::refreshMessage()
{
    if (m_linkLost)
        setMessage({linkLostText(), m_saveOutcome});
    else if (m_stale)
        setMessage({m_dropReason, m_saveOutcome});
    else if (m_saveAt >= 0)
        // No earlier outcome while this save runs: it no longer holds.
        setMessage({m_reloadAfterSave ? tr("Идёт запись в прибор: окно загрузится, когда она закончится.")
                                      : tr("Идёт запись в прибор…"),
                    m_loadError, notLoadedText()});
    else
        setMessage({m_saveOutcome, m_loadError, notLoadedText()});
}

void DialogOptions::showInSpin(QSpinBox *spin, const QVariant &value)
{
    const int minimum = m_formMinimum.value(spin, spin->minimum());
    spin->setSpecialValueText(QString());
    spin->setMinimum(minimum);
    m_rawValue.remove(spin);
    bool ok = false;
    const double number = value.toDouble(&ok);
    if (ok && std::isfinite(number) && number == std::floor(number) && number >= minimum
        && number <= spin->maximum()) {
        spin->setValue(int(number));
        return;
    }
    // Just below the range, named by its own text: no real entry stands
    // for it, and stepping back to it means the loaded value again.
    m_rawValue.insert(spin, value);
    spin->setMinimum(minimum - 1);
    spin->setSpecialValueText(numberText(value));
    spin->setValue(minimum - 1);
}

// Uses the same slot below range as a raw value, but with a dash and no raw entry, so spinValue
// then returns minimum - 1.
void DialogOptions::blankSpin(QSpinBox *spin)
{
    const int minimum = m_formMinimum.value(spin, spin->minimum());
    m_rawValue.remove(spin);
    spin->setMinimum(minimum - 1);
    spin->setSpecialValueText(QStringLiteral("—"));
    spin->setValue(minimum - 1);
}

// The raw value counts only while the box sits at its lowest slot; once the user steps up, the
// shown number wins.
QVariant DialogOptions::spinValue(QSpinBox *spin) const
{
    const auto raw = m_rawValue.constFind(spin);
    if (raw != m_rawValue.constEnd() && spin->value() == spin->minimum())
        return *raw;
    return spin->value();
}

// The entry is tagged with RawEntryRole so removeRawEntries can find it, and it becomes the
// current entry.
void DialogOptions::addRawEntry(QComboBox *combo, const QString &text, const QVariant &value)
{
    combo->addItem(tr("%1 (нет в списке)").arg(text), value);
    combo->setItemData(combo->count() - 1, true, RawEntryRole);
    combo->setCurrentIndex(combo->count() - 1);
    // The layout may squeeze a combo below its contents; not this entry.
    combo->setMinimumWidth(combo->sizeHint().width());
}

void DialogOptions::removeRawEntries(QComboBox *combo)
{
    // Walks backwards so that removals do not shift the indices still to visit.
    for (int i = combo->count() - 1; i >= 0; --i) {
        if (combo->itemData(i, RawEntryRole).toBool())
            combo->removeItem(i);
    }
}

// A number as short as it can be written and still read back the same.
QString DialogOptions::numberText(const QVariant &value) const
{
    // Values that are not floating point use their plain text. Floats try 6 to 9 significant
    // digits and doubles 6 to 17, taking the first text that reads back equal; for example, the
    // double 0.1 gives "0.1" at 6. If none matches, the text with the most digits stays.
    const int type = value.userType();
    if (type != QMetaType::Float && type != QMetaType::Double)
        return value.toString();
    const double number = value.toDouble();
    if (!std::isfinite(number))
        return QString::number(number);
    const int most = type == QMetaType::Float ? 9 : 17;
    QString text;
    for (int digits = 6; digits <= most; ++digits) {
        text = QString::number(number, 'g', digits);
        if (type == QMetaType::Float ? text.toFloat() == float(number) : text.toDouble() == number)
            break;
    }
    return text;
}

// Combos compare by index, not by text. Other widget types give an invalid QVariant, which always
// equals the remembered one.
QVariant DialogOptions::shownValue(QWidget *widget) const
{
    if (auto *spin = qobject_cast<QSpinBox *>(widget))
        return spin->value();
    if (auto *combo = qobject_cast<QComboBox *>(widget))
        return combo->currentIndex();
    if (auto *box = qobject_cast<QCheckBox *>(widget))
        return box->isChecked();
    if (auto *edit = qobject_cast<QLineEdit *>(widget))
        return edit->text();
    return QVariant();
}

void DialogOptions::remember(QWidget *widget)
{
    m_shown[widget] = shownValue(widget);
}

// A widget that was never remembered counts as unedited.
bool DialogOptions::edited(QWidget *widget) const
{
    const auto it = m_shown.constFind(widget);
    return it != m_shown.constEnd() && *it != shownValue(widget);
}

void DialogOptions::markBad(QWidget *widget, bool bad)
{
    // Only line edits get a colour; other widgets are left as they are.
    if (!qobject_cast<QLineEdit *>(widget))
        return;
    widget->setStyleSheet(bad ? QStringLiteral("QLineEdit { background-color: #ffc8c8; }") : QString());
}

void DialogOptions::markBadCell(QTableWidget *table, int row, int column, bool bad)
{
    QTableWidgetItem *item = table->item(row, column);
    if (!item)
        return;
    // Saves and restores m_fillingTable, so a call made during a fill keeps it set and the colour
    // change is not taken as an edit.
    const bool filling = m_fillingTable;
    m_fillingTable = true;
    item->setData(Qt::BackgroundRole, bad ? QVariant(BadCellColor) : QVariant());
    m_fillingTable = filling;
}

void DialogOptions::on_comboBoxNameValue4_20_currentIndexChanged(int index)
{
    // At index 0 the first field is labelled as a set current in mA and the second field is
    // hidden; other indices label the first as the parameter value for 4 mA.
    const bool manual = index == 0;
    ui->labelMinValue4_20->setText(manual ? tr("Заданное значение тока (мА):") : tr("Значение параметра для 4 мА:"));
    ui->labelMaxValue4_20->setVisible(!manual);
    ui->lineEditMaxValue4_20->setVisible(!manual);
}

void DialogOptions::on_pushButtonCancel_clicked()
{
    // Cancel only hides the dialog; its state stays for the next opening.
    hide();
}

void DialogOptions::on_pushButtonOk_clicked()
{
    // The save runs through nextSaveStep, the same handler that takes each save answer; here it is
    // given no answer.
    nextSaveStep(nullptr);
}
