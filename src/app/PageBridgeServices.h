/*
 * Declares PageBridgeServices, the delegate-backed implementation of PageBridgeHost. The overrides
 * fall into groups: the sidebar and index web views, file modification state and proposals, editor
 * content and earlier sessions, the editor page and untitled document, notices and failure
 * reports, and finally the file request host. The delegate pointer is guarded, so calls that
 * arrive after the delegate is destroyed see null rather than a dangling pointer.
 */
#pragma once

#include "webbridge/PageBridgeHost.h"

#include <QPointer>

class AppDelegate;
class FileRequestServices;

// The page bridge's view of the application: every call goes to the delegate's public API of
// the same name, and the delegate's webViewsChanged is passed on. Owned by the delegate; while
// the delegate goes away nothing is known and nothing changes.
class PageBridgeServices : public PageBridgeHost
{
    Q_OBJECT
public:
    // The delegate also becomes the QObject parent, so it must be given and must outlive no one
    // else's ownership of this object.
    explicit PageBridgeServices(AppDelegate *delegate);

    WebView *sidebarWebView() const override;
    WebView *indexWebView() const override;
    void setSidebarWebView(WebView *view) override;
    void setIndexWebView(WebView *view) override;
    IndexWebViewManager *indexWebViewManager() const override;
    // Answers from global application state rather than from the delegate.
    bool initialFileListLoadComplete() const override;

    std::optional<QString> currentFilePath() const override;
    FileModificationTracker *fileModificationTracker() const override;
    FileModificationTracker::FileModificationRef lookupFileModification(const QString &path) const override;
    void markFileModified(const QString &path) override;
    void markFileUnmodified(const QString &path) override;
    void clearContentStorage(const QString &path) override;
    bool rejectProposal(const QString &path, const std::optional<QString> &shownByPage) override;
    // True only reports what the delegate answers right away; a later failed save is reported
    // through the delegate as a failure.
    bool acceptProposal(const QString &path, const QString &accepted) override;
    bool unsavedTextBaseChanged(const QString &path, const std::optional<FileDiskState> &readState) override;
    bool shownDocumentIsUnsaved() const override;

    void recordEditorContentChange(const QString &content, const QString &path) override;
    void scheduleDebouncedRecoverySave() override;
    bool keepEditOfEarlierSession(const std::optional<int> &session, const QString &content) override;
    bool isEarlierSession(const std::optional<int> &session) const override;
    // Two levels of absence: the outer one means no delegate, and the inner one is whatever the
    // delegate returns.
    std::optional<std::optional<QString>> documentOfEarlierSession(const std::optional<int> &session) const override;
    // document chooses between a whole-document entry and an edit entry in the delegate's editor
    // key ledger.
    void putInEditor(const QString &statement, ScriptCompletion done, bool document) override;
    void recordUntitledEdit(const QString &text) override;

    QString beginEditorSession(const std::optional<QString> &path) override;
    bool answerEditorPageRequest() override;
    bool restoreUntitledDocument() override;
    void endUntitledReview(const std::optional<QString> &accepted) override;
    void currentFileCouldNotBeShown(const QString &path, const QString &reason) override;
    void showNotice(const QString &message) override;
    void showLastingNotice(const QString &message) override;
    void showUnsavedTextNotice(const QString &message, const QString &path) override;
    void showTextRestoredNotice(const QString &message, const QString &path) override;
    void reportFailure(const QString &message) override;

    // Always the same object created in the constructor, whether or not the delegate is still
    // there.
    FileRequestHost *fileRequests() const override;

private:
    // Guarded pointer: turns null when the delegate is destroyed, which every forwarding call
    // checks.
    QPointer<AppDelegate> m_delegate;
    // Child of this object, created in the constructor and never replaced.
    FileRequestServices *m_fileRequests;
};
