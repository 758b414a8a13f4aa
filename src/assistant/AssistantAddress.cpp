#include "assistant/AssistantAddress.h"

#include "platform/OutsideText.h"

#include <QSet>
#include <QUrlQuery>

namespace AssistantAddress {

namespace {

bool isUnreserved(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '.'
        || c == '_' || c == '~';
}

int hexValue(QChar c)
{
    const char16_t u = c.unicode();
    if (u >= '0' && u <= '9')
        return u - '0';
    if (u >= 'a' && u <= 'f')
        return u - 'a' + 10;
    if (u >= 'A' && u <= 'F')
        return u - 'A' + 10;
    return -1;
}

// An encoded component with the escapes of unreserved characters undone ("%41" is "A") and
// the hexadecimal digits of the others in capitals ("%2f" is "%2F"). Nothing else is decoded,
// so an escaped "/", "%" or "?" stays what it was.
QString withNeedlessEscapesUndone(const QString &encoded)
{
    QString out;
    out.reserve(encoded.size());
    for (qsizetype i = 0; i < encoded.size(); ++i) {
        const QChar c = encoded.at(i);
        if (c == QLatin1Char('%') && i + 2 < encoded.size()) {
            const int high = hexValue(encoded.at(i + 1));
            const int low = hexValue(encoded.at(i + 2));
            if (high >= 0 && low >= 0) {
                const int value = high * 16 + low;
                if (value < 0x80 && isUnreserved(static_cast<char>(value)))
                    out.append(QChar(value));
                else
                    out.append(QLatin1Char('%') + encoded.mid(i + 1, 2).toUpper());
                i += 2;
                continue;
            }
        }
        out.append(c);
    }
    return out;
}

// The encoded path without its "." and ".." segments, as a browser resolves it.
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

// The names of the query items whose values differ between the two, in the order they come.
QStringList differingQueryNames(const QUrl &left, const QUrl &right)
{
    const QUrlQuery a(left), b(right);
    QStringList names;
    // Only items with a name and a value are named: a bare item ("/?s3cr3t") may be a token.
    QSet<QString> named;
    for (const QUrl &url : {left, right})
        for (const QString &piece : url.query(QUrl::FullyEncoded).split(QLatin1Char('&')))
            if (piece.contains(QLatin1Char('=')))
                named.insert(QUrl::fromPercentEncoding(piece.section(QLatin1Char('='), 0, 0).toUtf8()));
    const auto consider = [&](const QUrlQuery &query) {
        for (const auto &item : query.queryItems(QUrl::FullyDecoded)) {
            const QString &name = item.first;
            if (names.contains(name) || !named.contains(name))
                continue;
            if (a.allQueryItemValues(name, QUrl::FullyEncoded) != b.allQueryItemValues(name, QUrl::FullyEncoded))
                names << name;
        }
    };
    consider(a);
    consider(b);
    return names;
}

} // namespace

QUrl normalised(const QString &address)
{
    // QUrl writes the scheme and a host name in lower case.
    QUrl url(address.trimmed());
    if (!url.isValid())
        return url;
    // The path is worked on as it is encoded: decoded, "%2F" would split a segment in two and
    // "%2541" would become "%41" and then "A".
    QString path = withNeedlessEscapesUndone(url.path(QUrl::FullyEncoded));
    if (path.startsWith(QLatin1Char('/')))
        path = withoutDotSegments(path);
    url.setPath(path, QUrl::StrictMode);
    if (url.hasQuery())
        url.setQuery(withNeedlessEscapesUndone(url.query(QUrl::FullyEncoded)), QUrl::StrictMode);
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

QString otherPageNotice(const QString &open, const QString &asked)
{
    const QString openShown = shownWithoutSecrets(open);
    const QString askedShown = shownWithoutSecrets(asked);
    if (openShown != askedShown)
        return QStringLiteral("The assistant window is open at %1; close it to open %2.").arg(openShown, askedShown);
    // The same page with other details: say which, without their values.
    const QUrl left = normalised(open);
    const QUrl right = normalised(asked);
    QStringList differences;
    const QStringList names = differingQueryNames(left, right);
    if (!names.isEmpty()) {
        QStringList quoted;
        for (const QString &name : names)
            quoted << QLatin1Char('"') + OutsideText::oneLine(name, 40) + QLatin1Char('"');
        const QString list = OutsideText::oneLine(quoted.join(QStringLiteral(", ")), 200);
        differences << (names.size() == 1 ? QStringLiteral("another value of %1").arg(list)
                                          : QStringLiteral("other values of %1").arg(list));
    } else if (left.query(QUrl::FullyEncoded) != right.query(QUrl::FullyEncoded)) {
        differences << QStringLiteral("another query");
    }
    if (left.fragment(QUrl::FullyEncoded) != right.fragment(QUrl::FullyEncoded))
        differences << QStringLiteral("another part after \"#\"");
    if (left.userInfo(QUrl::FullyEncoded) != right.userInfo(QUrl::FullyEncoded))
        differences << QStringLiteral("another user name or password");
    if (differences.isEmpty())
        differences << QStringLiteral("another address");
    return QStringLiteral("The assistant window is open at %1; close it to open it with %2.")
        .arg(openShown, differences.join(QStringLiteral(" and ")));
}

QString shownWithoutSecrets(const QString &address)
{
    const QUrl url(address.trimmed(), QUrl::StrictMode);
    // An address that is no valid one is named as such, never as an empty one.
    if (!url.isValid())
        return QStringLiteral("the malformed address “%1”").arg(OutsideText::link(address, 200));
    return OutsideText::link(url.toString(), 200);
}

} // namespace AssistantAddress
