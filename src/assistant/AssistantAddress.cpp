#include "assistant/AssistantAddress.h"

namespace AssistantAddress {

QUrl normalised(const QString &address)
{
    // QUrl writes the scheme and a host name in lower case and decodes needless escapes.
    QUrl url = QUrl(address.trimmed()).adjusted(QUrl::NormalizePathSegments);
    if (!url.isValid())
        return url;
    const QString scheme = url.scheme();
    if ((scheme == QLatin1String("http") && url.port() == 80) || (scheme == QLatin1String("https") && url.port() == 443))
        url.setPort(-1);
    if (!url.host().isEmpty() && url.path().isEmpty())
        url.setPath(QStringLiteral("/"));
    return url;
}

bool same(const QString &a, const QString &b)
{
    const QUrl left = normalised(a);
    const QUrl right = normalised(b);
    if (!left.isValid() || !right.isValid())
        return a == b;
    return left.toString(QUrl::FullyEncoded) == right.toString(QUrl::FullyEncoded);
}

} // namespace AssistantAddress
