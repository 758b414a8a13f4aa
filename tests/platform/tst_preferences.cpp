// The preference store: absent is not false, defaults answer without being written, data
// round-trips, and an unreadable file is kept aside (never over a copy kept earlier), or left
// untouched when no copy can be kept.

#include "PermissionsApply.h"
#include "platform/Preferences.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>

// "<unreadable>" stands in for a file that cannot be opened, so a comparison against expected
// bytes fails rather than matching an empty result.
static QByteArray readBytes(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<unreadable>");
}

// True only when the file opened and every byte was written.
static bool writeBytes(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size();
}

// Permission bits including setuid, setgid and sticky (07777), or 0xffff when stat fails, which no
// expected mode equals.
static uint modeOf(const QString &path)
{
    struct stat info {};
    return ::stat(QFile::encodeName(path).constData(), &info) == 0 ? uint(info.st_mode & 07777) : 0xffffu;
}

class PreferencesTest : public QObject
{
    Q_OBJECT
private slots:
    // hasObject also counts registered defaults, while contains counts only stored values; the
    // fallback passed to boolValue answers only when neither has the key.
    void absentIsDistinctAndDefaultsAreNotWritten()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("prefs.json"));
        Preferences prefs(path);
        QVERIFY(!prefs.hasObject(QStringLiteral("flag")));
        QCOMPARE(prefs.boolValue(QStringLiteral("flag"), true), true);

        // The registered false wins over the fallback true, yet contains stays false: defaults
        // answer without being stored.
        prefs.registerDefaults({{QStringLiteral("NSQuitAlwaysKeepsWindows"), false}});
        QVERIFY(prefs.hasObject(QStringLiteral("NSQuitAlwaysKeepsWindows")));
        QVERIFY(!prefs.contains(QStringLiteral("NSQuitAlwaysKeepsWindows")));
        QCOMPARE(prefs.boolValue(QStringLiteral("NSQuitAlwaysKeepsWindows"), true), false);

        // A value the user set wins over the registered default.
        prefs.setValue(QStringLiteral("NSQuitAlwaysKeepsWindows"), true);
        QCOMPARE(prefs.boolValue(QStringLiteral("NSQuitAlwaysKeepsWindows")), true);
        prefs.setValue(QStringLiteral("flag"), false);
        QVERIFY(prefs.contains(QStringLiteral("flag")));
        QCOMPARE(prefs.boolValue(QStringLiteral("flag"), true), false);
    }

    void valuesSurviveReopening()
    {
        // The sub folder does not exist yet; the store must make it before writing.
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("sub/prefs.json"));
        {
            // The inner scope ends this store before a second one opens the same path, so the
            // values below come from the file.
            Preferences prefs(path);
            prefs.setValue(QStringLiteral("zoom"), 12.5);
            prefs.setValue(QStringLiteral("list"), QStringList{QStringLiteral("/a b/x.msd"), QStringLiteral("/ü.msd")});
            prefs.setValue(QStringLiteral("map"), QVariantMap{{QStringLiteral("k"), QStringLiteral("v")}});
            // Seven bytes starting with NUL and ending in JSON-like text, so only a byte-exact
            // round trip matches.
            prefs.setData(QStringLiteral("blob"), QByteArray("\x00\x01[\"/\"]", 7));
            prefs.setValue(QStringLiteral("gone"), 1);
            // A key set and then removed must be absent after reopening.
            prefs.remove(QStringLiteral("gone"));
        }
        Preferences prefs(path);
        QCOMPARE(prefs.doubleValue(QStringLiteral("zoom")), 12.5);
        QCOMPARE(prefs.stringList(QStringLiteral("list")), QStringList({QStringLiteral("/a b/x.msd"), QStringLiteral("/ü.msd")}));
        QCOMPARE(prefs.map(QStringLiteral("map")).value(QStringLiteral("k")).toString(), QStringLiteral("v"));
        QCOMPARE(prefs.data(QStringLiteral("blob")), QByteArray("\x00\x01[\"/\"]", 7));
        QVERIFY(!prefs.contains(QStringLiteral("gone")));
        // A text is not data, and data is not text.
        QVERIFY(prefs.data(QStringLiteral("zoom")).isEmpty());
        // Reading bytes stored with setData as text gives an empty string, just as data of the
        // double did above.
        QVERIFY(prefs.stringValue(QStringLiteral("blob")).isEmpty());
    }

    // The preferences name the account and the user's files: the file is 0600 and its folder
    // 0700 whatever the umask, and a file or folder left readable by others is narrowed.
    void theFileIsTheUsersAlone()
    {
        QTemporaryDir dir;
        const QString folder = dir.filePath(QStringLiteral("made/Orvinta"));
        const QString path = folder + QStringLiteral("/prefs.json");
        // With umask 022, plain creation would give 0644 files and 0755 folders; the checks below
        // expect 0600 and 0700 regardless.
        const mode_t kept = ::umask(022);
        {
            Preferences prefs(path);
            prefs.setValue(QStringLiteral("accountEmail"), QStringLiteral("kj@example.org"));
        }
        QCOMPARE(modeOf(path), 0600u);
        QCOMPARE(modeOf(folder), 0700u);
        // The folder made above the store's own folder is also 0700.
        QCOMPARE(modeOf(dir.filePath(QStringLiteral("made"))), 0700u);
        // Widening both and writing again must narrow them back to 0600 and 0700.
        QVERIFY(::chmod(QFile::encodeName(folder).constData(), 0755) == 0);
        QVERIFY(::chmod(QFile::encodeName(path).constData(), 0644) == 0);
        {
            Preferences prefs(path);
            prefs.setValue(QStringLiteral("zoom"), 2.0);
        }
        ::umask(kept);
        QCOMPARE(modeOf(path), 0600u);
        QCOMPARE(modeOf(folder), 0700u);
    }

    void unreadableFileIsKeptAside()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("prefs.json"));
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("{ not json");
        file.close();
        // The unreadable text leaves the store empty and is copied byte for byte to the path with
        // ".unreadable" added.
        Preferences prefs(path);
        QVERIFY(prefs.keys().isEmpty());
        QFile aside(path + QStringLiteral(".unreadable"));
        QVERIFY(aside.open(QIODevice::ReadOnly));
        QCOMPARE(aside.readAll(), QByteArray("{ not json"));
        // The store reports where the copy went and a non-empty reason.
        QVERIFY(prefs.unreadableFileKeptAside());
        QCOMPARE(prefs.unreadableFileKeptAside()->location, aside.fileName());
        QVERIFY(!prefs.unreadableFileKeptAside()->reason.isEmpty());
    }

    // What cannot even be opened moves aside whole, so the next change does not replace it.
    void unopenableFileIsMovedAside()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("prefs.json"));
        // A folder with content at the file's path cannot be opened as a file; it is moved whole
        // to the ".unreadable" name, content and all.
        QVERIFY(QDir().mkpath(path + QStringLiteral("/inside")));
        Preferences prefs(path);
        QVERIFY(prefs.keys().isEmpty());
        QVERIFY(prefs.unreadableFileKeptAside());
        QCOMPARE(prefs.unreadableFileKeptAside()->location, path + QStringLiteral(".unreadable"));
        QVERIFY(QFileInfo::exists(path + QStringLiteral(".unreadable/inside")));
        // The next change writes a fresh file at the path; reopening reads k and reports nothing
        // kept aside.
        prefs.setValue(QStringLiteral("k"), 1);
        QCOMPARE(Preferences(path).value(QStringLiteral("k")).toInt(), 1);
        QVERIFY(!Preferences(path).unreadableFileKeptAside());
    }

    // A second unreadable file is kept beside the first copy, never over it; whatever holds the
    // first copy's name (a folder) is passed by.
    void aSecondUnreadableFileKeepsTheFirstCopy_data()
    {
        QTest::addColumn<bool>("folderAtTheName");
        QTest::newRow("an earlier copy") << false;
        QTest::newRow("a folder at the copy's name") << true;
    }
    void aSecondUnreadableFileKeepsTheFirstCopy()
    {
        QFETCH(bool, folderAtTheName);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("prefs.json"));
        // The name of the first copy; the second goes to the same name with "-2".
        const QString first = path + QStringLiteral(".unreadable");
        if (folderAtTheName) {
            // Here the first copy's name is taken by a folder that holds content.
            QVERIFY(QDir().mkpath(first + QStringLiteral("/inside")));
        } else {
            QVERIFY(writeBytes(path, "{ first"));
            // Opening and changing an unreadable "{ first" file makes the earlier copy at the
            // ".unreadable" name.
            Preferences(path).setValue(QStringLiteral("k"), 1);
            QCOMPARE(readBytes(first), QByteArray("{ first"));
        }
        QVERIFY(writeBytes(path, "{ second"));
        Preferences prefs(path);
        QVERIFY(prefs.unreadableFileKeptAside());
        // Because the ".unreadable" name is taken, the second copy is at ".unreadable-2".
        QCOMPARE(prefs.unreadableFileKeptAside()->location, first + QStringLiteral("-2"));
        prefs.setValue(QStringLiteral("k"), 2);
        // The change written after keeping the copy must not replace the copy's bytes.
        QCOMPARE(readBytes(first + QStringLiteral("-2")), QByteArray("{ second"));
        if (folderAtTheName)
            QVERIFY(QFileInfo::exists(first + QStringLiteral("/inside")));
        else
            QCOMPARE(readBytes(first), QByteArray("{ first"));
        // The new value is in the file at the path, which now reads normally.
        QCOMPARE(Preferences(path).value(QStringLiteral("k")).toInt(), 2);
    }

    // A file that can be neither read nor kept aside (its folder takes no new files) is the
    // user's only record of the settings: it stays as it is while the store runs on the
    // defaults, and changes hold for this run only.
    void anUnreadableFileNoCopyCanHoldIsLeftUntouched_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<int>("mode");
        // Either text that is not JSON, or valid JSON that the owner may write but not read
        // (0200).
        QTest::newRow("not a settings file") << QByteArray("{ not json") << 0600;
        QTest::newRow("writable but not readable") << QByteArray("{\"k\": 5}") << 0200;
    }
    void anUnreadableFileNoCopyCanHoldIsLeftUntouched()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(int, mode);
        QTemporaryDir dir;
        const QString folder = dir.filePath(QStringLiteral("config"));
        const QString path = folder + QStringLiteral("/prefs.json");
        QVERIFY(QDir().mkpath(folder));
        QVERIFY(writeBytes(path, bytes));
        QVERIFY(::chmod(QFile::encodeName(path).constData(), mode_t(mode)) == 0);
        // 0500 lets the folder be listed but takes no new entries, so no copy can be made beside
        // the file.
        QVERIFY(::chmod(QFile::encodeName(folder).constData(), 0500) == 0);
        {
            PermissionsApply permissions;
            if (!permissions.active()) {
                ::chmod(QFile::encodeName(folder).constData(), 0700);
                QSKIP("the folder's permission bits cannot be made to apply here");
            }
            Preferences prefs(path);
            QVERIFY(prefs.keys().isEmpty());
            QVERIFY(prefs.unreadableFileKeptAside());
            // An empty location reports that the file was unreadable and no copy could be kept.
            QCOMPARE(prefs.unreadableFileKeptAside()->location, QString());
            prefs.setValue(QStringLiteral("k"), 1);
            prefs.clear();
            // After clear, a later change still holds in memory for this run, though nothing can
            // be written.
            prefs.setValue(QStringLiteral("k"), 2);
            QCOMPARE(prefs.value(QStringLiteral("k")).toInt(), 2);
        }
        // Modes are restored so the file can be read back and the temporary folder removed.
        QVERIFY(::chmod(QFile::encodeName(folder).constData(), 0700) == 0);
        QVERIFY(::chmod(QFile::encodeName(path).constData(), 0600) == 0);
        QCOMPARE(readBytes(path), bytes);
        // Only prefs.json remains: no copy and no other file was left in the folder.
        QCOMPARE(QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), QStringList{QStringLiteral("prefs.json")});
    }
};

QTEST_GUILESS_MAIN(PreferencesTest)
#include "tst_preferences.moc"
