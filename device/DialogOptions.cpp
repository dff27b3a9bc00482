#include "DialogOptions.h"

#include "device/InstantList.h"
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

namespace {

// The options bound to the widgets of the general and channel pages, which
// bind only in these groups.
bool isGeneralGroup(int group)
{
    return group == 3 || group == 4 || group == 5 || group == 7;
}

// A number as the user typed it, in the C locale ("2,5" is not one).
bool parseNumber(const QString &text, float *value)
{
    bool ok = false;
    const float number = text.trimmed().toFloat(&ok);
    if (!ok || !std::isfinite(number))
        return false;
    *value = number;
    return true;
}

QString limitText(float value)
{
    return QString::number(double(value), 'g', 6);
}

const QColor BadCellColor(255, 200, 200);

// Option 20: bits 1 to 4 are the channel boxes; its other bits are kept.
constexpr int ChannelBitsMask = 0x1E;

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
    baudRates = {
        {-7, QStringLiteral("150")},   {-6, QStringLiteral("200")},   {-5, QStringLiteral("300")},
        {-4, QStringLiteral("600")},   {-3, QStringLiteral("1200")},  {-2, QStringLiteral("1800")},
        {-1, QStringLiteral("2400")},  {0, QStringLiteral("4800")},   {1, QStringLiteral("9600")},
        {2, QStringLiteral("19200")},  {3, QStringLiteral("38400")},  {4, QStringLiteral("57600")},
        {5, QStringLiteral("115200")},
    };
    ui->setupUi(this);
    ui->mainTabWidget->setCurrentWidget(ui->tabGeneral);
    // Nothing to write until a load has ended.
    ui->pushButtonOk->setEnabled(false);
    connect(this, &DialogOptions::onResponse, this, &DialogOptions::responseHandler);
    connect(ui->tableWidgetModbus, &QTableWidget::cellChanged, this, &DialogOptions::onModbusTableEdited);
}

DialogOptions::~DialogOptions()
{
    delete ui;
}

void DialogOptions::setProgressBarValue(int step)
{
    progressValue = step;
    ui->progressBar->setValue(step * ui->progressBar->maximum() / progressSteps);
}

void DialogOptions::reInit()
{
    const QVariant type = qApp->property("DeviceType");
    deviceType = type.isValid() ? type.toInt() : -1;
    QTabWidget *tabs = ui->tabWidgetProperties;
    const int microflowTab = tabs->indexOf(ui->tabMicroflow);
    const int screenTab = tabs->indexOf(ui->tabScreen);
    const int channelsTab = tabs->indexOf(ui->tabChannels);
    bool channels = true;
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

    const quint32 ver = qApp->property("DeviceVersion").toUInt() * 65536u
        + qApp->property("DeviceSubVersion").toUInt();

    progressSteps = 10;
    setProgressBarValue(0);
    ui->progressBar->show();
    ui->pushButtonOk->setEnabled(false);

    m_shown.clear();
    m_saveSteps.clear();
    m_saveAt = -1;
    m_uartsLoaded = false;
    m_adresIPLoaded = false;
    m_tableLoaded = false;
    modbusTableChanged = false;

    fillBaudRates(ver);
    fillLimits();
    ui->spinBoxContractHour->setValue(int(qBound<qint64>(INT_MIN, settingsList->contractHour, INT_MAX)));
    remember(ui->spinBoxContractHour);
    fillStartRegime();

    // Bindings of an earlier load must not carry an edit to another option.
    const QList<QWidget *> bound = {
        ui->spinBoxAnalyzesBetweenCalibrations, ui->spinBoxAnalysisPeriod, ui->spinBoxCalibrHour,
        ui->spinBoxCalibrPeriod, ui->checkBoxChannel1, ui->spinBoxPurgingTimeCh1, ui->spinBoxPurgingTimeCh2,
        ui->spinBoxPurgingTimeCalibr, ui->spinBoxOutValveOffDelay, ui->comboBoxLanguage,
        ui->lineEditMinValue4_20, ui->lineEditMaxValue4_20, ui->comboBoxNameValue4_20,
    };
    for (QWidget *widget : bound) {
        widget->setProperty("ParamId", QVariant());
        markBad(widget, false);
    }
    // Until the load binds them, the option widgets take no edit.
    disableGeneral();

    send(Pending::Uarts, QModbusRequest(MbPelkPdu::toPdu(MbPelkPdu::ReqGetUarts{})));
}

void DialogOptions::fillBaudRates(quint32 ver)
{
    QComboBox *const combos[] = {ui->comboBoxBaudRate0, ui->comboBoxBaudRate1, ui->comboBoxBaudRate2,
                                 ui->comboBoxBaudRate3};
    for (QComboBox *combo : combos) {
        combo->clear();
        for (auto it = baudRates.cbegin(); it != baudRates.cend(); ++it) {
            if (it.key() >= 0 || ver > 0x20007)
                combo->addItem(it.value(), QVariant(it.key()));
        }
    }
}

void DialogOptions::fillLimits()
{
    QTableWidget *table = ui->tableWidgetLimits;
    table->setRowCount(0);
    table->hideColumn(0);
    table->horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
    table->verticalHeader()->hide();
    m_limitRows.clear();
    // Rows in ascending id order, whatever the number of digits.
    for (auto it = instantList->cbegin(); it != instantList->cend(); ++it) {
        const InstantItem &instant = it.value();
        if (instant.limitFlags == 0)
            continue;
        const int row = table->rowCount();
        table->insertRow(row);
        auto *id = new QTableWidgetItem(QStringLiteral("%1").arg(instant.id, 5, 10, QLatin1Char('0')));
        id->setFlags(id->flags() & ~Qt::ItemIsEditable);
        table->setItem(row, 0, id);
        auto *name = new QTableWidgetItem(instant.name);
        name->setFlags(name->flags() & ~Qt::ItemIsEditable);
        table->setItem(row, 1, name);
        const float limits[] = {instant.lowLimit, instant.highLimit};
        for (int i = 0; i < 2; ++i) {
            auto *cell = new QTableWidgetItem(limitText(limits[i]));
            cell->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
            table->setItem(row, 2 + i, cell);
        }
        auto *control = new QTableWidgetItem(QString());
        control->setFlags((control->flags() | Qt::ItemIsUserCheckable) & ~Qt::ItemIsEditable);
        control->setTextAlignment(Qt::AlignCenter);
        control->setCheckState(instant.limitFlags >= 2 ? Qt::Checked : Qt::Unchecked);
        table->setItem(row, 4, control);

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

void DialogOptions::fillStartRegime()
{
    QComboBox *combo = ui->comboBoxStartRegime;
    combo->clear();
    if (modesList) {
        const QList<QAction *> modes = modesList->actions();
        for (int i = 0; i < modes.size(); ++i) {
            const QVariant property = modes.at(i)->property("Id");
            const qint64 id = property.isValid() ? property.toLongLong() : 0;
            combo->addItem(modes.at(i)->text(), QVariant(qlonglong(id)));
            if (id == settingsList->startRegimeId)
                combo->setCurrentIndex(i);
        }
    }
    remember(combo);
}

void DialogOptions::send(Pending pending, const QModbusRequest &request)
{
    m_pending = pending;
    emit sendRequest(request, &reqId);
}

void DialogOptions::responseHandler(qulonglong id, QString err, ModbusPelkPdu *pPelkPdu)
{
    if (id == 0 || id != reqId)
        return;
    reqId = 0;
    const Pending pending = m_pending;
    m_pending = Pending::None;
    if (err.isEmpty() && !pPelkPdu)
        err = tr("Прибор не прислал ответа.");
    if (!err.isEmpty()) {
        failChain(pending, err);
        return;
    }
    switch (pending) {
    case Pending::Uarts:
        onGetUartsResponse(pPelkPdu);
        break;
    case Pending::AdresIP:
        onGetAdresIPResponse(pPelkPdu);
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
    case Pending::None:
        ui->progressBar->hide();
        break;
    }
}

void DialogOptions::failChain(Pending pending, const QString &err)
{
    m_saveSteps.clear();
    m_saveAt = -1;
    // A load that stopped has ended: what it read can be written back.
    if (pending != Pending::Save)
        ui->pushButtonOk->setEnabled(true);
    emit sendToStatusLine(err);
    emit onLoad(err);
}

QString DialogOptions::answerError(const QString &err) const
{
    return tr("Ответ прибора не разобран: %1").arg(err);
}

void DialogOptions::onGetUartsResponse(ModbusPelkPdu *pdu)
{
    MbPelkPdu::RespGetUarts answer;
    const QString err = MbPelkPdu::fromPdu(pdu, &answer);
    if (!err.isEmpty()) {
        failChain(Pending::Uarts, answerError(err));
        return;
    }
    uarts = answer.uarts;
    m_uartsLoaded = true;

    QGroupBox *const groups[] = {ui->groupBoxPort0, ui->groupBoxPort1, ui->groupBoxPort2, ui->groupBoxPort3};
    QComboBox *const combos[] = {ui->comboBoxBaudRate0, ui->comboBoxBaudRate1, ui->comboBoxBaudRate2,
                                 ui->comboBoxBaudRate3};
    QSpinBox *const spins[] = {ui->spinBoxSlaveId0, ui->spinBoxSlaveId1, ui->spinBoxSlaveId2, ui->spinBoxSlaveId3};
    for (int i = 0; i < 4; ++i) {
        if (i >= uarts.size()) {
            groups[i]->hide();
            continue;
        }
        const MbPelkPdu::RespGetUarts::Uart &uart = uarts.at(i);
        groups[i]->show();
        groups[i]->setTitle(uart.name);
        if (uart.baudCode >= INT_MIN && uart.baudCode <= INT_MAX && baudRates.contains(int(uart.baudCode))) {
            const int index = combos[i]->findText(baudRates.value(int(uart.baudCode)));
            if (index >= 0)
                combos[i]->setCurrentIndex(index);
        }
        spins[i]->setValue(uart.slaveId);
        remember(combos[i]);
        remember(spins[i]);
    }
    setProgressBarValue(2);
    send(Pending::AdresIP, QModbusRequest(MbPelkPdu::toPdu(MbPelkPdu::ReqGetAdresIP{})));
}

void DialogOptions::onGetAdresIPResponse(ModbusPelkPdu *pdu)
{
    MbPelkPdu::RespGetAdresIP answer;
    const QString err = MbPelkPdu::fromPdu(pdu, &answer);
    if (!err.isEmpty()) {
        failChain(Pending::AdresIP, answerError(err));
        return;
    }
    m_adresIP = answer;
    m_adresIPLoaded = true;
    QSpinBox *const address[] = {ui->spinBoxIPAddress0, ui->spinBoxIPAddress1, ui->spinBoxIPAddress2,
                                 ui->spinBoxIPAddress3};
    QSpinBox *const mask[] = {ui->spinBoxIPMask0, ui->spinBoxIPMask1, ui->spinBoxIPMask2, ui->spinBoxIPMask3};
    const auto show = [this](QSpinBox *spin, int value) {
        spin->setValue(value);
        spin->setProperty("InitValue", QVariant(value));
        remember(spin);
    };
    for (int i = 0; i < 4; ++i) {
        show(address[i], int(answer.ip >> (8 * i) & 0xFF));
        show(mask[i], int(answer.mask >> (8 * i) & 0xFF));
    }
    show(ui->spinBoxSlaveIdIP, answer.slaveId);

    onLoadGeneral();

    modbusTable.clear();
    modbusStruct.clear();
    setProgressBarValue(3);
    m_structPage = 0;
    MbPelkPdu::ReqGetModbusStruct request;
    request.page = 0;
    request.lastId = 0;
    send(Pending::ModbusStruct, QModbusRequest(MbPelkPdu::toPdu(request)));
}

void DialogOptions::disableGeneral()
{
    QWidget *const general[] = {ui->spinBoxAnalyzesBetweenCalibrations, ui->spinBoxAnalysisPeriod,
                                ui->comboBoxLanguage, ui->spinBoxCalibrHour, ui->spinBoxCalibrPeriod,
                                ui->spinBoxPurgingTimeCh1, ui->spinBoxPurgingTimeCh2, ui->spinBoxPurgingTimeCalibr,
                                ui->spinBoxOutValveOffDelay};
    for (QWidget *widget : general)
        widget->setEnabled(false);
}

void DialogOptions::onLoadGeneral()
{
    disableGeneral();

    const QHash<qint64, QSpinBox *> spins = {
        {10, ui->spinBoxAnalyzesBetweenCalibrations}, {11, ui->spinBoxAnalysisPeriod},
        {12, ui->spinBoxCalibrHour},                  {13, ui->spinBoxCalibrPeriod},
        {23, ui->spinBoxPurgingTimeCh1},              {24, ui->spinBoxPurgingTimeCh2},
        {25, ui->spinBoxPurgingTimeCalibr},           {26, ui->spinBoxOutValveOffDelay},
    };
    for (auto it = optionsList->cbegin(); it != optionsList->cend(); ++it) {
        const OptionsParam &option = it.value();
        if (!isGeneralGroup(option.group))
            continue;
        const int value = option.value.toInt();
        QWidget *widget = nullptr;
        if (QSpinBox *spin = spins.value(option.id)) {
            spin->setValue(value);
            widget = spin;
        } else if (option.id == 20) {
            QCheckBox *const boxes[] = {ui->checkBoxChannel1, ui->checkBoxChannel2, ui->checkBoxChannel3,
                                        ui->checkBoxChannelCalibr};
            for (int bit = 1; bit <= 4; ++bit) {
                boxes[bit - 1]->setChecked(value & (1 << bit));
                remember(boxes[bit - 1]);
            }
            ui->checkBoxChannel1->setProperty("ParamId", QVariant(qlonglong(option.id)));
            continue;
        } else if (option.id == 55) {
            ui->comboBoxLanguage->setCurrentIndex(value);
            widget = ui->comboBoxLanguage;
        } else {
            continue;
        }
        widget->setEnabled(true);
        widget->setProperty("ParamId", QVariant(qlonglong(option.id)));
        remember(widget);
    }
    onLoad_4_20();
}

void DialogOptions::onLoad_4_20()
{
    QTabWidget *tabs = ui->tabWidgetProperties;
    const int tab = tabs->indexOf(ui->tab4_20);
    if (!optionsList->contains(14)) {
        tabs->setTabVisible(tab, false);
        return;
    }
    tabs->setTabVisible(tab, true);

    const qint64 scaleIds[] = {deviceType == 0 ? 12 : 15, deviceType == 0 ? 13 : 16};
    QLineEdit *const edits[] = {ui->lineEditMinValue4_20, ui->lineEditMaxValue4_20};
    for (int i = 0; i < 2; ++i) {
        if (!optionsList->contains(scaleIds[i]))
            continue;
        edits[i]->setText(QString::number(optionsList->value(scaleIds[i]).value.toDouble(), 'g', 6));
        edits[i]->setProperty("ParamId", QVariant(qlonglong(scaleIds[i])));
        remember(edits[i]);
    }

    QComboBox *combo = ui->comboBoxNameValue4_20;
    const quint64 sent = optionsList->value(14).value.toULongLong();
    combo->clear();
    combo->addItem(tr("Задать ток вручную"), QVariant(qulonglong(0)));
    combo->setCurrentIndex(0);
    combo->setProperty("ParamId", QVariant(qlonglong(14)));
    int i = 0;
    for (auto it = instantList->cbegin(); it != instantList->cend(); ++it, ++i) {
        combo->addItem(it.value().name, QVariant(qulonglong(it.value().id)));
        if (quint64(it.value().id) == sent)
            combo->setCurrentIndex(i + 1);
    }
    remember(combo);
}

void DialogOptions::on_comboBoxNameValue4_20_currentIndexChanged(int index)
{
    const bool manual = index == 0;
    ui->labelMinValue4_20->setText(manual ? tr("Заданное значение тока (мА):") : tr("Значение параметра для 4 мА:"));
    ui->labelMaxValue4_20->setVisible(!manual);
    ui->lineEditMaxValue4_20->setVisible(!manual);
}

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
    setProgressBarValue(4);
    if (answer.more) {
        // A page that brings nothing new, or one past the last page number,
        // would never end the list.
        if (added == 0 || m_structPage == 255) {
            failChain(Pending::ModbusStruct, tr("Описания регистров Modbus не загружены: список не кончается."));
            return;
        }
        MbPelkPdu::ReqGetModbusStruct request;
        request.page = ++m_structPage;
        request.lastId = answer.descriptions.lastKey();
        send(Pending::ModbusStruct, QModbusRequest(MbPelkPdu::toPdu(request)));
        return;
    }
    qDebug() << "Modbus Struct loaded";
    modbusTable.clear();
    m_tablePage = 0;
    MbPelkPdu::ReqGetModbusTable request;
    request.page = 0;
    send(Pending::ModbusTable, QModbusRequest(MbPelkPdu::toPdu(request)));
}

void DialogOptions::onGetModbusResponse(ModbusPelkPdu *pdu)
{
    MbPelkPdu::RespGetModbusTable answer;
    const QString err = MbPelkPdu::fromPdu(pdu, &answer);
    if (!err.isEmpty()) {
        failChain(Pending::ModbusTable, answerError(err));
        return;
    }
    int added = 0;
    for (const ModbusParam &param : qAsConst(answer.params)) {
        if (!modbusTable.contains(param.key))
            ++added;
        modbusTable.insert(param.key, param);
    }
    modbusTableChanged = false;
    setProgressBarValue(5);
    if (answer.more) {
        if (added == 0 || m_tablePage == 255) {
            failChain(Pending::ModbusTable, tr("Таблица регистров Modbus не загружена: список не кончается."));
            return;
        }
        MbPelkPdu::ReqGetModbusTable request;
        request.page = ++m_tablePage;
        send(Pending::ModbusTable, QModbusRequest(MbPelkPdu::toPdu(request)));
        return;
    }
    qDebug() << "Modbus Table loaded";
    fillModbusTable();
    m_tableLoaded = true;
    onEndLoadOptions();
}

void DialogOptions::fillModbusTable()
{
    QTableWidget *table = ui->tableWidgetModbus;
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
        table->setItem(row, 0, fixed(QString::number(param.word2)));
        auto *address = new QTableWidgetItem(QString::number(param.key));
        address->setTextAlignment(Qt::AlignCenter);
        // The entry that the row shows, whatever its address is edited to.
        address->setData(Qt::UserRole, QVariant(uint(param.key)));
        table->setItem(row, 1, address);
        table->setItem(row, 2, fixed(parent.text1 + QLatin1Char('.') + description.text1));
        QTableWidgetItem *size = fixed(QString::number(description.value2));
        size->setTextAlignment(Qt::AlignCenter);
        table->setItem(row, 3, size);
        table->setItem(row, 4, fixed(description.text2));
    }
    m_fillingTable = false;
}

void DialogOptions::onModbusTableEdited(int row, int column)
{
    if (m_fillingTable || column != 1)
        return;
    modbusTableChanged = true;
    markBadCell(ui->tableWidgetModbus, row, column, false);
}

void DialogOptions::onEndLoadOptions()
{
    ui->progressBar->hide();
    ui->pushButtonOk->setEnabled(true);
}

void DialogOptions::on_pushButtonCancel_clicked()
{
    hide();
}

void DialogOptions::on_pushButtonOk_clicked()
{
    nextSaveStep(nullptr);
}

bool DialogOptions::nextSaveStep(ModbusPelkPdu *pdu)
{
    if (!pdu) {
        progressSteps = 10;
        setProgressBarValue(0);
        ui->progressBar->show();
        QVector<SaveStep> steps;
        bool valid = startSetLimits(steps);
        startSetSettings(steps);
        startSetUarts(steps);
        startSetAdresIP(steps);
        valid = startSetModbusTable(steps) && valid;
        valid = startSetOptions(steps) && valid;
        if (!valid) {
            ui->progressBar->hide();
            emit sendToStatusLine(tr("Отмеченные значения не являются числами: ничего не записано."));
            return false;
        }
        m_saveSteps = steps;
        m_saveAt = -1;
    } else {
        if (m_saveAt < 0 || m_saveAt >= m_saveSteps.size())
            return false;
        const SaveStep step = m_saveSteps.at(m_saveAt);
        if (pdu->pelkCode != step.code) {
            failChain(Pending::Save,
                      tr("Прибор ответил на запрос %1 вместо %2.").arg(int(pdu->pelkCode)).arg(int(step.code)));
            return false;
        }
        if (step.status >= 0) {
            int status = -1;
            QString err;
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
        if (step.onAccepted)
            step.onAccepted();
    }

    ++m_saveAt;
    if (m_saveAt < m_saveSteps.size()) {
        const SaveStep step = m_saveSteps.at(m_saveAt);
        setProgressBarValue(step.progress);
        send(Pending::Save, step.request);
        return true;
    }
    m_saveSteps.clear();
    m_saveAt = -1;
    ui->progressBar->hide();
    return false;
}

bool DialogOptions::startSetLimits(QVector<SaveStep> &steps)
{
    QTableWidget *table = ui->tableWidgetLimits;
    QVector<MbPelkPdu::ReqSetLimits::Record> records;
    QVector<int> rows;
    QVector<LimitRow> sent;
    bool valid = true;
    for (int row = 0; row < m_limitRows.size() && row < table->rowCount(); ++row) {
        const LimitRow &shown = m_limitRows.at(row);
        LimitRow now = shown;
        now.low = table->item(row, 2)->text();
        now.high = table->item(row, 3)->text();
        now.checked = table->item(row, 4)->checkState() == Qt::Checked;
        const bool lowEdited = now.low != shown.low;
        const bool highEdited = now.high != shown.high;
        const bool checkEdited = now.checked != shown.checked;
        const bool lowValid = !lowEdited || parseNumber(now.low, &now.lowLimit);
        const bool highValid = !highEdited || parseNumber(now.high, &now.highLimit);
        markBadCell(table, row, 2, !lowValid);
        markBadCell(table, row, 3, !highValid);
        if (!lowValid || !highValid) {
            valid = false;
            continue;
        }
        if (checkEdited)
            now.flags = now.checked ? 0x81 : 0x01;
        // "6.0" typed over "6" changes the text, not the limit.
        if (now.lowLimit == shown.lowLimit && now.highLimit == shown.highLimit && now.flags == shown.flags)
            continue;
        records.append({now.id, now.lowLimit, now.highLimit, now.flags});
        rows.append(row);
        sent.append(now);
    }
    if (!valid)
        return false;

    for (int first = 0; first < records.size(); first += MbPelkPdu::ReqSetLimits::MaxCount) {
        SaveStep step;
        step.code = MbPelkPdu::SetLimits;
        step.progress = 0;
        MbPelkPdu::ReqSetLimits request;
        request.records = records.mid(first, MbPelkPdu::ReqSetLimits::MaxCount);
        step.request = QModbusRequest(MbPelkPdu::toPdu(request));
        const QVector<int> stepRows = rows.mid(first, MbPelkPdu::ReqSetLimits::MaxCount);
        const QVector<LimitRow> stepSent = sent.mid(first, MbPelkPdu::ReqSetLimits::MaxCount);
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
    return true;
}

void DialogOptions::startSetSettings(QVector<SaveStep> &steps)
{
    QSpinBox *hourBox = ui->spinBoxContractHour;
    QComboBox *modeBox = ui->comboBoxStartRegime;
    const bool hourEdited = edited(hourBox);
    const bool modeEdited = edited(modeBox) && modeBox->currentIndex() >= 0 && modeBox->currentData().isValid();
    if (!hourEdited && !modeEdited)
        return;
    MbPelkPdu::ReqSetSettings request;
    request.contractHour = hourEdited ? hourBox->value() : settingsList->contractHour;
    request.reserved = 0;
    request.startRegimeId = modeEdited ? modeBox->currentData().toLongLong() : settingsList->startRegimeId;

    SaveStep step;
    step.code = MbPelkPdu::SetSettings;
    step.progress = 1;
    step.request = QModbusRequest(MbPelkPdu::toPdu(request));
    const QVariant hourShown = shownValue(hourBox);
    const QVariant modeShown = shownValue(modeBox);
    step.onAccepted = [this, request, hourShown, modeShown] {
        settingsList->contractHour = request.contractHour;
        settingsList->startRegimeId = request.startRegimeId;
        m_shown[ui->spinBoxContractHour] = hourShown;
        m_shown[ui->comboBoxStartRegime] = modeShown;
    };
    steps.append(step);
}

void DialogOptions::startSetUarts(QVector<SaveStep> &steps)
{
    if (!m_uartsLoaded)
        return;
    QComboBox *const combos[] = {ui->comboBoxBaudRate0, ui->comboBoxBaudRate1, ui->comboBoxBaudRate2,
                                 ui->comboBoxBaudRate3};
    QSpinBox *const spins[] = {ui->spinBoxSlaveId0, ui->spinBoxSlaveId1, ui->spinBoxSlaveId2, ui->spinBoxSlaveId3};
    MbPelkPdu::ReqSetUarts request;
    QVector<int> ports;
    for (int i = 0; i < 4 && i < uarts.size(); ++i) {
        MbPelkPdu::RespGetUarts::Uart uart = uarts.at(i);
        if (edited(combos[i]) && combos[i]->currentIndex() >= 0)
            uart.baudCode = combos[i]->currentData().toInt();
        if (edited(spins[i]))
            uart.slaveId = quint8(spins[i]->value());
        if (uart.baudCode == uarts.at(i).baudCode && uart.slaveId == uarts.at(i).slaveId)
            continue;
        request.appendUart(uart);
        ports.append(i);
    }
    if (ports.isEmpty())
        return;

    SaveStep step;
    step.code = MbPelkPdu::SetUarts;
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

void DialogOptions::startSetAdresIP(QVector<SaveStep> &steps)
{
    if (!m_adresIPLoaded)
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
    const auto take = [this, &any, &shown](QSpinBox *spin, quint32 &word, int byte) {
        shown.append({spin, shownValue(spin)});
        if (!edited(spin))
            return;
        any = true;
        word = (word & ~(0xFFu << (8 * byte))) | (quint32(quint8(spin->value())) << (8 * byte));
    };
    for (int i = 0; i < 4; ++i) {
        take(address[i], request.ip, i);
        take(mask[i], request.mask, i);
    }
    quint32 slaveId = request.slaveId;
    take(ui->spinBoxSlaveIdIP, slaveId, 0);
    request.slaveId = quint8(slaveId);
    if (!any)
        return;

    SaveStep step;
    step.code = MbPelkPdu::SetAdresIP;
    step.progress = 3;
    step.request = QModbusRequest(MbPelkPdu::toPdu(request));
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

bool DialogOptions::startSetModbusTable(QVector<SaveStep> &steps)
{
    if (!m_tableLoaded || !modbusTableChanged)
        return true;
    QTableWidget *table = ui->tableWidgetModbus;
    QMap<unsigned short, ModbusParam> edited;
    bool valid = true;
    for (int row = 0; row < table->rowCount(); ++row) {
        QTableWidgetItem *address = table->item(row, 1);
        if (!address)
            continue;
        bool ok = false;
        const uint key = address->text().trimmed().toUInt(&ok, 10);
        // Two rows on one address would merge two registers into one.
        ok = ok && key <= 0xFFFF && !edited.contains(quint16(key));
        markBadCell(table, row, 1, !ok);
        if (!ok) {
            valid = false;
            continue;
        }
        ModbusParam param = modbusTable.value(quint16(address->data(Qt::UserRole).toUInt()));
        param.key = quint16(key);
        edited.insert(param.key, param);
    }
    if (!valid)
        return false;
    if (edited == modbusTable)
        return true;

    const int perPage = MbPelkPdu::ReqSetModbusTable::MaxCount;
    const int pages = (edited.size() + perPage - 1) / perPage;
    auto it = edited.cbegin();
    for (int page = 0; page < pages && page <= 255; ++page) {
        SaveStep step;
        step.code = MbPelkPdu::SetModbusTable;
        step.progress = 4;
        step.status = page;
        MbPelkPdu::ReqSetModbusTable request;
        request.page = quint8(page);
        for (int i = 0; i < perPage && it != edited.cend(); ++i, ++it)
            request.params.insert(it.key(), it.value());
        step.request = QModbusRequest(MbPelkPdu::toPdu(request));
        // The map counts as written only when its last page is.
        if (page == pages - 1) {
            step.onAccepted = [this, edited] {
                modbusTable = edited;
                modbusTableChanged = false;
                fillModbusTable();
            };
        }
        steps.append(step);
    }
    return true;
}

bool DialogOptions::startSetOptions(QVector<SaveStep> &steps)
{
    QMap<qint64, QVariant> changed;
    if (!updateOptionsParams(changed))
        return false;
    for (int group : qAsConst(optionsList->groups)) {
        if (group < 0 || group > 255)
            continue;
        QVector<MbPelkPdu::ReqSetOptions::Param> params;
        for (auto it = optionsList->cbegin(); it != optionsList->cend(); ++it) {
            const OptionsParam &option = it.value();
            if (option.group != group || !changed.contains(option.id))
                continue;
            const QVariant value = changed.value(option.id);
            params.append({option.id, option.name,
                           option.type == 1 ? QVariant(value.toDouble()) : QVariant(value.toInt())});
        }
        for (int first = 0; first < params.size(); first += MbPelkPdu::ReqSetOptions::MaxCount) {
            SaveStep step;
            step.code = MbPelkPdu::SetOptions;
            step.progress = 5;
            step.status = group;
            MbPelkPdu::ReqSetOptions request;
            request.group = quint8(group);
            request.params = params.mid(first, MbPelkPdu::ReqSetOptions::MaxCount);
            step.request = QModbusRequest(MbPelkPdu::toPdu(request));
            QVector<QPair<QWidget *, QVariant>> shown;
            for (const MbPelkPdu::ReqSetOptions::Param &param : qAsConst(request.params)) {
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
    return true;
}

bool DialogOptions::updateOptionsParams(QMap<qint64, QVariant> &changed)
{
    m_optionSources.clear();
    QSpinBox *const firstSpins[] = {ui->spinBoxAnalyzesBetweenCalibrations, ui->spinBoxAnalysisPeriod,
                                    ui->spinBoxCalibrHour, ui->spinBoxCalibrPeriod};
    for (QSpinBox *spin : firstSpins)
        updateOptionsParam(changed, spin, QVariant(spin->value()));

    QCheckBox *const boxes[] = {ui->checkBoxChannel1, ui->checkBoxChannel2, ui->checkBoxChannel3,
                                ui->checkBoxChannelCalibr};
    const QVariant channelsId = ui->checkBoxChannel1->property("ParamId");
    if (channelsId.isValid() && optionsList->contains(channelsId.toLongLong())) {
        bool any = false;
        int bits = 0;
        for (int bit = 1; bit <= 4; ++bit) {
            any = any || edited(boxes[bit - 1]);
            if (boxes[bit - 1]->isChecked())
                bits |= 1 << bit;
        }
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
        updateOptionsParam(changed, spin, QVariant(spin->value()));
    updateOptionsParam(changed, ui->comboBoxLanguage, QVariant(ui->comboBoxLanguage->currentIndex()));

    bool valid = true;
    QLineEdit *const edits[] = {ui->lineEditMinValue4_20, ui->lineEditMaxValue4_20};
    for (QLineEdit *edit : edits) {
        if (!edit->property("ParamId").isValid() || !edited(edit)) {
            markBad(edit, false);
            continue;
        }
        float value = 0;
        const bool ok = parseNumber(edit->text(), &value);
        markBad(edit, !ok);
        if (!ok) {
            valid = false;
            continue;
        }
        updateOptionsParam(changed, edit, QVariant(value));
    }
    updateOptionsParam(changed, ui->comboBoxNameValue4_20, ui->comboBoxNameValue4_20->currentData());
    return valid;
}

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

bool DialogOptions::edited(QWidget *widget) const
{
    const auto it = m_shown.constFind(widget);
    return it != m_shown.constEnd() && *it != shownValue(widget);
}

void DialogOptions::markBad(QWidget *widget, bool bad)
{
    if (!qobject_cast<QLineEdit *>(widget))
        return;
    widget->setStyleSheet(bad ? QStringLiteral("QLineEdit { background-color: #ffc8c8; }") : QString());
}

void DialogOptions::markBadCell(QTableWidget *table, int row, int column, bool bad)
{
    QTableWidgetItem *item = table->item(row, column);
    if (!item)
        return;
    const bool filling = m_fillingTable;
    m_fillingTable = true;
    item->setData(Qt::BackgroundRole, bad ? QVariant(BadCellColor) : QVariant());
    m_fillingTable = filling;
}
