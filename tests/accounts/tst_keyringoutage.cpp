// The keyring daemon goes away under the application and comes back: a sign-in link that met
// the outage still signs in afterwards, and a sign-out during it says so and removes the stored
// sign-in once the keyring answers again. The suite runs its own keyring daemon, with a
// password it knows, so that it can stop it and start it again over the same keyring file;
// while it is stopped, the Secret Service's bus name is held by this process, which answers
// every call with an error (else the bus would start a new daemon with the keyring locked).

#include "SignInTestSupport.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusReply>
#include <QDBusVirtualObject>
#include <QScopeGuard>
#include <QDeadlineTimer>
#include <QThread>
#include <QDir>
#include <QProcess>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTest>
#include <QTimer>
#include <csignal>

namespace {

const QString secretService = QStringLiteral("org.freedesktop.secrets");

QDBusConnectionInterface *bus()
{
    return QDBusConnection::sessionBus().interface();
}

// Stands in for the desktop's password prompter, which the keyring daemon asks when something
// wants a locked keyring unlocked: records each call and refuses it.
class PrompterStandIn : public QDBusVirtualObject
{
public:
    QStringList calls;
    bool handleMessage(const QDBusMessage &message, const QDBusConnection &connection) override
    {
        calls << message.member();
        connection.send(message.createErrorReply(QDBusError::AccessDenied, QStringLiteral("no prompts in this test")));
        return true;
    }
    QString introspect(const QString &) const override { return {}; }
};

} // namespace

class KeyringOutageTest : public QObject
{
    Q_OBJECT

    QProcess *m_daemon = nullptr;
    bool m_locked = false;
    const QByteArray m_password = "orvinta-outage-test";

    // Starts the daemon and waits, without running this process's event loop, until it holds
    // the name: a keyring call made meanwhile would have the bus start a daemon of its own.
    // Locked, the keyring is as the desktop starts it anew without the password: it keeps its
    // items and hands out or removes none of them.
    bool startDaemon(bool locked = false)
    {
        m_locked = locked;
        m_daemon = new QProcess(this);
        m_daemon->setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_daemon->setStandardOutputFile(QProcess::nullDevice());
        QStringList arguments{QStringLiteral("--foreground"), QStringLiteral("--components=secrets")};
        if (!locked)
            arguments << QStringLiteral("--unlock");
        m_daemon->start(QStringLiteral("gnome-keyring-daemon"), arguments);
        if (!m_daemon->waitForStarted(30000))
            return false;
        if (!locked)
            m_daemon->write(m_password);
        m_daemon->waitForBytesWritten(30000);
        m_daemon->closeWriteChannel();
        const uint pid = uint(m_daemon->processId());
        QDeadlineTimer deadline(60000);
        while (!deadline.hasExpired()) {
            const QDBusReply<uint> owner =
                bus()->call(QDBus::Block, QStringLiteral("GetConnectionUnixProcessID"), secretService);
            if (owner.isValid() && owner.value() == pid)
                return true;
            QThread::msleep(20);
        }
        return false;
    }

    void stopDaemon()
    {
        if (!m_daemon)
            return;
        m_daemon->kill();
        m_daemon->waitForFinished(30000);
        delete m_daemon;
        m_daemon = nullptr;
        QTest::qWaitFor([]() { return !bus()->isServiceRegistered(secretService).value(); }, 30000);
    }

    // The keyring is down: its name answers every call with an error.
    void outage()
    {
        stopDaemon();
        QVERIFY(QDBusConnection::sessionBus().registerService(secretService));
    }

    // The daemon ends and a new one, locked, takes the name over the same keyring file.
    void backLocked()
    {
        stopDaemon();
        QVERIFY(startDaemon(true));
    }

    // The daemon takes its name back and opens the same keyring file; back once it answers.
    void back()
    {
        if (m_daemon)
            stopDaemon(); // a locked one, unlocked by starting it anew
        else
            QVERIFY(QDBusConnection::sessionBus().unregisterService(secretService));
        QVERIFY(startDaemon());
        QTRY_VERIFY(storeInKeyring(QStringLiteral("probe"), "x") == KeychainManager::Status::ok);
    }

    static QString tokenFor(const QString &userId, const QString &email)
    {
        return FakeHttpServer::makeJWT({{QStringLiteral("userId"), userId}, {QStringLiteral("email"), email}});
    }

    // Signed in, then signed out while the keyring is down, which is said; the removal is
    // retried often.
    void signOutDuringAnOutage(SignInWorld &w, const QString &email)
    {
        QCOMPARE(w.finalize(tokenFor(QStringLiteral("u-7"), email), email, std::nullopt), std::nullopt);
        outage();
        w.auth->keyringRetryMs = 100;
        QSignalSpy said(w.auth.get(), &AuthManager::signOutIncomplete);
        w.auth->signOut();
        QTRY_COMPARE(said.size(), 1);
    }

private slots:
    // The suite's keyring daemon is replaced by one of this suite, over a new keyring file.
    void initTestCase()
    {
        const uint pid = bus()->servicePid(secretService).value();
        QVERIFY(pid > 0);
        ::kill(pid_t(pid), SIGTERM);
        QVERIFY(QTest::qWaitFor([]() { return !bus()->isServiceRegistered(secretService).value(); }, 30000));
        QDir(QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + QStringLiteral("/keyrings"))
            .removeRecursively();
        QVERIFY(startDaemon());
    }

    void cleanupTestCase()
    {
        QDBusConnection::sessionBus().unregisterService(secretService);
        stopDaemon();
    }

    void init()
    {
        if (!m_daemon || m_locked)
            back();
        clearSessionStores();
    }

    // The keyring failed to keep the sign-in: the link is not spent, and works once the
    // keyring is back.
    void aLinkThatMetTheOutageStillSignsIn()
    {
        SignInWorld w;
        QSignalSpy failures(w.auth.get(), &AuthManager::signInFailed);
        QVERIFY(!w.run([&](auto done) { w.auth->sendMagicLink(QStringLiteral("kj@example.org"), done); }));
        const QUrl link(w.account.lastSignInLink());

        outage();
        w.router.handleDeepLink(link);
        QTRY_COMPARE(failures.size(), 1);
        QVERIFY2(failures.first().first().toString().startsWith(QStringLiteral("Sign-in failed: ")),
                 qPrintable(failures.first().first().toString()));
        QVERIFY(!w.auth->isAuthenticated());

        back();
        w.router.handleDeepLink(link);
        QTRY_VERIFY(w.auth->isAuthenticated());
        QCOMPARE(failures.size(), 1);
        QCOMPARE(keyringItem(AuthManager::tokenAccount).value_or(QByteArray()), w.account.lastLinkToken().toUtf8());
        // Spent now.
        w.auth->signOut();
        QVERIFY(!w.run([&](auto done) { w.auth->sendMagicLink(QStringLiteral("kj@example.org"), done); }));
        w.router.handleDeepLink(link);
        QTRY_COMPARE(failures.size(), 2);
        QVERIFY(failures.last().first().toString().contains(QLatin1String("already used")));
    }

    // Signed out while the keyring is down, or back but locked: the window is told, and the
    // stored sign-in is removed when the keyring answers again, in this run or at the next start.
    void aSignOutDuringTheOutageIsCompletedLater_data()
    {
        QTest::addColumn<bool>("restart");
        QTest::addColumn<bool>("locked");
        QTest::newRow("down, in the same run") << false << false;
        QTest::newRow("down, at the next start") << true << false;
        QTest::newRow("locked, in the same run") << false << true;
        QTest::newRow("locked, at the next start") << true << true;
    }
    void aSignOutDuringTheOutageIsCompletedLater()
    {
        QFETCH(bool, restart);
        QFETCH(bool, locked);
        SignInWorld w;
        const QString token = FakeHttpServer::makeJWT({{QStringLiteral("userId"), QStringLiteral("u-7")},
                                                       {QStringLiteral("email"), QStringLiteral("ada@example.org")}});
        QCOMPARE(w.finalize(token, QStringLiteral("ada@example.org"), std::nullopt), std::nullopt);
        QCOMPARE(keyringItem(AuthManager::tokenAccount).value_or(QByteArray()), token.toUtf8());

        if (locked)
            backLocked();
        else
            outage();
        w.auth->keyringRetryMs = restart ? 60 * 60 * 1000 : 100;
        QSignalSpy said(w.auth.get(), &AuthManager::signOutIncomplete);
        w.auth->signOut();
        QVERIFY(!w.auth->isAuthenticated());
        QTRY_COMPARE(said.size(), 1);
        QVERIFY2(said.first().first().toString().startsWith(
                     QStringLiteral("You are signed out, but the keyring could not remove the sign-in it keeps")),
                 qPrintable(said.first().first().toString()));
        QTRY_VERIFY(Preferences::standard().stringList(AuthManager::keyringRemovalsKey).contains(AuthManager::tokenAccount));

        if (restart)
            w.auth.reset();
        back();
        if (restart)
            w.restart();
        QTRY_VERIFY(!Preferences::standard().contains(AuthManager::keyringRemovalsKey));
        QVERIFY(!keyringItem(AuthManager::tokenAccount));
        QVERIFY(!w.auth->isAuthenticated());
        QCOMPARE(said.size(), 1);
    }

    // A sign-in whose token the keyring could not keep leaves the removal of the token signed
    // out before it due: only a token stored takes its place.
    void aFailedSignInKeepsAnEarlierRemovalDue()
    {
        SignInWorld w;
        signOutDuringAnOutage(w, QStringLiteral("carol@example.org"));
        if (QTest::currentTestFailed())
            return;
        QTRY_VERIFY(Preferences::standard().stringList(AuthManager::keyringRemovalsKey).contains(AuthManager::tokenAccount));

        const QString dave = tokenFor(QStringLiteral("u-8"), QStringLiteral("dave@example.org"));
        QVERIFY(w.finalize(dave, QStringLiteral("dave@example.org"), std::nullopt));
        QVERIFY(!w.auth->isAuthenticated());
        QVERIFY(Preferences::standard().stringList(AuthManager::keyringRemovalsKey).contains(AuthManager::tokenAccount));

        back();
        QTRY_VERIFY(!Preferences::standard().contains(AuthManager::keyringRemovalsKey));
        QVERIFY(!keyringItem(AuthManager::tokenAccount));
    }

    // A retry of that removal issued while the next sign-in's store is still with a slow
    // keyring comes after that store, and is no longer meant: the new token stays.
    void aRetryAfterANewSignInsStoreLeavesItsToken()
    {
        SignInWorld w;
        signOutDuringAnOutage(w, QStringLiteral("alice@example.org"));
        if (QTest::currentTestFailed())
            return;
        auto *retry = w.auth->findChild<QTimer *>(QStringLiteral("keyringRemovalRetry"));
        QVERIFY(retry);
        // The retries go on failing, from now on an hour apart.
        w.auth->keyringRetryMs = 60 * 60 * 1000;
        QTRY_VERIFY(retry->isActive() && retry->remainingTime() > 60 * 1000);
        back();

        const pid_t daemon = pid_t(m_daemon->processId());
        ::kill(daemon, SIGSTOP); // the keyring holds every call from here on
        const QString bob = tokenFor(QStringLiteral("u-9"), QStringLiteral("bob@example.org"));
        SharedAnswer<std::optional<AuthError>> stored;
        w.auth->finalizeJWTAuthentication(bob, QStringLiteral("bob@example.org"), std::nullopt, stored.receiver());
        retry->start(0);
        QTRY_VERIFY(!retry->isActive()); // issued, behind bob's store
        ::kill(daemon, SIGCONT);
        QVERIFY(stored.wait("bob's store"));
        QCOMPARE(*stored, std::nullopt);
        QTRY_VERIFY(!Preferences::standard().contains(AuthManager::keyringRemovalsKey));
        QCOMPARE(keyringItem(AuthManager::tokenAccount).value_or(QByteArray()), bob.toUtf8());
        QVERIFY(w.auth->isAuthenticated());
        w.restart();
        QVERIFY(w.auth->isAuthenticated());
        QCOMPARE(w.auth->currentUser()->email, QStringLiteral("bob@example.org"));
    }

    // A store into a locked keyring fails with the keyring's reason, and the keyring never
    // shows its own password prompt for it.
    void aStoreIntoALockedKeyringAsksForNothing()
    {
        const QString prompter = QStringLiteral("org.gnome.keyring.SystemPrompter");
        PrompterStandIn standIn;
        QVERIFY(QDBusConnection::sessionBus().registerService(prompter));
        QVERIFY(QDBusConnection::sessionBus().registerVirtualObject(QStringLiteral("/org/gnome/keyring/Prompter"), &standIn,
                                                                    QDBusConnection::SubPath));
        const auto unregister = qScopeGuard([&prompter] {
            QDBusConnection::sessionBus().unregisterObject(QStringLiteral("/org/gnome/keyring/Prompter"), QDBusConnection::UnregisterTree);
            QDBusConnection::sessionBus().unregisterService(prompter);
        });
        backLocked();
        QObject context;
        const KeychainManager::Result stored = waitForKeyring(
            [&](auto done) { KeychainManager().save(AuthManager::tokenAccount, "a token", &context, done); });
        QCOMPARE(stored.status, KeychainManager::Status::failed);
        QCOMPARE(stored.errorText, QStringLiteral("Cannot create an item in a locked collection"));
        QCOMPARE(standIn.calls, QStringList{});
    }

    // A sign-in after a sign-out the keyring did not complete keeps its own token: no retry
    // removes it.
    void aNewSignInIsNotUndoneByTheRetry()
    {
        SignInWorld w;
        signOutDuringAnOutage(w, QStringLiteral("ada@example.org"));
        if (QTest::currentTestFailed())
            return;
        back();
        const QString second = tokenFor(QStringLiteral("u-8"), QStringLiteral("kj@example.org"));
        QCOMPARE(w.finalize(second, QStringLiteral("kj@example.org"), std::nullopt), std::nullopt);
        QVERIFY(!Preferences::standard().stringList(AuthManager::keyringRemovalsKey).contains(AuthManager::tokenAccount));
        QCOMPARE(keyringItem(AuthManager::tokenAccount).value_or(QByteArray()), second.toUtf8());
        // Nor does the next start, which completes removals left over.
        w.restart();
        QVERIFY(w.auth->isAuthenticated());
        QCOMPARE(w.auth->currentUser()->email, QStringLiteral("kj@example.org"));
    }
};

QTEST_MAIN(KeyringOutageTest)
#include "tst_keyringoutage.moc"
