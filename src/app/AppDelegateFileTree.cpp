// The delegate's view of the virtual folder tree, and renaming a file listed in it.

#include "app/AppDelegate.h"
#include "platform/OutsideText.h"
#include "documents/ChosenFiles.h"
#include "documents/FileDiskState.h"
#include "platform/ConsoleLog.h"
#include "platform/FileIdentity.h"
#include "documents/FilePathResolver.h"
#include "documents/RecentFilesManager.h"
#include "documents/RecoveryFileManager.h"
#include "documents/TextFileForm.h"
#include "platform/NotificationCenter.h"
#include "sidebar/VirtualFolderManager.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace {

bool replaceInTree(QList<FileTreeItem> &items, const QString &from, const QString &to)
{
    bool replaced = false;
    for (FileTreeItem &item : items) {
        if (item.isFile() && item.path() == from) {
            item = FileTreeItem::file(to);
            replaced = true;
        } else if (item.isFolder()) {
            replaced = replaceInTree(item.folderRef().children, from, to) || replaced;
        }
    }
    return replaced;
}

} // namespace

std::optional<QString> AppDelegate::renameFile(const QString &path, const QString &newBaseName)
{
    const QFileInfo old(path);
    const QString base = newBaseName.trimmed();
    // A name holding a character that shows nothing would look like another name in the list.
    if (base.isEmpty() || base.contains(QLatin1Char('/')) || base == QLatin1String(".") || base == QLatin1String("..")
        || OutsideText::firstShowingNothing(base)) {
        reportFailure(QStringLiteral("Cannot Rename File: '") + newBaseName + QStringLiteral("' is not a file name."));
        return std::nullopt;
    }
    const QString extension = old.suffix();
    const QString newName = extension.isEmpty() ? base : base + QLatin1Char('.') + extension;
    const QString newPath = old.absoluteDir().filePath(newName);
    if (newPath == old.absoluteFilePath())
        return newPath;
    if (QFileInfo::exists(newPath) || QFileInfo(newPath).isSymLink()) {
        consoleLog(QStringLiteral("⚠️ File with name '") + newName + QStringLiteral("' already exists at ") + newPath);
        reportFailure(QStringLiteral("Cannot Rename File: A file with the name '") + newName
                      + QStringLiteral("' already exists in this location."));
        return std::nullopt;
    }
    // The current file's latest edits go to its recovery copy first, so they move with it.
    if (currentFilePath() == path)
        writeRecoveryCopyNow();

    FilePathResolver &bookmarks = FilePathResolver::shared();
    const bool hadBookmark = bookmarks.fileBookmarks().contains(path);
    // Whether what is renamed is the file the user chose there (not where a link another
    // program put there leads).
    const std::optional<FileIdentity> renamed = FileIdentity::of(path);
    const bool chosen = renamed && ChosenFiles::isChosen(path, *renamed);
    const bool moved = bookmarks.withSecurityScopedAccess<bool>(path, [&](const QString &) {
        QFile file(path);
        if (file.rename(newPath))
            return true;
        consoleLog(QStringLiteral("❌ Error renaming file: ") + file.errorString());
        reportFailure(QStringLiteral("Rename Failed: Could not rename file '") + old.fileName() + QStringLiteral("': ")
                      + file.errorString());
        return false;
    });
    if (!moved)
        return std::nullopt;

    if (hadBookmark) {
        QMap<QString, QByteArray> map = bookmarks.fileBookmarks();
        const std::optional<Bookmark> before = Bookmark::fromData(map.take(path));
        bookmarks.loadBookmarks(map);
        // The new name keeps the file chosen: where a link another program put in its place
        // leads never becomes the choice under the new name either.
        if (chosen)
            bookmarks.saveBookmark(newPath, newPath); // stores the whole map
        else if (before)
            bookmarks.keepBookmark(newPath, Bookmark{QDir::cleanPath(newPath), before->device, before->inode,
                                                     before->leadsTo.isEmpty() ? before->path : before->leadsTo});
    }

    if (const qsizetype index = m_recentFiles.indexOf(path); index >= 0) {
        QStringList recent = m_recentFiles;
        recent[index] = newPath;
        setRecentFiles(recent);
        m_recentFilesManager->replaceAndSave(recent);
    }

    bool inTree = false;
    for (VirtualFolder &folder : m_virtualFolderManager->virtualFolders)
        inTree = replaceInTree(folder.children, path, newPath) || inTree;
    if (inTree) {
        m_virtualFolderManager->saveVirtualFolders();
        setVirtualFolders(m_virtualFolderManager->virtualFolders);
    }

    // What was last read or written of it is still what is there.
    KnownDiskStates::rename(path, newPath);
    KnownTextForms::rename(path, newPath);
    // Unsaved work follows the file: its recovery copy, stored texts, pending change and mark.
    if (const std::optional<QString> copy = RecoveryFileManager::readRecoveryText(path)) {
        // The old copy goes only once the new one is written; a failure is told in the window.
        if (m_currentFile->keepTextForRecovery(newPath, *copy))
            RecoveryFileManager::deleteRecoveryFile(path);
    }
    FileModificationTracker::ContentStorage storage = FileModificationTracker::sharedContentStorage();
    if (storage.contains(path)) {
        storage.insert(newPath, storage.take(path));
        setFileContentStorage(storage);
    }
    m_currentFile->moveLatestText(path, newPath);
    FileModificationTracker::History history = fileModificationHistory();
    if (history.contains(path)) {
        history.insert(newPath, history.take(path));
        setFileModificationHistory(history);
    }
    QSet<QString> modified = modifiedFiles();
    if (modified.remove(path)) {
        modified.insert(newPath);
        setModifiedFiles(modified);
    }

    m_currentFile->currentFileRenamed(path, newPath);

    NotificationCenter::defaultCenter().post(recentFilesDidChange);
    consoleLog(QStringLiteral("✅ File renamed from '") + path + QStringLiteral("' to '") + newPath + QLatin1Char('\''));
    return newPath;
}
