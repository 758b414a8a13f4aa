/*
 * Answers requests for the app scheme with files read from a folder under the application's
 * resources. registerScheme declares the scheme once, and installOn gives a profile a handler that
 * the profile owns. requestStarted hands each request's URL and the resource path to answer, whose
 * status, MIME type and body go back through replyToSchemeRequest. answer maps the URL path onto a
 * file and refuses paths that leave the base folder. It reports every outcome as a status code, so
 * it can be called directly with any URL and resource path.
 */
#include "webbridge/AppSchemeHandler.h"
#include "webbridge/SchemeReply.h"

#include "platform/ConsoleLog.h"
#include "platform/ResourceLocator.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QWebEngineProfile>
#include <QWebEngineUrlRequestJob>
#include <QWebEngineUrlScheme>

namespace {

// Every message gets the same fixed suffix before it goes to the console.
void log(const QString &text)
{
    consoleLog(text + QStringLiteral(" - Test Name"));
}

// True when no segment of the decoded path steps out of its folder.
bool staysInside(const QString &decodedPath)
{
    // Splitting on '/' flags only whole ".." segments, so "a..b" passes; a backslash or a NUL
    // anywhere refuses the path outright.
    for (const QString &segment : decodedPath.split(QLatin1Char('/')))
        if (segment == QLatin1String(".."))
            return false;
    return !decodedPath.contains(QLatin1Char('\\')) && !decodedPath.contains(QChar(0));
}

} // namespace

void AppSchemeHandler::registerScheme()
{
    // Calling this twice is harmless: a scheme already known by this name is left as it was
    // registered.
    if (QWebEngineUrlScheme::schemeByName(scheme).name() == scheme)
        return;
    QWebEngineUrlScheme app(scheme);
    app.setSyntax(QWebEngineUrlScheme::Syntax::Host);
    app.setFlags(QWebEngineUrlScheme::SecureScheme | QWebEngineUrlScheme::CorsEnabled);
    QWebEngineUrlScheme::registerScheme(app);
}

AppSchemeHandler::AppSchemeHandler(const QString &baseDirectory, QObject *parent)
    : QWebEngineUrlSchemeHandler(parent), m_baseDirectory(baseDirectory)
{
}

void AppSchemeHandler::installOn(QWebEngineProfile *profile, const QString &baseDirectory)
{
    // A null profile is ignored, and a profile that already has a handler for the scheme keeps it;
    // the new handler is parented to the profile.
    if (!profile || profile->urlSchemeHandler(scheme))
        return;
    profile->installUrlSchemeHandler(scheme, new AppSchemeHandler(baseDirectory, profile));
}

QByteArray AppSchemeHandler::mimeTypeFor(const QString &filePath)
{
    // The suffix is compared case-sensitively, so "main.JS" and any unlisted suffix get
    // application/octet-stream.
    const QString extension = QFileInfo(filePath).suffix();
    if (extension == QLatin1String("js"))
        return QByteArrayLiteral("application/javascript");
    if (extension == QLatin1String("css"))
        return QByteArrayLiteral("text/css");
    if (extension == QLatin1String("html"))
        return QByteArrayLiteral("text/html");
    if (extension == QLatin1String("svg"))
        return QByteArrayLiteral("image/svg+xml");
    if (extension == QLatin1String("woff2"))
        return QByteArrayLiteral("font/woff2");
    return QByteArrayLiteral("application/octet-stream");
}

AppSchemeHandler::Answer AppSchemeHandler::answer(const QUrl &url, const QString &resourcePath) const
{
    Answer a;
    if (url.isEmpty() || !url.isValid()) {
        a.status = 400;
        a.description = QStringLiteral("Invalid URL");
        return a;
    }
    // The path as the page wrote it, and fully decoded, so "%2e%2e" counts as "..".
    QString path = url.path(QUrl::FullyEncoded);
    QString decoded = url.path(QUrl::FullyDecoded);
    if (path.isEmpty() && !url.host().isEmpty()) {
        path = QLatin1Char('/') + url.host();
        decoded = path;
    }
    if (path.isEmpty())
        path = decoded = QStringLiteral("/");
    log(QStringLiteral("🔗 AppSchemeHandler: Requesting URL: ") + url.toString());
    log(QStringLiteral("🔗 AppSchemeHandler: Path: '") + path + QStringLiteral("', Host: '")
        + (url.host().isEmpty() ? QStringLiteral("nil") : url.host()) + QLatin1Char('\''));
    const QString normalised = decoded.startsWith(QLatin1Char('/')) ? decoded : QLatin1Char('/') + decoded;

    const QString base = resourcePath + QLatin1Char('/') + m_baseDirectory;
    QString candidate;
    // The page is served only for "/" and "/index.html". Paths under /_next/ or /assets/ map to
    // base plus the path, e.g. "/assets/a.css" to resourcePath/baseDirectory/assets/a.css. Any
    // other path leaves candidate empty and ends in 404.
    if (normalised == QLatin1String("/index.html") || normalised == QLatin1String("/")) {
        candidate = base + QStringLiteral("/index.html");
        log(QStringLiteral("🔍 AppSchemeHandler: Looking for HTML at: ") + candidate);
    } else if (normalised.startsWith(QLatin1String("/_next/")) || normalised.startsWith(QLatin1String("/assets/"))) {
        candidate = base + normalised;
        log(QStringLiteral("🔍 AppSchemeHandler: Looking for asset at: ") + candidate);
    } else {
        log(QStringLiteral("⚠️ AppSchemeHandler: Unknown path pattern: '") + path + QStringLiteral("' (normalized: '")
            + normalised + QStringLiteral("')"));
    }

    if (!candidate.isEmpty()) {
        // Only files inside the base folder: no "..", and no link that leads out of it.
        const QString canonicalBase = QFileInfo(base).canonicalFilePath();
        const QString canonical = QFileInfo(candidate).canonicalFilePath();
        if (!staysInside(normalised)
            || (!canonical.isEmpty() && (canonicalBase.isEmpty() || !canonical.startsWith(canonicalBase + QLatin1Char('/'))))) {
            log(QStringLiteral("❌ AppSchemeHandler: Refused a path outside the page folder: ") + path);
            a.status = 403;
            a.description = QStringLiteral("Forbidden: ") + path;
            return a;
        }
    }
    // isFile is false for directories, so "/assets/" answers 404 too.
    if (candidate.isEmpty() || !QFileInfo(candidate).isFile()) {
        log(QStringLiteral("❌ AppSchemeHandler: File not found for path: ") + path);
        a.status = 404;
        a.description = QStringLiteral("File not found: ") + path;
        return a;
    }
    QFile file(candidate);
    if (!file.open(QIODevice::ReadOnly)) {
        log(QStringLiteral("❌ AppSchemeHandler: Could not read file: ") + candidate);
        a.status = 500;
        a.description = QStringLiteral("Could not read file");
        return a;
    }
    a.filePath = candidate;
    a.mimeType = mimeTypeFor(candidate);
    a.body = file.readAll();
    log(QStringLiteral("✅ AppSchemeHandler: Serving ") + QFileInfo(candidate).fileName() + QStringLiteral(" (")
        + QString::number(a.body.size()) + QStringLiteral(" bytes)"));
    return a;
}

void AppSchemeHandler::requestStarted(QWebEngineUrlRequestJob *job)
{
    // The answer is worked out synchronously inside requestStarted, and the resource path is
    // looked up again for each request.
    const Answer a = answer(job->requestUrl(), ResourceLocator::resourcePath());
    replyToSchemeRequest(job, a.status, a.mimeType, a.body);
}
