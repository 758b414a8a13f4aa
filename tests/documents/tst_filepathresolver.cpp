// Bookmarks: own and ancestor-folder access, staleness, and the stored map.
#include "documents/FilePathResolver.h"
#include "platform/Preferences.h"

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

    void bookmarksGoStaleWhenTheFileIsReplacedOrGone()
    {
        resolver().saveBookmark(m_file, m_file);
        const QByteArray original = resolver().fileBookmarks().value(m_file);
        QVERIFY(!Bookmark::fromData(original)->resolve()->stale);

        // Replaced by another file at the same path (what an atomic save does).
        QVERIFY(QFile::remove(m_file));
        writeFile(m_dir.filePath(QStringLiteral("other")), "x");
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
