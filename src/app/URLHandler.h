#pragma once

#include <QList>
#include <QObject>
#include <QUrl>
#include <functional>

// Receives the URLs opened from outside (arguments of a launch or handed over by a later one):
// documents, which are opened, and links of the application's scheme, of which sign-in results
// go on unchanged to the sign-in code. Any other link is said not to be known.
class URLHandler : public QObject
{
    Q_OBJECT
public:
    explicit URLHandler(QObject *parent = nullptr);

    std::function<void(const QUrl &)> onFileURL;
    // A sign-in result (hosts "oauth2redirect" and "auth").
    std::function<void(const QUrl &)> onSignInURL;
    std::function<void()> onActivateApp;
    std::function<void()> onCloseExtraWindows;
    // A link of a scheme the application does not take (only its scheme is handed on).
    std::function<void(const QString &scheme)> onUnsupportedScheme;
    // A link of the application's own schemes that names nothing it knows.
    std::function<void(const QUrl &)> onUnknownLink;
    // Which schemes are the application's own and its sign-in redirects; the sign-in code's
    // list unless set.
    std::function<bool(const QString &scheme)> isAcceptedScheme;

    enum class Route { file, signIn, activateOnly, unsupportedScheme };
    Route routeFor(const QUrl &url) const;

    // The first URL of the list is handled; the others are ignored.
    void handleIncomingURL(const QList<QUrl> &urls);
    void routeURL(const QUrl &url);
};
