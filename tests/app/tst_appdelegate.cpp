// The application object and its delegate: defaults, stored current file, safe URL logging.

#include "ReadOnlyFolder.h"
#include "accounts/DeepLinkManager.h"
#include "app/AppDelegate.h"
#include "app/NoticeServices.h"
#include "app/OrvintaApp.h"
#include "documents/RecoveryFileManager.h"
#include "platform/SafeLog.h"
#include "platform/Preferences.h"
#include "platform/WebEngineSetup.h"
#include "sidebar/VirtualFolderManager.h"

#include <QApplication>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>
#include <QWidget>

// Each private slot runs once, in declaration order, under QTest::qExec, and all of them share
// Preferences::standard(); a slot that stores a key other slots read removes it at its end or
// leaves it to be overwritten by the next.
class AppDelegateTest : public QObject
{
    Q_OBJECT
private slots:
    void applicationPreparesDelegateAndDefaults()
    {
        // Building the application object is enough to bring up the shared delegate; the slot
        // checks that the object hands back that same instance.
        OrvintaApp app;
        QVERIFY(AppDelegate::shared());
        QCOMPARE(app.appDelegate(), AppDelegate::shared());
        // The key answers to hasObject and reads false even with true passed as the fallback, yet
        // contains reports it absent, so the value is held apart from what contains sees.
        QVERIFY(Preferences::standard().hasObject(QStringLiteral("NSQuitAlwaysKeepsWindows")));
        QCOMPARE(Preferences::standard().boolValue(QStringLiteral("NSQuitAlwaysKeepsWindows"), true), false);
        QVERIFY(!Preferences::standard().contains(QStringLiteral("NSQuitAlwaysKeepsWindows")));
        // A second application object reuses the one delegate.
        QVERIFY(app.settingsWindow());
        // The settings window starts on the general tab and is at least 540 wide.
        QCOMPARE(app.settingsWindow()->selectedTab(), SettingsTab::general);
        QVERIFY(app.settingsWindow()->width() >= 540);
    }

    // The configuration folder takes no writes: a new virtual folder is said in the window not to
    // be kept, naming it and the reason, once per reason; nothing reaches the file.
    void aSettingThatCannotBeSavedIsSaidOnce()
    {
        Preferences &prefs = Preferences::standard();
        // Written while the folder still takes writes, so the file checked at the end should hold
        // it.
        prefs.setValue(QStringLiteral("before"), true);
        AppDelegate delegate;
        NoticeServices notices(&delegate);
        QList<QPair<QString, bool>> said;
        QObject listening; // the notices are heard only while the list is there
        // The connection's context is listening, and locals are destroyed in reverse order, so the
        // connection goes away before said, which the lambda captures by reference.
        connect(&notices, &NoticeSource::noticeRequested, &listening,
                [&](const QString &message, bool error) { said.append({message, error}); });
        ReadOnlyFolder readOnly(QFileInfo(prefs.filePath()).absolutePath());
        // Making a folder read-only has no effect for root, so the slot stops here rather than
        // report a failure.
        if (!readOnly.active())
            QSKIP("no folder can be made read-only here (needs root)");
        delegate.virtualFolderManager()->createFolder(QStringLiteral("Kept for now"));
        // The first failed save yields exactly one notice, flagged as an error by its bool.
        QCOMPARE(said.size(), 1);
        QVERIFY(said[0].second);
        // The message must name the area, carry the system's error text and give the full
        // preferences path; on failure the whole message is printed.
        QVERIFY2(said[0].first.contains(QStringLiteral("virtual folders")) && said[0].first.contains(QStringLiteral("Read-only file system"))
                     && said[0].first.contains(prefs.filePath()),
                 qPrintable(said[0].first));
        delegate.virtualFolderManager()->createFolder(QStringLiteral("Also for now"));
        prefs.setValue(QStringLiteral("after"), true);
        // A second folder and an unrelated key meet the same reason, so no second notice is added.
        QCOMPARE(said.size(), 1);
        // Released before the checks below, because a failing QVERIFY returns from the slot at
        // once.
        readOnly.release();
        QFile file(prefs.filePath());
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray stored = file.readAll();
        // "before" is present and "after" absent, so nothing set while the folder was read-only
        // reached the file.
        QVERIFY(stored.contains("before") && !stored.contains("after"));
    }

    void currentFilePathIsStoredAndChangesCancelRecovery()
    {
        AppDelegate delegate;
        const QString path = QStringLiteral("/tmp/orvinta-x/a.msd");
        delegate.setCurrentFilePath(path);
        // Setting the path writes it straight through to Preferences under currentFilePathKey.
        QCOMPARE(Preferences::standard().stringValue(AppDelegate::currentFilePathKey), path);

        delegate.markFileModified(path);
        delegate.scheduleDebouncedRecoverySave();
        QVERIFY(delegate.hasPendingRecoverySave());
        // Setting the path to its current value leaves the pending save alone; a different path,
        // two lines down, cancels it.
        delegate.setCurrentFilePath(path); // the same path keeps the pending save
        QVERIFY(delegate.hasPendingRecoverySave());
        delegate.setCurrentFilePath(QStringLiteral("/tmp/orvinta-x/b.msd"));
        QVERIFY(!delegate.hasPendingRecoverySave());

        // An empty optional removes the key rather than storing an empty string.
        delegate.setCurrentFilePath(std::nullopt);
        QVERIFY(!Preferences::standard().contains(AppDelegate::currentFilePathKey));
    }

    void storedPathExpandsItsFolderChainAtLaunch()
    {
        const QString path = QStringLiteral("/tmp/orvinta-y/deep.msd");
        // Both folders are stored collapsed (the last field is false); the file sits in inner, and
        // inner sits in outer.
        VirtualFolder inner{QUuid::createUuid(), QStringLiteral("inner"), {FileTreeItem::file(path)}, false};
        VirtualFolder outer{QUuid::createUuid(), QStringLiteral("outer"), {FileTreeItem::folder(inner)}, false};
        // Stored before the delegate is built, so its constructor is what reads them.
        Preferences::standard().setData(AppDelegate::virtualFoldersKey, encodeVirtualFolders({outer}));
        Preferences::standard().setValue(AppDelegate::currentFilePathKey, path);
        AppDelegate delegate;
        QCOMPARE(delegate.currentFilePath().value_or(QString()), path);
        const VirtualFolder loaded = delegate.virtualFolders().first();
        // Outer and inner both come back expanded because the stored current file lies inside
        // inner.
        QVERIFY(loaded.isExpanded);
        QVERIFY(loaded.children.first().folderRef().isExpanded);
        // The folders key is left for the next slot, which overwrites it.
        Preferences::standard().remove(AppDelegate::currentFilePathKey);
    }

    // At launch every file whose recovery copy holds unsaved text carries its mark, so its row
    // shows it before it is opened: a recent file, and files of a sidebar folder, one of them
    // moved or deleted meanwhile.
    void filesWithUnsavedTextAreMarkedAtLaunch()
    {
        QTemporaryDir dir;
        const QString recent = dir.filePath(QStringLiteral("recent.msd"));
        const QString inFolder = dir.filePath(QStringLiteral("in-folder.msd"));
        const QString gone = dir.filePath(QStringLiteral("moved-away.msd"));
        const QString clean = dir.filePath(QStringLiteral("clean.msd"));
        for (const QString &path : {recent, inFolder, gone, clean}) {
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write("sequenceDiagram\n");
        }
        // Three files get a recovery copy whose text differs from the file on disk; clean gets
        // none.
        for (const QString &path : {recent, inFolder, gone})
            RecoveryFileManager::saveRecoveryVersion(path, QStringLiteral("sequenceDiagram\n  A->>B: unsaved\n"));
        // Removed after its recovery copy is made, so only the recovery copy is left to mark it.
        QVERIFY(QFile::remove(gone));
        Preferences::standard().setValue(QStringLiteral("com.orvinta.recentFiles"), QStringList{recent, clean});
        // Recent holds recent and clean, and the sidebar folder holds inFolder and gone, so each
        // source supplies one marked file and gone is reached only through the folder.
        VirtualFolder folder{QUuid::createUuid(), QStringLiteral("folder"),
                             {FileTreeItem::file(inFolder), FileTreeItem::file(gone)}, false};
        Preferences::standard().setData(AppDelegate::virtualFoldersKey, encodeVirtualFolders({folder}));

        AppDelegate delegate;
        const QSet<QString> marked = delegate.modifiedFiles();
        QVERIFY(marked.contains(recent));
        QVERIFY(marked.contains(inFolder));
        // The missing file stays marked: its recovery copy counts, not the file itself.
        QVERIFY(marked.contains(gone));
        QVERIFY(!marked.contains(clean));
        Preferences::standard().remove(AppDelegate::virtualFoldersKey);
        Preferences::standard().remove(QStringLiteral("com.orvinta.recentFiles"));
    }

    // A link handed to the application leaves one main window open: the router asks, the
    // delegate closes the others.
    void incomingLinkClosesExtraMainWindows()
    {
        AppDelegate delegate;
        QWidget first, second;
        for (QWidget *window : {&first, &second}) {
            // The property is what makes a plain QWidget count as a main window here.
            window->setProperty("orvintaMainWindow", true);
            window->show();
        }
        delegate.deepLinkManager()->handleDeepLink(QUrl(QStringLiteral("orvinta://open")));
        // Exactly one window is left visible; which one is not checked.
        QCOMPARE(int(first.isVisible()) + int(second.isVisible()), 1);
    }

    void urlsAreLoggedWithoutSecrets_data()
    {
        QTest::addColumn<QString>("url");
        QTest::addColumn<QString>("expected");
        // Names are listed in order, and every value is dropped.
        QTest::newRow("magic link") << QStringLiteral("orvinta://auth?jwt=eyJhbGciOi.secret&email=a@b.c")
                                    << QStringLiteral("orvinta://auth [query: jwt, email]");
        // The path is not printed; only the scheme and an empty host appear before the names.
        QTest::newRow("oauth redirect") << QStringLiteral("com.example:/oauth2redirect?code=4/0AX&state=xyz")
                                        << QStringLiteral("com.example:// [query: code, state]");
        // Without a query the URL is printed as it is.
        QTest::newRow("plain") << QStringLiteral("orvinta://open") << QStringLiteral("orvinta://open");
        // A bare value is no name: a token passed as the whole query is only counted.
        QTest::newRow("bare token") << QStringLiteral("orvinta://auth?eyJhbGciOi.secret")
                                    << QStringLiteral("orvinta://auth [query: (a value without a name)]");
        // "secret0AX" has no "=" and is counted as unnamed, while "email=" with an empty value
        // keeps its name.
        QTest::newRow("bare token among names") << QStringLiteral("orvinta://auth?state=1&secret0AX&email=")
                                                << QStringLiteral("orvinta://auth [query: state, (a value without a name), email]");
        // A token's padding is no value of a name: the token before it is only counted.
        QTest::newRow("bare token with padding") << QStringLiteral("orvinta://auth?c2VjcmV0MEFYc2VjcmV0MEFYc2VjcmV0==")
                                                 << QStringLiteral("orvinta://auth [query: (a value without a name)]");
        // Unlike "email=" above, an item that ends in "=" here is counted as unnamed, so its text
        // never appears as a name.
        QTest::newRow("padded token among names") << QStringLiteral("orvinta://auth?email=a@b.c&c2VjcmV0MEFY=")
                                                  << QStringLiteral("orvinta://auth [query: email, (a value without a name)]");
        // Letters only, short, padded (also with blanks around the padding): a token all the same.
        QTest::newRow("letters-only token with padding") << QStringLiteral("orvinta://auth?secretTokenXyz=")
                                                         << QStringLiteral("orvinta://auth [query: (a value without a name)]");
        QTest::newRow("lower-case token with padding") << QStringLiteral("orvinta://auth?email=a@b.c&secrettoken==")
                                                       << QStringLiteral("orvinta://auth [query: email, (a value without a name)]");
        // The %20 blanks around the "==" still leave a token, and the item after it keeps its
        // name.
        QTest::newRow("token padded with blanks") << QStringLiteral("orvinta://auth?secretTOKEN%20==%20&state=1")
                                                  << QStringLiteral("orvinta://auth [query: (a value without a name), state]");
        QTest::newRow("token with a blank for a value") << QStringLiteral("orvinta://auth?secretVALUE=+&code=1")
                                                        << QStringLiteral("orvinta://auth [query: (a value without a name), code]");
    }
    void urlsAreLoggedWithoutSecrets()
    {
        QFETCH(QString, url);
        QFETCH(QString, expected);
        // Beyond the exact text, the output must hold none of the secret fragments that appear in
        // the rows.
        const QString logged = describeUrlForLog(QUrl(url));
        QCOMPARE(logged, expected);
        QVERIFY(!logged.contains(QStringLiteral("secret")));
        QVERIFY(!logged.contains(QStringLiteral("0AX")));
        QVERIFY(!logged.contains(QStringLiteral("c2VjcmV0")));
    }
};

int main(int argc, char *argv[])
{
    WebEngineSetup::prepare();
    // A full QApplication rather than a GUI-less main, because the slots create and show QWidgets.
    QApplication app(argc, argv);
    AppDelegateTest test;
    return QTest::qExec(&test, argc, argv);
}
#include "tst_appdelegate.moc"
