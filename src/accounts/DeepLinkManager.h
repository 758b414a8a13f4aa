#pragma once

#include <QObject>
#include <QPointer>
#include <QUrl>

class AppDelegate;

// Routes sign-in URLs that come back to the application.
class DeepLinkManager : public QObject
{
    Q_OBJECT
public:
    explicit DeepLinkManager(QObject *parent = nullptr);
    QPointer<AppDelegate> appDelegate;

    // True when the scheme is the application's own or one of the sign-in redirect schemes.
    static bool isAcceptedScheme(const QString &scheme);
    void handleDeepLink(const QUrl &url);
};
