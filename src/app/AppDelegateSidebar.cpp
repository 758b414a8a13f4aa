// The delegate's share of the sidebar: the published folder tree and the operations on it.

#include "app/AppDelegate.h"
#include "platform/ConsoleLog.h"
#include "app/MenuManager.h"
#include "documents/RecentFilesManager.h"
#include "documents/RecoveryFileManager.h"
#include "platform/WebView.h"
#include "sidebar/VirtualFolderManager.h"

void AppDelegate::publishVirtualFolders()
{
    setVirtualFolders(m_virtualFolderManager->virtualFolders);
}

QStringList AppDelegate::allVirtualFolderFilePaths() const
{
    return m_virtualFolderManager->allFilePaths();
}

void AppDelegate::saveRecentFiles()
{
    m_recentFilesManager->replaceAndSave(m_recentFiles);
    m_menuManager->refreshOpenRecentMenu();
}

void AppDelegate::addFileToSidebar(const QString &path)
{
    QStringList recent = m_recentFiles;
    QPointer<AppDelegate> self(this);
    m_virtualFolderManager->addFile(path, recent, [](const QString &) {}, [self, &recent]() {
        if (!self)
            return;
        self->setRecentFiles(recent);
        self->saveRecentFiles();
    });
    setRecentFiles(recent);
    publishVirtualFolders();
}

void AppDelegate::removeVirtualFolder(const QUuid &folderId)
{
    QStringList inside;
    QPointer<AppDelegate> self(this);
    m_virtualFolderManager->deleteFolder(
        folderId, currentFilePath(), [&inside](const QString &path) { inside.append(path); },
        [self]() {
            if (!self)
                return;
            // The file stops being current: its unsaved text is kept in its recovery copy first.
            self->currentFileKeeper()->closeCurrentFile();
        });
    // Unsaved edits are never dropped: a modified file keeps its mark and recovery copy, so opening
    // it again brings them back. Others lose their leftovers once listed nowhere any more.
    const QStringList remaining = m_virtualFolderManager->allFilePaths();
    const QSet<QString> modified = modifiedFiles();
    for (const QString &path : std::as_const(inside)) {
        if (remaining.contains(path) || m_recentFiles.contains(path) || modified.contains(path))
            continue;
        m_fileModificationTracker->markFileUnmodified(path);
        RecoveryFileManager::deleteRecoveryFile(path);
    }
    publishVirtualFolders();
}

std::optional<QString> AppDelegate::virtualFolderLoadProblem() const
{
    const auto kept = m_virtualFolderManager->unreadableTreeKeptAt();
    if (!kept)
        return std::nullopt;
    QString reason = kept->reason;
    while (reason.endsWith(QLatin1Char('.')))
        reason.chop(1);
    return QStringLiteral("The sidebar's folders could not be read (%1). They were kept at %2, and the sidebar "
                          "starts empty.")
        .arg(reason, kept->location);
}
