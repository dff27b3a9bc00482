/*
 * Tests the Valves panel: a row of eight valve check boxes plus a range label and button, showing
 * valve state for the current device kind. Each test builds a Panel like the main form's, gives
 * Valves an InstantList, attaches it to a SimBus backed by a SimInstrument, and picks the kind
 * through an application property. update() either reads the boxes and range from instants or, for
 * Vantor, sends a set-canals state query. Clicks send requests whose answers come back through
 * onResponse and set every box. Failed clicks raise a message box caught by BoxCatcher, while a
 * failed poll only logs.
 */
#include "BoxCatcher.h"
#include "device/InstantList.h"
#include "device/Valves.h"
#include "link/DeviceType.h"
#include "link/ModbusPelkPdu.h"
#include "tests/support/sim/SimBus.h"
#include "tests/support/sim/SimInstrument.h"

#include <QApplication>
#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QRegularExpression>
#include <QTimer>
#include <QtTest>

#include <memory>

namespace {

// Valve boxes as a byte: bit i for box i.
using Bits = quint8;

// The valve row as the main form builds it: a label, eight boxes, the range
// label and button, inside the panel's own layout.
struct Panel
{
    QWidget window;
    // The window owns Valves through the parent chain, and Valves owns every box and control, so
    // these raw pointers stay valid for the Panel's life.
    Valves *valves = nullptr;
    QVector<QCheckBox *> boxes;
    QLabel *labelLimit = nullptr;
    QPushButton *rangeButton = nullptr;

    // Passing false leaves the window hidden, so a test can check that an unshown panel reads
    // nothing.
    explicit Panel(bool shown = true)
    {
        valves = new Valves(&window);
        auto *layout = new QHBoxLayout(valves);
        layout->addWidget(new QLabel(QStringLiteral("Клапаны:"), valves));
        for (int i = 0; i < 8; ++i) {
            auto *box = new QCheckBox(QString::number(i + 1), valves);
            // Right-to-left puts each number's text before its box instead of after it.
            box->setLayoutDirection(Qt::RightToLeft);
            layout->addWidget(box);
            boxes.append(box);
        }
        labelLimit = new QLabel(QStringLiteral("Предел:"), valves);
        labelLimit->setObjectName(QStringLiteral("labelLimit"));
        layout->addWidget(labelLimit);
        // The button starts at "1", which the "Unknown at first" row expects to stay unchanged.
        rangeButton = new QPushButton(QStringLiteral("1"), valves);
        layout->addWidget(rangeButton);
        if (shown)
            window.show();
    }

    // Packs the check states into Bits: for example, boxes 0 and 7 checked give 0x81.
    Bits shown() const
    {
        Bits bits = 0;
        for (int i = 0; i < boxes.size(); ++i)
            if (boxes[i]->isChecked())
                bits |= Bits(1u << i);
        return bits;
    }

    // setChecked emits no clicked signal, so setting boxes this way sends no request, and the
    // clicks test relies on that.
    void show(Bits bits)
    {
        for (int i = 0; i < boxes.size(); ++i)
            boxes[i]->setChecked(bits >> i & 1u);
    }
};

// The kind lives on qApp, so it outlives a test function, which is why init resets it.
void setDeviceType(int type)
{
    qApp->setProperty("DeviceType", type);
}

// The payload of a set-canals request: the 8-byte word after the sub-code.
QByteArray canalsWord(const QModbusRequest &request)
{
    // mid(4) skips the four bytes in front of the word.
    return request.data().mid(4);
}

// fromHex skips the spaces, so test rows can group their fields for reading.
QByteArray bytes(const char *hex)
{
    return QByteArray::fromHex(hex);
}

} // namespace

class TestValves : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void kinds_data();
    void kinds();
    void unknownKindAfterAnotherHidesPanel();
    void missingInstantsReadAsZero();
    void vantorQueriesOnEveryUpdate();
    void unshownPanelReadsNothing_data();
    void unshownPanelReadsNothing();
    void clicks_data();
    void clicks();
    void rangeButton_data();
    void rangeButton();
    void failedRangeKeepsTextUntilNextPoll();
    void answers_data();
    void answers();
    void clickAnswerSurvivesStateQuery_data();
    void clickAnswerSurvivesStateQuery();
    void errorBox_data();
    void errorBox();
    void foreignAnswersIgnored();

private:
    void connectBus();

    // All four are recreated in init for every function and data row, so no request log, fault or
    // instant carries over between them.
    std::unique_ptr<SimInstrument> instrument;
    std::unique_ptr<SimBus> bus;
    std::unique_ptr<InstantList> instants;
    std::unique_ptr<Panel> panel;
};

void TestValves::init()
{
    instrument = std::make_unique<SimInstrument>();
    bus = std::make_unique<SimBus>(instrument.get());
    instants = std::make_unique<InstantList>();
    panel = std::make_unique<Panel>();
    panel->valves->init(instants.get());
    connectBus();
    // Every test starts from Unknown because the qApp property would otherwise keep the previous
    // test's kind.
    setDeviceType(DeviceType::Unknown);
}

void TestValves::cleanup()
{
    // The panel goes first because it holds the InstantList pointer and is attached to the bus, so
    // it must not outlive either of them.
    panel.reset();
    instants.reset();
    bus.reset();
    instrument.reset();
}

void TestValves::connectBus()
{
    bus->attach(panel->valves);
}

// Each row gives a kind, whether the panel and the range controls show, the boxes and range text
// after one update, and how many set-canals queries were sent.
void TestValves::kinds_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<bool>("panelShown");
    QTest::addColumn<bool>("rangeShown");
    QTest::addColumn<Bits>("boxes");
    QTest::addColumn<QString>("rangeText");
    QTest::addColumn<int>("queries");

    // Instant 4 = 0x81, instant 41 = 0x1A6 (only its low byte counts),
    // instant 43 = 8 (range 2); the instrument itself has valves 3 and 5 open.
    const Bits from4 = 0x81, from41 = 0xA6, fromAnswer = 0x28, none = 0;
    QTest::newRow("Lumo") << int(DeviceType::Lumo) << true << false << from4 << "1" << 0;
    QTest::newRow("Kestra") << int(DeviceType::Kestra) << true << true << from41 << "2" << 0;
    QTest::newRow("Brisa") << int(DeviceType::Brisa) << true << false << from41 << "1" << 0;
    QTest::newRow("Kestrin") << int(DeviceType::Kestrin) << true << true << from41 << "2" << 0;
    QTest::newRow("Zorvex") << int(DeviceType::Zorvex) << true << false << from41 << "1" << 0;
    QTest::newRow("Quarn") << int(DeviceType::Quarn) << true << false << from41 << "1" << 0;
    QTest::newRow("Harlen") << int(DeviceType::Harlen) << true << false << from41 << "1" << 0;
    QTest::newRow("Pleko") << int(DeviceType::Pleko) << true << false << from41 << "1" << 0;
    // Quendra and Oberan hide the panel and leave every box cleared.
    QTest::newRow("Quendra") << int(DeviceType::Quendra) << false << false << none << "1" << 0;
    QTest::newRow("Sendra") << int(DeviceType::Sendra) << true << false << from41 << "1" << 0;
    QTest::newRow("Oberan") << int(DeviceType::Oberan) << false << false << none << "1" << 0;
    // Vantor ignores instants: its boxes come from the instrument's 0x28 (bits 3 and 5) after one
    // query.
    QTest::newRow("Vantor") << int(DeviceType::Vantor) << true << false << fromAnswer << "1" << 1;
    // Numbers that belong to no kind, extremes included, hide the panel just like the known kinds
    // without valves.
    QTest::newRow("12") << 12 << false << false << none << "1" << 0;
    QTest::newRow("large") << 0x7FFFFFFF << false << false << none << "1" << 0;
    QTest::newRow("negative") << -7 << false << false << none << "1" << 0;
    // The panel starts as the form shows it and an unknown kind is the
    // kind it already assumes: nothing changes.
    QTest::newRow("Unknown at first") << int(DeviceType::Unknown) << true << true << none << "1" << 0;
}

void TestValves::kinds()
{
    QFETCH(int, type);
    QFETCH(bool, panelShown);
    QFETCH(bool, rangeShown);
    QFETCH(Bits, boxes);
    QFETCH(QString, rangeText);
    QFETCH(int, queries);

    (*instants)[4].valueInt = 0x81;
    (*instants)[41].valueInt = 0x1A6;
    (*instants)[43].valueInt = 8;
    // Only the Vantor row reads this value; every other row takes its state from the instants.
    instrument->valves.open = 0x28;

    setDeviceType(type);
    panel->valves->update();

    QCOMPARE(!panel->valves->isHidden(), panelShown);
    QCOMPARE(!panel->rangeButton->isHidden(), rangeShown);
    QCOMPARE(!panel->labelLimit->isHidden(), rangeShown);
    QCOMPARE(panel->shown(), boxes);
    QCOMPARE(panel->rangeButton->text(), rangeText);
    QCOMPARE(instrument->countOf(MbPelkPdu::SubRequest, MbPelkPdu::SetCanals), queries);
    if (queries)
        QCOMPARE(canalsWord(instrument->requests.last()), QByteArray(8, '\0'));
}

void TestValves::unknownKindAfterAnotherHidesPanel()
{
    setDeviceType(DeviceType::Kestra);
    panel->valves->update();
    QVERIFY(!panel->valves->isHidden());

    (*instants)[41].valueInt = 0xFF;
    setDeviceType(DeviceType::Unknown);
    panel->valves->update();
    QVERIFY(panel->valves->isHidden());
    QVERIFY(panel->rangeButton->isHidden());
    QVERIFY(panel->labelLimit->isHidden());
    // Hiding the panel clears the boxes even though instant 41 holds 0xFF.
    QCOMPARE(panel->shown(), Bits(0));

    // A known kind again shows it again.
    setDeviceType(DeviceType::Brisa);
    panel->valves->update();
    QVERIFY(!panel->valves->isHidden());
    QCOMPARE(panel->shown(), Bits(0xFF));
}

void TestValves::missingInstantsReadAsZero()
{
    setDeviceType(DeviceType::Kestra);
    (*instants)[41].valueInt = 0x0F;
    (*instants)[43].valueInt = 8;
    panel->valves->update();
    QCOMPARE(panel->shown(), Bits(0x0F));
    QCOMPARE(panel->rangeButton->text(), QStringLiteral("2"));

    // clear() empties the list, so instants 41 and 43 are now missing.
    instants->clear();
    panel->valves->update();
    QCOMPARE(panel->shown(), Bits(0));
    QCOMPARE(panel->rangeButton->text(), QStringLiteral("1"));

    // No instant list at all reads the same way.
    Panel bare;
    bare.valves->init(nullptr);
    // The boxes are set to 0x33 first, so the zero after update shows that a read actually
    // happened.
    bare.show(0x33);
    bare.valves->update();
    QCOMPARE(bare.shown(), Bits(0));
}

void TestValves::vantorQueriesOnEveryUpdate()
{
    setDeviceType(DeviceType::Vantor);
    instrument->valves.open = 0x01;
    panel->valves->update();
    QCOMPARE(panel->shown(), Bits(0x01));

    instrument->valves.open = 0x90;
    panel->valves->update();
    QCOMPARE(panel->shown(), Bits(0x90));
    // Each update sends one query.
    QCOMPARE(instrument->countOf(MbPelkPdu::SubRequest, MbPelkPdu::SetCanals), 2);

    // Hidden by another kind: no more queries.
    setDeviceType(DeviceType::Oberan);
    panel->valves->update();
    panel->valves->update();
    QCOMPARE(instrument->countOf(MbPelkPdu::SubRequest, MbPelkPdu::SetCanals), 2);
}

void TestValves::unshownPanelReadsNothing_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<QString>("rangeText");
    QTest::addColumn<int>("queries");

    QTest::newRow("Lumo") << int(DeviceType::Lumo) << "1" << 0;
    QTest::newRow("Kestra") << int(DeviceType::Kestra) << "2" << 0;
    QTest::newRow("Brisa") << int(DeviceType::Brisa) << "1" << 0;
    QTest::newRow("Vantor") << int(DeviceType::Vantor) << "1" << 1;
}

void TestValves::unshownPanelReadsNothing()
{
    QFETCH(int, type);
    QFETCH(QString, rangeText);
    QFETCH(int, queries);

    // A panel whose window is not shown yet, with every valve open.
    Panel unshown(false);
    unshown.valves->init(instants.get());
    bus->attach(unshown.valves);
    (*instants)[4].valueInt = 0xFF;
    (*instants)[41].valueInt = 0xFF;
    (*instants)[43].valueInt = 8;
    instrument->valves.open = 0xFF;

    setDeviceType(type);
    unshown.valves->update();
    QVERIFY(!unshown.valves->isHidden()); // the kind has the panel
    // isHidden is false but isVisible is also false, because the window was never shown.
    QVERIFY(!unshown.valves->isVisible());
    QCOMPARE(unshown.shown(), Bits(0));
    QCOMPARE(unshown.rangeButton->text(), QStringLiteral("1"));
    QCOMPARE(instrument->countOf(MbPelkPdu::SubRequest, MbPelkPdu::SetCanals), 0);

    // Once the window is shown, the next update reads them.
    unshown.window.show();
    unshown.valves->update();
    QCOMPARE(unshown.shown(), Bits(0xFF));
    QCOMPARE(unshown.rangeButton->text(), rangeText);
    // Only Vantor queries, and only now that the window is visible.
    QCOMPARE(instrument->countOf(MbPelkPdu::SubRequest, MbPelkPdu::SetCanals), queries);
}

void TestValves::clicks_data()
{
    QTest::addColumn<int>("box");
    QTest::addColumn<bool>("wasChecked");
    QTest::addColumn<QByteArray>("request");
    QTest::addColumn<Bits>("after");

    // The instrument starts with valves 1 and 5 open.
    QTest::newRow("open first") << 0 << false << bytes("0e0009 0a 0100000000000000") << Bits(0x23);
    QTest::newRow("close sixth") << 5 << true << bytes("0e0009 0a 0000000000020000") << Bits(0x02);
    QTest::newRow("open last") << 7 << false << bytes("0e0009 0a 0000000000000001") << Bits(0xA2);
    QTest::newRow("close second") << 1 << true << bytes("0e0009 0a 0002000000000000") << Bits(0x20);
}

void TestValves::clicks()
{
    QFETCH(int, box);
    QFETCH(bool, wasChecked);
    QFETCH(QByteArray, request);
    QFETCH(Bits, after);

    setDeviceType(DeviceType::Brisa);
    instrument->valves.open = 0x22;
    panel->show(0x22);
    QCOMPARE(panel->boxes[box]->isChecked(), wasChecked);

    // click() toggles the box and emits clicked, which sends exactly one request.
    panel->boxes[box]->click();

    QCOMPARE(instrument->requests.size(), 1);
    QCOMPARE(instrument->requests.first().functionCode(), QModbusPdu::FunctionCode(0x41));
    QCOMPARE(instrument->requests.first().data(), request);
    // The answer sets every box.
    QCOMPARE(panel->shown(), after);
}

void TestValves::rangeButton_data()
{
    QTest::addColumn<QString>("before");
    QTest::addColumn<QByteArray>("request");
    QTest::addColumn<QString>("after");
    QTest::addColumn<qint64>("instrumentRange");

    // The button flips between 1 and 2, and any other text goes to 1.
    QTest::newRow("1 to 2") << "1" << bytes("0e0009 14 0200000000000000") << "2" << qint64(2);
    QTest::newRow("2 to 1") << "2" << bytes("0e0009 14 0100000000000000") << "1" << qint64(1);
    QTest::newRow("anything else to 1") << "?" << bytes("0e0009 14 0100000000000000") << "1" << qint64(1);
}

void TestValves::rangeButton()
{
    QFETCH(QString, before);
    QFETCH(QByteArray, request);
    QFETCH(QString, after);
    QFETCH(qint64, instrumentRange);

    setDeviceType(DeviceType::Kestrin);
    // Range starts at zero, so the range the instrument ends with can only come from this request.
    instrument->valves.range = 0;
    panel->rangeButton->setText(before);
    // The catcher collects message boxes shown during the click; a successful click shows none.
    BoxCatcher catcher;

    panel->rangeButton->click();

    QCOMPARE(instrument->requests.size(), 1);
    QCOMPARE(instrument->requests.first().data(), request);
    QCOMPARE(panel->rangeButton->text(), after);
    QCOMPARE(instrument->valves.range, instrumentRange);
    QVERIFY(catcher.boxes.isEmpty());
}

void TestValves::failedRangeKeepsTextUntilNextPoll()
{
    setDeviceType(DeviceType::Kestra);
    panel->valves->update();
    // The fault is set after the poll, so the click's request is the one that fails.
    instrument->setFault(SimInstrument::Fault::Exception, 1);
    BoxCatcher catcher;

    panel->rangeButton->click();
    QCOMPARE(catcher.boxes.size(), 1);
    // The text flipped to 2 on the click and stays there despite the failure.
    QCOMPARE(panel->rangeButton->text(), QStringLiteral("2"));

    // Instant 43 says range 1: the next poll puts the text back.
    panel->valves->update();
    QCOMPARE(panel->rangeButton->text(), QStringLiteral("1"));
}

void TestValves::answers_data()
{
    QTest::addColumn<int>("pelkCode");
    QTest::addColumn<int>("subCode");
    QTest::addColumn<QByteArray>("payload");
    QTest::addColumn<Bits>("boxes");
    QTest::addColumn<QString>("log");

    const Bits unchanged = 0x5A; // what the boxes show before the answer
    // Bit 0 of byte i sets box i, so 01 00 01 00 00 00 00 01 gives 0x85.
    QTest::newRow("eight bytes") << 9 << 10 << bytes("0100010000000001") << Bits(0x85) << QString();
    // fe 03 ff 02 00 00 00 80 has bit 0 set only in bytes 1 and 2, giving 0x06.
    QTest::newRow("only bit 0 of each byte") << 9 << 10 << bytes("fe03ff0200000080") << Bits(0x06) << QString();
    QTest::newRow("later bytes not read") << 9 << 10 << bytes("01000000000000000101") << Bits(0x01) << QString();
    // Answers shorter than eight bytes, or with another code or sub-code, leave the boxes alone
    // and log the reason.
    QTest::newRow("seven bytes") << 9 << 10 << bytes("01010101010101") << unchanged
                                 << "valve answer too short: 7 bytes";
    QTest::newRow("empty") << 9 << 10 << QByteArray() << unchanged << "valve answer too short: 0 bytes";
    QTest::newRow("another sub-code") << 9 << 20 << bytes("0101010101010101") << unchanged
                                      << "not a valve answer";
    QTest::newRow("another code") << 4 << -1 << bytes("0101010101010101") << unchanged << "not a valve answer";
}

void TestValves::answers()
{
    QFETCH(int, pelkCode);
    QFETCH(int, subCode);
    QFETCH(QByteArray, payload);
    QFETCH(Bits, boxes);
    QFETCH(QString, log);

    // A bus that only numbers the request: the test answers it itself.
    disconnect(panel->valves, &Valves::sendRequest, bus.get(), &SimBus::sendRequest);
    quint64 sent = 0;
    // The slot writes the id through pReqId, which is how Valves learns the number of its request.
    connect(panel->valves, &Valves::sendRequest, this, [&sent](QModbusRequest, quint64 *pReqId) {
        *pReqId = sent = 77;
    });
    setDeviceType(DeviceType::Brisa);
    panel->show(0x5A);
    panel->boxes[1]->click(); // unchecks box 1: 0x58
    QCOMPARE(sent, quint64(77));
    // The boxes go back to 0x5A so that rows which must not change the boxes compare against it.
    panel->show(0x5A);

    ModbusPelkPdu answer;
    answer.pelkCode = MbPelkPdu::RequestCode(pelkCode);
    answer.SubCode = MbPelkPdu::SubRequestCode(subCode);
    answer.payload = payload;
    answer.initData();
    if (!log.isEmpty())
        QTest::ignoreMessage(QtDebugMsg, QRegularExpression(QRegularExpression::escape(log)));
    // 77 matches the click's id, so the answer counts as the click's answer.
    panel->valves->onResponse(77, QString(), &answer);
    QCOMPARE(panel->shown(), boxes);
}

void TestValves::clickAnswerSurvivesStateQuery_data()
{
    QTest::addColumn<bool>("clickFails");
    QTest::newRow("click answered") << false;
    QTest::newRow("click failed") << true;
}

void TestValves::clickAnswerSurvivesStateQuery()
{
    QFETCH(bool, clickFails);

    // Answers come later, from the event loop, as on a real link.
    bus->deferred = true;
    setDeviceType(DeviceType::Vantor);
    BoxCatcher catcher;

    // A click, and a poll's state query before the click is answered.
    panel->boxes[2]->click();
    // This is the click's id; the poll's query must take the next number.
    const quint64 clickId = bus->lastReqId();
    if (clickFails)
        instrument->setFault(SimInstrument::Fault::Exception, 1);
    QList<qulonglong> answered;
    connect(bus.get(), &SimBus::onResponse, this, [&answered](qulonglong id, QString, ModbusPelkPdu *) {
        answered.append(id);
    });
    panel->valves->update();
    QCOMPARE(bus->lastReqId(), clickId + 1);

    // Waits for both answers, the click's and the query's, to arrive from the event loop.
    QTRY_COMPARE_WITH_TIMEOUT(answered.size(), 2, 5000);
    if (clickFails) {
        // The click's error is still the click's: the user sees it.
        QTRY_COMPARE_WITH_TIMEOUT(catcher.boxes.size(), 1, 5000);
        QCOMPARE(instrument->valves.open, Bits(0));
    } else {
        // Box 2 is bit 2, so the value is 0x04.
        QCOMPARE(instrument->valves.open, Bits(0x04));
        QVERIFY(catcher.boxes.isEmpty());
    }
    // The query's answer sets the boxes in either case.
    QCOMPARE(panel->shown(), instrument->valves.open);
}

void TestValves::errorBox_data()
{
    QTest::addColumn<QString>("action");
    QTest::addColumn<bool>("box");

    QTest::newRow("valve click") << "valve" << true;
    QTest::newRow("range click") << "range" << true;
    // The query runs with every poll: its failure goes to the log.
    QTest::newRow("state query") << "query" << false;
}

void TestValves::errorBox()
{
    QFETCH(QString, action);
    QFETCH(bool, box);

    // Only Vantor polls with a query; Kestra reads instants, so the click cases use Kestra.
    setDeviceType(action == QLatin1String("query") ? DeviceType::Vantor : DeviceType::Kestra);
    panel->valves->update();
    panel->show(0x11);
    instrument->setFault(SimInstrument::Fault::Exception);
    QString err;
    // Keeps the bus's error text so the box's text can be compared with it.
    connect(bus.get(), &SimBus::onResponse, this, [&err](qulonglong, QString e, ModbusPelkPdu *) { err = e; });
    BoxCatcher catcher;

    if (action == QLatin1String("valve")) {
        panel->boxes[6]->click();
    } else if (action == QLatin1String("range")) {
        panel->rangeButton->click();
    } else {
        // A failed query is logged as a debug line instead of being shown in a box.
        QTest::ignoreMessage(QtDebugMsg, QRegularExpression(QStringLiteral("state query:.*Modbus exception")));
        panel->valves->update();
    }

    QVERIFY(!err.isEmpty());
    QCOMPARE(catcher.boxes.size(), box ? 1 : 0);
    if (box) {
        const BoxCatcher::Box &shown = catcher.boxes.first();
        QCOMPARE(shown.title, QStringLiteral("Ошибка запроса к устройству!"));
        QCOMPARE(shown.text, err);
        QCOMPARE(shown.icon, QMessageBox::Critical);
        QCOMPARE(shown.buttons, QMessageBox::StandardButtons(QMessageBox::Ok));
        // Over the panel (it was the active modal widget when caught).
        QCOMPARE(shown.parent, static_cast<QWidget *>(panel->valves));
    }
    // The boxes keep what they show (the clicked one its new state).
    QCOMPARE(panel->shown(), Bits(action == QLatin1String("valve") ? 0x51 : 0x11));
}

void TestValves::foreignAnswersIgnored()
{
    setDeviceType(DeviceType::Vantor);
    instrument->valves.open = 0x0F;
    panel->valves->update();
    QCOMPARE(panel->shown(), Bits(0x0F));
    BoxCatcher catcher;

    ModbusPelkPdu answer;
    answer.pelkCode = MbPelkPdu::SubRequest;
    answer.SubCode = MbPelkPdu::SetCanals;
    answer.payload = bytes("0101010101010101");
    answer.initData();
    // Someone else's number, and 0, which is no request at all.
    panel->valves->onResponse(bus->lastReqId() + 1, QString(), &answer);
    panel->valves->onResponse(0, QString(), &answer);
    // A null PDU carrying an error under id 0 must not show a box either.
    panel->valves->onResponse(0, QStringLiteral("Worker::onDeviceResponse: reply == NULL"), nullptr);
    QCOMPARE(panel->shown(), Bits(0x0F));
    QVERIFY(catcher.boxes.isEmpty());
}

// QTEST_MAIN creates a QApplication, which the widgets need.
QTEST_MAIN(TestValves)
#include "tst_valves.moc"
