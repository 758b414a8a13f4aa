// The bookmarks of opened files across real restarts of the application: what one run stored is
// read at the next start, so the stored map only ever grows by what a run adds, and entries
// whose file is gone are counted and kept.
#include "documents/FilePathResolver.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <algorithm>
#include <functional>

namespace {
QString appPath()
{
    return QDir(qEnvironmentVariable("ORVINTA_RESOURCE_DIR")).filePath(QStringLiteral("orvinta"));
}

// The stored bookmark map's paths, as the application's preferences hold them, sorted.
QStringList storedBookmarkPaths()
{
    QFile file(qEnvironmentVariable("XDG_CONFIG_HOME") + QStringLiteral("/Orvinta/Orvinta/preferences.json"));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QJsonDocument::fromJson(file.readAll())
        .object()
        .value(QStringLiteral("com.orvinta.fileBookmarks"))
        .toObject()
        .keys();
}

// One run of the application with `files`; ends once `done` holds, through the ordinary quit.
QByteArray run(const QStringList &files, const std::function<bool()> &done)
{
    QProcess app;
    app.setProcessChannelMode(QProcess::MergedChannels);
    app.start(appPath(), QStringList{QStringLiteral("--")} + files);
    if (!app.waitForStarted())
        return "the application did not start";
    QByteArray output;
    const auto read = [&]() {
        output += app.readAll();
        return output;
    };
    [[maybe_unused]] const bool ended = QTest::qWaitFor([&]() { return read().contains("applicationDidFinishLaunching called") && done(); }, 60000);
    app.terminate();
    if (!app.waitForFinished(20000)) {
        app.kill();
        app.waitForFinished(5000);
    }
    return read();
}
// The bookmark the stored map holds under `path`, none when it holds none.
std::optional<Bookmark> storedBookmark(const QString &path)
{
    QFile file(qEnvironmentVariable("XDG_CONFIG_HOME") + QStringLiteral("/Orvinta/Orvinta/preferences.json"));
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    const QJsonValue data =
        QJsonDocument::fromJson(file.readAll()).object().value(QStringLiteral("com.orvinta.fileBookmarks")).toObject().value(path);
    if (!data.isString())
        return std::nullopt;
    return Bookmark::fromData(QByteArray::fromBase64(data.toString().toLatin1()));
}

// Writes `bookmarks` as the stored map, the way another program could.
bool storeBookmarks(const QMap<QString, Bookmark> &bookmarks)
{
    QFile file(qEnvironmentVariable("XDG_CONFIG_HOME") + QStringLiteral("/Orvinta/Orvinta/preferences.json"));
    QJsonObject preferences;
    if (file.open(QIODevice::ReadOnly))
        preferences = QJsonDocument::fromJson(file.readAll()).object();
    file.close();
    QJsonObject map;
    for (auto it = bookmarks.begin(); it != bookmarks.end(); ++it)
        map.insert(it.key(), QString::fromLatin1(it.value().toData().toBase64()));
    preferences.insert(QStringLiteral("com.orvinta.fileBookmarks"), map);
    QDir().mkpath(QFileInfo(file.fileName()).absolutePath());
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate)
           && file.write(QJsonDocument(preferences).toJson()) > 0;
}
} // namespace

class TestBookmarkRestart : public QObject
{
    Q_OBJECT
private slots:
    void bookmarksOfEarlierRunsStayStored()
    {
        QVERIFY2(QFile::exists(appPath()), qPrintable(appPath()));
        QVERIFY(!qEnvironmentVariableIsEmpty("XDG_CONFIG_HOME")); // never the user's own settings
        QTemporaryDir docs;
        QStringList files; // in the order the stored map keeps its keys
        for (const char *name : {"a-first.msd", "b-second.msd", "c-third.msd", "d-fourth.msd"}) {
            files << docs.filePath(QString::fromLatin1(name));
            QFile file(files.last());
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write("sequenceDiagram\n  A->>B: hi\n");
        }
        const auto stored = [](const QStringList &paths) {
            return [paths]() {
                const QStringList keys = storedBookmarkPaths();
                return std::all_of(paths.cbegin(), paths.cend(), [&keys](const QString &p) { return keys.contains(p); });
            };
        };

        QByteArray output = run(files.mid(0, 3), stored(files.mid(0, 3)));
        QVERIFY2(output.contains("No file bookmarks found, starting fresh"), output.constData());
        QCOMPARE(storedBookmarkPaths(), files.mid(0, 3));

        // The next start reads them; the first bookmark saved then adds to them.
        QVERIFY(QFile::remove(files.at(1)));
        output = run({files.at(3)}, stored({files.at(3)}));
        QVERIFY2(output.contains("📚 Loaded 3 file bookmarks from persistence"), output.constData());
        QVERIFY2(output.contains("⚠️ Found 1 stale bookmarks during load"), output.constData());
        QVERIFY2(output.contains("💾 Saving 3 file bookmarks to persistence"), output.constData());
        // The gone file's entry stays as it was.
        QCOMPARE(storedBookmarkPaths(), files);

        // Files replaced by others at the same path are not gone: their bookmarks are renewed,
        // and none counts as stale.
        QVERIFY(QFile::remove(files.at(2)) && QFile::copy(files.at(0), files.at(2)));
        QFile back(files.at(1));
        QVERIFY(back.open(QIODevice::WriteOnly));
        back.close();
        output = run({}, []() { return true; });
        QVERIFY2(output.contains("📚 Loaded 4 file bookmarks from persistence"), output.constData());
        QVERIFY2(!output.contains("stale bookmarks during load"), output.constData());
        QCOMPARE(storedBookmarkPaths(), files);
    }

    // A stored bookmark that names another file (any file, with its true identity) is dropped
    // at the start; the document opened reads its own file, and its bookmark names it again.
    void aBookmarkLeadingToAnotherFileIsDroppedAtStart()
    {
        QTemporaryDir docs;
        const QString document = docs.filePath(QStringLiteral("b.msd"));
        const QString victim = docs.filePath(QStringLiteral("victim.conf"));
        for (const QString &path : {document, victim}) {
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(path == victim ? "secret=1\n" : "sequenceDiagram\n  A->>B: hi\n");
        }
        QVERIFY(storeBookmarks({{document, *Bookmark::create(victim)}}));

        const QByteArray output = run({document}, [&]() {
            const std::optional<Bookmark> own = storedBookmark(document);
            return own && own->path == document;
        });
        QVERIFY2(output.contains("📚 Loaded 1 file bookmarks from persistence"), output.constData());
        QVERIFY2(output.contains(QStringLiteral("🚫 Dropped the bookmark of %1: it leads to %2").arg(document, victim).toUtf8()),
                 output.constData());
        QVERIFY2(output.contains("⚠️ Dropped 1 bookmarks that lead to another file"), output.constData());
        QVERIFY2(output.contains(QStringLiteral("✅ File opened: %1").arg(document).toUtf8()), output.constData());
        const std::optional<Bookmark> own = storedBookmark(document);
        QVERIFY(own);
        QCOMPARE(own->path, document);
        QCOMPARE(own->inode, Bookmark::create(document)->inode);
        QFile file(victim);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), QByteArray("secret=1\n"));
    }
};

QTEST_GUILESS_MAIN(TestBookmarkRestart)
#include "tst_bookmarkrestart.moc"
