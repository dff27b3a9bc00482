// The simulated instrument's archives, read back through the program's own
// codec: the pages must decode as the instrument lays them out.
#include "link/MbPelkPdu.h"
#include "link/ModbusBlob.h"
#include "tests/support/sim/SimBus.h"
#include "tests/support/sim/SimInstrument.h"

#include <QtTest>

#include <cmath>

namespace {

// Builds an archive-page request for one record type that asks for records after lastId. param2
// and param3 are set to all bits on in every request here, so the tests vary only the type and the
// id.
QModbusRequest pageRequest(int type, qint64 lastId)
{
    MbPelkPdu::ReqGetArchData request;
    request.type = quint8(type);
    request.param2 = 0xFFFFFFFF;
    request.lastId = lastId;
    request.param3 = 0xFF;
    return QModbusRequest(MbPelkPdu::toPdu(request));
}

// The instrument's answer as the program receives it.
struct Answer
{
    bool exception = false;
    int dataSize = 0;
    ModbusPelkPdu pdu;
};

// Passes the request straight to the simulated instrument. When the instrument gives no response,
// the answer keeps its defaults: no exception, size 0 and an empty pdu.
Answer ask(SimInstrument &sim, const QModbusRequest &request)
{
    Answer answer;
    const SimInstrument::Outcome outcome = sim.handle(request);
    if (!outcome.response)
        return answer;
    answer.exception = outcome.response->isException();
    answer.dataSize = outcome.response->dataSize();
    answer.pdu = ModbusPelkPdu(*outcome.response);
    return answer;
}

// err stays empty when decoding succeeds. type stays -1 until a decoder has filled it.
struct Page
{
    QString err;
    bool more = false;
    int type = -1;
    QList<qint64> ids;
};

// Decodes with the decoder that the program uses for the type.
Page decode(const ModbusPelkPdu &pdu, int type)
{
    Page page;
    // Each of the three response types has more, type and records with an id, so one generic
    // lambda collects the ids from any of them.
    auto take = [&page](const auto &decoded) {
        page.more = decoded.more;
        page.type = decoded.type;
        for (const auto &record : decoded.records)
            page.ids << record.id;
    };
    // Types 3 and 4 use the alarm layout and 6 uses the chromatogram-header layout. Every other
    // type, including 0, 1, 2, 5 and 8, decodes as an analysis page.
    if (type == 3 || type == 4) {
        MbPelkPdu::RespGetArchAlarm decoded;
        page.err = MbPelkPdu::fromPdu(&pdu, &decoded);
        take(decoded);
    } else if (type == 6) {
        MbPelkPdu::RespGetArchGraf decoded;
        page.err = MbPelkPdu::fromPdu(&pdu, &decoded);
        take(decoded);
    } else {
        MbPelkPdu::RespGetArchAnaliz decoded;
        page.err = MbPelkPdu::fromPdu(&pdu, &decoded);
        take(decoded);
    }
    return page;
}

// Both ends are inclusive, so idRange(21, 25) gives five ids. A first greater than last gives an
// empty list.
QList<qint64> idRange(qint64 first, qint64 last)
{
    QList<qint64> ids;
    for (qint64 id = first; id <= last; ++id)
        ids << id;
    return ids;
}

} // namespace

class TestSimArchives : public QObject
{
    Q_OBJECT

private slots:
    void pagesAfterLastId_data();
    void pagesAfterLastId();
    void wholeArchiveInFrames_data();
    void wholeArchiveInFrames();
    void recordsDecodeAsMade();
    void verificationPage();
    void faults();
    void malformedRequests_data();
    void malformedRequests();
    void chromatogramData();
};

void TestSimArchives::pagesAfterLastId_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<qint64>("lastId");
    QTest::addColumn<int>("pageSize");
    QTest::addColumn<QList<qint64>>("ids");
    QTest::addColumn<bool>("more");

    // 25 records of each kind, ids 1 to 25.
    QTest::newRow("instant: first page") << 0 << qint64(0) << 10 << idRange(1, 10) << true;
    QTest::newRow("hour: middle page") << 2 << qint64(10) << 10 << idRange(11, 20) << true;
    QTest::newRow("day: last page") << 1 << qint64(20) << 10 << idRange(21, 25) << false;
    // Ten records remain after id 15 and the page holds exactly ten, yet more is false. So more
    // means records are left, not that the page is full.
    QTest::newRow("calibration: exactly the rest") << 5 << qint64(15) << 10 << idRange(16, 25) << false;
    QTest::newRow("alarm: page of 7") << 3 << qint64(3) << 7 << idRange(4, 10) << true;
    // lastId equals the highest id, so the answer is an empty page with more false, not an
    // exception.
    QTest::newRow("audit: after the end") << 4 << qint64(25) << 10 << QList<qint64>() << false;
    QTest::newRow("chromatogram headers") << 6 << qint64(20) << 30 << idRange(21, 25) << false;
    // lastId -5 lies below the first id. The page still starts at the first id above it, and ids 1
    // to 3 fill a page of 3 with more set.
    QTest::newRow("last id between ids") << 0 << qint64(-5) << 3 << idRange(1, 3) << true;
}

void TestSimArchives::pagesAfterLastId()
{
    QFETCH(int, type);
    QFETCH(qint64, lastId);
    QFETCH(int, pageSize);
    QFETCH(QList<qint64>, ids);
    QFETCH(bool, more);

    SimInstrument sim;
    SimArchives::Plan plan;
    plan.count = 25;
    SimArchives::fill(sim, plan);
    // Overrides the page size for the requested type only.
    sim.archives.pageSizes[type] = pageSize;

    const Answer answer = ask(sim, pageRequest(type, lastId));
    QVERIFY(!answer.exception);
    const Page page = decode(answer.pdu, type);
    QCOMPARE(page.err, QString());
    QCOMPARE(page.type, type);
    QCOMPARE(page.ids, ids);
    QCOMPARE(page.more, more);
}

void TestSimArchives::wholeArchiveInFrames_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<int>("params");
    // For analysis with 10 values, a record takes 27 + 160 = 187 bytes. Five records give 16 + 935
    // = 951 bytes, and a sixth would give 1138.
    QTest::addColumn<int>("maxPerPage");

    // 16 head bytes + n × (27 + 16 m) must stay within 1001 payload bytes.
    QTest::newRow("analysis, 10 values") << 0 << 10 << 5;
    // With no values a record takes 27 bytes: 16 + 36 × 27 = 988, while 37 records would need
    // 1015.
    QTest::newRow("analysis, no values") << 2 << 0 << 36;
    // 16 + 9 × 106 = 970 bytes, and a tenth alarm would reach 1076.
    QTest::newRow("alarms of 106 bytes") << 3 << 4 << 9;
    // 16 fixed bytes and two texts of 26 and 12 bytes, each 3 more: 60 bytes.
    QTest::newRow("chromatogram headers") << 6 << 4 << 16;
}

void TestSimArchives::wholeArchiveInFrames()
{
    QFETCH(int, type);
    QFETCH(int, params);
    QFETCH(int, maxPerPage);

    SimInstrument sim;
    SimArchives::Plan plan;
    plan.count = 600;
    plan.params = params;
    plan.gapEvery = 11;
    SimArchives::fill(sim, plan);
    // 255 is above every maxPerPage row, so the per-page limit checked below comes from the frame
    // size, not from the page size.
    sim.archives.pageSize = 255;

    QList<qint64> expected;
    // The expected ids are the simulated records of the requested type in their stored order.
    // gapEvery makes them non-consecutive.
    if (type == 6) {
        for (const SimArchives::Graf &graf : sim.archives.grafs)
            expected << graf.id;
    } else if (type == 3) {
        for (const SimArchives::Event &event : sim.archives.events.value(type))
            expected << event.id;
    } else {
        for (const SimArchives::Analiz &record : sim.archives.analiz.value(type))
            expected << record.id;
    }

    QList<qint64> got;
    qint64 lastId = 0;
    // The cap on pages stops a chain that never clears more from hanging the test. The final
    // comparison then fails instead.
    for (int pages = 0; pages < 1000; ++pages) {
        const Answer answer = ask(sim, pageRequest(type, lastId));
        QVERIFY(answer.dataSize <= QModbusPdu::MaxPelkDataSize);
        const Page page = decode(answer.pdu, type);
        QCOMPARE(page.err, QString());
        QVERIFY(page.ids.size() <= maxPerPage);
        got += page.ids;
        if (!page.more)
            break;
        // A page that sets more but carries no ids would leave lastId unchanged, so the next
        // request would repeat forever.
        QVERIFY(!page.ids.isEmpty());
        // Each request continues after the last id received, so gaps in the ids are crossed in one
        // step.
        lastId = page.ids.last();
    }
    // This fails if paging loses, repeats or reorders any record across page boundaries.
    QCOMPARE(got, expected);
}

void TestSimArchives::recordsDecodeAsMade()
{
    SimInstrument sim;
    SimArchives::Plan plan;
    plan.count = 12;
    plan.gapEvery = 3;
    plan.gapSize = 2;
    plan.nanEvery = 5;
    SimArchives::fill(sim, plan);

    const Answer dayPage = ask(sim, pageRequest(1, 0));
    MbPelkPdu::RespGetArchAnaliz analiz;
    QCOMPARE(MbPelkPdu::fromPdu(&dayPage.pdu, &analiz), QString());
    // Twelve records exist, but the first day page holds ten.
    QCOMPARE(analiz.records.size(), 10);
    QCOMPARE(analiz.records.at(3).id, qint64(6)); // ids 1 2 3, then a gap of 2
    int nans = 0;
    for (int i = 0; i < analiz.records.size(); ++i) {
        const MbPelkPdu::RespGetArchAnaliz::Record &got = analiz.records.at(i);
        // Records are matched by index, so the decoded order must equal the order the simulation
        // made them in.
        const SimArchives::Analiz &made = sim.archives.analiz.value(1).at(i);
        QCOMPARE(got.id, made.id);
        QCOMPARE(got.idCanal, made.idCanal);
        QCOMPARE(got.timeRec, made.timeRec);
        QCOMPARE(got.flagErr, made.flagErr);
        QCOMPARE(got.crc, made.crc);
        QCOMPARE(got.countAnaliz, made.countAnaliz);
        QCOMPARE(got.params.size(), made.params.size());
        for (int p = 0; p < got.params.size(); ++p) {
            QCOMPARE(got.params.at(p).idParam, made.params.at(p).first);
            // NaN never compares equal to itself, so NaN values are checked with isnan instead of
            // QCOMPARE.
            if (std::isnan(made.params.at(p).second)) {
                QVERIFY(std::isnan(got.params.at(p).valueReal));
                ++nans;
            } else {
                QCOMPARE(got.params.at(p).valueReal, made.params.at(p).second);
            }
        }
    }
    // Ensures nanEvery produced at least one NaN, so the isnan branch above was actually tested.
    QVERIFY(nans > 0);

    const Answer auditPage = ask(sim, pageRequest(4, 6));
    MbPelkPdu::RespGetArchAlarm audit;
    QCOMPARE(MbPelkPdu::fromPdu(&auditPage.pdu, &audit), QString());
    const SimArchives::Event &event = sim.archives.events.value(4).at(4); // id 7, after 6
    QCOMPARE(audit.records.first().id, event.id);
    QCOMPARE(audit.records.first().message, event.message);
    QCOMPARE(audit.records.first().idValue, event.idValue);
    QCOMPARE(audit.records.first().value, event.value);

    const Answer grafPage = ask(sim, pageRequest(6, 0));
    MbPelkPdu::RespGetArchGraf graf;
    QCOMPARE(MbPelkPdu::fromPdu(&grafPage.pdu, &graf), QString());
    // Compares the second header against the simulation's second chromatogram.
    const SimArchives::Graf &header = sim.archives.grafs.at(1);
    QCOMPARE(graf.records.at(1).type, header.type);
    QCOMPARE(graf.records.at(1).comment, header.comment);
    QCOMPARE(graf.records.at(1).dataSize, header.data.size());
}

void TestSimArchives::verificationPage()
{
    SimInstrument sim;
    SimArchives::Plan plan;
    plan.count = 3;
    SimArchives::fill(sim, plan);
    const Answer answer = ask(sim, pageRequest(8, 0));
    QVERIFY(!answer.exception);
    // Laid out as an analysis page: head of 16 bytes, type 8, three records.
    QCOMPARE(int(quint8(answer.pdu.payload.at(9))), 8);
    QCOMPARE(int(quint8(answer.pdu.payload.at(10))), 3);
    // Checks the exact payload size, so a type 8 page has no extra or missing bytes beyond the
    // analysis layout.
    QCOMPARE(answer.pdu.payload.size(), 16 + 3 * (27 + 16 * plan.params));
}

void TestSimArchives::faults()
{
    SimInstrument sim;
    SimArchives::Plan plan;
    plan.count = 30;
    SimArchives::fill(sim, plan);

    // Only type 2 is refused. The type 1 request right after shows that a refusal applies per
    // type.
    sim.archives.refused = {2};
    QVERIFY(ask(sim, pageRequest(2, 0)).exception);
    QVERIFY(!ask(sim, pageRequest(1, 0)).exception);

    // Stuck: "more" with nothing after the requested id.
    sim.archives.stuck = {0};
    Page page = decode(ask(sim, pageRequest(0, 0)).pdu, 0);
    QCOMPARE(page.ids, QList<qint64>());
    QVERIFY(page.more);
    // After id 17 the stuck archive returns ids 8 to 17, none of them after 17, still with more
    // set. A reader that continues from the last id would ask for 17 again.
    page = decode(ask(sim, pageRequest(0, 17)).pdu, 0);
    QCOMPARE(page.ids, idRange(8, 17));
    QVERIFY(page.more);

    // The type 5 page decodes without error but reports type 1, so only a caller comparing
    // Page::type notices the mismatch.
    sim.archives.mislabelled = {{5, 1}};
    page = decode(ask(sim, pageRequest(5, 0)).pdu, 5);
    QCOMPARE(page.err, QString());
    QCOMPARE(page.type, 1);
}

void TestSimArchives::malformedRequests_data()
{
    QTest::addColumn<QByteArray>("payload");

    // The payload of a valid page request. left(17) being one byte short means a valid payload is
    // 18 bytes, with the type in byte 0.
    const QByteArray good = ModbusPelkPdu(pageRequest(0, 0)).payload;
    QTest::newRow("one byte short") << good.left(17);
    QTest::newRow("one byte long") << good + '\0';
    QByteArray type7 = good;
    // Type 7 is refused as a page request. chromatogramData reads it through ModbusBlob instead.
    type7[0] = 7;
    QTest::newRow("type 7 is a block") << type7;
    QByteArray type9 = good;
    type9[0] = 9;
    QTest::newRow("no type 9") << type9;
}

void TestSimArchives::malformedRequests()
{
    QFETCH(QByteArray, payload);
    SimInstrument sim;
    // fillDemo gives the archives records, so each exception follows from the request's shape
    // alone.
    sim.fillDemo();
    ModbusPelkPdu request;
    request.pelkCode = MbPelkPdu::GetArchData;
    request.payload = payload;
    request.initData();
    const Answer answer = ask(sim, QModbusRequest(request));
    QVERIFY(answer.exception);
}

void TestSimArchives::chromatogramData()
{
    SimInstrument sim;
    sim.recordsPerChunk = 100;
    SimArchives::Graf graf;
    graf.id = 42;
    // 250 bytes with 100 per chunk take three requests: 100, 100 and 50 bytes. The distinct last
    // byte shows whether the short final chunk is truncated or padded.
    graf.data = QByteArray(250, '\x5A');
    graf.data[249] = 'z';
    SimArchives::addGraf(sim, graf);
    SimBus bus(&sim);

    auto *blob = new ModbusBlob(MbPelkPdu::GetArchData, qint8(7), 42, 1);
    connect(blob, &ModbusBlob::sendRequest, &bus, &SimBus::sendRequest);
    connect(&bus, &SimBus::onResponse, blob, &ModbusBlob::onResponse);
    QByteArray block;
    QString err = "not loaded";
    // The handler owns data and deletes it after copying. A null data leaves block empty, so the
    // comparison below fails.
    connect(blob, &ModbusBlob::onLoaded, this, [&](qulonglong, QString e, QByteArray *data) {
        err = e;
        if (data)
            block = *data;
        delete data;
    });
    quint64 reqId = 0;
    // The checks come straight after load(), so the whole three-request chain runs to its end
    // inside this call through the bus fake.
    blob->load(&reqId);
    QCOMPARE(err, QString());
    QCOMPARE(block, graf.data);
    QCOMPARE(sim.countOf(MbPelkPdu::GetArchData, 7), 3);
    // Reading the chromatogram data of id 42 also leaves 42 as the last id recorded for the header
    // archive, type 6.
    QCOMPARE(sim.archives.lastIdOf(6), qint64(42));
}

QTEST_GUILESS_MAIN(TestSimArchives)
#include "tst_simarchives.moc"
