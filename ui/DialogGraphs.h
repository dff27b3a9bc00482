#pragma once

#include "modbus/qmodbuspdu.h"

#include <QDialog>
#include <QItemEditorFactory>
#include <QList>
#include <QMap>
#include <QSharedPointer>
#include <QVector>
#include <qcustomplot.h>

class InstantList;
class ModbusPelkPdu;
class MyPlot;
class QLabel;
class QLineEdit;
class QTimer;
class Ui_DialogGraphs;
struct InstantsForGraphItem;

// Live charts: every 2 s the snapshots that the instant list queued are
// drained into one data set per value (the converter samples under id 0),
// cut to the chosen length and drawn in one or more stacked plot areas; up
// to seven chosen values are shown as numbers above them. It keeps
// collecting while hidden.
class DialogGraphs : public QDialog
{
    Q_OBJECT

public:
    static constexpr int RingSize = 10;
    static constexpr int DisplaySlots = 7;
    static constexpr int CheckIntervalMs = 2000;

    struct DisplayInstant
    {
        qint64 instantId = -1; // -1: nothing chosen
        QLabel *label = nullptr;
        QLineEdit *lineEdit = nullptr;
    };

    struct MyGraphData
    {
        qint64 id = 0;
        QString name;
        QSharedPointer<QCPGraphDataContainer> data; // shared by every plot area
    };

    DialogGraphs(QWidget *parent, InstantList *instants, uint deviceType);
    ~DialogGraphs() override;

    // The editors for colour cells, for a view of this dialog that edits
    // them; the application's default editors stay as they are.
    const QItemEditorFactory *colorEditorFactory() const { return &colorEditors; }

public slots:
    // A plot area at the bottom, with a curve for every value the charts
    // follow.
    void addPlot();
    // Removes the plot area whose context menu sent the request; the last
    // one stays.
    void removePlot();

signals:
    void sendToStatusLine(QString message);
    void sendRequest(QModbusRequest request, quint64 *pReqId);
    void onResponse(qulonglong reqId, QString err, ModbusPelkPdu *pPelkPdu);

private slots:
    // The instant list has been read whole: values it no longer lists leave
    // the plots, the menus and the display slots; values new to it join.
    void followList();
    void newDataCheck();
    void displayInstantsUpdate();
    void selectInstant(int i, qlonglong instantId);
    void on_pushButtonClear_clicked();
    void on_spinBoxMaxGraphsLen_valueChanged(int hours);

private:
    // The menu of values for display slot i, from a press on pWidget.
    void on_selectInstant_customContextMenuRequested(QPoint pos, int i, QWidget *pWidget);
    // The slot's value name and its last number; "..." and no number while
    // the list does not hold the value.
    void showSlot(const DisplayInstant &slot);
    void consume(const InstantsForGraphItem &item);
    void addSensorSamples(const InstantsForGraphItem &item);

    Ui_DialogGraphs *ui;
    QVector<DisplayInstant> displayInstants;
    InstantList *instants;
    int maxGraphsLen = 3600; // seconds
    quint64 sampleCount = 0; // converter sample positions consumed, skipped ones included
    qint64 firstTime = 0;
    qint64 lastTime = 0;
    bool started = false;         // firstTime is set
    quint16 lastAdcCounter = 0;   // counter of the newest sample plotted
    QTimer *timer = nullptr;
    QMap<long long, MyGraphData> graphData;
    QList<MyPlot *> plots;
    QItemEditorFactory colorEditors;
};
