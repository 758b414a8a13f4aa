#pragma once

#include "assistant/AssistantHost.h"
#include "assistant/AssistantServices.h"

#include <QPointer>

class AppDelegate;

// The application's side of the assistant component: `AssistantHost` answered from the
// delegate's existing API. One per delegate, a child of it, so it goes when the delegate goes.
class AssistantServicesProvider : public AssistantHost
{
    Q_OBJECT
public:
    // The host of `delegate`, made on first use.
    static AssistantServicesProvider *of(AppDelegate *delegate);

    // Everything the assistant component is handed in the application: this host and the
    // account manager's signed-in user.
    static AssistantServices servicesFor(AppDelegate *delegate);

    // Makes the process's dictation one that tells the delegate's assistant page; it lives as
    // long as the delegate.
    static void setUpDictation(AppDelegate *delegate);

    WebView *editorWebView() const override;
    WebView *diagramWebView() const override;
    WebView *assistantWebView() const override;
    void publishAssistantWebView(WebView *view) override;
    void putInEditorAnswering(const QString &expression, ScriptCompletion done) override;

    std::optional<QString> currentFilePath() const override;
    CurrentFileKeeper::Document shownDocument() const override;
    std::optional<std::optional<QString>> documentOfSession(int session) const override;
    void showUntitledDocument() override;
    QStringList recentFiles() const override;
    QList<VirtualFolder> virtualFolders() const override;
    void setVirtualFolders(const QList<VirtualFolder> &folders) override;
    VirtualFolderManager *virtualFolderManager() const override;
    bool openDocumentAtPath(const QString &path) override;
    void whenFilesMayOpen(std::function<void()> open) override;
    void addFileToSidebar(const QString &path) override;

    FileModificationTracker *fileModificationTracker() const override;
    FileOperationsManager *fileOperationsManager() const override;
    FileModificationTracker::FileModificationRef lookupFileModification(const QString &path) const override;
    std::optional<QString> usersOwnText(const QString &path) const override;
    void recordProposal(const QString &path, const QString &before, const QString &after) override;
    void markFileModified(const QString &path) override;
    void markFileUnmodified(const QString &path) override;
    QStringList pendingProposalPaths() const override;
    bool rejectProposal(const QString &path) override;
    void acceptAllProposals(std::function<void(const QStringList &failed)> done) override;
    void undoAllModifications() override;

    void reportFailure(const QString &message) override;
    void reviewUntitledProposal(const QString &before, const QString &after) override;
    std::optional<QString> untitledReviewedAgainst() const override;
    std::optional<QString> untitledReviewedText() const override;
    void endUntitledReview(const std::optional<QString> &accepted) override;

private:
    explicit AssistantServicesProvider(AppDelegate *delegate);

    QPointer<AppDelegate> m_delegate;
};
