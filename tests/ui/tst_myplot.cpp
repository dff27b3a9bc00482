// One plot area of the charts: its pens, legend, selection, rescaling and
// mouse gestures (hand-built events), its two context menus, and the colour
// editor.
#include "device/InstantList.h"
#include "ui/ColorListEditor.h"
#include "ui/DialogGraphs.h"
#include "ui/MyPlot.h"

#include <QMenu>
#include <QtTest>

// Each slot builds its own plot or editor, so no state carries from one test to the next. Each
// slot ending in _data supplies rows that its partner reads with QFETCH.
class TestMyPlot : public QObject
{
    Q_OBJECT

private slots:
    void pensAreValidAndTakenInTurn();
    void freedPenIsTakenAgain();
    void legendPressKeepsRescaling_data();
    void legendPressKeepsRescaling();
    void doubleClickWithoutSelectionRefitsVisibleCurves_data();
    void doubleClickWithoutSelectionRefitsVisibleCurves();
    void doubleClickTogglesSelectedCurve();
    void legendClickTogglesItem();
    void axisSelectionCoversBothAxes();
    void wheelZoomsOneDirection_data();
    void wheelZoomsOneDirection();
    void contextMenus_data();
    void contextMenus();
    void legendMenuActions_data();
    void legendMenuActions();
    void colorEditor_data();
    void colorEditor();
};

namespace {

// Formats the axis range with QString::arg, so a fitted range from 0 to 20 reads "0..20" and tests
// can compare ranges as plain text.
QString range(const QCPAxis *axis)
{
    return QStringLiteral("%1..%2").arg(axis->range().lower).arg(axis->range().upper);
}

// Builds a fresh data container from x,y pairs. The caller keeps the shared pointer, so points
// added to it later show up in any curve built on it, as the shared-data check relies on.
QSharedPointer<QCPGraphDataContainer> points(std::initializer_list<QPair<double, double>> xy)
{
    auto data = QSharedPointer<QCPGraphDataContainer>::create();
    for (const auto &p : xy)
        data->add(QCPGraphData(p.first, p.second));
    return data;
}

// Delivers the event directly with sendEvent, with no event loop. A release reports no button
// still held, and every other type reports the given button as held, which is how a real press and
// release look.
void sendMouse(QWidget *widget, QEvent::Type type, QPoint at, Qt::MouseButton button)
{
    QMouseEvent event(type, at, widget->mapToGlobal(at), button,
                      type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::MouseButtons(button), Qt::NoModifier);
    QApplication::sendEvent(widget, &event);
}

void click(QWidget *widget, QPoint at, Qt::MouseButton button = Qt::LeftButton)
{
    sendMouse(widget, QEvent::MouseButtonPress, at, button);
    sendMouse(widget, QEvent::MouseButtonRelease, at, button);
}

// Follows the order of a real double click: a full click, then a double-click event and a second
// release. doubleClickTogglesSelectedCurve instead sends the double-click event on its own.
void doubleClick(QWidget *widget, QPoint at, Qt::MouseButton button = Qt::LeftButton)
{
    click(widget, at, button);
    sendMouse(widget, QEvent::MouseButtonDblClick, at, button);
    sendMouse(widget, QEvent::MouseButtonRelease, at, button);
}

// A plot area of its own (the dialog's first one is not used), laid out.
struct PlotRig
{
    // Declared before the dialog that is built with its address, so it is destroyed after the
    // dialog.
    InstantList instants;
    DialogGraphs dialog{nullptr, &instants, 99};
    MyPlot *plot = new MyPlot(&dialog);

    PlotRig()
    {
        // Shown, so that the plot lays itself out in its own size.
        dialog.resize(600, 500);
        dialog.show();
        // Fixed geometry inside the 600x500 dialog, so the positions of the axis rect and legend
        // that the helpers read do not change between runs.
        plot->setGeometry(0, 0, 500, 400);
        plot->show();
        plot->raise();
        // Curve a spans x 0..10 and y 1..2, curve b spans x 5..20 and y -3..4, and the third curve
        // (-100..100 on both axes) is added hidden. A fit over the visible curves therefore gives
        // x 0..20 and y -3..4.
        plot->addGraph(points({{0, 1}, {10, 2}}), true, QStringLiteral("a"));
        plot->addGraph(points({{5, -3}, {20, 4}}), true, QStringLiteral("b"));
        plot->addGraph(points({{-100, -100}, {100, 100}}), false, QStringLiteral("hidden"));
        // The replot lays out the axis rect and legend, and the point helpers below read that
        // layout.
        plot->replot();
    }

    // Centre of the axis rect, in the plot widget's coordinates, which is where the synthetic
    // events are sent.
    QPoint inAxisRect() const { return plot->axisRect()->rect().center(); }
    QPoint onLegendItem(int i) const { return plot->legend->item(i)->outerRect().center(); }
    QPoint onLegend() const { return plot->legend->outerRect().center(); }
};

} // namespace

void TestMyPlot::pensAreValidAndTakenInTurn()
{
    QCOMPARE(graphPens.size(), 14);
    QSet<QRgb> colours;
    for (const QPen &pen : graphPens) {
        QVERIFY(pen.color().isValid());
        QCOMPARE(pen.widthF(), 1.0);
        QCOMPARE(pen.style(), Qt::SolidLine);
        colours.insert(pen.color().rgba());
    }
    QCOMPARE(colours.size(), 14);

    InstantList instants;
    DialogGraphs dialog(nullptr, &instants, 99);
    MyPlot plot(&dialog);
    // i % 2 == 0 makes the even curves visible and the odd ones hidden, so curve 1 below is hidden
    // and curve 2 is visible.
    for (int i = 0; i < 15; ++i)
        plot.addGraph(points({{0, double(i)}}), i % 2 == 0, QString::number(i));
    for (int i = 0; i < 14; ++i)
        QCOMPARE(plot.graph(i)->pen(), graphPens.at(i));
    // The fifteenth curve wraps to pen 0, because by then each pen is used once and the first of
    // the least used is chosen.
    QCOMPARE(plot.graph(14)->pen(), graphPens.at(0));
    // Visible entries are black, hidden ones grey; all selectable.
    auto *item = qobject_cast<QCPPlottableLegendItem *>(plot.legend->itemWithPlottable(plot.graph(1)));
    QCOMPARE(item->textColor(), QColor(QStringLiteral("grey")));
    item = qobject_cast<QCPPlottableLegendItem *>(plot.legend->itemWithPlottable(plot.graph(2)));
    QCOMPARE(item->textColor(), QColor(QStringLiteral("black")));
    QVERIFY(item->selectable());
    QVERIFY(plot.legend->visible());
    // The curves draw the shared data, not copies.
    auto shared = points({{1, 1}});
    plot.addGraph(shared, true, QStringLiteral("shared"));
    // The point is added to the caller's container after addGraph, so a count of 2 shows the graph
    // draws that same container.
    shared->add(QCPGraphData(2, 2));
    QCOMPARE(plot.graph(15)->dataCount(), 2);
}

void TestMyPlot::freedPenIsTakenAgain()
{
    InstantList instants;
    DialogGraphs dialog(nullptr, &instants, 99);
    MyPlot plot(&dialog);
    QList<QSharedPointer<QCPGraphDataContainer>> data;
    // Keeps each curve's container alive in data, because removeGraph is given the container, and
    // returns the graphPens index of the pen the new curve received.
    auto add = [&] {
        data << points({{0, 1}});
        plot.addGraph(data.last(), true, QString::number(data.size()));
        return graphPens.indexOf(plot.graph(plot.graphCount() - 1)->pen());
    };
    for (int i = 0; i < 4; ++i)
        QCOMPARE(add(), i);
    // The pen of a curve that went is the first free one; the others stay.
    plot.removeGraph(data.at(1));
    plot.removeGraph(data.at(2));
    // Pens 1 and 2 are free again, so they are handed out lowest first, and the next add gets pen
    // 4 because 0 and 3 are still in use.
    QCOMPARE(add(), 1);
    QCOMPARE(add(), 2);
    QCOMPARE(add(), 4);
    QCOMPARE(plot.graph(0)->pen(), graphPens.at(0));
    // After the removals the remaining curves shift down, so graph 1 is now the curve drawn with
    // pen 3.
    QCOMPARE(plot.graph(1)->pen(), graphPens.at(3));
    // Every pen taken: the first of the least drawn with.
    while (plot.graphCount() < graphPens.size())
        add();
    // With 14 curves each pen is used once, so all tie and pen 0 wins. Pen 0 then has two users,
    // so pen 1 comes next.
    QCOMPARE(add(), 0);
    QCOMPARE(add(), 1);
    plot.removeGraph(data.at(0));
    // Removing the first curve leaves pen 0 with one user again. It ties with pens 2..13, and the
    // lowest index wins.
    QCOMPARE(add(), 0);
    plot.removeGraph(data.at(9));
    // While filling, data 7, 8 and 9 took pens 5, 6 and 7. Removing data 9 leaves pen 7 as the
    // only pen with no user, so it is chosen.
    QCOMPARE(add(), 7);
}

void TestMyPlot::legendPressKeepsRescaling_data()
{
    QTest::addColumn<QString>("where");
    QTest::addColumn<int>("button");
    QTest::addColumn<bool>("rescales");

    QTest::newRow("left on the axis rect") << "plot" << int(Qt::LeftButton) << false;
    QTest::newRow("left on the legend") << "legend" << int(Qt::LeftButton) << true;
    QTest::newRow("right on the axis rect") << "plot" << int(Qt::RightButton) << true;
}

// A left press inside the axis rect turns rescaling off, while a left press on the legend or any
// right press leaves it on. The starting x range of 0..20 is the fit over the two visible curves.
void TestMyPlot::legendPressKeepsRescaling()
{
    QFETCH(QString, where);
    QFETCH(int, button);
    QFETCH(bool, rescales);

    PlotRig rig;
    QCOMPARE(range(rig.plot->xAxis), QStringLiteral("0..20"));
    click(rig.plot, where == QLatin1String("legend") ? rig.onLegend() : rig.inAxisRect(), Qt::MouseButton(button));
    QCOMPARE(rig.plot->autoRescale, rescales);

    // The next refresh follows the data only while rescaling is on.
    rig.plot->xAxis->setRange(2, 3);
    rig.plot->graph(0)->data()->add(QCPGraphData(50, 1));
    rig.plot->replot();
    QCOMPARE(range(rig.plot->xAxis), QString::fromLatin1(rescales ? "0..50" : "2..3"));
}

void TestMyPlot::doubleClickWithoutSelectionRefitsVisibleCurves_data()
{
    QTest::addColumn<int>("button");
    QTest::newRow("left") << int(Qt::LeftButton);
    QTest::newRow("right") << int(Qt::RightButton);
}

void TestMyPlot::doubleClickWithoutSelectionRefitsVisibleCurves()
{
    QFETCH(int, button);

    PlotRig rig;
    // A left click in the axis rect turns rescaling off first, so any rescaling seen afterwards
    // comes from the double-click.
    click(rig.plot, rig.inAxisRect());
    QVERIFY(!rig.plot->autoRescale);
    rig.plot->xAxis->setRange(2, 3);
    rig.plot->yAxis->setRange(2, 3);
    rig.plot->replot();
    QCOMPARE(range(rig.plot->xAxis), QStringLiteral("2..3"));

    // Away from the curves, so that nothing gets selected.
    const QPoint empty = rig.plot->axisRect()->rect().bottomRight() - QPoint(3, 3);
    doubleClick(rig.plot, empty, Qt::MouseButton(button));
    QVERIFY(rig.plot->autoRescale);
    // After the refit, zooming by wheel is allowed in both directions again.
    QCOMPARE(rig.plot->axisRect()->rangeZoom(), Qt::Horizontal | Qt::Vertical);
    // The hidden curve does not count.
    QCOMPARE(range(rig.plot->xAxis), QStringLiteral("0..20"));
    QCOMPARE(range(rig.plot->yAxis), QStringLiteral("-3..4"));
    QVERIFY(rig.plot->graph(2)->visible() == false);
}

// While a legend entry is selected, a double-click shows or hides that entry's curve and switches
// its text between black and grey, instead of refitting.
void TestMyPlot::doubleClickTogglesSelectedCurve()
{
    PlotRig rig;
    QCPAbstractLegendItem *item = rig.plot->legend->item(1);
    item->setSelected(true);
    click(rig.plot, rig.inAxisRect());
    QVERIFY(!rig.plot->autoRescale);
    // The entry is selected again right after the click, so the double-click sees a selected entry
    // whatever the click did.
    item->setSelected(true);
    sendMouse(rig.plot, QEvent::MouseButtonDblClick, rig.plot->axisRect()->rect().bottomRight() - QPoint(3, 3),
              Qt::LeftButton);
    QVERIFY(!rig.plot->graph(1)->visible());
    QVERIFY(rig.plot->graph(0)->visible());
    QCOMPARE(qobject_cast<QCPPlottableLegendItem *>(item)->textColor(), QColor(QStringLiteral("grey")));
    // Toggling a curve is not a request to rescale.
    QVERIFY(!rig.plot->autoRescale);

    // A second double-click with the entry selected brings the curve back and turns its text black
    // again.
    item->setSelected(true);
    sendMouse(rig.plot, QEvent::MouseButtonDblClick, rig.plot->axisRect()->rect().bottomRight() - QPoint(3, 3),
              Qt::LeftButton);
    QVERIFY(rig.plot->graph(1)->visible());
    QCOMPARE(qobject_cast<QCPPlottableLegendItem *>(item)->textColor(), QColor(QStringLiteral("black")));
}

void TestMyPlot::legendClickTogglesItem()
{
    PlotRig rig;
    QCPAbstractLegendItem *item = rig.plot->legend->item(1);
    QVERIFY(!item->selected());
    click(rig.plot, rig.onLegendItem(1));
    QVERIFY(item->selected());
    // A selected entry selects its whole curve.
    QCOMPARE(rig.plot->graph(1)->selection(), QCPDataSelection(QCPDataRange(0, 2)));
    QVERIFY(rig.plot->graph(0)->selection().isEmpty());
    // A click on the legend is not a press in the axis rect, so rescaling stays on.
    QVERIFY(rig.plot->autoRescale);
}

void TestMyPlot::axisSelectionCoversBothAxes()
{
    PlotRig rig;
    // Showing the top and right axes gives the selection a second axis to spread to.
    rig.plot->xAxis2->setVisible(true);
    rig.plot->yAxis2->setVisible(true);
    rig.plot->replot();
    // On the bottom axis line.
    const QRect rect = rig.plot->axisRect()->rect();
    // One pixel below the axis rect lies on the bottom axis line.
    click(rig.plot, QPoint(rect.center().x(), rect.bottom() + 1));
    const QCPAxis::SelectableParts both = QCPAxis::spAxis | QCPAxis::spTickLabels;
    QCOMPARE(rig.plot->xAxis->selectedParts(), both);
    QCOMPARE(rig.plot->xAxis2->selectedParts(), both);
    QCOMPARE(rig.plot->yAxis->selectedParts(), QCPAxis::SelectableParts());
}

void TestMyPlot::wheelZoomsOneDirection_data()
{
    QTest::addColumn<bool>("yAxisSelected");
    QTest::newRow("y axis selected: vertical") << true;
    QTest::newRow("otherwise horizontal") << false;
}

// One wheel notch (an angle delta of 120) changes only the y range when the y axis is selected,
// and only the x range otherwise.
void TestMyPlot::wheelZoomsOneDirection()
{
    QFETCH(bool, yAxisSelected);

    PlotRig rig;
    if (yAxisSelected)
        rig.plot->yAxis->setSelectedParts(QCPAxis::spAxis);
    const QString x = range(rig.plot->xAxis);
    const QString y = range(rig.plot->yAxis);
    const QPoint at = rig.inAxisRect();
    QWheelEvent event(QPointF(at), QPointF(rig.plot->mapToGlobal(at)), QPoint(), QPoint(0, 120), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(rig.plot, &event);
    QCOMPARE(range(rig.plot->xAxis) == x, yAxisSelected);
    QCOMPARE(range(rig.plot->yAxis) == y, !yAxisSelected);
}

void TestMyPlot::contextMenus_data()
{
    QTest::addColumn<bool>("onLegend");
    QTest::addColumn<QStringList>("entries");

    QTest::newRow("on the legend") << true
                                   << QStringList{"Переместить: лево верх", "Переместить: центр верх",
                                                  "Переместить: право верх", "Переместить: лево низ",
                                                  "Переместить: право низ", "Свернуть", "Развернуть"};
    // The legend menu lists five move entries followed by collapse and expand. Elsewhere the menu
    // has two entries, to add or to remove a plot area.
    QTest::newRow("elsewhere") << false << QStringList{"Добавить область графиков", "Удалить область графиков"};
}

void TestMyPlot::contextMenus()
{
    QFETCH(bool, onLegend);
    QFETCH(QStringList, entries);

    PlotRig rig;
    // Emitting the signal directly runs the plot's menu handler without a real right click. The
    // position alone decides which menu is built.
    emit rig.plot->customContextMenuRequested(onLegend ? rig.onLegend() : rig.inAxisRect());
    const QList<QMenu *> menus = rig.plot->findChildren<QMenu *>();
    // Exactly one menu child must exist, so the handler does not leave earlier menus behind.
    QCOMPARE(menus.size(), 1);
    QMenu *menu = menus.first();
    QVERIFY(menu->isVisible());
    // The menu is deleted once it is closed, so repeated right clicks do not pile up menus as
    // children of the plot.
    QVERIFY(menu->testAttribute(Qt::WA_DeleteOnClose));
    QStringList texts;
    for (QAction *action : menu->actions()) {
        texts << action->text();
        QVERIFY(action->shortcut().isEmpty());
    }
    QCOMPARE(texts, entries);
    menu->close();
}

void TestMyPlot::legendMenuActions_data()
{
    QTest::addColumn<QString>("entry");
    QTest::addColumn<int>("from");      // the legend's corner before
    QTest::addColumn<int>("alignment"); // and after
    QTest::addColumn<QSize>("minimumSize"); // of the legend afterwards

    const int topLeft = int(Qt::AlignLeft | Qt::AlignTop);
    const int bottomRight = int(Qt::AlignRight | Qt::AlignBottom);
    // Each move starts from another corner; moving leaves the size limits
    // as they were.
    QTest::newRow("top centre") << "Переместить: центр верх" << topLeft << int(Qt::AlignHCenter | Qt::AlignTop)
                                << QSize();
    QTest::newRow("top right") << "Переместить: право верх" << topLeft << int(Qt::AlignRight | Qt::AlignTop)
                               << QSize();
    QTest::newRow("bottom left") << "Переместить: лево низ" << topLeft << int(Qt::AlignLeft | Qt::AlignBottom)
                                 << QSize();
    QTest::newRow("bottom right") << "Переместить: право низ" << topLeft << bottomRight << QSize();
    QTest::newRow("top left") << "Переместить: лево верх" << bottomRight << topLeft << QSize();
    // Collapse sets a 15x15 minimum, and the maximum of 20x20 is checked below. Expand resets the
    // minimum to 0x0.
    QTest::newRow("collapse") << "Свернуть" << topLeft << topLeft << QSize(15, 15);
    QTest::newRow("expand") << "Развернуть" << topLeft << topLeft << QSize(0, 0);
}

void TestMyPlot::legendMenuActions()
{
    QFETCH(QString, entry);
    QFETCH(int, from);
    QFETCH(int, alignment);
    QFETCH(QSize, minimumSize);

    PlotRig rig;
    // Inset 0 of the axis rect holds the legend, and its alignment is the corner the legend sits
    // in.
    rig.plot->axisRect()->insetLayout()->setInsetAlignment(0, Qt::Alignment(from));
    // Laid out there, so that the right click finds the legend.
    rig.plot->replot();
    emit rig.plot->customContextMenuRequested(rig.onLegend());
    QMenu *menu = rig.plot->findChild<QMenu *>();
    QVERIFY(menu);
    QAction *chosen = nullptr;
    for (QAction *action : menu->actions()) {
        if (action->text() == entry)
            chosen = action;
    }
    QVERIFY(chosen);
    // trigger runs the entry's slot right away, so the results can be checked on the next line.
    chosen->trigger();
    QCOMPARE(int(rig.plot->axisRect()->insetLayout()->insetAlignment(0)), alignment);
    QCOMPARE(rig.plot->legend->minimumSize(), minimumSize);
    // The null QSize of the move rows and the 0x0 of expand both count as empty, so those rows
    // take this branch. Collapse's 15x15 does not.
    if (minimumSize.isEmpty()) {
        rig.plot->replot();
        // Expanded, the legend is as large as its entries.
        QVERIFY(rig.plot->legend->outerRect().height() > 20);
    } else {
        QCOMPARE(rig.plot->legend->maximumSize(), QSize(20, 20));
    }
    menu->close();
}

void TestMyPlot::colorEditor_data()
{
    QTest::addColumn<QColor>("color");
    QTest::addColumn<bool>("listed");

    QTest::newRow("named colour") << QColor(QStringLiteral("darkorange")) << true;
    QTest::newRow("first name") << QColor(QColor::colorNames().first()) << true;
    QTest::newRow("no such colour") << QColor(1, 2, 3) << false;
    QTest::newRow("translucent") << QColor(255, 0, 0, 10) << false;
}

// The editor lists QColor::colorNames in order, with each name as the text and its colour as the
// decoration. setColor selects the matching entry. A colour with no name, such as (1,2,3), or
// opaque red with alpha 10, leaves no entry current and color() invalid.
void TestMyPlot::colorEditor()
{
    QFETCH(QColor, color);
    QFETCH(bool, listed);

    ColorListEditor editor;
    QCOMPARE(editor.count(), QColor::colorNames().size());
    QCOMPARE(editor.itemText(3), QColor::colorNames().at(3));
    QCOMPARE(editor.itemData(3, Qt::DecorationRole).value<QColor>(), QColor(QColor::colorNames().at(3)));

    editor.setColor(color);
    if (listed) {
        QCOMPARE(editor.color(), color);
        QCOMPARE(editor.property("color").value<QColor>(), color);
    } else {
        QCOMPARE(editor.currentIndex(), -1);
        QVERIFY(!editor.color().isValid());
    }
    // The user property is what an item delegate reads and writes.
    QCOMPARE(QString::fromLatin1(editor.metaObject()->userProperty().name()), QStringLiteral("color"));
}

QTEST_MAIN(TestMyPlot)
#include "tst_myplot.moc"
