#pragma once

#include <QObject>
#include <QPointer>
#include <QUrl>

class AppDelegate;
class AuthManager;

// Routes sign-in URLs that come back to the application (OAuth redirects, token redirects and
// e-mailed sign-in links) to the matching completion of AuthManager. Whether an answer is
// taken is AuthManager's decision: only answers to a sign-in started here are.
class DeepLinkManager : public QObject
{
    Q_OBJECT
public:
    explicit DeepLinkManager(QObject *parent = nullptr);
    QPointer<AppDelegate> appDelegate;
    // The sign-in object answers go to; the shared one when none is set.
    void setAuthManager(AuthManager *manager);
    AuthManager *authManager() const;

    // True when the scheme is the application's own or one of the sign-in redirect schemes.
    static bool isAcceptedScheme(const QString &scheme);
    void handleDeepLink(const QUrl &url);
    // A redirect with "code" and "state", completed by exchanging the code.
    void handleOAuthRedirect(const QUrl &url);
    // A sign-in link with the server's token ("jwt" or "token") and "email".
    void handleMagicLink(const QUrl &url);

private:
    void bringAppToFront();
    // Offers the URL to the browser leg that waits for it; true when it took it.
    bool offerToPendingFlow(const QUrl &url);

    QPointer<AuthManager> m_authManager;
};
