// The tracker's queued and immediate operations, its stored state and the undo of proposals.
#include "documents/FileModificationTracker.h"
#include "platform/AtomicFile.h"
#include "platform/NotificationCenter.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>
#include <sys/stat.h>

namespace {

// Five passes is a fixed bound, not a check for an empty queue: a chain of queued work more than
// five posts deep would still be pending when this returns.
void settle()
{
    // Queued work posts further queued work (a store that unmarks): run the queue dry.
    for (int i = 0; i < 5; ++i)
        QCoreApplication::processEvents();
}

QString readFile(const QString &path)
{
    QFile file(path);
    // A path that cannot be opened reads as the marker text, so a QCOMPARE against the expected
    // content fails and shows that marker.
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QStringLiteral("<missing>");
}

void writeFile(const QString &path, const QString &text)
{
    QFile file(path);
    // QVERIFY returns from this helper only, not from the calling test, so after a failed open the
    // caller carries on and fails at a later check.
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(text.toUtf8());
}

// Counts notifications of one name.
struct NotificationCount
{
    explicit NotificationCount(const QString &name)
    {
        // The lambda captures this, so the counter must stay alive while its name can still be
        // posted; every delivery overwrites the last object and info, keeping only the latest.
        NotificationCenter::defaultCenter().observe(name, &context, [this](const QVariant &object, const QVariantMap &info) {
            ++count;
            lastObject = object;
            lastInfo = info;
        });
    }
    // Members are built before the constructor body runs, so context already exists when the
    // constructor hands its address to observe.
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
        // One temporary directory serves every case, so files written by earlier cases stay on
        // disk; only the tracker's state is reset, and the cases use their own file names.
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
        // Nothing is visible yet: both calls only post work, so the store, the history and the
        // mark all still show the state from before.
        QVERIFY(!FileModificationTracker::getStoredContents(path).original);
        QVERIFY(tracker.fileModificationHistory().isEmpty());
        QVERIFY(!tracker.isModified(path));

        settle();
        QCOMPARE(FileModificationTracker::getStoredContents(path).original, QStringLiteral("text"));
        QVERIFY(tracker.fileModificationHistory().contains(path));
        QVERIFY(tracker.isModified(path)); // recording marks the file

        // Unmarking is queued like the stores, unlike markFileModified, which the next case shows
        // acting at once.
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
        // The second mark of a file that is already marked still posts, so the count is two, not
        // one, and the notification carries no object and an empty info map.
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
        // Waiting in slices with processEvents between them keeps this thread's event queue
        // running while the worker runs; a plain wait() would leave any work posted here undone
        // until the worker ended.
        while (!worker->wait(10))
            QCoreApplication::processEvents();
        delete worker;
        // seenByWorker is read only after wait() reports the worker finished, so its write is
        // complete.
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
        // Rows that expect no mark, or that do not update the mark, start marked so that a missing
        // unmark shows. Tracing the rows: the equal row starts marked and must end unmarked; the
        // no-marking row starts marked and must stay so.
        if (!updateMark || !modified)
            tracker.markFileModified(path); // starts marked: unmarking must be seen
        // markFileModified acts at once, so before is already true for the rows that were
        // pre-marked.
        const bool before = tracker.isModified(path);
        tracker.storeUpdatedContent(updated, path, updateMark);
        settle();
        QCOMPARE(FileModificationTracker::getStoredContents(path).updated, updated);
        // With updateMark false the mark must equal before. In the no-marking row "A->B: ho"
        // differs from the original, yet the file stays as it was (marked), while the updated text
        // is still stored.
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
        // Called without the third argument, the update still compares and marks: the second
        // file's text equals its own original and stays unmarked, while the first file's edit
        // marks it.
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
        // Clearing the only stored slot removes the whole entry for the path, not just the
        // recovery text.
        QVERIFY(!FileModificationTracker::sharedContentStorage().contains(path));
        const auto all = FileModificationTracker::getStoredContents(path);
        QVERIFY(!all.original && !all.recovery && !all.updated);

        tracker.storeOriginalContent(QStringLiteral("o"), path);
        tracker.storeUpdatedContent(QStringLiteral("u"), path, false);
        tracker.clearUpdatedContent(path);
        // Clearing a path that was never stored creates no entry: the size check below still finds
        // only the one file.
        tracker.clearUpdatedContent(m_dir.filePath(QStringLiteral("never-stored.msd")));
        settle();
        QCOMPARE(FileModificationTracker::getStoredContents(path).original, QStringLiteral("o"));
        QVERIFY(!FileModificationTracker::getStoredContents(path).updated);
        // original survives clearUpdatedContent; only the updated slot is dropped.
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
        // A new tracker does not see the shared state on its own; loadSharedState copies it in
        // before the checks.
        second.loadSharedState();
        QVERIFY(second.isModified(path));
        // The per-file storage is a map keyed by slot name, here "original".
        QCOMPARE(second.fileContentStorage().value(path).value(QStringLiteral("original")), QStringLiteral("o"));
        // Both hold the same record: applying it through one is seen through the other.
        first.markModificationApplied(path);
        // No settle here: markModificationApplied takes effect at once, and the history holds a
        // shared record read through -> from either tracker.
        QVERIFY(second.fileModificationHistory().value(path)->applied);
    }

    void aNewerProposalReplacesTheRecord()
    {
        FileModificationTracker tracker;
        const QString path = m_dir.filePath(QStringLiteral("p.msd"));
        tracker.recordModification(path, QStringLiteral("p.msd"), QStringLiteral("b1"), QStringLiteral("a1"));
        settle();
        tracker.markModificationApplied(path);
        // Marking an unknown path changes nothing and adds no record.
        tracker.markModificationApplied(m_dir.filePath(QStringLiteral("none.msd"))); // ignored
        tracker.recordModification(path, QStringLiteral("p.msd"), QStringLiteral("b2"), QStringLiteral("a2"));
        settle();
        const auto record = FileModificationTracker::sharedModificationHistory().value(path);
        QCOMPARE(record->before, QStringLiteral("b2"));
        QCOMPARE(record->after, QStringLiteral("a2"));
        // Recording again replaces the record outright, so the applied flag set on the earlier one
        // does not carry over.
        QVERIFY(!record->applied);
        // The timestamp is in seconds since the epoch, as a double; msecs / 1000.0 puts now on the
        // same scale, and 60 seconds allows for a slow run.
        QVERIFY(qAbs(record->timestamp - QDateTime::currentMSecsSinceEpoch() / 1000.0) < 60);
    }

    void undoRestoresOnlyFilesThatStillHoldTheProposal()
    {
        FileModificationTracker tracker;
        NotificationCount undone(QStringLiteral("FileModificationsUndone"));
        const QString proposed = m_dir.filePath(QStringLiteral("proposed.msd"));
        const QString savedSince = m_dir.filePath(QStringLiteral("saved-since.msd"));
        const QString unwritable = m_dir.filePath(QStringLiteral("gone/folder/u.msd"));
        const QString applied = m_dir.filePath(QStringLiteral("applied.msd"));
        writeFile(proposed, QStringLiteral("after"));
        writeFile(savedSince, QStringLiteral("after, then more work saved"));
        writeFile(applied, QStringLiteral("after"));
        // unwritable is never written to disk: its folder does not exist.
        for (const QString &path : {proposed, savedSince, unwritable, applied})
            tracker.recordModification(path, QFileInfo(path).fileName(), QStringLiteral("before"), QStringLiteral("after"));
        settle();
        tracker.markModificationApplied(applied);

        QStringList restored;
        QStringList failed;
        tracker.undoPendingModifications([&](const QString &path, const QString &text) { restored << path + '=' + text; },
                                         [&](const QString &path, const QString &) { failed << path; });
        settle();

        // Only proposed still holds the proposal's "after" text, so it is the only file written
        // back and passed to the first callback.
        QCOMPARE(restored, QStringList{proposed + QStringLiteral("=before")});
        QCOMPARE(readFile(proposed), QStringLiteral("before"));
        // A restored file loses its mark along with its record.
        QVERIFY(!tracker.isModified(proposed));
        // Work saved after the proposal is never overwritten.
        QCOMPARE(readFile(savedSince), QStringLiteral("after, then more work saved"));
        QVERIFY(!tracker.fileModificationHistory().contains(savedSince));
        // The failed write keeps its record and mark; the applied one is left alone.
        QCOMPARE(failed, QStringList{unwritable});
        QVERIFY(tracker.fileModificationHistory().contains(unwritable));
        QVERIFY(tracker.isModified(unwritable));
        QCOMPARE(readFile(applied), QStringLiteral("after"));
        QVERIFY(tracker.fileModificationHistory().contains(applied));
        // One undo call posts one notification, however many files it touched.
        QCOMPARE(undone.count, 1);

        tracker.setFileModificationHistory({});
        // An undo with an empty history and no callbacks still posts the notification, so the
        // count rises to two.
        tracker.undoPendingModifications({});
        settle();
        QCOMPARE(undone.count, 2);
    }

    // Another program saves the file while the undo writes its text back (a slow disk): the
    // file is compared once more right before it is replaced, and that save stays.
    void undoLeavesWorkSavedWhileItWrites()
    {
        FileModificationTracker tracker;
        const QString path = m_dir.filePath(QStringLiteral("saved-meanwhile.msd"));
        writeFile(path, QStringLiteral("after"));
        tracker.recordModification(path, QFileInfo(path).fileName(), QStringLiteral("before"), QStringLiteral("after"));
        settle();
        bool saved = false;
        setAtomicWriteStepObserverForTesting([&](const char *step) {
            // The flag limits the injected save to the first "synced" step of the atomic write, so
            // a later step cannot trigger a second write.
            if (!saved && qstrcmp(step, "synced") == 0) {
                saved = true;
                writeFile(path, QStringLiteral("after, then saved during the undo"));
            }
        });
        // The guard clears the observer even when a QVERIFY below returns early, so later cases
        // write without it.
        const auto stopWatching = qScopeGuard([] { setAtomicWriteStepObserverForTesting({}); });
        QStringList restored;
        tracker.undoPendingModifications([&](const QString &at, const QString &) { restored << at; });
        settle();
        QVERIFY(saved);
        // The file no longer held the proposal when it was compared the second time, so nothing
        // counts as restored.
        QVERIFY(restored.isEmpty());
        QCOMPARE(readFile(path), QStringLiteral("after, then saved during the undo"));
        QVERIFY(!tracker.fileModificationHistory().contains(path));
        // Hidden files included, no sibling named after the file is left behind by the interrupted
        // write.
        QCOMPARE(QDir(m_dir.path()).entryList({QStringLiteral("saved-meanwhile.msd.*")}, QDir::Files | QDir::Hidden),
                 QStringList());
    }

    // The text goes back in the file's own bytes (byte-order mark, line ends); a path that is not
    // a readable document (here a FIFO, which would block a plain read) is reported and left.
    void undoKeepsTheFileForm()
    {
        FileModificationTracker tracker;
        const QString marked = m_dir.filePath(QStringLiteral("marked-crlf.msd"));
        {
            QFile file(marked);
            QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
            // The file holds a UTF-8 byte-order mark and CRLF line ends, while the recorded
            // proposal below uses bare LF with no mark.
            file.write("\xEF\xBB\xBFsequenceDiagram\r\n  A->>B: proposed\r\n");
        }
        const QString fifo = m_dir.filePath(QStringLiteral("pipe.msd"));
        // mkfifo returns 0 on success; mode 0600 gives the owner read and write.
        QCOMPARE(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
        tracker.recordModification(marked, QStringLiteral("marked-crlf.msd"), QStringLiteral("sequenceDiagram\n  A->>B: mine\n"),
                                   QStringLiteral("sequenceDiagram\n  A->>B: proposed\n"));
        tracker.recordModification(fifo, QStringLiteral("pipe.msd"), QStringLiteral("before"), QStringLiteral("after"));
        settle();
        QStringList restored;
        QStringList failed;
        tracker.undoPendingModifications([&](const QString &path, const QString &) { restored << path; },
                                         [&](const QString &path, const QString &) { failed << path; });
        settle();
        // The marked file counts as still holding the proposal despite the differing byte-order
        // mark and line ends, so it is restored.
        QCOMPARE(restored, QStringList{marked});
        QFile file(marked);
        QVERIFY(file.open(QIODevice::ReadOnly));
        // The restored "mine" text is written with the byte-order mark and CRLF ends the file had,
        // not the LF form it was recorded in.
        QCOMPARE(file.readAll(), QByteArray("\xEF\xBB\xBFsequenceDiagram\r\n  A->>B: mine\r\n"));
        QCOMPARE(failed, QStringList{fifo});
        // The pipe is still not a regular file, so the undo did not replace it with a written
        // file.
        QVERIFY(QFileInfo(fifo).isFile() == false);
    }

private:
    // Removed with its contents when the test object is destroyed; init checks it was created.
    QTemporaryDir m_dir;
};

// The runner builds a QCoreApplication without a GUI, which settle's processEvents and the
// tracker's queued work both need.
QTEST_GUILESS_MAIN(TestFileModificationTracker)
#include "tst_filemodificationtracker.moc"
