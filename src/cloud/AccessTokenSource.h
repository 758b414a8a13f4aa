#pragma once

#include <QString>
#include <functional>
#include <optional>

class AuthManager;

// Hands out the bearer token for one account-server request: the token, or the reason why
// there is none.
using TokenReply = std::function<void(std::optional<QString> token, QString error)>;
using AccessTokenSource = std::function<void(TokenReply reply)>;

// The token of the signed-in account (AuthManager::getAccessToken).
AccessTokenSource accessTokensOf(AuthManager *manager);

// Said by a request whose token the account server refused (status 401): the application
// signs the account out. Runs the handler set last, if any.
void setTokenRefusedHandler(std::function<void()> handler);
void reportTokenRefused();
