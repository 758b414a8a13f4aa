#pragma once

#include <QDialog>
#include <QString>
#include <QUrl>
#include <optional>

class QWebEngineView;
class QWebEngineProfile;

// Sign in with Apple in an embedded web window: it opens Apple's authorization page and takes
// the answer from the redirect to our redirect address before that page loads (query or
// fragment alike), checking that it carries the state of this request.
class AppleSignInController : public QDialog
{
    Q_OBJECT
public:
    struct Credential
    {
        QString identityToken;
        std::optional<QString> authorizationCode;
        std::optional<QString> givenName;
        std::optional<QString> familyName;
    };

    AppleSignInController(const QUrl &authorizationURL, const QString &redirectURI, const QString &state,
                          QWidget *parent = nullptr);
    ~AppleSignInController() override;

    // Shows the window and loads the authorization page.
    virtual void start();
    // Reads a redirect; true when the URL is one (and the window is done with it).
    bool handleRedirect(const QUrl &url);
    QWebEngineView *webView() const { return m_view; }

signals:
    void authorized(const AppleSignInController::Credential &credential);
    void failed(const QString &description);
    void cancelled();

protected:
    void reject() override;

private:
    QUrl m_authorizationURL;
    QUrl m_redirect;
    QString m_state;
    QWebEngineProfile *m_profile = nullptr;
    QWebEngineView *m_view = nullptr;
    bool m_finished = false;
};
