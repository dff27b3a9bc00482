/*
 * Builds one channel's widgets and ties them to its model. The constructor makes the caption, a
 * date-time plot with a single graph and a table view on the model; each record the model
 * announces widens the table to fit its columns and adds one point to the graph. A left press on
 * the plot stops automatic rescaling and a left double click resumes it.
 */
#include "ui/MainTableRow.h"

#include "ui/StretchLabel.h"

#include <QHeaderView>
#include <QMouseEvent>
#include <QScrollBar>
#include <QTableView>
#include <qcustomplot.h>

MainTableRow::MainTableRow(AnalizListTableModel *model, unsigned long long paramId, QWidget *parent)
    : QObject(nullptr), model(model), paramId(paramId)
{
    label = new StretchLabel(parent);
    label->setAlignment(Qt::AlignHCenter | Qt::AlignVCenter);

    plot = new QCustomPlot();
    QSizePolicy policy = plot->sizePolicy();
    // Minimum lets the plot grow past its hint; the stretch factors of 50 and 100 weight its share
    // of spare space in the grid.
    policy.setHorizontalPolicy(QSizePolicy::Minimum);
    policy.setVerticalPolicy(QSizePolicy::Minimum);
    policy.setHorizontalStretch(50);
    policy.setVerticalStretch(100);
    plot->setSizePolicy(policy);

    // Device times are the instrument's wall clock counted as UTC: shown
    // without a zone shift, like the times in the table beside the plot.
    QSharedPointer<QCPAxisTickerDateTime> ticker(new QCPAxisTickerDateTime);
    ticker->setDateTimeFormat(QStringLiteral("hh:mm:ss\ndd.MM.yy"));
    ticker->setDateTimeSpec(Qt::UTC);
    plot->xAxis->setTicker(ticker);

    plot->setBackgroundScaledMode(Qt::KeepAspectRatioByExpanding);
    // This graph, index 0, is the one onAddResult feeds.
    plot->addGraph();
    plot->graph(0)->setScatterStyle(QCPScatterStyle(QCPScatterStyle::ssDisc, 3));
    plot->setInteractions(QCP::iRangeDrag | QCP::iRangeZoom | QCP::iSelectPlottables);
    // Drag and wheel zoom act only on the time axis; the value axis comes from rescaling.
    plot->axisRect()->setRangeDrag(Qt::Horizontal);
    plot->axisRect()->setRangeZoom(Qt::Horizontal);
    plot->setSelectionRectMode(QCP::srmZoom);

    connect(plot, &QCustomPlot::mousePress, this, &MainTableRow::on_mousePressCustomPlot);
    connect(plot, &QCustomPlot::mouseDoubleClick, this, &MainTableRow::on_mouseDoubleClickCustomPlot);
    connect(model, &AnalizListTableModel::onAddResult, this, &MainTableRow::onAddResult);

    table = new QTableView(parent);
    table->setModel(model);
    table->horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
    table->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    table->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    table->verticalHeader()->setDefaultSectionSize(19);
    table->verticalHeader()->hide();
}

MainTableRow::~MainTableRow() = default;

void MainTableRow::onAddResult(const AnalizListTableModel::AnalizResult *newResult)
{
    // The view stays wide enough for its columns.
    int width = 0;
    // Sum of the visible column widths plus scroll bar, side margins and frame line: columns of 80
    // and 120, a 17 px bar, margins 1 and 1 and line width 1 give 220.
    for (int column = 0; column < model->columnCount(); ++column) {
        if (!table->isColumnHidden(column))
            width += table->horizontalHeader()->sectionSize(column);
    }
    width += table->verticalScrollBar()->width();
    const QMargins margins = table->contentsMargins();
    width += margins.left() + margins.right();
    width += table->lineWidth();
    table->setMinimumWidth(width);

    // A NaN (no value from the instrument) stays NaN: the graph leaves a gap.
    const double value = newResult->values.value(paramId, 0.0);
    plot->graph(0)->addData(double(newResult->TimeRec), value);
    if (autoRescale)
        plot->rescaleAxes();
    // A queued replot lets several records arriving together share one repaint.
    plot->replot(QCustomPlot::rpQueuedReplot);
}

void MainTableRow::on_mousePressCustomPlot(QMouseEvent *event)
{
    // Dragging the view means the user wants it where it is.
    if (event->button() == Qt::LeftButton)
        autoRescale = false;
}

void MainTableRow::on_mouseDoubleClickCustomPlot(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton)
        autoRescale = true;
    // Only a left double click turns rescaling back on; with another button the axes are refitted
    // only if it was already on.
    if (autoRescale) {
        bool first = true;
        for (int i = 0; i < plot->graphCount(); ++i) {
            QCPGraph *graph = plot->graph(i);
            if (!graph->visible())
                continue;
            // The first visible graph sets the ranges; each later one only widens them.
            graph->rescaleAxes(!first);
            first = false;
        }
    }
    plot->replot(QCustomPlot::rpRefreshHint);
}
