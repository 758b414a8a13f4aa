/*
 * Serves the authorization, token and profile endpoints of the loopback identity provider. The
 * authorization handlers hand out codes, and authorize() records each one in m_codes together with
 * its challenge, redirect and client id. token() trades such a code, or a refresh token, for a
 * fresh access, refresh and id token, and every value it issues is also recorded as a secret.
 * profile() only answers a bearer token that issueAccessToken() has handed out, so a client has to
 * go through authorization, then the token endpoint, then the profile endpoint, in that order.
 */
#include "fakes/FakeIdentityProvider.h"

#include <QCryptographicHash>
#include <QJsonDocument>

FakeIdentityProvider::FakeIdentityProvider(QObject *parent) : FakeHttpServer(parent)
{
    // Default identities; tests may overwrite these public fields before the first request, since
    // the handlers read them only when they answer.
    googleProfile = {{QStringLiteral("id"), QStringLiteral("g-1001")},
                     {QStringLiteral("email"), QStringLiteral("ada@example.org")},
                     {QStringLiteral("name"), QStringLiteral("Ada Lovelace")}};
    azureProfile = {{QStringLiteral("id"), QStringLiteral("ms-2002")},
                    {QStringLiteral("displayName"), QStringLiteral("Grace Hopper")},
                    {QStringLiteral("mail"), QStringLiteral("grace@example.com")}};
    appleClaims = {{QStringLiteral("sub"), QStringLiteral("apple-3003")},
                   {QStringLiteral("email"), QStringLiteral("alan@example.net")}};

    // The second argument turns on the PKCE checks: the first two authorization paths require a
    // code challenge, while /login/oauth/authorize accepts a request without one.
    on("GET", QStringLiteral("/o/oauth2/v2/auth"), [this](const QHttpServerRequest &r) { return authorize(r, true); });
    on("GET", QStringLiteral("/common/oauth2/v2.0/authorize"),
       [this](const QHttpServerRequest &r) { return authorize(r, true); });
    on("GET", QStringLiteral("/login/oauth/authorize"), [this](const QHttpServerRequest &r) { return authorize(r, false); });
    on("POST", QStringLiteral("/token"), [this](const QHttpServerRequest &r) { return token(r); });
    on("POST", QStringLiteral("/common/oauth2/v2.0/token"), [this](const QHttpServerRequest &r) { return token(r); });
    on("GET", QStringLiteral("/oauth2/v2/userinfo"),
       [this](const QHttpServerRequest &r) { return profile(r, googleProfile); });
    on("GET", QStringLiteral("/v1.0/me"), [this](const QHttpServerRequest &r) { return profile(r, azureProfile); });
    // This page answers in the URL fragment rather than the query, and its code is only recorded
    // as a secret, never put in m_codes.
    on("GET", QStringLiteral("/auth/authorize"), [this](const QHttpServerRequest &r) {
        const QUrlQuery query = r.query();
        const QString redirect = query.queryItemValue(QStringLiteral("redirect_uri"), QUrl::FullyDecoded);
        const QString state = query.queryItemValue(QStringLiteral("state"), QUrl::FullyDecoded);
        QUrlQuery answer;
        // A denial still carries state, so the client can match the answer to its request.
        if (denyAuthorization) {
            answer.addQueryItem(QStringLiteral("error"), QStringLiteral("user_cancelled_authorize"));
        } else {
            const QString code = secretText(QStringLiteral("applecode"));
            const QString idToken = makeJWT(appleClaims);
            addSecret(code);
            addSecret(idToken);
            answer.addQueryItem(QStringLiteral("code"), code);
            answer.addQueryItem(QStringLiteral("id_token"), idToken);
            // The user item is sent only when appleUser is non-empty, as compact JSON text.
            if (!appleUser.isEmpty())
                answer.addQueryItem(QStringLiteral("user"),
                                    QString::fromUtf8(QJsonDocument(appleUser).toJson(QJsonDocument::Compact)));
        }
        answer.addQueryItem(QStringLiteral("state"), state);
        return Answer::redirect(redirect + QLatin1Char('#') + answer.query(QUrl::FullyEncoded));
    });
}

FakeHttpServer::Answer FakeIdentityProvider::authorize(const QHttpServerRequest &request, bool pkce)
{
    const QUrlQuery query = request.query();
    auto item = [&query](const char *name) { return query.queryItemValue(QLatin1String(name), QUrl::FullyDecoded); };
    const QString redirect = item("redirect_uri");
    const QString state = item("state");
    // A request missing redirect_uri, client_id or state is refused before any code is made.
    if (redirect.isEmpty() || item("client_id").isEmpty() || state.isEmpty())
        return Answer::json({{QStringLiteral("error"), QStringLiteral("invalid_request")}}, 400);
    if (pkce && (item("response_type") != QLatin1String("code") || item("code_challenge").isEmpty()
                 || item("code_challenge_method") != QLatin1String("S256")))
        return Answer::json({{QStringLiteral("error"), QStringLiteral("invalid_request")}}, 400);
    QUrl target(redirect);
    QUrlQuery answer(target);
    if (denyAuthorization) {
        answer.addQueryItem(QStringLiteral("error"), QStringLiteral("access_denied"));
    } else {
        const QString code = secretText(QStringLiteral("code"));
        addSecret(code);
        // For a route without PKCE the stored challenge is empty.
        m_codes.insert(code, {item("code_challenge"), redirect, item("client_id")});
        answer.addQueryItem(QStringLiteral("code"), code);
    }
    answer.addQueryItem(QStringLiteral("state"), state);
    target.setQuery(answer);
    return Answer::redirect(target.toString(QUrl::FullyEncoded));
}

// Tokens are never removed from m_accessTokens, so every token issued earlier stays valid for
// profile().
QString FakeIdentityProvider::issueAccessToken()
{
    m_lastAccessToken = secretText(QStringLiteral("access"));
    addSecret(m_lastAccessToken);
    m_accessTokens << m_lastAccessToken;
    return m_lastAccessToken;
}

FakeHttpServer::Answer FakeIdentityProvider::token(const QHttpServerRequest &request)
{
    const QUrlQuery form = formOf(request.body());
    auto item = [&form](const char *name) { return form.queryItemValue(QLatin1String(name), QUrl::FullyDecoded); };
    const QString grant = item("grant_type");
    const Answer invalid = Answer::json({{QStringLiteral("error"), QStringLiteral("invalid_grant")},
                                         {QStringLiteral("error_description"),
                                          QStringLiteral("The code or token is not valid")}},
                                        400);
    QString clientId;
    if (grant == QLatin1String("authorization_code")) {
        const QString code = item("code");
        const QString verifier = item("code_verifier");
        // The verifier is recorded as a secret even when the code turns out to be unknown.
        addSecret(verifier);
        if (!m_codes.contains(code))
            return invalid;
        // take() runs before the checks below, so an exchange that fails on the verifier, redirect
        // or client id still uses up the code.
        const PendingCode pending = m_codes.take(code); // single use
        // S256: the base64url encoding of the verifier's SHA-256 hash, without '=' padding, has to
        // equal the challenge stored at authorization.
        const QString challenge = QString::fromLatin1(
            QCryptographicHash::hash(verifier.toLatin1(), QCryptographicHash::Sha256)
                .toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
        if (challenge != pending.challenge || item("redirect_uri") != pending.redirect
            || item("client_id") != pending.clientId)
            return invalid;
        clientId = pending.clientId;
    } else if (grant == QLatin1String("refresh_token")) {
        // The refresh token presented stays valid; each refresh issues an additional token for the
        // same client id and bumps refreshCount().
        if (!m_refreshTokens.contains(item("refresh_token")))
            return invalid;
        clientId = m_refreshTokens.value(item("refresh_token"));
        ++m_refreshCount;
    } else {
        return Answer::json({{QStringLiteral("error"), QStringLiteral("unsupported_grant_type")}}, 400);
    }
    // Both grants end here with a new refresh token bound to the client id found above.
    const QString refresh = secretText(QStringLiteral("refresh"));
    addSecret(refresh);
    m_refreshTokens.insert(refresh, clientId);
    // The id token carries the same fixed claims whatever the client or grant.
    const QString idToken = makeJWT({{QStringLiteral("sub"), QStringLiteral("subject")},
                                     {QStringLiteral("preferred_username"), QStringLiteral("someone@example.com")}});
    addSecret(idToken);
    return Answer::json({{QStringLiteral("access_token"), issueAccessToken()},
                         {QStringLiteral("refresh_token"), refresh},
                         {QStringLiteral("id_token"), idToken},
                         {QStringLiteral("token_type"), QStringLiteral("Bearer")},
                         {QStringLiteral("expires_in"), accessTokenLifetime}});
}

FakeHttpServer::Answer FakeIdentityProvider::profile(const QHttpServerRequest &request, const QJsonObject &profile)
{
    const QByteArray authorization = request.value("Authorization");
    // The header has to start with "Bearer "; mid(7) skips those seven characters, and any token
    // not issued by this provider gets a 401.
    if (!authorization.startsWith("Bearer ") || !m_accessTokens.contains(QString::fromUtf8(authorization.mid(7))))
        return Answer::json({{QStringLiteral("error"), QStringLiteral("invalid_token")}}, 401);
    return Answer::json(profile);
}
