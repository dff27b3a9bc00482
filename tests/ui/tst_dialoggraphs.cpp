// The charts dialog fed with snapshots as the instant list queues them: the
// converter-sample ring and counter arithmetic, the value rows, the length
// cut, Clear, the display slots, and adding and removing plot areas.
#include "device/InstantList.h"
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
    void chooseDisplayedValue();
    void addAndRemovePlotAreas();
    void removeIgnoresOtherSenders();
    void otherViewsStayEditable();
    void keepsCollectingWhileHidden();
    void followsTheInstantList();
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
};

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

void TestDialogGraphs::chooseDisplayedValue()
{
    GraphsRig rig(4);
    QStringList entries;
    QMenu *menu = rig.valueMenu("label_6", &entries);
    QVERIFY(menu);
    QCOMPARE(entries, (QStringList{"Сигнал датчика концентрации", "Давление", "Расход", "Температура"}));
    menu->actions().at(2)->trigger();
    menu->close();

    rig.queue({0, 4, 100}, {row(5, 0, 7.25f)});
    rig.check();
    QCOMPARE(rig.text("label_6"), QStringLiteral("Расход"));
    QCOMPARE(rig.text("lineEdit_6"), QStringLiteral("7.25"));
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

QTEST_MAIN(TestDialogGraphs)
#include "tst_dialoggraphs.moc"
