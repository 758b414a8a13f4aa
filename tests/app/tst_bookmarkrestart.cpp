// The bookmarks of opened files across real restarts of the application: what one run stored is
// read at the next start, so the stored map only ever grows by what a run adds, and entries
// whose file is gone are counted and kept.
#include <QDir>
#include <QFile>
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
};

QTEST_GUILESS_MAIN(TestBookmarkRestart)
#include "tst_bookmarkrestart.moc"
