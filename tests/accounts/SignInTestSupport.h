#pragma once

// A sign-in world for tests: the fake providers and account server on loopback ports, a
// browser stand-in that follows redirects and hands the application's URLs to the router, and
// an AuthManager pointed at all of it.

#include "KeyringTestSupport.h"
#include "accounts/AuthManager.h"
#include "accounts/DeepLinkManager.h"
#include "fakes/FakeAccountServer.h"
#include "fakes/FakeBrowser.h"
#include "fakes/FakeIdentityProvider.h"
#include "platform/Preferences.h"

#include <QSignalSpy>
#include <QTest>
#include <QWidget>
#include <memory>

struct SignInWorld
{
    FakeIdentityProvider provider;
    FakeAccountServer account;
    QWidget window;
    std::unique_ptr<AuthManager> auth;
    DeepLinkManager router;
    std::unique_ptr<FakeBrowser> browser;

    SignInWorld()
    {
        QVERIFY(provider.start());
        QVERIFY(account.start());
        browser = std::make_unique<FakeBrowser>([this](const QUrl &url) { router.handleDeepLink(url); });
        restart();
    }

    AuthSettings settings() const
    {
        AuthSettings settings = AuthSettings::onBase(provider.baseUrl(), AuthSettings::fromDeployment());
        settings.apiBaseURL = account.baseUrl();
        return settings;
    }

    // A new AuthManager, as after a restart of the application (the keyring and the
    // preferences keep what the last one stored).
    // Waits until the keyring has answered for the stored session.
    void restart()
    {
        auth.reset();
        auth = std::make_unique<AuthManager>(settings());
        auth->setOpenURL([this](const QUrl &url) { return browser->open(url); });
        auth->setWindowProvider([this]() { return &window; });
        router.setAuthManager(auth.get());
        QVERIFY(QTest::qWaitFor([this]() { return !auth->isRestoringSession(); }, 10000));
    }

    // Completes a sign-in with a server token; gives its error, if any.
    std::optional<AuthError> finalize(const QString &token, const QString &email, const std::optional<QString> &name)
    {
        return run([&](auto done) { auth->finalizeJWTAuthentication(token, email, name, done); });
    }

    // The bearer token handed out now (none without a session).
    std::optional<QString> bearer()
    {
        SharedAnswer<std::optional<QString>> answer;
        auth->getAccessToken([receive = answer.receiver()](std::optional<QString> token, std::optional<AuthError>) {
            receive(token);
        });
        if (!answer.wait("the bearer token"))
            return QStringLiteral("(no answer)");
        return *answer;
    }

    // Runs a sign-in that reports through a completion; gives its error, if any.
    template <typename Start>
    std::optional<AuthError> run(Start start, int timeoutMs = 30000)
    {
        SharedAnswer<std::optional<AuthError>> result;
        start(result.receiver());
        if (!result.wait("the sign-in's completion", timeoutMs))
            return AuthError::server(-1, QStringLiteral("timed out"));
        return *result;
    }
};

inline void clearSessionStores()
{
    Preferences::standard().clear();
    for (const QString &account : {AuthManager::tokenAccount, AuthManager::authStateAccount})
        removeFromKeyring(account);
}
