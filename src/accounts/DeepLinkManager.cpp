/*
 * Takes URLs handed back to the application, decides which sign-in path each belongs to, and
 * passes it to AuthManager. handleDeepLink is the entry point. It emits both window signals and
 * filters by scheme. Redirects are first offered to the waiting authorization flow through
 * offerToPendingFlow, falling back to handleOAuthRedirect. "auth" links with tokens, codes or
 * errors are sorted inline, and any remaining "auth" link goes to handleMagicLink. Every path
 * resolves its AuthManager through authManager().
 */
#include "accounts/DeepLinkManager.h"

#include "DeploymentSettings.h"
#include "accounts/AuthManager.h"
#include "accounts/JWTClaims.h"
#include "accounts/OAuthAuthorizationState.h"
#include "platform/ConsoleLog.h"
#include "platform/SafeLog.h"

#include <QUrlQuery>

namespace {
const QString kCategory = QStringLiteral("DeepLinkManager");

// Accepted schemes follow the compiled redirect URIs rather than a fixed list.
QString schemeOf(const char *redirectUri)
{
    return QUrl(QString::fromUtf8(redirectUri)).scheme();
}

QString logText(bool value)
{
    return value ? QStringLiteral("true") : QStringLiteral("false");
}

// Names match case-sensitively, unlike the lowercased loop in handleDeepLink. When a name repeats,
// the last value is taken. An absent name gives nullopt, but "?code=" gives an empty string.
std::optional<QString> exactItem(const QUrlQuery &query, const QString &name)
{
    std::optional<QString> found;
    for (const auto &item : query.queryItems(QUrl::FullyDecoded))
        if (item.first == name)
            found = item.second; // the last occurrence wins
    return found;
}
} // namespace

DeepLinkManager::DeepLinkManager(QObject *parent) : QObject(parent) {}

void DeepLinkManager::setAuthManager(AuthManager *manager)
{
    m_authManager = manager;
}

AuthManager *DeepLinkManager::authManager() const
{
    // QPointer turns null once the set manager is destroyed, so calls then fall back to the shared
    // instance.
    return m_authManager ? m_authManager.data() : AuthManager::shared();
}

bool DeepLinkManager::isAcceptedScheme(const QString &scheme)
{
    return scheme == QLatin1String(Deployment::appScheme)
           || scheme == schemeOf(Deployment::googleRedirectUri)
           || scheme == schemeOf(Deployment::microsoftRedirectUri);
}

bool DeepLinkManager::offerToPendingFlow(const QUrl &url)
{
    AuthManager *auth = authManager();
    OAuthAuthorizationFlow *flow = auth->currentAuthorizationFlow();
    // With no flow waiting, the caller handles the URL itself.
    if (!flow)
        return false;
    if (!flow->resumeExternalUserAgentFlowWithURL(url)) {
        consoleLog(QStringLiteral("⚠️ The waiting sign-in did not take the URL; handling it manually"), kCategory);
        return false;
    }
    consoleLog(QStringLiteral("✅ Resumed the waiting sign-in with its redirect"), kCategory);
    // The flow is dropped only after it accepted the URL; a refused URL leaves it waiting.
    auth->clearCurrentAuthorizationFlow();
    return true;
}

void DeepLinkManager::handleDeepLink(const QUrl &url)
{
    consoleLog(QStringLiteral("🔗 DeepLinkManager received URL: ") + describeUrlForLog(url), kCategory);
    // Both signals fire before the scheme check, so even a rejected URL brings the application
    // forward.
    emit bringToFrontRequested();
    emit closeExtraWindowsRequested();
    if (!isAcceptedScheme(url.scheme())) {
        consoleLog(QStringLiteral("⚠️ URL scheme is not supported: ")
                       + (url.scheme().isEmpty() ? QStringLiteral("nil") : url.scheme()),
                   kCategory);
        return;
    }
    const QString host = url.host();
    // Google's redirect address has no host: its path names it.
    const bool googleRedirect = url.scheme() == schemeOf(Deployment::googleRedirectUri) && host.isEmpty()
                                && url.path() == QLatin1String("/oauth2redirect");
    // Matches host "oauth2redirect" under any accepted scheme, or the Google form with no host, as
    // in "scheme:/oauth2redirect?code=…".
    if (host == QLatin1String("oauth2redirect") || googleRedirect) {
        if (!offerToPendingFlow(url))
            handleOAuthRedirect(url);
        return;
    }

    const QUrlQuery query(url);
    // Any scheme starting with "msal" counts here, though only the compiled Microsoft redirect
    // scheme passes isAcceptedScheme.
    const bool appOrMicrosoft = url.scheme() == QLatin1String(Deployment::appScheme)
                                || url.scheme().startsWith(QLatin1String("msal"));
    if (appOrMicrosoft && host == QLatin1String("auth") && !query.isEmpty()) {
        std::optional<QString> idToken, accessToken, email, code, state, error;
        // Names are lowercased, so "ID_TOKEN" also matches. A repeated name keeps its last value.
        for (const auto &item : query.queryItems(QUrl::FullyDecoded)) {
            const QString name = item.first.toLower();
            if (name == QLatin1String("id_token"))
                idToken = item.second;
            else if (name == QLatin1String("access_token"))
                accessToken = item.second;
            else if (name == QLatin1String("email"))
                email = item.second;
            else if (name == QLatin1String("code"))
                code = item.second;
            else if (name == QLatin1String("state"))
                state = item.second;
            else if (name == QLatin1String("error"))
                error = item.second;
        }
        // The id token is preferred because only it can supply the e-mail below; an access token
        // alone needs "email" in the query.
        const std::optional<QString> token = idToken ? idToken : accessToken;
        if (token) {
            consoleLog(QStringLiteral("🔑 Detected Azure OAuth redirect with token"), kCategory);
            if (!email && idToken)
                email = JWTClaims::emailFromIDToken(*idToken);
            if (email) {
                AuthManager *auth = authManager();
                auth->completeTokenRedirect(*token, *email, state, [auth](std::optional<AuthError> failure) {
                    if (failure)
                        return;
                    consoleLog(QStringLiteral("✅ Azure authentication completed with finalizeJWTAuthentication"),
                               kCategory);
                    consoleLog(QStringLiteral("✅ isAuthenticated = ") + logText(auth->isAuthenticated()), kCategory);
                });
                return;
            }
            consoleLog(QStringLiteral("❌ No email found in Azure OAuth redirect (neither in query params nor in id_token)"),
                       kCategory);
            // With no e-mail but a code, the link falls back to exchanging the code; otherwise it
            // ends with the log above.
            if (code)
                handleOAuthRedirect(url);
            return;
        }
        // A code without a token takes the same path as an "oauth2redirect" URL.
        if (code) {
            if (!offerToPendingFlow(url))
                handleOAuthRedirect(url);
            return;
        }
        // An error link that also carries an exact "email" item is not handled here; it falls
        // through to handleMagicLink below.
        if (error && !exactItem(query, QStringLiteral("email"))) {
            // A link that answers with an error is never dropped without a word: a provider's
            // redirect is taken by its sign-in, or answers none.
            if (url.scheme().startsWith(QLatin1String("msal")))
                authManager()->takeProviderError(*error, state);
            else if (!authManager()->failPendingAuthentication(*error, state))
                authManager()->reportSignInLinkError(*error);
            return;
        }
    }
    // Reached by every "auth" link not settled above, including other schemes, an empty query, or
    // an error that came with an e-mail.
    if (host == QLatin1String("auth")) {
        handleMagicLink(url);
        return;
    }
    // Any other URL of a supported scheme: the application came forward; nothing else.
}

// An invalid URL is logged and dropped. Without "code", an "error" is forwarded with its state, or
// the absence is logged. Otherwise the code is exchanged.
void DeepLinkManager::handleOAuthRedirect(const QUrl &url)
{
    if (!url.isValid()) {
        consoleLog(QStringLiteral("❌ Failed to parse URL components"), kCategory);
        return;
    }
    const QUrlQuery query(url);
    const auto code = exactItem(query, QStringLiteral("code"));
    const auto state = exactItem(query, QStringLiteral("state"));
    if (!code) {
        if (const auto error = exactItem(query, QStringLiteral("error"))) {
            authManager()->takeProviderError(*error, state);
        } else {
            consoleLog(QStringLiteral("❌ No authorization code found in OAuth redirect URL"), kCategory);
        }
        return;
    }
    consoleLog(QStringLiteral("🔑 Processing OAuth redirect manually with code"), kCategory);
    AuthManager *auth = authManager();
    // The flow is cleared only on success, so a failed exchange leaves the waiting flow in place.
    auth->completeAuthenticationWithCode(*code, state, [auth](std::optional<AuthError> failure) {
        if (failure) {
            consoleLog(QStringLiteral("❌ OAuth authentication failed: ") + failure->localizedDescription(), kCategory);
            consoleLog(QStringLiteral("❌ AuthError details: ") + failure->caseName(), kCategory);
            return;
        }
        auth->clearCurrentAuthorizationFlow();
        consoleLog(QStringLiteral("✅ OAuth authentication completed successfully"), kCategory);
        consoleLog(QStringLiteral("✅ isAuthenticated = ") + logText(auth->isAuthenticated()), kCategory);
    });
}

void DeepLinkManager::handleMagicLink(const QUrl &url)
{
    if (!url.isValid()) {
        consoleLog(QStringLiteral("❌ Failed to parse magic link URL"), kCategory);
        return;
    }
    const QUrlQuery query(url);
    // "token" overrides "jwt" when both are present: "?jwt=a&token=b" uses "b".
    auto token = exactItem(query, QStringLiteral("jwt"));
    if (const auto plain = exactItem(query, QStringLiteral("token")))
        token = plain;
    const auto email = exactItem(query, QStringLiteral("email"));
    // An "error" item is reported only when the token or e-mail is missing.
    if (!token || !email) {
        consoleLog(QStringLiteral("❌ Missing JWT token or email in magic link"), kCategory);
        if (const auto error = exactItem(query, QStringLiteral("error")))
            authManager()->reportSignInLinkError(*error);
        return;
    }
    emit bringToFrontRequested();
    // The state is optional and passed as nullopt when the link has none.
    authManager()->completeSignInLink(*token, *email, exactItem(query, QStringLiteral("state")),
                                      [](std::optional<AuthError> failure) {
                                          if (failure)
                                              consoleLog(QStringLiteral("❌ Failed to authenticate with JWT: ")
                                                             + failure->localizedDescription(),
                                                         kCategory);
                                          else
                                              consoleLog(QStringLiteral("✅ Magic link verified and user authenticated"),
                                                         kCategory);
                                      });
}
