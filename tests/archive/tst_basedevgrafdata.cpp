// Which chromatogram's data is fetched next: lastIds[ArchGrafData] after
// header pages, stored data and restarts, and what a data block must hold.
#include "ArchiveTestSupport.h"

#include "archive/BaseDev.h"

#include <QtTest>

#include <memory>

using Ids = QVector<qint64>;
// Ids holds the header ids of one grafPage; downloadWalk_data passes a list of these, one per
// page, as a column value.
Q_DECLARE_METATYPE(Ids)

class TestBaseDevGrafData : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void downloadWalk_data();
    void downloadWalk();
    void afterRestart_data();
    void afterRestart();
    void badBlocks_data();
    void badBlocks();
    void chromatogramWithoutData();
    void passedOverUntilRestart();

private:
    // What the downloader does: fetch lastIds[ArchGrafData] + 1 while it is
    // below lastIds[ArchGraf]; returns the ids fetched.
    QVector<quint64> fetchAll();
    std::unique_ptr<WorkDir> m_dir;
    std::unique_ptr<BaseDev> m_base;
};

void TestBaseDevGrafData::init()
{
    m_dir = std::make_unique<WorkDir>();
    QVERIFY(m_dir->isValid());
    setIdentification();
    m_base = std::make_unique<BaseDev>(nullptr);
}

// m_base goes first because it holds the default connection's database handle, and dropping a
// connection that is still in use makes Qt warn; the work directory is removed last, after nothing
// has the archive file open.
void TestBaseDevGrafData::cleanup()
{
    m_base.reset();
    dropDefaultConnection();
    m_dir.reset();
}

QVector<quint64> TestBaseDevGrafData::fetchAll()
{
    // fetched keeps the ids in the order they were asked for, so a test can check both which ids
    // were fetched and their order.
    QVector<quint64> fetched;
    // The cap of 100 ends the walk if lastIds[ArchGrafData] ever stops advancing, so a bad step
    // fails the comparison instead of hanging the test.
    while (m_base->lastIds[ArchGrafData] < m_base->lastIds[ArchGraf] && fetched.size() < 100) {
        const quint64 id = m_base->lastIds[ArchGrafData] + 1;
        // Each byte of the block is the id cut to a char, so a stored block can be matched to its
        // id; id 5 gives sixteen 0x05 bytes, and 2^63 gives sixteen zero bytes.
        QByteArray block(16, char(id));
        const QString err = m_base->addGrafData(id, &block);
        // On an error the failing id is left out of the result and the walk stops, so the caller's
        // comparison shows how far it got.
        if (!err.isEmpty()) {
            qWarning() << err;
            break;
        }
        fetched.append(id);
    }
    return fetched;
}

void TestBaseDevGrafData::downloadWalk_data()
{
    // pages are stored one at a time through toArch, firstAsked is the first id the walk must ask
    // for once all pages are in, and fetched lists every id it must ask for.
    QTest::addColumn<QVector<Ids>>("pages");
    QTest::addColumn<quint64>("firstAsked");
    QTest::addColumn<QVector<quint64>>("fetched");

    QTest::newRow("contiguous") << QVector<Ids>{{1, 2, 3}} << quint64(1) << QVector<quint64>{1, 2, 3};
    // The walk skips the gaps: after 1 is stored, lastIds[ArchGrafData] must be 4, so the next id
    // asked for is 5, and after 9 it must be 19, so 20 comes next.
    QTest::newRow("ids with gaps") << QVector<Ids>{{1, 5, 9}, {20}} << quint64(1) << QVector<quint64>{1, 5, 9, 20};
    // All header pages come before any data is fetched.
    QTest::newRow("first page's chromatograms") << QVector<Ids>{{1, 2}, {3, 4}} << quint64(1)
                                                << QVector<quint64>{1, 2, 3, 4};
    QTest::newRow("first id above one") << QVector<Ids>{{12, 13}} << quint64(12) << QVector<quint64>{12, 13};
    // Id 0 is never asked for, because the walk starts at lastIds[ArchGrafData] + 1 and that is at
    // least 1.
    QTest::newRow("minimum id 0") << QVector<Ids>{{0, 1, 2}} << quint64(1) << QVector<quint64>{1, 2};
    // With only id 0, lastIds[ArchGraf] stays 0, so the loop never runs and nothing is fetched.
    QTest::newRow("only id 0") << QVector<Ids>{{0}} << quint64(1) << QVector<quint64>{};
    // Ids of 2^63 and above go into the test pages as negative qint64 values but must still be
    // ordered as unsigned: the first id asked for is 2^63, so lastIds[ArchGrafData] is 2^63 - 1
    // before the walk.
    QTest::newRow("ids at 2^63")
        << QVector<Ids>{{qint64(0x8000000000000000ULL), qint64(0x8000000000000002ULL)}}
        << quint64(0x8000000000000000ULL) << QVector<quint64>{0x8000000000000000ULL, 0x8000000000000002ULL};
    QTest::newRow("below and above 2^63") << QVector<Ids>{{7}, {qint64(0x8000000000000000ULL)}} << quint64(7)
                                          << QVector<quint64>{7, 0x8000000000000000ULL};
}

void TestBaseDevGrafData::downloadWalk()
{
    QFETCH(QVector<Ids>, pages);
    QFETCH(quint64, firstAsked);
    QFETCH(QVector<quint64>, fetched);

    for (const Ids &ids : pages)
        QCOMPARE(m_base->toArch(grafPage(ids), true), QString());
    // firstAsked is checked only for rows that fetch something.
    if (!fetched.isEmpty())
        QCOMPARE(m_base->lastIds[ArchGrafData] + 1, firstAsked);
    QCOMPARE(fetchAll(), fetched);
    // Once the walk ends, the data id has caught up with the highest header id.
    QCOMPARE(m_base->lastIds[ArchGrafData], m_base->lastIds[ArchGraf]);
    for (quint64 id : fetched)
        QCOMPARE(valueOf(QStringLiteral("SELECT data FROM grafarch WHERE id = %1").arg(qint64(id))).toByteArray(),
                 QByteArray(16, char(id)));

    // Headers of a later page are fetched in turn, nothing stored is asked again.
    const qint64 later = qint64(m_base->lastIds[ArchGraf] + 3);
    // later leaves two unused ids after the last header; in the contiguous row the last id is 3,
    // later is 6, and the walk must go straight to 6.
    QCOMPARE(m_base->toArch(grafPage({later}), true), QString());
    QCOMPARE(fetchAll(), QVector<quint64>{quint64(later)});
}

void TestBaseDevGrafData::afterRestart_data()
{
    // headers are stored as one page, withData lists the ids that get a block, and grafData is the
    // data id a new BaseDev must load.
    QTest::addColumn<Ids>("headers");
    QTest::addColumn<Ids>("withData");
    QTest::addColumn<quint64>("grafData");

    QTest::newRow("nothing stored") << Ids{} << Ids{} << quint64(0);
    QTest::newRow("no data yet") << Ids{1, 2, 3} << Ids{} << quint64(0);
    // The loaded id is the last one before the first header with no data: 10 and 11 have blocks
    // and 12 does not, so 11.
    QTest::newRow("data missing from 12 on") << Ids{10, 11, 12, 13} << Ids{10, 11} << quint64(11);
    // The hole at 3 sets the value to 2, even though 4 has its block.
    QTest::newRow("a hole in the middle") << Ids{1, 2, 3, 4} << Ids{1, 2, 4} << quint64(2);
    QTest::newRow("every header has its data") << Ids{1, 2, 3} << Ids{1, 2, 3} << quint64(3);
}

void TestBaseDevGrafData::afterRestart()
{
    QFETCH(Ids, headers);
    QFETCH(Ids, withData);
    QFETCH(quint64, grafData);

    if (!headers.isEmpty())
        QCOMPARE(m_base->toArch(grafPage(headers), true), QString());
    QByteArray block(16, 'd');
    for (qint64 id : withData)
        QCOMPARE(m_base->addGrafData(quint64(id), &block), QString());

    // The old BaseDev is destroyed before the new one is built, so the new object reads lastIds
    // only from what was stored in the file.
    m_base.reset();
    m_base = std::make_unique<BaseDev>(nullptr);
    // value() is used instead of operator[] so a missing key is not inserted and reads as 0.
    QCOMPARE(m_base->lastIds.value(ArchGrafData), grafData);
}

void TestBaseDevGrafData::badBlocks_data()
{
    QTest::addColumn<quint64>("id");
    QTest::addColumn<QByteArray>("block");
    QTest::addColumn<QString>("error");

    // The default grafPage header announces 16 bytes, so a shorter block is refused with the byte
    // counts in the message.
    QTest::newRow("empty") << quint64(1) << QByteArray() << "Неполные данные хроматограммы 1: 0 байт из 16";
    QTest::newRow("short") << quint64(1) << QByteArray(15, 'a') << "Неполные данные хроматограммы 1: 15 байт из 16";
    QTest::newRow("no header") << quint64(7) << QByteArray(16, 'a') << "Нет заголовка хроматограммы 7";
    QTest::newRow("whole") << quint64(1) << QByteArray(16, 'a') << "";
    // A block longer than 16 bytes is accepted, and all 17 bytes are stored, as badBlocks checks.
    QTest::newRow("longer") << quint64(1) << QByteArray(17, 'a') << "";
}

void TestBaseDevGrafData::badBlocks()
{
    QFETCH(quint64, id);
    QFETCH(QByteArray, block);
    QFETCH(QString, error);

    // Headers 1 and 2 exist, so id 7 has no header, and id 1 is the next id to be fetched.
    QCOMPARE(m_base->toArch(grafPage({1, 2}), true), QString());
    QCOMPARE(m_base->addGrafData(id, &block), error);
    if (error.isEmpty()) {
        QCOMPARE(m_base->lastIds[ArchGrafData], 1ULL);
        QCOMPARE(valueOf("SELECT data FROM grafarch WHERE id = 1").toByteArray(), block);
    } else {
        // A refused block must leave the data id at 0 and leave no data column filled in.
        QCOMPARE(m_base->lastIds[ArchGrafData], 0ULL);
        QCOMPARE(valueOf("SELECT COUNT(*) FROM grafarch WHERE data IS NOT NULL").toInt(), 0);
    }
}

void TestBaseDevGrafData::chromatogramWithoutData()
{
    // A header that announces no data must not hold up the ones after it.
    QCOMPARE(m_base->toArch(grafPage({1}, 0), true), QString());
    QCOMPARE(m_base->toArch(grafPage({2}), true), QString());
    QByteArray empty;
    QCOMPARE(m_base->addGrafData(1, &empty), QString());
    QCOMPARE(m_base->lastIds[ArchGrafData], 1ULL);
    // The empty block is stored as a zero-length non-NULL value, which is what marks it as stored
    // rather than missing.
    QCOMPARE(valueOf("SELECT data IS NOT NULL AND length(data) = 0 FROM grafarch WHERE id = 1").toInt(), 1);
    QCOMPARE(fetchAll(), QVector<quint64>{2});

    // After a restart the empty block still counts as stored.
    m_base.reset();
    m_base = std::make_unique<BaseDev>(nullptr);
    QCOMPARE(m_base->lastIds.value(ArchGrafData), 2ULL);
}

void TestBaseDevGrafData::passedOverUntilRestart()
{
    // Storing headers alone does not move the data id.
    QCOMPARE(m_base->toArch(grafPage({1, 2, 3, 4}), true), QString());
    QCOMPARE(m_base->lastIds[ArchGrafData], 0ULL);

    // Passing over 1 and then 3 leads to 2 and then to 4.
    QCOMPARE(m_base->passOverGrafData(1), QString());
    QCOMPARE(m_base->lastIds[ArchGrafData], 1ULL);
    QByteArray block(16, 'a');
    QCOMPARE(m_base->addGrafData(2, &block), QString());
    QCOMPARE(m_base->passOverGrafData(3), QString());
    QCOMPARE(m_base->lastIds[ArchGrafData], 3ULL);
    QCOMPARE(m_base->addGrafData(4, &block), QString());
    QCOMPARE(m_base->lastIds[ArchGrafData], 4ULL); // nothing left to fetch in this run
    // Headers stored later are fetched all the same.
    QCOMPARE(m_base->toArch(grafPage({5}), true), QString());
    // A new header does not move the data id; the next fetch asks for 5 because it is still below
    // lastIds[ArchGraf].
    QCOMPARE(m_base->lastIds[ArchGrafData], 4ULL);

    // The next start asks for the passed-over ones again.
    m_base.reset();
    m_base = std::make_unique<BaseDev>(nullptr);
    // On reload, 1 has no data, so the id goes back to 0.
    QCOMPARE(m_base->lastIds.value(ArchGrafData), 0ULL);
    // The walk asks for 1, then skips 2 because it is stored, asks for 3, skips 4 and asks for 5.
    QCOMPARE(fetchAll(), (QVector<quint64>{1, 3, 5}));
}

QTEST_MAIN(TestBaseDevGrafData)
#include "tst_basedevgrafdata.moc"
