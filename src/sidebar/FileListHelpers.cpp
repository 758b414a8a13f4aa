/*
 * Routes the sidebar's requests to open a file into the host, and asks the user to pick a file
 * when it must be reached through an open panel. Opening is dropped with a log line when there is
 * no host or the host has no editor page. The access request shows the panel and answers later
 * through one of two callbacks, provided the context object still exists by then.
 */
#include "sidebar/FileListHelpers.h"

#include "documents/FilePathResolver.h"
#include "documents/OpenPanelHelper.h"
#include "platform/ConsoleLog.h"
#include "sidebar/FileListHost.h"

#include <QFileInfo>
#include <QPointer>

namespace FileListHelpers {

void openFromSidebar(FileListHost *host, const QString &path)
{
    if (!host)
        return;
    // Without an editor page the file has nowhere to be shown, so the request is logged and
    // dropped. openDocumentAtPath is never called, and its result is not checked here either.
    if (!host->hasEditorPage()) {
        consoleLog(QStringLiteral("❌ Sidebar webview not available"));
        return;
    }
    host->openDocumentAtPath(path);
}

void openFileDirectly(FileListHost *host, const QString &path)
{
    consoleLog(QStringLiteral("📝 FILE_TRACKING: FileListHelpers.openFileDirectly called for '") + path
               + QLatin1Char('\''));
    openFromSidebar(host, path);
}

void requestFileAccess(const QString &path, QObject *context, std::function<void(const QString &)> granted,
                       std::function<void()> refused)
{
    // The guard becomes null once the context is destroyed; the panel's answer then runs neither
    // callback.
    QPointer<QObject> guard(context);
    OpenPanelHelper::showOpenPanel(OpenPanelHelper::accessRequestConfig(path),
                                   [guard, granted, refused](std::optional<QString> chosen) {
                                       if (!guard)
                                           return;
                                       if (!chosen) {
                                           refused();
                                           return;
                                       }
                                       // The picked path is passed as both arguments, whether or
                                       // not it matches the path that was asked for.
                                       FilePathResolver::shared().saveBookmark(*chosen, *chosen);
                                       granted(*chosen);
                                   });
}

} // namespace FileListHelpers
