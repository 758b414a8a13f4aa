#pragma once

#include <QList>
#include <QPair>
#include <QString>
#include <QUrl>

// One authorization-code request with PKCE (S256) and a fresh random state. The verifier
// stays in memory only, for the token exchange of this request.
struct OAuthAuthorizationRequest
{
    QUrl authorizationEndpoint;
    QUrl tokenEndpoint;
    QString clientId;
    QString scope; // scopes joined by one blank
    QString redirectURI;
    QString state;
    QString codeVerifier;
    QList<QPair<QString, QString>> additionalParameters;

    static OAuthAuthorizationRequest make(const QUrl &authorizationEndpoint, const QUrl &tokenEndpoint,
                                          const QString &clientId, const QStringList &scopes,
                                          const QString &redirectURI,
                                          const QList<QPair<QString, QString>> &additionalParameters = {});
    QString codeChallenge() const;
    // The address opened in the browser.
    QUrl authorizationRequestURL() const;
    // True when the URL is an answer to this request's redirect address (same scheme, host and
    // path); the state is not looked at here.
    bool isRedirect(const QUrl &url) const;

    // A random text of URL-safe characters, from the system's secure generator.
    static QString randomURLSafeText(int bytes);
};
