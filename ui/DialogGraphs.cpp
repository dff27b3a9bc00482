/*
 * Plots values from an InstantList over time. graphData maps an id to a shared point container and
 * a name. Key 0 holds the sensor samples, and the other keys hold the listed values. Every MyPlot
 * shows the same containers, so a point added once appears in all plots. A single-shot timer
 * drains the list's history snapshots through consume, trims points older than the chosen span,
 * replots, refreshes the display boxes and then restarts. followList brings graphData in line with
 * the list after each load. Context menus on the display boxes let the user choose which value
 * each box shows.
 */
#include "ui/DialogGraphs.h"

#include "device/InstantList.h"
#include "ui/ColorListEditor.h"
#include "ui/MyPlot.h"
#include "ui_DialogGraphs.h"

#include <QDateTime>
#include <QDebug>
#include <QMenu>
#include <QTimer>

DialogGraphs::DialogGraphs(QWidget *parent, InstantList *instants, uint deviceType)
    : QDialog(parent), ui(new Ui_DialogGraphs), instants(instants)
{
    // The factory gives colour items a ColorListEditor as their editor.
    colorEditors.registerEditor(QVariant::Color, new QStandardItemEditorCreator<ColorListEditor>());

    setWindowFlags(windowFlags() | Qt::WindowMinMaxButtonsHint);
    ui->setupUi(this);
    // The span is kept in seconds, and the spin box shows hours. For example, 7200 shows as 2.
    ui->spinBoxMaxGraphsLen->setValue(maxGraphsLen / 3600);

    // The two arrays pair up by index: box i is label i together with line edit i.
    QLabel *const labels[DisplaySlots] = {ui->label_2, ui->label_3, ui->label_4, ui->label_5,
                                          ui->label_6, ui->label_7, ui->label_8};
    QLineEdit *const edits[DisplaySlots] = {ui->lineEdit_2, ui->lineEdit_3, ui->lineEdit_4, ui->lineEdit_5,
                                            ui->lineEdit_6, ui->lineEdit_7, ui->lineEdit_8};
    for (int i = 0; i < DisplaySlots; ++i)
        displayInstants.append({-1, labels[i], edits[i]});
    ui->pushButtonCalculateZeroLevel->hide();
    ui->labelNewZeroLevel->hide();
    ui->lineEditNewZeroLevel->hide();
    ui->pushButtonSaveZeroLevel->hide();

    // Device types 0 and 1 preselect ids for the first boxes. Other types leave every box at -1,
    // which means nothing chosen.
    QVector<qint64> preset;
    if (deviceType == 0)
        preset = {0, 8, 5, 6, 7};
    else if (deviceType == 1)
        preset = {0, 39, 40, 42};
    for (int i = 0; i < preset.size(); ++i)
        displayInstants[i].instantId = preset.at(i);

    timer = new QTimer(this);
    timer->setObjectName(QStringLiteral("GraphDataCheckTimer"));
    // The timer is single-shot and restarted at the end of each check. Checks therefore never
    // overlap, and the interval counts from when the work ends.
    timer->setSingleShot(true);
    connect(timer, &QTimer::timeout, this, &DialogGraphs::newDataCheck);
    timer->start(CheckIntervalMs);

    // The sensor entry must exist before addPlot, which takes it as the first graph.
    graphData.insert(0, {0, tr("Сигнал датчика концентрации"), QSharedPointer<QCPGraphDataContainer>::create()});
    addPlot();
    // The values of the list as it stands, then as each load leaves it.
    followList();
    connect(instants, &InstantList::onLoadArchStruct, this, &DialogGraphs::followList);

    for (int i = 0; i < DisplaySlots; ++i) {
        for (QWidget *widget : {static_cast<QWidget *>(displayInstants[i].label),
                                static_cast<QWidget *>(displayInstants[i].lineEdit)}) {
            widget->setContextMenuPolicy(Qt::CustomContextMenu);
            connect(widget, &QWidget::customContextMenuRequested, this,
                    [this, i, widget](QPoint pos) { on_selectInstant_customContextMenuRequested(pos, i, widget); });
        }
    }
}

DialogGraphs::~DialogGraphs()
{
    delete ui;
}

void DialogGraphs::addPlot()
{
    auto *plot = new MyPlot(this);
    plots.append(plot);
    // Each new plot goes into the next row of the grid.
    ui->gridLayoutGraphs->addWidget(plot, plots.size() - 1, 0);
    // The values the charts follow, not the list itself: a load under way
    // may hold only part of it.
    plot->addGraph(graphData.value(0).data, true, tr("Сигнал датчика концентрации"));
    for (auto it = graphData.cbegin(); it != graphData.cend(); ++it) {
        if (it.key() != 0)
            plot->addGraph(it->data, false, it->name);
    }
}

void DialogGraphs::followList()
{
    for (auto it = graphData.begin(); it != graphData.end();) {
        // Key 0 is the sensor signal, not an instant.
        if (it.key() == 0 || instants->contains(it.key())) {
            ++it;
            continue;
        }
        // The graph is taken off every plot before its entry is erased, while its container is
        // still known.
        for (MyPlot *plot : qAsConst(plots))
            plot->removeGraph(it->data);
        it = graphData.erase(it);
    }
    for (auto it = instants->cbegin(); it != instants->cend(); ++it) {
        const auto graph = graphData.find(it.key());
        if (graph == graphData.end()) {
            const MyGraphData added{it.key(), it->name, QSharedPointer<QCPGraphDataContainer>::create()};
            graphData.insert(it.key(), added);
            for (MyPlot *plot : qAsConst(plots))
                plot->addGraph(added.data, false, added.name);
        } else if (graph->name != it->name) {
            graph->name = it->name;
            for (MyPlot *plot : qAsConst(plots))
                plot->renameGraph(graph->data, graph->name);
        }
    }
    // Boxes whose value has left the list go back to showing dots.
    for (const DisplayInstant &slot : qAsConst(displayInstants))
        showSlot(slot);
    for (MyPlot *plot : qAsConst(plots))
        plot->replot(QCustomPlot::rpQueuedReplot);
}

void DialogGraphs::removePlot()
{
    // The last plot is never removed.
    if (plots.size() < 2)
        return;
    // Only a request from one of this dialog's plot menus names a plot.
    auto *action = qobject_cast<QAction *>(sender());
    QObject *menu = action ? action->parent() : nullptr;
    // The action's parent is a menu, and the menu's parent must be one of this dialog's plots. Any
    // other sender gives -1 and nothing happens.
    const int index = menu ? plots.indexOf(qobject_cast<MyPlot *>(menu->parent())) : -1;
    if (index < 0)
        return;
    MyPlot *plot = plots.takeAt(index);
    ui->gridLayoutGraphs->removeWidget(plot);
    plot->hide();
    plot->deleteLater();
    // Moving each later plot up one row leaves no empty row in the grid.
    for (int j = index; j < plots.size(); ++j) {
        ui->gridLayoutGraphs->removeWidget(plots.at(j));
        ui->gridLayoutGraphs->addWidget(plots.at(j), j, 0);
    }
}

void DialogGraphs::on_selectInstant_customContextMenuRequested(QPoint pos, int i, QWidget *pWidget)
{
    if (graphData.isEmpty())
        return;
    auto *menu = new QMenu(this);
    // The menu deletes itself once closed, so a new one each time does not pile up.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    for (auto it = graphData.cbegin(); it != graphData.cend(); ++it) {
        const qint64 id = it->id;
        // The id is captured by value, so the choice still holds if graphData changes while the
        // menu is open. The sensor signal is listed as well.
        menu->addAction(it->name, this, [this, i, id] { selectInstant(i, id); });
    }
    menu->popup(pWidget->mapToGlobal(pos));
}

void DialogGraphs::selectInstant(int i, qlonglong instantId)
{
    // An index out of range, or choosing the value already shown, does nothing.
    if (i < 0 || i >= displayInstants.size() || displayInstants.at(i).instantId == instantId)
        return;
    // The box shows the new choice at once: never the name or the number of
    // what it showed before. A value picked from a menu opened before the
    // list was read again may no longer be listed: the box waits for it.
    DisplayInstant &slot = displayInstants[i];
    slot.instantId = instantId;
    slot.lineEdit->clear();
    showSlot(slot);
}

void DialogGraphs::displayInstantsUpdate()
{
    for (const DisplayInstant &slot : qAsConst(displayInstants))
        showSlot(slot);
}

void DialogGraphs::showSlot(const DisplayInstant &slot)
{
    const auto it = graphData.constFind(slot.instantId);
    if (it == graphData.cend()) {
        // Nothing chosen, or a value the list does not hold (now).
        slot.label->setText(tr("..."));
        slot.lineEdit->clear();
        return;
    }
    slot.label->setText(it->name);
    // The container is ordered by x, so the point before the end is the newest one. With no points
    // yet, the box stays empty.
    if (!it->data->isEmpty())
        slot.lineEdit->setText(QStringLiteral("%1").arg((it->data->constEnd() - 1)->value));
}

void DialogGraphs::newDataCheck()
{
    while (!instants->history.isEmpty()) {
        // Taken off the queue, the snapshot is this dialog's to delete.
        const QScopedPointer<InstantsForGraphItem> item(instants->history.takeFirst());
        consume(*item);
    }
    // Times are in milliseconds, and x is seconds since the first snapshot. After 10,000 s with a
    // 2-hour span, the cut is 10,000 - 7,200 = 2,800, so points before x 2,800 are removed.
    const double cut = double(lastTime - firstTime) / 1000.0 - double(ui->spinBoxMaxGraphsLen->value()) * 3600.0;
    for (const MyGraphData &graph : qAsConst(graphData))
        graph.data->removeBefore(cut);

    for (MyPlot *plot : qAsConst(plots))
        plot->replot(QCustomPlot::rpQueuedReplot);
    displayInstantsUpdate();
    timer->start(CheckIntervalMs);
}

void DialogGraphs::consume(const InstantsForGraphItem &item)
{
    // The first snapshot's time becomes x = 0 for every graph.
    if (!started) {
        started = true;
        firstTime = item.time;
    }
    lastTime = item.time;
    addSensorSamples(item);

    const double x = double(item.time - firstTime) / 1000.0;
    for (const InstantsForGraphItem::OneRowInstantsShort &row : item.rows) {
        const auto it = graphData.constFind(row.id);
        // Rows for ids with no graph are skipped.
        if (it == graphData.cend())
            continue;
        // A nonzero integer value wins over the floating value. It passes through float, so
        // integers above 2^24 are rounded: 16,777,217 becomes 16,777,216.
        const double y = row.valueInt != 0 ? double(float(row.valueInt)) : double(row.value);
        it->data->add(QCPGraphData(x, y));
    }
}

void DialogGraphs::addSensorSamples(const InstantsForGraphItem &item)
{
    // A ring position the ring does not have says nothing about the samples.
    if (item.adcIndex >= RingSize) {
        qDebug() << "DialogGraphs::newDataCheck: ring position out of range:" << item.adcIndex;
        return;
    }
    int n;
    int position;
    double period = 50.0; // ms, until there are enough samples to measure it
    if (sampleCount == 0) {
        // On the first snapshot, the nine samples before the counter are taken, starting two
        // places after the ring index.
        lastAdcCounter = quint16(item.adcCounter - 9);
        n = 9;
        position = (item.adcIndex + 2) % RingSize;
    } else {
        // The difference is taken in 16 bits, so the counter may wrap. A last counter of 65,534
        // and a new one of 3 give n = 5.
        n = quint16(item.adcCounter - lastAdcCounter);
        if (n > 9) {
            // The samples in between are lost; the gap stays on the time axis.
            lastAdcCounter = quint16(item.adcCounter - 9);
            // Lost samples still count, so later samples appear after a gap on the time axis.
            sampleCount += quint64(n - 9);
            n = 9;
        }
        if (sampleCount > 9) {
            qDebug() << "delta:" << QDateTime::currentMSecsSinceEpoch() - firstTime;
            // The period is the time since the first snapshot divided by the samples counted
            // before this batch. For example, 5,000 ms over 100 samples gives 50 ms.
            period = double(item.time - firstTime) / double(sampleCount + quint64(n) - 9);
        }
        // With n at most 9, the sum is at least the index plus 2 and never negative. It starts n
        // samples back from the same point used on the first snapshot.
        position = (item.adcIndex - n + 11) % RingSize;
    }
    const QSharedPointer<QCPGraphDataContainer> sensor = graphData.value(0).data;
    for (int k = 0; k < n; ++k) {
        // Each sample's x is its count times the period, in seconds. The first nine at 50 ms fall
        // at 0 to 0.4 s.
        sensor->add(QCPGraphData(double(sampleCount) * period / 1000.0, double(item.adcRing[position])));
        position = (position + 1) % RingSize;
        ++lastAdcCounter;
        ++sampleCount;
    }
}

void DialogGraphs::on_pushButtonClear_clicked()
{
    // The time axis goes on where it was.
    for (const MyGraphData &graph : qAsConst(graphData))
        graph.data->clear();
}

void DialogGraphs::on_spinBoxMaxGraphsLen_valueChanged(int hours)
{
    // Stored in seconds. For example, 3 hours gives 10,800.
    maxGraphsLen = hours * 3600;
}
