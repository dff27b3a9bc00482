// The status line at the window's default size: a message beside the
// readings of the instrument on its right, in both languages.
#include "WindowRig.h"

#include "ui/StatusMessageRoom.h"

#include <QSizeGrip>
#include <QTranslator>

class TestMainWindowStatusLine : public QObject
{
    Q_OBJECT

private slots:
    void linkMessageIsReadable_data();
    void linkMessageIsReadable();
    void shortMessageKeepsReadings();
    void newInstrumentWhileReadingsGiveWay();
    void cleanup();

private:
    std::unique_ptr<QTranslator> english;
};

namespace {

QStatusBar *bar(const WindowRig &rig)
{
    return rig.window->statusBar();
}

StatusMessageRoom *room(const WindowRig &rig)
{
    return bar(rig)->findChild<StatusMessageRoom *>();
}

// The readings on the right of the bar: the table's values, then the clock.
QList<QWidget *> readings(const WindowRig &rig)
{
    return rig.table()->statusWidgets.toList() << rig.timeLabel();
}

bool allShown(const QList<QWidget *> &widgets)
{
    for (const QWidget *widget : widgets) {
        if (!widget->isVisible())
            return false;
    }
    return true;
}

// The width in which the bar draws its message: from its left margin to the
// first widget shown on its right, or to the grip, or to its right margin.
int drawnRoom(QStatusBar *bar, const QList<QWidget *> &right)
{
    bar->layout()->activate();
    int end = bar->width() - 12;
    const QSizeGrip *grip = bar->findChild<QSizeGrip *>();
    if (grip && grip->isVisible())
        end = qMin(end, grip->x());
    for (const QWidget *widget : right) {
        if (widget->isVisible())
            end = qMin(end, widget->x() - 2);
    }
    return end - 6;
}

QString widthText(QStatusBar *bar, const QString &message, const QList<QWidget *> &right)
{
    return QStringLiteral("\"%1\" takes %2 px, the bar draws it in %3 px")
        .arg(message)
        .arg(bar->fontMetrics().horizontalAdvance(message))
        .arg(drawnRoom(bar, right));
}

bool drawnWhole(QStatusBar *bar, const QString &message, const QList<QWidget *> &right)
{
    return bar->fontMetrics().horizontalAdvance(message) <= drawnRoom(bar, right);
}

} // namespace

void TestMainWindowStatusLine::linkMessageIsReadable_data()
{
    QTest::addColumn<bool>("inEnglish");
    QTest::addColumn<QString>("message");

    QTest::newRow("Russian") << false << QStringLiteral("Установлена связь с Люмо, SN: 01234567");
    QTest::newRow("English") << true << QStringLiteral("Connected to Люмо, SN: 01234567");
}

void TestMainWindowStatusLine::linkMessageIsReadable()
{
    QFETCH(bool, inEnglish);
    QFETCH(QString, message);

    if (inEnglish) {
        english = std::make_unique<QTranslator>();
        QVERIFY(english->load(QStringLiteral(KSILON_QM_EN)));
        QCoreApplication::installTranslator(english.get());
    }
    WindowRig rig;
    rig.window->show();
    QCOMPARE(rig.window->size(), QSize(800, 600));
    rig.connectAndPoll();
    QCOMPARE(bar(rig)->currentMessage(), message);
    // The odorant analyser's four values and the clock, with their texts.
    QCOMPARE(readings(rig).size(), 5);
    QVERIFY(!rig.timeLabel()->text().isEmpty());

    // Whole when it comes, the readings giving way if need be.
    QVERIFY2(drawnWhole(bar(rig), message, readings(rig)), qPrintable(widthText(bar(rig), message, readings(rig))));

    // Back with the readings, it is whole in the bar or in its tool tip.
    room(rig)->setGiveWayMs(0);
    RIG_TRY(allShown(readings(rig)));
    QTest::qWait(20);
    QCOMPARE(bar(rig)->currentMessage(), message);
    if (drawnWhole(bar(rig), message, readings(rig)))
        QCOMPARE(bar(rig)->toolTip(), QString());
    else
        QCOMPARE(bar(rig)->toolTip(), message);
}

void TestMainWindowStatusLine::shortMessageKeepsReadings()
{
    WindowRig rig;
    rig.window->show();
    room(rig)->setGiveWayMs(0);
    rig.connectAndPoll();
    RIG_TRY(allShown(readings(rig)));
    // Room for a short message beside the readings, whatever the fonts.
    const QString shorter = QStringLiteral("Соединение установлено.");
    rig.window->resize(rig.window->width() + bar(rig)->fontMetrics().horizontalAdvance(shorter) + 50,
                       rig.window->height());
    RIG_TRY(allShown(readings(rig)));

    rig.window->on_statusMessage(shorter);
    QTest::qWait(20);
    QVERIFY(allShown(readings(rig)));
    QVERIFY(drawnWhole(bar(rig), bar(rig)->currentMessage(), readings(rig)));
    QCOMPARE(bar(rig)->toolTip(), QString());

    // A long one takes the bar for a while, then shows in the tool tip.
    const QString longer =
        QStringLiteral("Ответ прибора на запрос опознания не принят: ответ короче, чем объявляет его содержимое.");
    room(rig)->setGiveWayMs(StatusMessageRoom::GiveWayMs);
    rig.window->on_statusMessage(longer);
    for (QWidget *widget : readings(rig))
        QVERIFY(widget->isHidden());
    QVERIFY2(drawnWhole(bar(rig), longer, readings(rig)), qPrintable(widthText(bar(rig), longer, readings(rig))));
    QCOMPARE(bar(rig)->toolTip(), longer);
    room(rig)->setGiveWayMs(0);
    RIG_TRY(allShown(readings(rig)));
    QCOMPARE(bar(rig)->toolTip(), longer);

    // No message, no tip.
    rig.window->on_statusMessage(QString());
    QCOMPARE(bar(rig)->toolTip(), QString());
    QVERIFY(allShown(readings(rig)));
}

void TestMainWindowStatusLine::newInstrumentWhileReadingsGiveWay()
{
    WindowRig rig(QStringLiteral("Люмо"));
    rig.window->show();
    rig.connectAndPoll();
    // The link-up message has no room beside the odorant analyser's four
    // readings and the clock at the default size.
    QVERIFY(rig.timeLabel()->isHidden());
    QList<QPointer<QWidget>> odorant;
    for (QWidget *widget : rig.table()->statusWidgets)
        odorant << widget;

    // An oxygen analyser replaces it while its readings give way to the
    // link-up message.
    rig.sim.model = QStringLiteral("Kestra");
    rig.sim.serial = 2345678;
    rig.server.dropAll();
    RIG_TRY(rig.identifications == 2);
    QCOMPARE(bar(rig)->currentMessage(), QStringLiteral("Установлена связь с Kestra, SN: 02345678"));
    QCOMPARE(readings(rig).size(), 3);
    room(rig)->setGiveWayMs(0);
    RIG_TRY(allShown(readings(rig)));
    // The odorant table's readings stay out of the bar (or are gone with it).
    QTest::qWait(20);
    for (const QPointer<QWidget> &widget : odorant)
        QVERIFY(!widget || widget->isHidden());
}

void TestMainWindowStatusLine::cleanup()
{
    if (english) {
        QCoreApplication::removeTranslator(english.get());
        english.reset();
    }
}

QTEST_MAIN(TestMainWindowStatusLine)
#include "tst_mainwindowstatusline.moc"
