/*
 * Decodes the header or payload of a three-part dot-separated token without checking any
 * signature. piece does the splitting, base64url decoding and JSON parsing. payload and
 * declaresNoSignature build on it, and readJWTClaim and emailFromIDToken read fields from the
 * payload.
 */
#include "accounts/JWTClaims.h"

#include <QJsonDocument>
#include <QStringList>

namespace JWTClaims {

namespace {

std::optional<QJsonObject> piece(const QString &token, int index)
{
    // Empty pieces are dropped before counting, so "h.p." or "h..s" yields two pieces and is
    // rejected.
    const QStringList pieces = token.split(QLatin1Char('.'), Qt::SkipEmptyParts);
    if (pieces.size() != 3)
        return std::nullopt;
    QString text = pieces.at(index);
    // base64url is mapped to the standard alphabet and padded to a multiple of four: a
    // 22-character piece gets "==" to reach 24.
    text.replace(QLatin1Char('-'), QLatin1Char('+')).replace(QLatin1Char('_'), QLatin1Char('/'));
    while (text.size() % 4 != 0)
        text += QLatin1Char('=');
    // Any character outside the alphabet fails the whole decode instead of producing partial
    // bytes.
    const auto decoded = QByteArray::fromBase64Encoding(text.toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded)
        return std::nullopt;
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(*decoded, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return std::nullopt;
    return document.object();
}

} // namespace

std::optional<QJsonObject> payload(const QString &token)
{
    return piece(token, 1);
}

bool declaresNoSignature(const QString &token)
{
    const auto header = piece(token, 0);
    // An unreadable header counts as declaring no signature.
    if (!header)
        return true;
    const QJsonValue algorithm = header->value(QStringLiteral("alg"));
    // Gives true for a non-string "alg", a blank one, or "none" in any case and with any
    // surrounding spaces.
    return !algorithm.isString() || algorithm.toString().trimmed().isEmpty()
           || algorithm.toString().trimmed().compare(QLatin1String("none"), Qt::CaseInsensitive) == 0;
}

std::optional<QString> readJWTClaim(const QString &token, const QString &claim)
{
    const auto object = payload(token);
    if (!object)
        return std::nullopt;
    const QJsonValue value = object->value(claim);
    if (!value.isString())
        return std::nullopt;
    return value.toString();
}

std::optional<QString> emailFromIDToken(const QString &idToken)
{
    const auto object = payload(idToken);
    if (!object)
        return std::nullopt;
    // "email" is returned even without an "@". The fallback claims need one and are tried in the
    // listed order.
    if (object->value(QStringLiteral("email")).isString())
        return object->value(QStringLiteral("email")).toString();
    for (const char *name : {"upn", "preferred_username", "unique_name"}) {
        const QJsonValue value = object->value(QLatin1String(name));
        if (value.isString() && value.toString().contains(QLatin1Char('@')))
            return value.toString();
    }
    return std::nullopt;
}

} // namespace JWTClaims
