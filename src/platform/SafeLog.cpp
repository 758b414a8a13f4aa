#include "platform/SafeLog.h"

#include "platform/ConsoleLog.h"

#include <QStringList>

QString describeUrlForLog(const QUrl &url)
{
    if (!url.isValid() || url.isEmpty())
        return QStringLiteral("(invalid URL)");
    if (url.isLocalFile())
        return logSafeText(QStringLiteral("file://") + url.toLocalFile(), 500);
    QString text = url.scheme().isEmpty() ? QStringLiteral("(no scheme)") : logSafeText(url.scheme(), 64);
    text += QStringLiteral("://") + logSafeText(url.host(), 255);
    // A URL is outside input: a few of its query item names, each cut short, and a count. An
    // item without "=" is a bare value (a token, a code), never a name: it is only counted.
    constexpr qsizetype maxNames = 16;
    const QStringList items = url.query(QUrl::FullyEncoded).split(QLatin1Char('&'), Qt::SkipEmptyParts);
    QStringList names;
    for (qsizetype i = 0; i < items.size() && i < maxNames; ++i) {
        const QString &item = items.at(i);
        const qsizetype equals = item.indexOf(QLatin1Char('='));
        names << (equals < 0 ? QStringLiteral("(a value without a name)")
                             : logSafeText(QUrl::fromPercentEncoding(item.left(equals).toUtf8()), 40));
    }
    if (items.size() > maxNames)
        names << QStringLiteral("… %1 more").arg(items.size() - maxNames);
    if (!names.isEmpty())
        text += QStringLiteral(" [query: ") + names.join(QStringLiteral(", ")) + QLatin1Char(']');
    return text;
}
