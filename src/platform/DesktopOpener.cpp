/*
 * Hands http, https and mailto addresses to xdg-open and builds text that names an address by its
 * scheme and host only. open checks the scheme, looks up the opener on the PATH, and starts it
 * detached with the encoded address as its only argument. withoutAttachments drops attach
 * parameters from mail links. describe and failureMessage escape and cap the scheme and host
 * through logSafeText.
 */
#include "platform/DesktopOpener.h"

#include "platform/ConsoleLog.h"

#include <QProcess>
#include <QStandardPaths>

namespace DesktopOpener {

namespace {
const QString opener = QStringLiteral("xdg-open");
}

bool open(const QUrl &url)
{
    // Qt's own road would log the whole address when the launch fails; this one logs nothing.
    const QString scheme = url.scheme().toLower();
    // The scheme is compared in lower case, so "HTTPS:" passes; invalid addresses and any other
    // scheme are refused before the PATH is searched.
    if (!url.isValid() || (scheme != QLatin1String("http") && scheme != QLatin1String("https") && scheme != QLatin1String("mailto")))
        return false;
    const QString program = QStandardPaths::findExecutable(opener);
    if (program.isEmpty())
        return false;
    // The percent-encoded form is passed, so spaces and non-ASCII characters go as escapes. The
    // result only tells whether the process started.
    return QProcess::startDetached(program, {QString::fromLatin1(url.toEncoded())});
}

QUrl withoutAttachments(const QUrl &url)
{
    if (url.scheme().compare(QLatin1String("mailto"), Qt::CaseInsensitive) != 0 || !url.hasQuery())
        return url;
    // The pieces stay as they were written; only the names are decoded to be compared.
    QStringList kept;
    const QStringList pieces = url.query(QUrl::FullyEncoded).split(QLatin1Char('&'));
    for (const QString &piece : pieces) {
        // For example, "%41ttach=x" decodes to "attach" and " ATTACHMENT =y" trims to
        // "attachment"; both are dropped.
        const QString name = QUrl::fromPercentEncoding(piece.section(QLatin1Char('='), 0, 0).toUtf8()).trimmed().toLower();
        if (name != QLatin1String("attach") && name != QLatin1String("attachment"))
            kept << piece;
    }
    QUrl out = url;
    // With nothing kept, a null query removes the "?" entirely; StrictMode applies because the
    // kept pieces are still encoded.
    out.setQuery(kept.isEmpty() ? QString() : kept.join(QLatin1Char('&')), QUrl::StrictMode);
    return out;
}

QString describe(const QUrl &url)
{
    const QString scheme = logSafeText(url.scheme(), 32);
    // A mail address has no host, so only "mailto:" is named and the recipient never appears.
    if (url.host().isEmpty())
        return scheme + QLatin1Char(':');
    return scheme + QStringLiteral("://") + logSafeText(url.host(), 253);
}

QString failureMessage(const QUrl &url)
{
    // 253 is the longest DNS name, so a real host is never cut.
    const QString what = url.host().isEmpty() ? QStringLiteral("The %1 link").arg(logSafeText(url.scheme(), 32))
                                              : QStringLiteral("The link to ") + logSafeText(url.host(), 253);
    return what + QStringLiteral(" could not be opened: the desktop's opener (") + opener
           + QStringLiteral(") could not be started for it.");
}

} // namespace DesktopOpener
