// A write whose answer does not come, or whose exception answer does not say
// that it was turned away, may have been carried out: the options dialog says
// so, reads again what that write would have changed, shows what the
// instrument holds now and writes from that; a list that is being read again
// leaves its part of the dialog empty until it has come.
#include "OptionsDialogRig.h"
#include "tests/link/PelkTestBytes.h"

#include <functional>

using namespace PelkTestBytes;
using Fault = SimInstrument::Fault;
using RigAction = std::function<void(OptionsDialogRig &)>;
using RigText = std::function<QString(OptionsDialogRig &)>;

Q_DECLARE_METATYPE(RigAction)
Q_DECLARE_METATYPE(RigText)
Q_DECLARE_METATYPE(SimInstrument::Fault)

namespace {

QTableWidgetItem *limitCell(OptionsDialogRig &rig, qint64 id, int column)
{
    const int row = rig.limitsRow(id);
    return row < 0 ? nullptr : rig.limitsTable()->item(row, column);
}

// A register map of `count` entries, each on its own description.
void setRegisterMap(OptionsDialogRig &rig, int count)
{
    rig.sim.config.table.clear();
    for (int i = 0; i < count; ++i) {
        ModbusParam param;
        param.key = quint16(100 + i);
        param.word2 = quint16(rig.sim.config.descriptions.firstKey());
        rig.sim.config.table.insert(param.key, param);
    }
}

} // namespace

class TestDialogOptionsLostAnswer : public QObject
{
    Q_OBJECT

private slots:
    void cleanup();
    void stoppedSaveIsSaid_data();
    void stoppedSaveIsSaid();
    void unconfirmedIsReadAgain_data();
    void unconfirmedIsReadAgain();
    void outcomeStaysAfterReload_data();
    void outcomeStaysAfterReload();
    void earlierOutcomeGoneWhileTheSaveRuns_data();
    void earlierOutcomeGoneWhileTheSaveRuns();
    void limitsReadByTheDialogItself();
};

void TestDialogOptionsLostAnswer::cleanup()
{
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

void TestDialogOptionsLostAnswer::stoppedSaveIsSaid_data()
{
    QTest::addColumn<RigAction>("setup");      // before the dialog opens
    QTest::addColumn<RigAction>("edit");       // the user's edits and the instrument's fault
    QTest::addColumn<QStringList>("sent");     // the writes sent
    QTest::addColumn<QStringList>("said");     // what the message line says
    QTest::addColumn<QStringList>("notSaid");  // and what it must not say
    QTest::addColumn<bool>("readAgain");       // whether anything is read after the writes

    const RigAction none = [](OptionsDialogRig &) {};
    const RigAction threeParts = [](OptionsDialogRig &rig) {
        rig.widget<QSpinBox>("spinBoxContractHour")->setValue(5);
        rig.widget<QSpinBox>("spinBoxSlaveId1")->setValue(9);
        rig.widget<QSpinBox>("spinBoxAnalysisPeriod")->setValue(15);
    };
    const QString unconfirmed = QStringLiteral("Не подтверждено, прибор мог выполнить запись: ");
    // The settings write answered with an exception code, carried out or not.
    const auto settingsAnswered = [threeParts](Fault fault, int code) {
        return RigAction([threeParts, fault, code](OptionsDialogRig &rig) {
            threeParts(rig);
            rig.sim.exceptionCode = code;
            rig.sim.setFault(fault, 1, MbPelkPdu::SetSettings);
        });
    };

    QTest::newRow("settings answer lost")
        << none << RigAction([threeParts](OptionsDialogRig &rig) {
               threeParts(rig);
               rig.sim.setFault(Fault::NoAnswer, 1, MbPelkPdu::SetSettings);
           })
        << QStringList{"11"}
        << QStringList{unconfirmed + "контрактный час и режим при включении.", "Не записано: порты, параметры прибора."}
        << QStringList{"Подтверждено", "Не записано: контрактный час"} << true;
    for (const auto &[name, code] : {std::pair("settings carried out, answered 0x0b", 0x0B),
                                     std::pair("settings carried out, answered 0x05", 0x05),
                                     std::pair("settings carried out, answered 0x04", 0x04)}) {
        QTest::newRow(name) << none << settingsAnswered(Fault::ExceptionAfterCarriedOut, code) << QStringList{"11"}
                            << QStringList{unconfirmed + "контрактный час и режим при включении.",
                                           "Не записано: порты, параметры прибора."}
                            << QStringList{"Подтверждено", "Не записано: контрактный час"} << true;
    }
    for (const auto &[name, code] :
         {std::pair("settings refused 0x01", 0x01), std::pair("settings refused 0x06", 0x06)}) {
        QTest::newRow(name) << none << settingsAnswered(Fault::Exception, code) << QStringList{"11"}
                            << QStringList{"Не записано: контрактный час и режим при включении, порты, "
                                           "параметры прибора."}
                            << QStringList{"Не подтверждено"} << false;
    }
    QTest::newRow("ports answered with another code")
        << none << RigAction([threeParts](OptionsDialogRig &rig) {
               threeParts(rig);
               rig.sim.setFault(Fault::WrongPelkCode, 1, MbPelkPdu::SetUarts);
           })
        << QStringList{"11", "1"} << QStringList{unconfirmed + "порты.", "Не записано: параметры прибора."}
        << QStringList{"контрактный час"} << true;
    QTest::newRow("ports refused")
        << none << RigAction([threeParts](OptionsDialogRig &rig) {
               threeParts(rig);
               rig.sim.exceptionCode = 0x03;
               rig.sim.setFault(Fault::Exception, 1, MbPelkPdu::SetUarts);
           })
        << QStringList{"11", "1"} << QStringList{"Не записано: порты, параметры прибора."}
        << QStringList{"Не подтверждено", "контрактный час"} << false;
    QTest::newRow("second options group lost")
        << none << RigAction([](OptionsDialogRig &rig) {
               rig.widget<QSpinBox>("spinBoxAnalysisPeriod")->setValue(15);
               rig.widget<QSpinBox>("spinBoxPurgingTimeCh1")->setValue(40);
               rig.widget<QSpinBox>("spinBoxOutValveOffDelay")->setValue(9);
               rig.sim.setFault(Fault::NoAnswer, 1, MbPelkPdu::SetOptions, -1, 1);
           })
        << QStringList{"3:3", "3:4"}
        << QStringList{"Подтверждено: параметры прибора (группа 3).", unconfirmed + "параметры прибора (группа 4).",
                       "Не записано: параметры прибора (группа 5)."}
        << QStringList{} << true;
    QTest::newRow("second register page refused")
        << RigAction([](OptionsDialogRig &rig) { setRegisterMap(rig, 200); })
        << RigAction([](OptionsDialogRig &rig) {
               rig.modbusTable()->item(0, 1)->setText(QStringLiteral("99"));
               rig.widget<QSpinBox>("spinBoxAnalysisPeriod")->setValue(15);
               rig.sim.exceptionCode = 0x02;
               rig.sim.setFault(Fault::Exception, 1, MbPelkPdu::SetModbusTable, -1, 1);
           })
        << QStringList{"8", "8"}
        << QStringList{"Подтверждено: регистры Modbus (страница 1 из 2).",
                       "Не записано: регистры Modbus (страница 2 из 2), параметры прибора."}
        << QStringList{"Не подтверждено"} << false;
}

void TestDialogOptionsLostAnswer::stoppedSaveIsSaid()
{
    QFETCH(RigAction, setup);
    QFETCH(RigAction, edit);
    QFETCH(QStringList, sent);
    QFETCH(QStringList, said);
    QFETCH(QStringList, notSaid);
    QFETCH(bool, readAgain);

    OptionsDialogRig rig;
    setup(rig);
    rig.loadAndOpen();
    edit(rig);
    rig.pressOk();

    QCOMPARE(rig.writeCodes(), sent);
    // Said in the dialog, whether or not it loads again after the save.
    QTRY_VERIFY(rig.loadEnded());
    const QString message = rig.message();
    for (const QString &text : said)
        QVERIFY2(message.contains(text), qPrintable(message));
    for (const QString &text : notSaid)
        QVERIFY2(!message.contains(text), qPrintable(message));
    // A step that may have been carried out is read again; one turned away is not.
    const QStringList codes = rig.codes();
    QCOMPARE(codes.lastIndexOf(rig.writeCodes().constLast()) < codes.size() - 1, readAgain);
}

void TestDialogOptionsLostAnswer::unconfirmedIsReadAgain_data()
{
    QTest::addColumn<int>("code");           // the write that is carried out
    QTest::addColumn<Fault>("fault");        // how its answer goes wrong
    QTest::addColumn<int>("exception");      // the code of an exception answer
    QTest::addColumn<RigAction>("edit");     // what the user writes
    QTest::addColumn<RigText>("shown");      // what the dialog shows once it has read again
    QTest::addColumn<QString>("holds");      // what the instrument holds
    QTest::addColumn<RigAction>("editAgain"); // the user's next edit
    QTest::addColumn<QByteArray>("written"); // the write it makes

    const RigAction hour11 = [](OptionsDialogRig &rig) {
        rig.widget<QSpinBox>("spinBoxContractHour")->setValue(11);
    };
    const RigText hourShown = [](OptionsDialogRig &rig) {
        return rig.widget<QSpinBox>("spinBoxContractHour")->text();
    };
    const RigAction pickMode = [](OptionsDialogRig &rig) {
        rig.widget<QComboBox>("comboBoxStartRegime")->setCurrentIndex(2);
    };
    const QByteArray hour11Mode3 = pelk(11, u8(0) + u32(3) + i64(11) + i64(0) + i64(3));
    QTest::newRow("settings") << int(MbPelkPdu::SetSettings) << Fault::AnswerLost << 0 << hour11 << hourShown
                              << QStringLiteral("11") << pickMode << hour11Mode3;
    for (const auto &[name, exception] : {std::pair("settings answered 0x0b", 0x0B),
                                          std::pair("settings answered 0x05", 0x05),
                                          std::pair("settings answered 0x04", 0x04)}) {
        QTest::newRow(name) << int(MbPelkPdu::SetSettings) << Fault::ExceptionAfterCarriedOut << exception << hour11
                            << hourShown << QStringLiteral("11") << pickMode << hour11Mode3;
    }
    // Set back to what the dialog showed before: a write only if the dialog
    // shows what the instrument holds now.
    QTest::newRow("option") << int(MbPelkPdu::SetOptions) << Fault::AnswerLost << 0
                            << RigAction([](OptionsDialogRig &rig) {
        rig.widget<QSpinBox>("spinBoxAnalysisPeriod")->setValue(15);
    }) << RigText([](OptionsDialogRig &rig) { return rig.widget<QSpinBox>("spinBoxAnalysisPeriod")->text(); })
                            << QStringLiteral("15") << RigAction([](OptionsDialogRig &rig) {
                                   rig.widget<QSpinBox>("spinBoxAnalysisPeriod")->setValue(10);
                               })
                            << pelk(3, u8(3) + u8(1) + i64(11) + field("Период анализа, мин", 60) + u8(2) + i32(10));
    QTest::newRow("limit") << int(MbPelkPdu::SetLimits) << Fault::AnswerLost << 0
                           << RigAction([](OptionsDialogRig &rig) {
        limitCell(rig, 5, 2)->setText(QStringLiteral("4.5"));
    }) << RigText([](OptionsDialogRig &rig) {
        QTableWidgetItem *cell = limitCell(rig, 5, 2);
        return cell ? cell->text() : QString();
    }) << QStringLiteral("4.5") << RigAction([](OptionsDialogRig &rig) {
        limitCell(rig, 5, 4)->setCheckState(Qt::Checked);
    }) << pelk(13, u8(0) + u8(1) + i64(5) + f32(4.5f) + f32(30.0f) + u8(0x81));
    QTest::newRow("port") << int(MbPelkPdu::SetUarts) << Fault::AnswerLost << 0
                          << RigAction([](OptionsDialogRig &rig) {
        rig.widget<QSpinBox>("spinBoxSlaveId1")->setValue(9);
    }) << RigText([](OptionsDialogRig &rig) { return rig.widget<QSpinBox>("spinBoxSlaveId1")->text(); })
                          << QStringLiteral("9") << RigAction([](OptionsDialogRig &rig) {
                                 rig.widget<QSpinBox>("spinBoxSlaveId1")->setValue(1);
                             }) << QByteArray();
}

void TestDialogOptionsLostAnswer::unconfirmedIsReadAgain()
{
    QFETCH(int, code);
    QFETCH(Fault, fault);
    QFETCH(int, exception);
    QFETCH(RigAction, edit);
    QFETCH(RigText, shown);
    QFETCH(QString, holds);
    QFETCH(RigAction, editAgain);
    QFETCH(QByteArray, written);

    OptionsDialogRig rig;
    rig.loadAndOpen();
    edit(rig);
    // The instrument carries the write out; its answer never comes, or says
    // nothing of whether it was.
    rig.sim.exceptionCode = exception;
    rig.sim.setFault(fault, 1, code);
    rig.pressOk();
    QCOMPARE(rig.writeCodes().size(), 1);
    QVERIFY2(rig.message().contains(QStringLiteral("Не подтверждено")), qPrintable(rig.message()));

    // The poll loop reads the instant list again with its next cycle.
    rig.instants.reload();
    QTRY_VERIFY(rig.loadEnded());
    QTRY_COMPARE(shown(rig), holds);
    // What the last save came to stays said after the dialog loaded again.
    QVERIFY2(rig.message().contains(QStringLiteral("Не подтверждено")), qPrintable(rig.message()));
    // Cancelled and opened anew: built from the lists, it still shows what
    // the instrument holds.
    QTest::mouseClick(rig.widget<QPushButton>("pushButtonCancel"), Qt::LeftButton);
    QVERIFY(rig.dialog->isHidden());
    rig.open();
    QCOMPARE(shown(rig), holds);

    editAgain(rig);
    rig.pressOk();
    if (written.isEmpty()) {
        // Port 1 back to its old address: a write of port 1 alone.
        QCOMPARE(rig.writeCodes(), QStringList{"1"});
        QCOMPARE(rig.sim.config.uarts.at(1).slaveId, quint8(1));
    } else {
        QCOMPARE(rig.writeBytes(), QList<QByteArray>{written});
    }
}

void TestDialogOptionsLostAnswer::outcomeStaysAfterReload_data()
{
    QTest::addColumn<bool>("timeOutFirst"); // the answer times out before the identification

    QTest::newRow("identified during the save") << false;
    QTest::newRow("identified after a time-out") << true;
}

void TestDialogOptionsLostAnswer::outcomeStaysAfterReload()
{
    QFETCH(bool, timeOutFirst);

    OptionsDialogRig rig;
    rig.bus.deferred = true;
    rig.loadAndOpen();
    rig.widget<QSpinBox>("spinBoxContractHour")->setValue(5);
    rig.widget<QSpinBox>("spinBoxSlaveId1")->setValue(9);
    rig.sim.setFault(timeOutFirst ? Fault::AnswerLost : Fault::None, 1, MbPelkPdu::SetSettings);
    // The reads before the writes answered at once: the settings write is
    // the request in flight.
    rig.bus.deferredCodes = {MbPelkPdu::SetSettings, MbPelkPdu::SetUarts};
    rig.mark();
    QTest::mouseClick(rig.okButton(), Qt::LeftButton);
    if (timeOutFirst)
        QTRY_VERIFY(rig.message().contains(QStringLiteral("Не подтверждено")));
    // Identified anew and the right gone, as the main window does it.
    rig.dialog->instrumentChanged();
    rig.dialog->setWriteAllowed(false);
    rig.settings.load();
    const QStringList said = {QStringLiteral("Не подтверждено, прибор мог выполнить запись: контрактный час"),
                              QStringLiteral("Не записано: порты.")};
    for (const QString &text : said)
        QVERIFY2(rig.message().contains(text), qPrintable(rig.message()));
    QTRY_COMPARE(rig.writeCodes(), QStringList{"11"});

    // Logged in again: the dialog loads by itself and still says it.
    rig.dialog->setWriteAllowed(true);
    QTRY_VERIFY(rig.loadEnded());
    for (const QString &text : said)
        QVERIFY2(rig.message().contains(text), qPrintable(rig.message()));
    // The write was carried out, its answer taken or not.
    QTRY_COMPARE(rig.widget<QSpinBox>("spinBoxContractHour")->text(), QStringLiteral("5"));

    // Opened anew by the user: the old news is gone.
    rig.dialog->hide();
    rig.open();
    QCOMPARE(rig.message(), QString());
}

void TestDialogOptionsLostAnswer::earlierOutcomeGoneWhileTheSaveRuns_data()
{
    QTest::addColumn<RigAction>("first");   // edits and faults of the first Ok
    QTest::addColumn<QString>("firstSaid"); // what the first Ok came to
    QTest::addColumn<RigAction>("second");  // edits of the second Ok, besides the hour
    QTest::addColumn<bool>("lost");         // the settings write's answer lost, else only slow

    const RigAction none = [](OptionsDialogRig &) {};
    const struct
    {
        const char *name;
        RigAction first;
        const char *said;
        RigAction second;
    } outcomes[] = {
        {"nothing edited", none, "Изменений нет: ничего не записано.", none},
        {"written", [](OptionsDialogRig &rig) { rig.widget<QSpinBox>("spinBoxSlaveId1")->setValue(9); },
         "Изменения записаны в прибор.", none},
        {"not written",
         [](OptionsDialogRig &rig) {
             rig.widget<QSpinBox>("spinBoxSlaveId1")->setValue(9);
             rig.sim.exceptionCode = 0x01;
             rig.sim.setFault(Fault::Exception, 1, MbPelkPdu::SetUarts);
         },
         "Не записано: порты.", none},
        {"refused at Ok", [](OptionsDialogRig &rig) { limitCell(rig, 5, 2)->setText(QStringLiteral("abc")); },
         "не являются допустимыми числами",
         [](OptionsDialogRig &rig) { limitCell(rig, 5, 2)->setText(QStringLiteral("2.5")); }},
    };
    for (const auto &outcome : outcomes) {
        for (const bool lost : {false, true}) {
            QTest::newRow(qPrintable(QStringLiteral("%1, then %2")
                                         .arg(QLatin1String(outcome.name),
                                              lost ? QStringLiteral("answer lost") : QStringLiteral("answer slow"))))
                << outcome.first << QString::fromUtf8(outcome.said) << outcome.second << lost;
        }
    }
}

// Ok pressed again while the line still says what the last Ok came to: from
// the moment the new save starts until it ends, the line says nothing of the
// earlier outcome, which no longer holds.
void TestDialogOptionsLostAnswer::earlierOutcomeGoneWhileTheSaveRuns()
{
    QFETCH(RigAction, first);
    QFETCH(QString, firstSaid);
    QFETCH(RigAction, second);
    QFETCH(bool, lost);

    OptionsDialogRig rig;
    rig.loadAndOpen();
    first(rig);
    rig.pressOk();
    rig.sim.clearFault();
    QVERIFY2(rig.message().contains(firstSaid), qPrintable(rig.message()));
    QVERIFY(rig.okButton()->isEnabled());

    second(rig);
    rig.widget<QSpinBox>("spinBoxContractHour")->setValue(11);
    rig.bus.deferredCodes = {MbPelkPdu::SetSettings};
    if (lost)
        rig.sim.setFault(Fault::AnswerLost, 1, MbPelkPdu::SetSettings);
    rig.mark();
    rig.keepStatusMark();
    QTest::mouseClick(rig.okButton(), Qt::LeftButton);

    // The settings write is in flight.
    QVERIFY(rig.saving());
    QCOMPARE(rig.sim.settings.contractHour, qint64(10));
    QVERIFY2(!rig.message().contains(firstSaid), qPrintable(rig.message()));
    QVERIFY2(rig.message().contains(QStringLiteral("Идёт запись в прибор")), qPrintable(rig.message()));

    QTRY_VERIFY(!rig.saving());
    QCOMPARE(rig.sim.settings.contractHour, qint64(11));
    const QString ended = lost ? QStringLiteral("Не подтверждено, прибор мог выполнить запись: контрактный час")
                               : QStringLiteral("Изменения записаны в прибор.");
    QVERIFY2(rig.message().contains(ended), qPrintable(rig.message()));
    QVERIFY2(!rig.message().contains(QStringLiteral("Идёт запись в прибор")), qPrintable(rig.message()));
}

// The dialog reads the limits itself: the list in the window, still to be
// read again, neither holds them back nor stands for them.
void TestDialogOptionsLostAnswer::limitsReadByTheDialogItself()
{
    OptionsDialogRig rig;
    rig.loadLists();
    // The list is to be read again (a new identification, a lost answer);
    // meanwhile the instrument changed a limit and no longer lists
    // parameter 8.
    rig.instants.loadAgain();
    for (SimInstants::Item &item : rig.sim.instants.items) {
        if (item.id == 5)
            item.lowLimit = 7.5f;
        if (item.id == 8)
            item.listed = false;
    }
    rig.open();
    QVERIFY(limitCell(rig, 5, 2));
    QCOMPARE(limitCell(rig, 5, 2)->text(), QStringLiteral("7.5"));
    QVERIFY(!limitCell(rig, 8, 2));
    QCOMPARE(rig.widget<QComboBox>("comboBoxNameValue4_20")->findData(QVariant(qulonglong(8))), -1);
    QVERIFY(rig.widget<QComboBox>("comboBoxNameValue4_20")->findData(QVariant(qulonglong(5))) > 0);
    QVERIFY(rig.limitsTable()->isEnabled());
    QVERIFY(rig.widget<QSpinBox>("spinBoxAnalysisPeriod")->isEnabled());
    QVERIFY2(!rig.message().contains(QStringLiteral("Не загружено")), qPrintable(rig.message()));
    limitCell(rig, 5, 3)->setText(QStringLiteral("31"));
    rig.pressOk();
    QCOMPARE(rig.writeBytes(),
             QList<QByteArray>{pelk(13, u8(0) + u8(1) + i64(5) + f32(7.5f) + f32(31.0f) + u8(0x01))});
}

QTEST_MAIN(TestDialogOptionsLostAnswer)
#include "tst_dialogoptionslostanswer.moc"
