// The console line format and its numbering.

#include "platform/ConsoleLog.h"

#include <QRegularExpression>
#include <QTest>
#include <QThread>
#include <cstdio>
#include <unistd.h>

class ConsoleLogTest : public QObject
{
    Q_OBJECT
private slots:
    void timeText_data()
    {
        QTest::addColumn<int>("ms");
        QTest::addColumn<QString>("expected");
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
        QCOMPARE(consoleLogLine(1, QStringLiteral("00:00:00:00"), kDefaultLogCategory, QString()),
                 QStringLiteral("1. [00:00:00:00] [Orvinta] : "));
    }

    // Lines from many threads carry distinct, gap-free numbers starting at 1.
    void numbersFromThreadsAreUniqueAndGapFree()
    {
        char path[] = "/tmp/orvinta-log-XXXXXX";
        const int fd = mkstemp(path);
        QVERIFY(fd >= 0);
        std::fflush(stdout);
        const int saved = dup(STDOUT_FILENO);
        dup2(fd, STDOUT_FILENO);

        QList<QThread *> threads;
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
        std::fflush(stdout);
        dup2(saved, STDOUT_FILENO);
        ::close(saved);

        QFile file(QString::fromLatin1(path));
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QStringList lines = QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        ::unlink(path);
        QSet<int> numbers;
        static const QRegularExpression prefix(QStringLiteral(R"(^(\d+)\. \[\d\d:\d\d:\d\d:\d{2,3}\] \[Orvinta\] : thread)"));
        int continuation = 0;
        for (const QString &line : lines) {
            const auto m = prefix.match(line);
            if (m.hasMatch())
                numbers.insert(m.captured(1).toInt());
            else if (line == QLatin1String("second line"))
                ++continuation; // only the first printed line carries the prefix
        }
        QCOMPARE(numbers.size(), 400);
        QCOMPARE(continuation, 400);
        QCOMPARE(*std::min_element(numbers.begin(), numbers.end()), 1);
        QCOMPARE(*std::max_element(numbers.begin(), numbers.end()), 400);
    }
};

QTEST_GUILESS_MAIN(ConsoleLogTest)
#include "tst_consolelog.moc"
