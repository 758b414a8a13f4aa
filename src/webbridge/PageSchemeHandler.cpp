#include "webbridge/PageSchemeHandler.h"
#include "webbridge/SchemeReply.h"

#include "platform/ConsoleLog.h"
#include "platform/WebEngineSetup.h"

#include <QFile>
#include <QFileInfo>
#include <QWebEngineProfile>
#include <QWebEngineUrlRequestJob>

namespace {

QByteArray mimeTypeOf(const QString &filePath)
{
    static const QHash<QString, QByteArray> types{
        {QStringLiteral("html"), QByteArrayLiteral("text/html")},
        {QStringLiteral("js"), QByteArrayLiteral("application/javascript")},
        {QStringLiteral("css"), QByteArrayLiteral("text/css")},
        {QStringLiteral("svg"), QByteArrayLiteral("image/svg+xml")},
        {QStringLiteral("png"), QByteArrayLiteral("image/png")},
        {QStringLiteral("json"), QByteArrayLiteral("application/json")},
        {QStringLiteral("ttf"), QByteArrayLiteral("font/ttf")},
        {QStringLiteral("woff2"), QByteArrayLiteral("font/woff2")},
    };
    return types.value(QFileInfo(filePath).suffix(), QByteArrayLiteral("application/octet-stream"));
}

} // namespace

PageSchemeHandler::PageSchemeHandler(QObject *parent) : QWebEngineUrlSchemeHandler(parent) {}

PageSchemeHandler *PageSchemeHandler::on(QWebEngineProfile *profile)
{
    if (auto *installed = qobject_cast<PageSchemeHandler *>(
            const_cast<QWebEngineUrlSchemeHandler *>(profile->urlSchemeHandler(WebEngineSetup::pageScheme))))
        return installed;
    auto *handler = new PageSchemeHandler(profile);
    profile->installUrlSchemeHandler(WebEngineSetup::pageScheme, handler);
    return handler;
}

QUrl PageSchemeHandler::pageUrl(const QString &pageName)
{
    QUrl url;
    url.setScheme(QString::fromLatin1(WebEngineSetup::pageScheme));
    url.setHost(pageName.toLower());
    url.setPath(QLatin1Char('/') + pageName + QStringLiteral(".html"));
    return url;
}

QUrl PageSchemeHandler::servePage(const QString &pageName, const QString &folder)
{
    m_folders.insert(pageName.toLower(), QFileInfo(folder).canonicalFilePath());
    return pageUrl(pageName);
}

PageSchemeHandler::Answer PageSchemeHandler::answer(const QUrl &url) const
{
    Answer a;
    const QString folder = m_folders.value(url.host().toLower());
    // Fully decoded, so an encoded "..", slash or backslash counts as what it stands for.
    const QString path = url.path(QUrl::FullyDecoded);
    if (url.scheme() != QLatin1String(WebEngineSetup::pageScheme) || folder.isEmpty() || !path.startsWith(QLatin1Char('/'))) {
        a.status = 404;
        return a;
    }
    const QStringList segments = path.mid(1).split(QLatin1Char('/'));
    for (const QString &segment : segments) {
        if (segment.isEmpty()) {
            a.status = 404;
            return a;
        }
        if (segment == QLatin1String("..") || segment == QLatin1String(".")
            || segment.contains(QLatin1Char('\\')) || segment.contains(QChar(0))) {
            a.status = 403;
            return a;
        }
    }
    const QString candidate = folder + QLatin1Char('/') + segments.join(QLatin1Char('/'));
    const QFileInfo info(candidate);
    // A link that leads out of the folder is refused like "..".
    if (info.exists() && !info.canonicalFilePath().startsWith(folder + QLatin1Char('/'))) {
        a.status = 403;
        return a;
    }
    if (!info.isFile()) {
        a.status = 404;
        return a;
    }
    QFile file(candidate);
    if (!file.open(QIODevice::ReadOnly)) {
        a.status = 500;
        return a;
    }
    a.filePath = candidate;
    a.mimeType = mimeTypeOf(candidate);
    a.body = file.readAll();
    return a;
}

void PageSchemeHandler::requestStarted(QWebEngineUrlRequestJob *job)
{
    const Answer a = answer(job->requestUrl());
    if (a.status == 403)
        consoleLog(QStringLiteral("❌ Refused a page file outside its folder (page ") + job->requestUrl().host()
                   + QLatin1Char(')'));
    replyToSchemeRequest(job, a.status, a.mimeType, a.body);
}
