#pragma once

#include <QString>
#include <QUrl>

// Where sign-in talks to: the account server and the identity providers, with the client
// identifiers and redirect addresses of this deployment. Built once from the deployment
// settings; tests build their own pointing at loopback servers.
struct AuthSettings
{
    QString apiBaseURL; // scheme and host of the account server, no trailing "/"

    QUrl googleAuthorizationEndpoint;
    QUrl googleTokenEndpoint;
    QUrl googleUserInfoEndpoint;
    QString clientId;
    QString redirectURI;

    QUrl azureAuthorizationEndpoint;
    QUrl azureTokenEndpoint;
    QUrl azureGraphMeEndpoint;
    QString azureClientId;
    QString azureTenantId;
    QString azureRedirectURI;

    QUrl githubAuthorizationEndpoint;
    QString githubClientId;

    QUrl appleAuthorizationEndpoint;
    QString appleClientId;
    QString appleRedirectURI;

    // The settings compiled into this build. When the environment names a loopback address in
    // ORVINTA_SIGN_IN_TEST_BASE, every provider and the account server are looked for there
    // instead (for trying the application against local stand-ins; other hosts are ignored).
    static AuthSettings fromDeployment();
    // Every endpoint on one base address (scheme, host and port), as a test server offers them.
    static AuthSettings onBase(const QString &base, const AuthSettings &identities);
};
