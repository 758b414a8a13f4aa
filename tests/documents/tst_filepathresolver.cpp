// Bookmarks: own and ancestor-folder access, staleness, and the stored map.
#include "documents/FilePathResolver.h"
#include "documents/ChosenFiles.h"
#include "platform/Preferences.h"
#include "StdoutCapture.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>
#include <cstdio>
#include <unistd.h>

namespace {

void writeFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(bytes);
}

} // namespace

class TestFilePathResolver : public QObject
{
    Q_OBJECT

    FilePathResolver &resolver() { return FilePathResolver::shared(); }

    // Runs a read of the file and reports the locations whose access was held during it.
    QStringList accessDuringRead(const QString &path, QString *read = nullptr)
    {
        QStringList held;
        const std::optional<QString> text = resolver().withSecurityScopedAccess<std::optional<QString>>(
            path, [&](const QString &location) -> std::optional<QString> {
                held = resolver().activeAccess();
                QFile file(location);
                if (!file.open(QIODevice::ReadOnly))
                    return std::nullopt;
                return QString::fromUtf8(file.readAll());
            });
        if (read)
            *read = text.value_or(QStringLiteral("<unreadable>"));
        return held;
    }

private slots:
    void init()
    {
        QVERIFY(m_dir.isValid());
        resolver().loadBookmarks({});
        QDir(m_dir.path()).mkpath(QStringLiteral("outer/inner"));
        m_file = m_dir.filePath(QStringLiteral("outer/inner/flow.msd"));
        writeFile(m_file, "A->B: hi");
    }

    void aFileWithItsOwnBookmark()
    {
        resolver().saveBookmark(m_file, m_file);
        QCOMPARE(resolver().resolveBookmark(m_file), m_file);
        QString text;
        QCOMPARE(accessDuringRead(m_file, &text), QStringList{m_file});
        QCOMPARE(text, QStringLiteral("A->B: hi"));
        QVERIFY(resolver().activeAccess().isEmpty()); // released after the operation
    }

    void aFileInsideBookmarkedFoldersUsesTheNearestFolder()
    {
        const QString outer = m_dir.filePath(QStringLiteral("outer"));
        const QString inner = m_dir.filePath(QStringLiteral("outer/inner"));
        resolver().saveBookmark(outer, outer);
        // A folder's bookmark never stands for the file itself.
        QCOMPARE(resolver().resolveBookmark(m_file), std::nullopt);
        QCOMPARE(accessDuringRead(m_file), QStringList{outer});
        resolver().saveBookmark(inner, inner);
        QCOMPARE(accessDuringRead(m_file), QStringList{inner});
    }

    void onlyTheRootOrNothingBookmarkedRunsWithoutAccess()
    {
        QVERIFY(accessDuringRead(m_file).isEmpty());
        resolver().loadBookmarks({{QStringLiteral("/"), Bookmark::create(QStringLiteral("/"))->toData()}});
        QString text;
        QVERIFY(accessDuringRead(m_file, &text).isEmpty());
        QCOMPARE(text, QStringLiteral("A->B: hi"));
        QCOMPARE(FilePathResolver::ancestorCandidates(QStringLiteral("/a/b/c.msd")),
                 (QStringList{QStringLiteral("/a/b/c.msd"), QStringLiteral("/a/b"), QStringLiteral("/a")}));
    }

    // The path the user chose, which another program turns into a link to a private text (or
    // re-points, when it was the user's own link): the bookmark is not renewed to that file, and
    // it is not the file chosen. A file saved anew at the place the link led to still is.
    void aBookmarkKeepsTheFileChosenWhenItsPathLeadsElsewhere_data()
    {
        QTest::addColumn<bool>("usersLink");
        QTest::newRow("a file made a link") << false;
        QTest::newRow("the user's link re-pointed") << true;
    }
    void aBookmarkKeepsTheFileChosenWhenItsPathLeadsElsewhere()
    {
        QFETCH(bool, usersLink);
        const QString chosen = usersLink ? m_dir.filePath(QStringLiteral("outer/chosen.msd")) : m_file;
        if (usersLink) {
            QFile::remove(chosen);
            QVERIFY(QFile::link(m_file, chosen));
        }
        resolver().saveBookmark(chosen, chosen);
        const QByteArray recorded = resolver().fileBookmarks().value(chosen);
        const QString secret = m_dir.filePath(QStringLiteral("diary.txt"));
        writeFile(secret, "dear diary");

        // Saved anew at its place by another program: still the file chosen.
        QVERIFY(QFile::rename(m_file, m_dir.filePath(QStringLiteral("older-%1").arg(int(usersLink)))));
        writeFile(m_file, "A->B: theirs");
        QVERIFY(ChosenFiles::isChosen(chosen, *FileIdentity::of(chosen)));

        const QString next = chosen + QStringLiteral(".next");
        QVERIFY(QFile::link(secret, next) && std::rename(QFile::encodeName(next).constData(), QFile::encodeName(chosen).constData()) == 0);
        QVERIFY(!ChosenFiles::isChosen(chosen, *FileIdentity::of(chosen)));
        resolver().resolveBookmark(chosen);
        QVERIFY(!ChosenFiles::isChosen(chosen, *FileIdentity::of(chosen)));
        QCOMPARE(Bookmark::fromData(resolver().fileBookmarks().value(chosen))->leadsTo, Bookmark::fromData(recorded)->leadsTo);
        QFile::remove(chosen);
    }

    // The chosen file is deleted, and the file system gives its device and inode to a new file
    // elsewhere (a private one, or one a save writes through a link put in the chosen file's
    // place): a path made a link to that file leads to no file chosen there.
    void aFileGivenTheChosenFilesNumberIsNotIt()
    {
        QVERIFY(QDir().mkpath(m_dir.filePath(QStringLiteral("numbered-private"))));
        const QString chosen = m_dir.filePath(QStringLiteral("numbered.msd"));
        writeFile(chosen, "A->B: hi");
        resolver().saveBookmark(chosen, chosen);
        const FileIdentity recorded = *FileIdentity::of(chosen);
        QVERIFY(QFile::remove(chosen));
        QString secret;
        for (int i = 0; i < 100 && secret.isEmpty(); ++i) {
            const QString made = m_dir.filePath(QStringLiteral("numbered-private/diary-%1.txt").arg(i));
            writeFile(made, "dear diary");
            if (FileIdentity::of(made) == recorded)
                secret = made;
        }
        if (secret.isEmpty())
            QSKIP("This file system gave the deleted file's number to none of the new files");
        QVERIFY(QFile::link(secret, chosen));
        QVERIFY(!ChosenFiles::isChosen(chosen, *FileIdentity::of(chosen)));
        QFile::remove(chosen);
    }

    // A file of a folder the user chose, which has no bookmark of its own, is chosen while what
    // its path leads to, every link resolved, is a regular file inside the folder as it was
    // chosen, and the very file the gate took: another program's save keeps it, a link leading
    // out of the folder (the file's, its subfolder's, the folder's own) does not.
    void aFileOfAChosenFolderIsOneInsideIt_data()
    {
        QTest::addColumn<QString>("change");
        QTest::addColumn<bool>("chosen");
        QTest::newRow("a file of the folder") << QStringLiteral("none") << true;
        QTest::newRow("saved anew by another program") << QStringLiteral("saved anew") << true;
        QTest::newRow("a link within the folder") << QStringLiteral("link within") << true;
        QTest::newRow("made a link out of the folder") << QStringLiteral("link out") << false;
        QTest::newRow("its subfolder made a link out") << QStringLiteral("subfolder out") << false;
        QTest::newRow("the user's link to the folder re-pointed") << QStringLiteral("folder re-pointed") << false;
        QTest::newRow("another file than the one taken") << QStringLiteral("other identity") << false;
    }
    void aFileOfAChosenFolderIsOneInsideIt()
    {
        QFETCH(QString, change);
        QFETCH(bool, chosen);
        static int row = 0;
        const QDir base(m_dir.filePath(QStringLiteral("chosen-%1").arg(++row)));
        QVERIFY(base.mkpath(QStringLiteral("folder/inner")) && base.mkpath(QStringLiteral("private/inner")));
        const QString file = base.filePath(QStringLiteral("folder/inner/flow.msd"));
        const QString secret = base.filePath(QStringLiteral("private/inner/flow.msd"));
        writeFile(file, "A->B: hi");
        writeFile(secret, "dear diary");
        // The folder as the user chose it: itself, or through the user's own link to it.
        const QString linked = base.filePath(QStringLiteral("linked"));
        QVERIFY(QFile::link(base.filePath(QStringLiteral("folder")), linked));
        const QString folder = change == QLatin1String("folder re-pointed") ? linked : base.filePath(QStringLiteral("folder"));
        resolver().saveBookmark(folder, folder);
        QString path = QDir(folder).filePath(QStringLiteral("inner/flow.msd"));

        if (change == QLatin1String("saved anew")) {
            QVERIFY(QFile::rename(file, file + QStringLiteral(".old")));
            writeFile(file, "A->B: theirs");
        } else if (change == QLatin1String("link within")) {
            path = QDir(folder).filePath(QStringLiteral("within.msd"));
            QVERIFY(QFile::link(file, path));
        } else if (change == QLatin1String("link out")) {
            QVERIFY(QFile::remove(file) && QFile::link(secret, file));
        } else if (change == QLatin1String("subfolder out")) {
            QVERIFY(QDir(base.filePath(QStringLiteral("folder/inner"))).removeRecursively());
            QVERIFY(QFile::link(base.filePath(QStringLiteral("private/inner")), base.filePath(QStringLiteral("folder/inner"))));
        } else if (change == QLatin1String("folder re-pointed")) {
            const QString next = linked + QStringLiteral(".next");
            QVERIFY(QFile::link(base.filePath(QStringLiteral("private")), next)
                    && std::rename(QFile::encodeName(next).constData(), QFile::encodeName(linked).constData()) == 0);
        }
        const std::optional<FileIdentity> taken = FileIdentity::of(change == QLatin1String("other identity") ? secret : path);
        QVERIFY(taken);
        QCOMPARE(ChosenFiles::isChosen(path, *taken), chosen);
        // A file opened through such a path is given a bookmark of its own only when chosen.
        ChosenFiles::bookmarkReadFile(path, *taken);
        QCOMPARE(resolver().fileBookmarks().contains(path), chosen);
    }

    void bookmarksGoStaleWhenTheFileIsReplacedOrGone()
    {
        resolver().saveBookmark(m_file, m_file);
        const QByteArray original = resolver().fileBookmarks().value(m_file);
        QVERIFY(!Bookmark::fromData(original)->resolve()->stale);

        // Replaced by another file at the same path (what an atomic save does).
        // The old file is moved aside, not deleted, so its inode cannot be handed to the new one.
        QVERIFY(QFile::rename(m_file, m_dir.filePath(QStringLiteral("other"))));
        writeFile(m_file, "new file");
        QVERIFY(Bookmark::fromData(original)->resolve()->stale);
        QCOMPARE(resolver().resolveBookmark(m_file), m_file);
        // The entry now describes the new file, and the preference holds the whole map.
        QVERIFY(!Bookmark::fromData(resolver().fileBookmarks().value(m_file))->resolve()->stale);
        QCOMPARE(FilePathResolver::storedBookmarks(), resolver().fileBookmarks());

        QVERIFY(QFile::remove(m_file));
        QVERIFY(Bookmark::fromData(resolver().fileBookmarks().value(m_file))->resolve()->stale);
        // Broken data does not resolve, and the folder above is tried for access.
        const QString inner = m_dir.filePath(QStringLiteral("outer/inner"));
        resolver().loadBookmarks({{m_file, QByteArray("garbage")}});
        resolver().saveBookmark(inner, inner);
        writeFile(m_file, "back");
        QCOMPARE(resolver().resolveBookmark(m_file), std::nullopt);
        QCOMPARE(accessDuringRead(m_file), QStringList{inner});
    }

    void theStoredMapIsAlwaysWrittenWhole()
    {
        const QString other = m_dir.filePath(QStringLiteral("outer"));
        resolver().saveBookmark(m_file, m_file);
        resolver().saveBookmark(other, other);
        resolver().saveBookmark(m_file, m_file); // replaces
        QCOMPARE(FilePathResolver::storedBookmarks().keys(), (QStringList{other, m_file}));
        resolver().saveBookmark(m_dir.filePath(QStringLiteral("missing.msd")), QStringLiteral("missing"));
        QCOMPARE(FilePathResolver::storedBookmarks().size(), 2);
        // Loading replaces the store without touching the preference.
        resolver().loadBookmarks({});
        QVERIFY(resolver().fileBookmarks().isEmpty());
        QCOMPARE(FilePathResolver::storedBookmarks().size(), 2);
    }

    // The stored map may have been written by another program: an entry whose bookmark names
    // another file is followed only to the very file it recorded (moved or renamed) when that
    // is a diagram document, and reads and writes always go to the file named.
    void aBookmarkNeverMovesReadsAndWritesToAnotherFile_data()
    {
        QTest::addColumn<QString>("target");    // what the bookmark under flow.msd names
        QTest::addColumn<bool>("trueIdentity"); // with the target's own device and inode
        QTest::addColumn<bool>("fileThere");    // flow.msd is still at its path
        QTest::addColumn<bool>("kept");
        QTest::newRow("another file, its identity") << "victim.conf" << true << true << false;
        QTest::newRow("another diagram, its identity") << "other.msd" << true << true << false;
        QTest::newRow("another file, a made-up identity") << "victim.conf" << false << true << false;
        QTest::newRow("moved to another diagram name") << "other.msd" << true << false << true;
        QTest::newRow("moved, a made-up identity") << "other.msd" << false << false << false;
        QTest::newRow("moved to another kind of name") << "victim.conf" << true << false << false;
        QTest::newRow("another folder") << "outer" << true << false << false;
    }

    void aBookmarkNeverMovesReadsAndWritesToAnotherFile()
    {
        QFETCH(QString, target);
        QFETCH(bool, trueIdentity);
        QFETCH(bool, fileThere);
        QFETCH(bool, kept);
        const QString targetPath = m_dir.filePath(target);
        if (!QFileInfo(targetPath).isDir())
            writeFile(targetPath, "the other file");
        if (!fileThere)
            QVERIFY(QFile::remove(m_file));
        Bookmark bookmark = *Bookmark::create(targetPath);
        if (!trueIdentity)
            bookmark.inode += 1;
        const QMap<QString, QByteArray> stored{{m_file, bookmark.toData()}};
        FilePathResolver::writeStoredBookmarks(stored);
        resolver().loadBookmarks(stored);

        StdoutCapture log;
        QString read;
        accessDuringRead(m_file, &read);
        QCOMPARE(read, fileThere ? QStringLiteral("A->B: hi") : QStringLiteral("<unreadable>"));
        QCOMPARE(resolver().fileBookmarks().contains(m_file), kept);
        QCOMPARE(FilePathResolver::storedBookmarks(), resolver().fileBookmarks());
        if (kept)
            QCOMPARE(resolver().resolveBookmark(m_file), targetPath);
        const bool written = resolver().withSecurityScopedAccess<bool>(m_file, [](const QString &location) {
            QFile file(location);
            return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write("saved") == 5;
        });
        QVERIFY(written);
        QFile file(m_file);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), QByteArray("saved"));
        if (!QFileInfo(targetPath).isDir()) {
            QFile other(targetPath);
            QVERIFY(other.open(QIODevice::ReadOnly));
            QCOMPARE(other.readAll(), QByteArray("the other file"));
        }

        QCOMPARE(log.text().contains(QStringLiteral("🚫 Dropped the bookmark of ") + m_file), !kept);
    }

    // A miss logs the one path looked up, never the other bookmarked paths.
    void aMissLogsOnlyThePathLookedUp()
    {
        const QString secret = m_dir.filePath(QStringLiteral("private-notes.msd"));
        writeFile(secret, "x");
        resolver().saveBookmark(secret, secret);
        char path[] = "/tmp/orvinta-resolver-log-XXXXXX";
        const int fd = mkstemp(path);
        QVERIFY(fd >= 0);
        std::fflush(stdout);
        const int saved = dup(STDOUT_FILENO);
        dup2(fd, STDOUT_FILENO);
        const std::optional<QString> found = resolver().resolveBookmark(m_dir.filePath(QStringLiteral("elsewhere.msd")));
        std::fflush(stdout);
        dup2(saved, STDOUT_FILENO);
        ::close(saved);
        ::close(fd);
        QFile file(QString::fromLatin1(path));
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QString log = QString::fromUtf8(file.readAll());
        ::unlink(path);
        QVERIFY(!found);
        QVERIFY2(log.contains(QStringLiteral("elsewhere.msd")), qPrintable(log));
        QVERIFY2(!log.contains(QStringLiteral("private-notes")), qPrintable(log));
    }

private:
    QTemporaryDir m_dir;
    QString m_file;
};

QTEST_GUILESS_MAIN(TestFilePathResolver)
#include "tst_filepathresolver.moc"
