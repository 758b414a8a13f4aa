#include "app/FileRequestServices.h"

#include "app/AppDelegate.h"
#include "app/AssistantServicesProvider.h"
#include "assistant/FileUtilityRequest.h"
#include "assistant/ProposalReview.h"
#include "accounts/AuthManager.h"
#include "cloud/CloudSyncManager.h"
#include "cloud/ShareSheet.h"
#include "cloud/SharingError.h"
#include "webbridge/EditorKeyLedger.h"

#include <QApplication>
#include <QFileInfo>

FileRequestServices::FileRequestServices(AppDelegate *delegate, QObject *parent)
    : FileRequestHost(parent), m_delegate(delegate),
      m_proposals(std::make_unique<ProposalReview>(
          AssistantServicesProvider::of(delegate),
          WebViewBinding{[self = QPointer<AppDelegate>(delegate)]() { return self ? self->indexWebView() : nullptr; }, {}}))
{
}

FileRequestServices::~FileRequestServices() = default;

std::optional<QString> FileRequestServices::currentFilePath() const
{
    return m_delegate ? m_delegate->currentFilePath() : std::nullopt;
}

QStringList FileRequestServices::recentFiles() const
{
    return m_delegate ? m_delegate->recentFiles() : QStringList();
}

QStringList FileRequestServices::allVirtualFolderFilePaths() const
{
    return m_delegate ? m_delegate->allVirtualFolderFilePaths() : QStringList();
}

bool FileRequestServices::openDocumentAtPath(const QString &path)
{
    return m_delegate && m_delegate->openDocumentAtPath(path);
}

void FileRequestServices::whenFilesMayOpen(std::function<void()> open)
{
    if (m_delegate)
        m_delegate->whenFilesMayOpen(this, std::move(open), QStringLiteral("an opening the editor page asked for"));
}

void FileRequestServices::addFileToSidebar(const QString &path)
{
    if (m_delegate)
        m_delegate->addFileToSidebar(path);
}

FileModificationTracker *FileRequestServices::fileModificationTracker() const
{
    return m_delegate ? m_delegate->fileModificationTracker() : nullptr;
}

FileModificationTracker::FileModificationRef FileRequestServices::lookupFileModification(const QString &path) const
{
    return m_delegate ? m_delegate->lookupFileModification(path) : FileModificationTracker::FileModificationRef();
}

std::optional<QString> FileRequestServices::usersOwnText(const QString &path) const
{
    return m_delegate ? m_delegate->usersOwnText(path) : std::nullopt;
}

void FileRequestServices::proposeChange(WebView *sender, const QString &requestId, const QString &path,
                                        const QString &after)
{
    m_proposals->propose(FileUtilityRequest{sender, requestId, {}, true}, path, after);
}

void FileRequestServices::markFileModified(const QString &path)
{
    if (m_delegate)
        m_delegate->markFileModified(path);
}

void FileRequestServices::markFileUnmodified(const QString &path)
{
    if (m_delegate)
        m_delegate->markFileUnmodified(path);
}

void FileRequestServices::acceptAllProposals(std::function<void(const QStringList &failed)> done)
{
    if (m_delegate)
        m_delegate->acceptAllProposals(std::move(done));
}

void FileRequestServices::undoAllModifications(std::function<void(int restored, const QStringList &errors)> done)
{
    if (m_delegate)
        m_delegate->undoAllModifications(std::move(done));
}

FileOperationsManager *FileRequestServices::fileOperationsManager() const
{
    return m_delegate ? m_delegate->fileOperationsManager() : nullptr;
}

WebView *FileRequestServices::sidebarWebView() const
{
    return m_delegate ? m_delegate->sidebarWebView() : nullptr;
}

void FileRequestServices::putInEditor(const QString &statement, ScriptCompletion done)
{
    if (m_delegate)
        m_delegate->editorKeyLedger()->putInEditor(statement, std::move(done));
}

WebView *FileRequestServices::chatWebView() const
{
    return m_delegate ? m_delegate->chatWebView() : nullptr;
}

std::optional<QString> FileRequestServices::shareFile(const QString &path)
{
    if (!m_delegate)
        return QStringLiteral("The application is closing");
    if (!AuthManager::shared()->isAuthenticated())
        return SharingError(SharingError::Case::notAuthenticated).localizedDescription();
    // Only the server copy this file holds is shared; a file not on the server has nothing to
    // share yet (its row's Share… offers to sync it).
    const CloudSyncManager &sync = CloudSyncManager::shared();
    if (!sync.fileIdFor(path)) {
        if (const std::optional<QString> holder = sync.otherHolderOf(path))
            return ShareSheet::heldByAnotherFileText(path, *holder);
        return QStringLiteral("“%1” is not on the server yet. Sync it now to share it.").arg(QFileInfo(path).fileName());
    }
    WebView *editor = m_delegate->sidebarWebView();
    QWidget *window = editor ? editor->window() : QApplication::activeWindow();
    if (!ShareSheet::open(path, window, nullptr, m_delegate->modifiedFiles().contains(path)))
        return QStringLiteral("The share dialog could not be opened.");
    return std::nullopt;
}
