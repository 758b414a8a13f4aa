/*
 * Serves as the page bridge's host by forwarding each call to the application delegate, held
 * through a QPointer so that a destroyed delegate reads as null. When the delegate is gone,
 * queries answer with a neutral value (null, false, nullopt, an empty string or a default
 * reference) and commands do nothing. The file request part is a separate FileRequestServices made
 * in the constructor and returned unchanged. Only initialFileListLoadComplete bypasses the
 * delegate and reads a global application flag instead.
 */
#include "app/PageBridgeServices.h"

#include "app/AppDelegate.h"
#include "app/AppState.h"
#include "documents/CurrentFileKeeper.h"
#include "app/FileRequestServices.h"
#include "webbridge/EditorKeyLedger.h"

#include <QFileInfo>
#include <QPointer>

// The delegate is passed on as the QObject parent and so owns this object; FileRequestServices is
// parented to this object and is destroyed with it.
PageBridgeServices::PageBridgeServices(AppDelegate *delegate)
    : PageBridgeHost(delegate), m_delegate(delegate), m_fileRequests(new FileRequestServices(delegate, this))
{
    // Relays the delegate's signal so the bridge learns about web view changes without polling.
    connect(delegate, &AppDelegate::webViewsChanged, this, &PageBridgeHost::webViewsChanged);
}

WebView *PageBridgeServices::sidebarWebView() const
{
    return m_delegate ? m_delegate->sidebarWebView() : nullptr;
}

WebView *PageBridgeServices::indexWebView() const
{
    return m_delegate ? m_delegate->indexWebView() : nullptr;
}

void PageBridgeServices::setSidebarWebView(WebView *view)
{
    if (m_delegate)
        m_delegate->setSidebarWebView(view);
}

void PageBridgeServices::setIndexWebView(WebView *view)
{
    if (m_delegate)
        m_delegate->setIndexWebView(view);
}

IndexWebViewManager *PageBridgeServices::indexWebViewManager() const
{
    return m_delegate ? m_delegate->indexWebViewManager() : nullptr;
}

bool PageBridgeServices::initialFileListLoadComplete() const
{
    // Read from global application state, so it answers even without a delegate.
    return AppState::initialFileListLoadComplete;
}

std::optional<QString> PageBridgeServices::currentFilePath() const
{
    return m_delegate ? m_delegate->currentFilePath() : std::nullopt;
}

bool PageBridgeServices::shownDocumentIsUnsaved() const
{
    // The delegate's currentFileKeeper is used directly, with no null check of its own.
    return m_delegate && m_delegate->currentFileKeeper()->shownDocumentIsUnsaved();
}

FileModificationTracker *PageBridgeServices::fileModificationTracker() const
{
    return m_delegate ? m_delegate->fileModificationTracker() : nullptr;
}

FileModificationTracker::FileModificationRef PageBridgeServices::lookupFileModification(const QString &path) const
{
    // With no delegate the answer is a default-constructed reference.
    return m_delegate ? m_delegate->lookupFileModification(path) : FileModificationTracker::FileModificationRef();
}

void PageBridgeServices::markFileModified(const QString &path)
{
    if (m_delegate)
        m_delegate->markFileModified(path);
}

void PageBridgeServices::markFileUnmodified(const QString &path)
{
    if (m_delegate)
        m_delegate->markFileUnmodified(path);
}

void PageBridgeServices::clearContentStorage(const QString &path)
{
    if (m_delegate)
        m_delegate->clearContentStorage(path);
}

bool PageBridgeServices::rejectProposal(const QString &path, const std::optional<QString> &shownByPage)
{
    return m_delegate && m_delegate->rejectProposal(path, shownByPage);
}

bool PageBridgeServices::acceptProposal(const QString &path, const QString &accepted)
{
    if (!m_delegate)
        return false;
    // The callback may run after the delegate is gone, so it holds a guarded pointer and a copy of
    // the path rather than this object.
    QPointer<AppDelegate> delegate(m_delegate);
    // The return value is the delegate's immediate answer; whether the save worked arrives later
    // in the callback, and a failed save is reported by file name only.
    return m_delegate->acceptProposal(path, accepted, [delegate, path](bool saved) {
        if (!saved && delegate)
            delegate->reportFailure(QStringLiteral("The accepted change could not be saved to “") + QFileInfo(path).fileName()
                                    + QStringLiteral("”; it is kept as unsaved text."));
    });
}

bool PageBridgeServices::unsavedTextBaseChanged(const QString &path, const std::optional<FileDiskState> &readState)
{
    return m_delegate && m_delegate->unsavedTextBaseChanged(path, readState);
}

void PageBridgeServices::recordEditorContentChange(const QString &content, const QString &path)
{
    if (m_delegate)
        m_delegate->recordEditorContentChange(content, path);
}

void PageBridgeServices::scheduleDebouncedRecoverySave()
{
    if (m_delegate)
        m_delegate->scheduleDebouncedRecoverySave();
}

bool PageBridgeServices::keepEditOfEarlierSession(const std::optional<int> &session, const QString &content)
{
    return m_delegate && m_delegate->keepEditOfEarlierSession(session, content);
}

bool PageBridgeServices::isEarlierSession(const std::optional<int> &session) const
{
    return m_delegate && m_delegate->isEarlierSession(session);
}

std::optional<std::optional<QString>> PageBridgeServices::documentOfEarlierSession(const std::optional<int> &session) const
{
    // The outer optional is empty when there is no delegate; otherwise the delegate's nested
    // result is returned as it is.
    return m_delegate ? m_delegate->documentOfEarlierSession(session) : std::nullopt;
}

void PageBridgeServices::putInEditor(const QString &statement, ScriptCompletion done, bool document)
{
    // The flag picks the ledger entry kind: true means document and false means edit. With no
    // delegate, done is dropped without being called.
    if (m_delegate)
        m_delegate->editorKeyLedger()->putInEditor(statement, std::move(done),
                                                   document ? EditorKeyLedger::What::document : EditorKeyLedger::What::edit);
}

void PageBridgeServices::recordUntitledEdit(const QString &text)
{
    if (m_delegate)
        m_delegate->recordUntitledEdit(text);
}

QString PageBridgeServices::beginEditorSession(const std::optional<QString> &path)
{
    // Without a delegate no session starts and the answer is an empty string.
    return m_delegate ? m_delegate->beginEditorSession(path) : QString();
}

bool PageBridgeServices::answerEditorPageRequest()
{
    return m_delegate && m_delegate->answerEditorPageRequest();
}

bool PageBridgeServices::restoreUntitledDocument()
{
    return m_delegate && m_delegate->restoreUntitledDocument();
}

void PageBridgeServices::endUntitledReview(const std::optional<QString> &accepted)
{
    if (m_delegate)
        m_delegate->endUntitledReview(accepted);
}

void PageBridgeServices::currentFileCouldNotBeShown(const QString &path, const QString &reason)
{
    if (m_delegate)
        m_delegate->currentFileCouldNotBeShown(path, reason);
}

void PageBridgeServices::showNotice(const QString &message)
{
    if (m_delegate)
        m_delegate->showNotice(message);
}

void PageBridgeServices::showLastingNotice(const QString &message)
{
    if (m_delegate)
        m_delegate->showLastingNotice(message);
}

void PageBridgeServices::showUnsavedTextNotice(const QString &message, const QString &path)
{
    if (m_delegate)
        m_delegate->showUnsavedTextNotice(message, path);
}

void PageBridgeServices::showTextRestoredNotice(const QString &message, const QString &path)
{
    if (m_delegate)
        m_delegate->showTextRestoredNotice(message, path);
}

void PageBridgeServices::reportFailure(const QString &message)
{
    if (m_delegate)
        m_delegate->reportFailure(message);
}

FileRequestHost *PageBridgeServices::fileRequests() const
{
    // Returned even when the delegate is gone, since this object owns it.
    return m_fileRequests;
}
