// The main window before any instrument: its form, the controls that the
// access rights enable, and a language change.
#include "RightsTable.h"
#include "WindowRig.h"

#include <QComboBox>
#include <QTranslator>

// Tests of the main window with no instrument identified; each slot builds a fresh WindowRig and
// drives the window directly, through onNewAccessRights or an installed translator.
class TestMainWindowForm : public QObject
{
    Q_OBJECT

private slots:
    void startsWithoutInstrument();
    void rightsEnableControls_data();
    void rightsEnableControls();
    void loginOfZeroTakesEverythingAway();
    void languageChangeKeepsLiveErrorEntries();
};

namespace {

// Returns the combo's item texts in index order, so whole lists compare at once; an empty box
// gives an empty list.
QStringList entries(const QComboBox *box)
{
    QStringList texts;
    for (int i = 0; i < box->count(); ++i)
        texts << box->itemText(i);
    return texts;
}

} // namespace

void TestMainWindowForm::startsWithoutInstrument()
{
    WindowRig rig;
    QCOMPARE(rig.window->windowTitle(), QStringLiteral("Ксилон"));
    QVERIFY(rig.dialog()->isVisible());
    QVERIFY(rig.action("actionOptions")->isEnabled());
    // Only names beginning with "action" are looked up as actions here; the widget controls among
    // the gated names are checked separately below, the valves enabled and the modes disabled.
    for (const QString &name : gatedControls()) {
        if (name.startsWith(QLatin1String("action")) && name != QLatin1String("actionOptions"))
            QVERIFY2(!rig.action(qPrintable(name))->isEnabled(), qPrintable(name));
    }
    QVERIFY(rig.valves()->isEnabled());
    QVERIFY(!rig.modes()->isEnabled());
    // The modes menu holds just the form's placeholder action, whose text is "1".
    QCOMPARE(rig.modes()->actions(), QList<QAction *>{rig.action("action1")});
    QCOMPARE(rig.action("action1")->text(), QStringLiteral("1"));
    QVERIFY(rig.errors()->isHidden());
    // The clock joins the status bar with the first instrument.
    QVERIFY(!rig.timeLabel());
    QCOMPARE(QString(rig.table()->metaObject()->className()), QStringLiteral("MainTable"));
}

void TestMainWindowForm::rightsEnableControls_data()
{
    // Rows come from the shared rights table; each gives a rights mask and the names of the gated
    // controls that mask should enable.
    addRightsRows();
}

void TestMainWindowForm::rightsEnableControls()
{
    QFETCH(quint64, rights);
    QFETCH(QStringList, enabled);

    WindowRig rig;
    // From the opposite state, so that every control has to change.
    rig.window->onNewAccessRights(AccessRights(~rights & 0xFF));
    // Example: rights 0x05 first applies ~0x05 & 0xFF = 0xFA, so every gated control has to flip
    // state on this second call; a control that ignored its bit would fail in one of the rows.
    rig.window->onNewAccessRights(AccessRights(rights));

    for (const QString &name : gatedControls()) {
        QObject *control = rig.window->findChild<QObject *>(name);
        QVERIFY2(control, qPrintable(name));
        // Read through the "enabled" property so that actions and widgets are checked alike as
        // QObject.
        const bool isEnabled = control->property("enabled").toBool();
        QVERIFY2(isEnabled == enabled.contains(name), qPrintable(name));
    }
    // Never gated.
    for (const char *name : {"actionGetAccess", "actionConnect", "actionArchives", "actionExit", "actionAbout",
                             "actionChannel1", "actionGrafiks", "actionTables"})
        QVERIFY2(rig.action(name)->isEnabled(), name);
}

void TestMainWindowForm::loginOfZeroTakesEverythingAway()
{
    WindowRig rig;
    rig.window->onNewAccessRights(AccessRights(0xFF));
    QVERIFY(rig.action("actionStop")->isEnabled());
    // Zero after full rights must disable even the options action, which is enabled before any
    // login.
    rig.window->onNewAccessRights(AccessRights(0));
    QVERIFY(!rig.action("actionOptions")->isEnabled());
    QVERIFY(!rig.action("actionStop")->isEnabled());
    QVERIFY(!rig.valves()->isEnabled());
    QVERIFY(!rig.modes()->isEnabled());
}

void TestMainWindowForm::languageChangeKeepsLiveErrorEntries()
{
    WindowRig rig;
    qApp->setProperty("DeviceType", 1);
    qApp->setProperty("DeviceVersion", 1);
    qApp->setProperty("DeviceSubVersion", 0);
    rig.window->setWindowTitle(QStringLiteral("Ксилон -> Кестра SN:1234567 (Текущий режим: )"));
    // Live entries stand where the form had its two items.
    rig.errors()->setErrCode(0x3E);
    // Snapshot of the live entries in Russian, compared again once the translator is removed.
    const QStringList russian = entries(rig.errors());
    QCOMPARE(russian.size(), 4);

    QTranslator english;
    QVERIFY(english.load(QStringLiteral(KSILON_QM_EN)));
    QCoreApplication::installTranslator(&english);
    // The title, set by hand with instrument details, comes back as the bare translated name, and
    // the four live entries are translated rather than replaced by the form's two items.
    RIG_TRY_COMPARE(rig.window->windowTitle(), QStringLiteral("Ksilon"));
    QCOMPARE(entries(rig.errors()), (QStringList{"ADC: module link - error 2", "TERMO: module link - error 3",
                                                 "CANALS: module link error", "LUA: script hangs"}));
    QVERIFY(!rig.errors()->isHidden());
    QCOMPARE(rig.action("actionConnect")->text(), QStringLiteral("Connect"));

    // Removing the translator must restore both the Russian entries and the title.
    QCoreApplication::removeTranslator(&english);
    RIG_TRY_COMPARE(entries(rig.errors()), russian);
    QCOMPARE(rig.window->windowTitle(), QStringLiteral("Ксилон"));
}

QTEST_MAIN(TestMainWindowForm)
#include "tst_mainwindowform.moc"
