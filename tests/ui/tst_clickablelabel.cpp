/*
 * Drives a ClickableLabel with synthetic mouse events and checks its signals and its text colour.
 * A press of any of the three buttons emits clicked once, carrying the label, and the release adds
 * nothing. A double-click event sent directly emits doubleClicked. setTextColor writes an rgb
 * style sheet, and the polished palette shows that colour fully opaque.
 */
#include "ui/clickablelabel.h"

#include <QSignalSpy>
#include <QtTest>

class TestClickableLabel : public QObject
{
    Q_OBJECT

private slots:
    void pressEmitsClicked_data();
    void pressEmitsClicked();
    void doubleClickEmitsDoubleClicked();
    void textColour_data();
    void textColour();
};

void TestClickableLabel::pressEmitsClicked_data()
{
    QTest::addColumn<int>("buttonCode");
    QTest::newRow("left") << int(Qt::LeftButton);
    QTest::newRow("right") << int(Qt::RightButton);
    QTest::newRow("middle") << int(Qt::MiddleButton);
}

void TestClickableLabel::pressEmitsClicked()
{
    QFETCH(int, buttonCode);
    // Buttons travel through the data table as int and are cast back here.
    const auto button = Qt::MouseButton(buttonCode);
    ClickableLabel label(QStringLiteral("Канал 1"));
    QSignalSpy clicked(&label, &ClickableLabel::clicked);
    QSignalSpy doubleClicked(&label, &ClickableLabel::doubleClicked);

    QTest::mousePress(&label, button);
    QCOMPARE(clicked.count(), 1);
    // The signal's only argument is the label itself, read back from the spy's QVariant as a
    // ClickableLabel pointer.
    QCOMPARE(clicked.at(0).at(0).value<ClickableLabel *>(), &label);
    QTest::mouseRelease(&label, button);
    QCOMPARE(clicked.count(), 1);
    QCOMPARE(doubleClicked.count(), 0);
}

void TestClickableLabel::doubleClickEmitsDoubleClicked()
{
    ClickableLabel label;
    QSignalSpy doubleClicked(&label, &ClickableLabel::doubleClicked);
    // Built and sent by hand, so the label receives only the double-click event, with no press or
    // release around it.
    QMouseEvent event(QEvent::MouseButtonDblClick, QPointF(2, 2), Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&label, &event);
    QCOMPARE(doubleClicked.count(), 1);
    QCOMPARE(doubleClicked.at(0).at(0).value<ClickableLabel *>(), &label);
}

void TestClickableLabel::textColour_data()
{
    QTest::addColumn<QColor>("colour");
    QTest::addColumn<QString>("styleSheet");
    QTest::newRow("pure red") << QColor(Qt::red) << QStringLiteral("QLabel { color: rgb(255, 0, 0);}");
    QTest::newRow("mixed") << QColor(12, 200, 7) << QStringLiteral("QLabel { color: rgb(12, 200, 7);}");
    // Only the colour goes into the sheet, not its transparency.
    QTest::newRow("translucent") << QColor(1, 2, 3, 40) << QStringLiteral("QLabel { color: rgb(1, 2, 3);}");
}

void TestClickableLabel::textColour()
{
    QFETCH(QColor, colour);
    QFETCH(QString, styleSheet);
    ClickableLabel label(QStringLiteral("123"));
    label.setTextColor(colour);
    QCOMPARE(label.styleSheet(), styleSheet);
    // Polishing applies the style sheet to the palette; the foreground colour is compared only
    // after it.
    label.ensurePolished();
    QColor drawn = colour;
    // The sheet carries no alpha, so the drawn colour is expected opaque: (1, 2, 3, 40) is drawn
    // as (1, 2, 3, 255).
    drawn.setAlpha(255);
    QCOMPARE(label.palette().color(label.foregroundRole()), drawn);
}

QTEST_MAIN(TestClickableLabel)
#include "tst_clickablelabel.moc"
