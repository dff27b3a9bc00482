// The charts dialog fed with snapshots as the instant list queues them: the
// converter-sample ring and counter arithmetic, the value rows, the length
// cut, Clear, the display slots, and adding and removing plot areas.
#include "device/InstantList.h"
#include "tests/device/InstantRig.h"
#include "ui/ColorListEditor.h"
#include "ui/DialogGraphs.h"
#include "ui/MyPlot.h"

#include <QDoubleSpinBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QSpinBox>
#include <QStandardItemModel>
#include <QTableView>
#include <QtTest>

namespace {

struct Snap
{
    qint64 time = 0; // ms
    int index = 0;
    int counter = 0;
};

} // namespace

Q_DECLARE_METATYPE(Snap)
Q_DECLARE_METATYPE(QVector<Snap>)

class TestDialogGraphs : public QObject
{
    Q_OBJECT

private slots:
    void sensorRing_data();
    void sensorRing();
    void ringPositionOutOfRange();
    void countersBelongToEachDialog();
    void rows_data();
    void rows();
    void lengthCut_data();
    void lengthCut();
    void clearKeepsTimeAxis();
    void displaySlots_data();
    void displaySlots();
    void chooseDisplayedValue_data();
    void chooseDisplayedValue();
    void addAndRemovePlotAreas();
    void removeIgnoresOtherSenders();
    void otherViewsStayEditable();
    void keepsCollectingWhileHidden();
    void followsTheInstantList();
    void pickFromMenuOpenAcrossReread_data();
    void pickFromMenuOpenAcrossReread();
    void plotAreaAddedAnyTime_data();
    void plotAreaAddedAnyTime();
    void coloursStayDistinct_data();
    void coloursStayDistinct();
};

namespace {

constexpr qint64 T0 = 1700000000000LL;

InstantItem item(qint64 id, const QString &name)
{
    InstantItem it;
    it.id = id;
    it.name = name;
    return it;
}

// Instant values 3, 5, 8 (plotted after the sensor signal, in this order).
struct GraphsRig
{
    InstantList instants;
    std::unique_ptr<DialogGraphs> dialog;

    explicit GraphsRig(uint kind = 0)
    {
        instants.insert(8, item(8, QStringLiteral("Температура")));
        instants.insert(3, item(3, QStringLiteral("Давление")));
        instants.insert(5, item(5, QStringLiteral("Расход")));
        dialog = std::make_unique<DialogGraphs>(nullptr, &instants, kind);
    }

    // Queues one snapshot; ring sample k holds 100 + k.
    InstantsForGraphItem *queue(const Snap &snap, QList<InstantsForGraphItem::OneRowInstantsShort> rows = {})
    {
        auto *snapshot = new InstantsForGraphItem;
        snapshot->time = T0 + snap.time;
        snapshot->adcIndex = quint8(snap.index);
        snapshot->adcCounter = quint16(snap.counter);
        for (int k = 0; k < 10; ++k)
            snapshot->adcRing[k] = float(100 + k);
        snapshot->rows = rows;
        instants.history.append(snapshot);
        return snapshot;
    }

    // What the 2 s timer does.
    void check() { QVERIFY(QMetaObject::invokeMethod(dialog.get(), "newDataCheck")); }

    QList<MyPlot *> plots() const
    {
        QList<MyPlot *> list;
        auto *grid = dialog->findChild<QGridLayout *>(QStringLiteral("gridLayoutGraphs"));
        for (int row = 0; row < grid->rowCount(); ++row) {
            QLayoutItem *cell = grid->itemAtPosition(row, 0);
            if (cell && cell->widget())
                list << qobject_cast<MyPlot *>(cell->widget());
        }
        return list;
    }

    // Points of curve `graph` (0 the sensor signal, then 3, 5, 8) of the first plot.
    QVector<QPointF> points(int graph) const
    {
        QVector<QPointF> result;
        const auto data = plots().first()->graph(graph)->data();
        for (auto it = data->constBegin(); it != data->constEnd(); ++it)
            result << QPointF(it->key, it->value);
        return result;
    }

    // The value menu of the display slot whose label is `labelName`, as a
    // right click opens it, with its entries' texts.
    QMenu *valueMenu(const char *labelName, QStringList *entries) const
    {
        auto *label = dialog->findChild<QLabel *>(QLatin1String(labelName));
        emit label->customContextMenuRequested(QPoint(2, 2));
        QMenu *menu = dialog->findChild<QMenu *>();
        if (menu) {
            for (QAction *action : menu->actions())
                *entries << action->text();
        }
        return menu;
    }

    QString text(const char *name) const
    {
        if (auto *edit = dialog->findChild<QLineEdit *>(QLatin1String(name)))
            return edit->text();
        return dialog->findChild<QLabel *>(QLatin1String(name))->text();
    }

    // The name and the number that display slot `slot` (its label_N) shows.
    QStringList shows(const QString &slot) const
    {
        return {text(qPrintable(QStringLiteral("label_%1").arg(slot))),
                text(qPrintable(QStringLiteral("lineEdit_%1").arg(slot)))};
    }
};

QStringList curveNames(const MyPlot *plot)
{
    QStringList names;
    for (int i = 0; i < plot->graphCount(); ++i)
        names << plot->graph(i)->name();
    return names;
}

// The colour of each curve of a plot, by the data it draws.
QHash<const QCPGraphDataContainer *, QRgb> curveColours(const MyPlot *plot)
{
    QHash<const QCPGraphDataContainer *, QRgb> colours;
    for (int i = 0; i < plot->graphCount(); ++i)
        colours.insert(plot->graph(i)->data().data(), plot->graph(i)->pen().color().rgba());
    return colours;
}

int distinct(const QList<QRgb> &colours)
{
    return QSet<QRgb>(colours.cbegin(), colours.cend()).size();
}

InstantsForGraphItem::OneRowInstantsShort row(qint64 id, qint64 valueInt, float value)
{
    InstantsForGraphItem::OneRowInstantsShort r;
    r.id = id;
    r.valueInt = valueInt;
    r.value = value;
    return r;
}

} // namespace

void TestDialogGraphs::sensorRing_data()
{
    QTest::addColumn<QVector<Snap>>("before");
    QTest::addColumn<Snap>("snap");
    QTest::addColumn<QList<int>>("positions"); // ring positions plotted, in order
    QTest::addColumn<double>("firstX");
    QTest::addColumn<double>("step");

    QTest::newRow("first item") << QVector<Snap>{} << Snap{0, 4, 100} << QList<int>{6, 7, 8, 9, 0, 1, 2, 3, 4} << 0.0
                                << 0.05;
    // 25 new samples: the 9 newest are plotted after a gap of 16; the
    // period is measured: 2500 ms over 25 samples.
    QTest::newRow("counter +25") << QVector<Snap>{{0, 4, 100}} << Snap{2500, 9, 125}
                                 << QList<int>{1, 2, 3, 4, 5, 6, 7, 8, 9} << 2.5 << 0.1;
    // 65535 to 9 is 10 samples: one position skipped.
    QTest::newRow("wrap 65535 to 9") << QVector<Snap>{{0, 0, 65535}} << Snap{1000, 3, 9}
                                     << QList<int>{5, 6, 7, 8, 9, 0, 1, 2, 3} << 1.0 << 0.1;
    QTest::newRow("counter +3, still the start period") << QVector<Snap>{{0, 4, 100}} << Snap{600, 7, 103}
                                                        << QList<int>{5, 6, 7} << 0.45 << 0.05;
    QTest::newRow("unchanged counter") << QVector<Snap>{{0, 4, 100}} << Snap{2000, 5, 100} << QList<int>{} << 0.0
                                       << 0.0;
    QTest::newRow("ring position past the ring") << QVector<Snap>{{0, 4, 100}} << Snap{500, 10, 103} << QList<int>{}
                                                 << 0.0 << 0.0;
    QTest::newRow("ring position 255") << QVector<Snap>{{0, 4, 100}} << Snap{500, 255, 200} << QList<int>{} << 0.0
                                       << 0.0;
}

void TestDialogGraphs::sensorRing()
{
    QFETCH(QVector<Snap>, before);
    QFETCH(Snap, snap);
    QFETCH(QList<int>, positions);
    QFETCH(double, firstX);
    QFETCH(double, step);

    GraphsRig rig;
    for (const Snap &s : before)
        rig.queue(s);
    rig.check();
    const int already = rig.points(0).size();
    rig.queue(snap);
    rig.check();
    QVERIFY(rig.instants.history.isEmpty());

    const QVector<QPointF> added = rig.points(0).mid(already);
    QCOMPARE(added.size(), positions.size());
    for (int k = 0; k < positions.size(); ++k) {
        QCOMPARE(added.at(k).y(), double(100 + positions.at(k)));
        QVERIFY2(qAbs(added.at(k).x() - (firstX + k * step)) < 1e-9,
                 qPrintable(QStringLiteral("x %1 at %2").arg(added.at(k).x()).arg(k)));
    }
}

void TestDialogGraphs::ringPositionOutOfRange()
{
    // The first snapshot is unusable: the samples start with the next one,
    // on the time axis of the first.
    GraphsRig rig;
    rig.queue({0, 200, 50}, {row(3, 0, 1.0f)});
    rig.queue({1000, 4, 100}, {row(3, 0, 2.0f)});
    rig.check();
    const QVector<QPointF> sensor = rig.points(0);
    QCOMPARE(sensor.size(), 9);
    QCOMPARE(sensor.first(), QPointF(0, 106));
    QCOMPARE(rig.points(1), (QVector<QPointF>{{0, 1}, {1, 2}}));
}

void TestDialogGraphs::countersBelongToEachDialog()
{
    // Two dialogs on two lists: the sample counter of one does not move the other.
    GraphsRig a;
    GraphsRig b;
    a.queue({0, 4, 100});
    a.check();
    b.queue({0, 4, 5000});
    b.check();
    a.queue({500, 6, 102});
    a.check();
    QCOMPARE(a.points(0).size(), 11);
    QCOMPARE(a.points(0).last(), QPointF(0.5, 106));
}

void TestDialogGraphs::rows_data()
{
    QTest::addColumn<qint64>("valueInt");
    QTest::addColumn<float>("value");
    QTest::addColumn<double>("plotted");

    QTest::newRow("integer value") << qint64(5) << 1.5f << 5.0;
    QTest::newRow("real value") << qint64(0) << 1.5f << 1.5;
    QTest::newRow("negative integer") << qint64(-7) << 2.5f << -7.0;
    // Widened through single precision.
    QTest::newRow("large integer") << qint64(16777217) << 0.0f << 16777216.0;
}

void TestDialogGraphs::rows()
{
    QFETCH(qint64, valueInt);
    QFETCH(float, value);
    QFETCH(double, plotted);

    GraphsRig rig;
    rig.queue({0, 4, 100}, {row(5, 1, 0.0f), row(77, 9, 9.0f)});
    rig.queue({4000, 5, 101}, {row(5, valueInt, value), row(3, 0, 0.25f)});
    rig.check();
    QCOMPARE(rig.points(2), (QVector<QPointF>{{0, 1}, {4, plotted}}));
    QCOMPARE(rig.points(1), (QVector<QPointF>{{4, 0.25}}));
    // The unknown id 77 has no curve anywhere.
    QCOMPARE(rig.plots().first()->graphCount(), 4);
    QVERIFY(rig.points(3).isEmpty());
}

void TestDialogGraphs::lengthCut_data()
{
    QTest::addColumn<int>("hours");
    QTest::addColumn<QVector<QPointF>>("kept");

    const qint64 h = 3600;
    QTest::newRow("1 hour") << 1 << QVector<QPointF>{{2.0 * h, 3}, {3.0 * h, 4}};
    QTest::newRow("2 hours") << 2 << QVector<QPointF>{{1.0 * h, 2}, {2.0 * h, 3}, {3.0 * h, 4}};
    QTest::newRow("3 hours") << 3 << QVector<QPointF>{{0, 1}, {1.0 * h, 2}, {2.0 * h, 3}, {3.0 * h, 4}};
}

void TestDialogGraphs::lengthCut()
{
    QFETCH(int, hours);
    QFETCH(QVector<QPointF>, kept);

    GraphsRig rig;
    auto *spin = rig.dialog->findChild<QSpinBox *>(QStringLiteral("spinBoxMaxGraphsLen"));
    QCOMPARE(spin->value(), 1);
    spin->setValue(hours);
    for (int i = 0; i < 3; ++i) {
        rig.queue({i * 3600000LL, 4, 100 + i}, {row(8, 0, float(i + 1))});
        rig.check();
    }
    rig.queue({3 * 3600000LL, 4, 103}, {row(8, 0, 4.0f)});
    rig.check();
    QCOMPARE(rig.points(3), kept);
    // The sensor samples are cut the same way: none is older than the cut.
    for (const QPointF &p : rig.points(0))
        QVERIFY(p.x() >= (3 - hours) * 3600.0);
}

void TestDialogGraphs::clearKeepsTimeAxis()
{
    GraphsRig rig;
    rig.queue({0, 4, 100}, {row(3, 0, 1.0f)});
    rig.check();
    rig.dialog->findChild<QPushButton *>(QStringLiteral("pushButtonClear"))->click();
    for (int graph = 0; graph < 4; ++graph)
        QVERIFY(rig.points(graph).isEmpty());

    rig.queue({1000, 6, 102}, {row(3, 0, 2.0f)});
    rig.check();
    QCOMPARE(rig.points(1), (QVector<QPointF>{{1, 2}}));
    QCOMPARE(rig.points(0), (QVector<QPointF>{{0.45, 105}, {0.5, 106}}));
}

void TestDialogGraphs::displaySlots_data()
{
    QTest::addColumn<uint>("kind");
    QTest::addColumn<QStringList>("labels"); // label_2 .. label_8

    const QString sensor = QStringLiteral("Сигнал датчика концентрации");
    QTest::newRow("odorant analyser") << 0u
                                      << QStringList{sensor, "Температура", "Расход", "...", "...", "...", "..."};
    QTest::newRow("oxygen analyser") << 1u << QStringList{sensor, "...", "...", "...", "...", "...", "..."};
    QTest::newRow("other kind") << 4u << QStringList{"...", "...", "...", "...", "...", "...", "..."};
    QTest::newRow("unknown kind") << uint(-1) << QStringList{"...", "...", "...", "...", "...", "...", "..."};
}

void TestDialogGraphs::displaySlots()
{
    QFETCH(uint, kind);
    QFETCH(QStringList, labels);

    GraphsRig rig(kind);
    rig.queue({0, 4, 100}, {row(8, 0, 21.5f), row(5, 3, 0.0f)});
    rig.check();
    QStringList shown;
    for (int n = 2; n <= 8; ++n)
        shown << rig.text(qPrintable(QStringLiteral("label_%1").arg(n)));
    QCOMPARE(shown, labels);
    if (kind == 0) {
        QCOMPARE(rig.text("lineEdit_2"), QStringLiteral("104"));
        QCOMPARE(rig.text("lineEdit_3"), QStringLiteral("21.5"));
        QCOMPARE(rig.text("lineEdit_4"), QStringLiteral("3"));
        QVERIFY(rig.text("lineEdit_5").isEmpty());
    }
}

void TestDialogGraphs::chooseDisplayedValue_data()
{
    QTest::addColumn<uint>("kind");
    QTest::addColumn<QString>("slot");  // the label of the display slot
    QTest::addColumn<QString>("entry"); // picked from its menu
    // Label and number of the slot: right after the pick, after a data check
    // without a row of the value, and after one with it.
    QTest::addColumn<QStringList>("shown");

    // Before the pick only 8 has a sample: 3 and 5 are listed without one.
    QTest::newRow("slot showing nothing, value without a sample")
        << 4u << "6" << "Расход" << QStringList{"Расход", "", "Расход", "", "Расход", "7.25"};
    QTest::newRow("slot showing a number, value without a sample")
        << 0u << "3" << "Давление" << QStringList{"Давление", "", "Давление", "", "Давление", "1.25"};
    QTest::newRow("slot showing the sensor signal, value without a sample")
        << 0u << "2" << "Расход" << QStringList{"Расход", "", "Расход", "", "Расход", "7.25"};
    QTest::newRow("slot showing a number, value with a sample")
        << 0u << "4" << "Температура"
        << QStringList{"Температура", "21.5", "Температура", "22.5", "Температура", "23.5"};
}

void TestDialogGraphs::chooseDisplayedValue()
{
    QFETCH(uint, kind);
    QFETCH(QString, slot);
    QFETCH(QString, entry);
    QFETCH(QStringList, shown);

    GraphsRig rig(kind); // an odorant analyser's slots 2, 3, 4: sensor, 8, 5
    rig.queue({0, 4, 100}, {row(8, 0, 21.5f)});
    rig.check();
    QStringList entries;
    QMenu *menu = rig.valueMenu(qPrintable(QStringLiteral("label_%1").arg(slot)), &entries);
    QVERIFY(menu);
    QCOMPARE(entries, (QStringList{"Сигнал датчика концентрации", "Давление", "Расход", "Температура"}));
    menu->actions().at(entries.indexOf(entry))->trigger();
    menu->close();
    // Taken at once: never the number of what the slot showed before.
    QCOMPARE(rig.shows(slot), shown.mid(0, 2));

    rig.queue({1000, 4, 101}, {row(8, 0, 22.5f)});
    rig.check();
    QCOMPARE(rig.shows(slot), shown.mid(2, 2));

    rig.queue({2000, 4, 102}, {row(3, 0, 1.25f), row(5, 0, 7.25f), row(8, 0, 23.5f)});
    rig.check();
    QCOMPARE(rig.shows(slot), shown.mid(4, 2));
}

void TestDialogGraphs::addAndRemovePlotAreas()
{
    GraphsRig rig;
    QCOMPARE(rig.plots().size(), 1);
    rig.dialog->addPlot();
    rig.dialog->addPlot();
    const QList<MyPlot *> three = rig.plots();
    QCOMPARE(three.size(), 3);
    // Every area draws the same data: the sensor visible, the values hidden.
    QCOMPARE(three.at(2)->graphCount(), 4);
    QCOMPARE(three.at(2)->graph(0)->data(), three.at(0)->graph(0)->data());
    QVERIFY(three.at(2)->graph(0)->visible());
    QVERIFY(!three.at(2)->graph(1)->visible());
    QCOMPARE(three.at(2)->graph(3)->name(), QStringLiteral("Температура"));

    QPointer<MyPlot> middle = three.at(1);
    emit middle->customContextMenuRequested(middle->axisRect()->rect().center());
    QMenu *menu = middle->findChild<QMenu *>();
    QVERIFY(menu);
    QCOMPARE(menu->actions().at(1)->text(), QStringLiteral("Удалить область графиков"));
    menu->actions().at(1)->trigger();
    QCOMPARE(rig.plots(), (QList<MyPlot *>{three.at(0), three.at(2)}));
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY(middle.isNull());

    // Data keeps flowing into the areas left.
    rig.queue({0, 4, 100});
    rig.check();
    QCOMPARE(three.at(2)->graph(0)->dataCount(), 9);

    // The last area stays.
    emit three.at(0)->customContextMenuRequested(three.at(0)->axisRect()->rect().center());
    three.at(0)->findChild<QMenu *>()->actions().at(1)->trigger();
    emit three.at(2)->customContextMenuRequested(three.at(2)->axisRect()->rect().center());
    three.at(2)->findChild<QMenu *>()->actions().at(1)->trigger();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCOMPARE(rig.plots().size(), 1);

    // "Add" from a plot's menu puts the new area at the bottom.
    MyPlot *last = rig.plots().first();
    emit last->customContextMenuRequested(last->axisRect()->rect().center());
    last->findChild<QMenu *>()->actions().at(0)->trigger();
    QCOMPARE(rig.plots().size(), 2);
    QCOMPARE(rig.plots().first(), last);
}

void TestDialogGraphs::removeIgnoresOtherSenders()
{
    GraphsRig rig;
    GraphsRig other;
    rig.dialog->addPlot();
    other.dialog->addPlot();
    const QList<MyPlot *> before = rig.plots();

    // A call with no sender, from an action without a menu, and from
    // another dialog's plot menu removes nothing here.
    QVERIFY(QMetaObject::invokeMethod(rig.dialog.get(), "removePlot"));
    QAction loose;
    QObject::connect(&loose, &QAction::triggered, rig.dialog.get(), &DialogGraphs::removePlot);
    loose.trigger();
    MyPlot *foreign = other.plots().first();
    QMenu menu(foreign);
    QAction *action = menu.addAction(QStringLiteral("x"));
    QObject::connect(action, &QAction::triggered, rig.dialog.get(), &DialogGraphs::removePlot);
    action->trigger();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCOMPARE(rig.plots(), before);
    QCOMPARE(other.plots().size(), 2);
}

void TestDialogGraphs::otherViewsStayEditable()
{
    GraphsRig rig;
    // The colour editor is the dialog's own.
    QWidget parent;
    QWidget *colorEditor = rig.dialog->colorEditorFactory()->createEditor(QVariant::Color, &parent);
    QVERIFY(qobject_cast<ColorListEditor *>(colorEditor));

    // Any other view still gets its usual editors, a limits cell included.
    QStandardItemModel model(1, 2);
    model.setData(model.index(0, 0), 12.5);
    model.setData(model.index(0, 1), QColor(Qt::red));
    QTableView view;
    view.setModel(&model);
    view.show();
    view.edit(model.index(0, 0));
    auto *spin = view.findChild<QDoubleSpinBox *>();
    QVERIFY(spin);
    QCOMPARE(spin->value(), 12.5);
    QVERIFY(!view.findChild<ColorListEditor *>());
}

void TestDialogGraphs::keepsCollectingWhileHidden()
{
    GraphsRig rig;
    QVERIFY(!rig.dialog->isVisible());
    auto *timer = rig.dialog->findChild<QTimer *>(QStringLiteral("GraphDataCheckTimer"));
    QVERIFY(timer);
    QVERIFY(timer->isSingleShot());
    rig.queue({0, 4, 100}, {row(3, 0, 1.0f)});
    // The timer drains the queue by itself, every 2 s.
    QTRY_VERIFY_WITH_TIMEOUT(rig.instants.history.isEmpty(), 10000);
    QCOMPARE(rig.points(1).size(), 1);
    QVERIFY(timer->isActive());
}

void TestDialogGraphs::followsTheInstantList()
{
    GraphsRig rig; // slot 1 shows 8, slot 2 shows 5
    rig.dialog->addPlot();
    rig.queue({0, 4, 100}, {row(3, 0, 1.5f), row(5, 0, 2.5f), row(8, 0, 21.5f)});
    rig.check();
    QCOMPARE(rig.text("label_3"), QStringLiteral("Температура"));
    QCOMPARE(rig.text("lineEdit_3"), QStringLiteral("21.5"));
    const auto pressure = rig.plots().first()->graph(1)->data();

    // Read again: 8 is no longer listed, 5 has a new name, 11 is new.
    rig.instants.remove(8);
    rig.instants[5].name = QStringLiteral("Расход газа");
    rig.instants.insert(11, item(11, QStringLiteral("Новый")));
    emit rig.instants.onLoadArchStruct();

    const QStringList curves{"Сигнал датчика концентрации", "Давление", "Расход газа", "Новый"};
    for (MyPlot *plot : rig.plots()) {
        QStringList names;
        for (int i = 0; i < plot->graphCount(); ++i)
            names << plot->graph(i)->name();
        QCOMPARE(names, curves);
        QCOMPARE(plot->legend->itemCount(), curves.size());
        QCOMPARE(plot->graph(3)->data(), rig.plots().first()->graph(3)->data());
    }
    // What was drawn of the values still listed stays.
    QCOMPARE(rig.plots().first()->graph(1)->data(), pressure);
    QCOMPARE(rig.points(1), (QVector<QPointF>{{0, 1.5}}));
    QCOMPARE(rig.text("label_3"), QStringLiteral("..."));
    QVERIFY(rig.text("lineEdit_3").isEmpty());

    QStringList entries;
    QMenu *menu = rig.valueMenu("label_3", &entries);
    QVERIFY(menu);
    QCOMPARE(entries, (QStringList{"Сигнал датчика концентрации", "Давление", "Расход газа", "Новый"}));
    menu->close();

    // Rows of 8 go nowhere now; the new value is drawn.
    rig.queue({1000, 4, 100}, {row(8, 0, 22.5f), row(11, 0, 4.0f)});
    rig.check();
    QCOMPARE(rig.points(3), (QVector<QPointF>{{1, 4.0}}));
    QCOMPARE(rig.text("label_3"), QStringLiteral("..."));
    QCOMPARE(rig.text("label_4"), QStringLiteral("Расход газа"));
}

void TestDialogGraphs::pickFromMenuOpenAcrossReread_data()
{
    QTest::addColumn<QString>("slot");   // the label of the display slot
    QTest::addColumn<QString>("entry");  // picked from its menu, opened before the re-read
    // Label and number of the slot: right after the pick, after the next
    // data check, and once value 3 is listed again and has new data.
    QTest::addColumn<QStringList>("shown");

    const QStringList waits{"...", "", "...", "", "Давление", "4.25"};
    // Value 3 left while the menu was open: the slot waits for it.
    QTest::newRow("slot showing another value") << "3" << "Давление" << waits;
    QTest::newRow("slot showing the sensor signal") << "2" << "Давление" << waits;
    QTest::newRow("slot showing nothing") << "5" << "Давление" << waits;
    // A value still listed, renamed by the re-read: taken at once.
    QTest::newRow("value still listed")
        << "3" << "Расход" << QStringList{"Расход газа", "2.5", "Расход газа", "3.5", "Расход газа", "4.5"};
}

void TestDialogGraphs::pickFromMenuOpenAcrossReread()
{
    QFETCH(QString, slot);
    QFETCH(QString, entry);
    QFETCH(QStringList, shown);

    GraphsRig rig; // slots: sensor, 8, 5, 6 (not listed), 7 (not listed)
    rig.queue({0, 4, 100}, {row(3, 0, 1.5f), row(5, 0, 2.5f), row(8, 0, 21.5f)});
    rig.check();
    QStringList entries;
    QPointer<QMenu> menu = rig.valueMenu(qPrintable(QStringLiteral("label_%1").arg(slot)), &entries);
    QVERIFY(menu);
    const int picked = entries.indexOf(entry);
    QVERIFY(picked >= 0);

    // Read again while the menu is open: 3 is no longer listed, 5 renamed.
    rig.instants.remove(3);
    rig.instants[5].name = QStringLiteral("Расход газа");
    emit rig.instants.onLoadArchStruct();
    QVERIFY(menu);
    menu->actions().at(picked)->trigger();
    menu->close();
    QCOMPARE(rig.shows(slot), shown.mid(0, 2));

    // Rows of 3 go nowhere while it is not listed.
    rig.queue({1000, 4, 101}, {row(3, 0, 9.5f), row(5, 0, 3.5f), row(8, 0, 22.5f)});
    rig.check();
    QCOMPARE(rig.shows(slot), shown.mid(2, 2));

    rig.instants.insert(3, item(3, QStringLiteral("Давление")));
    emit rig.instants.onLoadArchStruct();
    rig.queue({2000, 4, 102}, {row(3, 0, 4.25f), row(5, 0, 4.5f), row(8, 0, 23.5f)});
    rig.check();
    QCOMPARE(rig.shows(slot), shown.mid(4, 2));
}

void TestDialogGraphs::plotAreaAddedAnyTime_data()
{
    QTest::addColumn<int>("before");     // values listed by a load before (1..n), 0: none
    QTest::addColumn<bool>("other");     // the list is read for another instrument, else read again
    QTest::addColumn<QList<int>>("ids");  // what that read lists
    QTest::addColumn<QString>("when");   // the request at whose sending the area is added;
                                         // "start": before the read, "end": after it

    QList<int> eleven;
    for (int id = 1; id <= 11; ++id)
        eleven << id;
    const QList<int> others{1, 2, 3, 4, 5, 20, 21, 22, 23, 24, 25};
    // Nine and more take two pages.
    const QList<int> nine{1, 2, 3, 4, 5, 6, 7, 8, 9};
    // With the sensor signal, a curve for every pen.
    const QList<int> thirteen{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13};

    // Eight values a page: "4/1" comes with the first eight read.
    for (const char *when : {"start", "4/0", "4/1", "5/0/0", "5/5/1", "end"}) {
        QTest::addRow("first load, %s", when) << 0 << true << eleven << when;
        QTest::addRow("another instrument, same values, %s", when) << 11 << true << eleven << when;
        QTest::addRow("another instrument, other values, %s", when) << 11 << true << others << when;
        QTest::addRow("read again, list shrinks, %s", when) << 11 << false << nine << when;
        QTest::addRow("read again, list grows, %s", when) << 9 << false << thirteen << when;
    }
}

void TestDialogGraphs::plotAreaAddedAnyTime()
{
    QFETCH(int, before);
    QFETCH(bool, other);
    QFETCH(QList<int>, ids);
    QFETCH(QString, when);

    InstantRig rig;
    rig.bus.deferred = true;
    rig.unpaced();
    DialogGraphs dialog(nullptr, &rig.list, 4);
    auto loaded = [&rig](int loads) { return rig.loads.size() == loads && rig.loads.last().isEmpty(); };
    if (before > 0) {
        rig.instrument.instants.items = simItems(before);
        rig.list.load();
        QTRY_VERIFY(loaded(1));
    }

    QList<MyPlot *> plots = dialog.findChildren<MyPlot *>();
    QCOMPARE(plots.size(), 1);
    // What the first area and the new one draw when the new one comes.
    QStringList firstWhenAdded;
    QStringList newWhenAdded;
    auto add = [&] {
        dialog.addPlot();
        const QList<MyPlot *> now = dialog.findChildren<MyPlot *>();
        firstWhenAdded = curveNames(now.first());
        newWhenAdded = curveNames(now.last());
    };
    QObject::connect(&rig.list, &InstantList::sendRequest, &dialog, [&](const QModbusRequest &request) {
        if (describeRequest(request) == when)
            add();
    });

    rig.instrument.instants.items.clear();
    for (int id : ids)
        rig.instrument.instants.items << simItem(id);
    if (when == QLatin1String("start"))
        add();
    const int loads = rig.loads.size();
    if (other) {
        rig.list.load();
    } else {
        rig.list.loadAgain();
        rig.list.reload();
    }
    QTRY_VERIFY(loaded(loads + 1));
    if (when == QLatin1String("end"))
        add();

    plots = dialog.findChildren<MyPlot *>();
    QCOMPARE(plots.size(), 2);
    QStringList expected{QStringLiteral("Сигнал датчика концентрации")};
    for (int id : ids)
        expected << simItem(id).name;
    for (MyPlot *plot : plots) {
        QCOMPARE(curveNames(plot), expected);
        QCOMPARE(plot->legend->itemCount(), expected.size());
        for (int i = 0; i < plot->graphCount(); ++i)
            QCOMPARE(plot->graph(i)->data(), plots.first()->graph(i)->data());
        QCOMPARE(distinct(curveColours(plot).values()), plot->graphCount());
    }
    // At its coming, the new area drew what the first one drew.
    QVERIFY(!firstWhenAdded.isEmpty());
    QCOMPARE(newWhenAdded, firstWhenAdded);

    // Data reaches every area.
    rig.list.reload();
    QTRY_VERIFY(loaded(loads + 2));
    QVERIFY(QMetaObject::invokeMethod(&dialog, "newDataCheck"));
    for (MyPlot *plot : plots) {
        for (int i = 0; i < plot->graphCount(); ++i)
            QVERIFY2(plot->graph(i)->dataCount() > 0, qPrintable(plot->graph(i)->name()));
    }
}

void TestDialogGraphs::coloursStayDistinct_data()
{
    // Each step is "area" (a plot area is added) or a read of the list:
    // "-n" leaves it, "+n" joins it. Values 3, 5, 8 are listed at first.
    QTest::addColumn<QStringList>("steps");

    auto joins = [](int first, int last) {
        QStringList words;
        for (int id = first; id <= last; ++id)
            words << QStringLiteral("+%1").arg(id);
        return words.join(QLatin1Char(' '));
    };
    QTest::newRow("one leaves, one joins") << QStringList{"-5 +11"};
    QTest::newRow("leave, then join") << QStringList{"-3", "+11"};
    QTest::newRow("last leaves, two join") << QStringList{"-8", "+11 +12"};
    QTest::newRow("all leave, others join") << QStringList{"-3 -5 -8", "+11 +12 +13 +14"};
    QTest::newRow("two areas") << QStringList{"area", "-5", "+11 +12", "-3 +13"};
    QTest::newRow("area added after a leave") << QStringList{"-5", "area", "+11", "area", "-3 +12", "+5"};
    QTest::newRow("back and forth") << QStringList{"area", "-3", "+3", "-5", "+11", "-3", "+5", "+3"};
    // Sensor, 3, 5, 8 and 11..20: fourteen curves, every pen taken.
    QTest::newRow("fourteen curves") << QStringList{joins(11, 20), "area", "-5", "+30", "-3 -8", "+31 +32"};
    // Beyond fourteen curves pens are shared; a join takes a free one first.
    QTest::newRow("beyond fourteen") << QStringList{joins(11, 22), "area", "-3 -5", "+30 +31 +32", "-8 +33"};
}

void TestDialogGraphs::coloursStayDistinct()
{
    QFETCH(QStringList, steps);

    GraphsRig rig;
    QHash<MyPlot *, QHash<const QCPGraphDataContainer *, QRgb>> before;
    QHash<MyPlot *, int> most; // the most curves each area held
    for (const QString &step : steps) {
        if (step == QLatin1String("area")) {
            rig.dialog->addPlot();
        } else {
            for (const QString &word : step.split(QLatin1Char(' '))) {
                const qint64 id = word.mid(1).toLongLong();
                if (word.startsWith(QLatin1Char('-')))
                    QVERIFY(rig.instants.remove(id) == 1);
                else
                    rig.instants.insert(id, item(id, QStringLiteral("Значение %1").arg(id)));
            }
            emit rig.instants.onLoadArchStruct();
        }
        for (MyPlot *plot : rig.plots()) {
            const QString where = QStringLiteral("after %1 in area %2").arg(step).arg(rig.plots().indexOf(plot));
            QCOMPARE(plot->graphCount(), rig.instants.size() + 1);
            const QHash<const QCPGraphDataContainer *, QRgb> colours = curveColours(plot);
            // Once past one curve per pen, shared pens stay with their curves.
            most[plot] = qMax(most.value(plot), plot->graphCount());
            if (most.value(plot) <= graphPens.size())
                QVERIFY2(distinct(colours.values()) == plot->graphCount(), qPrintable(where));
            // Each curve that joined, in the order it came, took a pen that no
            // curve before it drew with, or when there was none, one that the
            // fewest drew with.
            const QHash<const QCPGraphDataContainer *, QRgb> was = before.value(plot);
            QHash<QRgb, int> uses;
            for (int i = 0; i < plot->graphCount(); ++i) {
                if (was.contains(plot->graph(i)->data().data()))
                    ++uses[plot->graph(i)->pen().color().rgba()];
            }
            for (int i = 0; i < plot->graphCount(); ++i) {
                const QRgb colour = plot->graph(i)->pen().color().rgba();
                if (was.contains(plot->graph(i)->data().data()))
                    continue;
                int fewest = plot->graphCount();
                for (const QPen &pen : graphPens)
                    fewest = qMin(fewest, uses.value(pen.color().rgba()));
                QVERIFY2(uses.value(colour) == fewest, qPrintable(where));
                ++uses[colour];
            }
            // A curve that stays keeps its colour.
            for (auto it = was.cbegin(); it != was.cend(); ++it) {
                if (colours.contains(it.key()))
                    QVERIFY2(colours.value(it.key()) == it.value(), qPrintable(where));
            }
            before[plot] = colours;
        }
    }
}

QTEST_MAIN(TestDialogGraphs)
#include "tst_dialoggraphs.moc"
