// The application with a session the account server stops accepting: the real delegate and
// window, the session restored from the real keyring and the preferences, and a fake account
// server that answers the stored token with 401. Whichever road meets the refusal (the share
// dialog, a sync pass, the upload after a save), the account is signed out everywhere, the
// window says so once, and the user's files stay as they were.

#include "PageTestSupport.h"
#include "accounts/KeyringTestSupport.h"
#include "TestFiles.h"

#include "accounts/AuthManager.h"
#include "accounts/UserAccountToolbarButton.h"
#include "app/OrvintaApp.h"
#include "cloud/CloudSyncManager.h"
#include "cloud/FileSharingDialog.h"
#include "fakes/FakeAccountServer.h"
#include "fakes/FakeFileStore.h"
#include "mainwindow/ContentView.h"
#include "mainwindow/ToastView.h"
#include "platform/Preferences.h"
#include "sidebar/FileListView.h"
#include "sidebar/VirtualFolder.h"

#include <QAction>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QToolButton>
#include <QTemporaryDir>
#include <memory>

namespace {

// The keyring, through these three only. The session a sign-in leaves behind: the server
// token in the keyring, the address in the preferences; the next AuthManager made restores it.
void storeSession(const QString &token, const QString &email)
{
    QCOMPARE(storeInKeyring(AuthManager::tokenAccount, token.toUtf8()), KeychainManager::Status::ok);
    Preferences::standard().setValue(AuthManager::emailKey, email);
}

// The server token the keyring holds, if any.
std::optional<QByteArray> storedToken()
{
    return keyringItem(AuthManager::tokenAccount);
}

void forgetStoredToken()
{
    removeFromKeyring(AuthManager::tokenAccount);
}

const QString signedOutText = QStringLiteral(
    "The account server no longer accepts your sign-in, so you have been signed out. Your files are kept; sign in "
    "again to share and sync them.");

const QString signedOutInDialogText =
    QStringLiteral("You have been signed out. Sign in again to see and change how this file is shared.");

enum class Road { shareDialog, syncPass, uploadAfterSave };

} // namespace

Q_DECLARE_METATYPE(Road)

class TestTokenRefused : public QObject
{
    Q_OBJECT

    FakeAccountServer m_server;
    FakeFileStore m_store{&m_server};
    const QString m_token = FakeHttpServer::makeJWT({{QStringLiteral("userId"), QStringLiteral("u1")}});
    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<OrvintaApp> m_app;
    QPointer<AuthManager> m_auth;
    QStringList m_failures;

    AppDelegate *delegate() const { return m_app->appDelegate(); }
    ContentView *window() const { return m_app->mainWindow(); }

    // The account server takes the session's token, or no longer does.
    void acceptToken(bool accepted)
    {
        m_store.acceptedTokens = {accepted ? m_token : QStringLiteral("a token issued later")};
    }

    // Starts the application as a user who signed in earlier, with two files in a sidebar folder
    // and cloud sync on.
    void launch()
    {
        m_app = std::make_unique<OrvintaApp>();
        connect(delegate(), &AppDelegate::noticeRequested, this, [this](const QString &message, bool error) {
            if (error)
                m_failures << message;
        });
        m_app->showMainWindow();
        delegate()->applicationDidFinishLaunching();
        m_auth = AuthManager::shared();
        QTRY_VERIFY(m_auth->isAuthenticated());
        QVERIFY(window()->accountItem()->showsUser());
    }

    // The first sync pass has put both files on the server.
    void waitForFirstPass()
    {
        QTRY_VERIFY_WITH_TIMEOUT(m_store.fileNamed(QStringLiteral("Flow")) && m_store.fileNamed(QStringLiteral("Notes")),
                                 15000);
        QTRY_VERIFY(!CloudSyncManager::shared().isSyncing());
        QVERIFY(m_failures.isEmpty());
    }

    QString path(const QString &name) const { return m_dir->filePath(name); }

private slots:
    void initTestCase()
    {
        QVERIFY(m_server.start());
        // Read when the application makes its account manager and sync manager.
        qputenv("ORVINTA_SIGN_IN_TEST_BASE", m_server.baseUrl().toUtf8());
    }

    void init()
    {
        Preferences::standard().clear();
        forgetStoredToken();
        m_store.files.clear();
        m_store.links.clear();
        m_server.clearReceived();
        m_failures.clear();
        m_dir = std::make_unique<QTemporaryDir>();
        QVERIFY(m_dir->isValid());
        TestFiles::writeBytes(path(QStringLiteral("Flow.msd")), "sequenceDiagram\n    A->>B: hi\n");
        TestFiles::writeBytes(path(QStringLiteral("Notes.puml")), "@startuml\nA -> B: hello\n@enduml\n");
        const VirtualFolder work{QUuid::createUuid(),
                                 QStringLiteral("Work"),
                                 {FileTreeItem::file(path(QStringLiteral("Flow.msd"))),
                                  FileTreeItem::file(path(QStringLiteral("Notes.puml")))},
                                 true};
        Preferences::standard().setData(AppDelegate::virtualFoldersKey, encodeVirtualFolders({work}));
        Preferences::standard().setValue(CloudSyncManager::filesCloudSyncKey, true);
        storeSession(m_token, QStringLiteral("ada@example.org"));
    }

    void cleanup()
    {
        m_app.reset();
        // The next launch restores the session anew, as after a restart.
        delete m_auth;
        m_dir.reset();
    }

    void aRefusedTokenSignsOutOnce_data()
    {
        QTest::addColumn<Road>("road");
        QTest::newRow("share dialog") << Road::shareDialog;
        QTest::newRow("sync pass") << Road::syncPass;
        QTest::newRow("upload after a save") << Road::uploadAfterSave;
    }
    void aRefusedTokenSignsOutOnce()
    {
        QFETCH(Road, road);
        // A pass at launch meets a token refused while the application was closed; the other
        // roads meet one refused after the launch pass went through.
        acceptToken(road != Road::syncPass);
        launch();
        const QString flow = path(QStringLiteral("Flow.msd"));
        QByteArray flowBytes = TestFiles::readBytes(flow);
        const QByteArray notesBytes = TestFiles::readBytes(path(QStringLiteral("Notes.puml")));
        const QStringList sidebarFiles = delegate()->allVirtualFolderFilePaths();
        QCOMPARE(sidebarFiles.size(), 2);

        // The road meets the refusal; afterwards the user takes it once more.
        std::function<void()> again;
        switch (road) {
        case Road::shareDialog: {
            waitForFirstPass();
            acceptToken(false);
            QMenu *menu = window()->fileList()->buildFileRowMenu(flow);
            QAction *share = nullptr;
            for (QAction *action : menu->actions())
                if (action->text() == QStringLiteral("Share…"))
                    share = action;
            QVERIFY(share);
            share->trigger();
            delete menu;
            QPointer<FileSharingDialog> dialog = window()->findChild<FileSharingDialog *>();
            QVERIFY(dialog);
            QTRY_VERIFY(!m_auth->isAuthenticated());
            // The dialog tells why nothing is shown, and is left usable.
            QTRY_VERIFY(!dialog->isLoading);
            QTRY_COMPARE(dialog->errorMessage.value_or(QString()), signedOutInDialogText);
            // The window's word is read beside the dialog, which covers the window's centre: it
            // covers none of the dialog and is not left under it.
            QTRY_COMPARE(window()->toasts()->currentNotice().value_or(ToastView::Notice()).title, signedOutText);
            QCOMPARE(window()->toasts()->window(), static_cast<QWidget *>(window()));
            QVERIFY(window()->toasts()->isVisible());
            QTRY_VERIFY(!dialog->frameGeometry().intersects(
                QRect(window()->toasts()->mapToGlobal(QPoint()), window()->toasts()->size())));
            again = [dialog]() {
                QPushButton *retry = nullptr;
                QTRY_VERIFY((retry = dialog->findChild<QPushButton *>(QStringLiteral("retryLoad")))
                            && retry->isEnabled());
                retry->click();
                QTRY_VERIFY(!dialog->isLoading);
                QCOMPARE(dialog->errorMessage.value_or(QString()), QStringLiteral("You must be signed in to share files"));
            };
            break;
        }
        case Road::syncPass:
            QTRY_VERIFY_WITH_TIMEOUT(!m_auth->isAuthenticated(), 30000);
            QVERIFY(!m_server.receivedAt(QStringLiteral("/api/files")).isEmpty());
            QTRY_VERIFY(!CloudSyncManager::shared().isSyncing());
            again = []() { CloudSyncManager::shared().startSync(); };
            break;
        case Road::uploadAfterSave: {
            waitForFirstPass();
            acceptToken(false);
            QVERIFY(PageTest::waitForWindowPages(delegate()));
            QVERIFY(delegate()->openDocumentAtPath(flow));
            QVERIFY(PageTest::editorShows(delegate()->sidebarWebView(), QString::fromUtf8(flowBytes)));
            const auto typeAndSave = [this, flow](const QString &text) {
                const QByteArray before = TestFiles::readBytes(flow);
                PageTest::typeAtEnd(delegate()->sidebarWebView(), text);
                QTRY_VERIFY(delegate()->isCurrentDocumentModified());
                delegate()->saveCurrentFile();
                QTRY_COMPARE(TestFiles::readBytes(flow), before + text.toUtf8());
            };
            typeAndSave(QStringLiteral("    B->>A: ok\n"));
            flowBytes = TestFiles::readBytes(flow);
            QTRY_VERIFY(!m_auth->isAuthenticated());
            QVERIFY(!m_server.receivedAt(QStringLiteral("/api/files/") + m_store.fileNamed(QStringLiteral("Flow"))->id)
                         .isEmpty());
            again = [typeAndSave, flow, &flowBytes]() {
                typeAndSave(QStringLiteral("    A->>B: again\n"));
                flowBytes = TestFiles::readBytes(flow);
            };
            break;
        }
        }

        // Signed out everywhere: the account manager, the keyring, the preferences, the toolbar.
        QVERIFY(!m_auth->isAuthenticated());
        QTRY_VERIFY(!storedToken());
        QVERIFY(!Preferences::standard().contains(AuthManager::emailKey));
        QTRY_VERIFY(!window()->accountItem()->showsUser());
        QVERIFY(window()->accountItem()->signInButton()->isVisibleTo(window()->accountItem()));
        // Said in the window, once.
        QTRY_COMPARE(window()->toasts()->currentNotice().value_or(ToastView::Notice()).title, signedOutText);
        QCOMPARE(m_failures, QStringList{signedOutText});

        // Taking the road again asks the server nothing and says nothing more.
        const qsizetype requests = m_server.received().size();
        again();
        QTest::qWait(300);
        QCOMPARE(m_server.received().size(), requests);
        QCOMPARE(m_failures, QStringList{signedOutText});

        // The dialog closed, the window's notices show in its middle again.
        if (QPointer<FileSharingDialog> dialog = window()->findChild<FileSharingDialog *>()) {
            dialog->close();
            QTRY_VERIFY(!dialog);
            QCOMPARE(window()->toasts()->window(), static_cast<QWidget *>(window()));
            delegate()->reportFailure(QStringLiteral("After the dialog"));
            QTRY_COMPARE(window()->toasts()->currentNotice().value_or(ToastView::Notice()).title,
                         QStringLiteral("After the dialog"));
            QVERIFY(window()->toasts()->isVisible());
        }

        // The files are where they were, as the user left them.
        QCOMPARE(TestFiles::readBytes(flow), flowBytes);
        QCOMPARE(TestFiles::readBytes(path(QStringLiteral("Notes.puml"))), notesBytes);
        QCOMPARE(delegate()->allVirtualFolderFilePaths(), sidebarFiles);
        for (const QString &file : sidebarFiles)
            QVERIFY(window()->fileList()->visibleFilePaths().contains(file));
    }

    // The share dialog is open on the file's link and people when a refused token signs the
    // account out, met by the dialog's own request or by a sync pass: what it showed belongs to
    // nobody signed in now, so it is cleared, with the reason.
    void anOpenShareDialogIsClearedAtTheSignOut_data()
    {
        QTest::addColumn<Road>("road");
        QTest::newRow("the dialog's own request") << Road::shareDialog;
        QTest::newRow("a sync pass") << Road::syncPass;
    }
    void anOpenShareDialogIsClearedAtTheSignOut()
    {
        QFETCH(Road, road);
        acceptToken(true);
        launch();
        waitForFirstPass();
        const QString flowId = m_store.fileNamed(QStringLiteral("Flow"))->id;
        m_store.links[flowId] = {QStringLiteral("link-token-of-ada"), QStringLiteral("view"), std::nullopt, std::nullopt,
                                 QStringLiteral("2026-01-01T00:00:00Z")};
        m_store.people[flowId] = {{QStringLiteral("access-1"), QStringLiteral("grace@example.org"), QStringLiteral("edit")}};
        QMenu *menu = window()->fileList()->buildFileRowMenu(path(QStringLiteral("Flow.msd")));
        for (QAction *action : menu->actions())
            if (action->text() == QStringLiteral("Share…"))
                action->trigger();
        delete menu;
        QPointer<FileSharingDialog> dialog = window()->findChild<FileSharingDialog *>();
        QVERIFY(dialog);
        QTRY_VERIFY(dialog->shareInfo && !dialog->isLoading);
        QTRY_VERIFY(dialog->findChild<QLineEdit *>(QStringLiteral("linkAddress")));
        QVERIFY(dialog->findChild<QLineEdit *>(QStringLiteral("linkAddress"))->text().endsWith(QStringLiteral("link-token-of-ada")));

        acceptToken(false);
        if (road == Road::shareDialog)
            dialog->changeUserPermission(QStringLiteral("access-1"), SharePermission::view);
        else
            CloudSyncManager::shared().startSync();
        QTRY_VERIFY_WITH_TIMEOUT(!m_auth->isAuthenticated(), 10000);
        QTRY_COMPARE(dialog->errorMessage.value_or(QString()), signedOutInDialogText);
        QTRY_VERIFY(!dialog->isLoading);
        QVERIFY(!dialog->shareInfo);
        // Nothing of the account is drawn: no link, no person, only the reason.
        QTRY_VERIFY(!dialog->findChild<QLineEdit *>(QStringLiteral("linkAddress")));
        for (QLabel *label : dialog->findChildren<QLabel *>())
            QVERIFY2(!label->text().contains(QStringLiteral("grace@example.org")), qPrintable(label->text()));
        QTRY_VERIFY(dialog->findChild<QLabel *>(QStringLiteral("errorText")));
        QTRY_COMPARE(dialog->findChild<QLabel *>(QStringLiteral("errorText"))->text(), signedOutInDialogText);
        QCOMPARE(m_failures, QStringList{signedOutText});
        delete dialog;
    }

    // Signed out, and signed in as another account: the sign-in starts that account's pass, and
    // Share… opens that account's copy; nothing the first account learned from its server is
    // asked for with the second one's token.
    void anotherAccountWorksOnItsOwnFiles()
    {
        acceptToken(true);
        launch();
        waitForFirstPass();
        QStringList firstIds;
        for (const auto &file : m_store.files)
            firstIds << file.id;
        m_auth->signOut();

        const QString second = FakeHttpServer::makeJWT({{QStringLiteral("userId"), QStringLiteral("u2")}});
        m_store.files.clear();
        m_store.acceptedTokens = {second};
        SharedAnswer<std::optional<AuthError>> signedIn;
        m_auth->finalizeJWTAuthentication(second, QStringLiteral("bob@example.org"), std::nullopt, signedIn.receiver());
        QTRY_VERIFY(signedIn.has_value());
        QVERIFY(!*signedIn);
        QTRY_VERIFY(!CloudSyncManager::shared().isSyncing());

        const QString flow = path(QStringLiteral("Flow.msd"));
        QMenu *menu = window()->fileList()->buildFileRowMenu(flow);
        for (QAction *action : menu->actions())
            if (action->text() == QStringLiteral("Share…"))
                action->trigger();
        delete menu;
        QTRY_VERIFY_WITH_TIMEOUT(m_store.fileNamed(QStringLiteral("Flow")) && m_store.fileNamed(QStringLiteral("Notes")),
                                 15000);
        const QString secondFlowId = m_store.fileNamed(QStringLiteral("Flow"))->id;
        QVERIFY(!firstIds.contains(secondFlowId));
        QPointer<FileSharingDialog> dialog = window()->findChild<FileSharingDialog *>();
        QVERIFY(dialog);
        QCOMPARE(dialog->fileId, secondFlowId);
        for (const auto &request : m_server.received()) {
            if (request.authorization != "Bearer " + second.toUtf8())
                continue;
            for (const QString &id : firstIds)
                QVERIFY2(request.path != QStringLiteral("/api/files/") + id
                             && !request.path.startsWith(QStringLiteral("/api/files/") + id + QLatin1Char('/')),
                         qPrintable(request.path));
        }
        QVERIFY(m_failures.isEmpty());
        delete dialog;
    }

    // After the sign-out of a refused token, signing in again sends what the refused pass left.
    void aSignInAfterARefusalSyncsWhatWasLeft()
    {
        acceptToken(false);
        launch();
        QTRY_VERIFY_WITH_TIMEOUT(!m_auth->isAuthenticated(), 30000);
        QTRY_VERIFY(!CloudSyncManager::shared().isSyncing());
        QVERIFY(m_store.files.isEmpty());
        QTRY_COMPARE(m_failures, QStringList{signedOutText});
        m_failures.clear();

        acceptToken(true);
        SharedAnswer<std::optional<AuthError>> signedIn;
        m_auth->finalizeJWTAuthentication(m_token, QStringLiteral("ada@example.org"), std::nullopt, signedIn.receiver());
        QTRY_VERIFY(signedIn.has_value());
        QVERIFY(!*signedIn);
        waitForFirstPass();
        QCOMPARE(m_store.files.size(), 2);
    }
};

ORVINTA_WEBENGINE_TEST_MAIN(TestTokenRefused)
#include "tst_tokenrefused.moc"
