#pragma once

#include "archive/AnalizListTableModel.h"

#include <QObject>

class QCustomPlot;
class QMouseEvent;
class QTableView;
class QWidget;
class StretchLabel;

// One measuring channel of a main table: its caption, a trend plot of the
// channel's analysis records and the table of those records. The widgets
// belong to the table widget; the row only ties them to the model.
class MainTableRow : public QObject
{
    Q_OBJECT

public:
    // `paramId` is the parameter the model shows: the one plotted.
    MainTableRow(AnalizListTableModel *model, unsigned long long paramId, QWidget *parent);
    ~MainTableRow() override;

    StretchLabel *label;
    // No parent until a layout takes it.
    QCustomPlot *plot;
    QTableView *table;
    AnalizListTableModel *model;
    // Each new record rescales the plot; a left press stops it, a left
    // double click resumes it.
    bool autoRescale = true;

public slots:
    // Plots one record; the pointer lives only during the call.
    void onAddResult(const AnalizListTableModel::AnalizResult *newResult);
    void on_mousePressCustomPlot(QMouseEvent *event);
    void on_mouseDoubleClickCustomPlot(QMouseEvent *event);

private:
    unsigned long long paramId;
};
