#pragma once

#include "sidebar/FileListHost.h"

#include <QPointer>

class AppDelegate;

// The sidebar's FileListHost over the delegate: every call goes to the delegate's public API
// and its managers, and the delegate's change signals are passed on. With the delegate gone the
// answers are empty and the commands do nothing.
class FileListServices : public FileListHost
{
    Q_OBJECT
public:
    explicit FileListServices(AppDelegate *delegate, QObject *parent = nullptr);

    VirtualFolderManager *virtualFolderManager() const override;
    QList<VirtualFolder> virtualFolders() const override;
    void publishVirtualFolders() override;
    QStringList allVirtualFolderFilePaths() const override;
    void removeVirtualFolder(const QUuid &folderId) override;

    QStringList recentFiles() const override;
    void setRecentFiles(const QStringList &files) override;
    void saveRecentFiles() override;
    void reloadRecentFiles() override;
    void moveRecentFileToFront(const QString &path) override;
    void addToRecentFiles(const QString &path, const QUrl &url) override;

    std::optional<QString> currentFilePath() const override;
    bool hasEditorPage() const override;
    bool openDocumentAtPath(const QString &path) override;
    bool isGoneWithUnsavedText(const QString &path) const override;

    QSet<QString> modifiedFiles() const override;
    void markFileUnmodified(const QString &path) override;
    void rowClosedWhileOpen(const QString &path) override;
    bool settleEditorKeys() override;
    std::optional<QString> latestEditorText(const QString &path) const override;
    bool holdsOnlyWrittenText(const QString &path) const override;
    void clearRecoveryContent(const QString &path) override;

    void newDocument(const std::optional<QUuid> &folderId) override;
    void saveCurrentFile() override;
    void saveCurrentFileAs() override;
    void exportCurrentFile(const QString &format) override;
    void writeContentToFile(const std::optional<QString> &text, const QString &path,
                            std::function<void(bool)> done) override;

    bool initialFileListLoadComplete() const override;
    void reportFailure(const QString &message) override;
    void showNotice(const QString &message) override;

private:
    QPointer<AppDelegate> m_delegate;
};
