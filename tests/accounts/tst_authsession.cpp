// The stored session: token claims, what a restart restores from the real keyring, and the
// bearer token handed to account-server requests.

#include "SignInTestSupport.h"

#include "accounts/JWTClaims.h"
#include "cloud/AccessTokenSource.h"
#include "cloud/CloudSyncManager.h"
#include "cloud/FileSharingDialog.h"
#include "cloud/FileSharingManager.h"
#include "fakes/FakeFileStore.h"

#include <QCoreApplication>
#include <QFile>
#include <QScopeGuard>
#include <QJsonArray>
#include <QJsonDocument>
#include <QTemporaryDir>
#include <QTest>

class AuthSessionTest : public QObject
{
    Q_OBJECT

    static QString token(const QJsonObject &claims) { return FakeHttpServer::makeJWT(claims); }

private slots:
    void init() { clearSessionStores(); }

    void claims_data()
    {
        QTest::addColumn<QString>("token");
        QTest::addColumn<QString>("userId"); // "-" for none
        QTest::newRow("plain") << token({{QStringLiteral("userId"), QStringLiteral("u1")}}) << "u1";
        QTest::newRow("two pieces") << "a.eyJ1c2VySWQiOiJ1MSJ9" << "-";
        QTest::newRow("empty pieces dropped") << "a..eyJ1c2VySWQiOiJ1MSJ9..c" << "u1";
        QTest::newRow("number is no text") << token({{QStringLiteral("userId"), 42}}) << "-";
        QTest::newRow("not JSON") << "a.bm90IGpzb24.c" << "-";
        // {"userId":"??>"} has "-" and "_" in its base64url form.
        QTest::newRow("base64url characters") << "a." + QString::fromLatin1(QByteArray(R"({"userId":"??>?~"})").toBase64(
                                                     QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals)) + ".c"
                                              << "??>?~";
    }
    void claims()
    {
        QFETCH(QString, token);
        QFETCH(QString, userId);
        const auto claim = JWTClaims::readJWTClaim(token, QStringLiteral("userId"));
        QCOMPARE(claim.value_or(QStringLiteral("-")), userId);
    }

    void emailOfAnIdToken_data()
    {
        QTest::addColumn<QJsonObject>("claims");
        QTest::addColumn<QString>("email");
        QTest::newRow("email first") << QJsonObject{{"email", "a@x.org"}, {"upn", "b@x.org"}} << "a@x.org";
        QTest::newRow("upn needs an @") << QJsonObject{{"upn", "guest"}, {"preferred_username", "p@x.org"}} << "p@x.org";
        QTest::newRow("unique_name last") << QJsonObject{{"unique_name", "u@x.org"}} << "u@x.org";
        QTest::newRow("none") << QJsonObject{{"sub", "1"}} << "-";
    }
    void emailOfAnIdToken()
    {
        QFETCH(QJsonObject, claims);
        QFETCH(QString, email);
        QCOMPARE(JWTClaims::emailFromIDToken(token(claims)).value_or(QStringLiteral("-")), email);
    }

    void guestPrincipalNames_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("email");
        QTest::newRow("guest") << "ada_example.org#EXT#@tenant.onmicrosoft.com" << "ada@example.org";
        QTest::newRow("two underscores") << "ada_b_example.org#EXT#@t" << "ada_b@example.org";
        QTest::newRow("no underscore") << "ada#EXT#@t" << "ada";
        QTest::newRow("member") << "ada@example.org" << "ada@example.org";
    }
    void guestPrincipalNames()
    {
        QFETCH(QString, name);
        QFETCH(QString, email);
        QCOMPARE(AuthManager::resolveAzureEmail(name), email);
    }

    // A sign-in without a name keeps no name of the user before, also after a restart.
    void aNewSignInDoesNotInheritTheEarlierName()
    {
        SignInWorld w;
        QVERIFY(!w.finalize(token({{"userId", "a"}}), QStringLiteral("ada@x.org"), QStringLiteral("Ada")));
        w.auth->signOut();
        QVERIFY(!w.finalize(token({{"userId", "b"}}), QStringLiteral("bob@x.org"), std::nullopt));
        QVERIFY(!w.auth->currentUser()->name);
        w.restart();
        QVERIFY(w.auth->isAuthenticated());
        QCOMPARE(w.auth->currentUser()->email, QStringLiteral("bob@x.org"));
        QVERIFY(!w.auth->currentUser()->name);
    }

    // Preferences naming another account than the token in the keyring (left by another run):
    // the window names the token's account, and the preferences are corrected.
    void theRestoredAccountIsTheTokens()
    {
        SignInWorld w;
        QVERIFY(!w.finalize(token({{"userId", "a"}}), QStringLiteral("ada@x.org"), QStringLiteral("Ada")));
        QCOMPARE(storeInKeyring(AuthManager::tokenAccount, token({{"userId", "b"}, {"email", "bob@x.org"}}).toUtf8()),
                 KeychainManager::Status::ok);
        w.restart();
        QVERIFY(w.auth->isAuthenticated());
        QCOMPARE(w.auth->currentUser()->id, QStringLiteral("b"));
        QCOMPARE(w.auth->currentUser()->email, QStringLiteral("bob@x.org"));
        QVERIFY(!w.auth->currentUser()->name);
        QCOMPARE(Preferences::standard().stringValue(AuthManager::emailKey), QStringLiteral("bob@x.org"));
        QVERIFY(!Preferences::standard().contains(AuthManager::nameKey));

        // The same account in another letter case is the same account.
        QCOMPARE(storeInKeyring(AuthManager::tokenAccount, token({{"userId", "b"}, {"email", "Bob@X.org"}}).toUtf8()),
                 KeychainManager::Status::ok);
        Preferences::standard().setValue(AuthManager::nameKey, QStringLiteral("Bob"));
        w.restart();
        QCOMPARE(w.auth->currentUser()->email, QStringLiteral("bob@x.org"));
        QCOMPARE(w.auth->currentUser()->name.value_or(QString()), QStringLiteral("Bob"));
    }

    void restartRestoresOnlyAReadableSession()
    {
        SignInWorld w;
        // A stored token without a user id: every stored key goes at the next start.
        QVERIFY(!w.finalize(token({{"sub", "x"}}), QStringLiteral("ada@x.org"), QStringLiteral("Ada")));
        QCOMPARE(w.auth->currentUser()->id, QStringLiteral("unknown"));
        w.restart();
        QVERIFY(!w.auth->isAuthenticated());
        QVERIFY(!keyringItem(AuthManager::tokenAccount));
        QVERIFY(!Preferences::standard().contains(AuthManager::emailKey));

        // A token in the keyring without the e-mail preference: nothing restored, nothing removed.
        const QString stray = token({{"userId", "u"}});
        QCOMPARE(storeInKeyring(AuthManager::tokenAccount, stray.toUtf8()),
                 KeychainManager::Status::ok);
        w.restart();
        QVERIFY(!w.auth->isAuthenticated());
        QVERIFY(keyringItem(AuthManager::tokenAccount));
        // No one is signed in, so there is no bearer token: the keyring is not asked again.
        std::optional<std::optional<QString>> bearer;
        w.auth->getAccessToken([&](std::optional<QString> t, std::optional<AuthError>) { bearer = t; });
        QTRY_VERIFY(bearer.has_value());
        QCOMPARE(*bearer, std::nullopt);
    }

    // "Sync Now" while signed out says that one must sign in, and asks neither the keyring nor
    // the account server (a token the keyring still holds, left by nobody signed in, is not
    // used).
    void syncNowWhileSignedOut()
    {
        QCOMPARE(storeInKeyring(AuthManager::tokenAccount, token({{"userId", "u"}}).toUtf8()),
                 KeychainManager::Status::ok);
        SignInWorld w;
        QVERIFY(!w.auth->isAuthenticated());
        FakeFileStore store(&w.account);
        AuthManager *auth = w.auth.get();
        CloudSyncManager sync(w.account.baseUrl(), accessTokensOf(auth), [auth] { return auth->isAuthenticated(); },
                              [] { return QStringList(); });
        QStringList lines;
        sync.writeLine = [&](const QString &line) { lines << line; };
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("Flow.msd"));
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly) && file.write("sequenceDiagram\n") > 0);
        file.close();
        w.account.clearReceived();
        std::optional<CloudSyncManager::Failure> result;
        sync.forceSyncFile(path, [&](CloudSyncManager::Failure failure) { result = failure; });
        QTRY_VERIFY(result.has_value());
        QCOMPARE(result->value_or(QString()), QStringLiteral("You must be signed in to sync files."));
        QCOMPARE(lines, QStringList{QStringLiteral("Force sync failed: You must be signed in to sync files.")});
        QVERIFY(w.account.receivedAt(QStringLiteral("/api/files")).isEmpty());
        QVERIFY(store.files.isEmpty());
    }

    // Signed in by a sign-in link, the same address then signs in with Google: the session is
    // another one, with a token of its own. Sync drops what it learned under the link's token
    // and runs a pass with Google's; a 401 answered to a request of the replaced session signs
    // the Google session out of nothing.
    void aSessionReplacedForTheSameAddressIsAnAccountChange_data()
    {
        QTest::addColumn<bool>("refusedMeanwhile");
        QTest::newRow("the pass after the change") << false;
        QTest::newRow("a 401 to the replaced session") << true;
    }
    void aSessionReplacedForTheSameAddressIsAnAccountChange()
    {
        QFETCH(bool, refusedMeanwhile);
        SignInWorld w;
        const QString email = QStringLiteral("ada@example.org");
        const QString serverToken = token({{"userId", "u"}, {"email", email}});
        QVERIFY(!w.finalize(serverToken, email, std::nullopt));
        FakeFileStore store(&w.account);
        store.addFile(QStringLiteral("alpha"), QStringLiteral("server-token account"));
        AuthManager *auth = w.auth.get();
        CloudSyncManager sync(w.account.baseUrl(), accessTokensOf(auth), [auth] { return auth->isAuthenticated(); },
                              [] { return QStringList(); });
        sync.writeLine = [](const QString &) {};
        // As the application has it: a refused token signs the account out.
        int refusals = 0;
        sync.onTokenRefused = [&refusals, auth]() {
            ++refusals;
            if (auth->isAuthenticated())
                auth->signOut();
        };
        connect(auth, &AuthManager::sessionChanged, &sync, &CloudSyncManager::signedInChanged);
        Preferences::standard().setValue(CloudSyncManager::filesCloudSyncKey, true);
        SharedAnswer<CloudSyncManager::Failure> firstPass;
        sync.performSync(firstPass.receiver());
        QVERIFY(firstPass.wait("the pass under the link's token"));
        QVERIFY(!*firstPass);
        QVERIFY(sync.fileIdCache().contains(QStringLiteral("alpha")));

        bool googleSignedIn = false;
        w.account.clearReceived();
        // Sharing, as the application has it, under the same account manager.
        AuthManager::setShared(auth);
        const auto unshare = qScopeGuard([] { AuthManager::setShared(nullptr); });
        FileSharingManager *sharing = FileSharingManager::shared();
        sharing->onTokenRefused = sync.onTokenRefused;
        const auto quiet = qScopeGuard([sharing] { sharing->onTokenRefused = [] {}; });
        QObject receiver;
        std::optional<SharingError> shareError;
        bool shareAnswered = false;
        if (refusedMeanwhile) {
            // The replaced session's requests are answered 401 once the Google sign-in has
            // completed.
            const QByteArray linkBearer = "Bearer " + serverToken.toUtf8();
            const auto refuseLater = [&googleSignedIn, linkBearer](const QHttpServerRequest &request,
                                                                   const FakeHttpServer::Answer &otherwise) {
                if (request.value("Authorization") != linkBearer)
                    return otherwise;
                (void)QTest::qWaitFor([&googleSignedIn]() { return googleSignedIn; }, 60000);
                return FakeHttpServer::Answer::json({{"error", "Unauthorized"}}, 401);
            };
            w.account.on("GET", QStringLiteral("/api/files"), [refuseLater](const QHttpServerRequest &request) {
                return refuseLater(request, FakeHttpServer::Answer::json({{"files", QJsonArray()}}));
            });
            const QString fileId = sync.fileIdCache().value(QStringLiteral("alpha"));
            w.account.on("GET", QStringLiteral("/api/files/") + fileId + QStringLiteral("/share"),
                         [refuseLater](const QHttpServerRequest &request) {
                             return refuseLater(request, FakeHttpServer::Answer::json({}, 404));
                         });
            sync.startSync();
            sharing->getShareInfo(fileId, &receiver, [&](const SharingResult<FileShareInfo> &result) {
                shareAnswered = true;
                shareError = result.error;
            });
        }
        QVERIFY(!w.run([&](auto done) {
            w.auth->signInWithProvider(OAuthProvider::google, [&googleSignedIn, done](std::optional<AuthError> e) {
                googleSignedIn = !e;
                done(e);
            });
        }));
        QVERIFY(!sync.fileIdCache().contains(QStringLiteral("alpha")));
        const QByteArray googleBearer = "Bearer " + w.provider.lastAccessToken().toUtf8();
        const auto listedWith = [&w](const QByteArray &bearer) {
            for (const auto &request : w.account.receivedAt(QStringLiteral("/api/files")))
                if (request.method == "GET" && request.authorization == bearer)
                    return true;
            return false;
        };
        // The next pass lists the files under Google's token.
        QTRY_VERIFY(listedWith(googleBearer));
        QTRY_VERIFY(!sync.isSyncing());
        if (refusedMeanwhile) {
            QVERIFY(listedWith("Bearer " + serverToken.toUtf8()));
            QTRY_VERIFY(shareAnswered);
            QVERIFY(shareError && shareError->endedSession());
            QCOMPARE(refusals, 0);
            QVERIFY(w.auth->isAuthenticated());
            QCOMPARE(w.bearer(), std::optional<QString>(w.provider.lastAccessToken()));
            QVERIFY(keyringItem(AuthManager::authStateAccount));
        }
    }

    // Share… is open on a file of the link's session when a browser sign-in of the same address
    // completes: the dialog drops what it showed and says that the session changed, and none
    // of its actions sends that session's file id with the new token.
    void theShareDialogFollowsASessionReplacedForTheSameAddress()
    {
        SignInWorld w;
        const QString email = QStringLiteral("ada@example.org");
        QVERIFY(!w.finalize(token({{"userId", "u"}, {"email", email}}), email, std::nullopt));
        FakeFileStore store(&w.account);
        const QString fileId = store.addFile(QStringLiteral("alpha"), QStringLiteral("sequenceDiagram\n"));
        AuthManager::setShared(w.auth.get());
        const auto unshare = qScopeGuard([] { AuthManager::setShared(nullptr); });
        FileSharingDialog dialog(fileId, QStringLiteral("alpha.msd"), FileSharingManager::shared());
        dialog.show();
        QTRY_VERIFY(dialog.shareInfo.has_value());
        QVERIFY(!dialog.shareInfo->shareLink);

        QVERIFY(!w.run([&](auto done) { w.auth->signInWithProvider(OAuthProvider::google, done); }));
        const QString changed = QStringLiteral("The account's session changed while this window was open. Close it "
                                               "and choose “Share…” again to see and change how this file is shared.");
        QCOMPARE(dialog.errorMessage.value_or(QString()), changed);
        QVERIFY(!dialog.shareInfo);

        const QByteArray googleBearer = "Bearer " + w.provider.lastAccessToken().toUtf8();
        const QString sharePath = QStringLiteral("/api/files/") + fileId + QStringLiteral("/share");
        dialog.createLink();
        dialog.emailTokens = {QStringLiteral("bob@example.org")};
        dialog.sendInvitations();
        QTRY_VERIFY(!dialog.isSharingWithUsers);
        dialog.loadShareInfo(true); // "Try Again"
        QTRY_VERIFY(!dialog.isLoading);
        QCOMPARE(dialog.errorMessage.value_or(QString()), changed);
        QVERIFY(!dialog.shareInfo);
        for (const QString &path : {sharePath, QStringLiteral("/api/files/") + fileId + QStringLiteral("/access")})
            for (const auto &request : w.account.receivedAt(path))
                QVERIFY2(request.authorization != googleBearer, qPrintable(QString::fromLatin1(request.method) + QLatin1Char(' ') + path));
        QVERIFY(store.links.isEmpty());
        QVERIFY(store.people.value(fileId).isEmpty());
    }

    // A create held by a slow server, then a quit and a start (the launch pass holds it back),
    // then a sign-out and a sign-in to the same account: the pass after the sign-in does not
    // create the name again, so the server keeps one copy, which the next pass updates once the
    // server lists it. The same when the sign-out comes before the quit.
    void aCreateInDoubtOutlivesASignOutOfItsAccount_data()
    {
        QTest::addColumn<bool>("signOutBeforeQuit");
        QTest::newRow("quit, start, sign out and in") << false;
        QTest::newRow("sign out, quit, start, sign in") << true;
    }
    void aCreateInDoubtOutlivesASignOutOfItsAccount()
    {
        QFETCH(bool, signOutBeforeQuit);
        SignInWorld w;
        const QString email = QStringLiteral("ada@example.org");
        const QString serverToken = token({{"userId", "u"}, {"email", email}});
        QVERIFY(!w.finalize(serverToken, email, std::nullopt));
        FakeFileStore store(&w.account);
        int creates = 0;
        std::function<void()> land;
        w.account.on("POST", QStringLiteral("/api/files"), [&](const QHttpServerRequest &request) {
            const QJsonObject body = QJsonDocument::fromJson(request.body()).object();
            const QString id = QStringLiteral("held-%1").arg(++creates);
            land = [&store, id, body]() {
                store.files.append({id, body["name"].toString(), body["content"].toString(), "t", "t"});
            };
            return FakeHttpServer::Answer::json({{"file", QJsonObject{{"id", id}}}});
        });
        w.account.setDelay(QStringLiteral("/api/files"), 40000, "POST");
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("n4.msd"));
        const auto write = [&path](const QByteArray &text) {
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly) && file.write(text) == text.size());
        };
        write("sequenceDiagram\n");
        Preferences::standard().setValue(CloudSyncManager::filesCloudSyncKey, true);
        QStringList lines;
        // The manager as the application makes it, for the account manager of this run.
        const auto start = [&]() {
            AuthManager *auth = w.auth.get();
            auto sync = std::make_unique<CloudSyncManager>(
                w.account.baseUrl(), accessTokensOf(auth), [auth] { return auth->isAuthenticated(); },
                [path] { return QStringList{path}; });
            sync->writeLine = [&lines](const QString &line) { lines << line; };
            sync->accountAddress = [auth] { return auth->currentUser() ? auth->currentUser()->email : QString(); };
            connect(auth, &AuthManager::sessionChanged, sync.get(), &CloudSyncManager::signedInChanged);
            return sync;
        };
        const auto passEnds = [&lines](CloudSyncManager *sync) {
            QTRY_VERIFY(!sync->isSyncing());
            QVERIFY2(lines.join('\n').contains(QStringLiteral("has not confirmed whether an earlier upload of “n4.msd”")),
                     qPrintable(lines.join('\n')));
            lines.clear();
        };
        std::unique_ptr<CloudSyncManager> sync = start();
        sync->startSync();
        QTRY_COMPARE(creates, 1);
        if (signOutBeforeQuit)
            w.auth->signOut();
        // Ctrl+Q while the create waits for its answer, and a start: the keyring, the
        // preferences and the files are as the run left them.
        sync.reset();
        w.restart();
        Preferences::standard().reload();
        sync = start();
        if (!signOutBeforeQuit) {
            sync->startSync();
            passEnds(sync.get());
            w.auth->signOut();
        }
        // The sign-in starts a pass, which holds the create back again.
        QVERIFY(!w.finalize(serverToken, email, std::nullopt));
        passEnds(sync.get());
        QCOMPARE(store.requestCount("POST", QStringLiteral("/api/files")), 1);

        // Once the server lists the copy, it is updated: one copy, with the latest text.
        land();
        write("sequenceDiagram\n  A->>B: later\n");
        sync->startSync();
        QTRY_VERIFY(!sync->isSyncing());
        QCOMPARE(creates, 1);
        QCOMPARE(store.files.size(), 1);
    }

    void bearerToken()
    {
        SignInWorld w;
        std::optional<AuthError> error;
        w.auth->getAccessToken([&](std::optional<QString>, std::optional<AuthError> e) { error = e; });
        QTRY_VERIFY(error);
        QCOMPARE(error->localizedDescription(), QStringLiteral("User is not authenticated"));

        const QString serverToken = token({{"userId", "u"}});
        // The account's own server token; the account then signs in with Google too.
        QVERIFY(!w.finalize(serverToken, QStringLiteral("ada@example.org"), std::nullopt));
        QString bearer;
        w.auth->getAccessToken([&](std::optional<QString> t, std::optional<AuthError>) { bearer = t.value_or(QString()); });
        QCOMPARE(bearer, serverToken);

        // The Google sign-in replaces that session: its access token is handed out, and the
        // server token is kept no more.
        QVERIFY(!w.run([&](auto done) { w.auth->signInWithProvider(OAuthProvider::google, done); }));
        bearer.clear();
        w.auth->getAccessToken([&](std::optional<QString> t, std::optional<AuthError>) { bearer = t.value_or(QString()); });
        QTRY_COMPARE(bearer, w.provider.lastAccessToken());
        QVERIFY(!keyringItem(AuthManager::tokenAccount));
    }
};

QTEST_MAIN(AuthSessionTest)
#include "tst_authsession.moc"
