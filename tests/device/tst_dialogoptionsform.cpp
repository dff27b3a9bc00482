// The options dialog's form: how it starts, and that no text is cut short
// in either language for the instruments whose pages differ. With
// KSILON_SCREENSHOT_DIR set, every page is also saved there as a picture.
#include "OptionsDialogRig.h"

#include <QDir>
#include <QLabel>
#include <QTabBar>
#include <QTranslator>

namespace {

bool isShown(QWidget *widget, QWidget *top)
{
    return widget->isVisibleTo(top) && !widget->size().isEmpty();
}

// Texts that do not fit the room their widget got.
QStringList clippedTexts(QWidget *page, QWidget *top)
{
    QStringList clipped;
    const auto report = [&clipped](QWidget *widget, const QString &text, const QSize &need) {
        clipped << QStringLiteral("%1 \"%2\": %3x%4 < %5x%6")
                       .arg(widget->objectName(), text)
                       .arg(widget->width())
                       .arg(widget->height())
                       .arg(need.width())
                       .arg(need.height());
    };
    for (QLabel *label : page->findChildren<QLabel *>()) {
        if (!isShown(label, top) || label->wordWrap())
            continue;
        const QSize need = label->minimumSizeHint();
        if (label->width() < need.width() || label->height() < need.height())
            report(label, label->text(), need);
    }
    for (QAbstractButton *button : page->findChildren<QAbstractButton *>()) {
        if (!isShown(button, top) || button->text().isEmpty())
            continue;
        const QSize need = button->sizeHint();
        if (button->width() < need.width())
            report(button, button->text(), need);
    }
    for (QGroupBox *group : page->findChildren<QGroupBox *>()) {
        const QSize need = group->minimumSizeHint();
        if (isShown(group, top) && group->width() < need.width())
            report(group, group->title(), need);
    }
    for (QComboBox *combo : page->findChildren<QComboBox *>()) {
        const QSize need = combo->minimumSizeHint();
        if (isShown(combo, top) && combo->width() < need.width())
            report(combo, combo->currentText(), need);
    }
    for (QTabBar *bar : page->findChildren<QTabBar *>()) {
        if (isShown(bar, top) && bar->width() < bar->sizeHint().width())
            report(bar, bar->tabText(bar->currentIndex()), bar->sizeHint());
    }
    return clipped;
}

} // namespace

class TestDialogOptionsForm : public QObject
{
    Q_OBJECT

private slots:
    void cleanup();
    void freshForm();
    void manualCurrentHidesScaleEnd();
    void noTextClipped_data();
    void noTextClipped();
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
    QCOMPARE(tabs->currentWidget()->objectName(), QStringLiteral("tabGeneral"));
    QCOMPARE(rig.widget<QTabWidget>("tabWidgetProperties")->currentWidget()->objectName(),
             QStringLiteral("tabMicroflow"));
    QVERIFY(rig.progressBar()->value() < rig.progressBar()->minimum());
    QVERIFY(!rig.okButton()->isEnabled());
    QVERIFY(!rig.widget<QSpinBox>("spinBoxSlaveIdIP")->isEnabled());
    // Cancel only hides the dialog.
    rig.dialog->show();
    QTest::mouseClick(rig.widget<QPushButton>("pushButtonCancel"), Qt::LeftButton);
    QVERIFY(rig.dialog->isHidden());
    QCOMPARE(rig.sim.requests.size(), 0);
}

void TestDialogOptionsForm::manualCurrentHidesScaleEnd()
{
    OptionsDialogRig rig;
    rig.loadAndOpen();
    auto *name = rig.widget<QComboBox>("comboBoxNameValue4_20");
    auto *label = rig.widget<QLabel>("labelMinValue4_20");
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

    QTest::newRow("odorant, Russian") << false << int(DeviceType::Lumo);
    QTest::newRow("oxygen, Russian") << false << int(DeviceType::Kestra);
    QTest::newRow("odorant, English") << true << int(DeviceType::Lumo);
    QTest::newRow("oxygen, English") << true << int(DeviceType::Kestra);
    // The dew-point frame and the display page show only here.
    QTest::newRow("dew point, Russian") << false << int(DeviceType::Brisa);
    QTest::newRow("dew point, English") << true << int(DeviceType::Brisa);
}

void TestDialogOptionsForm::noTextClipped()
{
    QFETCH(bool, english);
    QFETCH(int, deviceType);

    // The dialog translates its form once, when it is built.
    QTranslator translator;
    if (english) {
        QVERIFY(translator.load(QStringLiteral(KSILON_QM_EN)));
        QCoreApplication::installTranslator(&translator);
    }
    OptionsDialogRig rig(deviceType);
    rig.loadAndOpen();
    QCoreApplication::removeTranslator(&translator);
    if (english)
        QCOMPARE(rig.widget<QTabWidget>("mainTabWidget")->tabText(0), QStringLiteral("General"));
    QTRY_VERIFY(rig.dialog->isVisible());

    const QString shots = qEnvironmentVariable("KSILON_SCREENSHOT_DIR");
    const QString prefix = QStringLiteral("%1/options-%2-%3")
                               .arg(shots, QString::number(deviceType),
                                    english ? QStringLiteral("en") : QStringLiteral("ru"));
    QStringList clipped;
    auto *pages = rig.widget<QTabWidget>("mainTabWidget");
    auto *properties = rig.widget<QTabWidget>("tabWidgetProperties");
    for (int i = 0; i < pages->count(); ++i) {
        pages->setCurrentIndex(i);
        const int subPages = pages->currentWidget() == properties->parentWidget() ? properties->count() : 1;
        for (int k = 0; k < subPages; ++k) {
            QString name = pages->currentWidget()->objectName();
            if (subPages > 1) {
                if (!properties->isTabVisible(k))
                    continue;
                properties->setCurrentIndex(k);
                name = properties->currentWidget()->objectName();
            }
            QCoreApplication::processEvents();
            for (const QString &text : clippedTexts(rig.dialog.get(), rig.dialog.get()))
                clipped << name + QStringLiteral(": ") + text;
            if (!shots.isEmpty())
                QVERIFY(rig.dialog->grab().save(prefix + QLatin1Char('-') + name + QStringLiteral(".png")));
        }
    }
    QVERIFY2(clipped.isEmpty(), qPrintable(clipped.join(QLatin1Char('\n'))));
}

QTEST_MAIN(TestDialogOptionsForm)
#include "tst_dialogoptionsform.moc"
