#include "platform/SafeLog.h"

#include <QRegularExpression>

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
    // item without "=" is a bare value (a token, a code), never a name: it is only counted. So
    // is one with nothing but padding after its first "=" (more "=", blanks around them: a
    // token's padding), unless it is a plain name with nothing after it: a lower-case word, as
    // names are ("email="). Letters in both cases, or digits, are a token's.
    constexpr qsizetype maxNames = 16;
    const QStringList items = url.query(QUrl::FullyEncoded).split(QLatin1Char('&'), Qt::SkipEmptyParts);
    static const QRegularExpression plainName(QStringLiteral("^[a-z_-]{1,24}$"));
    static const QRegularExpression padding(QStringLiteral("^[=\\s+]*$"));
    QStringList names;
    for (qsizetype i = 0; i < items.size() && i < maxNames; ++i) {
        const QString &item = items.at(i);
        const qsizetype equals = item.indexOf(QLatin1Char('='));
        const QString name = equals < 0 ? QString() : QUrl::fromPercentEncoding(item.left(equals).toUtf8());
        const QString value = equals < 0 ? QString() : QUrl::fromPercentEncoding(item.mid(equals + 1).toUtf8());
        const bool onlyPadding = equals >= 0 && padding.match(value).hasMatch();
        const bool bare = equals < 0 || (onlyPadding && !(value.isEmpty() && plainName.match(name).hasMatch()));
        names << (bare ? QStringLiteral("(a value without a name)") : logSafeText(name, 40));
    }
    if (items.size() > maxNames)
        names << QStringLiteral("… %1 more").arg(items.size() - maxNames);
    if (!names.isEmpty())
        text += QStringLiteral(" [query: ") + names.join(QStringLiteral(", ")) + QLatin1Char(']');
    return text;
}
