#include "platform/SafeLog.h"

#include "platform/ConsoleLog.h"

#include <QUrlQuery>

QString describeUrlForLog(const QUrl &url)
{
    if (!url.isValid() || url.isEmpty())
        return QStringLiteral("(invalid URL)");
    if (url.isLocalFile())
        return logSafeText(QStringLiteral("file://") + url.toLocalFile(), 500);
    QString text = url.scheme().isEmpty() ? QStringLiteral("(no scheme)") : logSafeText(url.scheme(), 64);
    text += QStringLiteral("://") + logSafeText(url.host(), 255);
    // A URL is outside input: a few of its query item names, each cut short, and a count.
    constexpr qsizetype maxNames = 16;
    const QUrlQuery query(url);
    const auto items = query.queryItems();
    QStringList names;
    for (qsizetype i = 0; i < items.size() && i < maxNames; ++i)
        names << logSafeText(items.at(i).first, 40);
    if (items.size() > maxNames)
        names << QStringLiteral("… %1 more").arg(items.size() - maxNames);
    if (!names.isEmpty())
        text += QStringLiteral(" [query: ") + names.join(QStringLiteral(", ")) + QLatin1Char(']');
    return text;
}
