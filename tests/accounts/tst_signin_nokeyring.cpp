// Without a reachable keyring a sign-in says so and nothing of the session is stored.

#include "SignInTestSupport.h"

#include <QCoreApplication>
#include <QFile>
#include <QTest>

class SignInWithoutKeyringTest : public QObject
{
    Q_OBJECT
private slots:
    // Runs once before any row. Pointing the session bus at a path with no socket makes every
    // keyring call in this process fail, so each row meets the missing keyring.
    void initTestCase()
    {
        // No session bus, so no Secret Service.
        qputenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/orvinta-no-bus");
    }

    // There is one row per way of signing in. The test body branches on the "way" string, and any
    // value other than "google" or "link" takes the GitHub branch.
    void signInSaysSoAndStoresNothing_data()
    {
        QTest::addColumn<QString>("way");
        QTest::newRow("google") << "google";
        QTest::newRow("e-mail link") << "link";
        QTest::newRow("github") << "github";
    }
    void signInSaysSoAndStoresNothing()
    {
        QFETCH(QString, way);
        // Cleared for each row, so the emailKey and providerKey checks below see only what this
        // row's sign-in wrote.
        Preferences::standard().clear();
        SignInWorld w;
        // The link and GitHub ways report the keyring failure through signInFailed rather than
        // through run's result, which is why those branches expect run to return no error.
        QSignalSpy outside(w.auth.get(), &AuthManager::signInFailed);
        std::optional<AuthError> error;
        if (way == QLatin1String("google")) {
            error = w.run([&](auto done) { w.auth->signInWithProvider(OAuthProvider::google, done); });
            QVERIFY(error);
            QCOMPARE(error->kind(), AuthError::Case::noKeyring);
        } else if (way == QLatin1String("link")) {
            QVERIFY(!w.run([&](auto done) { w.auth->sendMagicLink(QStringLiteral("kj@example.org"), done); }));
            w.router.handleDeepLink(QUrl(w.account.lastSignInLink()));
            QTRY_COMPARE(outside.size(), 1);
            QVERIFY(outside.first().first().toString().contains(QLatin1String("No keyring")));
            // The failed sign-in did not spend the link: opened again, it meets the keyring again.
            QVERIFY(w.auth->hasPendingEmailLink(QStringLiteral("kj@example.org")));
            // Opening the same link again must raise a second signInFailed, which shows the
            // pending link outlived the failed attempt.
            w.router.handleDeepLink(QUrl(w.account.lastSignInLink()));
            QTRY_COMPARE(outside.size(), 2);
            QVERIFY2(outside.last().first().toString().contains(QLatin1String("No keyring")),
                     qPrintable(outside.last().first().toString()));
        } else {
            QVERIFY(!w.run([&](auto done) { w.auth->signInWithGitHub(done); }));
            QTRY_COMPARE(outside.size(), 1);
            QVERIFY(outside.first().first().toString().contains(QLatin1String("No keyring")));
        }
        QVERIFY(!w.auth->isAuthenticated());
        QVERIFY(!w.auth->currentUser());
        QVERIFY(!w.auth->isLoading());
        QVERIFY(!Preferences::standard().contains(AuthManager::emailKey));
        QVERIFY(!Preferences::standard().contains(AuthManager::providerKey));
        // Nothing secret went into the preferences file.
        QFile file(Preferences::standard().filePath());
        // A missing or unreadable preferences file reads as empty, so no secret can be found in
        // it.
        const QByteArray stored = file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
        // Each secret the fake provider and account server handed out is searched for as UTF-8
        // bytes.
        for (const QString &secret : w.provider.secrets() + w.account.secrets())
            QVERIFY(!stored.contains(secret.toUtf8()));
    }
};

QTEST_MAIN(SignInWithoutKeyringTest)
#include "tst_signin_nokeyring.moc"
