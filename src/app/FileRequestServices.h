#pragma once

#include "webbridge/FileRequestHost.h"

#include <QPointer>
#include <memory>

class AppDelegate;
class ProposalReview;

// The pages' file requests answered by the delegate: each call goes to the delegate's public
// API of the same name. Without the delegate (while it is going away) nothing is known and
// nothing changes.
class FileRequestServices : public FileRequestHost
{
    Q_OBJECT
public:
    explicit FileRequestServices(AppDelegate *delegate, QObject *parent = nullptr);
    ~FileRequestServices() override;

    std::optional<QString> currentFilePath() const override;
    QStringList recentFiles() const override;
    QStringList allVirtualFolderFilePaths() const override;
    bool openDocumentAtPath(const QString &path) override;
    void whenFilesMayOpen(std::function<void()> open) override;
    void addFileToSidebar(const QString &path) override;
    FileModificationTracker *fileModificationTracker() const override;
    FileModificationTracker::FileModificationRef lookupFileModification(const QString &path) const override;
    std::optional<QString> usersOwnText(const QString &path) const override;
    void proposeChange(WebView *sender, const QString &requestId, const QString &path, const QString &after) override;
    void markFileModified(const QString &path) override;
    void markFileUnmodified(const QString &path) override;
    void acceptAllProposals(std::function<void(const QStringList &failed)> done) override;
    void undoAllModifications(std::function<void(int restored, const QStringList &errors)> done) override;
    FileOperationsManager *fileOperationsManager() const override;
    WebView *sidebarWebView() const override;
    void putInEditor(const QString &statement, ScriptCompletion done) override;
    WebView *chatWebView() const override;
    std::optional<QString> shareFile(const QString &path) override;

private:
    QPointer<AppDelegate> m_delegate;
    // The editor page's proposals go the assistant's way.
    std::unique_ptr<ProposalReview> m_proposals;
};
