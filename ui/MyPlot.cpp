/*
 * A plot area of the live-chart dialog. Curves are added over data containers that the dialog
 * shares among its areas; each gets the least-used colour of a fixed palette and is later removed
 * or renamed by its container. The mouse handlers keep an auto-rescale flag that replot honours: a
 * left press outside the legend clears it, and a double click sets it again unless the click
 * toggles a selected curve. The context menu either moves or resizes the legend, or calls back
 * into the dialog to add or remove plot areas.
 */
#include "ui/MyPlot.h"

#include "ui/DialogGraphs.h"

#include <QMenu>
#include <QVector>

#include <algorithm>

namespace {

QPen namedPen(const QColor &color)
{
    return QPen(QBrush(color), 1, Qt::SolidLine);
}

} // namespace

// Fourteen pens of width 1; freePen matches curves to them by colour alone.
const QList<QPen> graphPens = {
    namedPen(QColor(QStringLiteral("Blue"))),      namedPen(QColor(QStringLiteral("Black"))),
    namedPen(QColor(QStringLiteral("DarkGray"))),  namedPen(QColor(QStringLiteral("Gray"))),
    namedPen(QColor(QStringLiteral("Red"))),       namedPen(QColor(QStringLiteral("Green"))),
    namedPen(QColor(QStringLiteral("Cyan"))),      namedPen(QColor(QStringLiteral("Magenta"))),
    namedPen(QColor(QStringLiteral("DarkRed"))),   namedPen(QColor(QStringLiteral("DarkGreen"))),
    namedPen(QColor(QStringLiteral("DarkBlue"))),  namedPen(QColor(QStringLiteral("DarkCyan"))),
    namedPen(QColor(QStringLiteral("DarkMagenta"))),
    // No colour is named "DarkYellow"; Qt's own dark yellow is meant.
    namedPen(QColor(Qt::darkYellow)),
};

MyPlot::MyPlot(DialogGraphs *parent) : QCustomPlot(parent), dialog(parent)
{
    setObjectName(QString::fromLatin1(metaObject()->className()));

    QSizePolicy policy(QSizePolicy::Minimum, QSizePolicy::Minimum);
    policy.setHorizontalStretch(50);
    policy.setVerticalStretch(255);
    setSizePolicy(policy);
    setBackgroundScaledMode(Qt::KeepAspectRatioByExpanding);

    setInteractions(QCP::iRangeDrag | QCP::iRangeZoom | QCP::iSelectPlottables | QCP::iSelectAxes
                    | QCP::iSelectLegend);
    axisRect()->setRangeDrag(Qt::Horizontal);
    axisRect()->setRangeZoom(Qt::Horizontal);
    setSelectionRectMode(QCP::srmZoom);

    connect(this, &QCustomPlot::selectionChangedByUser, this, &MyPlot::selectionChanged);
    connect(this, &QCustomPlot::mouseWheel, this, &MyPlot::on_mouseWheel);
    connect(this, &QCustomPlot::mousePress, this, &MyPlot::on_mousePress);
    connect(this, &QCustomPlot::mouseDoubleClick, this, &MyPlot::on_mouseDoubleClick);
    connect(this, &QCustomPlot::legendClick, this, &MyPlot::on_legendClick);

    legend->setSelectableParts(QCPLegend::spItems);
    // A negative row spacing packs the legend rows tighter.
    legend->setRowSpacing(-6);
    legend->setMargins(QMargins(1, 1, 1, 1));
    // An alpha of 180 out of 255 leaves curves behind the legend partly visible.
    legend->setBrush(QBrush(QColor(255, 255, 255, 180)));
    axisRect()->insetLayout()->setInsetAlignment(0, Qt::AlignLeft | Qt::AlignTop);

    setContextMenuPolicy(Qt::CustomContextMenu);
    connect(this, &QWidget::customContextMenuRequested, this, &MyPlot::contextMenuRequest);
}

void MyPlot::addGraph(QSharedPointer<QCPGraphDataContainer> data, bool visible, const QString &name)
{
    // The pen is chosen before the new graph exists, so the graph does not count itself.
    const QPen pen = freePen();
    QCPGraph *graph = QCustomPlot::addGraph();
    graph->setScatterStyle(QCPScatterStyle(QCPScatterStyle::ssDisc, 2));
    graph->setData(data);
    graph->setName(name);
    // A click can select a span of points; selectionChanged then widens it to the whole curve.
    graph->setSelectable(QCP::stDataRange);
    graph->setPen(pen);
    graph->setVisible(visible);
    legend->setVisible(true);
    if (QCPAbstractLegendItem *item = legend->itemWithPlottable(graph))
        item->setSelectable(true);
    // A curve added hidden gets a grey legend entry at once.
    setLegendTextColor(graph);
}

QPen MyPlot::freePen() const
{
    // Counted by colour: a curve's pen is one of graphPens.
    QVector<int> uses(graphPens.size(), 0);
    for (int i = 0; i < graphCount(); ++i) {
        const QColor color = graph(i)->pen().color();
        for (int k = 0; k < graphPens.size(); ++k) {
            if (graphPens.at(k).color() == color) {
                ++uses[k];
                break;
            }
        }
    }
    // min_element returns the first of equal minima, so ties go to the earliest pen: with curves
    // in Blue, Black and Blue the counts start 2, 1, 0 and DarkGray is chosen. A colour outside
    // the palette counts toward no pen.
    return graphPens.at(int(std::min_element(uses.cbegin(), uses.cend()) - uses.cbegin()));
}

void MyPlot::removeGraph(const QSharedPointer<QCPGraphDataContainer> &data)
{
    // Walks backwards so that removing index i does not shift the indices still to check; every
    // curve on the container goes, not just the first.
    for (int i = graphCount() - 1; i >= 0; --i) {
        // Containers are compared by pointer: the match is the shared data set, not equal
        // contents.
        if (graph(i)->data() == data)
            QCustomPlot::removeGraph(i);
    }
}

void MyPlot::renameGraph(const QSharedPointer<QCPGraphDataContainer> &data, const QString &name)
{
    for (int i = 0; i < graphCount(); ++i) {
        if (graph(i)->data() == data)
            graph(i)->setName(name);
    }
}

void MyPlot::replot(QCustomPlot::RefreshPriority priority)
{
    // While the flag is on, the visible curves set the ranges: the first fits them, each later one
    // only widens them.
    if (autoRescale) {
        bool first = true;
        for (int i = 0; i < graphCount(); ++i) {
            QCPGraph *graph = this->graph(i);
            if (!graph->visible())
                continue;
            graph->rescaleAxes(!first);
            first = false;
        }
    }
    QCustomPlot::replot(priority);
}

void MyPlot::setLegendTextColor(QCPGraph *graph)
{
    if (auto *item = qobject_cast<QCPPlottableLegendItem *>(legend->itemWithPlottable(graph)))
        item->setTextColor(QColor(graph->visible() ? QStringLiteral("black") : QStringLiteral("grey")));
}

void MyPlot::on_mousePress(QMouseEvent *event)
{
    // Dragging or zooming by hand keeps the view where the user puts it;
    // picking a legend entry does not.
    if (event->button() == Qt::LeftButton && legend->selectTest(event->pos(), false) < 0)
        autoRescale = false;
    event->accept();
}

void MyPlot::on_mouseDoubleClick(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton) {
        for (int i = 0; i < graphCount(); ++i) {
            QCPGraph *graph = this->graph(i);
            QCPAbstractLegendItem *item = legend->itemWithPlottable(graph);
            // A curve counts as chosen when its legend entry or any of its points is selected;
            // only the first such curve is toggled, and the return leaves the rescale flag
            // untouched.
            if ((item && item->selected()) || !graph->selection().isEmpty()) {
                graph->setVisible(!graph->visible());
                setLegendTextColor(graph);
                replot(QCustomPlot::rpQueuedReplot);
                return;
            }
        }
    }
    autoRescale = true;
    // Wheel zoom acts on both axes until the next wheel event narrows it again.
    axisRect()->setRangeZoom(Qt::Horizontal | Qt::Vertical);
    replot(QCustomPlot::rpQueuedReplot);
}

// With the y axis itself selected the wheel zooms the values, otherwise the time.
void MyPlot::on_mouseWheel(QWheelEvent *)
{
    // Set before the axis rect applies the wheel.
    axisRect()->setRangeZoom(yAxis->selectedParts().testFlag(QCPAxis::spAxis) ? Qt::Vertical : Qt::Horizontal);
}

void MyPlot::on_legendClick(QCPLegend *, QCPAbstractLegendItem *item, QMouseEvent *event)
{
    // Each click flips the entry, so several entries can be selected at once.
    if (item)
        item->setSelected(!item->selected());
    event->accept();
}

void MyPlot::selectionChanged()
{
    const QCPAxis::SelectableParts axisParts = QCPAxis::spAxis | QCPAxis::spTickLabels;
    auto touched = [axisParts](const QCPAxis *axis) { return (axis->selectedParts() & axisParts) != 0; };
    // Selecting an axis or its labels on either side selects axis and labels on both axes of that
    // direction, so they highlight together.
    if (touched(xAxis) || touched(xAxis2)) {
        xAxis->setSelectedParts(axisParts);
        xAxis2->setSelectedParts(axisParts);
    }
    if (touched(yAxis) || touched(yAxis2)) {
        yAxis->setSelectedParts(axisParts);
        yAxis2->setSelectedParts(axisParts);
    }
    for (int i = 0; i < graphCount(); ++i) {
        QCPGraph *graph = this->graph(i);
        QCPAbstractLegendItem *item = legend->itemWithPlottable(graph);
        // A selected entry or any selected point selects the whole curve and its entry, which
        // on_mouseDoubleClick then reads.
        if ((item && item->selected()) || !graph->selection().isEmpty()) {
            if (item)
                item->setSelected(true);
            graph->setSelection(QCPDataSelection(QCPDataRange(0, graph->dataCount())));
        }
    }
}

void MyPlot::contextMenuRequest(QPoint pos)
{
    auto *menu = new QMenu(this);
    // The menu deletes itself when closed, so menus from earlier requests do not pile up.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    // A press over the legend gets the legend entries; anywhere else gets the dialog's plot-area
    // entries.
    if (legend->selectTest(pos, false) >= 0) {
        // Each entry's number goes into its action's data, where moveLegend and resizeLegend read
        // it back through sender().
        const struct
        {
            const char *text;
            int data;
            void (MyPlot::*slot)();
        } entries[] = {
            {QT_TR_NOOP("Переместить: лево верх"), int(Qt::AlignLeft | Qt::AlignTop), &MyPlot::moveLegend},
            {QT_TR_NOOP("Переместить: центр верх"), int(Qt::AlignHCenter | Qt::AlignTop), &MyPlot::moveLegend},
            {QT_TR_NOOP("Переместить: право верх"), int(Qt::AlignRight | Qt::AlignTop), &MyPlot::moveLegend},
            {QT_TR_NOOP("Переместить: лево низ"), int(Qt::AlignLeft | Qt::AlignBottom), &MyPlot::moveLegend},
            {QT_TR_NOOP("Переместить: право низ"), int(Qt::AlignRight | Qt::AlignBottom), &MyPlot::moveLegend},
            {QT_TR_NOOP("Свернуть"), 0, &MyPlot::resizeLegend},
            {QT_TR_NOOP("Развернуть"), 1, &MyPlot::resizeLegend},
        };
        for (const auto &entry : entries) {
            // QT_TR_NOOP only marks the texts; tr translates them here, at run time.
            QAction *action = menu->addAction(tr(entry.text), this, entry.slot, QKeySequence());
            action->setData(entry.data);
        }
    } else {
        menu->addAction(QStringLiteral("Добавить область графиков"), dialog, &DialogGraphs::addPlot);
        menu->addAction(QStringLiteral("Удалить область графиков"), dialog, &DialogGraphs::removePlot);
    }
    menu->popup(mapToGlobal(pos));
}

void MyPlot::moveLegend()
{
    auto *action = qobject_cast<QAction *>(sender());
    bool ok = false;
    // Without a sending action, or with data that is not an integer, nothing changes.
    const int alignment = action ? action->data().toInt(&ok) : 0;
    if (!ok)
        return;
    axisRect()->insetLayout()->setInsetAlignment(0, Qt::Alignment(alignment));
    replot(QCustomPlot::rpQueuedReplot);
}

void MyPlot::resizeLegend()
{
    auto *action = qobject_cast<QAction *>(sender());
    bool ok = false;
    const int data = action ? action->data().toInt(&ok) : 0;
    if (!ok)
        return;
    // Only the value 0 picks the 20 by 20 limits; any other value takes the second branch.
    if (data == 0) {
        legend->setMaximumSize(20, 20);
        legend->setMinimumSize(15, 15);
    } else {
        legend->setMaximumSize(0, 0);
        legend->setMinimumSize(0, 0);
    }
    replot(QCustomPlot::rpQueuedReplot);
}
