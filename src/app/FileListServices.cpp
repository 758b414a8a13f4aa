#include "app/FileListServices.h"

#include "app/AppDelegate.h"
#include "app/AppState.h"
#include "documents/CurrentFileKeeper.h"
#include "app/FileMenuActionsManager.h"
#include "documents/FileModificationTracker.h"
#include "documents/FileOperationsManager.h"
#include "documents/RecentFilesManager.h"

FileListServices::FileListServices(AppDelegate *delegate, QObject *parent) : FileListHost(parent), m_delegate(delegate)
{
    if (!delegate)
        return;
    connect(delegate, &AppDelegate::virtualFoldersChanged, this, &FileListHost::virtualFoldersChanged);
    connect(delegate, &AppDelegate::currentFilePathChanged, this, &FileListHost::currentFilePathChanged);
    connect(delegate, &AppDelegate::recentFilesChanged, this, &FileListHost::recentFilesChanged);
    connect(delegate, &AppDelegate::modifiedFilesChanged, this, &FileListHost::modifiedFilesChanged);
}

VirtualFolderManager *FileListServices::virtualFolderManager() const
{
    return m_delegate ? m_delegate->virtualFolderManager() : nullptr;
}

QList<VirtualFolder> FileListServices::virtualFolders() const
{
    return m_delegate ? m_delegate->virtualFolders() : QList<VirtualFolder>();
}

void FileListServices::publishVirtualFolders()
{
    if (m_delegate)
        m_delegate->publishVirtualFolders();
}

QStringList FileListServices::allVirtualFolderFilePaths() const
{
    return m_delegate ? m_delegate->allVirtualFolderFilePaths() : QStringList();
}

void FileListServices::removeVirtualFolder(const QUuid &folderId)
{
    if (m_delegate)
        m_delegate->removeVirtualFolder(folderId);
}

QStringList FileListServices::recentFiles() const
{
    return m_delegate ? m_delegate->recentFiles() : QStringList();
}

void FileListServices::setRecentFiles(const QStringList &files)
{
    if (m_delegate)
        m_delegate->setRecentFiles(files);
}

void FileListServices::saveRecentFiles()
{
    if (m_delegate)
        m_delegate->saveRecentFiles();
}

void FileListServices::reloadRecentFiles()
{
    if (!m_delegate)
        return;
    m_delegate->recentFilesManager()->loadRecentFiles();
    m_delegate->setRecentFiles(m_delegate->recentFilesManager()->recentFiles());
}

void FileListServices::moveRecentFileToFront(const QString &path)
{
    if (!m_delegate)
        return;
    m_delegate->recentFilesManager()->moveRecentFileToFront(path);
    m_delegate->setRecentFiles(m_delegate->recentFilesManager()->recentFiles());
}

void FileListServices::addToRecentFiles(const QString &path, const QUrl &url)
{
    if (m_delegate)
        m_delegate->addToRecentFiles(path, url);
}

std::optional<QString> FileListServices::currentFilePath() const
{
    return m_delegate ? m_delegate->currentFilePath() : std::nullopt;
}

bool FileListServices::hasEditorPage() const
{
    return m_delegate && m_delegate->sidebarWebView();
}

bool FileListServices::openDocumentAtPath(const QString &path)
{
    return m_delegate && m_delegate->openDocumentAtPath(path);
}

bool FileListServices::isGoneWithUnsavedText(const QString &path) const
{
    return m_delegate && m_delegate->isGoneWithUnsavedText(path);
}

QSet<QString> FileListServices::modifiedFiles() const
{
    return m_delegate ? m_delegate->modifiedFiles() : QSet<QString>();
}

void FileListServices::markFileUnmodified(const QString &path)
{
    if (m_delegate)
        m_delegate->markFileUnmodified(path);
}

void FileListServices::rowClosedWhileOpen(const QString &path)
{
    if (m_delegate)
        m_delegate->keepRowForLateEdits(path);
}

bool FileListServices::settleEditorKeys()
{
    return !m_delegate || m_delegate->settleEditorKeys();
}

bool FileListServices::holdsOnlyWrittenText(const QString &path) const
{
    return !m_delegate || m_delegate->currentFileKeeper()->holdsOnlyWrittenText(path);
}

std::optional<QString> FileListServices::latestEditorText(const QString &path) const
{
    return m_delegate ? m_delegate->latestEditorText(path) : std::nullopt;
}

void FileListServices::clearRecoveryContent(const QString &path)
{
    if (m_delegate)
        m_delegate->fileModificationTracker()->clearRecoveryContent(path);
}

void FileListServices::newDocument(const std::optional<QUuid> &folderId)
{
    if (m_delegate)
        m_delegate->fileMenuActionsManager()->newDocument(folderId);
}

void FileListServices::saveCurrentFile()
{
    if (m_delegate)
        m_delegate->saveCurrentFile();
}

void FileListServices::saveCurrentFileAs()
{
    if (m_delegate)
        m_delegate->saveCurrentFileAs();
}

void FileListServices::exportCurrentFile(const QString &format)
{
    if (m_delegate)
        m_delegate->exportCurrentFile(format);
}

void FileListServices::writeContentToFile(const std::optional<QString> &text, const QString &path,
                                          std::function<void(bool)> done)
{
    if (m_delegate)
        m_delegate->fileOperationsManager()->writeContentToFile(text, path, std::move(done));
}

void FileListServices::showNotice(const QString &message)
{
    if (m_delegate)
        m_delegate->showNotice(message);
}

void FileListServices::reportFailure(const QString &message)
{
    if (m_delegate)
        m_delegate->reportFailure(message);
}

bool FileListServices::initialFileListLoadComplete() const
{
    return AppState::initialFileListLoadComplete;
}
