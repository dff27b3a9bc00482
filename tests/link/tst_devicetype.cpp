/*
 * Checks DeviceType::fromModel, which maps a model name to a kind number, through table rows.
 * Russian and Latin names map to the same kind, aliases take another kind's number, and unmatched
 * names give -1.
 */
#include "link/DeviceType.h"

#include <QtTest>

class TestDeviceType : public QObject
{
    Q_OBJECT

private slots:
    void fromModel_data();
    void fromModel();
};

void TestDeviceType::fromModel_data()
{
    QTest::addColumn<QString>("model");
    QTest::addColumn<int>("kind");

    QTest::newRow("Russian odorant name") << QString::fromUtf8("Люмо") << 0;
    QTest::newRow("Latin odorant name") << "Lumo" << 0;
    QTest::newRow("Kestrin") << "Kestrin" << 3;
    QTest::newRow("portable oxygen analyser, Russian")
        << QString::fromUtf8("Анализатор кислорода переносной") << 3;
    QTest::newRow("Tavel is Harlen") << "Tavel" << 6;
    QTest::newRow("Morvik is Pleko") << "Morvik" << 7;
    QTest::newRow("Fenrak is Vantor") << "Fenrak" << 11;
    // Matching is exact: a change in case or a trailing blank gives -1.
    QTest::newRow("lower case is unknown") << "kestrin" << -1;
    QTest::newRow("trailing blank is unknown") << "Lumo " << -1;
    QTest::newRow("Quendra is never detected") << "Quendra" << -1;
    QTest::newRow("empty") << QString() << -1;
}

void TestDeviceType::fromModel()
{
    QFETCH(QString, model);
    QFETCH(int, kind);
    QCOMPARE(DeviceType::fromModel(model), kind);
}

// Runs without an application object, since fromModel needs none.
QTEST_APPLESS_MAIN(TestDeviceType)
#include "tst_devicetype.moc"
