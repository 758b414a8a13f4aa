#pragma once

#include <QJsonObject>
#include <QString>
#include <optional>

// Reading the payload of a three-part, dot-separated token. Nothing here checks a signature:
// the account server and the providers vouch for their tokens.
namespace JWTClaims {
// The payload object: the second of exactly three non-empty pieces, base64url, JSON object.
std::optional<QJsonObject> payload(const QString &token);
// A claim that is a text value; none for any other type or when the token is unreadable.
std::optional<QString> readJWTClaim(const QString &token, const QString &claim);
// The e-mail carried in an id token: "email", else "upn", "preferred_username" or
// "unique_name" when they hold an "@".
std::optional<QString> emailFromIDToken(const QString &idToken);
// True when the token's header declares no signature (algorithm "none", or none named) or the
// header cannot be read: such a token was made by hand, not issued by a server.
bool declaresNoSignature(const QString &token);
} // namespace JWTClaims
