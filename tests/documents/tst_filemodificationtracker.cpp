// The tracker's queued and immediate operations and its stored state.
#include "documents/FileModificationTracker.h"
#include "platform/NotificationCenter.h"

#include <QCoreApplication>
#include <QDir>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

namespace {

void settle()
{
    // Queued work posts further queued work (a store that unmarks): run the queue dry.
    for (int i = 0; i < 5; ++i)
        QCoreApplication::processEvents();
}

// Counts notifications of one name.
struct NotificationCount
{
    explicit NotificationCount(const QString &name)
    {
        NotificationCenter::defaultCenter().observe(name, &context, [this](const QVariant &object, const QVariantMap &info) {
            ++count;
            lastObject = object;
            lastInfo = info;
        });
    }
    QObject context;
    int count = 0;
    QVariant lastObject;
    QVariantMap lastInfo;
};

} // namespace

class TestFileModificationTracker : public QObject
{
    Q_OBJECT

private slots:
    void init()
    {
        QVERIFY(m_dir.isValid());
        // A fresh process-wide state for every case.
        FileModificationTracker reset;
        reset.setModifiedFiles({});
        reset.setFileModificationHistory({});
        reset.setFileContentStorage({});
    }

    void queuedOperationsShowTheEarlierStateUntilTheQueueRuns()
    {
        FileModificationTracker tracker;
        const QString path = m_dir.filePath(QStringLiteral("a.msd"));
        tracker.storeOriginalContent(QStringLiteral("text"), path);
        tracker.recordModification(path, QStringLiteral("a.msd"), QStringLiteral("b"), QStringLiteral("c"));
        QVERIFY(!FileModificationTracker::getStoredContents(path).original);
        QVERIFY(tracker.fileModificationHistory().isEmpty());
        QVERIFY(!tracker.isModified(path));

        settle();
        QCOMPARE(FileModificationTracker::getStoredContents(path).original, QStringLiteral("text"));
        QVERIFY(tracker.fileModificationHistory().contains(path));
        QVERIFY(tracker.isModified(path)); // recording marks the file

        tracker.markFileUnmodified(path);
        QVERIFY(tracker.isModified(path));
        settle();
        QVERIFY(!tracker.isModified(path));
    }

    void markingActsAtOnceAndAlwaysNotifies()
    {
        FileModificationTracker tracker;
        NotificationCount changes(QStringLiteral("ModifiedFilesDidChange"));
        const QString path = m_dir.filePath(QStringLiteral("a.msd"));
        tracker.markFileModified(path);
        QVERIFY(tracker.isModified(path));
        QVERIFY(FileModificationTracker::sharedModifiedFiles().contains(path));
        tracker.markFileModified(path);
        QCOMPARE(changes.count, 2);
        QVERIFY(!changes.lastObject.isValid());
        QVERIFY(changes.lastInfo.isEmpty());

        // From another thread the mark is in place when the call returns.
        const QString other = m_dir.filePath(QStringLiteral("b.msd"));
        bool seenByWorker = false;
        QThread *worker = QThread::create([&]() {
            tracker.markFileModified(other);
            seenByWorker = FileModificationTracker::sharedModifiedFiles().contains(other);
        });
        worker->start();
        while (!worker->wait(10))
            QCoreApplication::processEvents();
        delete worker;
        QVERIFY(seenByWorker);
    }

    void updatedTextMarksByComparisonWithTheOriginal_data()
    {
        QTest::addColumn<bool>("hasOriginal");
        QTest::addColumn<QString>("updated");
        QTest::addColumn<bool>("updateMark");
        QTest::addColumn<bool>("modified");
        QTest::newRow("equal to the original unmarks") << true << "A->B: hi" << true << false;
        QTest::newRow("one character differs marks") << true << "A->B: ho" << true << true;
        QTest::newRow("no original marks") << false << "A->B: hi" << true << true;
        QTest::newRow("without marking only the store changes") << true << "A->B: ho" << false << false;
    }

    void updatedTextMarksByComparisonWithTheOriginal()
    {
        QFETCH(bool, hasOriginal);
        QFETCH(QString, updated);
        QFETCH(bool, updateMark);
        QFETCH(bool, modified);
        FileModificationTracker tracker;
        const QString path = m_dir.filePath(QStringLiteral("x.msd"));
        if (hasOriginal)
            tracker.storeOriginalContent(QStringLiteral("A->B: hi"), path);
        if (!updateMark || !modified)
            tracker.markFileModified(path); // starts marked: unmarking must be seen
        const bool before = tracker.isModified(path);
        tracker.storeUpdatedContent(updated, path, updateMark);
        settle();
        QCOMPARE(FileModificationTracker::getStoredContents(path).updated, updated);
        QCOMPARE(tracker.isModified(path), updateMark ? modified : before);
    }

    void sameNamedFilesInTwoFoldersKeepTheirOwnTexts()
    {
        // Keyed by name, the second file's original would be compared with (and shown as)
        // the first one's.
        FileModificationTracker tracker;
        QVERIFY(QDir(m_dir.path()).mkpath(QStringLiteral("one")));
        QVERIFY(QDir(m_dir.path()).mkpath(QStringLiteral("two")));
        const QString first = m_dir.filePath(QStringLiteral("one/x.msd"));
        const QString second = m_dir.filePath(QStringLiteral("two/x.msd"));
        tracker.storeOriginalContent(QStringLiteral("first file"), first);
        tracker.storeOriginalContent(QStringLiteral("second file"), second);
        tracker.storeUpdatedContent(QStringLiteral("second file"), second);
        tracker.storeUpdatedContent(QStringLiteral("first file, edited"), first);
        settle();
        QCOMPARE(FileModificationTracker::getStoredContents(first).original, QStringLiteral("first file"));
        QCOMPARE(FileModificationTracker::getStoredContents(second).original, QStringLiteral("second file"));
        QVERIFY(!tracker.isModified(second));
        QVERIFY(tracker.isModified(first));
    }

    void clearingSlots()
    {
        FileModificationTracker tracker;
        const QString path = m_dir.filePath(QStringLiteral("r.msd"));
        tracker.storeRecoveryContent(QStringLiteral("unsaved"), path);
        settle();
        tracker.clearRecoveryContent(path);
        settle();
        QVERIFY(!FileModificationTracker::sharedContentStorage().contains(path));
        const auto all = FileModificationTracker::getStoredContents(path);
        QVERIFY(!all.original && !all.recovery && !all.updated);

        tracker.storeOriginalContent(QStringLiteral("o"), path);
        tracker.storeUpdatedContent(QStringLiteral("u"), path, false);
        tracker.clearUpdatedContent(path);
        tracker.clearUpdatedContent(m_dir.filePath(QStringLiteral("never-stored.msd")));
        settle();
        QCOMPARE(FileModificationTracker::getStoredContents(path).original, QStringLiteral("o"));
        QVERIFY(!FileModificationTracker::getStoredContents(path).updated);
        QCOMPARE(FileModificationTracker::sharedContentStorage().size(), 1);

        tracker.clearStoredContents(path);
        settle();
        QVERIFY(tracker.fileContentStorage().isEmpty());
    }

    void aSecondTrackerStartsFromTheProcessWideState()
    {
        FileModificationTracker first;
        const QString path = m_dir.filePath(QStringLiteral("s.msd"));
        first.markFileModified(path);
        first.storeOriginalContent(QStringLiteral("o"), path);
        first.recordModification(path, QStringLiteral("s.msd"), QStringLiteral("b"), QStringLiteral("a"));
        settle();
        FileModificationTracker second;
        second.loadSharedState();
        QVERIFY(second.isModified(path));
        QCOMPARE(second.fileContentStorage().value(path).value(QStringLiteral("original")), QStringLiteral("o"));
        // Both hold the same record: applying it through one is seen through the other.
        first.markModificationApplied(path);
        QVERIFY(second.fileModificationHistory().value(path)->applied);
    }

    void aNewerProposalReplacesTheRecord()
    {
        FileModificationTracker tracker;
        const QString path = m_dir.filePath(QStringLiteral("p.msd"));
        tracker.recordModification(path, QStringLiteral("p.msd"), QStringLiteral("b1"), QStringLiteral("a1"));
        settle();
        tracker.markModificationApplied(path);
        tracker.markModificationApplied(m_dir.filePath(QStringLiteral("none.msd"))); // ignored
        tracker.recordModification(path, QStringLiteral("p.msd"), QStringLiteral("b2"), QStringLiteral("a2"));
        settle();
        const auto record = FileModificationTracker::sharedModificationHistory().value(path);
        QCOMPARE(record->before, QStringLiteral("b2"));
        QCOMPARE(record->after, QStringLiteral("a2"));
        QVERIFY(!record->applied);
        QVERIFY(qAbs(record->timestamp - QDateTime::currentMSecsSinceEpoch() / 1000.0) < 60);
    }

private:
    QTemporaryDir m_dir;
};

QTEST_GUILESS_MAIN(TestFileModificationTracker)
#include "tst_filemodificationtracker.moc"
