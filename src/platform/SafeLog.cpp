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
    // is one with nothing but "=" after its first "=" (a token's padding), unless what comes
    // before is a plain word, as names are.
    constexpr qsizetype maxNames = 16;
    const QStringList items = url.query(QUrl::FullyEncoded).split(QLatin1Char('&'), Qt::SkipEmptyParts);
    static const QRegularExpression plainWord(QStringLiteral("^[A-Za-z_-]{1,24}$"));
    QStringList names;
    for (qsizetype i = 0; i < items.size() && i < maxNames; ++i) {
        const QString &item = items.at(i);
        const qsizetype equals = item.indexOf(QLatin1Char('='));
        const QString name = equals < 0 ? QString() : QUrl::fromPercentEncoding(item.left(equals).toUtf8());
        const bool onlyPadding = equals >= 0 && item.mid(equals).count(QLatin1Char('=')) == item.size() - equals;
        const bool bare = equals < 0 || (onlyPadding && !plainWord.match(name).hasMatch());
        names << (bare ? QStringLiteral("(a value without a name)") : logSafeText(name, 40));
    }
    if (items.size() > maxNames)
        names << QStringLiteral("… %1 more").arg(items.size() - maxNames);
    if (!names.isEmpty())
        text += QStringLiteral(" [query: ") + names.join(QStringLiteral(", ")) + QLatin1Char(']');
    return text;
}
