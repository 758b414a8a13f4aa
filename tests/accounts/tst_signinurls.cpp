// Incoming sign-in URLs through the router: which answers sign a user in, and which are
// refused because no sign-in started here waits for them.

#include "SignInTestSupport.h"

#include "DeploymentSettings.h"
#include "accounts/OAuthAuthorizationState.h"

#include <QCoreApplication>
#include <QSignalSpy>
#include <QTest>

// Feeds deep-link URLs to the router (DeepLinkManager) of a fresh SignInWorld and checks the
// outcome: whether AuthManager ends up signed in and as whom, which signInFailed message it sends,
// and which window requests the router emits. Most tests first start a sign-in with the fake
// browser's follow turned off, so that the sign-in stays waiting. They read the state value from
// the last URL that browser opened, then fill placeholders such as {token} and {state} into the
// incoming URL, and only then call handleDeepLink. The state must exist before the URL is built,
// so this order is required. The helper builders below supply tokens that agree with the request,
// tokens that disagree with it, and tokens that carry no signature.
class SignInURLsTest : public QObject
{
    Q_OBJECT

    static QString linkToken()
    {
        return FakeHttpServer::makeJWT({{QStringLiteral("userId"), QStringLiteral("u-77")},
                                        {QStringLiteral("name"), QStringLiteral("Kay")},
                                        {QStringLiteral("email"), QStringLiteral("kj@example.org")}});
    }

    // Another account's genuine token that names no address.
    static QString tokenWithoutAddress()
    {
        return FakeHttpServer::makeJWT({{QStringLiteral("userId"), QStringLiteral("u-66")},
                                        {QStringLiteral("name"), QStringLiteral("Mallory")}});
    }

    // A token made by hand: it declares no signature.
    static QString unsignedToken()
    {
        // Encodes one segment the way JWT segments are written: base64url with the trailing '='
        // padding removed.
        const auto part = [](const QByteArray &bytes) {
            return QString::fromLatin1(bytes.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
        };
        return part(R"({"alg":"none"})") + QLatin1Char('.')
               + part(R"({"userId":"u-66","email":"kj@example.org","name":"Mallory"})") + QStringLiteral(".x");
    }

private slots:
    // QTest runs init before every test function and every data row, so keyring and preference
    // entries left by an earlier row cannot change the next outcome.
    void init() { clearSessionStores(); }

    void route_data()
    {
        // The setup codes are handled in route(): an empty code starts nothing, "link:addr"
        // requests a link, "old:addr" writes a two-day-old pending entry, "signedin+link:addr"
        // signs in as ada and then requests a link, and "azure" and "github" start a browser
        // sign-in.
        QTest::addColumn<QString>("setup");
        QTest::addColumn<QString>("url");
        QTest::addColumn<QString>("signedInAs"); // empty: nobody is signed in afterwards

        // Only the scheme of the Microsoft redirect URI is kept, so the rows can send answers on
        // that scheme with host auth.
        const QString msal = QUrl(QString::fromUtf8(Deployment::microsoftRedirectUri)).scheme();
        QTest::newRow("link requested for that address") << "link:kj@example.org"
            << "orvinta://auth?token={token}&email=kj@example.org" << "kj@example.org";
        QTest::newRow("jwt in place of token") << "link:kj@example.org"
            << "orvinta://auth?jwt={token}&email=kj@example.org" << "kj@example.org";
        QTest::newRow("forged link, nothing requested") << ""
            << "orvinta://auth?token={token}&email=kj@example.org" << "";
        QTest::newRow("link for another address") << "link:kj@example.org"
            << "orvinta://auth?token={token}&email=eve@example.org" << "";
        QTest::newRow("another account's token naming no address") << "link:kj@example.org"
            << "orvinta://auth?token={bare}&email=kj@example.org" << "";
        QTest::newRow("hand-made unsigned token") << "link:kj@example.org"
            << "orvinta://auth?token={unsigned}&email=kj@example.org" << "";
        QTest::newRow("token naming no address, answering GitHub") << "github"
            << "orvinta://auth?token={bare}&email=linus@example.dev&state={state}" << "linus@example.dev";
        // The pending entry is dated two days back, which is older than the one day that the
        // refusal message allows.
        QTest::newRow("link requested two days ago") << "old:kj@example.org"
            << "orvinta://auth?token={token}&email=kj@example.org" << "";
        // The user stays signed in as ada: a link that arrives during a session does not replace
        // the session.
        QTest::newRow("link for another account while signed in") << "signedin+link:kj@example.org"
            << "orvinta://auth?token={token}&email=kj@example.org" << "ada@example.org";
        QTest::newRow("jwt alone") << "link:kj@example.org" << "orvinta://auth?jwt={token}" << "";
        QTest::newRow("names in capitals") << "link:kj@example.org"
            << "orvinta://auth?JWT={token}&EMAIL=kj@example.org" << "";
        QTest::newRow("token in the fragment") << "link:kj@example.org"
            << "orvinta://auth#token={token}&email=kj@example.org" << "";
        QTest::newRow("web scheme") << "link:kj@example.org"
            << "https://auth?token={token}&email=kj@example.org" << "";
        QTest::newRow("other host") << "link:kj@example.org"
            << "orvinta://other?token={token}&email=kj@example.org" << "";
        QTest::newRow("host auth without a query") << "link:kj@example.org" << "orvinta://auth" << "";

        QTest::newRow("token redirect answering the Microsoft sign-in") << "azure"
            << "orvinta://auth?access_token={token}&email=grace@example.com&state={state}" << "grace@example.com";
        QTest::newRow("id token on the Microsoft scheme") << "azure"
            << msal + "://auth?id_token={idtoken}&state={state}" << "pat@example.com";
        // A Microsoft sign-in is waiting, yet an answer that carries no state is still refused.
        QTest::newRow("token redirect without state") << "azure"
            << "orvinta://auth?access_token={token}&email=grace@example.com" << "";
        QTest::newRow("token redirect with nothing waiting") << ""
            << "orvinta://auth?access_token={token}&email=grace@example.com&state=guess" << "";
        QTest::newRow("access token without e-mail") << "azure"
            << "orvinta://auth?access_token={token}&state={state}" << "";
        QTest::newRow("GitHub answer with its state") << "github"
            << "orvinta://auth?token={token}&email=kj@example.org&state={state}" << "kj@example.org";
        QTest::newRow("GitHub answer whose token names another address") << "github"
            << "orvinta://auth?token={token}&email=linus@example.dev&state={state}" << "";
        QTest::newRow("GitHub-like answer with another state") << "github"
            << "orvinta://auth?token={token}&email=linus@example.dev&state=guess" << "";
        QTest::newRow("code with nothing waiting") << ""
            << "orvinta://oauth2redirect?code=abc&state=guess" << "";
        QTest::newRow("code with another state") << "azure"
            << msal + "://auth?code=abc&state=guess" << "";
    }
    void route()
    {
        QFETCH(QString, setup);
        QFETCH(QString, url);
        QFETCH(QString, signedInAs);
        SignInWorld w;
        // With follow off, the fake browser only records what it opens, so a provider sign-in
        // started below stays waiting for the URL this row delivers.
        w.browser->follow = false;
        QString state;
        const QString email = setup.section(QLatin1Char(':'), 1);
        if (setup.startsWith(QLatin1String("signedin"))) {
            // A falsy result means finalize reported no error, so ada is signed in before the link
            // is requested.
            QVERIFY(!w.finalize(linkToken(), QStringLiteral("ada@example.org"), std::nullopt));
        }
        // contains() matches both "link:" and "signedin+link:", so the signed-in row also requests
        // a link.
        if (setup.contains(QLatin1String("link:"))) {
            QVERIFY(!w.run([&](auto done) { w.auth->sendMagicLink(email, done); }));
        } else if (setup.startsWith(QLatin1String("old:"))) {
            // This writes the pending-link map directly, mapping the address to an ISO UTC time
            // two days ago, as though a link had been requested then.
            Preferences::standard().setValue(
                AuthManager::pendingEmailLinksKey,
                QVariantMap{{email, QDateTime::currentDateTimeUtc().addDays(-2).toString(Qt::ISODate)}});
        } else if (setup == QLatin1String("azure") || setup == QLatin1String("github")) {
            if (setup == QLatin1String("azure"))
                w.auth->signInWithProvider(OAuthProvider::azure, [](std::optional<AuthError>) {});
            else
                w.auth->signInWithGitHub([](std::optional<AuthError>) {});
            // The provider's state is read from the last URL the fake browser opened. An empty
            // state would turn {state} rows into stateless answers, so the verify guards the
            // premise of the row.
            state = QUrlQuery(w.browser->opened().constLast()).queryItemValue(QStringLiteral("state"));
            QVERIFY(!state.isEmpty());
        }

        url.replace(QLatin1String("{token}"), linkToken());
        url.replace(QLatin1String("{bare}"), tokenWithoutAddress());
        url.replace(QLatin1String("{unsigned}"), unsignedToken());
        // The id token carries its address only in preferred_username and has no email claim.
        url.replace(QLatin1String("{idtoken}"),
                    FakeHttpServer::makeJWT({{QStringLiteral("userId"), QStringLiteral("u-9")},
                                             {QStringLiteral("preferred_username"), QStringLiteral("pat@example.com")}}));
        url.replace(QLatin1String("{state}"), state);
        w.router.handleDeepLink(QUrl(url));
        // Refusals leave nothing to poll for, so a fixed wait gives any queued handling time to
        // run before the negative checks.
        QTest::qWait(200);

        if (signedInAs.isEmpty()) {
            QVERIFY(!w.auth->isAuthenticated());
            // No token may have been written to the keyring, even by an answer that was refused
            // later.
            QVERIFY(!keyringItem(AuthManager::tokenAccount));
        } else {
            QTRY_VERIFY(w.auth->isAuthenticated());
            QCOMPARE(w.auth->currentUser()->email, signedInAs);
            // After a browser sign-in succeeds, it must also no longer be waiting.
            if (setup == QLatin1String("azure") || setup == QLatin1String("github"))
                QVERIFY(!w.auth->isLoading());
        }
    }

    // A link that answers with an error says so once, in the window's sign-in message, with the
    // outside text kept plain and short.
    void errorLinksAreSaid_data()
    {
        QTest::addColumn<QString>("url");
        QTest::addColumn<QString>("message");
        // The outside error text sits between the prefix's parenthesis and the closing ").".
        const QString prefix = QStringLiteral("Sign-in failed: the sign-in link reported an error (");
        QTest::newRow("error alone") << "orvinta://auth?error=access_denied" << prefix + "access_denied).";
        QTest::newRow("e-mail link that expired") << "orvinta://auth?error=link%20expired&email=kj@example.org"
                                                 << prefix + "link expired).";
        // Nothing of a link that was not asked for is compared with anything.
        QTest::newRow("e-mail link nobody asked for")
            << "orvinta://auth?jwt=" + linkToken() + "&email=a@b.c"
            << QStringLiteral("This sign-in link was not requested from this application, or it is more than a day "
                              "old. Request a new link from the sign-in window.");
        // The error is 250 x's followed by an encoded newline and markup. The expected message
        // keeps only the first 200 x's plus an ellipsis, so the newline and the markup never reach
        // the window.
        QTest::newRow("long text on several lines") << "orvinta://auth?error=" + QString(250, QLatin1Char('x')) + "%0A<b>y</b>"
                                                   << prefix + QString(200, QLatin1Char('x')) + "…).";
    }
    void errorLinksAreSaid()
    {
        QFETCH(QString, url);
        QFETCH(QString, message);
        SignInWorld w;
        // The spy exists before the URL arrives, so an emission made during handleDeepLink is
        // counted.
        QSignalSpy failures(w.auth.get(), &AuthManager::signInFailed);
        w.router.handleDeepLink(QUrl(url));
        QTRY_COMPARE(failures.size(), 1);
        QCOMPARE(failures.first().first().toString(), message);
        // After a short wait the count is checked again, so a second emission of signInFailed
        // would fail the test.
        QTest::qWait(50);
        QCOMPARE(failures.size(), 1);
        QVERIFY(!w.auth->isAuthenticated());
    }

    // A sign-out ends the sign-in links requested before it: such a link is refused, and the
    // window says that it was requested before a sign-out (not that it was never requested).
    void aLinkRequestedBeforeASignOutIsRefusedWithTheReason()
    {
        SignInWorld w;
        w.browser->follow = false;
        QVERIFY(!w.run([&](auto done) { w.auth->sendMagicLink(QStringLiteral("kj@example.org"), done); }));
        w.auth->signOut();
        // The spy is made after signOut, so only failures caused by the link are counted.
        QSignalSpy failures(w.auth.get(), &AuthManager::signInFailed);
        w.router.handleDeepLink(QUrl(QStringLiteral("orvinta://auth?token=") + linkToken()
                                     + QStringLiteral("&email=kj@example.org")));
        QTRY_COMPARE(failures.size(), 1);
        QCOMPARE(failures.first().first().toString(),
                 QStringLiteral("This sign-in link was requested before a sign-out, which ends every link requested "
                                "until then. Request a new link from the sign-in window."));
        QTest::qWait(200);
        QVERIFY(!w.auth->isAuthenticated());
        QVERIFY(!keyringItem(AuthManager::tokenAccount));
    }

    // An answer that belongs to no waiting sign-in (forged, replayed, or for one cancelled) is
    // refused on every road with one message in the window; a sign-in that waits goes on waiting.
    void answersToNoSignInAreSaid_data()
    {
        // "azure-cancelled" starts a Microsoft sign-in and then cancels it, so its state is real
        // but nothing waits for it.
        QTest::addColumn<QString>("setup"); // the sign-in started first, if any
        QTest::addColumn<QString>("url");
        const QString msal = QUrl(QString::fromUtf8(Deployment::microsoftRedirectUri)).scheme();
        const QString google = QString::fromUtf8(Deployment::googleRedirectUri);
        QTest::newRow("code with nothing waiting") << "" << "orvinta://oauth2redirect?code=abc&state=guess";
        QTest::newRow("Microsoft code with a forged state") << "azure" << msal + "://auth?code=abc&state=guess";
        QTest::newRow("Microsoft code without a state") << "azure" << msal + "://auth?code=abc";
        QTest::newRow("Microsoft code of a cancelled sign-in") << "azure-cancelled" << msal + "://auth?code=abc&state={state}";
        QTest::newRow("Google code with a forged state") << "google" << google + "?code=abc&state=guess";
        QTest::newRow("token redirect with nothing waiting")
            << "" << "orvinta://auth?access_token={token}&email=grace@example.com&state=guess";
        QTest::newRow("GitHub answer with a forged state")
            << "github" << "orvinta://auth?token={token}&email=linus@example.dev&state=guess";
        QTest::newRow("error with nothing waiting") << "" << "orvinta://oauth2redirect?error=access_denied&state=S";
        QTest::newRow("Microsoft error with nothing waiting") << "" << msal + "://auth?error=access_denied&state=S";
        QTest::newRow("Google error with a forged state") << "google" << google + "?error=access_denied&state=guess";
        QTest::newRow("Microsoft error of a cancelled sign-in")
            << "azure-cancelled" << msal + "://auth?error=access_denied&state={state}";
    }
    void answersToNoSignInAreSaid()
    {
        QFETCH(QString, setup);
        QFETCH(QString, url);
        SignInWorld w;
        w.browser->follow = false;
        QString state;
        if (!setup.isEmpty()) {
            if (setup == QLatin1String("github"))
                w.auth->signInWithGitHub([](std::optional<AuthError>) {});
            else
                w.auth->signInWithProvider(setup == QLatin1String("google") ? OAuthProvider::google : OAuthProvider::azure,
                                           [](std::optional<AuthError>) {});
            state = QUrlQuery(w.browser->opened().constLast()).queryItemValue(QStringLiteral("state"));
            QVERIFY(!state.isEmpty());
            if (setup.endsWith(QLatin1String("-cancelled")))
                w.auth->cancelPendingAuthentication();
        }
        // Whether a sign-in waits is recorded before the URL is delivered and compared at the end.
        // A refused answer must leave a waiting sign-in waiting and must not start one.
        const bool waiting = w.auth->isLoading();
        QSignalSpy failures(w.auth.get(), &AuthManager::signInFailed);
        url.replace(QLatin1String("{token}"), linkToken());
        url.replace(QLatin1String("{state}"), state);
        w.router.handleDeepLink(QUrl(url));
        QTRY_COMPARE(failures.size(), 1);
        QCOMPARE(failures.first().first().toString(),
                 QStringLiteral("A sign-in answer arrived that belongs to no sign-in started in this application; "
                                "it was ignored."));
        QTest::qWait(50);
        QCOMPARE(failures.size(), 1);
        QVERIFY(!w.auth->isAuthenticated());
        QCOMPARE(w.auth->isLoading(), waiting);
    }

    // Every incoming URL, taken or not, asks for the application to come forward and for its
    // extra windows to close; a sign-in link asks to come forward once more before completing.
    void everyURLAsksForTheWindows_data()
    {
        QTest::addColumn<QString>("url");
        QTest::addColumn<QStringList>("asked");
        // QCOMPARE on the list also checks order: "front" must come before "close".
        const QStringList once{QStringLiteral("front"), QStringLiteral("close")};
        QTest::newRow("unsupported scheme") << "ftp://auth?token=t&email=kj@example.org" << once;
        QTest::newRow("other host") << "orvinta://open" << once;
        QTest::newRow("code with nothing waiting") << "orvinta://oauth2redirect?code=abc&state=guess" << once;
        // The token "t" is not a real token, so the extra "front" is asked for even though no
        // sign-in completes, as the check at the end of the test confirms.
        QTest::newRow("sign-in link") << "orvinta://auth?token=t&email=kj@example.org"
                                      << once + QStringList{QStringLiteral("front")};
    }
    void everyURLAsksForTheWindows()
    {
        QFETCH(QString, url);
        QFETCH(QStringList, asked);
        SignInWorld w;
        QStringList seen;
        // The lambdas append to seen by reference. The test object is their context, and seen
        // outlives every emission inside this function.
        connect(&w.router, &DeepLinkManager::bringToFrontRequested, this, [&seen]() { seen << QStringLiteral("front"); });
        connect(&w.router, &DeepLinkManager::closeExtraWindowsRequested, this,
                [&seen]() { seen << QStringLiteral("close"); });
        w.router.handleDeepLink(QUrl(url));
        QCOMPARE(seen, asked);
        QVERIFY(!w.auth->isAuthenticated());
    }

    // A Google redirect has no host: the waiting browser leg takes it by its path and state.
    void googleRedirectByPathGoesToTheWaitingFlow()
    {
        SignInWorld w;
        w.browser->follow = false;
        // The outer optional stays empty until the callback runs, and an empty inner optional
        // means success. For that reason the test checks has_value() and then checks that the
        // inner value is empty.
        std::optional<std::optional<AuthError>> result;
        w.auth->signInWithProvider(OAuthProvider::google, [&](std::optional<AuthError> e) { result = e; });
        QVERIFY(w.auth->currentAuthorizationFlow());
        const QUrl opened = w.browser->opened().constLast();
        // redirect_uri is decoded fully before it is parsed, because it is nested and
        // percent-encoded inside the opened URL's query.
        const QString redirect = QUrlQuery(opened).queryItemValue(QStringLiteral("redirect_uri"), QUrl::FullyDecoded);
        QCOMPARE(QUrl(redirect).path(), QStringLiteral("/oauth2redirect"));
        QVERIFY(QUrl(redirect).host().isEmpty());

        // Follow the provider's page by hand and deliver its answer.
        w.browser->follow = true;
        // The same provider URL is opened again, now with follow on, so the browser delivers the
        // answer to the waiting flow.
        w.browser->open(opened);
        QTRY_VERIFY(result.has_value());
        QVERIFY(!*result);
        QVERIFY(w.auth->isAuthenticated());
        // A completed sign-in clears its authorization flow.
        QVERIFY(!w.auth->currentAuthorizationFlow());
    }
};

// QTEST_MAIN provides main. The .moc include is needed because the Q_OBJECT class is declared in
// this .cpp file.
QTEST_MAIN(SignInURLsTest)
#include "tst_signinurls.moc"
