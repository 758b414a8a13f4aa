#pragma once

#include "accounts/AuthError.h"
#include "accounts/OAuthAuthorizationRequest.h"

#include <QByteArray>
#include <QDateTime>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QUrl>
#include <functional>
#include <optional>

class NetworkRequests;
struct RequestTerms;

// The tokens of a Google or Microsoft session and what it takes to refresh them. Kept in the
// keyring as a JSON archive, never in the preferences.
struct OAuthAuthorizationState
{
    QString accessToken;
    QString refreshToken;
    QString idToken;
    QDateTime accessTokenExpiresAt; // invalid when the provider named no lifetime
    QUrl tokenEndpoint;
    QString clientId;
    QString scope;

    // Authorised while it holds a token to use or to refresh with.
    bool isAuthorized() const { return !accessToken.isEmpty() || !refreshToken.isEmpty(); }
    bool needsRefresh(const QDateTime &now = QDateTime::currentDateTimeUtc()) const;

    QByteArray archive() const;
    static std::optional<OAuthAuthorizationState> unarchive(const QByteArray &data);
};

// The token requests of the OAuth client: code exchange and refresh. Callbacks run on the
// thread of the network access manager (the main thread).
namespace OAuthTokenClient {
using StateCallback = std::function<void(std::optional<OAuthAuthorizationState>, std::optional<AuthError>)>;

// Each request is made on `terms` (its limit, deadline and the sign-in or session it is for);
// `service` names the provider in what a request without an answer reports ("Google").
void exchangeCode(NetworkRequests *network, const OAuthAuthorizationRequest &request, const QString &code,
                  const RequestTerms &terms, const QString &service, QObject *context, StateCallback done);
// Gives the state unchanged while its access token is fresh, else a refreshed one.
void freshState(NetworkRequests *network, const OAuthAuthorizationState &state, const RequestTerms &terms,
                const QString &service, QObject *context, StateCallback done);
} // namespace OAuthTokenClient

// The browser leg of a sign-in whose redirect comes back through the URL router: it is offered
// incoming URLs and takes the one that answers its request with the same state.
class OAuthAuthorizationFlow : public QObject
{
    Q_OBJECT
public:
    // `done` gets the authorization code, or the provider's error.
    using Callback = std::function<void(std::optional<QString> code, std::optional<AuthError>)>;
    OAuthAuthorizationFlow(const OAuthAuthorizationRequest &request, Callback done, QObject *parent = nullptr);

    const OAuthAuthorizationRequest &request() const { return m_request; }
    // True when the URL is this request's redirect with its state; the flow then ends.
    bool resumeExternalUserAgentFlowWithURL(const QUrl &url);

private:
    OAuthAuthorizationRequest m_request;
    Callback m_done;
    bool m_finished = false;
};
