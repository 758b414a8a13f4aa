// What the application remembers of a file on disk, how it tells that another program changed
// it since, and the watch of the current file, against real files in a temporary folder.
#include "documents/CurrentFileWatcher.h"
#include "documents/FileDiskState.h"
#include "platform/AtomicFile.h"

#include <QDateTime>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>
#include <cstdio>
#include <functional>

namespace {

// Truncates and rewrites the same file, so its identity on disk stays the same and only its
// contents change.
void writeInPlace(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(bytes);
}

// As most editors save: a new file renamed over the old one.
void replaceAtomically(const QString &path, const QByteArray &bytes)
{
    // The temporary file sits in the same folder, so the rename stays on one filesystem and
    // replaces the old file with a different one.
    const QString temporary = path + QStringLiteral(".new");
    writeInPlace(temporary, bytes);
    QVERIFY(std::rename(QFile::encodeName(temporary).constData(), QFile::encodeName(path).constData()) == 0);
}

} // namespace

using Outside = std::function<void(const QString &path, const QString &folder)>;
// Registered as a metatype so that QTest data columns can hold the callable.
Q_DECLARE_METATYPE(Outside)

class TestFileDiskState : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;

private slots:
    // Each row's callable plays another program that acts between recording the file and checking
    // it.
    void aSaveAsksOnlyWhenTheFileIsNoLongerWhatWasRead_data()
    {
        QTest::addColumn<Outside>("outside");
        QTest::addColumn<QString>("reason"); // empty: no question

        QTest::newRow("untouched") << Outside([](const QString &, const QString &) {}) << QString();
        // The bytes stay the same, so a newer modification time alone raises no question.
        QTest::newRow("same bytes, newer time") << Outside([](const QString &path, const QString &) {
            QFile file(path);
            QVERIFY(file.open(QIODevice::ReadWrite));
            // setFileTime works on an open file, hence the ReadWrite open.
            QVERIFY(file.setFileTime(QDateTime::currentDateTime().addSecs(60), QFileDevice::FileModificationTime));
        }) << QString();
        // "B->A: hi" has the same 8 bytes as "A->B: hi", so only the contents can tell the two
        // apart.
        QTest::newRow("rewritten in place, same size") << Outside([](const QString &path, const QString &) {
            writeInPlace(path, "B->A: hi");
        }) << QStringLiteral("changed on disk");
        QTest::newRow("replaced by another program's atomic save")
            << Outside([](const QString &path, const QString &) { replaceAtomically(path, "outside text\n"); })
            << QStringLiteral("replaced by another file");
        // The old file is removed and a link takes its name; the question names the link's target.
        QTest::newRow("turned into a link to another file") << Outside([](const QString &path, const QString &folder) {
            const QString other = folder + QStringLiteral("/other.msd");
            writeInPlace(other, "A->B: hi");
            QVERIFY(QFile::remove(path));
            QVERIFY(QFile::link(other, path));
        }) << QStringLiteral("symbolic link to “{folder}/other.msd”"); // names where it points
        // A file that is gone raises no question.
        QTest::newRow("removed") << Outside([](const QString &path, const QString &) { QVERIFY(QFile::remove(path)); })
                                 << QString();
    }
    void aSaveAsksOnlyWhenTheFileIsNoLongerWhatWasRead()
    {
        QFETCH(Outside, outside);
        QFETCH(QString, reason);
        // A fresh folder for each row keeps other.msd and any links out of the other rows.
        QTemporaryDir folder;
        const QString path = folder.filePath(QStringLiteral("doc.msd"));
        writeInPlace(path, "A->B: hi");
        // With no record there is nothing to compare, so no question is asked.
        QVERIFY(!KnownDiskStates::reasonToAskBeforeWriting(path)); // nothing recorded: nothing to compare
        KnownDiskStates::recordCurrent(path);
        outside(path, folder.path());
        const std::optional<QString> asked = KnownDiskStates::reasonToAskBeforeWriting(path);
        // Replaces the placeholder with the temporary folder's real path.
        reason.replace(QLatin1String("{folder}"), folder.path());
        if (reason.isEmpty()) {
            QVERIFY2(!asked, qPrintable(asked.value_or(QString())));
        } else {
            QVERIFY(asked);
            QVERIFY2(asked->contains(reason), qPrintable(*asked));
            // The question also names the file, in quotes.
            QVERIFY(asked->contains(QStringLiteral("“doc.msd”")));
        }
        // The record is dropped, so it does not carry into the next row.
        KnownDiskStates::forget(path);
    }

    void ourOwnWriteIsWhatIsRecorded()
    {
        const QString path = m_dir.filePath(QStringLiteral("own.msd"));
        writeInPlace(path, "first");
        KnownDiskStates::recordCurrent(path);
        const QByteArray bytes = "second, longer";
        // The atomic write creates a new file, which differs from the one recorded.
        QVERIFY(writeFileAtomically(path, bytes));
        QVERIFY(KnownDiskStates::reasonToAskBeforeWriting(path)); // a new file: not what was read
        // Recording our own bytes makes the new file the known state.
        KnownDiskStates::recordContents(path, bytes);
        QVERIFY(!KnownDiskStates::reasonToAskBeforeWriting(path));
        // A rename carries the record; the old name has none any more.
        const QString moved = m_dir.filePath(QStringLiteral("moved.msd"));
        QVERIFY(QFile::rename(path, moved));
        // Moves the record to the new name, as the rename on disk did.
        KnownDiskStates::rename(path, moved);
        QVERIFY(!KnownDiskStates::recorded(path));
        QVERIFY(!KnownDiskStates::reasonToAskBeforeWriting(moved));
        writeInPlace(moved, "outside");
        QVERIFY(KnownDiskStates::reasonToAskBeforeWriting(moved));
    }

    void aStateSurvivesItsStoredForm()
    {
        const QString path = m_dir.filePath(QStringLiteral("stored.msd"));
        writeInPlace(path, "A->B: stored");
        const std::optional<FileDiskState> state = FileDiskState::capture(path);
        // The capture holds a hash and an inode, so both survive the round trip.
        QVERIFY(state && !state->sha256.isEmpty() && state->inode != 0);
        QCOMPARE(FileDiskState::fromJson(state->toJson()), state);
        // A size given as a string is rejected instead of being read as zero.
        QVERIFY(!FileDiskState::fromJson(QJsonObject{{QStringLiteral("size"), QStringLiteral("x")}}));
    }

    void theWatchOutlivesAtomicReplaces()
    {
        const QString path = m_dir.filePath(QStringLiteral("watched.msd"));
        writeInPlace(path, "one");
        CurrentFileWatcher watcher;
        // The spy records each path the watcher reports.
        QSignalSpy changed(&watcher, &CurrentFileWatcher::changedOnDisk);
        watcher.watch(path);

        // Each kind of outside write is reported, also after the file was replaced twice.
        const QList<std::function<void()>> writes{
            [&]() { writeInPlace(path, "two"); },
            [&]() { replaceAtomically(path, "three"); },
            [&]() { replaceAtomically(path, "four"); },
            [&]() { writeInPlace(path, "five, in place after the replaces"); },
        };
        // The spy is cleared before each write, so each one must be reported on its own, including
        // after two replacements.
        for (qsizetype i = 0; i < writes.size(); ++i) {
            changed.clear();
            writes[i]();
            QTRY_VERIFY2_WITH_TIMEOUT(!changed.isEmpty(), qPrintable(QStringLiteral("write %1").arg(i)), 30000);
            // The signal's first argument is the watched path.
            QCOMPARE(changed.first().first().toString(), path);
        }

        // Removed, then written again (an editor that deletes before it writes): found again.
        changed.clear();
        QVERIFY(QFile::remove(path));
        QTRY_VERIFY_WITH_TIMEOUT(!changed.isEmpty(), 30000);
        // Waiting two settle delays lets the removal's events finish before the file is written
        // again.
        QTest::qWait(CurrentFileWatcher::settleDelayMs * 2);
        changed.clear();
        writeInPlace(path, "six");
        QTRY_VERIFY_WITH_TIMEOUT(!changed.isEmpty(), 30000);

        // Another file watched: the first is no longer reported.
        const QString second = m_dir.filePath(QStringLiteral("second.msd"));
        writeInPlace(second, "x");
        watcher.watch(second);
        // Lets the switch settle, so that events from the switch are cleared along with the rest.
        QTest::qWait(CurrentFileWatcher::settleDelayMs * 2);
        changed.clear();
        writeInPlace(path, "seven");
        // Waits three settle delays so that any report for the old file would have arrived.
        QTest::qWait(CurrentFileWatcher::settleDelayMs * 3);
        for (const QList<QVariant> &signal : changed)
            QCOMPARE(signal.first().toString(), second); // a folder event at most, for the watched file
    }
};

QTEST_GUILESS_MAIN(TestFileDiskState)
#include "tst_filediskstate.moc"
