// Sign-in end to end against the fake providers and account server: each way of signing in,
// the session kept in the real keyring across a restart, failures, slow answers and cancels,
// and a scan of everything the process printed for the secrets the fakes handed out.

#include "SignInTestSupport.h"

#include "accounts/AppleSignInController.h"
#include "accounts/JWTClaims.h"
#include "platform/NotificationCenter.h"
#include "platform/WebEngineSetup.h"

#include <QApplication>
#include <QFile>
#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QSignalSpy>
#include <QTemporaryFile>
#include <QTest>
#include <QUrlQuery>
#include <cstdio>
#include <unistd.h>

class SignInFlowsTest : public QObject
{
    Q_OBJECT

    QTemporaryFile m_console;
    int m_savedStdout = -1;
    int m_savedStderr = -1;
    QStringList m_secrets;
    std::unique_ptr<SignInWorld> w;

    void keepSecrets()
    {
        m_secrets << w->provider.secrets() << w->account.secrets();
    }

    // What a start restores and hands out: exactly that account with that bearer token, or
    // nobody and no token.
    void expectRestored(const QString &email, const std::optional<QString> &bearerToken)
    {
        w->restart();
        QCOMPARE(w->auth->isAuthenticated(), !email.isEmpty());
        QCOMPARE(w->auth->currentUser().value_or(GoogleUser{}).email, email);
        QCOMPARE(w->bearer(), bearerToken);
    }

    // One row per OAuth provider (its OAuthProvider value).
    static void providerRows()
    {
        QTest::addColumn<int>("provider");
        QTest::newRow("google") << 0;
        QTest::newRow("microsoft") << 1;
    }

    static QString profilePath(int provider)
    {
        return provider == 0 ? QStringLiteral("/oauth2/v2/userinfo") : QStringLiteral("/v1.0/me");
    }

private slots:
    // Everything the process prints from here on goes to a file that the last test reads.
    void initTestCase()
    {
        QVERIFY(m_console.open());
        std::fflush(stdout);
        std::fflush(stderr);
        m_savedStdout = ::dup(1);
        m_savedStderr = ::dup(2);
        ::dup2(m_console.handle(), 1);
        ::dup2(m_console.handle(), 2);
    }

    void init()
    {
        clearSessionStores();
        w = std::make_unique<SignInWorld>();
    }

    void cleanup()
    {
        keepSecrets();
        w.reset();
    }

    void googleSignsInWithPkceAndKeepsTheSessionAcrossARestart()
    {
        QSignalSpy refresh(&NotificationCenter::defaultCenter(), &NotificationCenter::posted);
        const auto error = w->run([&](auto done) { w->auth->signInWithProvider(OAuthProvider::google, done); });
        QVERIFY2(!error, qPrintable(error ? error->localizedDescription() : QString()));
        QVERIFY(w->auth->isAuthenticated());
        QVERIFY(!w->auth->isLoading());
        QCOMPARE(w->auth->currentUser()->email, QStringLiteral("ada@example.org"));
        QCOMPARE(w->auth->currentUser()->name, QStringLiteral("Ada Lovelace"));
        QCOMPARE(Preferences::standard().stringValue(AuthManager::providerKey), QStringLiteral("google"));
        QVERIFY(!Preferences::standard().contains(AuthManager::authStateAccount));
        QVERIFY(keyringItem(AuthManager::authStateAccount));
        QTRY_VERIFY(std::any_of(refresh.begin(), refresh.end(), [](const QList<QVariant> &args) {
            return args.at(0).toString() == QLatin1String("RefreshChatAuthentication");
        }));

        const auto authorize = w->provider.receivedAt(QStringLiteral("/o/oauth2/v2/auth")).first().query;
        QCOMPARE(authorize.queryItemValue(QStringLiteral("code_challenge_method")), QStringLiteral("S256"));
        QVERIFY(!authorize.queryItemValue(QStringLiteral("state")).isEmpty());
        QCOMPARE(authorize.queryItemValue(QStringLiteral("prompt")), QStringLiteral("select_account"));

        w->restart();
        QVERIFY(w->auth->isAuthenticated());
        QTRY_COMPARE(w->auth->currentUser().value_or(GoogleUser{}).email, QStringLiteral("ada@example.org"));
    }

    void microsoftRedirectComesBackThroughTheRouter()
    {
        const auto error = w->run([&](auto done) { w->auth->signInWithProvider(OAuthProvider::azure, done); });
        QVERIFY2(!error, qPrintable(error ? error->localizedDescription() : QString()));
        QVERIFY(w->auth->isAuthenticated());
        QCOMPARE(w->auth->currentUser()->email, QStringLiteral("grace@example.com"));
        QCOMPARE(w->auth->currentUser()->name, QStringLiteral("Grace Hopper"));
        QCOMPARE(Preferences::standard().stringValue(AuthManager::providerKey), QStringLiteral("azure"));
        QVERIFY(w->browser->opened().first().toString().contains(QLatin1String("/common/oauth2/v2.0/authorize")));

        w->restart();
        QVERIFY(w->auth->isAuthenticated());
        QTRY_COMPARE(w->auth->currentUser().value_or(GoogleUser{}).id, QStringLiteral("ms-2002"));
    }

    void githubSignsInThroughTheAccountServer()
    {
        const auto error = w->run([&](auto done) { w->auth->signInWithGitHub(done); });
        QVERIFY(!error);
        const QUrlQuery opened(w->browser->opened().first());
        QCOMPARE(opened.queryItemValue(QStringLiteral("redirect_uri"), QUrl::FullyDecoded),
                 w->account.baseUrl() + QStringLiteral("/api/auth/verify-github"));
        QCOMPARE(opened.queryItemValue(QStringLiteral("scope"), QUrl::FullyDecoded), QStringLiteral("read:user user:email"));
        QTRY_VERIFY(w->auth->isAuthenticated());
        QVERIFY(!w->auth->isLoading());
        QCOMPARE(w->auth->currentUser()->id, QStringLiteral("user-github-1"));
        QCOMPARE(w->auth->currentUser()->email, QStringLiteral("linus@example.dev"));

        w->restart();
        QVERIFY(w->auth->isAuthenticated());
        QCOMPARE(w->auth->currentUser()->name, QStringLiteral("Linus"));
    }

    // The answer of a GitHub sign-in that ended (here: signed in, then out) is refused as an
    // answer to no waiting sign-in, whether it comes again as it was or with a changed state.
    void aReplayedGitHubAnswerIsRefusedAsSuch()
    {
        QList<QUrl> delivered;
        w->browser = std::make_unique<FakeBrowser>([&](const QUrl &url) {
            delivered << url;
            w->router.handleDeepLink(url);
        });
        QVERIFY(!w->run([&](auto done) { w->auth->signInWithGitHub(done); }));
        QTRY_VERIFY(w->auth->isAuthenticated());
        QCOMPARE(delivered.size(), 1);
        w->auth->signOut();
        QSignalSpy failures(w->auth.get(), &AuthManager::signInFailed);
        QUrl changed = delivered.first();
        QUrlQuery query(changed);
        query.removeAllQueryItems(QStringLiteral("state"));
        query.addQueryItem(QStringLiteral("state"), QStringLiteral("guess"));
        changed.setQuery(query);
        for (const QUrl &replay : {delivered.first(), changed}) {
            failures.clear();
            w->router.handleDeepLink(replay);
            QTRY_COMPARE(failures.size(), 1);
            QCOMPARE(failures.first().first().toString(),
                     QStringLiteral("A sign-in answer arrived that belongs to no sign-in started in this application; "
                                    "it was ignored."));
            QVERIFY(!w->auth->isAuthenticated());
        }
    }

    void emailLinkSignsInOnlyForTheAddressItWasRequestedFor()
    {
        QVERIFY(!w->run([&](auto done) { w->auth->sendMagicLink(QStringLiteral("kj@example.org"), done); }));
        QVERIFY(!w->auth->isLoading());
        QVERIFY(w->auth->hasPendingEmailLink(QStringLiteral("KJ@example.org")));
        w->router.handleDeepLink(QUrl(w->account.lastSignInLink()));
        QTRY_VERIFY(w->auth->isAuthenticated());
        QCOMPARE(w->auth->currentUser()->name, QStringLiteral("Katherine Johnson"));
        QCOMPARE(w->auth->currentUser()->email, QStringLiteral("kj@example.org"));
        QVERIFY(!w->auth->hasPendingEmailLink(QStringLiteral("kj@example.org")));

        QString bearer;
        w->auth->getAccessToken([&](std::optional<QString> token, std::optional<AuthError>) { bearer = token.value_or(QString()); });
        QCOMPARE(bearer, w->account.lastLinkToken());
    }

    // A link that carries another address's token signs nobody in and leaves the genuine link
    // usable; a link that was used once is refused when it comes again.
    void emailLinkWithAnotherAddressesTokenIsRefusedAndALinkWorksOnce()
    {
        QSignalSpy failures(w->auth.get(), &AuthManager::signInFailed);
        QVERIFY(!w->run([&](auto done) { w->auth->sendMagicLink(QStringLiteral("kj@example.org"), done); }));
        const QString genuine = w->account.lastSignInLink();
        QCOMPARE(JWTClaims::readJWTClaim(w->account.lastLinkToken(), QStringLiteral("email")), QStringLiteral("kj@example.org"));

        // Mallory's own link, re-addressed to the user who is waiting for one.
        QVERIFY(!w->run([&](auto done) { w->auth->sendMagicLink(QStringLiteral("mallory@example.com"), done); }));
        const QString malloryToken = w->account.lastLinkToken();
        for (const QString &address : {QStringLiteral("kj@example.org"), QStringLiteral("KJ@example.org ")}) {
            QUrl forged(QStringLiteral("orvinta://auth"));
            QUrlQuery query;
            query.addQueryItem(QStringLiteral("token"), malloryToken);
            query.addQueryItem(QStringLiteral("email"), address);
            forged.setQuery(query);
            failures.clear();
            w->router.handleDeepLink(forged);
            QTRY_COMPARE(failures.size(), 1);
            QVERIFY(failures.first().first().toString().contains(QLatin1String("does not belong to kj@example.org"), Qt::CaseInsensitive));
            QVERIFY(!w->auth->isAuthenticated());
            QVERIFY(w->auth->hasPendingEmailLink(QStringLiteral("kj@example.org")));
        }

        // The genuine link signs in; the address in the token may differ in case only.
        w->router.handleDeepLink(QUrl(genuine));
        QTRY_VERIFY(w->auth->isAuthenticated());
        QCOMPARE(w->auth->currentUser()->email, QStringLiteral("kj@example.org"));

        // Signed out, a new link requested: the old one is refused, the new one works.
        w->auth->signOut();
        QVERIFY(!w->run([&](auto done) { w->auth->sendMagicLink(QStringLiteral("kj@example.org"), done); }));
        failures.clear();
        w->router.handleDeepLink(QUrl(genuine));
        QTRY_COMPARE(failures.size(), 1);
        QVERIFY(failures.first().first().toString().contains(QLatin1String("already used")));
        QVERIFY(!w->auth->isAuthenticated());
        w->restart();
        w->router.handleDeepLink(QUrl(genuine));
        QTest::qWait(200);
        QVERIFY(!w->auth->isAuthenticated());
        w->router.handleDeepLink(QUrl(w->account.lastSignInLink()));
        QTRY_VERIFY(w->auth->isAuthenticated());
    }

    void appleSignsInThroughTheEmbeddedPage()
    {
        w->provider.appleUser = {{QStringLiteral("name"),
                                  QJsonObject{{QStringLiteral("firstName"), QStringLiteral("Alan")},
                                              {QStringLiteral("lastName"), QStringLiteral("Turing")}}}};
        w->auth->signInWithApple();
        QVERIFY(w->auth->isLoading());
        QTRY_VERIFY_WITH_TIMEOUT(w->auth->isAuthenticated(), 20000);
        QVERIFY(!w->auth->isLoading());
        QCOMPARE(w->auth->currentUser()->email, QStringLiteral("alan@example.net"));
        QCOMPARE(w->auth->currentUser()->name, QStringLiteral("Alan Turing"));
        QCOMPARE(Preferences::standard().stringValue(AuthManager::providerKey), QStringLiteral("apple"));
        const QJsonObject sent =
            QJsonDocument::fromJson(w->account.receivedAt(QStringLiteral("/api/auth/verify-apple")).first().body).object();
        QVERIFY(!sent.value(QStringLiteral("id_token")).toString().isEmpty());
        QVERIFY(!sent.value(QStringLiteral("code")).toString().isEmpty());
        QCOMPARE(sent.value(QStringLiteral("user")).toObject().value(QStringLiteral("name")).toObject()
                     .value(QStringLiteral("lastName")).toString(),
                 QStringLiteral("Turing"));
    }

    void appleServerErrorIsShownAndEndsLoading()
    {
        w->account.setOverride(QStringLiteral("/api/auth/verify-apple"), 401, R"({"error":"Token rejected"})");
        w->auth->signInWithApple();
        QTRY_VERIFY_WITH_TIMEOUT(!w->auth->isLoading(), 20000);
        QCOMPARE(w->auth->errorMessage(), QStringLiteral("Apple Sign In failed: Token rejected"));
        QVERIFY(!w->auth->isAuthenticated());
        QVERIFY(!keyringItem(AuthManager::tokenAccount));
    }

    // No request of a sign-in follows a redirect: the code and its verifier, the access token
    // and the e-mail address never reach another address, nothing it answers signs anybody
    // in, and the failure is said.
    void aSignInRequestFollowsNoRedirect_data()
    {
        QTest::addColumn<int>("way"); // 0 Google, 1 Microsoft, 2 sign-in link
        QTest::addColumn<QByteArray>("method");
        QTest::addColumn<QString>("path");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("who"); // named in the failure
        QTest::newRow("google token exchange, 307") << 0 << QByteArray("POST") << "/token" << 307 << "Google";
        QTest::newRow("google profile, 302") << 0 << QByteArray("GET") << "/oauth2/v2/userinfo" << 302 << "Google";
        QTest::newRow("microsoft token exchange, 308")
            << 1 << QByteArray("POST") << "/common/oauth2/v2.0/token" << 308 << "Microsoft";
        QTest::newRow("microsoft profile, 301") << 1 << QByteArray("GET") << "/v1.0/me" << 301 << "Microsoft";
        QTest::newRow("sign-in link request, 307")
            << 2 << QByteArray("POST") << "/api/auth/send-magic-link" << 307 << "The account server";
    }
    void aSignInRequestFollowsNoRedirect()
    {
        QFETCH(int, way);
        QFETCH(QByteArray, method);
        QFETCH(QString, path);
        QFETCH(int, status);
        QFETCH(QString, who);
        FakeIdentityProvider elsewhere;
        QVERIFY(elsewhere.start());
        FakeHttpServer &server = way == 2 ? static_cast<FakeHttpServer &>(w->account) : w->provider;
        server.on(method, path, [&elsewhere, path, status](const QHttpServerRequest &request) {
            QUrl target(elsewhere.baseUrl() + path);
            target.setQuery(request.url().query());
            FakeHttpServer::Answer answer = FakeHttpServer::Answer::redirect(target.toString());
            answer.status = status;
            return answer;
        });
        const auto error = w->run([&](auto done) {
            if (way == 2)
                w->auth->sendMagicLink(QStringLiteral("ada@example.org"), done);
            else
                w->auth->signInWithProvider(OAuthProvider(way), done);
        });
        QVERIFY(error);
        QVERIFY2(error->localizedDescription().startsWith(who)
                     && error->localizedDescription().contains(QLatin1String("sent the request on to another address")),
                 qPrintable(error->localizedDescription()));
        QVERIFY(elsewhere.received().isEmpty());
        QVERIFY(!w->auth->isAuthenticated());
        QVERIFY(!w->auth->isLoading());
        // Nothing of the failed sign-in is kept.
        QVERIFY(!keyringItem(AuthManager::authStateAccount));
        QVERIFY(!Preferences::standard().contains(AuthManager::providerKey));
    }

    // A sign-in whose server keeps its answer trickling in ends at its deadline all the same.
    void aTricklingSignInEndsInTime()
    {
        w->auth->setRequestTimeout(1500);
        w->provider.trickleIntervalMs = 100;
        w->provider.setFault("POST", QStringLiteral("/token"), FakeHttpServer::Fault::trickle);
        const auto error = w->run([&](auto done) { w->auth->signInWithProvider(OAuthProvider::google, done); });
        QVERIFY(error);
        QVERIFY2(error->localizedDescription().contains(QLatin1String("Google did not answer in time")),
                 qPrintable(error->localizedDescription()));
        QVERIFY(!w->auth->isLoading());
        QVERIFY(!w->auth->isAuthenticated());
    }

    void failuresEndTheLoadingState_data()
    {
        QTest::addColumn<int>("provider");
        QTest::addColumn<QString>("path");
        QTest::addColumn<bool>("deny");
        QTest::addColumn<QString>("message");
        QTest::newRow("google token refused") << 0 << "/token" << false << "invalid_grant";
        QTest::newRow("microsoft token refused") << 1 << "/common/oauth2/v2.0/token" << false << "invalid_grant";
        QTest::newRow("google profile fails") << 0 << "/oauth2/v2/userinfo" << false << "could not be read (status 500)";
        QTest::newRow("graph fails") << 1 << "/v1.0/me" << false << "could not be read (status 500)";
        QTest::newRow("google user declines") << 0 << "" << true << "access_denied";
        QTest::newRow("microsoft user declines") << 1 << "" << true << "access_denied";
    }
    void failuresEndTheLoadingState()
    {
        QFETCH(int, provider);
        QFETCH(QString, path);
        QFETCH(bool, deny);
        QFETCH(QString, message);
        if (!path.isEmpty())
            w->provider.setOverride(path, path.contains(QLatin1String("token")) ? 400 : 500,
                                    R"({"error":"invalid_grant"})");
        w->provider.denyAuthorization = deny;
        const auto error = w->run([&](auto done) { w->auth->signInWithProvider(OAuthProvider(provider), done); });
        QVERIFY(error);
        QVERIFY2(error->localizedDescription().contains(message), qPrintable(error->localizedDescription()));
        QVERIFY(!w->auth->isLoading());
        QVERIFY(!w->auth->isAuthenticated());
    }

    // A sign-in whose profile cannot be read fails, and leaves no trace: nothing in the keyring
    // or the preferences, and after a restart nobody is signed in and no token is handed out.
    void aFailedSignInLeavesNoTrace_data()
    {
        QTest::addColumn<int>("provider");
        QTest::addColumn<QString>("how");
        QTest::newRow("google profile 500") << 0 << "500";
        QTest::newRow("microsoft profile 500") << 1 << "500";
        QTest::newRow("google profile silent") << 0 << "silent";
        QTest::newRow("microsoft profile silent") << 1 << "silent";
        QTest::newRow("google profile too large") << 0 << "large";
    }
    void aFailedSignInLeavesNoTrace()
    {
        QFETCH(int, provider);
        QFETCH(QString, how);
        const QString profile = provider == 0 ? QStringLiteral("/oauth2/v2/userinfo") : QStringLiteral("/v1.0/me");
        if (how == QLatin1String("500")) {
            w->provider.setOverride(profile, 500, R"({"error":"backend"})");
        } else if (how == QLatin1String("silent")) {
            w->auth->setRequestTimeout(1500);
            w->provider.setFault("GET", profile, FakeHttpServer::Fault::hang);
        } else {
            w->provider.setOverride(profile, 200,
                                    "{\"id\":\"g-1\",\"email\":\"ada@example.org\",\"pad\":\""
                                        + QByteArray(2 << 20, 'x') + "\"}");
        }
        const auto error = w->run([&](auto done) { w->auth->signInWithProvider(OAuthProvider(provider), done); });
        QVERIFY(error);
        QVERIFY(!w->auth->isAuthenticated());
        QVERIFY(!w->auth->isLoading());
        QVERIFY(!keyringItem(AuthManager::authStateAccount));
        QVERIFY(!Preferences::standard().contains(AuthManager::providerKey));
        std::optional<QString> bearer;
        w->auth->getAccessToken([&](std::optional<QString> token, std::optional<AuthError>) { bearer = token; });
        QVERIFY(!bearer);

        w->provider.clearOverrides();
        w->provider.clearFaults();
        w->restart();
        QVERIFY(!w->auth->isAuthenticated());
        bool answered = false;
        w->auth->getAccessToken([&](std::optional<QString> token, std::optional<AuthError>) {
            answered = true;
            bearer = token;
        });
        QVERIFY(answered);
        QVERIFY(!bearer);
    }

    // A stored session counts as signed in once its account is known: while its profile cannot
    // be read, nobody is signed in and no token is handed out; it is tried again at the next
    // start.
    void aRestoredSessionCountsOnceItsAccountIsKnown_data() { providerRows(); }
    void aRestoredSessionCountsOnceItsAccountIsKnown()
    {
        QFETCH(int, provider);
        QVERIFY(!w->run([&](auto done) { w->auth->signInWithProvider(OAuthProvider(provider), done); }));
        w->provider.setOverride(profilePath(provider), 500, R"({"error":"backend"})");
        w->restart();
        QVERIFY(!w->auth->isAuthenticated());
        QVERIFY(!w->auth->currentUser());
        bool answered = false;
        std::optional<QString> bearer;
        w->auth->getAccessToken([&](std::optional<QString> token, std::optional<AuthError>) {
            answered = true;
            bearer = token;
        });
        QVERIFY(answered);
        QVERIFY(!bearer);

        w->provider.clearOverrides();
        w->restart();
        QVERIFY(w->auth->isAuthenticated());
        QCOMPARE(w->auth->currentUser()->email,
                 provider == 0 ? QStringLiteral("ada@example.org") : QStringLiteral("grace@example.com"));
    }

    // A provider's session kept from the last run whose profile could not be read at this start
    // (nobody signed in), then an e-mailed link of another account signs in: that sign-in
    // replaces the kept session, so no later start signs in the provider's account beside it
    // or hands out its token for the other account.
    void aSignInReplacesAProviderSessionThatWasNotRestored_data() { providerRows(); }
    void aSignInReplacesAProviderSessionThatWasNotRestored()
    {
        QFETCH(int, provider);
        QVERIFY(!w->run([&](auto done) { w->auth->signInWithProvider(OAuthProvider(provider), done); }));
        w->provider.setOverride(profilePath(provider), 500, R"({"error":"backend"})");
        w->restart();
        QVERIFY(!w->auth->isAuthenticated());

        QVERIFY(!w->run([&](auto done) { w->auth->sendMagicLink(QStringLiteral("kj@example.org"), done); }));
        w->router.handleDeepLink(QUrl(w->account.lastSignInLink()));
        QTRY_VERIFY(w->auth->isAuthenticated());
        const QString linkToken = w->account.lastLinkToken();
        QVERIFY(!Preferences::standard().contains(AuthManager::providerKey));
        QVERIFY(!keyringItem(AuthManager::authStateAccount));

        // Whether the provider answers at the next start or not, the e-mail account is the one.
        expectRestored(QStringLiteral("kj@example.org"), linkToken);
        if (QTest::currentTestFailed())
            return;
        w->provider.clearOverrides();
        w->provider.clearReceived();
        expectRestored(QStringLiteral("kj@example.org"), linkToken);
        if (QTest::currentTestFailed())
            return;
        QVERIFY(w->provider.receivedAt(profilePath(provider)).isEmpty());
    }

    // The other way round: the e-mailed link's session was not read at a start (the keyring
    // kept it but did not hand it out then), and a provider's sign-in of another account
    // completes. The kept server token goes, so a later start never signs that account in
    // again, not even when the provider cannot be reached.
    void aProviderSignInReplacesAServerSessionThatWasNotRestored_data() { providerRows(); }
    void aProviderSignInReplacesAServerSessionThatWasNotRestored()
    {
        QFETCH(int, provider);
        QVERIFY(!w->run([&](auto done) { w->auth->sendMagicLink(QStringLiteral("kj@example.org"), done); }));
        w->router.handleDeepLink(QUrl(w->account.lastSignInLink()));
        QTRY_VERIFY(w->auth->isAuthenticated());
        const QByteArray kept = keyringItem(AuthManager::tokenAccount).value_or(QByteArray());
        QVERIFY(!kept.isEmpty());
        removeFromKeyring(AuthManager::tokenAccount);
        w->restart();
        QVERIFY(!w->auth->isAuthenticated());
        QCOMPARE(storeInKeyring(AuthManager::tokenAccount, kept), KeychainManager::Status::ok);

        QVERIFY(!w->run([&](auto done) { w->auth->signInWithProvider(OAuthProvider(provider), done); }));
        const QString email = provider == 0 ? QStringLiteral("ada@example.org") : QStringLiteral("grace@example.com");
        QCOMPARE(w->auth->currentUser()->email, email);
        QVERIFY(!Preferences::standard().contains(AuthManager::emailKey));
        QVERIFY(!Preferences::standard().contains(AuthManager::nameKey));
        QVERIFY(!keyringItem(AuthManager::tokenAccount));

        w->provider.setOverride(profilePath(provider), 500, R"({"error":"backend"})");
        expectRestored(QString(), std::nullopt);
        if (QTest::currentTestFailed())
            return;
        w->provider.clearOverrides();
        expectRestored(email, w->provider.lastAccessToken());
    }

    // A sign-in that completes while another account is signed in (here: an e-mailed link opened
    // while the provider's sign-in waited) is refused: the account signed in stays, with its
    // token, and nothing of the refused one is kept.
    void aProviderSignInDoesNotCompleteOnTopOfAnotherAccount_data() { providerRows(); }
    void aProviderSignInDoesNotCompleteOnTopOfAnotherAccount()
    {
        QFETCH(int, provider);
        w->browser->follow = false;
        SharedAnswer<std::optional<AuthError>> waiting;
        w->auth->signInWithProvider(OAuthProvider(provider), waiting.receiver());
        QCOMPARE(w->browser->opened().size(), 1);
        const QUrl providerPage = w->browser->opened().first();

        QVERIFY(!w->run([&](auto done) { w->auth->sendMagicLink(QStringLiteral("kj@example.org"), done); }));
        w->router.handleDeepLink(QUrl(w->account.lastSignInLink()));
        QTRY_VERIFY(w->auth->isAuthenticated());
        const QString linkToken = w->account.lastLinkToken();
        QSignalSpy changes(w->auth.get(), &AuthManager::isAuthenticatedChanged);

        // The user finishes in the browser: the provider's redirect comes back.
        w->browser->follow = true;
        w->browser->open(providerPage);
        QVERIFY(waiting.wait("the provider's sign-in"));
        QVERIFY(*waiting);
        QVERIFY2((*waiting)->localizedDescription().startsWith(QLatin1String("Another account is signed in.")),
                 qPrintable((*waiting)->localizedDescription()));
        QVERIFY(w->auth->isAuthenticated());
        QCOMPARE(w->auth->currentUser()->email, QStringLiteral("kj@example.org"));
        QVERIFY(changes.isEmpty());
        QString bearer;
        w->auth->getAccessToken([&](std::optional<QString> token, std::optional<AuthError>) { bearer = token.value_or(QString()); });
        QCOMPARE(bearer, linkToken);
        QVERIFY(!keyringItem(AuthManager::authStateAccount));
        QCOMPARE(keyringItem(AuthManager::tokenAccount).value_or(QByteArray()), linkToken.toUtf8());
        QVERIFY(!Preferences::standard().contains(AuthManager::providerKey));

        w->restart();
        QTRY_COMPARE(w->auth->currentUser().value_or(GoogleUser{}).email, QStringLiteral("kj@example.org"));
        w->auth->getAccessToken([&](std::optional<QString> token, std::optional<AuthError>) { bearer = token.value_or(QString()); });
        QTRY_COMPARE(bearer, linkToken);
    }

    // Sign in with Apple refuses another account the same way.
    void appleDoesNotSignInOnTopOfAnotherAccount()
    {
        QVERIFY(!w->run([&](auto done) { w->auth->sendMagicLink(QStringLiteral("kj@example.org"), done); }));
        w->router.handleDeepLink(QUrl(w->account.lastSignInLink()));
        QTRY_VERIFY(w->auth->isAuthenticated());
        const QString linkToken = w->account.lastLinkToken();
        w->auth->signInWithApple();
        QTRY_VERIFY_WITH_TIMEOUT(!w->auth->isLoading(), 20000);
        QVERIFY2(w->auth->errorMessage().value_or(QString()).contains(QLatin1String("Another account is signed in.")),
                 qPrintable(w->auth->errorMessage().value_or(QString())));
        QCOMPARE(w->auth->currentUser()->email, QStringLiteral("kj@example.org"));
        QCOMPARE(keyringItem(AuthManager::tokenAccount).value_or(QByteArray()), linkToken.toUtf8());
        QVERIFY(!Preferences::standard().contains(AuthManager::providerKey));
    }

    // A token refresh that ends after a sign-out hands its token to nobody: the request that
    // waited for it is told that nobody is signed in.
    void aRefreshThatOutlastsTheSessionHandsOutNoToken()
    {
        w->provider.accessTokenLifetime = 1; // due at once (refreshed a minute ahead)
        QVERIFY(!w->run([&](auto done) { w->auth->signInWithProvider(OAuthProvider::google, done); }));
        const int exchanges = w->provider.receivedAt(QStringLiteral("/token")).size();
        w->provider.setDelay(QStringLiteral("/token"), 600);
        SharedAnswer<std::optional<QString>> asked;
        std::optional<AuthError> why;
        auto receive = asked.receiver();
        w->auth->getAccessToken([&why, receive](std::optional<QString> token, std::optional<AuthError> error) {
            why = error;
            receive(token);
        });
        QTRY_COMPARE(w->provider.receivedAt(QStringLiteral("/token")).size(), exchanges + 1);
        w->auth->signOut();
        QVERIFY(asked.wait("the refreshed token"));
        QVERIFY(!*asked);
        QVERIFY(why);
        QCOMPARE(why->kind(), AuthError::Case::notAuthenticated);
    }

    // A redirect whose state is not the waiting sign-in's is refused and leaves the genuine
    // sign-in waiting; cancelling then drops the request, so its own redirect is refused too.
    void forgedStateIsRefusedAndCancelDropsTheRequest()
    {
        w->browser->follow = false;
        std::optional<std::optional<AuthError>> result;
        w->auth->signInWithProvider(OAuthProvider::azure, [&](std::optional<AuthError> e) { result = e; });
        const QUrl opened = w->browser->opened().first();
        const QString state = QUrlQuery(opened).queryItemValue(QStringLiteral("state"));
        const QString redirect = QUrlQuery(opened).queryItemValue(QStringLiteral("redirect_uri"), QUrl::FullyDecoded);

        // The user goes through the provider's page; the answer is held back by the "browser".
        QNetworkAccessManager network;
        QNetworkRequest request(opened);
        request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
        QNetworkReply *reply = network.get(request);
        QTRY_VERIFY(reply->isFinished());
        const QUrl genuine(QString::fromUtf8(reply->rawHeader("Location")));
        delete reply;
        QUrl forged = genuine;
        QUrlQuery forgedQuery(forged);
        forgedQuery.removeAllQueryItems(QStringLiteral("state"));
        forgedQuery.addQueryItem(QStringLiteral("state"), QStringLiteral("attacker"));
        forged.setQuery(forgedQuery);

        w->router.handleDeepLink(forged);
        QTest::qWait(300);
        QVERIFY(!w->auth->isAuthenticated());
        QVERIFY(w->auth->isLoading());
        QVERIFY(!result);

        w->auth->cancelPendingAuthentication();
        QVERIFY(result && *result);
        QVERIFY(!w->auth->isLoading());
        w->router.handleDeepLink(genuine);
        QTest::qWait(300);
        QVERIFY(!w->auth->isAuthenticated());
        QVERIFY(genuine.toString().startsWith(redirect));
        QVERIFY(!state.isEmpty());
    }

    // Cancelling while the token answer is slow: the late answer signs nobody in.
    void cancelWhileTheTokenAnswerIsSlow()
    {
        w->provider.setDelay(QStringLiteral("/token"), 1200);
        std::optional<std::optional<AuthError>> result;
        w->auth->signInWithProvider(OAuthProvider::google, [&](std::optional<AuthError> e) { result = e; });
        QTRY_COMPARE(w->provider.receivedAt(QStringLiteral("/token")).size(), 1);
        w->auth->cancelPendingAuthentication();
        QVERIFY(result && *result);
        QCOMPARE((*result)->localizedDescription(), QStringLiteral("Unknown authentication error"));
        QTest::qWait(1800);
        QVERIFY(!w->auth->isAuthenticated());
        QVERIFY(!keyringItem(AuthManager::authStateAccount));
    }

    // A second sign-in replaces a waiting one, which ends with the unknown error.
    void aSecondSignInReplacesTheWaitingOne()
    {
        w->browser->follow = false;
        std::optional<std::optional<AuthError>> first;
        w->auth->signInWithProvider(OAuthProvider::google, [&](std::optional<AuthError> e) { first = e; });
        w->browser->follow = true;
        const auto second = w->run([&](auto done) { w->auth->signInWithProvider(OAuthProvider::google, done); });
        QVERIFY(first && *first);
        QCOMPARE((*first)->localizedDescription(), QStringLiteral("Unknown authentication error"));
        QVERIFY(!second);
        QVERIFY(w->auth->isAuthenticated());
    }

    // The access token is refreshed when due, and the refreshed tokens are archived again.
    void refreshedTokensAreStoredAgain()
    {
        w->provider.accessTokenLifetime = 1; // due at once (refreshed a minute ahead)
        QVERIFY(!w->run([&](auto done) { w->auth->signInWithProvider(OAuthProvider::google, done); }));
        const int refreshesBefore = w->provider.refreshCount();
        QString bearer;
        w->auth->getAccessToken([&](std::optional<QString> token, std::optional<AuthError>) { bearer = token.value_or(QString()); });
        QTRY_VERIFY(!bearer.isEmpty());
        QCOMPARE(w->provider.refreshCount(), refreshesBefore + 1);
        QCOMPARE(bearer, w->provider.lastAccessToken());
        const auto archived = OAuthAuthorizationState::unarchive(*keyringItem(AuthManager::authStateAccount));
        QCOMPARE(archived->accessToken, bearer);
    }

    void signOutEndsEverySessionAndDropsWhatWaits()
    {
        QVERIFY(!w->run([&](auto done) { w->auth->signInWithProvider(OAuthProvider::google, done); }));
        QVERIFY(!w->run([&](auto done) { w->auth->sendMagicLink(QStringLiteral("kj@example.org"), done); }));
        QSignalSpy posts(&NotificationCenter::defaultCenter(), &NotificationCenter::posted);
        w->auth->signOut();
        QVERIFY(!w->auth->isAuthenticated());
        QVERIFY(!w->auth->currentUser());
        QVERIFY(!keyringItem(AuthManager::authStateAccount));
        QVERIFY(!Preferences::standard().contains(AuthManager::providerKey));
        QVERIFY(!w->auth->hasPendingEmailLink(QStringLiteral("kj@example.org")));
        QTRY_COMPARE(posts.size(), 1);
        QCOMPARE(posts.first().at(0).toString(), QStringLiteral("ClearChatAuthentication"));
        QCOMPARE(posts.first().at(2).toMap().value(QStringLiteral("script")).toString(),
                 QStringLiteral("window.location.reload();"));
        w->restart();
        QVERIFY(!w->auth->isAuthenticated());
    }

    // Runs last: nothing printed while signing in carried a code, token, verifier or link.
    void consoleOutputHoldsNoSecret()
    {
        std::fflush(stdout);
        std::fflush(stderr);
        QFile file(m_console.fileName());
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray output = file.readAll();
        ::dup2(m_savedStdout, 1);
        ::dup2(m_savedStderr, 2);
        std::fwrite(output.constData(), 1, size_t(output.size()), stdout);
        QVERIFY(output.contains("[AuthManager]"));
        QVERIFY(m_secrets.size() > 10);
        for (const QString &secret : std::as_const(m_secrets)) {
            QVERIFY(!secret.isEmpty());
            QVERIFY2(!output.contains(secret.toUtf8()), qPrintable(QStringLiteral("leaked a secret of kind ") + secret.left(12)));
            QVERIFY2(!output.contains(QUrl::toPercentEncoding(secret)), "leaked an encoded secret");
        }
        // Nor an e-mail address of the people signing in.
        const QByteArray lower = output.toLower();
        for (const char *address : {"kj@example.org", "ada@example.org", "linus@example.dev", "grace@example.com",
                                    "alan@example.net", "mallory@example.com"})
            QVERIFY2(!lower.contains(address) && !lower.contains(QUrl::toPercentEncoding(QString::fromLatin1(address)).toLower()),
                     address);
    }
};

int main(int argc, char *argv[])
{
    WebEngineSetup::prepare();
    QApplication app(argc, argv);
    SignInFlowsTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_signinflows.moc"
