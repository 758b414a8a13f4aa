// A keyring that takes its time (locked, asking the user for its password): the window keeps
// working, the sign-in sheet can still be closed, and the session waits for the keyring's word.
// The real keyring daemon of the suite is paused with SIGSTOP to hold its answers.

#include "SignInTestSupport.h"

#include "accounts/SignInSheet.h"
#include "platform/NetworkRequests.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QLibrary>
#include <QNetworkReply>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <csignal>

namespace {

// Holds the keyring daemon's answers while it lives. A safety timer lets the daemon go on after
// a few seconds, so code that waits for the keyring inside a call cannot hang the suite.
class PausedKeyring
{
public:
    PausedKeyring()
    {
        const auto reply = QDBusConnection::sessionBus().interface()->servicePid(QStringLiteral("org.freedesktop.secrets"));
        m_pid = reply.isValid() ? pid_t(reply.value()) : 0;
        if (m_pid > 0)
            ::kill(m_pid, SIGSTOP);
        QTimer::singleShot(4000, [pid = m_pid, paused = m_paused]() {
            if (*paused && pid > 0)
                ::kill(pid, SIGCONT);
            *paused = false;
        });
    }
    ~PausedKeyring() { resume(); }
    bool valid() const { return m_pid > 0; }
    // Whether the daemon is still held (the safety timer did not have to let it go).
    bool paused() const { return *m_paused; }
    void resume()
    {
        if (*m_paused && m_pid > 0)
            ::kill(m_pid, SIGCONT);
        *m_paused = false;
    }

private:
    pid_t m_pid = 0;
    std::shared_ptr<bool> m_paused = std::make_shared<bool>(true);
};

// Closes the Secret Service session this process holds with the keyring, as a restart of the
// keyring daemon leaves it: the process still names the session, which the keyring no longer
// knows. The session is the one of the process's shared libsecret backend (which the
// application's keyring calls go through), closed over that backend's own connection, since the
// keyring takes the call only from the session's owner. Gives false when there was none.
bool closeKeyringSession()
{
    using Ready = void (*)(void *source, void *result, void *data);
    using BackendGet = void (*)(int flags, void *cancellable, Ready ready, void *data);
    using BackendGetFinish = void *(*)(void *result, void **error);
    using SessionPath = const char *(*)(void *service);
    using ProxyConnection = void *(*)(void *proxy);
    using CallSync = void *(*)(void *connection, const char *name, const char *path, const char *interface,
                               const char *method, void *parameters, void *replyType, int flags, int timeoutMs,
                               void *cancellable, void **error);
    using Unref = void (*)(void *);
    const auto secret = [](const char *symbol) { return QLibrary::resolve(QStringLiteral("secret-1"), 0, symbol); };
    const auto gio = [](const char *symbol) { return QLibrary::resolve(QStringLiteral("gio-2.0"), 0, symbol); };
    static BackendGetFinish getFinish = reinterpret_cast<BackendGetFinish>(secret("secret_backend_get_finish"));
    const auto get = reinterpret_cast<BackendGet>(secret("secret_backend_get"));
    const auto sessionPath = reinterpret_cast<SessionPath>(secret("secret_service_get_session_dbus_path"));
    const auto connectionOf = reinterpret_cast<ProxyConnection>(gio("g_dbus_proxy_get_connection"));
    const auto callSync = reinterpret_cast<CallSync>(gio("g_dbus_connection_call_sync"));
    const auto unrefVariant = reinterpret_cast<Unref>(gio("g_variant_unref"));
    const auto unrefObject = reinterpret_cast<Unref>(gio("g_object_unref"));
    if (!get || !getFinish || !sessionPath || !connectionOf || !callSync || !unrefVariant || !unrefObject)
        return false;
    // The shared backend, made by the earlier keyring calls (answered on the main loop).
    struct Answer
    {
        bool done = false;
        void *backend = nullptr;
    };
    auto *answer = new Answer; // outlives a wait that gives up
    get(0, nullptr, [](void *, void *result, void *data) {
        auto *answer = static_cast<Answer *>(data);
        answer->backend = getFinish(result, nullptr);
        answer->done = true;
    }, answer);
    if (!QTest::qWaitFor([answer]() { return answer->done; }, 10000) || !answer->backend)
        return false;
    void *service = answer->backend;
    delete answer;
    const char *path = sessionPath(service);
    void *reply = path ? callSync(connectionOf(service), "org.freedesktop.secrets", path,
                                  "org.freedesktop.Secret.Session", "Close", nullptr, nullptr, 0, 10000, nullptr, nullptr)
                       : nullptr;
    if (reply)
        unrefVariant(reply);
    unrefObject(service);
    return reply != nullptr;
}

QString linkToken()
{
    return FakeHttpServer::makeJWT({{QStringLiteral("userId"), QStringLiteral("u-5")},
                                    {QStringLiteral("email"), QStringLiteral("ada@example.org")}});
}

} // namespace

class KeyringWaitTest : public QObject
{
    Q_OBJECT

private slots:
    void init() { clearSessionStores(); }

    // A sign-in link arrives while the keyring is locked: the call returns at once, the sheet
    // shows the sign-in under way and its close button still works. Closed, the sign-in ends
    // without a word and keeps nothing; left open, it ends signed in once the keyring answers.
    void aSignInWaitsForTheKeyringWithoutHoldingTheWindow_data()
    {
        QTest::addColumn<bool>("closeTheSheet");
        QTest::newRow("the user closes the sheet") << true;
        QTest::newRow("the user waits") << false;
    }
    void aSignInWaitsForTheKeyringWithoutHoldingTheWindow()
    {
        QFETCH(bool, closeTheSheet);
        SignInWorld w;
        const QString email = QStringLiteral("ada@example.org");
        QVERIFY(!w.run([&](auto done) { w.auth->sendMagicLink(email, done); }));
        w.window.show();
        SignInSheet sheet(w.auth.get(), &w.window);
        sheet.show();
        QVERIFY(QTest::qWaitForWindowExposed(&sheet, 30000));
        QSignalSpy failures(w.auth.get(), &AuthManager::signInFailed);

        const QString token = linkToken();
        PausedKeyring keyring;
        QVERIFY(keyring.valid());
        bool finished = false;
        std::optional<AuthError> result;
        w.auth->completeSignInLink(token, email, std::nullopt, [&](std::optional<AuthError> error) {
            finished = true;
            result = error;
        });
        // The call did not wait for the keyring.
        QVERIFY(keyring.paused());
        QVERIFY(!finished);
        QVERIFY(w.auth->isLoading());
        QVERIFY(!w.auth->isAuthenticated());
        QTest::qWait(100); // the window goes on meanwhile
        QVERIFY(sheet.isVisible());

        if (closeTheSheet) {
            auto *close = sheet.findChild<QToolButton *>(QStringLiteral("closeButton"));
            QVERIFY(close);
            QTest::mouseClick(close, Qt::LeftButton);
            QVERIFY(!sheet.isVisible());
            QVERIFY(!w.auth->isLoading());
            QVERIFY(keyring.paused());
        }
        keyring.resume();
        QTRY_VERIFY(finished);
        if (closeTheSheet) {
            QVERIFY(result);
            QVERIFY(!w.auth->isAuthenticated());
            QTRY_VERIFY(!keyringItem(AuthManager::tokenAccount));
            QVERIFY(!Preferences::standard().contains(AuthManager::emailKey));
            QCOMPARE(failures.size(), 0); // a closed sheet is no failure
        } else {
            QVERIFY(!result);
            QVERIFY(w.auth->isAuthenticated());
            QTRY_VERIFY(!sheet.isVisible());
            QCOMPARE(keyringItem(AuthManager::tokenAccount).value_or(QByteArray()), token.toUtf8());
        }
    }

    // A sign-in abandoned while the keyring answers takes back only its own token, never the
    // one of a sign-in started after it.
    void anAbandonedSignInLeavesALaterOneAlone()
    {
        SignInWorld w;
        const QString email = QStringLiteral("ada@example.org");
        PausedKeyring keyring;
        QVERIFY(keyring.valid());
        bool firstDone = false;
        w.auth->finalizeJWTAuthentication(linkToken(), email, std::nullopt, [&](auto) { firstDone = true; });
        w.auth->cancelPendingAuthentication();
        const QString second = linkToken();
        bool secondDone = false;
        std::optional<AuthError> secondError;
        w.auth->finalizeJWTAuthentication(second, email, std::nullopt, [&](std::optional<AuthError> error) {
            secondDone = true;
            secondError = error;
        });
        keyring.resume();
        QTRY_VERIFY(firstDone && secondDone);
        QVERIFY(!secondError);
        QVERIFY(w.auth->isAuthenticated());
        QCOMPARE(keyringItem(AuthManager::tokenAccount).value_or(QByteArray()), second.toUtf8());
    }

    // One account signs in twice at once, by an e-mailed link and with Google, both waiting for
    // the keyring: the sign-in that completes last is the session kept. The other one, replaced,
    // takes its own session from the stores, never the tokens the later one stored before.
    void twoSignInsOfOneAccountKeepTheLatest()
    {
        SignInWorld w;
        const QString email = QStringLiteral("ada@example.org");
        const QString profile = QStringLiteral("/oauth2/v2/userinfo");
        PausedKeyring keyring;
        QVERIFY(keyring.valid());
        SharedAnswer<std::optional<AuthError>> byLink;
        SharedAnswer<std::optional<AuthError>> byGoogle;
        w.auth->finalizeJWTAuthentication(linkToken(), email, std::nullopt, byLink.receiver());
        w.auth->signInWithProvider(OAuthProvider::google, byGoogle.receiver());
        // Once the profile's answer is taken (its reply gone), Google's tokens wait for the
        // keyring behind the link's token.
        QTRY_VERIFY(!w.provider.receivedAt(profile).isEmpty()
                    && w.auth->network()->findChildren<QNetworkReply *>().isEmpty());
        QVERIFY(keyring.paused());
        keyring.resume();
        QVERIFY(byLink.wait("the link's sign-in"));
        QVERIFY(byGoogle.wait("Google's sign-in"));
        QVERIFY(!*byLink);
        QVERIFY(!*byGoogle);
        QVERIFY(keyringItem(AuthManager::authStateAccount));
        QVERIFY(!keyringItem(AuthManager::tokenAccount));
        QVERIFY(!Preferences::standard().contains(AuthManager::emailKey));

        w.restart();
        QVERIFY(w.auth->isAuthenticated());
        QCOMPARE(w.auth->currentUser()->email, email);
        QCOMPARE(w.bearer(), std::optional<QString>(w.provider.lastAccessToken()));
    }

    // The session kept from the last run is still being read from a locked keyring when the user
    // signs in another account by its link: the keyring gives back the first account, which is
    // signed in and closes the sheet. The link's sign-in, ended so, keeps and uses nothing: the
    // window, the bearer token and the keyring name the first account, now and at the next start,
    // and the window says why the link signed nobody in.
    void aSignInOvertakenByTheRestoredSessionKeepsNothing()
    {
        SignInWorld w;
        const QString first = QStringLiteral("a@test.org");
        const QString firstToken = FakeHttpServer::makeJWT({{QStringLiteral("userId"), QStringLiteral("u-a")},
                                                            {QStringLiteral("email"), first}});
        QVERIFY(!w.finalize(firstToken, first, std::nullopt));
        // The other account's link is asked for first, so that the keyring is held only as long
        // as the start and the link's arrival take (the request is kept in the preferences).
        const QString second = QStringLiteral("b@test.org");
        const QString secondToken = FakeHttpServer::makeJWT({{QStringLiteral("userId"), QStringLiteral("u-b")},
                                                             {QStringLiteral("email"), second}});
        QVERIFY(!w.run([&](auto done) { w.auth->sendMagicLink(second, done); }));
        w.window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w.window, 30000));

        PausedKeyring keyring;
        QVERIFY(keyring.valid());
        w.auth = std::make_unique<AuthManager>(w.settings());
        w.auth->setWindowProvider([&w]() { return &w.window; });
        w.router.setAuthManager(w.auth.get());
        QVERIFY(w.auth->isRestoringSession());
        QVERIFY(!w.auth->isAuthenticated());
        SignInSheet sheet(w.auth.get(), &w.window);
        sheet.show();
        QVERIFY(QTest::qWaitForWindowExposed(&sheet, 30000));
        QSignalSpy failures(w.auth.get(), &AuthManager::signInFailed);
        SharedAnswer<std::optional<AuthError>> byLink;
        w.auth->completeSignInLink(secondToken, second, std::nullopt, byLink.receiver());
        QVERIFY(keyring.paused());
        keyring.resume();
        QVERIFY(byLink.wait("the link's sign-in"));
        QVERIFY(*byLink);
        QTRY_VERIFY(!sheet.isVisible());

        QVERIFY(w.auth->isAuthenticated());
        QCOMPARE(w.auth->currentUser()->email, first);
        QCOMPARE(w.bearer(), std::optional<QString>(firstToken));
        QTRY_COMPARE(keyringItem(AuthManager::tokenAccount).value_or(QByteArray()), firstToken.toUtf8());
        QCOMPARE(Preferences::standard().stringValue(AuthManager::emailKey), first);
        QCOMPARE(failures.size(), 1);
        QVERIFY2(failures.at(0).at(0).toString().contains(first), qPrintable(failures.at(0).at(0).toString()));

        w.restart();
        QVERIFY(w.auth->isAuthenticated());
        QCOMPARE(w.auth->currentUser()->email, first);
        QCOMPARE(w.bearer(), std::optional<QString>(firstToken));
    }

    // At start the stored session is read from a locked keyring: the application goes on, the
    // account's requests wait for the keyring and get the token once it answers. A sign-out in
    // the meantime wins over the late answer.
    void theStoredSessionComesWhenTheKeyringAnswers_data()
    {
        QTest::addColumn<bool>("signOutMeanwhile");
        QTest::newRow("restored") << false;
        QTest::newRow("signed out meanwhile") << true;
    }
    void theStoredSessionComesWhenTheKeyringAnswers()
    {
        QFETCH(bool, signOutMeanwhile);
        SignInWorld w;
        const QString token = linkToken();
        QVERIFY(!w.finalize(token, QStringLiteral("ada@example.org"), std::nullopt));

        PausedKeyring keyring;
        QVERIFY(keyring.valid());
        w.auth = std::make_unique<AuthManager>(w.settings());
        QVERIFY(keyring.paused());
        QVERIFY(w.auth->isRestoringSession());
        QVERIFY(!w.auth->isAuthenticated());
        QSignalSpy restored(w.auth.get(), &AuthManager::sessionRestored);
        QSignalSpy authenticated(w.auth.get(), &AuthManager::isAuthenticatedChanged);
        bool answered = false;
        std::optional<QString> bearer;
        w.auth->getAccessToken([&](std::optional<QString> t, std::optional<AuthError>) {
            answered = true;
            bearer = t;
        });
        QTest::qWait(100);
        QVERIFY(!answered);

        if (signOutMeanwhile) {
            w.auth->signOut();
            QVERIFY(answered);
            QVERIFY(!bearer);
        }
        keyring.resume();
        if (signOutMeanwhile) {
            QTRY_VERIFY(!keyringItem(AuthManager::tokenAccount));
            QVERIFY(!w.auth->isAuthenticated());
            QCOMPARE(authenticated.size(), 0);
        } else {
            QTRY_VERIFY(answered);
            QCOMPARE(bearer, std::optional<QString>(token));
            QVERIFY(w.auth->isAuthenticated());
            QCOMPARE(w.auth->currentUser()->id, QStringLiteral("u-5"));
            QCOMPARE(restored.size(), 1);
            QCOMPARE(authenticated.size(), 1);
        }
    }

    // The keyring daemon restarted (its sessions gone) while the application runs: storing,
    // reading and removing the session's token each open a new session and work, and calls
    // waiting behind one that had to try again keep their order.
    void aKeyringSessionGoneIsOpenedAgain()
    {
        QVERIFY(storeInKeyring(QStringLiteral("warm-up"), "x") == KeychainManager::Status::ok);

        const QString token = linkToken();
        QVERIFY(closeKeyringSession());
        SignInWorld w;
        QCOMPARE(w.finalize(token, QStringLiteral("ada@example.org"), std::nullopt), std::nullopt);
        QVERIFY(w.auth->isAuthenticated());

        QVERIFY(closeKeyringSession());
        w.restart();
        QVERIFY(w.auth->isAuthenticated());
        QCOMPARE(keyringItem(AuthManager::tokenAccount).value_or(QByteArray()), token.toUtf8());

        QVERIFY(closeKeyringSession());
        w.auth->signOut();
        QTRY_VERIFY(!keyringItem(AuthManager::tokenAccount));

        // A removal needs no session, so the one closed before it may still be the one named.
        closeKeyringSession();
        QStringList answers;
        QObject context; // the answers are heard only while the list is there
        KeychainManager keychain;
        const auto note = [&](const QString &what) {
            return [&answers, what](const KeychainManager::Result &r) {
                answers << what + QLatin1Char(':') + (r.ok() ? QString::fromUtf8(r.data) : r.errorText);
            };
        };
        keychain.save(QStringLiteral("order-check"), "one", &context, note(QStringLiteral("save")));
        keychain.remove(QStringLiteral("order-check"), &context, note(QStringLiteral("remove")));
        keychain.load(QStringLiteral("order-check"), &context, note(QStringLiteral("load")));
        QTRY_COMPARE(answers.size(), 3);
        QCOMPARE(answers.mid(0, 2), (QStringList{"save:", "remove:"}));
        QVERIFY2(answers.at(2).startsWith("load:") && !keyringItem(QStringLiteral("order-check")), qPrintable(answers.at(2)));
    }

    // Calls made while the keyring is held are answered in the order they were made.
    void callsAreAnsweredInOrder()
    {
        const QString account = QStringLiteral("order-check");
        QStringList answers;
        QObject context; // the answers are heard only while the list is there
        {
            PausedKeyring keyring;
            QVERIFY(keyring.valid());
            KeychainManager keychain;
            const auto note = [&](const QString &what) {
                return [&answers, what](const KeychainManager::Result &r) {
                    answers << what + QLatin1Char(':') + (r.ok() ? QString::fromUtf8(r.data) : QStringLiteral("-"));
                };
            };
            keychain.save(account, "one", &context, note(QStringLiteral("save")));
            keychain.remove(account, &context, note(QStringLiteral("remove")));
            keychain.load(account, &context, note(QStringLiteral("load")));
            keychain.save(account, "two", &context, note(QStringLiteral("save")));
            keychain.load(account, &context, note(QStringLiteral("load")));
            QVERIFY(answers.isEmpty());
        }
        QTRY_COMPARE(answers.size(), 5);
        QCOMPARE(answers, (QStringList{"save:", "remove:", "load:-", "save:", "load:two"}));
    }
};

QTEST_MAIN(KeyringWaitTest)
#include "tst_keyringwait.moc"
