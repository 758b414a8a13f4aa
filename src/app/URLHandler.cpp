/*
 * Sorts incoming links into routes and hands each to a callback the caller set. routeFor checks
 * for a local file first, then whether the scheme is accepted (by the isAcceptedScheme hook when
 * set, else by DeepLinkManager), then reads the target. handleIncomingURL acts on the first link
 * only and sends files to onFileURL; routeURL closes extra windows and dispatches the rest. Any
 * callback left unset is skipped.
 */
#include "app/URLHandler.h"

#include "accounts/DeepLinkManager.h"
#include "platform/ConsoleLog.h"
#include "platform/SafeLog.h"

URLHandler::URLHandler(QObject *parent) : QObject(parent) {}

URLHandler::Route URLHandler::routeFor(const QUrl &url) const
{
    if (url.isLocalFile())
        return Route::file;
    const bool accepted = !url.scheme().isEmpty()
                          && (isAcceptedScheme ? isAcceptedScheme(url.scheme()) : DeepLinkManager::isAcceptedScheme(url.scheme()));
    if (!accepted)
        return Route::unsupportedScheme;
    // "orvinta://auth?..." names its target as the host; a redirect scheme's "scheme:/oauth2redirect"
    // as the first part of its path.
    const QString target = url.host().isEmpty() ? url.path().section(QLatin1Char('/'), 1, 1) : url.host();
    if (target == QLatin1String("oauth2redirect") || target == QLatin1String("auth"))
        return Route::signIn;
    return Route::activateOnly;
}

void URLHandler::handleIncomingURL(const QList<QUrl> &urls)
{
    if (urls.isEmpty())
        return;
    const QUrl &url = urls.first();
    if (onActivateApp)
        onActivateApp();
    if (routeFor(url) == Route::file) {
        if (onFileURL)
            onFileURL(url);
        return;
    }
    routeURL(url);
}

void URLHandler::routeURL(const QUrl &url)
{
    if (onActivateApp)
        onActivateApp();
    if (onCloseExtraWindows)
        onCloseExtraWindows();
    // The route is worked out again here, so a caller of routeURL alone is routed the same way; a
    // local file reaching this point does nothing.
    switch (routeFor(url)) {
    case Route::unsupportedScheme:
        consoleLog(QStringLiteral("⚠️ URL scheme is not supported: ")
                   + (url.scheme().isEmpty() ? QStringLiteral("nil") : url.scheme()));
        if (onUnsupportedScheme)
            onUnsupportedScheme(url.scheme());
        return;
    case Route::signIn:
        // The link carries codes and tokens: it is handed on as it came and never logged.
        if (onSignInURL)
            onSignInURL(url);
        return;
    case Route::activateOnly:
        consoleLog(QStringLiteral("⚠️ Link not known: ") + describeUrlForLog(url));
        if (onUnknownLink)
            onUnknownLink(url);
        return;
    case Route::file:
        return;
    }
}
