// The options dialog reads the instant list's pages itself for the limits.
// A list that never ends stops its load after a bounded number of pages,
// and none of what those pages held is shown or written as limits.
#include "OptionsDialogRig.h"

class TestDialogOptionsEndless : public QObject
{
    Q_OBJECT

private slots:
    void cleanup();
    void instantPages_data();
    void instantPages();
};

void TestDialogOptionsEndless::cleanup()
{
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

void TestDialogOptionsEndless::instantPages_data()
{
    QTest::addColumn<int>("count");      // values the instrument lists, each with limits
    QTest::addColumn<int>("perPage");    // values on a page
    QTest::addColumn<QString>("fault");  // "repeat": every page says more and repeats the first;
                                         // "more": pages past the end say more, empty
    QTest::addColumn<int>("pages");      // instant pages the dialog asks for
    QTest::addColumn<int>("rows");       // limits rows shown; none when the load stops

    QTest::newRow("every page repeats the first") << 20 << 8 << "repeat" << 2 << 0;
    QTest::newRow("pages past the end say more") << 10 << 8 << "more" << 3 << 0;
    // Pages 0 to 255, each with a new value: the page after 255 has no number.
    QTest::newRow("more after page 255") << 300 << 1 << "" << 256 << 0;
    QTest::newRow("the list ends at page 255") << 256 << 1 << "" << 256 << 256;
}

void TestDialogOptionsEndless::instantPages()
{
    QFETCH(int, count);
    QFETCH(int, perPage);
    QFETCH(QString, fault);
    QFETCH(int, pages);
    QFETCH(int, rows);
    const QString endless = QStringLiteral("Критерии нормы не загружены: список текущих значений не кончается.");
    const bool stops = rows == 0;

    OptionsDialogRig rig;
    rig.bus.deferred = true; // no recursion through 256 pages
    rig.loadLists();
    rig.sim.instants.items = SimInstants::itemsWithLimits(count);
    rig.sim.instants.instantsPerPage = perPage;
    rig.sim.instants.endlessMore = fault == QLatin1String("repeat");
    if (fault == QLatin1String("more")) {
        rig.sim.instants.tamper = [](MbPelkPdu::RequestCode code, QByteArray &payload) {
            if (code == MbPelkPdu::GetInstants)
                payload[2] = 1;
        };
    }
    const auto pagesAsked = [&rig] { return rig.codes().count(QString::number(MbPelkPdu::GetInstants)); };

    rig.create();
    rig.mark();
    rig.dialog->reInit();
    rig.dialog->show();
    QTRY_VERIFY_WITH_TIMEOUT(rig.loadEnded() || pagesAsked() > pages, 10000);
    QCOMPARE(pagesAsked(), pages);
    QCOMPARE(rig.limitsTable()->rowCount(), rows);
    QCOMPARE(rig.limitsTable()->isEnabled(), !stops);
    QCOMPARE(rig.message().contains(endless), stops);

    // Ok with the contract hour edited, and a limit where there is one:
    // limits go out only from a list read to its end.
    auto *hour = rig.widget<QSpinBox>("spinBoxContractHour");
    QTRY_VERIFY(hour->isEnabled());
    hour->setValue(11);
    if (rig.limitsTable()->rowCount() > 0)
        rig.limitsTable()->item(0, 3)->setText(QStringLiteral("3"));
    rig.pressOk();
    QCOMPARE(rig.writeCodes(), (stops ? QStringList{"11"} : QStringList{"13", "11"}));
}

QTEST_MAIN(TestDialogOptionsEndless)
#include "tst_dialogoptionsendless.moc"
