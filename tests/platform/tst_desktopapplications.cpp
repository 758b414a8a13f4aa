// Whether a program is set up for a file type, read from the desktop's own lists and entries in
// a desktop made for each case.
#include "platform/DesktopApplications.h"

#include <QDir>
#include <QFile>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>

// Each data row describes a small desktop as files; the test points the XDG folders at a temporary
// copy of it and asks DesktopApplications::hasDefaultApplication about application/pdf.
class TestDesktopApplications : public QObject
{
    Q_OBJECT

    static void write(const QString &path, const QByteArray &text)
    {
        // Parent folders are made first because rows name files several levels down, such as
        // data/applications/kde/viewer.desktop, and opening the file would fail without them.
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile file(path);
        // A failed open is recorded as a test failure and the helper returns without writing.
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(text);
    }

private slots:
    // Each string in "files" is a path relative to the temporary desktop, then '=', then the
    // file's text. The test splits at the first '=' only, so lines like
    // application/pdf=viewer.desktop keep their own '='.
    void theDesktopsListsAndEntriesAnswer_data()
    {
        // files below the desktop's folder, by path, and the answer for application/pdf
        QTest::addColumn<QStringList>("files");
        // An empty currentDesktop makes the test unset XDG_CURRENT_DESKTOP rather than set it to
        // an empty value.
        QTest::addColumn<QString>("currentDesktop");
        QTest::addColumn<bool>("set");
        // The viewer entry declares only text/plain, so rows that expect true with it get their
        // answer from a list, not from this entry's MimeType.
        const QString viewer = QStringLiteral("data/applications/viewer.desktop=[Desktop Entry]\nType=Application\nName=V\n"
                                              "Exec=true %f\nMimeType=text/plain;\n");
        // config/ becomes XDG_CONFIG_HOME in the test, so this is the user's own defaults list.
        const QString defaults = QStringLiteral("config/mimeapps.list=[Default Applications]\napplication/pdf=viewer.desktop\n");
        QTest::newRow("nothing") << QStringList{} << QString() << false;
        QTest::newRow("a default that is installed") << QStringList{viewer, defaults} << QString() << true;
        // The list names viewer.desktop, but no such entry exists, so there is no default.
        QTest::newRow("a default that is not installed") << QStringList{defaults} << QString() << false;
        // The entry exists but its Exec names a program that cannot be found, so it does not
        // count.
        QTest::newRow("a default whose program is missing")
            << QStringList{QStringLiteral("data/applications/viewer.desktop=[Desktop Entry]\nExec=no-such-program-here %f\n"),
                           defaults}
            << QString() << false;
        // gone.desktop has no entry and is passed over; the next candidate, viewer.desktop, is
        // installed and answers.
        QTest::newRow("the first of several defaults that is installed")
            << QStringList{viewer, QStringLiteral("config/mimeapps.list=[Default Applications]\n"
                                                  "application/pdf=gone.desktop;viewer.desktop;\n")}
            << QString() << true;
        // Only the [Default Applications] section names a default; an added association alone
        // gives false.
        QTest::newRow("a default in another section only")
            << QStringList{viewer, QStringLiteral("config/mimeapps.list=[Added Associations]\napplication/pdf=viewer.desktop\n")}
            << QString() << false;
        // With XDG_CURRENT_DESKTOP set to "Test", the list named test-mimeapps.list is read.
        QTest::newRow("the current desktop's own list")
            << QStringList{viewer, QStringLiteral("config/test-mimeapps.list=[Default Applications]\napplication/pdf=viewer.desktop\n")}
            << QStringLiteral("Test") << true;
        // A list prefixed with another desktop's name is ignored.
        QTest::newRow("another desktop's list")
            << QStringList{viewer, QStringLiteral("config/other-mimeapps.list=[Default Applications]\napplication/pdf=viewer.desktop\n")}
            << QStringLiteral("Test") << false;
        // A mimeapps.list under XDG_DATA_HOME/applications is read as well as the one under
        // config/.
        QTest::newRow("a list beside the entries") << QStringList{viewer, QStringLiteral("data/applications/mimeapps.list=[Default "
                                                                                         "Applications]\napplication/pdf=viewer.desktop\n")}
                                                   << QString() << true;
        // An entry at kde/viewer.desktop below applications is named kde-viewer.desktop, with the
        // folder joined by '-'.
        QTest::newRow("an entry in a subfolder")
            << QStringList{QStringLiteral("data/applications/kde/viewer.desktop=[Desktop Entry]\nExec=true %f\n"),
                           QStringLiteral("config/mimeapps.list=[Default Applications]\napplication/pdf=kde-viewer.desktop\n")}
            << QString() << true;
        // Only the cache names viewer.desktop, and no entry file exists, yet the expected answer
        // is true.
        QTest::newRow("the entries' cache")
            << QStringList{QStringLiteral("data/applications/mimeinfo.cache=[MIME Cache]\napplication/pdf=viewer.desktop;\n")}
            << QString() << true;
        // An entry that lists application/pdf among several types in its MimeType is enough, even
        // from a subfolder.
        QTest::newRow("an entry that declares the type")
            << QStringList{QStringLiteral("data/applications/sub/reader.desktop=[Desktop Entry]\nExec=true %f\n"
                                          "MimeType=image/png;application/pdf;\n")}
            << QString() << true;
        // Types are matched whole: names that merely contain application/pdf do not match.
        QTest::newRow("an entry that declares a type of a longer name")
            << QStringList{QStringLiteral("data/applications/reader.desktop=[Desktop Entry]\nExec=true %f\n"
                                          "MimeType=x-application/pdf;application/pdf-x;\n")}
            << QString() << false;
    }
    void theDesktopsListsAndEntriesAnswer()
    {
        QFETCH(QStringList, files);
        QFETCH(QString, currentDesktop);
        QFETCH(bool, set);
        // The temporary desktop and everything written into it are removed when the test function
        // returns.
        QTemporaryDir desktop;
        const char *names[] = {"XDG_DATA_DIRS", "XDG_CONFIG_DIRS", "XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CURRENT_DESKTOP"};
        // qgetenv gives a null QByteArray for an unset variable, so isNull lets the restore tell
        // unset from set-but-empty.
        QByteArray saved[5];
        for (int i = 0; i < 5; ++i)
            saved[i] = qgetenv(names[i]);
        // The guard runs on every exit, including the early return of a failing QCOMPARE, so later
        // rows and tests see the original environment.
        const auto restore = qScopeGuard([&]() {
            for (int i = 0; i < 5; ++i)
                saved[i].isNull() ? qunsetenv(names[i]) : qputenv(names[i], saved[i]);
        });
        // system/ and etc/ are never written by any row, so nothing from the machine's own lists
        // or entries can reach the answer.
        qputenv("XDG_DATA_DIRS", desktop.filePath(QStringLiteral("system")).toUtf8());
        qputenv("XDG_DATA_HOME", desktop.filePath(QStringLiteral("data")).toUtf8());
        qputenv("XDG_CONFIG_DIRS", desktop.filePath(QStringLiteral("etc")).toUtf8());
        qputenv("XDG_CONFIG_HOME", desktop.filePath(QStringLiteral("config")).toUtf8());
        currentDesktop.isEmpty() ? qunsetenv("XDG_CURRENT_DESKTOP") : qputenv("XDG_CURRENT_DESKTOP", currentDesktop.toUtf8());
        for (const QString &file : files)
            write(desktop.filePath(file.section(QLatin1Char('='), 0, 0)), file.section(QLatin1Char('='), 1).toUtf8());
        // Every row expects a definite yes or no; std::nullopt is reserved for requests that are
        // not a type.
        QCOMPARE(DesktopApplications::hasDefaultApplication(QStringLiteral("application/pdf")), std::optional<bool>(set));
    }

    // Strings that are empty, lack a slash, carry extra characters or look like paths get
    // std::nullopt, no answer, rather than false.
    void onlyATypeIsAskedFor()
    {
        for (const char *odd : {"", "pdf", "application/pdf;rm -rf", "../x/y", "application/pdf\n"})
            QCOMPARE(DesktopApplications::hasDefaultApplication(QString::fromUtf8(odd)), std::nullopt);
    }
};

QTEST_GUILESS_MAIN(TestDesktopApplications)
#include "tst_desktopapplications.moc"
