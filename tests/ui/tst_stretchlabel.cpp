/*
 * Checks that StretchLabel sets its font to the largest pixel size at which its text fits its
 * geometry, and that it refits when the text or the size changes. It must keep the font unchanged
 * when there is no text, never go below one pixel, and not let its size hint widen a layout. init
 * and cleanup give each test a new shown window holding the label. The helpers measure the text at
 * a chosen pixel size and compare it with the label's current size.
 */
#include "ui/StretchLabel.h"

#include <QFontMetrics>
#include <QVBoxLayout>
#include <QtTest>

namespace {

// Measures the label's own text in its own font, changing only the pixel size. Flags of 0 still
// break the text at '\n', so the two-line row is measured as two lines.
QSize textSize(const StretchLabel &label, int pixelSize)
{
    QFont font = label.font();
    font.setPixelSize(pixelSize);
    return QFontMetrics(font).size(0, label.text());
}

// Loose test: text exactly as wide or as high as the label still counts as fitting.
bool fits(const StretchLabel &label, int pixelSize)
{
    const QSize s = textSize(label, pixelSize);
    return s.width() <= label.width() && s.height() <= label.height();
}

// Strict test: both sides must be smaller than the label. A result one pixel larger may touch an
// edge without passing it.
bool inside(const StretchLabel &label, int pixelSize)
{
    const QSize s = textSize(label, pixelSize);
    return s.width() < label.width() && s.height() < label.height();
}

} // namespace

class TestStretchLabel : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void emptyTextKeepsFont_data();
    void emptyTextKeepsFont();
    void textGrowsUntilItJustFits_data();
    void textGrowsUntilItJustFits();
    void shrinkingLabelShrinksText();
    void onePixelHighStopsAtOne();
    void newTextIsFittedAtOnce();
    void ignoresLayoutSizeHints();

private:
    QWidget *window = nullptr;
    StretchLabel *label = nullptr;
};

// A label shown on screen gets the resize events that its fitting depends on, so the test waits
// until the window is exposed.
void TestStretchLabel::init()
{
    window = new QWidget;
    window->resize(800, 600);
    label = new StretchLabel(window);
    window->show();
    QVERIFY(QTest::qWaitForWindowExposed(window));
}

void TestStretchLabel::cleanup()
{
    // The label is a child of the window, so it goes with it. Both pointers are reset so no test
    // reaches the old objects.
    delete window;
    window = nullptr;
    label = nullptr;
}

void TestStretchLabel::emptyTextKeepsFont_data()
{
    QTest::addColumn<int>("pixelSize");
    QTest::newRow("pixel size") << 17;
    // A value of -1 picks the point-size branch below. Then the font has no pixel size, and the
    // label must still leave it as it is.
    QTest::newRow("point size") << -1;
}

void TestStretchLabel::emptyTextKeepsFont()
{
    QFETCH(int, pixelSize);
    QFont font = label->font();
    if (pixelSize > 0)
        font.setPixelSize(pixelSize);
    else
        font.setPointSize(11);
    label->setFont(font);
    label->setGeometry(0, 0, 300, 100);
    label->setText(QString());
    // The whole font is compared, so with empty text neither the size nor its unit may change.
    QCOMPARE(label->font(), font);
}

void TestStretchLabel::textGrowsUntilItJustFits_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QSize>("size");
    QTest::newRow("wide label") << QStringLiteral("Канал 1") << QSize(400, 60);
    QTest::newRow("tall label") << QStringLiteral("Канал 2") << QSize(120, 300);
    QTest::newRow("two lines") << QStringLiteral("Канал\nкалибровки") << QSize(200, 200);
}

void TestStretchLabel::textGrowsUntilItJustFits()
{
    QFETCH(QString, text);
    QFETCH(QSize, size);
    // A 4-pixel start means that a pass shows the label enlarged the font, not merely kept it.
    QFont small = label->font();
    small.setPixelSize(4);
    label->setFont(small);
    label->setGeometry(QRect(QPoint(0, 0), size));
    label->setText(text);

    const int pixelSize = label->font().pixelSize();
    QVERIFY(pixelSize > 4);
    QVERIFY(fits(*label, pixelSize));
    // One pixel more would no longer be strictly inside the label.
    QVERIFY(!inside(*label, pixelSize + 1));
}

void TestStretchLabel::shrinkingLabelShrinksText()
{
    label->setGeometry(0, 0, 400, 80);
    label->setText(QStringLiteral("Кислород"));
    const int large = label->font().pixelSize();

    // Only the geometry changes here. The text stays the same, so the resize alone must cause the
    // refit.
    label->setGeometry(0, 0, 150, 30);
    const int small = label->font().pixelSize();
    QVERIFY(small < large);
    QVERIFY(fits(*label, small));
    QVERIFY(!fits(*label, small + 1));

    // And back: the resize alone refits it.
    label->setGeometry(0, 0, 400, 80);
    QVERIFY(label->font().pixelSize() > small);
    QVERIFY(fits(*label, label->font().pixelSize()));
}

void TestStretchLabel::onePixelHighStopsAtOne()
{
    // At one pixel high no size fits. The font stops at the floor of 1, and the !fits check below
    // shows it is the floor, not a fit.
    label->setGeometry(0, 0, 300, 1);
    label->setText(QStringLiteral("Очень длинная подпись канала, которая не помещается"));
    QCOMPARE(label->font().pixelSize(), 1);
    QVERIFY(!fits(*label, 1));
}

void TestStretchLabel::newTextIsFittedAtOnce()
{
    label->setGeometry(0, 0, 300, 60);
    // A single character gets a large font in 300 x 60. The longer text set next must come out
    // smaller without any resize.
    label->setText(QStringLiteral("1"));
    const int shortText = label->font().pixelSize();
    label->setText(QStringLiteral("Канал 1 — метилмеркаптан"));
    QVERIFY(label->font().pixelSize() < shortText);
    QVERIFY(fits(*label, label->font().pixelSize()));
}

void TestStretchLabel::ignoresLayoutSizeHints()
{
    // A long caption must not widen the table around it: the label takes
    // the room the layout gives and fits its text into that.
    QWidget box;
    auto *layout = new QVBoxLayout(&box);
    auto *caption = new StretchLabel(&box);
    layout->addWidget(caption);
    QFont font = caption->font();
    font.setPixelSize(40);
    caption->setFont(font);
    // The base-class setText skips the fitting, so the 40-pixel font stays and the size hint is
    // wide.
    caption->QLabel::setText(QStringLiteral("Канал 1 — метилмеркаптан, массовая концентрация"));
    QVERIFY(caption->sizeHint().width() > 300);
    // Even with that wide hint, the minimum the layout asks for stays small.
    QVERIFY(layout->totalMinimumSize().width() < 100);
    box.resize(200, 50);
    box.show();
    QVERIFY(QTest::qWaitForWindowExposed(&box));
    // After the box is shown at 200 x 50, the label must have taken the narrower width and
    // refitted its font to it.
    QVERIFY(caption->width() <= 200);
    QVERIFY(fits(*caption, caption->font().pixelSize()));
}

QTEST_MAIN(TestStretchLabel)
#include "tst_stretchlabel.moc"
