// The delegate's file commands: new, open, save, save as and export.

#include "app/AppDelegate.h"
#include "cloud/CloudSyncManager.h"
#include "platform/ConsoleLog.h"
#include "documents/FileModificationTracker.h"
#include "documents/FileOperationsManager.h"
#include "documents/FilePathResolver.h"
#include "documents/MSDDocument.h"
#include "documents/RecentFilesManager.h"
#include "documents/RecoveryFileManager.h"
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
        // Like every new file, it goes to the root level of the sidebar's tree.
        self->addFileToSidebar(QFileInfo(path).absoluteFilePath());
        self->openNewlyCreatedFile(path);
    });
}

void AppDelegate::openNewlyCreatedFile(const QString &path)
{
    // The file was just written with the new text: nothing kept for an earlier file of that
    // name may come back over it.
    const QString absolute = QFileInfo(path).absoluteFilePath();
    m_latestEditorText.remove(absolute);
    RecoveryFileManager::deleteRecoveryFile(absolute);
    clearContentStorage(absolute);
    markFileUnmodified(absolute);
    if (m_currentFilePath == absolute) {
        // Written over the current file: it is shown afresh.
        m_currentFilePath.reset();
        m_untitledText.reset();
    }
    openDocumentAtPath(absolute);
}

void AppDelegate::openFile()
{
    QPointer<AppDelegate> self(this);
    m_fileOperationsManager->showOpenPanel([self](const QString &path) {
        if (self)
            self->openDocumentAtPath(path);
    });
}

void AppDelegate::openRecentDocument(const QUrl &url)
{
    openDocumentAtPath(url.toLocalFile());
}

void AppDelegate::openFileAtURL(const QUrl &url)
{
    openDocumentAtPath(url.toLocalFile());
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
    if (!QFileInfo(*m_currentFilePath).exists() && !QFileInfo(*m_currentFilePath).isSymLink()) {
        // The file was moved or deleted: where its text goes now is the user's choice.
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
    // The dialog leaves the window usable: another document may be opened before it is answered
    // (a second launch handing a file over). That document's text is never written under the
    // name chosen for this one.
    const int session = m_editorSessions.current();
    const QString name = m_currentFilePath ? QFileInfo(*m_currentFilePath).fileName() : QStringLiteral("untitled");
    m_fileOperationsManager->saveFileAs(
        m_currentFilePath,
        [self](const std::optional<QString> &path) {
            if (self)
                self->handleSaveAsCompletion(path);
        },
        [self, session, name](const QString &chosen) {
            if (!self)
                return false;
            if (self->m_editorSessions.current() == session)
                return true;
            self->reportFailure(QStringLiteral("“") + name + QStringLiteral("” was not saved as “")
                                + QFileInfo(chosen).fileName()
                                + QStringLiteral("”: another document was opened while the dialog was open. Nothing "
                                                 "was written; its text is kept."));
            return false;
        });
}

void AppDelegate::handleSaveCompletion(bool success)
{
    if (!m_currentFilePath)
        return;
    if (!success) {
        // The file stays modified and its recovery copy holds the latest text.
        writeRecoveryCopyNow();
        return;
    }
    const QString path = *m_currentFilePath;
    // A proposal still in review keeps the file marked: the editor shows text that is not the
    // saved one.
    const FileModificationTracker::FileModificationRef proposal = lookupFileModification(path);
    if (!proposal || proposal->applied)
        markFileUnmodified(path);
    m_fileModificationTracker->clearRecoveryContent(path);
    m_debounceTimer.stop();
    CloudSyncManager::shared().uploadAfterSave(path);
}

void AppDelegate::handleSaveAsCompletion(const std::optional<QString> &newPath)
{
    if (!newPath) {
        if (isCurrentDocumentModified())
            writeRecoveryCopyNow();
        return;
    }
    if (m_currentFilePath && *m_currentFilePath != *newPath) {
        // The unsaved text went to the new file; the old file keeps what is on its disk.
        const QString old = *m_currentFilePath;
        markFileUnmodified(old);
        m_latestEditorText.remove(old);
        RecoveryFileManager::deleteRecoveryFile(old);
        clearContentStorage(old);
    } else if (!m_currentFilePath) {
        RecoveryFileManager::deleteUntitledCopy();
        m_untitledText.reset();
        emit untitledTextChanged();
    }
    m_latestEditorText.remove(*newPath);
    if (MSDDocument *previous = m_currentDocument)
        previous->deleteLater();
    setCurrentDocument(nullptr);
    setCurrentFilePath(*newPath);
    markFileUnmodified(*newPath);
    m_fileModificationTracker->clearRecoveryContent(*newPath);
    m_debounceTimer.stop();
    CloudSyncManager::shared().uploadAfterSave(*newPath);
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
