// The options dialog's load chain: the settings and options lists read
// again, then ports, network address, the instant list (limits), register
// descriptions and register map from the instrument, each step sent by the
// answer of the one before.
#include "DialogOptions.h"

#include "device/OptionsDialogValues.h"
#include "device/ModesList.h"
#include "device/OptionsList.h"
#include "device/SettingsList.h"
#include "link/MbPelkPdu.h"
#include "ui_DialogOptions.h"

#include <QAction>
#include <QApplication>
#include <QDebug>
#include <QHeaderView>

#include <climits>
#include <cmath>

using namespace OptionsDialogValues;

namespace {

// The value as a whole number, when it is one.
bool wholeNumber(const QVariant &value, qint64 *number)
{
    // The value is read through double, so the string "12" and the double 12.0 both count as 12.
    // On any false return, *number keeps whatever the caller put there.
    bool ok = false;
    const double real = value.toDouble(&ok);
    // The 9e15 bound stays below 2^53, where every whole double is exact, so the cast below
    // neither rounds nor overflows. NaN, infinity and 2.5 are all refused.
    if (!ok || !std::isfinite(real) || real != std::floor(real) || std::fabs(real) > 9.0e15)
        return false;
    *number = qint64(real);
    return true;
}

} // namespace

// Resets all per-load state, then sends only the first request of the chain. Each response handler
// sends the next one, so the reads arrive in the order ports, address, instants, register
// descriptions, register map. Any handler can instead stop the chain through failChain.
void DialogOptions::startLoad()
{
    // Without a DeviceType property, deviceType becomes -1 and takes the default branch below.
    const QVariant type = qApp->property("DeviceType");
    deviceType = type.isValid() ? type.toInt() : -1;
    QTabWidget *tabs = ui->tabWidgetProperties;
    const int microflowTab = tabs->indexOf(ui->tabMicroflow);
    const int screenTab = tabs->indexOf(ui->tabScreen);
    const int channelsTab = tabs->indexOf(ui->tabChannels);
    bool channels = true;
    // The device type decides whether the microflow tab, the screen tab, the Pleko frame and the
    // channels tab are visible. Type 2 does not touch the screen tab's visibility.
    switch (deviceType) {
    case 0:
        tabs->setTabVisible(microflowTab, true);
        tabs->setTabVisible(screenTab, false);
        channels = false;
        ui->frame_Pleko->setVisible(false);
        break;
    case 2:
        tabs->setTabVisible(microflowTab, false);
        ui->frame_Pleko->setVisible(true);
        break;
    case 3:
        tabs->setTabVisible(microflowTab, false);
        tabs->setTabVisible(screenTab, false);
        channels = false;
        ui->frame_Pleko->setVisible(false);
        break;
    default:
        tabs->setTabVisible(microflowTab, false);
        tabs->setTabVisible(screenTab, false);
        ui->frame_Pleko->setVisible(false);
        break;
    }
    // By its tab: the page itself is shown and hidden by the tab widget, and
    // showing it by hand would lay it over the current page.
    tabs->setTabVisible(channelsTab, channels);

    // Version and sub-version are packed into one number, with the version in the high 16 bits.
    // Version 2, sub-version 7 gives 0x20007, the threshold that fillBaudRates compares against.
    const quint32 ver = qApp->property("DeviceVersion").toUInt() * 65536u
        + qApp->property("DeviceSubVersion").toUInt();

    // The bar counts ten steps. The response handlers move it to 2, 3, 4 and 5 as the chain goes
    // on.
    progressSteps = 10;
    setProgressBarValue(0);
    ui->progressBar->show();

    // m_loadRan lets onListLoaded act at all. m_loading stays true until endLoad. m_loaded starts
    // empty and gains one part bit per read as its answer arrives.
    m_loadRan = true;
    m_loading = true;
    m_stale = false;
    m_reloadAfterSave = false;
    m_stopSaveAfterPending = false;
    m_loaded = 0;
    m_loadError.clear();
    m_shown.clear();
    m_readInstants.clear();
    m_instantsRead = false;
    // The plan of any earlier save is dropped. An m_saveAt of -1 means no save is running.
    m_saveSteps.clear();
    m_saveAt = -1;
    modbusTableChanged = false;
    modbusTable.clear();
    modbusStruct.clear();
    updateOk();
    // The outcome of the last save stays on the message line while the new load runs.
    setMessage({m_saveOutcome});

    // Until this load has read a part, the part takes no edit; the register
    // map of an earlier load is not shown as this one's.
    setPartEnabled(AllParts, false);
    // The baud lists are rebuilt for this version before any port answer selects an entry in them.
    fillBaudRates(ver);
    blankPart(AllParts);

    // Bindings of an earlier load must not carry an edit to another option.
    for (QWidget *widget : boundWidgets()) {
        widget->setProperty("ParamId", QVariant());
        markBad(widget, false);
    }
    // Raw entries that showed unknown values of an earlier load are removed. The combos' minimum
    // widths go back to 0.
    removeRawEntries(ui->comboBoxLanguage);
    for (QComboBox *combo : rawEntryCombos())
        combo->setMinimumWidth(0);

    // Both lists start loading here. When one finishes, onListLoaded fills its part if this load
    // is still the current one.
    readListsAnew();
    // Blank until the settings read just started has come (it may have
    // come within its request).
    fillSettings();
    // First request of the chain; its answer is handled in onGetUartsResponse.
    send(Pending::Uarts, QModbusRequest(MbPelkPdu::toPdu(MbPelkPdu::ReqGetUarts{})));
}

// Starts a fresh load of the settings and options lists. Their results are picked up by
// fillSettings, onLoadGeneral and onListLoaded.
void DialogOptions::readListsAnew()
{
    settingsList->load();
    optionsList->load();
}

// Fills all four port combos with the baudRates entries, each carrying its code as item data.
void DialogOptions::fillBaudRates(quint32 ver)
{
    QComboBox *const combos[] = {ui->comboBoxBaudRate0, ui->comboBoxBaudRate1, ui->comboBoxBaudRate2,
                                 ui->comboBoxBaudRate3};
    for (QComboBox *combo : combos) {
        // Clearing first keeps repeated loads from listing each rate twice.
        combo->clear();
        for (auto it = baudRates.cbegin(); it != baudRates.cend(); ++it) {
            // Negative codes are listed only for versions above 0x20007; version 2, sub-version 8
            // (0x20008) is the first to get them.
            if (it.key() >= 0 || ver > 0x20007)
                combo->addItem(it.value(), QVariant(it.key()));
        }
    }
}

// Rebuilds the limits table from m_readInstants and records in m_limitRows the text and values
// each row started with. startSetLimits compares the table against these records to find what the
// user edited.
void DialogOptions::fillLimits()
{
    QTableWidget *table = ui->tableWidgetLimits;
    table->setRowCount(0);
    // Column 0 holds the id text and stays hidden; columns 1 to 4 show name, low limit, high limit
    // and control.
    table->hideColumn(0);
    table->horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
    table->verticalHeader()->hide();
    m_limitRows.clear();
    setPartEnabled(Limits, true);
    // Limits counts as loaded once the table is built, even when no instant has limits and the
    // table is empty.
    m_loaded |= Limits;
    // Rows in ascending id order, whatever the number of digits.
    for (auto it = m_readInstants.cbegin(); it != m_readInstants.cend(); ++it) {
        const InstantsPage::Record &instant = it.value();
        // An instant with limitFlags 0 gets no row, and m_limitRows is appended only for the rows
        // built. Row n of the table is therefore entry n of m_limitRows.
        if (instant.limitFlags == 0)
            continue;
        const int row = table->rowCount();
        table->insertRow(row);
        // Id 42 shows as 00042. Ids of more than five digits keep all their digits.
        auto *id = new QTableWidgetItem(QStringLiteral("%1").arg(instant.id, 5, 10, QLatin1Char('0')));
        id->setFlags(id->flags() & ~Qt::ItemIsEditable);
        table->setItem(row, 0, id);
        auto *name = new QTableWidgetItem(instant.name);
        name->setFlags(name->flags() & ~Qt::ItemIsEditable);
        table->setItem(row, 1, name);
        // Low and high limits go to columns 2 and 3 as limitText formats them, and these cells
        // stay editable.
        const float limits[] = {instant.lowLimit, instant.highLimit};
        for (int i = 0; i < 2; ++i) {
            auto *cell = new QTableWidgetItem(limitText(limits[i]));
            cell->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
            table->setItem(row, 2 + i, cell);
        }
        auto *control = new QTableWidgetItem(QString());
        // The control cell can only be checked, not typed into.
        control->setFlags((control->flags() | Qt::ItemIsUserCheckable) & ~Qt::ItemIsEditable);
        control->setTextAlignment(Qt::AlignCenter);
        // Flags of 2 or more show as checked. 0x81, which startSetLimits writes for a checked box,
        // shows checked; 0x01 shows unchecked.
        control->setCheckState(instant.limitFlags >= 2 ? Qt::Checked : Qt::Unchecked);
        table->setItem(row, 4, control);

        // The texts are taken back from the cells, so an untouched cell compares equal later. The
        // float limits and flags are kept so that unedited fields go back to the instrument
        // unchanged.
        LimitRow shown;
        shown.id = instant.id;
        shown.low = table->item(row, 2)->text();
        shown.high = table->item(row, 3)->text();
        shown.checked = control->checkState() == Qt::Checked;
        shown.lowLimit = instant.lowLimit;
        shown.highLimit = instant.highLimit;
        shown.flags = instant.limitFlags;
        m_limitRows.append(shown);
    }
}

// Only this instrument's settings are shown: a list whose load is still
// running, or failed, holds none of them (or those of the one before).
void DialogOptions::fillSettings()
{
    // Only a finished load of the list counts; while it runs, or after it failed, the spin is
    // blanked rather than showing older values.
    const bool loaded = settingsList->loadState == LoadState::Done;
    if (loaded) {
        m_contractHour = settingsList->contractHour;
        m_startRegimeId = settingsList->startRegimeId;
        // m_contractHour and m_startRegimeId keep the values as read; startSetSettings sends them
        // back for fields the user did not edit.
        showInSpin(ui->spinBoxContractHour, QVariant(qlonglong(m_contractHour)));
        m_loaded |= Settings;
    } else {
        blankSpin(ui->spinBoxContractHour);
    }
    remember(ui->spinBoxContractHour);
    // fillStartRegime reads the Settings bit, so it must run after the bit is set above.
    fillStartRegime();
    // The part accepts edits only once this load has read it.
    setPartEnabled(Settings, loaded);
}

// Lists every action of modesList, with its Id property as item data (0 when it has none). It
// selects the first action whose id equals m_startRegimeId, but only once Settings is loaded.
void DialogOptions::fillStartRegime()
{
    QComboBox *combo = ui->comboBoxStartRegime;
    combo->clear();
    const bool loaded = m_loaded & Settings;
    int current = -1;
    if (modesList) {
        const QList<QAction *> modes = modesList->actions();
        for (int i = 0; i < modes.size(); ++i) {
            const QVariant property = modes.at(i)->property("Id");
            const qint64 id = property.isValid() ? property.toLongLong() : 0;
            combo->addItem(modes.at(i)->text(), QVariant(qlonglong(id)));
            if (loaded && current < 0 && id == m_startRegimeId)
                current = i;
        }
    }
    // An index of -1 leaves nothing selected: before settings are loaded, or when no mode has the
    // read id.
    combo->setCurrentIndex(current);
    // Example: a startRegimeId of 7 with no mode of Id 7 adds an entry "7" whose data is 7, so the
    // read value still shows and stays selectable.
    if (loaded && current < 0)
        addRawEntry(combo, QString::number(m_startRegimeId), QVariant(qlonglong(m_startRegimeId)));
    remember(combo);
}

// Decodes the port list. A decode error stops the chain with failChain, and no later request is
// sent.
void DialogOptions::onGetUartsResponse(ModbusPelkPdu *pdu)
{
    MbPelkPdu::RespGetUarts answer;
    const QString err = MbPelkPdu::fromPdu(pdu, &answer);
    if (!err.isEmpty()) {
        failChain(Pending::Uarts, answerError(err));
        return;
    }
    // uarts keeps the ports as read; startSetUarts starts from these values and replaces only the
    // edited fields.
    uarts = answer.uarts;
    m_loaded |= Ports;

    QGroupBox *const groups[] = {ui->groupBoxPort0, ui->groupBoxPort1, ui->groupBoxPort2, ui->groupBoxPort3};
    QComboBox *const combos[] = {ui->comboBoxBaudRate0, ui->comboBoxBaudRate1, ui->comboBoxBaudRate2,
                                 ui->comboBoxBaudRate3};
    QSpinBox *const spins[] = {ui->spinBoxSlaveId0, ui->spinBoxSlaveId1, ui->spinBoxSlaveId2, ui->spinBoxSlaveId3};
    // At most four ports are shown. Groups for ports the instrument did not report are hidden, and
    // reported ports beyond the fourth get no group.
    for (int i = 0; i < 4; ++i) {
        if (i >= uarts.size()) {
            groups[i]->hide();
            continue;
        }
        const MbPelkPdu::RespGetUarts::Uart &uart = uarts.at(i);
        groups[i]->show();
        groups[i]->setEnabled(true);
        groups[i]->setTitle(uart.name);
        // showBaud selects the listed rate, or adds a raw entry for an unlisted code.
        showBaud(combos[i], uart.baudCode);
        showInSpin(spins[i], QVariant(int(uart.slaveId)));
        remember(combos[i]);
        remember(spins[i]);
    }
    // Ports are done; the network address is requested next.
    setProgressBarValue(2);
    send(Pending::AdresIP, QModbusRequest(MbPelkPdu::toPdu(MbPelkPdu::ReqGetAdresIP{})));
}

// Returns the rate's text for a known code, else a "code N" text. The range check keeps the int
// cast from changing the value: 4294967296 as int would become 0, a different code.
QString DialogOptions::baudText(qint64 code) const
{
    if (code >= INT_MIN && code <= INT_MAX && baudRates.contains(int(code)))
        return baudRates.value(int(code));
    return tr("код %1").arg(code);
}

// A code the combo does not list shows as itself: no listed rate stands for it.
void DialogOptions::showBaud(QComboBox *combo, qint64 code)
{
    // Raw entries from an earlier showing are removed first, so this call adds at most one.
    removeRawEntries(combo);
    const bool known = code >= INT_MIN && code <= INT_MAX && baudRates.contains(int(code));
    // The entry is found by its rate text, as fillBaudRates added it.
    const int index = known ? combo->findText(baudRates.value(int(code))) : -1;
    if (index >= 0)
        combo->setCurrentIndex(index);
    else
        addRawEntry(combo, baudText(code), QVariant(qlonglong(code)));
}

void DialogOptions::onGetAdresIPResponse(ModbusPelkPdu *pdu)
{
    // Decodes the address answer. A decode error stops the chain here.
    MbPelkPdu::RespGetAdresIP answer;
    const QString err = MbPelkPdu::fromPdu(pdu, &answer);
    if (!err.isEmpty()) {
        failChain(Pending::AdresIP, answerError(err));
        return;
    }
    // m_adresIP keeps the words as read; startSetAdresIP changes only the edited bytes of them.
    m_adresIP = answer;
    m_loaded |= Address;
    QSpinBox *const address[] = {ui->spinBoxIPAddress0, ui->spinBoxIPAddress1, ui->spinBoxIPAddress2,
                                 ui->spinBoxIPAddress3};
    QSpinBox *const mask[] = {ui->spinBoxIPMask0, ui->spinBoxIPMask1, ui->spinBoxIPMask2, ui->spinBoxIPMask3};
    // Each spin also gets an InitValue property equal to the value shown.
    const auto show = [this](QSpinBox *spin, int value) {
        showInSpin(spin, QVariant(value));
        spin->setProperty("InitValue", QVariant(value));
        remember(spin);
    };
    for (int i = 0; i < 4; ++i) {
        // Byte i of each 32-bit word goes to spin i, lowest byte first. An ip of 0x0A00A8C0 shows
        // as 192, 168, 0, 10 in spins 0 to 3.
        show(address[i], int(answer.ip >> (8 * i) & 0xFF));
        show(mask[i], int(answer.mask >> (8 * i) & 0xFF));
    }
    show(ui->spinBoxSlaveIdIP, answer.slaveId);
    setPartEnabled(Address, true);

    setProgressBarValue(3);
    // The page counter starts over before the first instants page is requested.
    m_instantsPage = 0;
    send(Pending::Instants, QModbusRequest(MbPelkPdu::toPdu(MbPelkPdu::ReqGetInstants{})));
}

// Decodes one page into the map keyed by id, with a later record replacing an earlier one of the
// same id, and sets *more. When more pages remain, it advances *page, or returns an error text. An
// empty string means the page was taken.
QString DialogOptions::takeInstantsPage(ModbusPelkPdu *pdu, QMap<qint64, InstantsPage::Record> *into, quint8 *page,
                                        bool *more)
{
    InstantsPage answer;
    const QString err = InstantsPage::decode(pdu, &answer);
    if (!err.isEmpty())
        return answerError(err);
    // added counts only ids not yet in the map, so a repeated page adds 0.
    int added = 0;
    for (const InstantsPage::Record &record : qAsConst(answer.records)) {
        if (!into->contains(record.id))
            ++added;
        into->insert(record.id, record);
    }
    *more = answer.more;
    if (!answer.more)
        return QString();
    // A page that brings nothing new, or one past the last page number,
    // would never end the list.
    if (added == 0 || *page == 255)
        return tr("Критерии нормы не загружены: список текущих значений не кончается.");
    // The page number rises only after the checks; 255 is refused above because a quint8 would
    // wrap to 0.
    ++*page;
    return QString();
}

void DialogOptions::onGetInstantsResponse(ModbusPelkPdu *pdu)
{
    // A decode error and an endless list both end the chain with the returned text.
    bool more = false;
    const QString err = takeInstantsPage(pdu, &m_readInstants, &m_instantsPage, &more);
    if (!err.isEmpty()) {
        failChain(Pending::Instants, err);
        return;
    }
    // The next page is requested with the number that takeInstantsPage advanced.
    if (more) {
        MbPelkPdu::ReqGetInstants request;
        request.page = m_instantsPage;
        send(Pending::Instants, QModbusRequest(MbPelkPdu::toPdu(request)));
        return;
    }
    // m_instantsRead lets onLoadGeneral bind the options, here or later from onListLoaded.
    m_instantsRead = true;
    // Limits come first, then options (the 4-20 mA combo lists the instants just read), then the
    // register descriptions.
    fillLimits();
    onLoadGeneral();
    requestModbusStruct();
}

// Starts reading the register descriptions from page 0 with lastId 0. Each later page carries the
// last id of the page before. Both register maps are emptied, so nothing of an earlier read mixes
// in.
void DialogOptions::requestModbusStruct()
{
    modbusTable.clear();
    modbusStruct.clear();
    m_structPage = 0;
    MbPelkPdu::ReqGetModbusStruct request;
    request.page = 0;
    request.lastId = 0;
    send(Pending::ModbusStruct, QModbusRequest(MbPelkPdu::toPdu(request)));
}

// Binds the general options to their widgets and shows their values, then fills the 4-20 mA tab.
// The part is disabled first, so it stays disabled whenever one of the two conditions below is
// still unmet.
void DialogOptions::onLoadGeneral()
{
    setPartEnabled(Options, false);
    // Only a read that this load started holds the instrument's options
    // now. The 4-20 mA output names an instant of the list this load read.
    if (optionsList->loadState != LoadState::Done || !m_instantsRead)
        return;
    m_loaded |= Options;

    // Option ids mapped to their spin boxes. Ids not listed here, other than 20 and 55, are
    // skipped.
    const QHash<qint64, QSpinBox *> spins = {
        {10, ui->spinBoxAnalyzesBetweenCalibrations}, {11, ui->spinBoxAnalysisPeriod},
        {12, ui->spinBoxCalibrHour},                  {13, ui->spinBoxCalibrPeriod},
        {23, ui->spinBoxPurgingTimeCh1},              {24, ui->spinBoxPurgingTimeCh2},
        {25, ui->spinBoxPurgingTimeCalibr},           {26, ui->spinBoxOutValveOffDelay},
    };
    for (auto it = optionsList->cbegin(); it != optionsList->cend(); ++it) {
        const OptionsParam &option = it.value();
        // Only options of the general group are handled here.
        if (!isGeneralGroup(option.group))
            continue;
        QWidget *widget = nullptr;
        if (QSpinBox *spin = spins.value(option.id)) {
            widget = spin;
        } else if (option.id == 20) {
            // Example: a value of 0x16 sets bits 1, 2 and 4, which checks channel 1, channel 2 and
            // calibration and leaves channel 3 unchecked.
            const int value = option.value.toInt();
            // Channel 3 stays as the form has it.
            QCheckBox *const boxes[] = {ui->checkBoxChannel1, ui->checkBoxChannel2, ui->checkBoxChannel3,
                                        ui->checkBoxChannelCalibr};
            for (int bit = 1; bit <= 4; ++bit) {
                // With tristate off, each box takes only checked or unchecked.
                boxes[bit - 1]->setTristate(false);
                boxes[bit - 1]->setChecked(value & (1 << bit));
                remember(boxes[bit - 1]);
            }
            for (QCheckBox *box : {ui->checkBoxChannel1, ui->checkBoxChannel2, ui->checkBoxChannelCalibr})
                box->setEnabled(true);
            // Only checkBoxChannel1 carries option 20's id. updateOptionsParams reads it from
            // there for all four boxes.
            ui->checkBoxChannel1->setProperty("ParamId", QVariant(qlonglong(option.id)));
            continue;
        } else if (option.id == 55) {
            widget = ui->comboBoxLanguage;
        } else {
            continue;
        }
        // Each bound widget shows the value, accepts edits, and carries the option id that
        // updateOptionsParams collects edits by.
        showOptionValue(widget, option.value);
        widget->setEnabled(true);
        widget->setProperty("ParamId", QVariant(qlonglong(option.id)));
        remember(widget);
    }
    onLoad_4_20();
}

// Shows the 4-20 mA tab only when option 14 is in the list, binding its two scale edits and the
// output combo.
void DialogOptions::onLoad_4_20()
{
    QTabWidget *tabs = ui->tabWidgetProperties;
    const int tab = tabs->indexOf(ui->tab4_20);
    if (!optionsList->contains(14)) {
        tabs->setTabVisible(tab, false);
        return;
    }
    tabs->setTabVisible(tab, true);

    // For type 0, ids 12 and 13 are the same ones bound to spinBoxCalibrHour and
    // spinBoxCalibrPeriod, so two widgets then carry one option. optionFromText checks the spin's
    // range, and updateOptionsParam lets the later widget win.
    const qint64 scaleIds[] = {deviceType == 0 ? 12 : 15, deviceType == 0 ? 13 : 16};
    QLineEdit *const edits[] = {ui->lineEditMinValue4_20, ui->lineEditMaxValue4_20};
    for (int i = 0; i < 2; ++i) {
        // A scale option missing from the list leaves its edit unbound; updateOptionsParams then
        // skips it.
        if (!optionsList->contains(scaleIds[i]))
            continue;
        showOptionValue(edits[i], optionsList->value(scaleIds[i]).value);
        edits[i]->setProperty("ParamId", QVariant(qlonglong(scaleIds[i])));
        edits[i]->setEnabled(true);
        remember(edits[i]);
    }

    QComboBox *combo = ui->comboBoxNameValue4_20;
    combo->clear();
    // Entry 0 carries data 0. Every instant read by this load follows in id order, each carrying
    // its id.
    combo->addItem(tr("Задать ток вручную"), QVariant(qulonglong(0)));
    combo->setProperty("ParamId", QVariant(qlonglong(14)));
    for (auto it = m_readInstants.cbegin(); it != m_readInstants.cend(); ++it)
        combo->addItem(it.value().name, QVariant(qulonglong(it.value().id)));
    // Selects the entry whose data matches option 14, or adds a raw entry for the value.
    showOptionValue(combo, optionsList->value(14).value);
    combo->setEnabled(true);
    remember(combo);
}

// A value a widget has no entry for shows as itself and stands for itself.
void DialogOptions::showOptionValue(QWidget *widget, const QVariant &value)
{
    // Spins go through showInSpin, and line edits through numberText. Combos are matched by index
    // (language) or by item data (4-20 mA output); any other widget is left as it is.
    if (auto *spin = qobject_cast<QSpinBox *>(widget)) {
        showInSpin(spin, value);
        return;
    }
    if (auto *edit = qobject_cast<QLineEdit *>(widget)) {
        edit->setText(numberText(value));
        return;
    }
    auto *combo = qobject_cast<QComboBox *>(widget);
    if (!combo)
        return;
    removeRawEntries(combo);
    // When the value is not whole, no index or id can match it, and it falls through to a raw
    // entry.
    qint64 number = -1;
    const bool whole = wholeNumber(value, &number);
    // Example: 1 selects the second language. A value of 5 with two entries adds a raw entry "5".
    if (combo == ui->comboBoxLanguage) {
        // The language is the entry's place in the list.
        if (whole && number >= 0 && number < combo->count())
            combo->setCurrentIndex(int(number));
        else
            addRawEntry(combo, numberText(value), value);
        return;
    }
    // The 4-20 mA output: the manual current (0) or an instant by its id.
    for (int i = 0; whole && i < combo->count(); ++i) {
        // Item data is compared as qint64, so the manual entry's 0 matches a value of 0.
        if (qint64(combo->itemData(i).toULongLong()) == number) {
            combo->setCurrentIndex(i);
            return;
        }
    }
    // An unmatched value shows as its own text and keeps the value as data, so it can go back
    // unchanged.
    addRawEntry(combo, numberText(value), value);
}

// Merges one page of register descriptions into modbusStruct by id. When the list ends, it starts
// reading the register map from page 0.
void DialogOptions::onGetModbusStructResponse(ModbusPelkPdu *pdu)
{
    MbPelkPdu::RespGetModbusStruct answer;
    const QString err = MbPelkPdu::fromPdu(pdu, &answer);
    if (!err.isEmpty()) {
        failChain(Pending::ModbusStruct, answerError(err));
        return;
    }
    int added = 0;
    for (const ModbusParamDescription &description : qAsConst(answer.descriptions)) {
        if (!modbusStruct.contains(description.id))
            ++added;
        modbusStruct.insert(description.id, description);
    }
    // The bar moves to 4 on every description page.
    setProgressBarValue(4);
    if (answer.more) {
        // A page that brings nothing new, or one past the last page number,
        // would never end the list.
        if (added == 0 || m_structPage == 255) {
            // A failure stops the chain; modbusStruct keeps the pages read so far.
            failChain(Pending::ModbusStruct, tr("Описания регистров Modbus не загружены: список не кончается."));
            return;
        }
        MbPelkPdu::ReqGetModbusStruct request;
        // The page number is raised before sending; the 255 check above keeps it from wrapping.
        request.page = ++m_structPage;
        // added is above zero here, so descriptions is not empty and lastKey has a value.
        request.lastId = answer.descriptions.lastKey();
        send(Pending::ModbusStruct, QModbusRequest(MbPelkPdu::toPdu(request)));
        return;
    }
    qDebug() << "Modbus Struct loaded";
    // The map is emptied once more before its first page, so only pages of this read end up in it.
    modbusTable.clear();
    m_tablePage = 0;
    MbPelkPdu::ReqGetModbusTable request;
    request.page = 0;
    send(Pending::ModbusTable, QModbusRequest(MbPelkPdu::toPdu(request)));
}

// Same paging rules as takeInstantsPage, with the map keyed by register address.
QString DialogOptions::takeModbusTablePage(ModbusPelkPdu *pdu, QMap<unsigned short, ModbusParam> *into,
                                           quint8 *page, bool *more)
{
    MbPelkPdu::RespGetModbusTable answer;
    const QString err = MbPelkPdu::fromPdu(pdu, &answer);
    if (!err.isEmpty())
        return answerError(err);
    int added = 0;
    for (const ModbusParam &param : qAsConst(answer.params)) {
        if (!into->contains(param.key))
            ++added;
        into->insert(param.key, param);
    }
    *more = answer.more != 0;
    if (!*more)
        return QString();
    if (added == 0 || *page == 255)
        return tr("Таблица регистров Modbus не загружена: список не кончается.");
    ++*page;
    return QString();
}

void DialogOptions::onGetModbusResponse(ModbusPelkPdu *pdu)
{
    bool more = false;
    const QString err = takeModbusTablePage(pdu, &modbusTable, &m_tablePage, &more);
    if (!err.isEmpty()) {
        failChain(Pending::ModbusTable, err);
        return;
    }
    // The register map as read is not an edit, so the changed flag goes back to false on every
    // page.
    modbusTableChanged = false;
    setProgressBarValue(5);
    if (more) {
        MbPelkPdu::ReqGetModbusTable request;
        request.page = m_tablePage;
        send(Pending::ModbusTable, QModbusRequest(MbPelkPdu::toPdu(request)));
        return;
    }
    qDebug() << "Modbus Table loaded";
    // The table is built only once every page is in. Only then does the map count as loaded and
    // accept edits, and the load ends.
    fillModbusTable();
    m_loaded |= RegisterMap;
    setPartEnabled(RegisterMap, true);
    onEndLoadOptions();
}

// Rebuilds the register table, one row per modbusTable entry in address order. Each row's
// description is looked up by word2 and its parent by the description's value1. An id missing from
// modbusStruct gives an empty description.
void DialogOptions::fillModbusTable()
{
    QTableWidget *table = ui->tableWidgetModbus;
    // m_fillingTable makes onModbusTableEdited ignore the cells set below.
    m_fillingTable = true;
    table->hideColumn(0);
    table->horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
    table->verticalHeader()->hide();
    table->setRowCount(0);
    int row = 0;
    for (auto it = modbusTable.cbegin(); it != modbusTable.cend(); ++it, ++row) {
        const ModbusParam &param = it.value();
        const ModbusParamDescription description = modbusStruct.value(param.word2);
        const ModbusParamDescription parent = modbusStruct.value(description.value1);
        table->insertRow(row);
        const auto fixed = [](const QString &text) {
            auto *item = new QTableWidgetItem(text);
            item->setFlags(item->flags() & ~Qt::ItemIsEditable);
            return item;
        };
        // Hidden column 0 holds word2, the description id.
        table->setItem(row, 0, fixed(QString::number(param.word2)));
        // Only the address cell is left editable; startSetModbusTable reads it back.
        auto *address = new QTableWidgetItem(QString::number(param.key));
        address->setTextAlignment(Qt::AlignCenter);
        // The entry that the row shows, whatever its address is edited to.
        address->setData(Qt::UserRole, QVariant(uint(param.key)));
        table->setItem(row, 1, address);
        // The name joins the parent's and the description's text1 with a dot, e.g. "Group.Value".
        table->setItem(row, 2, fixed(parent.text1 + QLatin1Char('.') + description.text1));
        QTableWidgetItem *size = fixed(QString::number(description.value2));
        size->setTextAlignment(Qt::AlignCenter);
        table->setItem(row, 3, size);
        table->setItem(row, 4, fixed(description.text2));
    }
    m_fillingTable = false;
}

// Only user edits of the address column count. They set modbusTableChanged and clear the cell's
// bad mark; startSetModbusTable checks the value later.
void DialogOptions::onModbusTableEdited(int row, int column)
{
    if (m_fillingTable || column != 1)
        return;
    // The flag stays set even if the address is typed back; startSetModbusTable then finds the map
    // equal and sends nothing.
    modbusTableChanged = true;
    markBadCell(ui->tableWidgetModbus, row, column, false);
}

// The chain's last step ends the load with no error.
void DialogOptions::onEndLoadOptions()
{
    endLoad(QString());
}

// The load has ended, read whole or stopped by `err`: what it read can be
// edited and written, and the message line says what it could not read.
void DialogOptions::endLoad(const QString &err)
{
    // After an error the progress bar stays visible, and m_loadError keeps the reason for
    // refreshMessage.
    m_loading = false;
    if (err.isEmpty())
        ui->progressBar->hide();
    m_loadError = err.isEmpty() ? QString() : tr("Загрузка остановлена: %1").arg(err);
    refreshMessage();
    updateOk();
}

// Fills a list's part when that list finishes after the chain has passed the point where it was
// needed.
void DialogOptions::onListLoaded()
{
    // Nothing is filled before any load, when the data is stale, or while the link is lost.
    if (!m_loadRan || m_stale || m_linkLost)
        return;
    const int before = m_loaded;
    // Settings fills only from a finished list and only once per load.
    if (!(m_loaded & Settings) && settingsList->loadState == LoadState::Done)
        fillSettings();
    // Options bind once this load has read the instant list.
    if (!(m_loaded & Options) && m_instantsRead)
        onLoadGeneral();
    // When no new part was filled, the message and Ok button stay as they are.
    if (m_loaded == before)
        return;
    // During a load or a save, those flows write the message line themselves.
    if (!m_loading && m_saveAt < 0)
        refreshMessage();
    updateOk();
}
