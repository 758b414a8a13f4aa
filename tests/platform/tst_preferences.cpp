// The preference store: absent is not false, defaults answer without being written, data
// round-trips, and an unreadable file is kept aside.

#include "platform/Preferences.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>

static uint modeOf(const QString &path)
{
    struct stat info {};
    return ::stat(QFile::encodeName(path).constData(), &info) == 0 ? uint(info.st_mode & 07777) : 0xffffu;
}

class PreferencesTest : public QObject
{
    Q_OBJECT
private slots:
    void absentIsDistinctAndDefaultsAreNotWritten()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("prefs.json"));
        Preferences prefs(path);
        QVERIFY(!prefs.hasObject(QStringLiteral("flag")));
        QCOMPARE(prefs.boolValue(QStringLiteral("flag"), true), true);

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
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("sub/prefs.json"));
        {
            Preferences prefs(path);
            prefs.setValue(QStringLiteral("zoom"), 12.5);
            prefs.setValue(QStringLiteral("list"), QStringList{QStringLiteral("/a b/x.msd"), QStringLiteral("/ü.msd")});
            prefs.setValue(QStringLiteral("map"), QVariantMap{{QStringLiteral("k"), QStringLiteral("v")}});
            prefs.setData(QStringLiteral("blob"), QByteArray("\x00\x01[\"/\"]", 7));
            prefs.setValue(QStringLiteral("gone"), 1);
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
        QVERIFY(prefs.stringValue(QStringLiteral("blob")).isEmpty());
    }

    // The preferences name the account and the user's files: the file is 0600 and its folder
    // 0700 whatever the umask, and a file or folder left readable by others is narrowed.
    void theFileIsTheUsersAlone()
    {
        QTemporaryDir dir;
        const QString folder = dir.filePath(QStringLiteral("made/Orvinta"));
        const QString path = folder + QStringLiteral("/prefs.json");
        const mode_t kept = ::umask(022);
        {
            Preferences prefs(path);
            prefs.setValue(QStringLiteral("accountEmail"), QStringLiteral("kj@example.org"));
        }
        QCOMPARE(modeOf(path), 0600u);
        QCOMPARE(modeOf(folder), 0700u);
        QCOMPARE(modeOf(dir.filePath(QStringLiteral("made"))), 0700u);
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
        Preferences prefs(path);
        QVERIFY(prefs.keys().isEmpty());
        QFile aside(path + QStringLiteral(".unreadable"));
        QVERIFY(aside.open(QIODevice::ReadOnly));
        QCOMPARE(aside.readAll(), QByteArray("{ not json"));
        QVERIFY(prefs.unreadableFileKeptAside());
        QCOMPARE(prefs.unreadableFileKeptAside()->location, aside.fileName());
        QVERIFY(!prefs.unreadableFileKeptAside()->reason.isEmpty());
    }

    // What cannot even be opened moves aside whole, so the next change does not replace it.
    void unopenableFileIsMovedAside()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("prefs.json"));
        QVERIFY(QDir().mkpath(path + QStringLiteral("/inside")));
        Preferences prefs(path);
        QVERIFY(prefs.keys().isEmpty());
        QVERIFY(prefs.unreadableFileKeptAside());
        QCOMPARE(prefs.unreadableFileKeptAside()->location, path + QStringLiteral(".unreadable"));
        QVERIFY(QFileInfo::exists(path + QStringLiteral(".unreadable/inside")));
        prefs.setValue(QStringLiteral("k"), 1);
        QCOMPARE(Preferences(path).value(QStringLiteral("k")).toInt(), 1);
        QVERIFY(!Preferences(path).unreadableFileKeptAside());
    }
};

QTEST_GUILESS_MAIN(PreferencesTest)
#include "tst_preferences.moc"
