/*
 * Builds the sign-in endpoints, client identifiers and redirect addresses from compiled deployment
 * constants and fixed provider URLs. fromDeployment fills every field first; when the environment
 * variable holds an http loopback address (checked by isLoopbackBase), it passes that result
 * through onBase. onBase keeps the identifiers and tenant but moves the account server, every
 * provider endpoint and the Apple redirect onto that single root.
 */
#include "accounts/AuthSettings.h"

#include "DeploymentSettings.h"

#include <QHostAddress>

namespace {
QString text(const char *value)
{
    return QString::fromUtf8(value);
}

bool isLoopbackBase(const QUrl &url)
{
    if (url.scheme() != QLatin1String("http") || url.host().isEmpty())
        return false;
    if (url.host() == QLatin1String("localhost"))
        return true;
    const QHostAddress address(url.host());
    return !address.isNull() && address.isLoopback();
}
} // namespace

AuthSettings AuthSettings::fromDeployment()
{
    AuthSettings settings;
    settings.apiBaseURL = text(Deployment::accountServerUrl);
    while (settings.apiBaseURL.endsWith(QLatin1Char('/')))
        settings.apiBaseURL.chop(1);

    settings.googleAuthorizationEndpoint = QUrl(QStringLiteral("https://accounts.google.com/o/oauth2/v2/auth"));
    settings.googleTokenEndpoint = QUrl(QStringLiteral("https://oauth2.googleapis.com/token"));
    settings.googleUserInfoEndpoint = QUrl(QStringLiteral("https://www.googleapis.com/oauth2/v2/userinfo"));
    settings.clientId = text(Deployment::googleClientId);
    settings.redirectURI = text(Deployment::googleRedirectUri);

    settings.azureClientId = text(Deployment::microsoftClientId);
    settings.azureTenantId = text(Deployment::microsoftTenant);
    settings.azureRedirectURI = text(Deployment::microsoftRedirectUri);
    const QString authority = QStringLiteral("https://login.microsoftonline.com/") + settings.azureTenantId;
    settings.azureAuthorizationEndpoint = QUrl(authority + QStringLiteral("/oauth2/v2.0/authorize"));
    settings.azureTokenEndpoint = QUrl(authority + QStringLiteral("/oauth2/v2.0/token"));
    settings.azureGraphMeEndpoint = QUrl(QStringLiteral("https://graph.microsoft.com/v1.0/me"));

    settings.githubAuthorizationEndpoint = QUrl(QStringLiteral("https://github.com/login/oauth/authorize"));
    settings.githubClientId = text(Deployment::githubClientId);

    settings.appleAuthorizationEndpoint = QUrl(QStringLiteral("https://appleid.apple.com/auth/authorize"));
    settings.appleClientId = text(Deployment::appleClientId);
    settings.appleRedirectURI = text(Deployment::appleRedirectUri);

    // An unset variable gives an empty QUrl with no scheme, so the deployment settings come back
    // unchanged.
    const QUrl testBase(qEnvironmentVariable("ORVINTA_SIGN_IN_TEST_BASE"));
    if (isLoopbackBase(testBase))
        return onBase(testBase.toString(QUrl::RemovePath | QUrl::RemoveQuery | QUrl::RemoveFragment), settings);
    return settings;
}

AuthSettings AuthSettings::onBase(const QString &base, const AuthSettings &identities)
{
    // Client identifiers, the tenant and the non-Apple redirect URIs are taken from identities as
    // they are. Only apiBaseURL, the endpoints and appleRedirectURI are replaced below.
    AuthSettings settings = identities;
    QString root = base;
    while (root.endsWith(QLatin1Char('/')))
        root.chop(1);
    settings.apiBaseURL = root;
    settings.googleAuthorizationEndpoint = QUrl(root + QStringLiteral("/o/oauth2/v2/auth"));
    settings.googleTokenEndpoint = QUrl(root + QStringLiteral("/token"));
    settings.googleUserInfoEndpoint = QUrl(root + QStringLiteral("/oauth2/v2/userinfo"));
    const QString authority = root + QLatin1Char('/') + settings.azureTenantId;
    settings.azureAuthorizationEndpoint = QUrl(authority + QStringLiteral("/oauth2/v2.0/authorize"));
    settings.azureTokenEndpoint = QUrl(authority + QStringLiteral("/oauth2/v2.0/token"));
    settings.azureGraphMeEndpoint = QUrl(root + QStringLiteral("/v1.0/me"));
    settings.githubAuthorizationEndpoint = QUrl(root + QStringLiteral("/login/oauth/authorize"));
    settings.appleAuthorizationEndpoint = QUrl(root + QStringLiteral("/auth/authorize"));
    settings.appleRedirectURI = root + QStringLiteral("/api/auth/apple-callback");
    return settings;
}
