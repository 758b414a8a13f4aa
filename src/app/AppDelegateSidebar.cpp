// The delegate's share of the sidebar: the published folder tree and the operations on it.

#include "app/AppDelegate.h"
#include "platform/ConsoleLog.h"
#include "app/MenuManager.h"
#include "documents/FileDisplayName.h"
#include "documents/FileModificationTracker.h"
#include "documents/RecentFilesManager.h"
#include "documents/RecoveryFileManager.h"
#include "platform/Preferences.h"
#include "platform/WebView.h"
#include "sidebar/VirtualFolderManager.h"

#include <QFileInfo>
#include <memory>
#include <utility>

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
    addFilesToSidebar({path});
}

void AppDelegate::addFilesToSidebar(const QStringList &paths)
{
    QStringList recent = m_recentFiles;
    bool recentChanged = false;
    m_virtualFolderManager->addFiles(paths, recent, [&recentChanged]() { recentChanged = true; });
    setRecentFiles(recent);
    if (recentChanged)
        saveRecentFiles();
    publishVirtualFolders();
}

void AppDelegate::keepRowInSidebar(const QStringList &paths)
{
    QStringList untouched = m_recentFiles;
    for (const QString &path : paths)
        m_virtualFolderManager->addFile(path, untouched, [](const QString &) {}, {});
    publishVirtualFolders();
}

void AppDelegate::listOpenedFile(const QString &path)
{
    // A listed file keeps its rows where they are; the list is not rebuilt under the click that
    // opened it.
    if (m_virtualFolderManager->folderIdContainingFile(path))
        return;
    keepRowInSidebar({path});
}

void AppDelegate::keepRowForLateEdits(const QString &path)
{
    m_rowsGoneWithFolder.insert(path);
}

void AppDelegate::keepRowsOfLateEdits()
{
    if (m_rowsGoneWithFolder.isEmpty())
        return;
    const QSet<QString> modified = modifiedFiles();
    QStringList back;
    for (auto it = m_rowsGoneWithFolder.begin(); it != m_rowsGoneWithFolder.end();) {
        if (modified.contains(*it)) {
            back << *it;
            it = m_rowsGoneWithFolder.erase(it);
        } else {
            ++it;
        }
    }
    const QStringList listed = m_virtualFolderManager->allFilePaths();
    back.removeIf([&listed](const QString &path) { return listed.contains(path); });
    if (!back.isEmpty())
        keepRowInSidebar(back);
}

void AppDelegate::keepFilesWithUnsavedTextReachable()
{
    // However many there are, none is left reachable only by opening that exact file again:
    // the recent files hold ten, the sidebar's rows have no limit. A file moved or deleted since
    // its copy was written gets its row and mark too; it opens with that text, and Save asks
    // where to keep it.
    const QSet<QString> modified = FileModificationTracker::sharedModifiedFiles();
    const QMap<QString, QString> copies = RecoveryFileManager::recoveryFileMap();
    QStringList kept;
    QSet<QString> gone;
    for (auto it = copies.cbegin(); it != copies.cend(); ++it) {
        if (!RecoveryFileManager::hasRecoveryCopy(it.key()))
            continue;
        const QFileInfo file(it.key());
        if (!file.exists() && !file.isSymLink()) {
            gone.insert(it.key());
            markFileModified(it.key());
            kept << it.key();
        } else if (modified.contains(it.key()) && file.isFile()) {
            kept << it.key();
        }
    }
    // A review restored for a file deleted while the application was closed is unsaved text
    // of that file too.
    for (const QString &path : pendingProposalPaths()) {
        const QFileInfo file(path);
        if (!kept.contains(path) && !file.exists() && !file.isSymLink()) {
            gone.insert(path);
            kept << path;
        }
    }
    if (kept.isEmpty())
        return;
    keepRowInSidebar(kept);
    const auto noticeFor = [gone](const QStringList &files) {
        QStringList names;
        for (const QString &path : files)
            names << QStringLiteral("“") + FileDisplayName::of(path, files) + QStringLiteral("”")
                         + (gone.contains(path) ? QStringLiteral(" (no longer on disk; Save asks where to keep it)") : QString());
        const QString list = names.join(QStringLiteral(", "));
        return files.size() == 1
                   ? QStringLiteral("Unsaved changes from the last session are kept for %1; it is marked in the file list.").arg(list)
                   : QStringLiteral("Unsaved changes from the last session are kept for %1 files, marked in the file list: %2.")
                         .arg(files.size())
                         .arg(list);
    };
    auto shown = std::make_shared<QString>(noticeFor(kept));
    m_keptTextNoticeNames = kept;
    showLastingNotice(*shown);
    // A file saved since (or its changes undone) is no longer named; once none is left the
    // notice no longer holds.
    disconnect(m_keptTextNoticeWatch);
    m_keptTextNoticeWatch = connect(this, &AppDelegate::modifiedFilesChanged, this, [this, kept, noticeFor, shown]() {
        const QSet<QString> modified = modifiedFiles();
        QStringList left;
        for (const QString &path : kept)
            if (modified.contains(path))
                left << path;
        m_keptTextNoticeNames = left;
        if (left.isEmpty()) {
            disconnect(m_keptTextNoticeWatch);
            emit noticeWithdrawn(*shown);
            return;
        }
        const QString now = noticeFor(left);
        if (now != *shown)
            emit noticeRevised(std::exchange(*shown, now), now);
    });
}

void AppDelegate::removeVirtualFolder(const QUuid &folderId)
{
    // Keys typed into the current file before the removal mark it modified first.
    settleEditorKeys();
    QStringList inside;
    bool currentInside = false;
    m_virtualFolderManager->deleteFolder(
        folderId, currentFilePath(), [&inside](const QString &path) { inside.append(path); },
        [&currentInside]() { currentInside = true; });
    // Unsaved edits are never dropped: a modified file keeps its mark and recovery copy, and a row
    // at root level, so it stays in reach. Others lose their leftovers once listed nowhere any more.
    const QStringList remaining = m_virtualFolderManager->allFilePaths();
    const QSet<QString> modified = modifiedFiles();
    for (const QString &path : std::as_const(inside)) {
        if (remaining.contains(path))
            continue;
        if (modified.contains(path)) {
            keepRowInSidebar({path});
            continue;
        }
        // An edit still on its way (the editor did not answer in time) brings the row back.
        m_rowsGoneWithFolder.insert(path);
        if (m_recentFiles.contains(path))
            continue;
        m_fileModificationTracker->markFileUnmodified(path);
        RecoveryFileManager::deleteRecoveryFile(path);
    }
    // The file shown stays shown while a row lists it (elsewhere in the tree, or the row its
    // unsaved text keeps at the top level); otherwise it stops being current, its unsaved text
    // kept in its recovery copy first.
    if (currentInside) {
        const std::optional<QString> current = currentFilePath();
        if (!current || !m_virtualFolderManager->allFilePaths().contains(*current))
            currentFileKeeper()->closeCurrentFile();
    }
    publishVirtualFolders();
}

std::optional<QString> AppDelegate::takePreferencesLoadProblem()
{
    const auto kept = Preferences::standard().unreadableFileKeptAside();
    if (!kept || m_preferencesProblemTold)
        return std::nullopt;
    m_preferencesProblemTold = true;
    const QString lost = QStringLiteral("the window layout, the sidebar's folders and the diagram styles are back to "
                                        "their defaults");
    if (kept->location.isEmpty())
        return QStringLiteral("The settings in %1 could not be read (%2), and %3. No copy of the file could be kept, so it "
                              "is left untouched: changes to the settings hold until the application quits.")
            .arg(Preferences::standard().filePath(), kept->reason, lost);
    return QStringLiteral("The settings could not be read (%1). The file was kept as %2, and %3.")
        .arg(kept->reason, kept->location, lost);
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
