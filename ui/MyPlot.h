#pragma once

#include <QList>
#include <QPen>
#include <qcustomplot.h>

class DialogGraphs;

// The pens of a plot's curves. A new curve takes the first pen that no curve
// of its plot draws with, so curves that come and go never leave two alike
// while the plot holds at most graphPens.size(); beyond that, the first of
// the pens that the fewest curves draw with.
extern const QList<QPen> graphPens;

// One plot area of the charts dialog: live trend curves that share their
// data with the other areas, an inset legend whose entries select and hide
// curves, and automatic rescaling that a left press suspends and a double
// click resumes.
class MyPlot : public QCustomPlot
{
    Q_OBJECT

public:
    explicit MyPlot(DialogGraphs *parent);

    // One curve on the default axes, drawing `data` (shared, not copied).
    void addGraph(QSharedPointer<QCPGraphDataContainer> data, bool visible, const QString &name);
    // The curve that draws `data` goes, with its legend entry.
    void removeGraph(const QSharedPointer<QCPGraphDataContainer> &data);
    // The curve that draws `data` is named `name`.
    void renameGraph(const QSharedPointer<QCPGraphDataContainer> &data, const QString &name);
    // Fits the axes to the visible curves first while rescaling is on.
    void replot(QCustomPlot::RefreshPriority priority = QCustomPlot::rpRefreshHint);

    bool autoRescale = true;

private slots:
    void selectionChanged();
    void on_mouseWheel(QWheelEvent *event);
    void on_mousePress(QMouseEvent *event);
    void on_mouseDoubleClick(QMouseEvent *event);
    void on_legendClick(QCPLegend *legend, QCPAbstractLegendItem *item, QMouseEvent *event);
    void moveLegend();
    void resizeLegend();
    void contextMenuRequest(QPoint pos);

private:
    void setLegendTextColor(QCPGraph *graph);
    QPen freePen() const;

    DialogGraphs *dialog;
};
