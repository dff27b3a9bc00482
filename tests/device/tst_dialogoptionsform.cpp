// The options dialog's form: how it starts, and that no text is cut short
// in either language for the instruments whose pages differ. With
// KSILON_SCREENSHOT_DIR set, every page is also saved there as a picture.
#include "OptionsDialogRig.h"

#include <QDir>
#include <QLabel>
#include <QStyle>
#include <QStyleOptionComboBox>
#include <QTabBar>
#include <QTranslator>

namespace {

// A widget counts as shown when it would be visible with top shown and has a nonzero width and
// height. This leaves out hidden tabs and collapsed widgets.
bool isShown(QWidget *widget, QWidget *top)
{
    return widget->isVisibleTo(top) && !widget->size().isEmpty();
}

// Texts that do not fit the room their widget got.
QStringList clippedTexts(QWidget *page, QWidget *top)
{
    QStringList clipped;
    const auto report = [&clipped](QWidget *widget, const QString &text, const QSize &need) {
        // Each entry reads like "labelX \"text\": 80x20 < 95x20": the size the widget got, then
        // the size it needs.
        clipped << QStringLiteral("%1 \"%2\": %3x%4 < %5x%6")
                       .arg(widget->objectName(), text)
                       .arg(widget->width())
                       .arg(widget->height())
                       .arg(need.width())
                       .arg(need.height());
    };
    for (QLabel *label : page->findChildren<QLabel *>()) {
        // Word-wrapped labels are not checked, since their text may break over lines to fit.
        if (!isShown(label, top) || label->wordWrap())
            continue;
        const QSize need = label->minimumSizeHint();
        if (label->width() < need.width() || label->height() < need.height())
            report(label, label->text(), need);
    }
    for (QAbstractButton *button : page->findChildren<QAbstractButton *>()) {
        // Buttons with no text are skipped. Only their width is compared, against sizeHint.
        if (!isShown(button, top) || button->text().isEmpty())
            continue;
        const QSize need = button->sizeHint();
        if (button->width() < need.width())
            report(button, button->text(), need);
    }
    for (QGroupBox *group : page->findChildren<QGroupBox *>()) {
        // A group box is checked against its minimum size hint, so its title is measured this way.
        const QSize need = group->minimumSizeHint();
        if (isShown(group, top) && group->width() < need.width())
            report(group, group->title(), need);
    }
    for (QComboBox *combo : page->findChildren<QComboBox *>()) {
        if (!isShown(combo, top))
            continue;
        // The current entry must fit the field it is drawn in.
        QStyleOptionComboBox option;
        option.initFrom(combo);
        option.editable = combo->isEditable();
        option.frame = combo->hasFrame();
        // The edit field's rectangle comes from the combo's own style, with an option filled as
        // the combo would fill it.
        const QRect field =
            combo->style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, combo);
        // The need is the combo's width outside the field plus the current text's advance, and
        // never less than minimumSizeHint. For example, a 120 px combo with a 90 px field and a
        // 100 px text needs 30 + 100 = 130 > 120, so it is reported.
        const QSize need(qMax(combo->minimumSizeHint().width(),
                              combo->width() - field.width()
                                  + combo->fontMetrics().horizontalAdvance(combo->currentText())),
                         combo->height());
        if (combo->width() < need.width())
            report(combo, combo->currentText(), need);
    }
    for (QTabBar *bar : page->findChildren<QTabBar *>()) {
        // A tab bar narrower than its size hint is reported with its current tab's text.
        if (isShown(bar, top) && bar->width() < bar->sizeHint().width())
            report(bar, bar->tabText(bar->currentIndex()), bar->sizeHint());
    }
    return clipped;
}

QList<QRect> geometries(QWidget *top)
{
    // The list starts with top's own geometry, then adds each descendant's, in findChildren order.
    QList<QRect> all{top->geometry()};
    for (QWidget *widget : top->findChildren<QWidget *>())
        all << widget->geometry();
    return all;
}

// One pass of the event loop; true when it moved no widget. Until then a
// layout request is pending, and widgets are not where the screen shows them.
bool stillAfterPass(QWidget *top)
{
    const QList<QRect> before = geometries(top);
    QCoreApplication::processEvents();
    return geometries(top) == before;
}

} // namespace

class TestDialogOptionsForm : public QObject
{
    Q_OBJECT

private slots:
    // Deferred deletions are delivered after each test, so widgets from one test's rig do not live
    // on into the next.
    void cleanup();
    void freshForm();
    void manualCurrentHidesScaleEnd();
    void noTextClipped_data();
    void noTextClipped();
    void messageLineShowsWhole_data();
    void messageLineShowsWhole();
};

void TestDialogOptionsForm::cleanup()
{
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

void TestDialogOptionsForm::freshForm()
{
    OptionsDialogRig rig;
    rig.create();
    auto *tabs = rig.widget<QTabWidget>("mainTabWidget");
    // A new dialog opens on the general page, with the microflow tab current among the properties.
    QCOMPARE(tabs->currentWidget()->objectName(), QStringLiteral("tabGeneral"));
    QCOMPARE(rig.widget<QTabWidget>("tabWidgetProperties")->currentWidget()->objectName(),
             QStringLiteral("tabMicroflow"));
    // A value below the minimum is a reset QProgressBar: nothing has been loaded.
    QVERIFY(rig.progressBar()->value() < rig.progressBar()->minimum());
    QVERIFY(!rig.okButton()->isEnabled());
    QVERIFY(!rig.widget<QSpinBox>("spinBoxSlaveIdIP")->isEnabled());
    // Cancel only hides the dialog.
    rig.dialog->show();
    QTest::mouseClick(rig.widget<QPushButton>("pushButtonCancel"), Qt::LeftButton);
    QVERIFY(rig.dialog->isHidden());
    // With no load started, showing the dialog and cancelling sent no request to the simulator.
    QCOMPARE(rig.sim.requests.size(), 0);
}

void TestDialogOptionsForm::manualCurrentHidesScaleEnd()
{
    OptionsDialogRig rig;
    rig.loadAndOpen();
    auto *name = rig.widget<QComboBox>("comboBoxNameValue4_20");
    auto *label = rig.widget<QLabel>("labelMinValue4_20");
    // Index 0 sets the current by hand. The label asks for a current in mA, and the scale end
    // field is hidden. Index 2 shows both scale ends.
    name->setCurrentIndex(0);
    QCOMPARE(label->text(), QStringLiteral("Заданное значение тока (мА):"));
    QVERIFY(rig.widget<QLineEdit>("lineEditMaxValue4_20")->isHidden());
    name->setCurrentIndex(2);
    QCOMPARE(label->text(), QStringLiteral("Значение параметра для 4 мА:"));
    QVERIFY(!rig.widget<QLineEdit>("lineEditMaxValue4_20")->isHidden());
}

void TestDialogOptionsForm::noTextClipped_data()
{
    QTest::addColumn<bool>("english");
    QTest::addColumn<int>("deviceType");
    QTest::addColumn<bool>("unlisted"); // values that no entry of their list stands for

    QTest::newRow("odorant, Russian") << false << int(DeviceType::Lumo) << false;
    QTest::newRow("oxygen, Russian") << false << int(DeviceType::Kestra) << false;
    QTest::newRow("odorant, English") << true << int(DeviceType::Lumo) << false;
    QTest::newRow("oxygen, English") << true << int(DeviceType::Kestra) << false;
    // The dew-point frame and the display page show only here.
    QTest::newRow("dew point, Russian") << false << int(DeviceType::Brisa) << false;
    QTest::newRow("dew point, English") << true << int(DeviceType::Brisa) << false;
    QTest::newRow("unlisted values, Russian") << false << int(DeviceType::Kestra) << true;
    QTest::newRow("unlisted values, English") << true << int(DeviceType::Kestra) << true;
}

void TestDialogOptionsForm::noTextClipped()
{
    QFETCH(bool, english);
    QFETCH(int, deviceType);
    QFETCH(bool, unlisted);

    // The dialog translates its form once, when it is built.
    QTranslator translator;
    if (english) {
        QVERIFY(translator.load(QStringLiteral(KSILON_QM_EN)));
        QCoreApplication::installTranslator(&translator);
    }
    // Firmware 2.7 lists no rate below 4800.
    OptionsDialogRig rig(deviceType, unlisted ? 2 : 3, 7);
    if (unlisted) {
        rig.sim.config.uarts[0].baudCode = -3; // not offered before firmware 2.8
        // 1234567 is a rate, regime and option value that no list entry stands for. The check
        // below shows the combo displays such a rate as its text.
        rig.sim.config.uarts[1].baudCode = 1234567;
        rig.sim.settings.startRegimeId = 1234567;
        rig.setOptions({{7, 14, QStringLiteral("Параметр выхода 4-20 мА"), 2, 1234567},
                        {7, 15, QStringLiteral("Начало шкалы 4-20 мА"), 1, 0.0},
                        {7, 16, QStringLiteral("Конец шкалы 4-20 мА"), 1, 50.0},
                        {5, 55, QStringLiteral("Язык"), 2, 1234567}});
    }
    rig.loadAndOpen();
    if (unlisted)
        QVERIFY(rig.widget<QComboBox>("comboBoxBaudRate1")->currentText().contains(QStringLiteral("1234567")));
    // The translator is removed once the dialog is built. The English tab text still shows after
    // that.
    QCoreApplication::removeTranslator(&translator);
    if (english)
        QCOMPARE(rig.widget<QTabWidget>("mainTabWidget")->tabText(0), QStringLiteral("General"));
    QTRY_VERIFY(rig.dialog->isVisible());
    // A combo box that sizes to its contents resizes itself to its size hint
    // 20 ms after its items change, narrower than its layout makes it; the
    // layout puts it back on a later pass. Wait for the first, then the layout.
    QTest::qSleep(50);
    // Retries until a pass moves no widget.
    QTRY_VERIFY(stillAfterPass(rig.dialog.get()));

    const QString shots = qEnvironmentVariable("KSILON_SCREENSHOT_DIR");
    // Pictures are named "<dir>/options-<type>-en-<page>.png" or "-ru-" for Russian.
    const QString prefix = QStringLiteral("%1/options-%2-%3")
                               .arg(shots, QString::number(deviceType),
                                    english ? QStringLiteral("en") : QStringLiteral("ru"));
    QStringList clipped;
    auto *pages = rig.widget<QTabWidget>("mainTabWidget");
    auto *properties = rig.widget<QTabWidget>("tabWidgetProperties");
    for (int i = 0; i < pages->count(); ++i) {
        pages->setCurrentIndex(i);
        // The page that holds the properties tab widget is walked once per properties tab. Every
        // other page is walked once.
        const int subPages = pages->currentWidget() == properties->parentWidget() ? properties->count() : 1;
        for (int k = 0; k < subPages; ++k) {
            QString name = pages->currentWidget()->objectName();
            if (subPages > 1) {
                // Properties tabs hidden for this instrument are skipped.
                if (!properties->isTabVisible(k))
                    continue;
                properties->setCurrentIndex(k);
                name = properties->currentWidget()->objectName();
            }
            // Switching tabs lays the page out again, so the check waits until nothing moves.
            QTRY_VERIFY(stillAfterPass(rig.dialog.get()));
            // The whole dialog is searched with itself as top, so only widgets on the current page
            // count as shown.
            for (const QString &text : clippedTexts(rig.dialog.get(), rig.dialog.get()))
                clipped << name + QStringLiteral(": ") + text;
            if (!shots.isEmpty())
                QVERIFY(rig.dialog->grab().save(prefix + QLatin1Char('-') + name + QStringLiteral(".png")));
        }
    }
    // On failure, each clipped text is listed on its own line, prefixed by its page's name.
    QVERIFY2(clipped.isEmpty(), qPrintable(clipped.join(QLatin1Char('\n'))));
}

void TestDialogOptionsForm::messageLineShowsWhole_data()
{
    QTest::addColumn<bool>("english");
    QTest::newRow("Russian") << false;
    QTest::newRow("English") << true;
}

// A load that stopped early leaves the longest message: why it stopped and
// every part it did not read. At the dialog's own size it shows whole.
void TestDialogOptionsForm::messageLineShowsWhole()
{
    QFETCH(bool, english);

    QTranslator translator;
    if (english) {
        QVERIFY(translator.load(QStringLiteral(KSILON_QM_EN)));
        QCoreApplication::installTranslator(&translator);
    }
    OptionsDialogRig rig;
    rig.loadLists();
    // Settings marked failed beforehand, and an exception from the simulator for the UART read,
    // make the load stop with several parts unread.
    rig.settings.loadState = LoadState::Failed;
    rig.sim.setFault(SimInstrument::Fault::Exception, 1, MbPelkPdu::GetUarts);
    rig.create();
    rig.open();
    QTRY_VERIFY(rig.dialog->isVisible());
    // One more pass lets the layout place the message line.
    QCoreApplication::processEvents();

    auto *line = rig.widget<QLabel>("labelMessage");
    QVERIFY(line->isVisible());
    QVERIFY(line->text().contains(english ? QStringLiteral("Loading stopped") : QStringLiteral("Загрузка остановлена")));
    // heightForWidth gives the height the wrapped text needs at the label's width. The label must
    // be at least that tall, and the failure shows both numbers.
    QVERIFY2(line->height() >= line->heightForWidth(line->width()),
             qPrintable(QStringLiteral("%1 < %2").arg(line->height()).arg(line->heightForWidth(line->width()))));
    // The message ends above the Ok button.
    QVERIFY(line->geometry().bottom() < rig.okButton()->geometry().top());
    for (QPushButton *button : {rig.okButton(), rig.widget<QPushButton>("pushButtonCancel")})
        QVERIFY(button->width() >= button->sizeHint().width());

    const QString shots = qEnvironmentVariable("KSILON_SCREENSHOT_DIR");
    if (!shots.isEmpty())
        QVERIFY(rig.dialog->grab().save(QStringLiteral("%1/options-message-%2.png")
                                            .arg(shots, english ? QStringLiteral("en") : QStringLiteral("ru"))));
    QCoreApplication::removeTranslator(&translator);
}

QTEST_MAIN(TestDialogOptionsForm)
#include "tst_dialogoptionsform.moc"
