// The file list's actions: refreshing, removing files, folders from the dialogs, drops, and the
// actions of file rows and folder rows.

#include "sidebar/FileListView.h"

#include "cloud/CloudSyncManager.h"
#include "documents/FileModificationTracker.h"
#include "documents/RecoveryFileManager.h"
#include "platform/AtomicFile.h"
#include "platform/ConsoleLog.h"
#include "sidebar/FileListHost.h"
#include "sidebar/VirtualFolderManager.h"

#include <QFile>
#include <QMessageBox>
#include <QPushButton>

namespace {

const QString removeFolderMessage =
    QStringLiteral("The folder will be removed from the sidebar; its files remain on disk. Files with unsaved changes "
                   "keep them, and stay in the sidebar: where another folder lists them, or else at its top level.");

// Blanks and tabs at both ends go; line breaks stay.
QString trimBlanks(const QString &text)
{
    auto blank = [](QChar c) { return c == QLatin1Char('\t') || c.category() == QChar::Separator_Space; };
    qsizetype start = 0, end = text.size();
    while (start < end && blank(text.at(start)))
        ++start;
    while (end > start && blank(text.at(end - 1)))
        --end;
    return text.mid(start, end - start);
}

} // namespace

void FileListView::refreshFileList()
{
    FileListHost *d = m_host;
    if (!d)
        return;
    d->reloadRecentFiles();
    d->virtualFolderManager()->loadVirtualFolders(d->recentFiles());
    d->publishVirtualFolders();
    setFileList(d->recentFiles());
    if (const auto current = d->currentFilePath())
        setSelectedFilePath(*current);
}

void FileListView::reportFileListLoaded()
{
    if (m_host && m_host->initialFileListLoadComplete())
        consoleLog(QStringLiteral("✅ File list loaded: ") + QString::number(m_fileList.size())
                   + QStringLiteral(" files - isModified checks complete"));
    CloudSyncManager::shared().startSync();
}

void FileListView::removeFile(const QString &path, const std::optional<QUuid> &folder)
{
    FileListHost *d = m_host;
    if (!d)
        return;
    // Keys typed into the file before its row closes are its edits: taken in first, as removing
    // a folder does, so a file they leave unsaved keeps a row.
    const bool keysIn = d->settleEditorKeys();
    if (folder)
        d->virtualFolderManager()->removeFileFromFolder(path, *folder);
    else
        d->virtualFolderManager()->removeFile(path);
    d->publishVirtualFolders();
    const bool stillInTree = d->allVirtualFolderFilePaths().contains(path);
    QStringList recent = d->recentFiles();
    if (!stillInTree && recent.contains(path)) {
        recent.removeAll(path);
        d->setRecentFiles(recent);
        d->saveRecentFiles();
        consoleLog(QStringLiteral("📝 Removed root file '") + path + QStringLiteral("' from recentFiles"));
    }
    // Unsaved edits are never dropped by closing a row: a file that has them keeps them and a
    // row at the top level, as the files of a removed folder do, also the file open in the
    // editor. Others lose their leftovers once listed nowhere and not open in the editor.
    const bool stillListed = stillInTree || d->recentFiles().contains(path);
    if (!stillListed && d->modifiedFiles().contains(path)) {
        QStringList untouched = d->recentFiles();
        d->virtualFolderManager()->addFile(path, untouched, [](const QString &) {}, {});
        d->publishVirtualFolders();
        consoleLog(QStringLiteral("📝 Kept the row of '") + path + QStringLiteral("': its unsaved changes stay"));
    } else if (!stillListed && (d->currentFilePath() == path || !keysIn)) {
        // Its first unsaved edit (one still on its way) brings a row back.
        d->rowClosedWhileOpen(path);
    } else if (!stillListed) {
        d->markFileUnmodified(path);
        RecoveryFileManager::deleteRecoveryFile(path);
    }
    refreshFileList();
    if (m_selectedFilePath == path)
        setSelectedFilePath(std::nullopt);
}

void FileListView::createFolderFromDialog()
{
    const QString name = trimBlanks(m_newFolderName);
    if (name.isEmpty() || !m_host)
        return;
    m_host->virtualFolderManager()->createFolder(name, m_folderToCreateIn);
    publishTree();
    m_folderToCreateIn.reset();
}

void FileListView::confirmFolderRemoval(const QUuid &folderId)
{
    FileListHost *d = m_host;
    if (!d)
        return;
    if (d->virtualFolderManager()->filesInFolder(folderId).isEmpty()) {
        d->removeVirtualFolder(folderId);
        m_folderToDelete.reset();
        refreshFileList();
        return;
    }
    if (m_removeFolderDialog)
        m_removeFolderDialog->reject();
    auto *box = new QMessageBox(QMessageBox::Warning, QStringLiteral("Remove Folder?"),
                                removeFolderMessage,
                                QMessageBox::NoButton, window());
    box->setObjectName(QStringLiteral("removeFolderDialog"));
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setWindowModality(Qt::WindowModal);
    QPushButton *cancel = box->addButton(QStringLiteral("Cancel"), QMessageBox::RejectRole);
    QPushButton *remove = box->addButton(QStringLiteral("Remove Folder"), QMessageBox::AcceptRole);
    cancel->setObjectName(QStringLiteral("cancelButton"));
    remove->setObjectName(QStringLiteral("removeFolderButton"));
    box->setDefaultButton(cancel);
    connect(box, &QMessageBox::buttonClicked, this, [this, remove](QAbstractButton *button) {
        if (button == remove)
            removeFolderConfirmed();
        else
            m_folderToDelete.reset();
    });
    m_removeFolderDialog = box;
    box->open();
}

void FileListView::handleDrop(const DropItem &item, const QUuid &targetFolderId)
{
    handleDrop(QList<DropItem>{item}, targetFolderId);
}

void FileListView::handleDrop(const QList<DropItem> &items, const QUuid &targetFolderId)
{
    FileListHost *d = m_host;
    if (!d)
        return;
    VirtualFolderManager *manager = d->virtualFolderManager();
    bool changed = false;
    {
        // One write of the tree for the whole drop, however many rows or files it brings.
        const VirtualFolderManager::Batch batch(manager);
        QStringList recent = d->recentFiles();
        bool recentChanged = false;
        for (const DropItem &item : items) {
            if (item.kind == DropItem::Kind::folder) {
                if (item.folderId == targetFolderId)
                    continue;
                manager->moveFolder(item.folderId, targetFolderId);
                changed = true;
                continue;
            }
            // A dragged row leaves the folder it stood in, whatever other folders hold the same
            // file.
            if (item.fromFolder)
                manager->removeFileFromFolder(item.path, *item.fromFolder);
            else
                manager->removeFile(item.path);
            manager->moveFile(item.path, targetFolderId, recent, [](const QString &) {},
                              [&recentChanged]() { recentChanged = true; });
            changed = true;
        }
        if (changed)
            d->setRecentFiles(recent);
        if (recentChanged)
            d->saveRecentFiles();
    }
    if (!changed)
        return;
    publishTree();
    refreshFileList();
}

void FileListView::dropOnFileRow(const QUuid &rowFolder, const QString &droppedPath)
{
    FileListHost *d = m_host;
    if (!d)
        return;
    VirtualFolderManager *manager = d->virtualFolderManager();
    // The folder the row stands in, whatever other folders list the row's file; a file that
    // folder lists already keeps all its rows.
    const std::optional<QUuid> folder = manager->folderOfRow(rowFolder);
    if (!folder || manager->listsFileDirectly(*folder, droppedPath))
        return;
    manager->removeFile(droppedPath);
    publishTree();
    QStringList recent = d->recentFiles();
    QPointer<FileListHost> weak(d);
    manager->moveFile(droppedPath, *folder, recent, [](const QString &) {}, [weak, &recent]() {
        if (!weak)
            return;
        weak->setRecentFiles(recent);
        weak->saveRecentFiles();
    });
    d->setRecentFiles(recent);
    publishTree();
}

void FileListView::renameFolder(const QUuid &folderId, const QString &name)
{
    if (!m_host)
        return;
    m_host->virtualFolderManager()->renameFolder(folderId, name);
    publishTree();
}

void FileListView::setFolderExpanded(const QUuid &folderId, bool expanded)
{
    if (!m_host)
        return;
    m_host->virtualFolderManager()->setFolderExpanded(folderId, expanded);
    // Published on a later turn: the tree view is still inside its own expand or collapse.
    QPointer<FileListView> self(this);
    QMetaObject::invokeMethod(this, [self]() {
        if (self)
            self->publishTree();
    }, Qt::QueuedConnection);
}

void FileListView::createNewFile(const std::optional<QUuid> &folderId)
{
    if (!m_host)
        return;
    m_host->newDocument(folderId);
    refreshFileList();
}

void FileListView::saveRow(const QString &path)
{
    FileListHost *d = m_host;
    if (!d)
        return;
    if (d->currentFilePath() == path) {
        d->saveCurrentFile();
        return;
    }
    // Another file than the one in the editor: its own latest text is written, never the
    // editor's text.
    if (!d->modifiedFiles().contains(path))
        return;
    std::optional<QString> text = d->latestEditorText(path);
    if (!text)
        text = FileModificationTracker::getStoredContents(path).updated;
    if (!text)
        text = FileModificationTracker::getStoredContents(path).recovery;
    if (!text)
        text = RecoveryFileManager::readRecoveryText(path);
    if (!text)
        return;
    // The save road of every file: it asks before writing over a change made on disk by
    // another program, and a failure is told in the window.
    QPointer<FileListHost> weak(d);
    d->writeContentToFile(text, path, [weak, path](bool ok) {
        if (!ok || !weak || !weak->holdsOnlyWrittenText(path))
            return;
        weak->markFileUnmodified(path);
        weak->clearRecoveryContent(path);
    });
}

void FileListView::saveRowAs(const QString &path)
{
    FileListHost *d = m_host;
    if (!d)
        return;
    const std::optional<QString> noted = d->currentFilePath();
    if (noted != path || m_selectedFilePath != path)
        openFileDirectly(path);
    // Only a file that did become current is saved under a new name: the editor holds its text.
    if (d->currentFilePath() != path)
        return;
    d->saveCurrentFileAs();
}
