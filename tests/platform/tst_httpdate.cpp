// Dates of HTTP headers (as in Retry-After): the three forms a recipient must read, and text
// that is none of them.

#include "platform/HttpDate.h"

#include <QTest>
#include <QTimeZone>

// HttpDate::parse takes the text and a "now"; the fixed now in these tests decides the century of
// two-digit RFC 850 years.
class TestHttpDate : public QObject
{
    Q_OBJECT
private slots:
    void parse_data()
    {
        QTest::addColumn<QByteArray>("text");
        // An invalid QDateTime marks a row whose text must give std::nullopt.
        QTest::addColumn<QDateTime>("expected"); // invalid: not a date
        const QDateTime nov6(QDate(1994, 11, 6), QTime(8, 49, 37), QTimeZone::utc());
        const QDateTime dec15(QDate(2026, 12, 15), QTime(14, 6, 58), QTimeZone::utc());
        QTest::newRow("IMF-fixdate") << QByteArray("Sun, 06 Nov 1994 08:49:37 GMT") << nov6;
        // The two-digit year 94, with now in 2026, is read as 1994.
        QTest::newRow("RFC 850") << QByteArray("Sunday, 06-Nov-94 08:49:37 GMT") << nov6;
        // The two-digit year 26 is read as 2026, the year of now.
        QTest::newRow("RFC 850, this century") << QByteArray("Tuesday, 15-Dec-26 14:06:58 GMT") << dec15;
        // asctime pads a one-digit day with a space, which gives the two spaces before 6.
        QTest::newRow("asctime, one-digit day") << QByteArray("Sun Nov  6 08:49:37 1994") << nov6;
        QTest::newRow("asctime, two-digit day") << QByteArray("Tue Dec 15 14:06:58 2026") << dec15;
        QTest::newRow("surrounding spaces") << QByteArray("  Tue, 15 Dec 2026 14:06:58 GMT ") << dec15;
        // A count of seconds is not a date; parse gives no answer for it.
        QTest::newRow("seconds") << QByteArray("120") << QDateTime();
        QTest::newRow("empty") << QByteArray() << QDateTime();
        QTest::newRow("no zone") << QByteArray("Tue, 15 Dec 2026 14:06:58") << QDateTime();
        // Only GMT is accepted as a zone, so CET is refused even though the time is well formed.
        QTest::newRow("other zone") << QByteArray("Tue, 15 Dec 2026 14:06:58 CET") << QDateTime();
        // Fields are checked as a calendar date, so 31 February is refused.
        QTest::newRow("no such day") << QByteArray("Tue, 31 Feb 2026 14:06:58 GMT") << QDateTime();
        QTest::newRow("no such hour") << QByteArray("Tue, 15 Dec 2026 25:06:58 GMT") << QDateTime();
        // RFC 850 form needs the full day name; a short one with dashes fits neither form.
        QTest::newRow("short day name in RFC 850") << QByteArray("Tue, 15-Dec-26 14:06:58 GMT") << QDateTime();
        // Month names are matched case-sensitively.
        QTest::newRow("month in capitals") << QByteArray("Tue, 15 DEC 2026 14:06:58 GMT") << QDateTime();
        QTest::newRow("signed number") << QByteArray("Tue, +5 Dec 2026 14:06:58 GMT") << QDateTime();
    }
    void parse()
    {
        QFETCH(QByteArray, text);
        QFETCH(QDateTime, expected);
        // 14:00 on the day of dec15, so a date a few minutes later is still accepted.
        const QDateTime now(QDate(2026, 12, 15), QTime(14, 0), QTimeZone::utc());
        const std::optional<QDateTime> parsed = HttpDate::parse(text, now);
        if (!expected.isValid()) {
            QVERIFY2(!parsed, qPrintable(parsed ? parsed->toString(Qt::ISODate) : QString()));
            return;
        }
        QVERIFY(parsed);
        QCOMPARE(*parsed, expected);
        // Results are in UTC whatever form they were read from.
        QCOMPARE(parsed->timeZone(), QTimeZone::utc());
    }

    // A two-digit year more than 50 years ahead is the last century's.
    void twoDigitYears()
    {
        const QDateTime now(QDate(2026, 12, 15), QTime(14, 0), QTimeZone::utc());
        // With now in 2026, 76 gives 2076, exactly 50 years ahead, which is not more than 50; 77
        // would be 51 years ahead and so gives 1977.
        QCOMPARE(HttpDate::parse("Monday, 01-Jan-76 00:00:00 GMT", now)->date().year(), 2076);
        QCOMPARE(HttpDate::parse("Thursday, 01-Jan-77 00:00:00 GMT", now)->date().year(), 1977);
    }
};

QTEST_MAIN(TestHttpDate)
#include "tst_httpdate.moc"
