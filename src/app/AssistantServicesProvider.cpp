/*
 * Answers the assistant component's host interface from one delegate, held through a QPointer so
 * each forward checks it and, once the delegate is gone, returns an empty value or does nothing.
 * `of` makes at most one provider per delegate by searching the delegate's direct children first.
 * `servicesFor` and `setUpDictation` both go through it. The dictation manager is in turn a direct
 * child of the provider, found the same way.
 */
#include "app/AssistantServicesProvider.h"

#include "accounts/AuthManager.h"
#include "app/AppDelegate.h"
#include "assistant/SpeechManager.h"
#include "webbridge/EditorKeyLedger.h"


// Private, so every provider comes from `of`; the base is given the delegate, which lets `of` find
// this object again among the delegate's children.
AssistantServicesProvider::AssistantServicesProvider(AppDelegate *delegate) : AssistantHost(delegate), m_delegate(delegate)
{
}

// A null delegate gives null; the first call for a delegate creates the provider, and every later
// call returns that same object.
AssistantServicesProvider *AssistantServicesProvider::of(AppDelegate *delegate)
{
    if (!delegate)
        return nullptr;
    // An empty name matches any object name, and only direct children are searched.
    if (auto *existing = delegate->findChild<AssistantServicesProvider *>(QString(), Qt::FindDirectChildrenOnly))
        return existing;
    return new AssistantServicesProvider(delegate);
}

AssistantServices AssistantServicesProvider::servicesFor(AppDelegate *delegate)
{
    AssistantServices services;
    services.host = of(delegate);
    // Read each time the assistant asks, so it reflects sign-ins and sign-outs after the services
    // were built.
    services.signedInUser = []() -> std::optional<SignedInUser> {
        const AuthManager *auth = AuthManager::shared();
        // Both checks are needed because the id and email below are read through `currentUser()`.
        if (!auth->isAuthenticated() || !auth->currentUser())
            return std::nullopt;
        return SignedInUser{auth->currentUser()->id, auth->currentUser()->email};
    };
    return services;
}

void AssistantServicesProvider::setUpDictation(AppDelegate *delegate)
{
    AssistantServicesProvider *host = of(delegate);
    if (!host)
        return;
    // One dictation per delegate, going with it.
    auto *speech = host->findChild<SpeechManager *>(QString(), Qt::FindDirectChildrenOnly);
    if (!speech) {
        // The callback holds a guarded pointer, so once the host is destroyed it answers null
        // instead of a dangling view.
        QPointer<AssistantHost> page(host);
        // Parented to the host, so a later call finds this one instead of making a second.
        speech = new SpeechManager({}, {}, {}, [page]() { return page ? page->assistantWebView() : nullptr; }, host);
    }
    // Run whether the manager was found or made, so the shared dictation ends up as this
    // delegate's.
    SpeechManager::setShared(speech);
}

WebView *AssistantServicesProvider::editorWebView() const
{
    return m_delegate ? m_delegate->sidebarWebView() : nullptr;
}

// Without a delegate nothing is run and `done` is not invoked, so the caller gets no answer in
// that case.
void AssistantServicesProvider::putInEditorAnswering(const QString &expression, ScriptCompletion done)
{
    if (m_delegate)
        m_delegate->editorKeyLedger()->putInEditorAnswering(expression, std::move(done));
}

// The diagram is the delegate's index view; the assistant page is its chat view.
WebView *AssistantServicesProvider::diagramWebView() const
{
    return m_delegate ? m_delegate->indexWebView() : nullptr;
}

WebView *AssistantServicesProvider::assistantWebView() const
{
    return m_delegate ? m_delegate->chatWebView() : nullptr;
}

// Stored on the delegate, so later reads of `assistantWebView` return this view.
void AssistantServicesProvider::publishAssistantWebView(WebView *view)
{
    if (m_delegate)
        m_delegate->setChatWebView(view);
}

std::optional<QString> AssistantServicesProvider::currentFilePath() const
{
    return m_delegate ? m_delegate->currentFilePath() : std::nullopt;
}

CurrentFileKeeper::Document AssistantServicesProvider::shownDocument() const
{
    return m_delegate ? m_delegate->currentFileKeeper()->shownDocument() : CurrentFileKeeper::Document{};
}

// The outer optional is empty for no owner or no delegate; the inner one is the owner's path, so a
// session of a document without a path gives an engaged optional holding nullopt.
std::optional<std::optional<QString>> AssistantServicesProvider::documentOfSession(int session) const
{
    const std::optional<EditorSessions::Owner> owner =
        m_delegate ? m_delegate->currentFileKeeper()->documentOfSession(session) : std::nullopt;
    return owner ? std::optional<std::optional<QString>>(owner->path) : std::nullopt;
}

void AssistantServicesProvider::showUntitledDocument()
{
    if (m_delegate && m_delegate->currentFilePath())
        m_delegate->currentFileKeeper()->closeCurrentFile();
}

QStringList AssistantServicesProvider::recentFiles() const
{
    return m_delegate ? m_delegate->recentFiles() : QStringList();
}

QList<VirtualFolder> AssistantServicesProvider::virtualFolders() const
{
    return m_delegate ? m_delegate->virtualFolders() : QList<VirtualFolder>();
}

void AssistantServicesProvider::setVirtualFolders(const QList<VirtualFolder> &folders)
{
    if (m_delegate)
        m_delegate->setVirtualFolders(folders);
}

VirtualFolderManager *AssistantServicesProvider::virtualFolderManager() const
{
    return m_delegate ? m_delegate->virtualFolderManager() : nullptr;
}

// The provider is passed as context with a description of the waiting opening; without a delegate
// `open` is dropped.
void AssistantServicesProvider::whenFilesMayOpen(std::function<void()> open)
{
    if (m_delegate)
        m_delegate->whenFilesMayOpen(
            this, std::move(open), QStringLiteral("an opening the assistant asked for (a proposal's file, a file it opens or makes)"));
}

bool AssistantServicesProvider::openDocumentAtPath(const QString &path)
{
    return m_delegate && m_delegate->openDocumentAtPath(path);
}

void AssistantServicesProvider::addFileToSidebar(const QString &path)
{
    if (m_delegate)
        m_delegate->addFileToSidebar(path);
}

FileModificationTracker *AssistantServicesProvider::fileModificationTracker() const
{
    return m_delegate ? m_delegate->fileModificationTracker() : nullptr;
}

FileOperationsManager *AssistantServicesProvider::fileOperationsManager() const
{
    return m_delegate ? m_delegate->fileOperationsManager() : nullptr;
}

FileModificationTracker::FileModificationRef AssistantServicesProvider::lookupFileModification(const QString &path) const
{
    return m_delegate ? m_delegate->lookupFileModification(path) : FileModificationTracker::FileModificationRef();
}

std::optional<QString> AssistantServicesProvider::usersOwnText(const QString &path) const
{
    return m_delegate ? m_delegate->usersOwnText(path) : std::nullopt;
}

void AssistantServicesProvider::recordProposal(const QString &path, const QString &before, const QString &after)
{
    if (m_delegate)
        m_delegate->recordProposal(path, before, after);
}

void AssistantServicesProvider::markFileModified(const QString &path)
{
    if (m_delegate)
        m_delegate->markFileModified(path);
}

void AssistantServicesProvider::markFileUnmodified(const QString &path)
{
    if (m_delegate)
        m_delegate->markFileUnmodified(path);
}

QStringList AssistantServicesProvider::pendingProposalPaths() const
{
    return m_delegate ? m_delegate->pendingProposalPaths() : QStringList();
}

bool AssistantServicesProvider::rejectProposal(const QString &path)
{
    return m_delegate && m_delegate->rejectProposal(path);
}

void AssistantServicesProvider::acceptAllProposals(std::function<void(const QStringList &failed)> done)
{
    if (m_delegate)
        m_delegate->acceptAllProposals(std::move(done));
}

void AssistantServicesProvider::undoAllModifications()
{
    if (m_delegate)
        m_delegate->undoAllModifications();
}

void AssistantServicesProvider::reportFailure(const QString &message)
{
    if (m_delegate)
        m_delegate->reportFailure(message);
}

void AssistantServicesProvider::reviewUntitledProposal(const QString &before, const QString &after)
{
    if (m_delegate)
        m_delegate->reviewUntitledProposal(before, after);
}

std::optional<QString> AssistantServicesProvider::untitledReviewedAgainst() const
{
    return m_delegate ? m_delegate->untitledReviewedAgainst() : std::nullopt;
}

std::optional<QString> AssistantServicesProvider::untitledReviewedText() const
{
    // Under review the untitled text is the proposal, with the keys typed into it.
    if (!m_delegate || !m_delegate->untitledReviewedAgainst())
        return std::nullopt;
    // Only reached while a review is under way, so outside a review no text is reported.
    return m_delegate->currentFileKeeper()->untitledText();
}

void AssistantServicesProvider::endUntitledReview(const std::optional<QString> &accepted)
{
    if (m_delegate)
        m_delegate->endUntitledReview(accepted);
}
