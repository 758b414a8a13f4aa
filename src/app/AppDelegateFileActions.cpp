// The delegate's file commands: new, open, save, save as and export.

#include "app/AppDelegate.h"
#include "cloud/CloudSyncManager.h"
#include "platform/ConsoleLog.h"
#include "documents/DiagramDocumentPath.h"
#include "documents/FileModificationTracker.h"
#include "documents/FileOperationsManager.h"
#include "documents/FilePathResolver.h"
#include "documents/MSDDocument.h"
#include "documents/RecentFilesManager.h"
#include "documents/RecoveryFileManager.h"
#include "documents/SavePanelHelper.h"
#include "platform/NotificationCenter.h"
#include "webbridge/LocalHTMLWebView.h"

#include "webbridge/EditorKeyLedger.h"
#include <QElapsedTimer>
#include <QFileInfo>
#include <QTimer>
#include <QScopeGuard>

namespace {

// Both paths name one file (the same path, or links to one file).
bool sameFile(const QString &path, const QString &other)
{
    const QFileInfo chosen(path), own(other);
    if (chosen.absoluteFilePath() == own.absoluteFilePath())
        return true;
    return chosen.exists() && own.exists() && chosen.canonicalFilePath() == own.canonicalFilePath();
}

} // namespace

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
    const std::optional<QString> current = currentFilePath();
    if (!current) {
        // Nothing to save to yet: ask where, as Save As does.
        saveCurrentFileAs();
        return;
    }
    if (!QFileInfo(*current).exists() && !QFileInfo(*current).isSymLink()) {
        // The file was moved or deleted: where its text goes now is the user's choice.
        saveCurrentFileAs();
        return;
    }
    if (refuseWhileEditorIsGone(QStringLiteral("saved"))) {
        emit currentFileSaveEnded(false);
        return;
    }
    // The keys typed before Save are in what it writes; a file handed over meanwhile opens once
    // the save has ended.
    std::shared_ptr<void> hold = m_currentFile->holdHandedOverFiles();
    settleEditorKeys();
    QPointer<AppDelegate> self(this);
    const QString path = *current;
    m_fileOperationsManager->saveCurrentFile(current, currentDocument(), [self, path, hold](bool ok) mutable {
        const auto release = qScopeGuard([&hold] { hold.reset(); });
        if (!self)
            return;
        // Another document opened before the save ended: the save was of the one it began for.
        if (self->currentFilePath() != path) {
            self->m_currentFile->fileLeftWasSaved(path, ok);
            emit self->currentFileSaveEnded(false);
            return;
        }
        self->handleSaveCompletion(ok);
    });
}

void AppDelegate::saveCurrentFileAs(std::function<void(bool saved)> ended)
{
    // The save carries the document it began for and acts on it alone. The dialog leaves the
    // window usable: another document may be opened before it is answered (nothing is written
    // then), and a file handed over waits until the save has ended, from before the keys typed
    // before Save As are taken in (they are in what it writes).
    if (refuseWhileEditorIsGone(QStringLiteral("saved"))) {
        emit currentFileSaveEnded(false);
        if (ended)
            ended(false);
        return;
    }
    auto hold = std::make_shared<std::shared_ptr<void>>(m_currentFile->holdHandedOverFiles());
    settleEditorKeys(true);
    QPointer<AppDelegate> self(this);
    const CurrentFileKeeper::Document begunFor = m_currentFile->shownDocument();
    const QString name = begunFor.path ? QFileInfo(*begunFor.path).fileName() : QStringLiteral("untitled");
    FileOperationsManager::SaveAsSteps steps;
    steps.completion = [self, begunFor, hold, ended](const std::optional<QString> &path, const QString &written,
                                                     const std::optional<QString> &shown) {
        if (self)
            self->handleSaveAsCompletion(
                begunFor, path ? std::optional<CurrentFileKeeper::SavedAs>({*path, written, shown}) : std::nullopt);
        hold->reset();
        if (self && ended)
            ended(path.has_value());
    };
    steps.mayWrite = [self, begunFor, name](const QString &chosen) {
        if (!self)
            return false;
        if (self->m_currentFile->isShown(begunFor))
            return true;
        self->reportFailure(QStringLiteral("“") + name + QStringLiteral("” was not saved as “")
                            + QFileInfo(chosen).fileName()
                            + QStringLiteral("”: another document was opened while the dialog was open. Nothing "
                                             "was written; its text is kept."));
        return false;
    };
    steps.stillShown = [self, begunFor]() { return self && self->m_currentFile->isShown(begunFor); };
    steps.ownTextUnderReview = [self, begunFor]() -> std::optional<QString> {
        if (!self)
            return std::nullopt;
        if (!begunFor.path)
            return self->untitledReviewedAgainst();
        const FileModificationTracker::FileModificationRef pending = self->lookupFileModification(*begunFor.path);
        return pending && !pending->applied ? std::optional<QString>(pending->before) : std::nullopt;
    };
    m_fileOperationsManager->saveFileAs(begunFor.path, std::move(steps));
}

void AppDelegate::handleSaveCompletion(bool success)
{
    // A failed save keeps the file modified with its recovery copy written. The save's upload
    // was started as it was written (FileOperationsManager::onFileSaved).
    m_currentFile->currentFileSaved(success);
    emit currentFileSaveEnded(success);
}

void AppDelegate::handleSaveAsCompletion(const CurrentFileKeeper::Document &begunFor,
                                         const std::optional<CurrentFileKeeper::SavedAs> &saved)
{
    // The new path becomes current with nothing unsaved while the document is still shown; a
    // cancelled dialog keeps the text in its recovery copy.
    const auto told = qScopeGuard([this, saved] { emit currentFileSaveEnded(saved.has_value()); });
    const std::optional<QString> path = m_currentFile->currentFileSavedAs(begunFor, saved);
    if (!path)
        return;
    addToRecentFiles(*path);
    // Like a new file, it appears in the sidebar (where a folder holds it, there).
    keepRowInSidebar({*path});
}

void AppDelegate::exportCurrentFile(const QString &format)
{
    // The drawing exported is of the document shown when Export was chosen, keys typed included;
    // when another document opens before the page answers, nothing is written.
    if (refuseWhileEditorIsGone(QStringLiteral("exported")))
        return;
    settleEditorKeys();
    QPointer<AppDelegate> self(this);
    const int session = m_currentFile->currentEditorSession();
    const std::optional<QString> current = currentFilePath();
    const qint64 keysBefore = m_editorKeys ? m_editorKeys->keysHanded() : 0;
    m_fileOperationsManager->exportFile(
        format, current,
        [self, format, session, current, keysBefore](const QString &content, const QString &extension, bool isBase64,
                                                     const QString &defaultName) {
            if (!self)
                return;
            // The user may type on while the page makes the drawing (a PDF takes seconds): the
            // panel waits for a pause, so the keys stay in the text and the panel keeps the name
            // it proposes.
            self->afterTypingPause(keysBefore, [self, format, session, current, content, extension, isBase64,
                                                defaultName]() {
                if (!self)
                    return;
                if (self->m_currentFile->currentEditorSession() != session) {
                    const QString name = current ? QStringLiteral("“") + QFileInfo(*current).fileName() + QStringLiteral("”")
                                                 : QStringLiteral("The untitled document");
                    self->reportFailure(name + QStringLiteral(" was not exported: another document was opened before its "
                                                              "drawing was ready. Nothing was written."));
                    return;
                }
                // Keys on their way go into the text before the panel can take any.
                self->settleEditorKeys(true);
                SavePanelHelper::showSavePanel(
                    SavePanelHelper::makeExportConfig(extension, defaultName, current),
                    [self, format, content, isBase64, session, current](std::optional<QString> path) {
                        if (!path || !self)
                            return; // cancelled: no notice
                        if (!isBase64 && current && sameFile(*path, *current) && format != QLatin1String("svg")) {
                            // The editor's text exported onto its own file is a save of it: written in
                            // the file's own form, and the file no longer has unsaved changes. Only
                            // while it is the document shown: another one opened meanwhile is not it.
                            if (self->m_currentFile->currentEditorSession() != session) {
                                self->reportFailure(QStringLiteral("“") + QFileInfo(*current).fileName()
                                                    + QStringLiteral("” was not exported onto itself: another document was "
                                                                     "opened while the dialog was open. Nothing was written."));
                                return;
                            }
                            self->saveCurrentFile();
                            return;
                        }
                        QString error;
                        if (FileOperationsManager::writeExportedContent(*path, isBase64, content, &error)) {
                            // The diagram's text written to a file is a save of that file's text (it
                            // may be a synced one).
                            if (!isBase64 && namesDiagramDocument(*path)
                                && self->m_fileOperationsManager->onFileSaved)
                                self->m_fileOperationsManager->onFileSaved(*path);
                            self->showNotice(FileOperationsManager::exportedMessage(format, *path));
                        } else
                            self->setShowExportErrorToast(true, QStringLiteral("Export failed: ") + error);
                    });
            });
        });
}

void AppDelegate::afterTypingPause(qint64 keysBefore, std::function<void()> then)
{
    if (!m_editorKeys || m_editorKeys->keysHanded() == keysBefore) {
        then();
        return;
    }
    // Looked at a few times a pause: the last key counted restarts the pause.
    auto timer = new QTimer(this);
    timer->setInterval(typingPauseMs / 4);
    auto quiet = std::make_shared<QElapsedTimer>();
    quiet->start();
    auto seen = std::make_shared<qint64>(m_editorKeys->keysHanded());
    QPointer<EditorKeyLedger> keys(m_editorKeys);
    connect(timer, &QTimer::timeout, this, [timer, quiet, seen, keys, then = std::move(then)]() {
        const qint64 now = keys ? keys->keysHanded() : *seen;
        if (now != *seen) {
            *seen = now;
            quiet->restart();
            return;
        }
        if (quiet->elapsed() < typingPauseMs)
            return;
        timer->deleteLater();
        timer->stop();
        then();
    });
    timer->start();
}
