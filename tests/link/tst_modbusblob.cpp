#include "link/LeWriter.h"
#include "link/ModbusBlob.h"
#include "link/ModbusPelkPdu.h"
#include "link/Worker.h"
#include "tests/support/FakeModbusClient.h"
#include "tests/support/sim/SimBus.h"
#include "tests/support/sim/SimInstrument.h"

#include <QPointer>
#include <QtTest>

namespace {

// What an owner of a block read sees.
struct Owner
{
    quint64 reqId = 0;
    int loaded = 0;
    quint64 loadedId = 0;
    quint64 ownNumberAtLoad = 0;
    QString err;
    bool gotBlock = false;
    QByteArray block;
};

void watch(ModbusBlob *blob, Owner *owner)
{
    QObject::connect(blob, &ModbusBlob::onLoaded, [owner](qulonglong id, QString err, QByteArray *data) {
        ++owner->loaded;
        owner->loadedId = id;
        owner->ownNumberAtLoad = owner->reqId;
        owner->err = err;
        owner->gotBlock = data != nullptr;
        if (data)
            owner->block = *data;
        delete data;
    });
}

QByteArray records(int count, int size)
{
    QByteArray bytes;
    for (int i = 0; i < count * size; ++i)
        bytes.append(char(i * 7 + i / size));
    return bytes;
}

// An answer as the instrument frames it: the sub-code split off under code
// 9, echoed as the first payload byte under any other code.
ModbusPelkPdu answer(int pelkCode, int subCode, const QByteArray &payload)
{
    ModbusPelkPdu pdu;
    pdu.pelkCode = MbPelkPdu::RequestCode(pelkCode);
    pdu.SubCode = MbPelkPdu::SubRequestCode(subCode);
    pdu.payload = payload;
    pdu.initData();
    return ModbusPelkPdu(QModbusResponse(pdu)); // taken apart as received
}

// A chunk answer: its head, then the records.
ModbusPelkPdu chunkAnswer(int chunk, quint32 total, quint32 count, bool more, const QByteArray &recs,
                          int pelkCode = 9, int subCode = 1, qint64 blobId = 0)
{
    LeWriter w;
    w.writeI64(blobId);
    w.writeI32(chunk);
    w.writeU32(total);
    w.writeU32(count);
    w.writeU8(more ? 1 : 0);
    w.writeBytes(recs);
    return answer(pelkCode, subCode, w.data());
}

// One chunk of a block that a test sends: its head fields and how many of
// the records it announces are really there.
struct Chunk
{
    quint32 total;
    quint32 count;
    bool more;
    int present;
};

// Drives a block reader by hand: numbers its requests and keeps their headers.
struct HandBus
{
    quint64 counter = 100;
    QList<QByteArray> headers;

    // A block read of an owner on this bus, started.
    ModbusBlob *start(Owner *owner, MbPelkPdu::RequestCode code, qint8 subCode, qint64 blobId, unsigned recordSize)
    {
        auto *blob = new ModbusBlob(code, subCode, blobId, recordSize);
        attach(blob);
        watch(blob, owner);
        blob->load(&owner->reqId);
        return blob;
    }

    void attach(ModbusBlob *blob)
    {
        QObject::connect(blob, &ModbusBlob::sendRequest, [this](QModbusRequest request, quint64 *pReqId) {
            *pReqId = ++counter;
            headers << ModbusPelkPdu(request).payload;
        });
    }
};

// A block read on the program's own worker over a fake client: each request
// waits in the client's queue until the test answers or fails it.
struct WorkerRig
{
    FakeModbusClient client;
    Worker worker;
    Owner owner;
    QPointer<ModbusBlob> blob;
    QList<QByteArray> headers; // of every request the reader sent, left or not
    QString workerErr;         // what the worker said last

    WorkerRig(MbPelkPdu::RequestCode code, qint8 subCode, qint64 blobId, unsigned recordSize)
        : blob(new ModbusBlob(code, subCode, blobId, recordSize))
    {
        client.connectDevice();
        worker.init(&client, 1);
        QObject::connect(blob, &ModbusBlob::sendRequest,
                         [this](QModbusRequest request, quint64 *) { headers << ModbusPelkPdu(request).payload; });
        QObject::connect(blob, &ModbusBlob::sendRequest, &worker, &Worker::sendRequest);
        QObject::connect(&worker, &Worker::onResponse,
                         [this](qulonglong, QString err, ModbusPelkPdu *) { workerErr = err; });
        QObject::connect(&worker, &Worker::onResponse, blob, &ModbusBlob::onResponse);
        watch(blob, &owner);
    }
    ~WorkerRig() { delete blob.data(); }
    WorkerRig(const WorkerRig &) = delete;
    WorkerRig &operator=(const WorkerRig &) = delete;

    void load() { blob->load(&owner.reqId); }
    // Answers the request that went out last with a PDU: function code, data.
    void answer(const QByteArray &pdu) { client.answerBytes(client.queue.size() - 1, pdu); }
};

// A PDU as it travels: function code, then data.
QByteArray raw(const ModbusPelkPdu &pdu)
{
    return char(pdu.functionCode()) + pdu.data();
}

} // namespace

Q_DECLARE_METATYPE(QVector<Chunk>)

class TestModbusBlob : public QObject
{
    Q_OBJECT

private slots:
    void readsWholeBlock_data();
    void readsWholeBlock();
    void chunkHeaders();
    void shortChunkIsAnError_data();
    void shortChunkIsAnError();
    void answerToAnotherRequestIsAskedAgain_data() { answersToOtherRequests(); }
    void answerToAnotherRequestIsAskedAgain();
    void answersToOtherRequestsEndTheRead_data() { answersToOtherRequests(); }
    void answersToOtherRequestsEndTheRead();
    void otherErrorsEndTheRead_data();
    void otherErrorsEndTheRead();
    void moreWithoutRecordsIsAnError();
    void blockOfAnotherSizeIsAnError_data();
    void blockOfAnotherSizeIsAnError();
    void implausibleTotal();
    void endlessMoreIsCapped();
    void otherNumbersIgnored();
    void loadTwice();

private:
    static void answersToOtherRequests();
};

void TestModbusBlob::readsWholeBlock_data()
{
    QTest::addColumn<int>("code");
    QTest::addColumn<int>("subCode");
    QTest::addColumn<int>("recordSize");
    QTest::addColumn<int>("count");
    QTest::addColumn<int>("perChunk");
    QTest::addColumn<int>("chunks");

    QTest::newRow("modes: 150 of 69 bytes") << 9 << 1 << 69 << 150 << 14 << 11;
    QTest::newRow("options: 28 of 77 bytes") << 9 << 21 << 77 << 28 << 14 << 2;
    QTest::newRow("one chunk") << 9 << 1 << 69 << 3 << 14 << 1;
    QTest::newRow("empty block") << 9 << 1 << 69 << 0 << 14 << 1;
    QTest::newRow("chromatogram: echoed sub-code") << 6 << 7 << 1 << 2500 << 900 << 3;
}

void TestModbusBlob::readsWholeBlock()
{
    QFETCH(int, code);
    QFETCH(int, subCode);
    QFETCH(int, recordSize);
    QFETCH(int, count);
    QFETCH(int, perChunk);
    QFETCH(int, chunks);

    for (bool deferred : {false, true}) {
        SimInstrument instrument;
        instrument.recordsPerChunk = perChunk;
        const QByteArray data = records(count, recordSize);
        instrument.setBlock(MbPelkPdu::RequestCode(code), qint8(subCode), 77, {quint32(recordSize), data});
        SimBus bus(&instrument);
        bus.deferred = deferred;

        Owner owner;
        QPointer<ModbusBlob> blob = new ModbusBlob(MbPelkPdu::RequestCode(code), qint8(subCode), 77, recordSize);
        bus.attach(blob.data());
        watch(blob, &owner);
        blob->load(&owner.reqId);

        QTRY_COMPARE(owner.loaded, 1);
        QCOMPARE(owner.err, QString());
        QVERIFY(owner.gotBlock);
        QCOMPARE(owner.block, data);
        QCOMPARE(owner.loadedId, quint64(1));
        QCOMPARE(owner.ownNumberAtLoad, quint64(1));
        QCOMPARE(instrument.requests.size(), chunks);
        QTRY_VERIFY(blob.isNull());
    }
}

void TestModbusBlob::chunkHeaders()
{
    HandBus bus;
    Owner owner;
    auto *blob = bus.start(&owner, MbPelkPdu::SubRequest, qint8(MbPelkPdu::GetOptions), -1, 77);
    QCOMPARE(owner.reqId, quint64(101));
    ModbusPelkPdu first = chunkAnswer(0, 3, 2, true, records(2, 77), 9, 21, -1);
    blob->onResponse(101, QString(), &first);
    ModbusPelkPdu second = chunkAnswer(1, 3, 1, false, records(1, 77), 9, 21, -1);
    blob->onResponse(102, QString(), &second);

    // Block id -1 and chunk numbers 0, 1 counted by the reader itself.
    QCOMPARE(bus.headers, (QList<QByteArray>{QByteArray::fromHex("ffffffffffffffff00000000"),
                                             QByteArray::fromHex("ffffffffffffffff01000000")}));
    QCOMPARE(owner.loaded, 1);
    QCOMPARE(owner.loadedId, quint64(101));
    QCOMPARE(owner.block.size(), 3 * 77);
}

void TestModbusBlob::shortChunkIsAnError_data()
{
    QTest::addColumn<int>("code");
    QTest::addColumn<int>("subCode");
    QTest::addColumn<int>("size"); // of the chunk head that arrives

    QTest::newRow("modes: no head") << 9 << 1 << 0;
    QTest::newRow("options: 20 bytes") << 9 << 21 << 20;
    QTest::newRow("options: block id and chunk number only") << 9 << 21 << 12;
    QTest::newRow("chromatogram: 20 bytes after the sub-code") << 6 << 7 << 20;
    QTest::newRow("chromatogram: the sub-code only") << 6 << 7 << 0;
}

void TestModbusBlob::shortChunkIsAnError()
{
    QFETCH(int, code);
    QFETCH(int, subCode);
    QFETCH(int, size);
    HandBus bus;
    Owner owner;
    auto *blob = bus.start(&owner, MbPelkPdu::RequestCode(code), qint8(subCode), 0, 69);
    // The answer of the read's own code and sub-code: only its length is wrong.
    const ModbusPelkPdu whole = chunkAnswer(0, 1, 1, false, records(1, 69), code, subCode);
    ModbusPelkPdu pdu = answer(code, subCode, whole.payload.mid(code == 9 ? 0 : 1, size));
    blob->onResponse(owner.reqId, QString(), &pdu);
    QCOMPARE(owner.loaded, 1);
    QCOMPARE(owner.err, QString::fromUtf8("Ошибка чтения блока: ответ короче заголовка (%1 байт).").arg(size));
    QVERIFY(!owner.gotBlock);
}

namespace {

// A block of 6 records in chunks of 2, of block 77 of a reader's kind.
constexpr qint64 AnswersBlob = 77;
constexpr int AnswersRecords = 6;
constexpr int AnswersPerChunk = 2;

// Chunk `chunk` of that block as the instrument would send it, under the
// given code, sub-code and block id.
ModbusPelkPdu blockChunk(int chunk, int pelkCode, int subCode, qint64 blobId = AnswersBlob)
{
    const QByteArray all = records(AnswersRecords, 3);
    const int first = chunk * AnswersPerChunk;
    const int count = qBound(0, AnswersRecords - first, AnswersPerChunk);
    return chunkAnswer(chunk, AnswersRecords, quint32(count), first + count < AnswersRecords,
                       all.mid(first * 3, count * 3), pelkCode, subCode, blobId);
}

} // namespace

// Answers to other requests that a block read meets on the worker: those
// the worker tells by their function code, request code or code-9 sub-code,
// and those the block reader tells by the block id, chunk number or echoed
// sub-code, alone and mixed.
void TestModbusBlob::answersToOtherRequests()
{
    QTest::addColumn<int>("code");
    QTest::addColumn<int>("subCode");
    QTest::addColumn<int>("at");                     // the chunk asked for when they come
    QTest::addColumn<QList<QByteArray>>("foreign"); // PDUs, in order

    using Pdus = QList<QByteArray>;
    const QByteArray registers = QByteArray::fromHex("03020001"); // a holding-register read's
    const QByteArray liveValues = QByteArray::fromHex("41060004AA");
    QTest::newRow("modes, another function code") << 9 << 1 << 1 << Pdus{registers};
    QTest::newRow("modes, another request code") << 9 << 1 << 2 << Pdus{liveValues};
    QTest::newRow("modes, an options chunk: another sub-code") << 9 << 1 << 0 << Pdus{raw(blockChunk(0, 9, 21))};
    QTest::newRow("chromatogram, another function code") << 6 << 7 << 2 << Pdus{registers};
    QTest::newRow("chromatogram, a modes chunk: another request code")
        << 6 << 7 << 0 << Pdus{raw(blockChunk(0, 9, 1))};

    QTest::newRow("modes, another block id") << 9 << 1 << 1 << Pdus{raw(blockChunk(1, 9, 1, 78))};
    QTest::newRow("modes, an earlier chunk") << 9 << 1 << 1 << Pdus{raw(blockChunk(0, 9, 1))};
    QTest::newRow("modes, a later chunk") << 9 << 1 << 1 << Pdus{raw(blockChunk(2, 9, 1))};
    QTest::newRow("chromatogram, another echoed sub-code") << 6 << 7 << 0 << Pdus{raw(blockChunk(0, 6, 8))};
    QTest::newRow("chromatogram, another block id") << 6 << 7 << 2 << Pdus{raw(blockChunk(2, 6, 7, 76))};
    QTest::newRow("chromatogram, the chunk before") << 6 << 7 << 2 << Pdus{raw(blockChunk(1, 6, 7))};
    QTest::newRow("chromatogram, no payload") << 6 << 7 << 1 << Pdus{raw(answer(6, -1, QByteArray()))};

    QTest::newRow("modes, another request code, then a later chunk")
        << 9 << 1 << 1 << Pdus{liveValues, raw(blockChunk(2, 9, 1))};
    QTest::newRow("chromatogram, the chunk before, then another function code")
        << 6 << 7 << 1 << Pdus{raw(blockChunk(0, 6, 7)), registers};
}

// An answer that is not to the chunk asked for is not read, whichever layer
// tells: the same chunk is asked again, and the block holds each record once.
void TestModbusBlob::answerToAnotherRequestIsAskedAgain()
{
    QFETCH(int, code);
    QFETCH(int, subCode);
    QFETCH(int, at);
    QFETCH(QList<QByteArray>, foreign);
    QVERIFY(foreign.size() < ModbusBlob::MaxChunkCopies);

    WorkerRig rig(MbPelkPdu::RequestCode(code), qint8(subCode), AnswersBlob, 3);
    rig.load();
    const quint64 first = rig.owner.reqId;
    for (int chunk = 0; chunk * AnswersPerChunk < AnswersRecords; ++chunk) {
        const QByteArray header = rig.headers.last();
        if (chunk == at) {
            for (const QByteArray &pdu : qAsConst(foreign)) {
                const int asked = rig.headers.size();
                rig.answer(pdu);
                QCOMPARE(rig.owner.loaded, 0);
                QCOMPARE(rig.headers.size(), asked + 1);
                QCOMPARE(rig.headers.last(), header);
            }
        }
        rig.answer(raw(blockChunk(chunk, code, subCode)));
    }
    QCOMPARE(rig.owner.loaded, 1);
    QCOMPARE(rig.owner.err, QString());
    QCOMPARE(rig.owner.loadedId, first);
    QCOMPARE(rig.owner.block, records(AnswersRecords, 3));
    QCOMPARE(rig.headers.size(), AnswersRecords / AnswersPerChunk + foreign.size());
}

// Answers to other requests, again and again, of either kind: the read ends
// with an error after a few copies of the chunk, and hands over nothing.
void TestModbusBlob::answersToOtherRequestsEndTheRead()
{
    QFETCH(int, code);
    QFETCH(int, subCode);
    QFETCH(int, at);
    QFETCH(QList<QByteArray>, foreign);

    WorkerRig rig(MbPelkPdu::RequestCode(code), qint8(subCode), AnswersBlob, 3);
    rig.load();
    const quint64 first = rig.owner.reqId;
    for (int chunk = 0; chunk < at; ++chunk)
        rig.answer(raw(blockChunk(chunk, code, subCode)));
    const QByteArray header = rig.headers.last();
    for (int copy = 0; copy < ModbusBlob::MaxChunkCopies; ++copy) {
        QCOMPARE(rig.owner.loaded, 0);
        rig.answer(foreign.at(copy % foreign.size()));
    }
    QCOMPARE(rig.owner.loaded, 1);
    QCOMPARE(rig.owner.loadedId, first);
    QCOMPARE(rig.owner.err, QString::fromUtf8("Ошибка чтения блока: на запросы фрагмента %1 блока 77 пришли ответы на "
                                              "другие запросы.")
                                .arg(at));
    QVERIFY(!rig.owner.gotBlock);
    QCOMPARE(rig.headers.size(), at + ModbusBlob::MaxChunkCopies);
    QCOMPARE(rig.headers.mid(at), QList<QByteArray>() << header << header << header);
    QTRY_VERIFY(rig.blob.isNull());
}

void TestModbusBlob::otherErrorsEndTheRead_data()
{
    QTest::addColumn<int>("at");         // the chunk that meets it
    QTest::addColumn<int>("error");      // the client's; -1: the request never leaves
    QTest::addColumn<QByteArray>("pdu"); // the exception answer, hex

    QTest::newRow("time-out, first chunk") << 0 << int(QModbusDevice::TimeoutError) << QByteArray();
    QTest::newRow("time-out midway") << 2 << int(QModbusDevice::TimeoutError) << QByteArray();
    QTest::newRow("no access") << 0 << int(QModbusDevice::ProtocolError) << QByteArray("c102");
    QTest::newRow("device failure midway") << 1 << int(QModbusDevice::ProtocolError) << QByteArray("c104");
    QTest::newRow("lost link midway") << 1 << int(QModbusDevice::ReplyAbortedError) << QByteArray();
    QTest::newRow("never sent, first chunk") << 0 << -1 << QByteArray();
    QTest::newRow("never sent midway") << 1 << -1 << QByteArray();
}

// Any other error ends the read at once with the worker's text; one within
// the first send reaches an owner that holds its number already.
void TestModbusBlob::otherErrorsEndTheRead()
{
    QFETCH(int, at);
    QFETCH(int, error);
    QFETCH(QByteArray, pdu);

    WorkerRig rig(MbPelkPdu::SubRequest, qint8(MbPelkPdu::GetRegimes), AnswersBlob, 3);
    // A client that is gone refuses the next request.
    const auto cutIfNeverSent = [&] {
        if (error < 0)
            rig.client.disconnectDevice();
    };
    if (at == 0)
        cutIfNeverSent();
    rig.load();
    const quint64 first = rig.owner.reqId;
    for (int chunk = 0; chunk < at; ++chunk) {
        if (chunk + 1 == at)
            cutIfNeverSent();
        rig.answer(raw(blockChunk(chunk, 9, 1)));
    }
    if (!pdu.isEmpty())
        rig.answer(QByteArray::fromHex(pdu));
    else if (error >= 0)
        rig.client.fail(rig.client.queue.size() - 1, QModbusDevice::Error(error), QStringLiteral("Link fault."));

    QCOMPARE(rig.owner.loaded, 1);
    QVERIFY(first != 0);
    QCOMPARE(rig.owner.loadedId, first);
    QCOMPARE(rig.owner.ownNumberAtLoad, first);
    QVERIFY(!rig.workerErr.isEmpty());
    QCOMPARE(rig.owner.err, rig.workerErr);
    QVERIFY(!rig.owner.gotBlock);
    QCOMPARE(rig.headers.size(), at + 1);
}

void TestModbusBlob::moreWithoutRecordsIsAnError()
{
    HandBus bus;
    Owner owner;
    auto *blob = bus.start(&owner, MbPelkPdu::SubRequest, qint8(MbPelkPdu::GetRegimes), 0, 69);
    ModbusPelkPdu first = chunkAnswer(0, 30, 14, true, records(14, 69));
    blob->onResponse(101, QString(), &first);
    // "More" still set, but no records: the block cannot be whole.
    ModbusPelkPdu empty = chunkAnswer(1, 30, 0, true, QByteArray());
    blob->onResponse(102, QString(), &empty);
    QCOMPARE(owner.loaded, 1);
    QCOMPARE(owner.loadedId, quint64(101));
    QVERIFY(!owner.err.isEmpty());
    QVERIFY(!owner.gotBlock);
    QCOMPARE(bus.headers.size(), 2);
}

void TestModbusBlob::blockOfAnotherSizeIsAnError_data()
{
    QTest::addColumn<QVector<Chunk>>("chunks");
    QTest::addColumn<int>("asked");

    QTest::newRow("chunk shorter than its count") << QVector<Chunk>{{5, 5, false, 2}} << 1;
    QTest::newRow("count below the total, no more") << QVector<Chunk>{{3, 2, false, 2}} << 1;
    QTest::newRow("last chunk ends early") << QVector<Chunk>{{30, 14, true, 14}, {30, 10, false, 10}} << 2;
    QTest::newRow("chunk cut short midway") << QVector<Chunk>{{30, 14, true, 14}, {30, 14, true, 3}} << 2;
    QTest::newRow("more records than announced") << QVector<Chunk>{{3, 2, true, 2}, {3, 2, false, 2}} << 2;
    QTest::newRow("announced size passed while more follow")
        << QVector<Chunk>{{3, 2, true, 2}, {3, 2, true, 2}, {3, 2, false, 2}} << 2;
}

void TestModbusBlob::blockOfAnotherSizeIsAnError()
{
    QFETCH(QVector<Chunk>, chunks);
    QFETCH(int, asked);

    HandBus bus;
    Owner owner;
    auto *blob = bus.start(&owner, MbPelkPdu::SubRequest, qint8(MbPelkPdu::GetRegimes), 0, 69);
    for (int i = 0; i < chunks.size() && owner.loaded == 0; ++i) {
        const Chunk &c = chunks.at(i);
        ModbusPelkPdu pdu = chunkAnswer(i, c.total, c.count, c.more, records(c.present, 69));
        blob->onResponse(bus.counter, QString(), &pdu);
    }
    QCOMPARE(owner.loaded, 1);
    QVERIFY(!owner.err.isEmpty());
    QVERIFY(!owner.gotBlock);
    QCOMPARE(bus.headers.size(), asked);
}

void TestModbusBlob::implausibleTotal()
{
    HandBus bus;
    Owner owner;
    auto *blob = bus.start(&owner, MbPelkPdu::SubRequest, qint8(MbPelkPdu::GetRegimes), 0, 69);
    ModbusPelkPdu first = chunkAnswer(0, 0xFFFFFFFFu, 1, true, records(1, 69));
    blob->onResponse(101, QString(), &first);
    QCOMPARE(owner.loaded, 1);
    QVERIFY(!owner.err.isEmpty());
    QVERIFY(!owner.gotBlock);
    QCOMPARE(bus.headers.size(), 1);
}

void TestModbusBlob::endlessMoreIsCapped()
{
    HandBus bus;
    Owner owner;
    auto *blob = bus.start(&owner, MbPelkPdu::GetArchData, qint8(7), 5, 1);
    const QByteArray kilobyte = records(1000, 1);
    for (int chunk = 0; owner.loaded == 0 && chunk < 20000; ++chunk) {
        ModbusPelkPdu pdu = chunkAnswer(chunk, 1000, 1000, true, kilobyte, 6, 7, 5);
        blob->onResponse(bus.counter, QString(), &pdu);
    }
    QCOMPARE(owner.loaded, 1);
    QVERIFY(!owner.err.isEmpty());
    QVERIFY(!owner.gotBlock);
    QVERIFY(bus.headers.size() <= ModbusBlob::MaxBlockSize / 1000 + 1);
}

void TestModbusBlob::otherNumbersIgnored()
{
    HandBus bus;
    Owner owner;
    auto *blob = bus.start(&owner, MbPelkPdu::SubRequest, qint8(MbPelkPdu::GetRegimes), 0, 69);
    ModbusPelkPdu pdu = chunkAnswer(0, 1, 1, false, records(1, 69));
    blob->onResponse(100, QString(), &pdu);
    blob->onResponse(0, QString(), &pdu);
    blob->onResponse(102, "other", nullptr);
    QCOMPARE(owner.loaded, 0);
    blob->onResponse(101, QString(), &pdu);
    QCOMPARE(owner.loaded, 1);
}

void TestModbusBlob::loadTwice()
{
    HandBus bus;
    Owner owner;
    QPointer<ModbusBlob> blob = bus.start(&owner, MbPelkPdu::SubRequest, qint8(MbPelkPdu::GetRegimes), 0, 69);
    quint64 second = 0;
    blob->load(&second);
    QCOMPARE(owner.loaded, 1);
    QCOMPARE(owner.loadedId, quint64(0));
    QCOMPARE(owner.err, QString::fromUtf8("Ошибка инициализации запроса BLOB: pBlobData != nullptr!"));
    QTRY_VERIFY(blob.isNull());
}

QTEST_GUILESS_MAIN(TestModbusBlob)
#include "tst_modbusblob.moc"
