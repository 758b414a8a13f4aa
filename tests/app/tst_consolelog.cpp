// The console line format, its numbering, and what a line may carry of outside input.

#include "platform/ConsoleLog.h"
#include "platform/SafeLog.h"

#include <QRegularExpression>
#include <QTest>
#include <QThread>
#include <cstdio>
#include <unistd.h>

// Pure formatting functions are checked with fixed inputs; only one slot prints through consoleLog
// itself, by sending stdout to a file.
class ConsoleLogTest : public QObject
{
    Q_OBJECT
private slots:
    void timeText_data()
    {
        QTest::addColumn<int>("ms");
        QTest::addColumn<QString>("expected");
        // Hours, minutes and seconds take two digits each; milliseconds take at least two, so 4
        // becomes "04" and 250 stays "250".
        QTest::newRow("4 ms pads to two digits") << 4 << QStringLiteral("14:03:09:04");
        QTest::newRow("250 ms keeps three") << 250 << QStringLiteral("14:03:09:250");
        QTest::newRow("0 ms") << 0 << QStringLiteral("14:03:09:00");
    }
    void timeText()
    {
        QFETCH(int, ms);
        QFETCH(QString, expected);
        QCOMPARE(consoleLogTimeText(14, 3, 9, ms), expected);
    }

    void lineShape()
    {
        QCOMPARE(consoleLogLine(42, QStringLiteral("09:05:07:123"), QStringLiteral("AuthManager"), QStringLiteral("hello")),
                 QStringLiteral("42. [09:05:07:123] [AuthManager] : hello"));
        // The default category prints as Orvinta, and an empty message leaves the line ending in
        // ": ".
        QCOMPARE(consoleLogLine(1, QStringLiteral("00:00:00:00"), kDefaultLogCategory, QString()),
                 QStringLiteral("1. [00:00:00:00] [Orvinta] : "));
    }

    // Lines from many threads carry distinct, gap-free numbers starting at 1.
    void numbersFromThreadsAreUniqueAndGapFree()
    {
        // mkstemp rewrites the X's in place, so the template must be a writable array.
        char path[] = "/tmp/orvinta-log-XXXXXX";
        const int fd = mkstemp(path);
        QVERIFY(fd >= 0);
        // Flushing first keeps output buffered earlier out of the file.
        std::fflush(stdout);
        const int saved = dup(STDOUT_FILENO);
        // The saved descriptor is restored after the threads finish, so later output goes back to
        // the real stdout.
        dup2(fd, STDOUT_FILENO);

        QList<QThread *> threads;
        // Eight threads of 50 calls each make 400 lines, and each message carries a newline that
        // must not split its line.
        for (int t = 0; t < 8; ++t)
            threads << QThread::create([t] {
                for (int i = 0; i < 50; ++i)
                    consoleLog(QStringLiteral("thread %1 line %2\nsecond line").arg(t).arg(i));
            });
        for (QThread *t : threads)
            t->start();
        for (QThread *t : threads) {
            t->wait();
            delete t;
        }
        // Flushed before stdout is restored, so every line reaches the file.
        std::fflush(stdout);
        dup2(saved, STDOUT_FILENO);
        ::close(saved);

        QFile file(QString::fromLatin1(path));
        QVERIFY(file.open(QIODevice::ReadOnly));
        // SkipEmptyParts drops the empty piece after the last newline.
        const QStringList lines = QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        ::unlink(path);
        QSet<int> numbers;
        static const QRegularExpression prefix(QStringLiteral(R"(^(\d+)\. \[\d\d:\d\d:\d\d:\d{2,3}\] \[Orvinta\] : thread)"));
        for (const QString &line : lines) {
            const auto m = prefix.match(line);
            QVERIFY2(m.hasMatch(), qPrintable(line)); // one call, one printed line
            // The embedded newline appears as a backslash followed by n, leaving one line per
            // call.
            QVERIFY(line.endsWith(QLatin1String("\\nsecond line")));
            numbers.insert(m.captured(1).toInt());
        }
        QCOMPARE(lines.size(), 400);
        QCOMPARE(numbers.size(), 400);
        // 400 distinct numbers from 1 to 400 can only be 1..400 with no gap; this assumes no
        // earlier consoleLog call in the process has advanced the count.
        QCOMPARE(*std::min_element(numbers.begin(), numbers.end()), 1);
        QCOMPARE(*std::max_element(numbers.begin(), numbers.end()), 400);
    }

    // Control characters are written as escapes, so a message can never start a line of its
    // own or rewrite the terminal; printable text, emoji included, is kept as it is.
    void controlCharactersAreEscaped_data()
    {
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("logged");
        QTest::newRow("newline") << QStringLiteral("a\n2. [00:00:00:00] [AuthManager] : forged") << QStringLiteral("a\\n2. [00:00:00:00] [AuthManager] : forged");
        QTest::newRow("CR and tab") << QStringLiteral("a\rb\tc") << QStringLiteral("a\\rb\\tc");
        QTest::newRow("terminal escape") << QStringLiteral("\x1b[2Jx") << QStringLiteral("\\u{001b}[2Jx");
        // The explicit length of 4 keeps the embedded NUL from ending the string.
        QTest::newRow("NUL and DEL") << QString::fromUtf16(u"a\0b\x7f", 4) << QStringLiteral("a\\u{0000}b\\u{007f}");
        QTest::newRow("C1 control") << QString::fromUtf16(u"a\x85" u"b") << QStringLiteral("a\\u{0085}b");
        QTest::newRow("line and paragraph separators") << QString::fromUtf16(u"a\u2028b\u2029") << QStringLiteral("a\\u{2028}b\\u{2029}");
        QTest::newRow("bidirectional override") << QString::fromUtf16(u"safe\u202Edsm.sh") << QStringLiteral("safe\\u{202e}dsm.sh");
        QTest::newRow("bidirectional isolates") << QString::fromUtf16(u"a\u2066b\u2069\u202Ac") << QStringLiteral("a\\u{2066}b\\u{2069}\\u{202a}c");
        QTest::newRow("printable kept") << QStringLiteral("✅ Zoë's file – 😀") << QStringLiteral("✅ Zoë's file – 😀");
    }
    void controlCharactersAreEscaped()
    {
        QFETCH(QString, message);
        QFETCH(QString, logged);
        // The category "index\nx" is escaped too, so both fields pass through the same escaping.
        QCOMPARE(consoleLogLine(3, QStringLiteral("00:00:00:00"), QStringLiteral("index\nx"), message),
                 QStringLiteral("3. [00:00:00:00] [index\\nx] : ") + logged);
    }

    // What a line copies is bounded: a long message is cut (never inside a character) and the
    // rest counted; a URL with 40,000 query items names a few of them.
    void outsideInputIsCapped()
    {
        // The emoji takes two UTF-16 units and would straddle the limit, so the cut falls before
        // it: (L-1) x's stay, and 2 + 50000 = 50002 units are counted as the rest.
        const QString huge = QString(kMaxLogMessageLength - 1, QLatin1Char('x')) + QStringLiteral("😀") + QString(50000, QLatin1Char('y'));
        const QString line = consoleLogLine(1, QStringLiteral("00:00:00:00"), kDefaultLogCategory, huge);
        QVERIFY(line.size() < kMaxLogMessageLength + 100);
        QVERIFY(line.endsWith(QStringLiteral("x… (50002 more characters)")));
        QVERIFY(!line.contains(QLatin1Char('y')));
        QCOMPARE(logSafeText(QStringLiteral("short")), QStringLiteral("short"));

        QStringList items;
        for (int i = 0; i < 40000; ++i)
            items << QStringLiteral("k%1=v").arg(i);
        const QString described = describeUrlForLog(QUrl(QStringLiteral("orvinta://auth?") + items.join(QLatin1Char('&'))));
        QVERIFY2(described.size() < 400, qPrintable(QString::number(described.size())));
        QVERIFY(described.startsWith(QStringLiteral("orvinta://auth [query: k0, k1, ")));
        // With 40,000 items and 39,984 counted, 16 names are listed.
        QVERIFY(described.endsWith(QStringLiteral("… 39984 more]")));
        // A single 5,000-character name is shortened too, keeping the description under 200
        // characters.
        const QString longName = describeUrlForLog(QUrl(QStringLiteral("orvinta://auth?") + QString(5000, QLatin1Char('n')) + QStringLiteral("=1")));
        QVERIFY(longName.size() < 200);
    }
};

QTEST_GUILESS_MAIN(ConsoleLogTest)
#include "tst_consolelog.moc"
