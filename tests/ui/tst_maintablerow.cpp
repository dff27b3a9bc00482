// The trend plot of a main-table row: one point per record taken in by the
// row's model, gaps for missing values, automatic rescaling that the user can
// stop and resume, and device times on the time axis.
#include "MainTableParts.h"

#include "device/InstantList.h"
#include "ui/MainTableOdo.h"
#include "ui/MainTableRow.h"

#include <QAction>
#include <QHeaderView>
#include <QScrollBar>
#include <QTableView>
#include <QVBoxLayout>
#include <QtTest>
#include <qcustomplot.h>

#include <cmath>
#include <limits>
#include <memory>
#include <time.h>

using Result = AnalizListTableModel::AnalizResult;

namespace {

// NaN marks a missing value in a record; the plot must show it as a gap rather than a point.
const double NaN = std::numeric_limits<double>::quiet_NaN();

// Both id and TimeRec are set to time, so the plotted keys are exactly the times passed in.
Result result(uint time, const QMap<unsigned long long, double> &values)
{
    Result r;
    r.id = time;
    r.TimeRec = time;
    r.values = values;
    return r;
}

// "key=value" per point, "key=gap" where the value is NaN.
QStringList points(const QCustomPlot *plot)
{
    QStringList list;
    // Only graph 0 is read, the one graph each row's trend is drawn in. For example, a record at
    // 100 with value 5.5 gives "100=5.5".
    const QSharedPointer<QCPGraphDataContainer> data = plot->graph(0)->data();
    for (auto it = data->constBegin(); it != data->constEnd(); ++it) {
        // The 'f' format with precision 0 prints keys such as 1700000000 as whole numbers instead
        // of in exponent form.
        list << QStringLiteral("%1=%2").arg(it->key, 0, 'f', 0).arg(
            std::isnan(it->value) ? QStringLiteral("gap") : QString::number(it->value));
    }
    return list;
}

QString range(const QCPAxis *axis)
{
    // Formats the range as "lower..upper" with default number formatting, e.g. "100..220".
    return QStringLiteral("%1..%2").arg(axis->range().lower).arg(axis->range().upper);
}

void sendMouse(QCustomPlot *plot, QEvent::Type type, Qt::MouseButton button)
{
    // The event lands at the centre of the axis rect, so it falls inside the plotting area.
    const QPoint at = plot->axisRect()->rect().center();
    // A release carries NoButton because the button is already up; a press or double click carries
    // the button itself.
    QMouseEvent event(type, at, plot->mapToGlobal(at), button,
                      type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::MouseButtons(button), Qt::NoModifier);
    QApplication::sendEvent(plot, &event);
}

void click(QCustomPlot *plot, Qt::MouseButton button)
{
    sendMouse(plot, QEvent::MouseButtonPress, button);
    sendMouse(plot, QEvent::MouseButtonRelease, button);
}

void wheel(QCustomPlot *plot)
{
    const QPoint at = plot->axisRect()->rect().center();
    // An angle delta of (0, 120) is one standard wheel notch forward; no pixel delta is given.
    QWheelEvent event(QPointF(at), QPointF(plot->mapToGlobal(at)), QPoint(), QPoint(0, 120), Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
    QApplication::sendEvent(plot, &event);
}

} // namespace

// Registered so that QVector<Result> can be a QTest data column.
Q_DECLARE_METATYPE(QVector<Result>)

class TestMainTableRow : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void pointsPerRecord_data();
    void pointsPerRecord();
    void missingValueIsAGap();
    void archivedRecordsArePlotted_data();
    void archivedRecordsArePlotted();
    void burstReplotsOnce();
    void gesturesAndRescale_data();
    void gesturesAndRescale();
    void doubleClick_data();
    void doubleClick();
    void timeAxisShowsDeviceTime();

private:
    // An odorant table, shown with its plots and tables.
    void makeTable();
    // Hands each record to the row's onAddResult by pointer, in order. The records live only for
    // the duration of the call.
    void feed(int row, const QVector<Result> &records);

    MainTableParts m_parts;
    // Owns the window and, through its layout, the table; m_table only points into it.
    std::unique_ptr<QWidget> m_window;
    MainTableOdo *m_table = nullptr;
};

void TestMainTableRow::initTestCase()
{
    // A zone far from UTC, so that any local-time conversion shows.
    qputenv("TZ", "VLA-10"); // POSIX form: UTC+10, needs no zone database
    // tzset makes the C library read TZ again after qputenv changed it. The next check proves the
    // zone took effect.
    tzset();
    QVERIFY(QDateTime::fromSecsSinceEpoch(0).offsetFromUtc() != 0);
}

void TestMainTableRow::init()
{
    m_parts.make();
    QVERIFY(m_parts.archive->isValid());
}

void TestMainTableRow::cleanup()
{
    // The window, and so the table, goes before the parts the table was set up with.
    m_window.reset();
    m_table = nullptr;
    m_parts.release();
}

void TestMainTableRow::makeTable()
{
    m_window = std::make_unique<QWidget>();
    auto *layout = new QVBoxLayout(m_window.get());
    m_table = new MainTableOdo;
    layout->addWidget(m_table);
    m_parts.initTable(m_table);
    // These are the same two actions the release test triggers before it shows its table.
    m_parts.actions[3]->trigger();
    m_parts.actions[4]->trigger();
    m_window->resize(1000, 700);
    m_window->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
    // The short wait lets queued layouts and replots run before any measurement.
    QTest::qWait(20);
}

void TestMainTableRow::feed(int row, const QVector<Result> &records)
{
    for (const Result &record : records)
        m_table->rows.at(row)->onAddResult(&record);
}

void TestMainTableRow::pointsPerRecord_data()
{
    QTest::addColumn<int>("row");
    QTest::addColumn<QVector<Result>>("records");
    QTest::addColumn<QStringList>("points");

    // One record carries both parameters; row 0 plots parameter 2 and row 1 plots parameter 3.
    const QVector<Result> both{result(100, {{2, 5.5}, {3, 7}})};
    QTest::newRow("row 0 plots parameter 2") << 0 << both << QStringList{"100=5.5"};
    QTest::newRow("row 1 plots parameter 3") << 1 << both << QStringList{"100=7"};
    // A record without the row's parameter gives a point at 0, not a gap; only NaN makes a gap.
    QTest::newRow("parameter missing: 0") << 0 << QVector<Result>{result(100, {{3, 7}})} << QStringList{"100=0"};
    QTest::newRow("no value: a gap") << 0
                                     << QVector<Result>{result(100, {{2, 1}}), result(160, {{2, NaN}}),
                                                        result(220, {{2, 3}})}
                                     << QStringList{"100=1", "160=gap", "220=3"};
    // Records fed newest first come out in ascending key order.
    QTest::newRow("older records, newest first")
        << 1 << QVector<Result>{result(300, {{3, 3}}), result(200, {{3, 2}}), result(100, {{3, 1}})}
        << QStringList{"100=1", "200=2", "300=3"};
}

void TestMainTableRow::pointsPerRecord()
{
    QFETCH(int, row);
    QFETCH(QVector<Result>, records);
    QFETCH(QStringList, points);

    makeTable();
    feed(row, records);
    QCOMPARE(::points(m_table->rows.at(row)->plot), points);
    // 1 - row selects the other row, which must stay empty.
    QCOMPARE(::points(m_table->rows.at(1 - row)->plot), QStringList());
}

void TestMainTableRow::missingValueIsAGap()
{
    makeTable();
    feed(0, {result(100, {{2, 1}}), result(160, {{2, NaN}}), result(220, {{2, 3}})});
    QCustomPlot *plot = m_table->rows.at(0)->plot;
    // Rescaled over the values there are; nothing drawn at 0.
    QCOMPARE(range(plot->xAxis), QStringLiteral("100..220"));
    QCOMPARE(range(plot->yAxis), QStringLiteral("1..3"));
    QCOMPARE(plot->graph(0)->lineStyle(), QCPGraph::lsLine); // NaN breaks the line
}

void TestMainTableRow::archivedRecordsArePlotted_data()
{
    QTest::addColumn<bool>("storedBefore"); // fetched by the view, or told by the archive

    QTest::newRow("stored before the table") << true;
    QTest::newRow("stored after the table") << false;
}

void TestMainTableRow::archivedRecordsArePlotted()
{
    QFETCH(bool, storedBefore);

    // In these records, the third lacks parameter 2, so row 0 shows 0 there; the NaN at 1700000060
    // shows as a gap. Record 4 is on channel 2 and appears in neither plot.
    const QVector<TempArchive::Record> records{
        {1, 1, 1700000000, {{2, 0.5}, {3, 1.5}}},
        {2, 1, 1700000060, {{2, NaN}, {3, 2.5}}},
        {3, 1, 1700000120, {{3, 3.5}}},
        {4, 2, 1700000180, {{2, 9}, {3, 9}}}, // another channel
    };
    if (storedBefore)
        QCOMPARE(m_parts.archive->store(records), QString());
    makeTable();
    if (!storedBefore)
        QCOMPARE(m_parts.archive->store(records), QString());
    // Gives time for the view's fetch, or the archive's notice, to reach the rows.
    QTest::qWait(20);

    QCOMPARE(points(m_table->rows.at(0)->plot), (QStringList{"1700000000=0.5", "1700000060=gap", "1700000120=0"}));
    QCOMPARE(points(m_table->rows.at(1)->plot), (QStringList{"1700000000=1.5", "1700000060=2.5", "1700000120=3.5"}));

    // The view keeps room for its columns and its scroll bar.
    const QTableView *view = m_table->rows.at(0)->table;
    // Three rows, one per channel-1 record.
    QCOMPARE(view->model()->rowCount(), 3);
    QVERIFY(view->minimumWidth() >= view->horizontalHeader()->length() + view->verticalScrollBar()->width());
}

void TestMainTableRow::burstReplotsOnce()
{
    makeTable();
    QCustomPlot *plot = m_table->rows.at(0)->plot;
    // Counts afterReplot signals to see how many replots the three fed records cause.
    QSignalSpy replots(plot, &QCustomPlot::afterReplot);
    feed(0, {result(100, {{2, 1}}), result(200, {{2, 2}}), result(300, {{2, 3}})});
    // Zero right after feeding shows the replot is deferred and not done per record.
    QCOMPARE(replots.count(), 0);
    QTRY_COMPARE(replots.count(), 1);
    QTest::qWait(30);
    // Still one after a further 30 ms, so the whole burst produced a single replot.
    QCOMPARE(replots.count(), 1);
}

void TestMainTableRow::gesturesAndRescale_data()
{
    QTest::addColumn<QString>("gesture");
    QTest::addColumn<bool>("rescales");

    // Only a left press stops the automatic rescaling; right press, middle press and wheel leave
    // it on.
    QTest::newRow("left press") << "left" << false;
    QTest::newRow("right press") << "right" << true;
    QTest::newRow("middle press") << "middle" << true;
    QTest::newRow("wheel zoom") << "wheel" << true;
}

void TestMainTableRow::gesturesAndRescale()
{
    QFETCH(QString, gesture);
    QFETCH(bool, rescales);

    makeTable();
    MainTableRow *row = m_table->rows.at(0);
    QVERIFY(row->autoRescale);
    feed(0, {result(100, {{2, 1}}), result(200, {{2, 2}})});
    // Rescaling starts on, so two points at 100 and 200 set x to 100..200.
    QCOMPARE(range(row->plot->xAxis), QStringLiteral("100..200"));

    if (gesture == QLatin1String("wheel"))
        wheel(row->plot);
    else
        click(row->plot, gesture == QLatin1String("left") ? Qt::LeftButton
                         : gesture == QLatin1String("right") ? Qt::RightButton : Qt::MiddleButton);
    QCOMPARE(row->autoRescale, rescales);
    const QString xBefore = range(row->plot->xAxis);
    const QString yBefore = range(row->plot->yAxis);

    // A new point at 1000 with value 5: if rescaling is on, the axes become 100..1000 and 1..5; if
    // not, they keep the ranges captured just before.
    feed(0, {result(1000, {{2, 5}})});
    if (rescales) {
        QCOMPARE(range(row->plot->xAxis), QStringLiteral("100..1000"));
        QCOMPARE(range(row->plot->yAxis), QStringLiteral("1..5"));
    } else {
        QCOMPARE(range(row->plot->xAxis), xBefore);
        QCOMPARE(range(row->plot->yAxis), yBefore);
    }
}

void TestMainTableRow::doubleClick_data()
{
    QTest::addColumn<bool>("pressedBefore"); // a left press stopped the rescaling
    QTest::addColumn<int>("button");
    QTest::addColumn<bool>("rescales");
    QTest::addColumn<QString>("xRange");

    // A left double click resumes rescaling and rescales at once. A right double click after a
    // press leaves the axes at 100..200. A right double click while rescaling is on restores
    // 100..1000.
    QTest::newRow("left, after a press") << true << int(Qt::LeftButton) << true << QStringLiteral("100..1000");
    QTest::newRow("right, after a press") << true << int(Qt::RightButton) << false << QStringLiteral("100..200");
    QTest::newRow("right, while rescaling") << false << int(Qt::RightButton) << true << QStringLiteral("100..1000");
}

void TestMainTableRow::doubleClick()
{
    QFETCH(bool, pressedBefore);
    QFETCH(int, button);
    QFETCH(bool, rescales);
    QFETCH(QString, xRange);

    makeTable();
    MainTableRow *row = m_table->rows.at(0);
    feed(0, {result(100, {{2, 1}}), result(200, {{2, 2}})});
    if (pressedBefore)
        click(row->plot, Qt::LeftButton);
    feed(0, {result(1000, {{2, 5}})});
    if (!pressedBefore)
        row->plot->xAxis->setRange(10, 20); // moved without stopping the rescaling
    // After a left press, the point at 1000 did not rescale, so x stays at 100..200.
    QCOMPARE(range(row->plot->xAxis), QString::fromLatin1(pressedBefore ? "100..200" : "10..20"));

    sendMouse(row->plot, QEvent::MouseButtonDblClick, Qt::MouseButton(button));
    QCOMPARE(row->autoRescale, rescales);
    QCOMPARE(range(row->plot->xAxis), xRange);
    if (rescales)
        QCOMPARE(range(row->plot->yAxis), QStringLiteral("1..5"));
}

void TestMainTableRow::timeAxisShowsDeviceTime()
{
    makeTable();
    QCustomPlot *plot = m_table->rows.at(0)->plot;
    // 14.11.2023 22:13:20 on the instrument's clock.
    feed(0, {result(1700000000, {{2, 1}})});
    // Ticks and their labels are computed during the replot, so it runs before they are read.
    plot->replot();

    const QVector<double> ticks = plot->xAxis->tickVector();
    const QVector<QString> labels = plot->xAxis->tickVectorLabels();
    QVERIFY(!ticks.isEmpty());
    QCOMPARE(labels.size(), ticks.size());
    // QVERIFY2 prints every label if the expected one is missing.
    QVERIFY2(labels.contains(QStringLiteral("22:13:20\n14.11.23")), qPrintable(QStringList(labels.toList()).join(' ')));
    for (int i = 0; i < ticks.size(); ++i) {
        // Each tick is in seconds. Its label must be that instant formatted in UTC, not in the
        // local zone set in initTestCase.
        const QDateTime at = QDateTime::fromMSecsSinceEpoch(qint64(ticks.at(i) * 1000), Qt::UTC);
        QCOMPARE(labels.at(i), at.toString(QStringLiteral("hh:mm:ss\ndd.MM.yy")));
    }
}

QTEST_MAIN(TestMainTableRow)
#include "tst_maintablerow.moc"
