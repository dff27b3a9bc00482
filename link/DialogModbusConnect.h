#pragma once

#include <QDialog>
#include <QList>
#include <QPair>
#include <QSerialPortInfo>
#include <QString>
#include <QTranslator>
#include <QVector>

class ModbusCfg;
class Ui_DialogModbusConnect;

// Edits the connection settings in place and starts the connection; also
// switches the interface language of the whole program.
class DialogModbusConnect : public QDialog
{
    Q_OBJECT

public:
    // A serial port as the port list needs it: port name, manufacturer.
    using PortNames = QPair<QString, QString>;

    // The program's only translator, installed on every language switch.
    static QTranslator qtLanguageTranslator;
    // The ports found when the dialog was built, in the order of the port list.
    static QList<QSerialPortInfo> serialPortInfos;

    // Positions of the ports in list order: ascending port name, code unit
    // by code unit; ports with equal names keep their order.
    static QVector<int> portListOrder(const QVector<PortNames> &ports);
    // The port name, and " - " with the manufacturer when it is known.
    static QString portItemText(const PortNames &port);

    // A serial port to list: its info, and the port name and manufacturer
    // that its item shows.
    struct FoundPort
    {
        QSerialPortInfo info;
        PortNames names;
    };
    // The serial ports of this machine.
    static QVector<FoundPort> findPorts();

    // pModbusCfg may be null: the widgets then keep the form's values.
    DialogModbusConnect(QWidget *parent, ModbusCfg *pModbusCfg);
    // The same, listing the given ports instead of this machine's.
    DialogModbusConnect(QWidget *parent, ModbusCfg *pModbusCfg, const QVector<FoundPort> &ports);
    ~DialogModbusConnect() override;

signals:
    void startConnect(ModbusCfg *pModbusCfg);
    void sendToStatusLine(QString message);

protected:
    void changeEvent(QEvent *event) override;

private slots:
    void on_pushButtonConnect_clicked();
    void on_pushButtonCancel_clicked();
    // By index, not item text: once a translation is loaded the item texts
    // may read differently, and the way back to Russian must still work.
    void on_comboBoxLanguage_currentIndexChanged(int index);

private:
    void fillPortList(const QVector<FoundPort> &ports);
    void setWidgetsFromCfg();

    Ui_DialogModbusConnect *ui;
    ModbusCfg *cfg;
};
