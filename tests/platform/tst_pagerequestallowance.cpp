// The allowance of a page's requests on a clock of the test's: requests count when the page asked
// them, held to what the window saw, and what they cost weighs in.

#include "platform/PageRequestAllowance.h"

#include <QTest>
#include <cmath>
#include <limits>

namespace {

constexpr qint64 t0 = 1'700'000'000'000;
const double none = std::numeric_limits<double>::quiet_NaN();

} // namespace

class TestPageRequestAllowance : public QObject
{
    Q_OBJECT

private slots:
    // What a run of requests gets, by when the page asked them and when the window took them.
    void admitted_data()
    {
        QTest::addColumn<int>("count");
        QTest::addColumn<double>("askedEveryMs"); // NaN: the page said nothing
        QTest::addColumn<double>("takenEveryMs");
        QTest::addColumn<bool>("fileChange");
        QTest::addColumn<int>("fewest");
        QTest::addColumn<int>("most");
        // A looping page: 840 files asked to be made in 0.2 s, each taking the window 55 ms.
        QTest::newRow("files asked in 0.2 s, taken over 46 s") << 840 << 0.2 / 840 * 1000 << 55.0 << true << 4 << 4;
        // 4,000 switches asked in 2 s, taken over minutes: a few a second of what was asked.
        QTest::newRow("switches asked in 2 s, taken over minutes") << 4000 << 0.5 << 100.0 << true << 4 << 12;
        // Cheap requests asked in 0.2 s while each takes the window 15 ms: the burst and the
        // 0.2 s's worth, not one a turn.
        QTest::newRow("cheap requests asked in 0.2 s, taken over 30 s") << 2000 << 0.1 << 15.0 << false << 100 << 120;
        // A page that says it asked far apart while its requests reach the window back to back.
        QTest::newRow("said to be asked apart, taken back to back") << 2000 << 100.0 << 0.0 << false << 100 << 100;
        // Without the page's word, a request counts when taken.
        QTest::newRow("no word, taken at a human pace") << 50 << none << 1000.0 << true << 50 << 50;
        QTest::newRow("no word, taken back to back") << 2000 << none << 0.0 << false << 100 << 100;
        QTest::newRow("at a human pace") << 50 << 1000.0 << 1000.0 << true << 50 << 50;
    }
    void admitted()
    {
        QFETCH(int, count);
        QFETCH(double, askedEveryMs);
        QFETCH(double, takenEveryMs);
        QFETCH(bool, fileChange);
        QFETCH(int, fewest);
        QFETCH(int, most);
        PageRequestAllowance allowance(QStringLiteral("The test page"));
        // The last is taken at `end`; what was asked is never after it was taken.
        const double spanEveryMs = std::isnan(askedEveryMs) ? takenEveryMs : std::max(askedEveryMs, takenEveryMs);
        const qint64 end = t0 + qint64(std::llround(count * spanEveryMs));
        const qint64 firstTaken = end - qint64(std::llround((count - 1) * takenEveryMs));
        int admitted = 0;
        for (int i = 0; i < count; ++i) {
            const qint64 taken = firstTaken + qint64(std::llround(i * takenEveryMs));
            const double asked = std::isnan(askedEveryMs) ? none : double(t0 + qint64(std::llround(i * askedEveryMs)));
            if (allowance.admit(asked, fileChange ? PageRequestAllowance::fileChangeUnits : 1, taken)) {
                ++admitted;
                if (fileChange)
                    allowance.chargeFileChange();
            }
        }
        QVERIFY2(admitted >= fewest && admitted <= most, qPrintable(QString::number(admitted)));
    }

    // A page that lists the files and reads one, once a second or less often, is never refused,
    // whatever the list; a page that lists without pause is held to a few listings a second.
    void listingsOfALongList()
    {
        for (const qsizetype files : {qsizetype(5000), qsizetype(1'000'000)}) {
            PageRequestAllowance allowance(QStringLiteral("The test page"));
            for (int round = 0; round < 20; ++round) {
                const qint64 at = t0 + round * 1000;
                QVERIFY(allowance.admit(double(at), 1, at));
                allowance.chargeFiles(files);
                QVERIFY(allowance.admit(double(at + 5), 1, at + 5));
            }
            int listed = 0;
            for (int i = 0; i < 1000; ++i) {
                const qint64 at = t0 + 100'000 + i * 10;
                if (allowance.admit(double(at), 1, at)) {
                    allowance.chargeFiles(files);
                    ++listed;
                }
            }
            // 10 s of listing without pause: two a second and the burst.
            QVERIFY2(listed >= 20 && listed <= 22, qPrintable(QString::number(listed)));
        }
    }

    // A request refused for the allowance is taken again once the page paused.
    void aPauseRefills()
    {
        PageRequestAllowance allowance(QStringLiteral("The test page"));
        for (int i = 0; i < PageRequestAllowance::burstUnits; ++i)
            QVERIFY(allowance.admit(double(t0), 1, t0));
        QVERIFY(!allowance.admit(double(t0), 1, t0));
        QVERIFY(!allowance.admit(double(t0 + 100), PageRequestAllowance::fileChangeUnits, t0 + 100));
        QVERIFY(allowance.admit(double(t0 + 100), 1, t0 + 100));
        QVERIFY(allowance.admit(double(t0 + 1000), PageRequestAllowance::fileChangeUnits, t0 + 1000));
    }
};

QTEST_GUILESS_MAIN(TestPageRequestAllowance)
#include "tst_pagerequestallowance.moc"
