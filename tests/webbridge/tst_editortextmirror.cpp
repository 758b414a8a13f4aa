// The editor page's text as the native side follows it: whole texts and changes, and the changes
// that do not fit the text held.

#include "webbridge/EditorTextMirror.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>

// A whole text arrives as a "text" number with "content". A change names its own number, the
// number and length of the text it was made on (base, length), and start, removed and inserted. A
// change fits only when base and length match the text held and the removed span lies inside it.
class EditorTextMirrorTest : public QObject
{
    Q_OBJECT

    static QJsonValue body(const char *json) { return QJsonDocument::fromJson(json).object(); }

private slots:
    void changesApplyToTheNumberedText()
    {
        EditorTextMirror mirror;
        // The held length is 20 in UTF-16 units: "A -> B : one" is 12, CRLF is 2 and "B -> A" is
        // 6.
        QCOMPARE(mirror.take(body(R"({"text": 4, "content": "A -> B : one\r\nB -> A"})")), EditorTextMirror::Outcome::Held);
        // Replacing the 3 units of "one" at 9 with "two 😀" gives 20 − 3 + 6 = 23, because the
        // emoji counts as two units. The next change names that length, so lengths and positions
        // are counted in QString units, not characters.
        QCOMPARE(mirror.take(body(R"({"text": 5, "base": 4, "length": 20, "start": 9, "removed": 3, "inserted": "two 😀"})")),
                 EditorTextMirror::Outcome::Held);
        QCOMPARE(*mirror.text(), QStringLiteral("A -> B : two 😀\r\nB -> A"));
        QCOMPARE(mirror.textNumbered(5), mirror.text());
        // Only the latest number is held; the text as number 4 is gone.
        QVERIFY(!mirror.textNumbered(4));
        // at the very end, removing nothing
        QCOMPARE(mirror.take(body(R"({"text": 6, "base": 5, "length": 23, "start": 23, "removed": 0, "inserted": "!"})")),
                 EditorTextMirror::Outcome::Held);
        QCOMPARE(*mirror.text(), QStringLiteral("A -> B : two 😀\r\nB -> A!"));
        // a bare string is a text without a number: no change fits it
        QCOMPARE(mirror.take(QJsonValue(QStringLiteral("plain"))), EditorTextMirror::Outcome::Held);
        // Without a number, the held text answers to no number, not even 0, so a change on base 0
        // cannot fit it.
        QVERIFY(!mirror.textNumbered(0));
        QCOMPARE(mirror.take(body(R"({"text": 7, "base": 0, "length": 5, "start": 0, "removed": 0, "inserted": "x"})")),
                 EditorTextMirror::Outcome::Refused);
    }

    void changesThatDoNotFitAreRefused_data()
    {
        QTest::addColumn<QByteArray>("change");
        QTest::addColumn<int>("outcome");
        const int refused = int(EditorTextMirror::Outcome::Refused), ignored = int(EditorTextMirror::Outcome::Ignored);
        // The held text is number 2 with length 5. Each refused row breaks one fit: a wrong base
        // or length, a start beyond 5, start plus removed beyond 5 (3 + 3 = 6), a negative start,
        // or a removal far larger than the text.
        QTest::newRow("another base") << QByteArray(R"({"text": 3, "base": 1, "length": 5, "start": 0, "removed": 0, "inserted": "x"})") << refused;
        QTest::newRow("another length") << QByteArray(R"({"text": 3, "base": 2, "length": 6, "start": 0, "removed": 0, "inserted": "x"})") << refused;
        QTest::newRow("past the end") << QByteArray(R"({"text": 3, "base": 2, "length": 5, "start": 6, "removed": 0, "inserted": "x"})") << refused;
        QTest::newRow("removes past the end") << QByteArray(R"({"text": 3, "base": 2, "length": 5, "start": 3, "removed": 3, "inserted": ""})") << refused;
        QTest::newRow("negative start") << QByteArray(R"({"text": 3, "base": 2, "length": 5, "start": -1, "removed": 1, "inserted": ""})") << refused;
        QTest::newRow("huge removal") << QByteArray(R"({"text": 3, "base": 2, "length": 5, "start": 1, "removed": 9007199254740991, "inserted": ""})") << refused;
        // Rows that are malformed rather than mismatched are Ignored: a fractional start, no
        // inserted string, no number, or a number sent as a string.
        QTest::newRow("fractional start") << QByteArray(R"({"text": 3, "base": 2, "length": 5, "start": 0.5, "removed": 0, "inserted": "x"})") << ignored;
        QTest::newRow("no inserted text") << QByteArray(R"({"text": 3, "base": 2, "length": 5, "start": 0, "removed": 0})") << ignored;
        QTest::newRow("no number") << QByteArray(R"({"content": "other"})") << ignored;
        QTest::newRow("number as text") << QByteArray(R"({"text": "3", "content": "other"})") << ignored;
    }

    void changesThatDoNotFitAreRefused()
    {
        QFETCH(QByteArray, change);
        QFETCH(int, outcome);
        EditorTextMirror mirror;
        QCOMPARE(mirror.take(body(R"({"text": 2, "content": "hello"})")), EditorTextMirror::Outcome::Held);
        QCOMPARE(int(mirror.take(body(change.constData()))), outcome);
        if (outcome == int(EditorTextMirror::Outcome::Ignored)) {
            // the held text stays
            QCOMPARE(*mirror.textNumbered(2), QStringLiteral("hello"));
            return;
        }
        // nothing is held until the page sends the text whole, so later changes are refused too
        QVERIFY(!mirror.text());
        // Even a change made on the refused change's own number 3 is refused, since no text is
        // held for it to fit.
        QCOMPARE(mirror.take(body(R"({"text": 4, "base": 3, "length": 5, "start": 0, "removed": 0, "inserted": "x"})")),
                 EditorTextMirror::Outcome::Refused);
        QCOMPARE(mirror.take(body(R"({"text": 5, "content": "again"})")), EditorTextMirror::Outcome::Held);
        QCOMPARE(*mirror.textNumbered(5), QStringLiteral("again"));
    }
};

QTEST_GUILESS_MAIN(EditorTextMirrorTest)
#include "tst_editortextmirror.moc"
