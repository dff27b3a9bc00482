/*
 * Fills the connection form from a ModbusCfg, writes it back on Connect and hands it on with
 * startConnect. The port list and serialPortInfos are built together in one sorted order, so item
 * i of the combo box and entry i of the list name the same port. Choosing a language loads a
 * translation and installs the shared translator. The LanguageChange event that follows
 * retranslates the form and reports to the status line.
 */
#include "link/DialogModbusConnect.h"

#include "link/ModbusCfg.h"
#include "ui_DialogModbusConnect.h"

#include <QCoreApplication>
#include <QEvent>

#include <algorithm>
#include <numeric>

namespace {

// The language items as the form writes them, untranslated: "Language"
// holds these whatever language the items read in at the moment.
QString languageName(int index)
{
    // Index 0 is Russian and 1 is English; any other index yields an empty name.
    switch (index) {
    case 0:
        return QStringLiteral("Русский");
    case 1:
        return QStringLiteral("English");
    default:
        return QString();
    }
}

} // namespace

QTranslator DialogModbusConnect::qtLanguageTranslator;
QList<QSerialPortInfo> DialogModbusConnect::serialPortInfos;

QVector<int> DialogModbusConnect::portListOrder(const QVector<PortNames> &ports)
{
    QVector<int> order(ports.size());
    std::iota(order.begin(), order.end(), 0);
    // stable_sort over the indices keeps equal names in their found order. Names COM3, COM10, COM3
    // give 1, 0, 2, since COM10 sorts before COM3 by code unit.
    std::stable_sort(order.begin(), order.end(),
                     [&ports](int a, int b) { return ports.at(a).first < ports.at(b).first; });
    return order;
}

QString DialogModbusConnect::portItemText(const PortNames &port)
{
    if (port.second.isEmpty())
        return port.first;
    return port.first + QStringLiteral(" - ") + port.second;
}

QVector<DialogModbusConnect::FoundPort> DialogModbusConnect::findPorts()
{
    QVector<FoundPort> ports;
    for (const QSerialPortInfo &info : QSerialPortInfo::availablePorts())
        ports.append({info, PortNames(info.portName(), info.manufacturer())});
    return ports;
}

DialogModbusConnect::DialogModbusConnect(QWidget *parent, ModbusCfg *pModbusCfg)
    : DialogModbusConnect(parent, pModbusCfg, findPorts())
{
}

DialogModbusConnect::DialogModbusConnect(QWidget *parent, ModbusCfg *pModbusCfg, const QVector<FoundPort> &ports)
    : QDialog(parent), ui(new Ui_DialogModbusConnect), cfg(pModbusCfg)
{
    // setupUi connects the on_ slots by name, so the widget changes made below already reach them.
    ui->setupUi(this);
    fillPortList(ports);
    if (cfg)
        setWidgetsFromCfg();
    // Set here as well, because a language index that does not change fires no slot.
    qApp->setProperty("Language", languageName(ui->comboBoxLanguage->currentIndex()));
}

DialogModbusConnect::~DialogModbusConnect()
{
    delete ui;
}

void DialogModbusConnect::fillPortList(const QVector<FoundPort> &ports)
{
    QVector<PortNames> names;
    names.reserve(ports.size());
    for (const FoundPort &port : ports)
        names.append(port.names);

    // Static and shared: building a second dialog replaces the list that the first one filled.
    serialPortInfos.clear();
    for (int i : portListOrder(names)) {
        serialPortInfos.append(ports.at(i).info);
        ui->comboBoxComPort->addItem(portItemText(names.at(i)));
    }
}

void DialogModbusConnect::setWidgetsFromCfg()
{
    // A text or index that matches nothing leaves the form's choice.
    ui->tabWidgetConnectionType->setCurrentIndex(int(cfg->connectType));
    ui->comboBoxComPort->setCurrentText(cfg->serialPort);
    ui->spinBoxModbusAddress->setValue(cfg->modbusAddress);
    ui->comboBoxBaudRate->setCurrentText(QString::number(cfg->bitRate));
    ui->groupBoxUseModem->setChecked(cfg->useModem);
    ui->lineEditTelephoneNum->setText(cfg->telephoneNum);
    ui->spinBoxIpAddress1->setValue(cfg->ipAddress1);
    ui->spinBoxIpAddress2->setValue(cfg->ipAddress2);
    ui->spinBoxIpAddress3->setValue(cfg->ipAddress3);
    ui->spinBoxIpAddress4->setValue(cfg->ipAddress4);
    ui->spinBoxIpPort->setValue(cfg->ipPort);
    ui->spinBoxPollInterval->setValue(cfg->pollInterval);
    ui->checkBoxAutoConnect->setChecked(cfg->autoConnect);
    // The slots are connected already: another language loads here.
    ui->comboBoxLanguage->setCurrentIndex(cfg->language);
}

void DialogModbusConnect::on_pushButtonConnect_clicked()
{
    if (cfg) {
        // The casts keep the low bits of the spin box values; a baud text that is not a number
        // stores 0.
        cfg->connectType = quint32(ui->tabWidgetConnectionType->currentIndex());
        cfg->serialPort = ui->comboBoxComPort->currentText();
        cfg->modbusAddress = quint8(ui->spinBoxModbusAddress->value());
        cfg->bitRate = ui->comboBoxBaudRate->currentText().toInt(nullptr, 10);
        cfg->useModem = ui->groupBoxUseModem->isChecked();
        cfg->telephoneNum = ui->lineEditTelephoneNum->text();
        cfg->ipAddress1 = quint8(ui->spinBoxIpAddress1->value());
        cfg->ipAddress2 = quint8(ui->spinBoxIpAddress2->value());
        cfg->ipAddress3 = quint8(ui->spinBoxIpAddress3->value());
        cfg->ipAddress4 = quint8(ui->spinBoxIpAddress4->value());
        cfg->ipPort = quint16(ui->spinBoxIpPort->value());
        cfg->pollInterval = ui->spinBoxPollInterval->value();
        cfg->autoConnect = ui->checkBoxAutoConnect->isChecked();
        cfg->language = ui->comboBoxLanguage->currentIndex();
    }
    // Emitted even when cfg is null.
    emit startConnect(cfg);
}

void DialogModbusConnect::on_pushButtonCancel_clicked()
{
    // Hides without closing or rejecting; the dialog and its choices stay for the next show.
    hide();
}

void DialogModbusConnect::on_comboBoxLanguage_currentIndexChanged(int index)
{
    // Looked up relative to the working directory; a missing file leaves
    // the translator empty, which shows the Russian source texts.
    const QString file = index == 0 ? QStringLiteral("Ksilon_ru_RU") : QStringLiteral("Ksilon_en_EN");
    (void)qtLanguageTranslator.load(file);
    // Installing sends a LanguageChange event, which reaches changeEvent below.
    QCoreApplication::installTranslator(&qtLanguageTranslator);
    qApp->setProperty("Language", languageName(index));
}

void DialogModbusConnect::changeEvent(QEvent *event)
{
    if (event->type() == QEvent::LanguageChange) {
        // retranslateUi rewrites the texts in place; the language combo keeps its index.
        ui->retranslateUi(this);
        emit sendToStatusLine(QStringLiteral("LanguageChange"));
    }
}
