// A replaced main table leaves nothing behind that points into it: its rows,
// status labels and models go with it, and the status bar, the actions and
// the archive stay usable.
#include "MainTableParts.h"

#include "device/InstantList.h"
#include "ui/MainTableOdo.h"
#include "ui/MainTableOxy.h"
#include "ui/MainTableRow.h"
#include "ui/StretchLabel.h"

#include <QAction>
#include <QLabel>
#include <QMainWindow>
#include <QPointer>
#include <QStatusBar>
#include <QTableView>
#include <QVBoxLayout>
#include <QtTest>
#include <qcustomplot.h>

#include <memory>

// Each test builds one MainTable kind inside a window and deletes it, either directly or with the
// window around it. It then checks that every object the table made is gone, and that the status
// bar, the actions and the archive still work.
class TestMainTableRelease : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void releasedWithTable_data();
    void releasedWithTable();
    void windowGoesWithTableInside_data();
    void windowGoesWithTableInside();

private:
    // Kind 0 gives a MainTableOdo; any other value gives a MainTableOxy. The caller holds the raw
    // pointer until a layout or the test takes it.
    MainTable *makeTable(int kind) const;
    void setUp(MainTable *table);

    // Rebuilt by make() in init() and torn down by release() in cleanup(), so each data row starts
    // with a fresh archive and a fresh set of actions.
    MainTableParts m_parts;
};

MainTable *TestMainTableRelease::makeTable(int kind) const
{
    if (kind == 0)
        return new MainTableOdo;
    return new MainTableOxy;
}

void TestMainTableRelease::init()
{
    m_parts.make();
    // A row stops here, before any table exists, if the archive reports that it is not valid.
    QVERIFY(m_parts.archive->isValid());
}

void TestMainTableRelease::cleanup()
{
    m_parts.release();
}

void TestMainTableRelease::setUp(MainTable *table)
{
    // Both tests call this only once the table is in its layout and its status widgets are in the
    // bar.
    m_parts.initTable(table);
}

void TestMainTableRelease::releasedWithTable_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<bool>("takenOutFirst"); // as the window does before replacing the table

    // Both kinds are tried two ways: with the status widgets still in the bar when the table goes,
    // and with them removed first.
    QTest::newRow("odorant, labels in the bar") << 0 << false;
    QTest::newRow("odorant, labels taken out") << 0 << true;
    QTest::newRow("oxygen, labels in the bar") << 1 << false;
    QTest::newRow("oxygen, labels taken out") << 1 << true;
}

void TestMainTableRelease::releasedWithTable()
{
    QFETCH(int, kind);
    QFETCH(bool, takenOutFirst);

    QMainWindow window;
    QStatusBar *bar = window.statusBar();
    auto *centre = new QWidget;
    auto *layout = new QVBoxLayout(centre);
    window.setCentralWidget(centre);
    window.resize(900, 600);

    MainTable *table = makeTable(kind);
    layout->addWidget(table);
    // Inserting at index i keeps the table's own order in the permanent area of the bar.
    for (int i = 0; i < table->statusWidgets.size(); ++i)
        bar->insertPermanentWidget(i, table->statusWidgets.at(i));
    setUp(table);
    m_parts.actions[3]->trigger();
    m_parts.actions[4]->trigger();
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    // store returns an empty string on success. Two records on channels 1 and 2 give the table's
    // rows and models data before it is deleted.
    QCOMPARE(m_parts.archive->store({{1, 1, 1700000000, {{2, 0.5}, {3, 1.5}}}, {2, 2, 1700000060, {{12, 2.5}}}}),
             QString());
    table->update();
    QTest::qWait(20); // queued replots, view layouts

    // A QPointer turns null when its object is destroyed. Collecting them now lets the test check
    // every row, row label, plot, row view, status widget and model after the delete.
    QVector<QPointer<QObject>> parts;
    for (MainTableRow *row : table->rows)
        parts << row << row->label << row->plot << row->table;
    for (QWidget *widget : table->statusWidgets)
        parts << widget;
    for (AnalizListTableModel *model : table->models)
        parts << model;
    // More than ten parts makes sure the later all-null check cannot pass on a near-empty list.
    QVERIFY(parts.size() > 10);

    if (takenOutFirst) {
        for (QWidget *widget : table->statusWidgets)
            bar->removeWidget(widget);
    }
    delete table;

    for (const QPointer<QObject> &part : parts)
        QVERIFY(part.isNull());
    // The archive's base must not keep a pointer to the models of the deleted table.
    QCOMPARE(m_parts.archive->base()->mainTableModels, nullptr);

    // Everything that outlives the table keeps working.
    auto *after = new QLabel(QStringLiteral("after"));
    // Index 0 comes back when the bar takes a new permanent widget at the front after the table's
    // widgets are gone.
    QCOMPARE(bar->insertPermanentWidget(0, after), 0);
    bar->addWidget(new QLabel(QStringLiteral("message side")));
    bar->showMessage(QStringLiteral("still here"));
    window.resize(700, 500);
    QTest::qWait(20);
    QVERIFY(!bar->grab().isNull());
    // Only the two labels added just above are direct QLabel children, so no label of the table is
    // left in the bar.
    QCOMPARE(bar->findChildren<QLabel *>(QString(), Qt::FindDirectChildrenOnly).size(), 2);
    // Every action fires with no table present, and a later store must still succeed.
    for (auto &action : m_parts.actions)
        action->trigger();
    QCOMPARE(m_parts.archive->store({{3, 1, 1700000120, {{2, 0.7}}}}), QString());
}

void TestMainTableRelease::windowGoesWithTableInside_data()
{
    QTest::addColumn<int>("kind");
    QTest::newRow("odorant") << 0;
    QTest::newRow("oxygen") << 1;
}

// The status bar, made first, goes first with its labels; the table must not
// delete them again.
void TestMainTableRelease::windowGoesWithTableInside()
{
    QFETCH(int, kind);

    // The window is on the heap so the test can delete it while the table is still inside.
    auto *window = new QMainWindow;
    QStatusBar *bar = window->statusBar();
    auto *centre = new QWidget;
    auto *layout = new QVBoxLayout(centre);
    window->setCentralWidget(centre);
    MainTable *table = makeTable(kind);
    layout->addWidget(table);
    for (int i = 0; i < table->statusWidgets.size(); ++i)
        bar->insertPermanentWidget(i, table->statusWidgets.at(i));
    setUp(table);
    table->update();

    // Deleting the window takes its central widget and, with it, the table in that widget's
    // layout; this pointer tells whether that happened.
    QPointer<MainTable> tableAlive(table);
    delete window;
    QVERIFY(tableAlive.isNull());
    QCOMPARE(m_parts.archive->base()->mainTableModels, nullptr);
    // The actions must still run once neither the window nor the table exists.
    for (auto &action : m_parts.actions)
        action->trigger();
}

QTEST_MAIN(TestMainTableRelease)
#include "tst_maintablerelease.moc"
