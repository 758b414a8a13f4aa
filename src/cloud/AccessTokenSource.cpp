/*
 * Adapts the account manager's token callback into a token source, and keeps one process-wide
 * handler for refused tokens.
 */
#include "cloud/AccessTokenSource.h"

#include "accounts/AuthManager.h"

#include <QPointer>

AccessTokenSource accessTokensOf(AuthManager *manager)
{
    // A manager destroyed after this call is detected through the guard and answered as not
    // authenticated.
    QPointer<AuthManager> guard(manager);
    return [guard](TokenReply reply) {
        if (!guard) {
            reply(std::nullopt, AuthError(AuthError::Case::notAuthenticated).localizedDescription());
            return;
        }
        guard->getAccessToken([reply](std::optional<QString> token, std::optional<AuthError> error) {
            // A token that arrives together with an error still counts as a failure.
            if (token && !error)
                reply(token, QString());
            else
                reply(std::nullopt, error.value_or(AuthError(AuthError::Case::notAuthenticated)).localizedDescription());
        });
    };
}

namespace {
std::function<void()> &tokenRefusedHandler()
{
    // A function-local static: one handler per process, and each set replaces the last.
    static std::function<void()> handler;
    return handler;
}
} // namespace

void setTokenRefusedHandler(std::function<void()> handler)
{
    tokenRefusedHandler() = std::move(handler);
}

void reportTokenRefused()
{
    // An empty handler is skipped.
    if (const auto handler = tokenRefusedHandler())
        handler();
}
