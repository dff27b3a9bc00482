// The login dialog on its own: what it sends for the typed name and password,
// and which answers hand rights on.
#include "link/ModbusPelkPdu.h"
#include "tests/device/BoxCatcher.h"
#include "ui/DialogLogin.h"

#include <QLineEdit>
#include <QPushButton>
#include <QtTest>


class TestDialogLogin : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void requestPayload_data();
    void requestPayload();
    void answers_data();
    void answers();
    void onlyTheLatestPressCounts_data();
    void onlyTheLatestPressCounts();
    void cancelKeepsPendingLogin();
    void reInitClearsFields();
};

namespace {

// The dialog with a stand-in bus that numbers every request it is given.
struct LoginRig
{
    // Collects every message box the dialog raises; tests read its boxes list for icon, title,
    // text, buttons and parent.
    BoxCatcher boxes;
    DialogLogin dialog;
    QList<QModbusRequest> sent;
    QList<quint64> ids;
    QList<AccessRights> granted;
    // Ids start above zero, so the id 0 used in onlyTheLatestPressCounts was never handed out and
    // counts as an answer to nothing pending.
    quint64 nextId = 40;

    LoginRig()
    {
        // The dialog hands over a pointer to its own id slot and reads it once the emit returns. A
        // lambda with no context object runs as a direct call, so the id is written in time. Ids
        // grow by one from nextId, giving 41, 42 and so on.
        QObject::connect(&dialog, &DialogLogin::sendRequest, [this](QModbusRequest request, quint64 *pReqId) {
            sent.append(request);
            *pReqId = ++nextId;
            ids.append(nextId);
        });
        QObject::connect(&dialog, &DialogLogin::onNewAccess,
                         [this](AccessRights rights) { granted.append(rights); });
        // Fields start empty and no login is pending before a test types anything.
        dialog.reInit();
        dialog.show();
    }

    void type(const QString &name, const QString &password)
    {
        dialog.findChild<QLineEdit *>(QStringLiteral("lineEditName"))->setText(name);
        dialog.findChild<QLineEdit *>(QStringLiteral("lineEditPassword"))->setText(password);
    }

    // Looks the button up by object name; click() emits clicked at once, so any request is already
    // in sent when press returns.
    void press(const char *button) { dialog.findChild<QPushButton *>(QLatin1String(button))->click(); }

    void enter(const QString &name, const QString &password)
    {
        type(name, password);
        press("pushButtonEnter");
    }

    // An answer of the instrument to request `id`.
    void answer(quint64 id, const QByteArray &payload, quint8 pelkCode = MbPelkPdu::SubRequest)
    {
        ModbusPelkPdu pdu;
        pdu.pelkCode = MbPelkPdu::RequestCode(pelkCode);
        pdu.SubCode = MbPelkPdu::GetAccess;
        pdu.payload = payload;
        pdu.initData();
        // An empty error string marks the answer as a success carrying this PDU.
        dialog.onResponse(id, QString(), &pdu);
    }
};

// Lays the rights out little-endian, lowest byte first: 0x0102030405060708 becomes 08 07 06 05 04
// 03 02 01. The char cast keeps only the low eight bits of each shift.
QByteArray rightsBytes(quint64 rights)
{
    QByteArray bytes;
    for (int i = 0; i < 8; ++i)
        bytes.append(char(rights >> (8 * i)));
    return bytes;
}

} // namespace

void TestDialogLogin::initTestCase()
{
    // Makes AccessRights known to the meta-type system before any test emits it as a signal
    // argument.
    qRegisterMetaType<AccessRights>();
}

void TestDialogLogin::requestPayload_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("password");
    QTest::addColumn<QByteArray>("nameField");
    QTest::addColumn<QByteArray>("digest");

    // The expected digest for every row whose password is empty.
    const QByteArray emptyDigest = QByteArray::fromHex("d41d8cd98f00b204e9800998ecf8427e");
    const QByteArray sixty(60, 'a');
    // The name field is always 60 bytes, padded with zeros, even when nothing is typed.
    QTest::newRow("empty fields") << QString() << QString() << QByteArray(60, '\0') << emptyDigest;
    QTest::newRow("short name") << "engineer"
                                << "ksilon" << QByteArray("engineer") + QByteArray(52, '\0')
                                << QByteArray::fromHex("c6f6098044c3928ce7ec6bc331d3496b");
    QTest::newRow("60 characters fill the field") << QString::fromLatin1(sixty) << QString() << sixty << emptyDigest;
    // Only the first 60 characters are sent; the trailing "b" is dropped.
    QTest::newRow("61 characters are cut at 60") << QString::fromLatin1(sixty + "b") << QString() << sixty
                                                 << emptyDigest;
    // toLatin1 turns each of the four Cyrillic letters into '?', leaving 56 zero bytes of padding.
    QTest::newRow("letter outside Latin-1") << QString::fromUtf8("Иван") << QString() << QByteArray("????") + QByteArray(56, '\0')
                                            << emptyDigest;
    // "päss" is four Latin-1 bytes but five UTF-8 bytes; the digest must be over the Latin-1 form.
    QTest::newRow("password digested as Latin-1") << "a" << QString::fromUtf8("päss") << QByteArray("a") + QByteArray(59, '\0')
                                                  << QByteArray::fromHex("6d3c82fee0888c83203492f7d41b8233");
    // Leading and trailing spaces survive in both the name and the password.
    QTest::newRow("nothing trimmed") << " a " << " " << QByteArray(" a ") + QByteArray(57, '\0')
                                     << QByteArray::fromHex("7215ee9c7d9dc229d2921a40e899ec5f");
}

void TestDialogLogin::requestPayload()
{
    QFETCH(QString, name);
    QFETCH(QString, password);
    QFETCH(QByteArray, nameField);
    QFETCH(QByteArray, digest);

    LoginRig rig;
    rig.enter(name, password);
    QCOMPARE(rig.sent.size(), 1);
    const QModbusRequest request = rig.sent.first();
    QCOMPARE(int(request.functionCode()), 65);
    const QByteArray data = request.data();
    // Length (data size + 2), code 9, sub-code 0, then 60 + 16 bytes.
    QCOMPARE(data.size(), 4 + 76);
    // The length is little-endian and counts two more than the data: 80 + 2 = 82, sent as 0x52
    // 0x00.
    QCOMPARE(quint8(data.at(0)) | quint8(data.at(1)) << 8, data.size() + 2);
    QCOMPARE(quint8(data.at(2)), quint8(9));
    QCOMPARE(quint8(data.at(3)), quint8(0));
    QCOMPARE(data.mid(4, 60), nameField);
    // The digest fills bytes 64 to 79. The check below skips passwords of one character or less,
    // whose bytes could turn up in the frame by chance.
    QCOMPARE(data.mid(64), digest);
    // The password itself is nowhere in the frame.
    if (password.size() > 1)
        QVERIFY(!data.contains(password.toLatin1()));
    // Sending alone does not close the dialog; it waits for the answer.
    QVERIFY(rig.dialog.isVisible());
}

void TestDialogLogin::answers_data()
{
    QTest::addColumn<QString>("err");
    QTest::addColumn<QByteArray>("payload");
    QTest::addColumn<int>("pelkCode");
    QTest::addColumn<qint64>("rights"); // -1: none granted, a box shown

    QTest::newRow("options and control") << QString() << rightsBytes(0x12) << int(MbPelkPdu::SubRequest) << qint64(0x12);
    QTest::newRow("all eight bytes kept") << QString() << rightsBytes(0x0102030405060708ULL) << int(MbPelkPdu::SubRequest)
                                          << qint64(0x0102030405060708LL);
    // Bytes after the first eight are ignored.
    QTest::newRow("longer answer") << QString() << rightsBytes(0x10) + "xyz" << int(MbPelkPdu::SubRequest) << qint64(0x10);
    QTest::newRow("zero rights") << QString() << rightsBytes(0) << int(MbPelkPdu::SubRequest) << qint64(0);
    // Seven bytes are too few for the rights, so the answer is refused with a box.
    QTest::newRow("short answer") << QString() << QByteArray(7, '\xFF') << int(MbPelkPdu::SubRequest) << qint64(-1);
    QTest::newRow("empty answer") << QString() << QByteArray() << int(MbPelkPdu::SubRequest) << qint64(-1);
    QTest::newRow("other request code") << QString() << rightsBytes(0xFF) << int(MbPelkPdu::GetSettings) << qint64(-1);
    // A transport error reaches the dialog as text with a null PDU and is shown verbatim.
    QTest::newRow("refused") << QStringLiteral("refused. Нет доступа.") << QByteArray() << int(MbPelkPdu::SubRequest)
                             << qint64(-1);
}

void TestDialogLogin::answers()
{
    QFETCH(QString, err);
    QFETCH(QByteArray, payload);
    QFETCH(int, pelkCode);
    QFETCH(qint64, rights);

    LoginRig rig;
    rig.enter(QStringLiteral("engineer"), QStringLiteral("ksilon"));
    if (err.isEmpty())
        rig.answer(rig.ids.last(), payload, quint8(pelkCode));
    else
        rig.dialog.onResponse(rig.ids.last(), err, nullptr);

    if (rights >= 0) {
        // Exactly one grant, carrying all eight bytes.
        QCOMPARE(rig.granted, QList<AccessRights>{AccessRights(quint64(rights))});
        QVERIFY(rig.boxes.boxes.isEmpty());
        // A granted login hides the dialog.
        QVERIFY(!rig.dialog.isVisible());
        return;
    }
    QVERIFY(rig.granted.isEmpty());
    QCOMPARE(rig.boxes.boxes.size(), 1);
    const BoxCatcher::Box box = rig.boxes.boxes.first();
    QCOMPARE(box.icon, QMessageBox::Critical);
    QCOMPARE(box.title, QStringLiteral("Ошибка запроса прав доступа!"));
    QCOMPARE(box.buttons, QMessageBox::StandardButtons(QMessageBox::Ok));
    // The box belongs to the dialog, not to the top level.
    QCOMPARE(box.parent, &rig.dialog);
    // Without a transport error the dialog must supply its own non-empty text.
    if (!err.isEmpty())
        QCOMPARE(box.text, err);
    else
        QVERIFY(!box.text.isEmpty());
    // The dialog stays open for another try.
    QVERIFY(rig.dialog.isVisible());
}

void TestDialogLogin::onlyTheLatestPressCounts_data()
{
    QTest::addColumn<bool>("latestFirst"); // the answers come back in reverse order
    QTest::newRow("answers in order") << false;
    QTest::newRow("answers reversed") << true;
}

void TestDialogLogin::onlyTheLatestPressCounts()
{
    QFETCH(bool, latestFirst);

    LoginRig rig;
    rig.enter(QStringLiteral("engineer"), QStringLiteral("ksilon"));
    // A second press supersedes the first; they carry ids 41 and 42.
    rig.enter(QStringLiteral("operator"), QStringLiteral("ksilon"));
    QCOMPARE(rig.sent.size(), 2);
    const quint64 first = rig.ids.at(0);
    const quint64 second = rig.ids.at(1);
    // In either order only the second id's rights (0x10) are granted; the 0x5B answer to the first
    // press is dropped.
    if (latestFirst) {
        rig.answer(second, rightsBytes(0x10));
        rig.answer(first, rightsBytes(0x5B));
    } else {
        rig.answer(first, rightsBytes(0x5B));
        rig.answer(second, rightsBytes(0x10));
    }
    QCOMPARE(rig.granted, QList<AccessRights>{AccessRights(0x10)});
    // An answer to nothing pending, and an error for the old press, are ignored.
    rig.answer(0, rightsBytes(0xFF));
    // An error for a superseded press raises no box either.
    rig.dialog.onResponse(first, QStringLiteral("late"), nullptr);
    QCOMPARE(rig.granted.size(), 1);
    QVERIFY(rig.boxes.boxes.isEmpty());
}

void TestDialogLogin::cancelKeepsPendingLogin()
{
    LoginRig rig;
    rig.enter(QStringLiteral("engineer"), QStringLiteral("ksilon"));
    // Cancel hides the dialog but keeps the request pending, so a later answer still grants
    // rights.
    rig.press("pushButtonCancel");
    QVERIFY(!rig.dialog.isVisible());
    rig.answer(rig.ids.last(), rightsBytes(0x5B));
    QCOMPARE(rig.granted, QList<AccessRights>{AccessRights(0x5B)});
}

void TestDialogLogin::reInitClearsFields()
{
    LoginRig rig;
    rig.type(QStringLiteral("engineer"), QStringLiteral("ksilon"));
    auto *password = rig.dialog.findChild<QLineEdit *>(QStringLiteral("lineEditPassword"));
    // The password field hides what is typed.
    QCOMPARE(password->echoMode(), QLineEdit::Password);
    // The password pointer was fetched before this call, so reInit must clear the existing line
    // edits rather than replace them.
    rig.dialog.reInit();
    QVERIFY(rig.dialog.findChild<QLineEdit *>(QStringLiteral("lineEditName"))->text().isEmpty());
    QVERIFY(password->text().isEmpty());
}

// The moc include that follows is needed because the Q_OBJECT class is declared in this .cpp file.
QTEST_MAIN(TestDialogLogin)
#include "tst_dialoglogin.moc"
