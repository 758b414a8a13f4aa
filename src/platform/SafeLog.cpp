#include "platform/SafeLog.h"

#include <QUrlQuery>

QString describeUrlForLog(const QUrl &url)
{
    if (!url.isValid() || url.isEmpty())
        return QStringLiteral("(invalid URL)");
    if (url.isLocalFile())
        return QStringLiteral("file://") + url.toLocalFile();
    QString text = url.scheme().isEmpty() ? QStringLiteral("(no scheme)") : url.scheme();
    text += QStringLiteral("://") + url.host();
    const QUrlQuery query(url);
    QStringList names;
    for (const auto &item : query.queryItems())
        names << item.first;
    if (!names.isEmpty())
        text += QStringLiteral(" [query: ") + names.join(QStringLiteral(", ")) + QLatin1Char(']');
    return text;
}
