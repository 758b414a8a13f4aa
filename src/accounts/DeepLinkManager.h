#pragma once

#include <QObject>
#include <QPointer>
#include <QUrl>

class AuthManager;

// Routes sign-in URLs that come back to the application (OAuth redirects, token redirects and
// e-mailed sign-in links) to the matching completion of AuthManager. Whether an answer is
// taken is AuthManager's decision: only answers to a sign-in started here are.
// The windows are not its business: it asks for them through its signals, which the
// application layer connects to its window handling (src/app, where it is constructed).
class DeepLinkManager : public QObject
{
    Q_OBJECT
public:
    explicit DeepLinkManager(QObject *parent = nullptr);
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

signals:
    // Every incoming URL brings the application forward and closes its extra windows (in that
    // order); a sign-in link brings it forward again before completing.
    void bringToFrontRequested();
    void closeExtraWindowsRequested();

private:
    // Offers the URL to the browser leg that waits for it; true when it took it.
    bool offerToPendingFlow(const QUrl &url);

    QPointer<AuthManager> m_authManager;
};
