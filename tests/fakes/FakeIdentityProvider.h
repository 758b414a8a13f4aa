#pragma once

#include "fakes/FakeHttpServer.h"

#include <QHash>
#include <QJsonObject>

// Stand-in for the identity providers on one loopback port: Google's authorization, token and
// profile endpoints, Microsoft's (tenant "common") with Graph's /v1.0/me, GitHub's and Apple's
// authorization pages. Codes are single-use and bound to the PKCE challenge and redirect
// address of their request.
class FakeIdentityProvider : public FakeHttpServer
{
    Q_OBJECT
public:
    explicit FakeIdentityProvider(QObject *parent = nullptr);

    QJsonObject googleProfile;
    QJsonObject azureProfile;
    QJsonObject appleClaims; // claims of the id token Apple hands out
    QJsonObject appleUser;   // the "user" item of Apple's first answer; empty: none
    // The authorization pages answer with error=access_denied instead of a code.
    bool denyAuthorization = false;
    // Lifetime of issued access tokens, in seconds.
    int accessTokenLifetime = 3600;

    int refreshCount() const { return m_refreshCount; }
    QString lastAccessToken() const { return m_lastAccessToken; }

private:
    struct PendingCode
    {
        QString challenge;
        QString redirect;
        QString clientId;
    };
    Answer authorize(const QHttpServerRequest &request, bool pkce);
    Answer token(const QHttpServerRequest &request);
    Answer profile(const QHttpServerRequest &request, const QJsonObject &profile);
    QString issueAccessToken();

    QHash<QString, PendingCode> m_codes;
    QHash<QString, QString> m_refreshTokens; // refresh token -> client id
    QStringList m_accessTokens;
    QString m_lastAccessToken;
    int m_refreshCount = 0;
};
