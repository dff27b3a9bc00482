// The main tables: captions and status readings from the instant list, and
// which captions, plots and tables the channel, chart and table actions show.
#include "MainTableParts.h"

#include "device/InstantList.h"
#include "ui/MainTable.h"
#include "ui/MainTableOdo.h"
#include "ui/MainTableOxy.h"
#include "ui/MainTableRow.h"
#include "ui/StretchLabel.h"

#include <QAction>
#include <QIcon>
#include <QLabel>
#include <QTableView>
#include <QTranslator>
#include <QtTest>
#include <qcustomplot.h>

#include <memory>

namespace {

// One instant reading to load into the instant list, keyed by id; the rows below show that
// captions take lastInstValue while status readings take value, and only the oxygen calibration
// caption reads curTime.
struct InstantSpec
{
    qint64 id;
    float value;
    double lastInstValue;
    quint32 curTime;
};

// Answers every text with its context in front, so a test sees which texts
// pass through the translator and in which context.
class MarkingTranslator : public QTranslator
{
public:
    // Returns "context|source" for every text, so the texts test can compare the whole string and
    // read off the context that MainTableOdo or MainTableOxy passed.
    QString translate(const char *context, const char *sourceText, const char *, int) const override
    {
        return QString::fromLatin1(context) + QLatin1Char('|') + QString::fromUtf8(sourceText);
    }
    // A QTranslator with nothing loaded reports itself empty; this one always claims to hold
    // translations, like a translator loaded from a file.
    bool isEmpty() const override { return false; }
};

// Values match the int "kind" column of the data tables; any value other than 0 or 1 makes a plain
// MainTable.
enum Kind { Odorant = 0, Oxygen = 1, Other = 2 };

// Builds the table without initialising it; setUp must run before its rows exist, as
// modelsAndStatusWidgets checks.
std::unique_ptr<MainTable> makeTable(int kind)
{
    switch (kind) {
    case Odorant:
        return std::make_unique<MainTableOdo>();
    case Oxygen:
        return std::make_unique<MainTableOxy>();
    default:
        return std::make_unique<MainTable>();
    }
}

// Caption label texts in row order, read straight from the row widgets after update().
QStringList captions(const MainTable &table)
{
    QStringList texts;
    for (const MainTableRow *row : table.rows)
        texts << row->label->text();
    return texts;
}

// Status widgets in the order the table holds them; a widget that is not a QLabel yields a marker
// string so the comparison fails and shows which one.
QStringList statusTexts(const MainTable &table)
{
    QStringList texts;
    for (QWidget *widget : table.statusWidgets) {
        auto *label = qobject_cast<QLabel *>(widget);
        texts << (label ? label->text() : QStringLiteral("<not a label>"));
    }
    return texts;
}

// Per row "LPT": caption, plot, table shown; '-' where hidden.
QString shown(const MainTable &table)
{
    QStringList rows;
    for (const MainTableRow *row : table.rows) {
        QString flags;
        // isVisibleTo is relative to the table, so it gives the state the actions set even though
        // the table is never shown on screen.
        flags += row->label->isVisibleTo(&table) ? QLatin1Char('L') : QLatin1Char('-');
        flags += row->plot->isVisibleTo(&table) ? QLatin1Char('P') : QLatin1Char('-');
        flags += row->table->isVisibleTo(&table) ? QLatin1Char('T') : QLatin1Char('-');
        rows << flags;
    }
    // For example two rows, the first with only caption and table shown and the second fully
    // hidden, give "L-T|---".
    return rows.join(QLatin1Char('|'));
}

} // namespace

// Lets QTest store and fetch a QVector<InstantSpec> as a data column; without it addColumn and
// QFETCH would not compile.
Q_DECLARE_METATYPE(QVector<InstantSpec>)

class TestMainTable : public QObject
{
    Q_OBJECT

private slots:
    // Each test function gets fresh parts from init and releases them in cleanup, so actions
    // checked or hidden by one test do not reach the next.
    void init();
    void cleanup();

    void texts_data();
    void texts();
    void textsGoThroughTheTableContext_data();
    void textsGoThroughTheTableContext();
    void modelsAndStatusWidgets_data();
    void modelsAndStatusWidgets();
    void nameRequestsAreRelayed();
    void actionsAfterInit_data();
    void actionsAfterInit();
    void calibrationActionGetsItsIcon();
    void onAction_data();
    void onAction();
    void oxygenShowsChannelsHiddenByOdorant();
    void plainTableLeavesActions();

private:
    void setUp(MainTable *table);
    void fill(const QVector<InstantSpec> &specs);

    // Shared fixture: archive, instant list, channel actions and the charts and tables actions
    // that every table under test is initialised with.
    MainTableParts m_parts;
};

void TestMainTable::init()
{
    m_parts.make();
    // The archive must open before any table is set up, since nameRequestsAreRelayed stores
    // records in it.
    QVERIFY(m_parts.archive->isValid());
}

void TestMainTable::cleanup()
{
    m_parts.release();
}

// Hands the table the fixture's parts; this is where rows are created and the actions get their
// initial state.
void TestMainTable::setUp(MainTable *table)
{
    m_parts.initTable(table);
}

// Copies each spec into an InstantItem and inserts it under its own id; an empty vector leaves the
// list untouched, which gives the "nothing loaded" rows.
void TestMainTable::fill(const QVector<InstantSpec> &specs)
{
    for (const InstantSpec &spec : specs) {
        InstantItem item;
        item.id = spec.id;
        item.value = spec.value;
        item.lastInstValue = spec.lastInstValue;
        item.curTime = spec.curTime;
        m_parts.instants->insert(spec.id, item);
    }
}

void TestMainTable::texts_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<QVector<InstantSpec>>("instants");
    QTest::addColumn<QStringList>("captions");
    QTest::addColumn<QStringList>("status"); // in status-bar order

    const QString sulphur = QStringLiteral("Концентрация меркаптановой серы:\n%1 мг/куб.м");
    const QString odorant = QStringLiteral("Концентрация одоранта:\n%1 мг/куб.м\nИнтенсивность запаха:\n%2 балл(0-5)");

    // Caption values appear with three significant digits: 0.000123 stays as it is, while 1234
    // becomes 1.23e+03; the odorant caption takes its second value from id 21, printed as 2.5.
    QTest::newRow("odorant")
        << int(Odorant)
        << QVector<InstantSpec>{{2, 9, 0.000123, 0}, {3, 9, 1234, 0}, {21, 9, 2.5, 0},
                                {8, 21.5f, 7, 0}, {5, 0.75f, 7, 0}, {7, 63.4f, 7, 0}, {6, 101.5f, 7, 0}}
        << QStringList{sulphur.arg(QStringLiteral("0.000123")),
                       odorant.arg(QStringLiteral("1.23e+03"), QStringLiteral("2.5"))}
        << QStringList{QStringLiteral("Влажность: 63%"), QStringLiteral("Давление: 101.50кПа"),
                       QStringLiteral("Расход: 0.75мг/мин"), QStringLiteral("Температура: 21.5°C")};
    // 0.0123456 rounds to 0.0123 and 99.96 to 100 at three significant digits, while the status
    // temperature keeps one decimal, so 19.96 shows as 20.0.
    QTest::newRow("odorant, intensity absent, default precision elsewhere")
        << int(Odorant) << QVector<InstantSpec>{{2, 0, 0.0123456, 0}, {3, 0, 99.96, 0}, {8, 19.96f, 0, 0}}
        << QStringList{sulphur.arg(QStringLiteral("0.0123")), odorant.arg(QStringLiteral("100"), QStringLiteral("0"))}
        << QStringList{QStringLiteral("Влажность: 0%"), QStringLiteral("Давление: 0.00кПа"),
                       QStringLiteral("Расход: 0.00мг/мин"), QStringLiteral("Температура: 20.0°C")};
    // The intensity uses six significant digits, so 1.23456789 shows as 1.23457, unlike the three
    // digits used for the concentrations.
    QTest::newRow("odorant, intensity with six digits")
        << int(Odorant) << QVector<InstantSpec>{{21, 0, 1.23456789, 0}}
        << QStringList{sulphur.arg(QStringLiteral("0")), odorant.arg(QStringLiteral("0"), QStringLiteral("1.23457"))}
        << QStringList{QStringLiteral("Влажность: 0%"), QStringLiteral("Давление: 0.00кПа"),
                       QStringLiteral("Расход: 0.00мг/мин"), QStringLiteral("Температура: 0.0°C")};
    // With no instants every value reads as zero, but the fixed decimals remain, such as 0.00 for
    // pressure and 0.0 for temperature.
    QTest::newRow("odorant, nothing loaded")
        << int(Odorant) << QVector<InstantSpec>{}
        << QStringList{sulphur.arg(QStringLiteral("0")), odorant.arg(QStringLiteral("0"), QStringLiteral("0"))}
        << QStringList{QStringLiteral("Влажность: 0%"), QStringLiteral("Давление: 0.00кПа"),
                       QStringLiteral("Расход: 0.00мг/мин"), QStringLiteral("Температура: 0.0°C")};

    // The oxygen status readings carry no fixed decimals, unlike odorant, and the calibration
    // caption is formatted from curTime of id 38.
    QTest::newRow("oxygen")
        << int(Oxygen)
        << QVector<InstantSpec>{{2, 9, 20.94, 0}, {12, 9, 0.000123, 0}, {38, 9, 9, 1700000000},
                                {40, 35.5f, 9, 0}, {42, 1.25f, 9, 0}}
        << QStringList{QStringLiteral("Канал 1: 20.9ppm"), QStringLiteral("Канал 2: 0.000123ppm"),
                       QStringLiteral("Дата калибровки: 14.11.2023 22:13:20")}
        << QStringList{QStringLiteral("Расход: 1.25мг/мин"), QStringLiteral("Температура: 35.5°C")};
    // Large values switch to exponent form: 1234567 in the temperature becomes 1.23457e+06 at six
    // digits, while a zero curTime gives the dashed date placeholder.
    QTest::newRow("oxygen, large values")
        << int(Oxygen) << QVector<InstantSpec>{{2, 0, 1234, 0}, {40, 1234567.0f, 0, 0}, {42, 0.1f, 0, 0}}
        << QStringList{QStringLiteral("Канал 1: 1.23e+03ppm"), QStringLiteral("Канал 2: 0ppm"),
                       QStringLiteral("Дата калибровки: --.--.---- --:--:--")}
        << QStringList{QStringLiteral("Расход: 0.1мг/мин"), QStringLiteral("Температура: 1.23457e+06°C")};
    // Here zero prints as plain 0 in the status texts, where the odorant table printed 0.00 and
    // 0.0.
    QTest::newRow("oxygen, nothing loaded")
        << int(Oxygen) << QVector<InstantSpec>{}
        << QStringList{QStringLiteral("Канал 1: 0ppm"), QStringLiteral("Канал 2: 0ppm"),
                       QStringLiteral("Дата калибровки: --.--.---- --:--:--")}
        << QStringList{QStringLiteral("Расход: 0мг/мин"), QStringLiteral("Температура: 0°C")};

    // A plain table ignores loaded instants and produces neither captions nor status texts.
    QTest::newRow("other kinds") << int(Other) << QVector<InstantSpec>{{2, 1, 1, 1}} << QStringList{}
                                 << QStringList{};
}

void TestMainTable::texts()
{
    QFETCH(int, kind);
    QFETCH(QVector<InstantSpec>, instants);
    QFETCH(QStringList, captions);
    QFETCH(QStringList, status);

    std::unique_ptr<MainTable> table = makeTable(kind);
    setUp(table.get());
    fill(instants);
    // update() rebuilds every caption and status text from whatever the instant list holds at that
    // moment.
    table->update();
    QCOMPARE(::captions(*table), captions);
    QCOMPARE(statusTexts(*table), status);

    // Written anew each time.
    m_parts.instants->clear();
    // Refilling and updating again must give identical captions, which shows update replaces the
    // texts instead of appending to them.
    fill(instants);
    table->update();
    QCOMPARE(::captions(*table), captions);
}

void TestMainTable::textsGoThroughTheTableContext_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<QStringList>("captions");
    QTest::addColumn<QStringList>("status");

    QTest::newRow("odorant")
        << int(Odorant)
        << QStringList{QStringLiteral("MainTableOdo|Концентрация меркаптановой серы:\n0 мг/куб.м"),
                       QStringLiteral("MainTableOdo|Концентрация одоранта:\n0 мг/куб.м\nИнтенсивность запаха:\n0 балл(0-5)")}
        << QStringList{QStringLiteral("MainTableOdo|Влажность: 0%"), QStringLiteral("MainTableOdo|Давление: 0.00кПа"),
                       QStringLiteral("MainTableOdo|Расход: 0.00мг/мин"),
                       QStringLiteral("MainTableOdo|Температура: 0.0°C")};
    // "ppm" is not translated.
    QTest::newRow("oxygen")
        << int(Oxygen)
        << QStringList{QStringLiteral("MainTableOxy|Канал 1: 0ppm"), QStringLiteral("MainTableOxy|Канал 2: 0ppm"),
                       QStringLiteral("MainTableOxy|Дата калибровки: --.--.---- --:--:--")}
        << QStringList{QStringLiteral("MainTableOxy|Расход: 0мг/мин"), QStringLiteral("MainTableOxy|Температура: 0°C")};
}

void TestMainTable::textsGoThroughTheTableContext()
{
    QFETCH(int, kind);
    QFETCH(QStringList, captions);
    QFETCH(QStringList, status);

    std::unique_ptr<MainTable> table = makeTable(kind);
    setUp(table.get());
    MarkingTranslator translator;
    // Installed only around update(), so only texts produced during that call carry the context
    // marker.
    QCoreApplication::installTranslator(&translator);
    table->update();
    // The translator lives on the stack; removing it before the function returns keeps the
    // application from holding a pointer to a destroyed object.
    QCoreApplication::removeTranslator(&translator);
    QCOMPARE(::captions(*table), captions);
    QCOMPARE(statusTexts(*table), status);
}

void TestMainTable::modelsAndStatusWidgets_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<int>("statusCount");
    QTest::addColumn<int>("rowCount");

    // Odorant has four status widgets and two rows, oxygen two and three; the third oxygen row is
    // the calibration row that channel 3 controls.
    QTest::newRow("odorant") << int(Odorant) << 4 << 2;
    QTest::newRow("oxygen") << int(Oxygen) << 2 << 3;
    QTest::newRow("other kinds") << int(Other) << 0 << 0;
}

void TestMainTable::modelsAndStatusWidgets()
{
    QFETCH(int, kind);
    QFETCH(int, statusCount);
    QFETCH(int, rowCount);

    std::unique_ptr<MainTable> table = makeTable(kind);
    // Models and status widgets exist right after construction, whereas rows only appear once
    // setUp has run.
    QCOMPARE(table->models.size(), rowCount);
    QCOMPARE(table->statusWidgets.size(), statusCount);
    for (QWidget *widget : table->statusWidgets)
        QVERIFY(!widget->parent()); // the status bar takes them
    for (AnalizListTableModel *model : table->models)
        QCOMPARE(model->parent(), table.get());
    QVERIFY(table->rows.isEmpty());

    // Once set up, row i must use model i both for its own pointer and for its table view, and all
    // its widgets must be parented to the table.
    setUp(table.get());
    QCOMPARE(table->rows.size(), rowCount);
    for (int i = 0; i < rowCount; ++i) {
        const MainTableRow *row = table->rows.at(i);
        QCOMPARE(row->model, table->models.at(i));
        QCOMPARE(row->table->model(), table->models.at(i));
        QCOMPARE(row->label->parentWidget(), table.get());
        QCOMPARE(row->plot->parentWidget(), table.get());
        QCOMPARE(row->table->parentWidget(), table.get());
    }
}

void TestMainTable::nameRequestsAreRelayed()
{
    MainTableOxy table;
    setUp(&table);
    // The lambda's return value comes back to the emitter through the direct connection, giving
    // the tooltip names without a real instrument.
    connect(&table, &MainTable::instantName, this,
            [](qulonglong id) { return QStringLiteral("name %1").arg(id); });
    // store answers an empty string when it succeeds; the single record holds readings for ids 12
    // and 13.
    QCOMPARE(m_parts.archive->store({{1, 2, 1700000000, {{12, 0.5}, {13, 1.5}}}}), QString());

    AnalizListTableModel *model = table.models.at(1); // channel 2
    QCOMPARE(model->rowCount(), 1);
    // The tooltip lists one "name = value" line for each reading in the record, each line ending
    // with a newline.
    QCOMPARE(model->index(0, 1).data(Qt::ToolTipRole).toString(),
             QStringLiteral("name 12 = 0.5\nname 13 = 1.5\n"));
}

void TestMainTable::actionsAfterInit_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("checked"); // channels 1..3, charts, tables
    QTest::addColumn<bool>("channelsVisible");
    QTest::addColumn<QString>("shown");

    // The checked string covers channels 1 to 3 followed by charts and tables; odorant checks
    // channels 1 and 2 and hides all three, oxygen checks channels 1 and 3 and shows them.
    QTest::newRow("odorant") << int(Odorant) << QStringLiteral("11000") << false << QStringLiteral("L--|L--");
    QTest::newRow("oxygen") << int(Oxygen) << QStringLiteral("10100") << true << QStringLiteral("L--|---|L--");
}

void TestMainTable::actionsAfterInit()
{
    QFETCH(int, kind);
    QFETCH(QString, checked);
    QFETCH(bool, channelsVisible);
    QFETCH(QString, shown);

    // The opposite of what init sets.
    for (int i = 0; i < 3; ++i) {
        // Presetting the opposite state proves that setUp sets every action itself instead of
        // keeping what it finds.
        m_parts.channels[i]->setChecked(checked.at(i) == QLatin1Char('0'));
        m_parts.channels[i]->setVisible(!channelsVisible);
    }
    m_parts.charts()->setChecked(true);
    m_parts.tables()->setChecked(true);

    std::unique_ptr<MainTable> table = makeTable(kind);
    setUp(table.get());

    QString state;
    for (const QAction *action : {m_parts.channels[0], m_parts.channels[1], m_parts.channels[2], m_parts.charts(),
                                  m_parts.tables()})
        state += action->isChecked() ? QLatin1Char('1') : QLatin1Char('0');
    QCOMPARE(state, checked);
    for (QAction *action : m_parts.channels)
        QCOMPARE(action->isVisible(), channelsVisible);
    // After setUp only captions show, because charts and tables were switched off; oxygen's second
    // row stays hidden while channel 2 is unchecked.
    QCOMPARE(::shown(*table), shown);
}

void TestMainTable::calibrationActionGetsItsIcon()
{
    // The icon must come from the compiled-in resources; a null icon here means the resource is
    // absent and the comparison would prove nothing.
    const QIcon expected(QStringLiteral(":/rec/ico/pgs.png"));
    QVERIFY(!expected.isNull());
    QVERIFY(m_parts.channels[2]->icon().isNull());

    MainTableOxy table;
    setUp(&table);
    const QIcon icon = m_parts.channels[2]->icon();
    QVERIFY(!icon.isNull());
    // QIcon has no content equality, so both icons are rendered at 24 pixels and the images
    // compared.
    QCOMPARE(icon.pixmap(24).toImage(), expected.pixmap(24).toImage());
    QVERIFY(m_parts.channels[0]->icon().isNull());
    QVERIFY(m_parts.channels[1]->icon().isNull());
}

void TestMainTable::onAction_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<QStringList>("triggered"); // actions the user clicks, in order
    QTest::addColumn<QString>("shown");

    // Triggering toggles a checked action, so charts, then tables, then charts again ends with
    // only tables on: "L-T|L-T".
    QTest::newRow("odorant, tables") << int(Odorant) << QStringList{"tables"} << QStringLiteral("L-T|L-T");
    QTest::newRow("odorant, charts") << int(Odorant) << QStringList{"charts"} << QStringLiteral("LP-|LP-");
    QTest::newRow("odorant, both") << int(Odorant) << QStringList{"charts", "tables"} << QStringLiteral("LPT|LPT");
    QTest::newRow("odorant, both and back") << int(Odorant) << QStringList{"charts", "tables", "charts"}
                                            << QStringLiteral("L-T|L-T");
    // Switching channel 1 off hides every part of the first row, charts included.
    QTest::newRow("odorant, channel 1 off") << int(Odorant) << QStringList{"charts", "channel1"}
                                            << QStringLiteral("---|LP-");
    // Odorant has only two rows, so turning channel 3 on adds no row and changes nothing visible.
    QTest::newRow("odorant, channel 3 on") << int(Odorant) << QStringList{"channel3", "tables"}
                                           << QStringLiteral("L-T|L-T");
    QTest::newRow("oxygen, channel 2") << int(Oxygen) << QStringList{"channel2"} << QStringLiteral("L--|L--|L--");
    QTest::newRow("oxygen, channel 2 and charts") << int(Oxygen) << QStringList{"channel2", "charts"}
                                                  << QStringLiteral("LP-|LP-|LP-");
    QTest::newRow("oxygen, tables") << int(Oxygen) << QStringList{"tables"} << QStringLiteral("L-T|---|L-T");
    // The table starts with channel 2 off; turning channel 3 off hides the calibration row, which
    // leaves only row one with caption, plot and table.
    QTest::newRow("oxygen, calibration off") << int(Oxygen) << QStringList{"tables", "channel3", "charts"}
                                             << QStringLiteral("LPT|---|---");
}

void TestMainTable::onAction()
{
    QFETCH(int, kind);
    QFETCH(QStringList, triggered);
    QFETCH(QString, shown);

    std::unique_ptr<MainTable> table = makeTable(kind);
    setUp(table.get());
    const QMap<QString, QAction *> actions{{"channel1", m_parts.channels[0]}, {"channel2", m_parts.channels[1]},
                                           {"channel3", m_parts.channels[2]}, {"charts", m_parts.charts()},
                                           {"tables", m_parts.tables()}};
    // The actions fire in list order, as a user clicking them one after another would.
    for (const QString &name : triggered)
        actions.value(name)->trigger();
    QCOMPARE(::shown(*table), shown);
}

void TestMainTable::oxygenShowsChannelsHiddenByOdorant()
{
    // The odorant table hides all three channel actions when it is set up.
    auto odorant = std::make_unique<MainTableOdo>();
    setUp(odorant.get());
    for (QAction *action : m_parts.channels)
        QVERIFY(!action->isVisible());
    // Destroyed before the oxygen table is set up, so only one table is connected to the shared
    // actions when channel 2 fires.
    odorant.reset();

    // Setting up oxygen must show the actions again even though they were hidden before it
    // started.
    MainTableOxy oxygen;
    setUp(&oxygen);
    for (QAction *action : m_parts.channels)
        QVERIFY(action->isVisible());
    m_parts.channels[1]->trigger();
    QCOMPARE(::shown(oxygen), QStringLiteral("L--|L--|L--"));
}

void TestMainTable::plainTableLeavesActions()
{
    // Runs once after each table kind, since they leave the actions in different states.
    for (int previous : {int(Odorant), int(Oxygen)}) {
        std::unique_ptr<MainTable> before = makeTable(previous);
        setUp(before.get());
        m_parts.tables()->trigger();
        before.reset();
        // Records what the previous table left behind, so the plain table can be checked for
        // touching none of it.
        QVector<QPair<bool, bool>> states;
        for (QAction *action : m_parts.channels)
            states.append({action->isChecked(), action->isVisible()});

        MainTable plain;
        setUp(&plain);
        // update on a plain table must neither create rows or status widgets nor change any
        // action.
        plain.update();
        QVERIFY(plain.rows.isEmpty());
        QVERIFY(plain.statusWidgets.isEmpty());
        for (int i = 0; i < 3; ++i) {
            QCOMPARE(m_parts.channels[i]->isChecked(), states.at(i).first);
            QCOMPARE(m_parts.channels[i]->isVisible(), states.at(i).second);
        }
        QVERIFY(m_parts.tables()->isChecked());
        // With no rows, triggering a channel action must simply have no effect.
        m_parts.channels[0]->trigger(); // nothing to show or hide
    }
}

QTEST_MAIN(TestMainTable)
#include "tst_maintable.moc"
