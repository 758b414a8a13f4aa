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
