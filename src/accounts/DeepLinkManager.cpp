#include "accounts/DeepLinkManager.h"

#include "DeploymentSettings.h"
#include "app/AppDelegate.h"
#include "app/ConsoleLog.h"
#include "app/SafeLog.h"

namespace {
const QString kCategory = QStringLiteral("DeepLinkManager");

QString schemeOf(const char *redirectUri)
{
    return QUrl(QString::fromUtf8(redirectUri)).scheme();
}
} // namespace

DeepLinkManager::DeepLinkManager(QObject *parent) : QObject(parent) {}

bool DeepLinkManager::isAcceptedScheme(const QString &scheme)
{
    return scheme == QLatin1String(Deployment::appScheme)
           || scheme == schemeOf(Deployment::googleRedirectUri)
           || scheme == schemeOf(Deployment::microsoftRedirectUri);
}

void DeepLinkManager::handleDeepLink(const QUrl &url)
{
    consoleLog(QStringLiteral("🔗 DeepLinkManager received URL: ") + describeUrlForLog(url), kCategory);
    if (!appDelegate)
        return;
    appDelegate->bringAppToFront();
    appDelegate->closeExtraWindows();
    if (!isAcceptedScheme(url.scheme())) {
        consoleLog(QStringLiteral("⚠️ URL scheme is not supported: ")
                       + (url.scheme().isEmpty() ? QStringLiteral("nil") : url.scheme()),
                   kCategory);
        return;
    }
    // Sign-in completions arrive with the accounts subsystem.
}
