/*
 * Keeps the OAuth tokens of a session, stores them as a versioned JSON archive, and runs the two
 * token requests. exchangeCode turns the code that OAuthAuthorizationFlow receives into a first
 * state, and freshState renews a stale state. Both go through postTokenRequest, which posts a form
 * body and merges the answer into a state it is given. OAuthAuthorizationFlow waits for the
 * redirect URL that carries its request's state, then hands the code or the error to its callback
 * once.
 */
#include "accounts/OAuthAuthorizationState.h"
#include "accounts/AuthError.h"
#include "platform/NetworkRequests.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QUrlQuery>

bool OAuthAuthorizationState::needsRefresh(const QDateTime &now) const
{
    if (accessToken.isEmpty())
        return true;
    // A token counts as stale 60 seconds before its expiry: one that expires in 30 seconds is
    // refreshed, one that expires in 90 seconds is not. Without a known expiry, only an empty
    // access token asks for a refresh.
    return accessTokenExpiresAt.isValid() && accessTokenExpiresAt <= now.addSecs(60);
}

QByteArray OAuthAuthorizationState::archive() const
{
    QJsonObject object{{QStringLiteral("version"), 1},
                       {QStringLiteral("accessToken"), accessToken},
                       {QStringLiteral("refreshToken"), refreshToken},
                       {QStringLiteral("idToken"), idToken},
                       {QStringLiteral("tokenEndpoint"), tokenEndpoint.toString()},
                       {QStringLiteral("clientId"), clientId},
                       {QStringLiteral("scope"), scope}};
    // An invalid expiry is left out of the archive, so unarchive leaves it invalid again.
    if (accessTokenExpiresAt.isValid())
        object.insert(QStringLiteral("expiresAt"), accessTokenExpiresAt.toString(Qt::ISODate));
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

std::optional<OAuthAuthorizationState> OAuthAuthorizationState::unarchive(const QByteArray &data)
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(data, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return std::nullopt;
    const QJsonObject object = document.object();
    // A missing or non-numeric version reads as 0 and is refused, as is every version other than
    // 1.
    if (object.value(QStringLiteral("version")).toInt() != 1)
        return std::nullopt;
    OAuthAuthorizationState state;
    state.accessToken = object.value(QStringLiteral("accessToken")).toString();
    state.refreshToken = object.value(QStringLiteral("refreshToken")).toString();
    state.idToken = object.value(QStringLiteral("idToken")).toString();
    state.tokenEndpoint = QUrl(object.value(QStringLiteral("tokenEndpoint")).toString());
    state.clientId = object.value(QStringLiteral("clientId")).toString();
    state.scope = object.value(QStringLiteral("scope")).toString();
    if (object.contains(QStringLiteral("expiresAt")))
        state.accessTokenExpiresAt =
            QDateTime::fromString(object.value(QStringLiteral("expiresAt")).toString(), Qt::ISODate);
    // Missing text fields read as empty. Only a token endpoint that does not form a valid URL
    // makes the archive unusable, because no refresh could be sent to it.
    if (!state.tokenEndpoint.isValid())
        return std::nullopt;
    return state;
}

namespace {
// Encodes the pairs as key=value joined by '&', with both sides percent-encoded: grant_type
// refresh_token and scope "a b" give grant_type=refresh_token&scope=a%20b.
QByteArray formBody(const QList<QPair<QString, QString>> &items)
{
    QByteArray body;
    for (const auto &item : items) {
        if (!body.isEmpty())
            body += '&';
        body += QUrl::toPercentEncoding(item.first) + '=' + QUrl::toPercentEncoding(item.second);
    }
    return body;
}

// Posts a token request on those terms and reads the token answer into `base`.
void postTokenRequest(NetworkRequests *network, const QUrl &endpoint, const QList<QPair<QString, QString>> &form,
                      const RequestTerms &terms, const QString &service, OAuthAuthorizationState base,
                      QObject *context, OAuthTokenClient::StateCallback done)
{
    QNetworkRequest request(endpoint);
    request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/x-www-form-urlencoded"));
    request.setRawHeader("Accept", "application/json");
    QNetworkReply *reply = network->post(request, formBody(form), terms);
    // The lambda is tied to `context`, so it does not run once that object is gone. `base` is
    // captured by copy and changed in place, which the mutable lambda allows.
    QObject::connect(reply, &QNetworkReply::finished, context, [reply, service, base, done]() mutable {
        reply->deleteLater();
        const NetworkAnswer answer = NetworkAnswer::of(reply);
        const int status = answer.status();
        // The body is read only when the server gave an answer. An empty or non-JSON body yields
        // an empty object, so the lookups below find nothing.
        const QByteArray body = answer.isAnswer() ? reply->readAll() : QByteArray();
        const QJsonObject object = QJsonDocument::fromJson(body).object();
        // Status 0 means no HTTP answer came, so the transport's own text, naming the service, is
        // reported as a network error.
        if (status == 0) {
            done(std::nullopt, AuthError::network(AuthError::transportText(reply, service)));
            return;
        }
        if (status != 200) {
            // The text shown is error_description, else error, else the status number: a 400 that
            // carries only error invalid_grant reports invalid_grant.
            QString text = object.value(QStringLiteral("error_description")).toString();
            if (text.isEmpty())
                text = object.value(QStringLiteral("error")).toString();
            if (text.isEmpty())
                text = QStringLiteral("The sign-in service answered with status ") + QString::number(status);
            done(std::nullopt, AuthError::server(status, text));
            return;
        }
        const QString access = object.value(QStringLiteral("access_token")).toString();
        if (access.isEmpty()) {
            done(std::nullopt, AuthError(AuthError::Case::noAccessToken));
            return;
        }
        base.accessToken = access;
        // A refresh answer may leave out the refresh token or the ID token; the ones already in
        // `base` are then kept.
        if (object.contains(QStringLiteral("refresh_token")))
            base.refreshToken = object.value(QStringLiteral("refresh_token")).toString();
        if (object.contains(QStringLiteral("id_token")))
            base.idToken = object.value(QStringLiteral("id_token")).toString();
        // expires_in 3600 gives an expiry an hour from now in UTC. A missing or zero lifetime
        // leaves the expiry invalid, which needsRefresh treats as never expiring.
        const int lifetime = object.value(QStringLiteral("expires_in")).toInt();
        base.accessTokenExpiresAt =
            lifetime > 0 ? QDateTime::currentDateTimeUtc().addSecs(lifetime) : QDateTime();
        done(base, std::nullopt);
    });
}
} // namespace

void OAuthTokenClient::exchangeCode(NetworkRequests *network, const OAuthAuthorizationRequest &request,
                                    const QString &code, const RequestTerms &terms, const QString &service,
                                    QObject *context, StateCallback done)
{
    // The endpoint, client and scope are copied into the new state, so freshState can refresh it
    // later without the request.
    OAuthAuthorizationState base;
    base.tokenEndpoint = request.tokenEndpoint;
    base.clientId = request.clientId;
    base.scope = request.scope;
    postTokenRequest(network, request.tokenEndpoint,
                     {{QStringLiteral("grant_type"), QStringLiteral("authorization_code")},
                      {QStringLiteral("code"), code},
                      {QStringLiteral("redirect_uri"), request.redirectURI},
                      {QStringLiteral("client_id"), request.clientId},
                      {QStringLiteral("code_verifier"), request.codeVerifier}},
                     terms, service, base, context, std::move(done));
}

void OAuthTokenClient::freshState(NetworkRequests *network, const OAuthAuthorizationState &state,
                                  const RequestTerms &terms, const QString &service, QObject *context,
                                  StateCallback done)
{
    // A fresh state is answered at once, inside this call, with no network use.
    if (!state.needsRefresh()) {
        done(state, std::nullopt);
        return;
    }
    if (state.refreshToken.isEmpty()) {
        done(std::nullopt, AuthError(AuthError::Case::noAccessToken));
        return;
    }
    // The old state is passed as the base, so fields the answer does not carry survive the
    // refresh.
    postTokenRequest(network, state.tokenEndpoint,
                     {{QStringLiteral("grant_type"), QStringLiteral("refresh_token")},
                      {QStringLiteral("refresh_token"), state.refreshToken},
                      {QStringLiteral("client_id"), state.clientId},
                      {QStringLiteral("scope"), state.scope}},
                     terms, service, state, context, std::move(done));
}

OAuthAuthorizationFlow::OAuthAuthorizationFlow(const OAuthAuthorizationRequest &request, Callback done, QObject *parent)
    : QObject(parent), m_request(request), m_done(std::move(done))
{
}

bool OAuthAuthorizationFlow::resumeExternalUserAgentFlowWithURL(const QUrl &url)
{
    // A finished flow declines every URL, and a URL for another address is declined too, so the
    // caller can offer it elsewhere.
    if (m_finished || !m_request.isRedirect(url))
        return false;
    const QUrlQuery query(url);
    // A redirect with a different state belongs to another request; it is declined without ending
    // this flow.
    if (query.queryItemValue(QStringLiteral("state"), QUrl::FullyDecoded) != m_request.state)
        return false;
    m_finished = true;
    const QString code = query.queryItemValue(QStringLiteral("code"), QUrl::FullyDecoded);
    const QString error = query.queryItemValue(QStringLiteral("error"), QUrl::FullyDecoded);
    // The callback is moved out before it runs, so it is called only once and the flow no longer
    // holds it afterwards.
    Callback done = std::move(m_done);
    // A code wins over an error. With neither present, the sign-in is reported as not completed.
    if (!code.isEmpty())
        done(code, std::nullopt);
    else
        done(std::nullopt, AuthError::server(0, error.isEmpty() ? QStringLiteral("The sign-in was not completed")
                                                                : QStringLiteral("The provider refused the sign-in (")
                                                                      + error + QLatin1Char(')')));
    return true;
}
