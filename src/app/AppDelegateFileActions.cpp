// The delegate's file commands: new, open, save, save as and export.

#include "app/AppDelegate.h"
#include "app/ConsoleLog.h"
#include "documents/FileModificationTracker.h"
#include "documents/FileOperationsManager.h"
#include "documents/FilePathResolver.h"
#include "documents/MSDDocument.h"
#include "documents/RecentFilesManager.h"
#include "documents/SavePanelHelper.h"
#include "platform/NotificationCenter.h"
#include "webbridge/LocalHTMLWebView.h"

#include <QFileInfo>

void AppDelegate::newDocument()
{
    newFromTemplate(FileOperationsManager::newDocumentText, FileOperationsManager::defaultFileName);
}

void AppDelegate::newFromTemplate(const QString &text, const QString &fileName)
{
    m_recentFilesManager->loadRecentFiles();
    setRecentFiles(m_recentFilesManager->recentFiles());
    QPointer<AppDelegate> self(this);
    m_fileOperationsManager->createNewFileFromTemplate(text, fileName, [self](const QString &path, const QString &) {
        if (!self)
            return;
        self->setCurrentDocument(nullptr);
        self->setCurrentFilePath(path);
        self->markFileUnmodified(path);
        self->addToRecentFiles(path, QUrl::fromLocalFile(path));
        // The new file's text becomes its original, so edits are compared against it.
        self->showCurrentFileInEditor();
    });
}

void AppDelegate::openFile()
{
    QPointer<AppDelegate> self(this);
    m_fileOperationsManager->showOpenPanel([self](const QString &path) {
        if (self)
            self->openRecentDocument(QUrl::fromLocalFile(path));
    });
}

void AppDelegate::openRecentDocument(const QUrl &url)
{
    const QString path = QFileInfo(url.toLocalFile()).absoluteFilePath();
    auto *document = new MSDDocument(this);
    MSDDocument::Error error;
    if (!document->readFromFile(path, &error)) {
        consoleLog(QStringLiteral("❌ Error opening document: ") + error.message);
        delete document;
        openFileAtURL(url);
        return;
    }
    document->setSidebarWebView(m_sidebarWebView);
    if (MSDDocument *previous = m_currentDocument)
        previous->deleteLater();
    setCurrentDocument(document);
    setCurrentFilePath(path);
    if (!m_recentFiles.contains(path))
        addToRecentFiles(path, url);
    NotificationCenter::defaultCenter().post(QStringLiteral("SelectFile"), path);
    consoleLog(QStringLiteral("✅ File opened: ") + path);
    showCurrentFileInEditor();
}

void AppDelegate::openFileAtURL(const QUrl &url)
{
    if (!m_fileOperationsManager->sidebarWebView)
        return;
    const QString path = QFileInfo(url.toLocalFile()).absoluteFilePath();
    FilePathResolver::shared().saveBookmark(path, path);
    const bool readable = FilePathResolver::shared().withSecurityScopedAccess<bool>(
        path, [](const QString &location) { return QFileInfo(location).isReadable(); });
    if (!readable) {
        consoleLog(QStringLiteral("Error reading file: ") + path);
        return;
    }
    setCurrentFilePath(path);
    addToRecentFiles(path, url);
    NotificationCenter::defaultCenter().post(QStringLiteral("SelectFile"), path);
    showCurrentFileInEditor();
}

void AppDelegate::showCurrentFileInEditor()
{
    // The bridge's answer to the editor page's own request chooses between a recovery copy, a
    // pending change and the file, so nothing unsaved is hidden by an opening.
    if (auto *editor = qobject_cast<LocalHTMLWebView *>(m_sidebarWebView.data()))
        editor->coordinator()->handleGetCurrentFileMessage();
}

void AppDelegate::saveCurrentFile()
{
    if (!m_currentFilePath) {
        // Nothing to save to yet: ask where, as Save As does.
        saveCurrentFileAs();
        return;
    }
    QPointer<AppDelegate> self(this);
    m_fileOperationsManager->saveCurrentFile(m_currentFilePath, m_currentDocument, [self](bool ok) {
        if (self)
            self->handleSaveCompletion(ok);
    });
}

void AppDelegate::saveCurrentFileAs()
{
    QPointer<AppDelegate> self(this);
    m_fileOperationsManager->saveFileAs(m_currentFilePath, [self](const std::optional<QString> &path) {
        if (self)
            self->handleSaveAsCompletion(path);
    });
}

void AppDelegate::handleSaveCompletion(bool success)
{
    if (!success || !m_currentFilePath)
        return;
    markFileUnmodified(*m_currentFilePath);
    m_fileModificationTracker->clearRecoveryContent(*m_currentFilePath);
    m_debounceTimer.stop();
}

void AppDelegate::handleSaveAsCompletion(const std::optional<QString> &newPath)
{
    if (!newPath)
        return;
    if (m_currentFilePath) {
        markFileUnmodified(*m_currentFilePath);
        m_fileModificationTracker->clearRecoveryContent(*m_currentFilePath);
    }
    if (MSDDocument *previous = m_currentDocument)
        previous->deleteLater();
    setCurrentDocument(nullptr);
    setCurrentFilePath(*newPath);
    markFileUnmodified(*newPath);
    m_fileModificationTracker->clearRecoveryContent(*newPath);
    m_debounceTimer.stop();
    addToRecentFiles(*newPath);
}

void AppDelegate::exportCurrentFile(const QString &format)
{
    QPointer<AppDelegate> self(this);
    m_fileOperationsManager->exportFile(
        format, m_currentFilePath,
        [self, format](const QString &content, const QString &extension, bool isBase64, const QString &defaultName) {
            SavePanelHelper::showSavePanel(
                SavePanelHelper::makeExportConfig(extension, defaultName),
                [self, format, content, isBase64](std::optional<QString> path) {
                    if (!path || !self)
                        return; // cancelled: no notice
                    QString error;
                    if (FileOperationsManager::writeExportedContent(*path, isBase64, content, &error))
                        self->setShowExportSuccessToast(true);
                    else
                        self->setShowExportErrorToast(true, QStringLiteral("Export failed: ") + error);
                });
        });
}
