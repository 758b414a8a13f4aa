// The recent files list: order, the limit of ten, the stored form and the load rules.
#include "documents/RecentFilesManager.h"
#include "platform/NotificationCenter.h"
#include "platform/Preferences.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

namespace {
// The preferences key that every manager here reads and writes; storedOnDisk reads the same key
// back from the preferences file.
const QString kKey = QStringLiteral("com.orvinta.recentFiles");

// Builds /docs/file<from>.msd through /docs/file<to>.msd, both ends included, in ascending order:
// paths(1, 3) gives three entries and paths(3, 3) gives one.
QStringList paths(int from, int to)
{
    QStringList list;
    for (int i = from; i <= to; ++i)
        list << QStringLiteral("/docs/file%1.msd").arg(i);
    return list;
}

// The list as written in the preferences file on disk.
QJsonValue storedOnDisk()
{
    // Reading the file itself rather than asking Preferences checks that a change was written to
    // disk, not only held in memory; an unreadable file yields an undefined QJsonValue, which no
    // expected array equals.
    QFile file(Preferences::standard().filePath());
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QJsonDocument::fromJson(file.readAll()).object().value(kKey);
}

// Counts recentFilesDidChange posts seen only after it is constructed, so a Counter made after
// loadRecentFiles leaves any posts of the load out of its count.
struct Counter
{
    int posts = 0;
    QObject context;
    Counter()
    {
        NotificationCenter::defaultCenter().observe(RecentFilesManager::recentFilesDidChange, &context,
                                                    [this](const QVariant &, const QVariantMap &) { ++posts; });
    }
};
} // namespace

class TestRecentFiles : public QObject
{
    Q_OBJECT
private slots:
    // Each test starts from empty preferences, so no stored list from an earlier test becomes the
    // next test's starting list.
    void init() { Preferences::standard().clear(); }

    void addPutsNewPathsInFrontAndStoresTheWholeList()
    {
        RecentFilesManager manager(kKey, 10);
        Counter counter;
        int completions = 0;
        // The add is deferred: the list stays empty until the event loop turns, and only then does
        // the insert happen and the completion run.
        manager.addRecentFile(QStringLiteral("/a.msd"), [&] { ++completions; });
        // The entry arrives on a later main-thread turn.
        QVERIFY(manager.recentFiles().isEmpty());
        QTRY_COMPARE(manager.recentFiles(), QStringList{QStringLiteral("/a.msd")});
        manager.addRecentFile(QStringLiteral("/b.msd"), [&] { ++completions; });
        QTRY_COMPARE(manager.recentFiles(), (QStringList{QStringLiteral("/b.msd"), QStringLiteral("/a.msd")}));
        // Each new path completes once and posts once: two adds give two completions and two
        // notifications.
        QCOMPARE(completions, 2);
        QCOMPARE(counter.posts, 2);
        QCOMPARE(storedOnDisk(), QJsonValue(QJsonArray{QStringLiteral("/b.msd"), QStringLiteral("/a.msd")}));
        // Once the deferred inserts have run, no path is left pending.
        QVERIFY(manager.filesBeingAdded().isEmpty());
    }

    // What the desktop's recent documents follow: every stored change but a load or a clear,
    // with the path used just now (added or moved to the front).
    void storedChangesAreReportedWithThePathUsedNow()
    {
        // A QVariant holding a QStringList is taken by loadRecentFiles as a stored list of three
        // paths.
        Preferences::standard().setValue(kKey, QVariant(paths(1, 3)));
        RecentFilesManager manager(kKey, 10);
        QList<QStringList> stored;
        manager.onListStored = [&stored](const QStringList &usedNow) { stored << usedNow; };
        // Loading replaces the list from storage but reports no stored change.
        manager.loadRecentFiles();
        QVERIFY(stored.isEmpty());
        // Of these three adds only one reports: the path already listed changes nothing, and the
        // second /new.msd is dropped because the first is still pending or listed, so one report
        // names /new.msd.
        manager.addRecentFile(QStringLiteral("/docs/file1.msd")); // listed already
        manager.addRecentFile(QStringLiteral("/new.msd"));
        manager.addRecentFile(QStringLiteral("/new.msd"));
        // Three loaded paths plus /new.msd make four entries once the deferred add has run.
        QTRY_COMPARE(manager.recentFiles().size(), 4);
        QCOMPARE(stored, QList<QStringList>{QStringList{QStringLiteral("/new.msd")}});
        stored.clear();
        // Moves happen at once, without waiting on the event loop; the listed path reports itself
        // as the path used now, and the unlisted one reports nothing.
        manager.moveRecentFileToFront(QStringLiteral("/docs/file2.msd"));
        manager.moveRecentFileToFront(QStringLiteral("/not-listed.msd"));
        QCOMPARE(stored, QList<QStringList>{QStringList{QStringLiteral("/docs/file2.msd")}});
        stored.clear();
        // A replacement stores the list but names no path used now, so it reports one empty list.
        manager.replaceAndSave({QStringLiteral("/x.msd"), QStringLiteral("/new.msd")});
        QCOMPARE(stored, QList<QStringList>{QStringList{}});
        stored.clear();
        manager.clearRecentFiles();
        QVERIFY(stored.isEmpty());
    }

    void addingAListedPathChangesNothing()
    {
        // Stored order is /x then /y; adding /y, already listed, keeps that order rather than
        // moving it to the front.
        Preferences::standard().setValue(kKey, QStringList{QStringLiteral("/x.msd"), QStringLiteral("/y.msd")});
        RecentFilesManager manager(kKey, 10);
        manager.loadRecentFiles();
        Counter counter;
        bool called = false;
        manager.addRecentFile(QStringLiteral("/y.msd"), [&] { called = true; });
        // A fixed wait, since here nothing is expected to happen and QTRY cannot show an absence.
        QTest::qWait(20);
        QCOMPARE(manager.recentFiles(), (QStringList{QStringLiteral("/x.msd"), QStringLiteral("/y.msd")}));
        QVERIFY(!called);
        QCOMPARE(counter.posts, 0);
    }

    void twoAddsInOneTurnInsertOnce()
    {
        RecentFilesManager manager(kKey, 10);
        int completions = 0;
        manager.addRecentFile(QStringLiteral("/same.msd"), [&] { ++completions; });
        // The path counts as pending right after the first add, before the event loop turns, so
        // the second add in the same turn sees it and is dropped, and its completion never runs.
        QVERIFY(manager.isListedOrPending(QStringLiteral("/same.msd")));
        manager.addRecentFile(QStringLiteral("/same.msd"), [&] { ++completions; });
        QTest::qWait(20);
        QCOMPARE(manager.recentFiles(), QStringList{QStringLiteral("/same.msd")});
        QCOMPARE(completions, 1);
    }

    void theEleventhAddDropsTheOldest()
    {
        RecentFilesManager manager(kKey, 10);
        // Eleven adds of file1 to file11, each put in front; the limit of ten drops file1, the
        // oldest, leaving file11 down to file2.
        for (const QString &path : paths(1, 11))
            manager.addRecentFile(path);
        QTRY_COMPARE(manager.recentFiles().size(), 10);
        // Waits past the moment the size reaches ten, so a late insert would still show in the
        // order check below.
        QTest::qWait(20);
        QStringList expected = paths(2, 11);
        std::reverse(expected.begin(), expected.end());
        QCOMPARE(manager.recentFiles(), expected);
        QCOMPARE(storedOnDisk().toArray().size(), 10);
    }

    void aLongStoredListLoadsAsStoredAndIsCutAtTheNextAdd()
    {
        // Twelve entries with a duplicate and files that do not exist.
        QStringList stored = paths(1, 11);
        // Puts a second file1 at index 3, making twelve stored entries with one duplicate.
        stored.insert(3, stored.at(0));
        Preferences::standard().setValue(kKey, stored);
        RecentFilesManager manager(kKey, 10);
        QStringList indexed;
        manager.onFileIndexed = [&](const QString &p) { indexed << p; };
        manager.loadRecentFiles();
        // The load keeps the stored list as it is: no duplicate removed, no cut to ten, no check
        // that files exist; every entry, the duplicate too, is indexed in stored order.
        QCOMPARE(manager.recentFiles(), stored);
        QCOMPARE(indexed, stored);

        manager.addRecentFile(QStringLiteral("/new.msd"));
        QTRY_COMPARE(manager.recentFiles().value(0), QStringLiteral("/new.msd"));
        // The next add cuts the list to the limit: /new.msd then the first nine stored entries, so
        // the duplicate file1 at index 3 is still there.
        QCOMPARE(manager.recentFiles(), QStringList{QStringLiteral("/new.msd")} + stored.mid(0, 9));
    }

    void loadWithoutStoredListKeepsTheListAndAnEmptyOneClearsIt()
    {
        RecentFilesManager manager(kKey, 10);
        manager.addRecentFile(QStringLiteral("/kept.msd"));
        QTRY_COMPARE(manager.recentFiles().size(), 1);
        // With the key removed, a load leaves the in-memory list unchanged and indexes nothing.
        Preferences::standard().remove(kKey);
        int calls = 0;
        manager.onFileIndexed = [&](const QString &) { ++calls; };
        manager.loadRecentFiles();
        QCOMPARE(manager.recentFiles(), QStringList{QStringLiteral("/kept.msd")});

        // A value that is not an array of strings counts as no list.
        Preferences::standard().setValue(kKey, QVariantList{1, 2});
        // A stored value that is a list of numbers also leaves the list unchanged.
        manager.loadRecentFiles();
        QCOMPARE(manager.recentFiles(), QStringList{QStringLiteral("/kept.msd")});

        Preferences::standard().setValue(kKey, QStringList{});
        // An empty stored list does clear the list; across all three loads nothing was indexed, so
        // calls stays at zero.
        manager.loadRecentFiles();
        QVERIFY(manager.recentFiles().isEmpty());
        QCOMPARE(calls, 0);
    }

    void loadReportsFilesWhoseRecoveryCopyIsNewer()
    {
        QTemporaryDir dir;
        const QString older = dir.filePath(QStringLiteral("older.msd"));
        const QString newer = dir.filePath(QStringLiteral("newer.msd"));
        const QString noCopy = dir.filePath(QStringLiteral("nocopy.msd"));
        const QString gone = dir.filePath(QStringLiteral("gone.msd"));
        // Writes one byte, then reopens the file to set its modification time, so the write itself
        // cannot move that time afterwards.
        auto write = [](const QString &path, const QDateTime &time) {
            QFile f(path);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write("x");
            f.close();
            QVERIFY(f.open(QIODevice::ReadWrite));
            QVERIFY(f.setFileTime(time, QFileDevice::FileModificationTime));
        };
        const QDateTime now = QDateTime::currentDateTime();
        write(older, now);
        // Four cases: older's copy is 60 seconds older than its file, newer's copy is 60 seconds
        // newer, noCopy has no copy, and gone has only a copy with no document.
        write(older + QStringLiteral(".rec"), now.addSecs(-60));
        write(newer, now.addSecs(-60));
        write(newer + QStringLiteral(".rec"), now);
        write(noCopy, now);
        write(gone + QStringLiteral(".rec"), now);
        Preferences::standard().setValue(kKey, QStringList{older, newer, noCopy, gone});

        RecentFilesManager manager(kKey, 10);
        // Each document's copy is looked for beside it, at its path with ".rec" appended.
        manager.recoveryFileLocator = [](const QString &path) { return std::optional<QString>(path + ".rec"); };
        QStringList events;
        // The list size at the moment of the report is recorded, showing the report comes while
        // the list is still empty, before the loaded paths replace it.
        manager.onFileModified = [&](const QString &p) {
            events << QStringLiteral("modified ") + p + QStringLiteral(" listed=")
                          + QString::number(manager.recentFiles().size());
        };
        manager.onFileIndexed = [&](const QString &p) { events << QStringLiteral("indexed ") + p; };
        // Only newer is reported: older's copy is older than its file, noCopy has none, and gone,
        // whose document does not exist, is not reported although its copy does.
        manager.loadRecentFiles();
        // Reported before the list is replaced, then every path is indexed.
        QCOMPARE(events, (QStringList{QStringLiteral("modified ") + newer + QStringLiteral(" listed=0"),
                                      QStringLiteral("indexed ") + older, QStringLiteral("indexed ") + newer,
                                      QStringLiteral("indexed ") + noCopy, QStringLiteral("indexed ") + gone}));
    }

    void moveToFrontAndClear()
    {
        Preferences::standard().setValue(kKey, paths(1, 3));
        RecentFilesManager manager(kKey, 10);
        manager.loadRecentFiles();
        int changes = 0;
        manager.onRecentFilesChanged = [&] { ++changes; };
        Counter counter;

        // An unlisted path changes nothing: no save, no callback, no post.
        manager.moveRecentFileToFront(QStringLiteral("/not/listed.msd"));
        QCOMPARE(manager.recentFiles(), paths(1, 3));
        QCOMPARE(changes, 0);
        QCOMPARE(counter.posts, 0);

        manager.moveRecentFileToFront(paths(3, 3).first());
        QCOMPARE(manager.recentFiles(), (QStringList{paths(3, 3).first()} + paths(1, 2)));
        // The path already in front still saves, posts and reports.
        manager.moveRecentFileToFront(paths(3, 3).first());
        QCOMPARE(changes, 2);
        QCOMPARE(counter.posts, 2);
        QCOMPARE(storedOnDisk().toArray().at(0).toString(), paths(3, 3).first());

        manager.clearRecentFiles();
        // Clearing an empty list still saves, posts and reports, so the totals reach four: two
        // moves and two clears.
        manager.clearRecentFiles();
        QVERIFY(manager.recentFiles().isEmpty());
        QCOMPARE(storedOnDisk(), QJsonValue(QJsonArray{}));
        QCOMPARE(counter.posts, 4);
        QCOMPARE(changes, 4);
    }

    void callsFromAnotherThreadArriveOnTheMainThread()
    {
        RecentFilesManager manager(kKey, 10);
        QThread *mainThread = QThread::currentThread();
        QThread *indexedOn = nullptr;
        manager.onFileIndexed = [&](const QString &) { indexedOn = QThread::currentThread(); };
        // The add is made from a worker thread; the test checks that the insert, and onFileIndexed
        // with it, runs on the main thread by comparing thread pointers.
        QThread *worker = QThread::create([&manager] {
            manager.addRecentFile(QStringLiteral("/from/worker.msd"));
        });
        worker->start();
        QVERIFY(worker->wait(5000));
        delete worker;
        // The worker has finished; QTRY spins the main event loop, which is where the insert
        // queued from the worker runs.
        QTRY_COMPARE(manager.recentFiles(), QStringList{QStringLiteral("/from/worker.msd")});
        QCOMPARE(indexedOn, mainThread);
    }
};

QTEST_GUILESS_MAIN(TestRecentFiles)
#include "tst_recentfiles.moc"
