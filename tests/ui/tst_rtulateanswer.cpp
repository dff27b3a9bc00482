// An instrument on the serial line that answers a request only after the
// client's time-out, and answers the resent copy too: the program's own
// connection manager, downloader, lists and options dialog against the
// simulator on a pseudo-terminal. Every request must get its own answer.
#include "archive/ArchDownLoader.h"
#include "archive/BaseDev.h"
#include "device/DialogOptions.h"
#include "device/InstantList.h"
#include "device/ModesList.h"
#include "device/OptionsList.h"
#include "device/SettingsList.h"
#include "link/MbPelkPdu.h"
#include "link/ModbusConnect.h"
#include "tests/support/NamedChild.h"
#include "tests/support/sim/SimArchives.h"
#include "tests/support/sim/SimInstrument.h"
#include "tests/support/sim/SimRtuServer.h"

#include <QDir>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

namespace {

// Long enough that a busy machine makes no other answer late, nor a write.
constexpr int ResponseMs = 2000;
// After the time-out and the resend, within two response times of the
// first copy: the late answer lands while the next request would be asked.
// Half a response time from either end, so that a busy machine keeps it there.
constexpr int LateMs = 3000;
constexpr int WaitMs = 15000;

// The connection manager in a scratch working directory (its settings file
// and the archive live there), on the serial line to the simulator.
struct Rig
{
    QTemporaryDir dir;
    QString previousDir = QDir::currentPath();
    SimInstrument sim;
    SimRtuServer server{&sim, 1};
    QWidget window;
    ModbusConnect *link = nullptr;
    int identifications = 0;

    Rig()
    {
        sim.fillDemo();
        sim.instants.drift = false;
        sim.model = QStringLiteral("Люмо");
        sim.lateAnswerMs = LateMs;
        QVERIFY(dir.isValid());
        QVERIFY(QDir::setCurrent(dir.path()));
        QVERIFY2(server.open(), qPrintable(server.errorString()));
        QFile file(QStringLiteral("Ksilon.cfg"));
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Text));
        file.write(QStringLiteral("connectType=0\nserialPort=%1\nmodbusAddress=1\nbitRate=115200\n")
                       .arg(server.portName())
                       .toUtf8());
        file.close();
        link = new ModbusConnect(&window);
        link->setTimings(ResponseMs, 50);
        QObject::connect(link, &ModbusConnect::onConnect, link, [this] { ++identifications; });
    }

    ~Rig()
    {
        delete link;
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QSqlDatabase::removeDatabase(QLatin1String(QSqlDatabase::defaultConnection));
        QDir::setCurrent(previousDir);
    }

    bool connectAndIdentify()
    {
        link->on_connectCommand();
        return QTest::qWaitFor([this] { return identifications > 0; }, WaitMs);
    }

    // On the request bus, the way the main window wires a component.
    template <typename Component>
    void attach(Component *component)
    {
        QObject::connect(component, &Component::sendRequest, link, &ModbusConnect::sendRequest);
        QObject::connect(link, &ModbusConnect::onResponse, component, &Component::onResponse);
    }
};

QVariant storedGrafData(qint64 id)
{
    QSqlQuery query;
    query.prepare(QStringLiteral("SELECT data FROM grafarch WHERE id = :id"));
    query.bindValue(QStringLiteral(":id"), id);
    if (!query.exec() || !query.next())
        return QVariant();
    return query.value(0);
}

QVector<SimSettings::Option> manyOptions(int count)
{
    QVector<SimSettings::Option> list;
    for (int i = 1; i <= count; ++i)
        list.append({1 + i % 3, 100 + i, QStringLiteral("Параметр %1").arg(i), quint8(i % 2), double(i)});
    return list;
}

} // namespace

class TestRtuLateAnswer : public QObject
{
    Q_OBJECT

private slots:
    void chromatogramStoredWhole_data();
    void chromatogramStoredWhole();
    void optionsListWhole_data();
    void optionsListWhole();
    void limitsPartTwoAnsweredByItself_data();
    void limitsPartTwoAnsweredByItself();
};

// Which chunk of a block gets the late answer.
void TestRtuLateAnswer::chromatogramStoredWhole_data()
{
    QTest::addColumn<int>("lateChunk");
    QTest::newRow("first chunk") << 0;
    QTest::newRow("a middle chunk") << 3;
}

void TestRtuLateAnswer::chromatogramStoredWhole()
{
    QFETCH(int, lateChunk);

    Rig rig;
    SimArchives::Plan plan;
    plan.count = 1;
    plan.counts = {{6, 1}};
    SimArchives::fill(rig.sim, plan);
    // Eight chunks of 14 bytes, each byte telling where it belongs.
    SimArchives::Graf &graf = rig.sim.archives.grafs.first();
    graf.data.clear();
    for (int i = 0; i < 110; ++i)
        graf.data.append(char(i));
    rig.sim.setBlock(MbPelkPdu::GetArchData, 7, graf.id, {1, graf.data});
    QVERIFY(rig.connectAndIdentify());

    BaseDev base(nullptr);
    ArchDownLoader loader(nullptr, &base);
    rig.attach(&loader);
    QObject::connect(rig.link, &ModbusConnect::onTimeoutError, &loader, &ArchDownLoader::onTimeoutError);
    QStringList loads;
    QObject::connect(&loader, &ArchDownLoader::onLoad, &loader, [&](QString err) { loads << err; });
    rig.sim.setFault(SimInstrument::Fault::LateAnswer, 1, MbPelkPdu::GetArchData, 7, lateChunk);

    for (int step = 0; step < 12 && storedGrafData(graf.id).isNull(); ++step) {
        const int ended = loads.size();
        loader.continueDownLoad();
        QVERIFY(QTest::qWaitFor([&] { return loads.size() > ended; }, WaitMs));
    }
    // The late chunk went out twice, every other chunk once.
    QCOMPARE(rig.sim.countOf(MbPelkPdu::GetArchData, 7), 8 + 1);
    QCOMPARE(storedGrafData(graf.id).toByteArray(), graf.data);
    QCOMPARE(loads.filter(QRegularExpression(".")), QStringList());
}

void TestRtuLateAnswer::optionsListWhole_data()
{
    QTest::addColumn<int>("lateChunk");
    QTest::newRow("first chunk") << 0;
    QTest::newRow("a middle chunk") << 2;
}

void TestRtuLateAnswer::optionsListWhole()
{
    QFETCH(int, lateChunk);

    Rig rig;
    const QVector<SimSettings::Option> listed = manyOptions(17);
    rig.sim.setBlock(MbPelkPdu::SubRequest, MbPelkPdu::GetOptions, SimSettings::OptionsBlockId,
                     {SimSettings::OptionRecordSize, SimSettings::optionRecords(listed)});
    rig.sim.recordsPerChunk = 3;
    QVERIFY(rig.connectAndIdentify());

    OptionsList options;
    rig.attach(&options);
    rig.sim.setFault(SimInstrument::Fault::LateAnswer, 1, MbPelkPdu::SubRequest, MbPelkPdu::GetOptions, lateChunk);
    options.load();
    QVERIFY(QTest::qWaitFor([&] { return options.loadState != LoadState::Running; }, WaitMs));

    QCOMPARE(options.loadState, LoadState::Done);
    QCOMPARE(rig.sim.countOf(MbPelkPdu::SubRequest, MbPelkPdu::GetOptions), 6 + 1);
    QCOMPARE(options.size(), listed.size());
    for (const SimSettings::Option &option : listed) {
        QVERIFY2(options.contains(option.id), qPrintable(QString::number(option.id)));
        QCOMPARE(options.value(option.id).name, option.name);
        QCOMPARE(options.value(option.id).group, option.group);
    }
}

// Part 2 of the limits: carried out, or refused because the instrument no
// longer lists a value it names.
void TestRtuLateAnswer::limitsPartTwoAnsweredByItself_data()
{
    QTest::addColumn<bool>("partTwoRefused");
    QTest::newRow("part 2 carried out") << false;
    QTest::newRow("part 2 refused") << true;
}

void TestRtuLateAnswer::limitsPartTwoAnsweredByItself()
{
    QFETCH(bool, partTwoRefused);

    Rig rig;
    // More limits than one write carries: two parts.
    rig.sim.instants.items = SimInstants::itemsWithLimits(60);
    QVERIFY(rig.connectAndIdentify());

    InstantList instants;
    ModesList modes;
    OptionsList options;
    SettingsList settings;
    rig.attach(&instants);
    rig.attach(&modes);
    rig.attach(&options);
    rig.attach(&settings);
    modes.reload();
    instants.load();
    options.load();
    settings.load();
    QVERIFY(QTest::qWaitFor(
        [&] {
            return instants.loadState == LoadState::Done && options.loadState == LoadState::Done
                && settings.loadState == LoadState::Done;
        },
        WaitMs));

    QWidget window;
    DialogOptions dialog(&instants, &modes, &options, &settings, &window);
    rig.attach(&dialog);
    auto *ok = namedChild<QPushButton>(dialog, "pushButtonOk");
    auto *limits = namedChild<QTableWidget>(dialog, "tableWidgetLimits");
    dialog.reInit();
    dialog.show();
    QVERIFY(QTest::qWaitFor([&] { return ok->isEnabled(); }, WaitMs));
    QCOMPARE(limits->rowCount(), 60);
    for (int row = 0; row < 60; ++row)
        limits->item(row, 2)->setText(QString::number(row + 0.5));

    rig.sim.setFault(SimInstrument::Fault::LateAnswer, 1, MbPelkPdu::SetLimits);
    auto *messageLabel = namedChild<QLabel>(dialog, "labelMessage");
    QCOMPARE(messageLabel->text(), QString());
    const int sentBefore = rig.sim.requests.size();
    const auto setLimits = [&] {
        int count = 0;
        for (int i = sentBefore; i < rig.sim.requests.size(); ++i)
            count += quint8(rig.sim.requests.at(i).data().at(2)) == MbPelkPdu::SetLimits ? 1 : 0;
        return count;
    };
    QTest::mouseClick(ok, Qt::LeftButton);
    if (partTwoRefused) {
        // The instrument stops listing the last value once part 1 is in: the
        // read before the write still listed it, part 2 names it.
        QVERIFY(QTest::qWaitFor([&] { return setLimits() > 0; }, WaitMs));
        rig.sim.instants.items.removeLast();
    }
    // The line above the buttons tells the outcome once the save has ended;
    // until then it says that a write is under way.
    QVERIFY(QTest::qWaitFor(
        [&] {
            return !messageLabel->text().isEmpty()
                && !messageLabel->text().contains(QStringLiteral("Идёт запись в прибор"));
        },
        WaitMs));

    // Part 1 twice (the late copy and its resend), part 2 once.
    QCOMPARE(setLimits(), 3);
    const QString message = messageLabel->text();
    if (partTwoRefused) {
        QVERIFY2(message.contains(QStringLiteral("Не записано")) && message.contains(QStringLiteral("2 из 2")),
                 qPrintable(message));
        QVERIFY2(!message.contains(QStringLiteral("Изменения записаны в прибор")), qPrintable(message));
    } else {
        QCOMPARE(message, QStringLiteral("Изменения записаны в прибор."));
        QCOMPARE(rig.sim.instants.items.size(), 60);
        // Both parts applied: the last value's limit is the one edited.
        QCOMPARE(rig.sim.instants.items.last().lowLimit, 59.5f);
        QCOMPARE(rig.sim.instants.items.first().lowLimit, 0.5f);
    }
    QCOMPARE(rig.sim.config.setLimitsCount, partTwoRefused ? 2 : 3);
}

QTEST_MAIN(TestRtuLateAnswer)
#include "tst_rtulateanswer.moc"
