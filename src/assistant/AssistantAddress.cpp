#include "assistant/AssistantAddress.h"

namespace AssistantAddress {

namespace {

// The path without its "." and ".." segments, as a browser resolves it.
QString withoutDotSegments(const QString &path)
{
    QStringList kept;
    const QStringList segments = path.split(QLatin1Char('/'));
    for (qsizetype i = 0; i < segments.size(); ++i) {
        const QString &segment = segments.at(i);
        const bool last = i == segments.size() - 1;
        if (segment == QLatin1String(".") || segment == QLatin1String("..")) {
            if (segment == QLatin1String("..") && kept.size() > 1)
                kept.removeLast();
            if (last)
                kept.append(QString()); // "/a/." is "/a/"
            continue;
        }
        kept.append(segment);
    }
    return kept.join(QLatin1Char('/'));
}

} // namespace

QUrl normalised(const QString &address)
{
    // QUrl writes the scheme and a host name in lower case and decodes needless escapes.
    QUrl url(address.trimmed());
    if (!url.isValid())
        return url;
    if (url.path().startsWith(QLatin1Char('/')))
        url.setPath(withoutDotSegments(url.path()), QUrl::TolerantMode);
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
