/*
 * Builds one authorization-code request with PKCE and turns it into the address opened in the
 * browser. make fills the fields and draws a fresh random state and code verifier. codeChallenge
 * derives the S256 challenge from that verifier, and authorizationRequestURL puts the endpoint,
 * client, redirect, scope, state and challenge into the query. isRedirect later recognises the
 * answer that comes back.
 */
#include "accounts/OAuthAuthorizationRequest.h"

#include <QCryptographicHash>
#include <QRandomGenerator>
#include <QUrlQuery>

QString OAuthAuthorizationRequest::randomURLSafeText(int bytes)
{
    // Each byte comes from the system generator and is Base64url-encoded without padding: 24 bytes
    // give 32 characters and 48 give 64, which is within the 43 to 128 characters PKCE allows a
    // verifier.
    QByteArray data(bytes, Qt::Uninitialized);
    QRandomGenerator::system()->generate(data.begin(), data.end());
    return QString::fromLatin1(data.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
}

OAuthAuthorizationRequest OAuthAuthorizationRequest::make(const QUrl &authorizationEndpoint, const QUrl &tokenEndpoint,
                                                          const QString &clientId, const QStringList &scopes,
                                                          const QString &redirectURI,
                                                          const QList<QPair<QString, QString>> &additionalParameters)
{
    OAuthAuthorizationRequest request;
    request.authorizationEndpoint = authorizationEndpoint;
    request.tokenEndpoint = tokenEndpoint;
    request.clientId = clientId;
    request.scope = scopes.join(QLatin1Char(' '));
    request.redirectURI = redirectURI;
    request.state = randomURLSafeText(24);
    request.codeVerifier = randomURLSafeText(48);
    request.additionalParameters = additionalParameters;
    return request;
}

QString OAuthAuthorizationRequest::codeChallenge() const
{
    // The challenge is the Base64url form of the verifier's SHA-256 digest: its 32 bytes give 43
    // characters once the one trailing '=' is left off. The token exchange later sends the
    // verifier itself, and the server hashes it the same way.
    const QByteArray digest = QCryptographicHash::hash(codeVerifier.toLatin1(), QCryptographicHash::Sha256);
    return QString::fromLatin1(digest.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
}

QUrl OAuthAuthorizationRequest::authorizationRequestURL() const
{
    QUrl url = authorizationEndpoint;
    QUrlQuery query(url);
    query.addQueryItem(QStringLiteral("response_type"), QStringLiteral("code"));
    query.addQueryItem(QStringLiteral("client_id"), clientId);
    query.addQueryItem(QStringLiteral("redirect_uri"), redirectURI);
    query.addQueryItem(QStringLiteral("scope"), scope);
    query.addQueryItem(QStringLiteral("state"), state);
    query.addQueryItem(QStringLiteral("code_challenge"), codeChallenge());
    query.addQueryItem(QStringLiteral("code_challenge_method"), QStringLiteral("S256"));
    for (const auto &parameter : additionalParameters)
        query.addQueryItem(parameter.first, parameter.second);
    // Keep "+", "&" and "=" inside values from being read as separators.
    QUrlQuery encoded;
    // Each key and value is taken fully decoded and run through toPercentEncoding, so a value such
    // as a+b=c goes out as a%2Bb%3Dc.
    for (const auto &item : query.queryItems(QUrl::FullyDecoded))
        encoded.addQueryItem(QString::fromLatin1(QUrl::toPercentEncoding(item.first)),
                             QString::fromLatin1(QUrl::toPercentEncoding(item.second)));
    url.setQuery(encoded.query(QUrl::FullyEncoded), QUrl::StrictMode);
    return url;
}

bool OAuthAuthorizationRequest::isRedirect(const QUrl &url) const
{
    // Only scheme, host and path are compared, so the code and state in the answer's query do not
    // stop a match.
    const QUrl redirect(redirectURI);
    return url.scheme() == redirect.scheme() && url.host() == redirect.host()
           && url.path() == redirect.path();
}
