#pragma once

#include "sidebar/VirtualFolder.h"

#include <QObject>
#include <QPointer>
#include <QStringList>
#include <functional>
#include <optional>

// Owner of the virtual folder tree and its stored form under one preference key. Every edit
// stores the whole tree at once and posts "com.orvinta.recentFilesDidChange", except within a
// batch (a drop, an import), whose edits are stored once, when it ends. Main thread only.
class VirtualFolderManager : public QObject
{
    Q_OBJECT
public:
    explicit VirtualFolderManager(const QString &key, QObject *parent = nullptr);

    // While one lives, edits are stored (and posted) once, when the outermost one ends. A load
    // meanwhile stores the edits first, so it never reads the tree from before them.
    class Batch
    {
    public:
        explicit Batch(VirtualFolderManager *manager);
        ~Batch();
        Batch(const Batch &) = delete;
        Batch &operator=(const Batch &) = delete;

    private:
        QPointer<VirtualFolderManager> m_manager;
    };

    QString virtualFoldersKey() const { return m_key; }
    QString key() const { return m_key; }
    // The top-level folders. Assigning does not save; edit operations save.
    QList<VirtualFolder> virtualFolders;

    // Replaces the tree with the stored one. Nothing stored: a fresh tree, stored at once. A
    // stored value that cannot be read is first kept aside (see `unreadableTreeKeptAt`). A tree
    // holding no file is given the existing files of `recentFiles` at root level (and saved).
    void loadVirtualFolders(const QStringList &recentFiles = {});
    // When the tree holds no file, puts the existing files of `recentFiles` at root level and
    // saves the tree; true when it did.
    bool startFromRecentFiles(const QStringList &recentFiles);
    void saveVirtualFolders();

    void setFolderExpanded(const QUuid &folderId, bool expanded);
    void expandParentFolders(const QString &path);
    void removeFile(const QString &path);
    // Removes the path's entry from that folder's own files (a null id: the root folder's),
    // the last one when it stands there twice; false when the folder holds no such entry.
    bool removeFileFromFolder(const QString &path, const QUuid &folderId);
    void moveFile(const QString &path, const QUuid &targetFolderId, QStringList &recentFiles,
                  const std::function<void(const QString &)> &fileCallback, const std::function<void()> &saveCallback);
    void addFile(const QString &path, QStringList &recentFiles, const std::function<void(const QString &)> &fileCallback,
                 const std::function<void()> &saveCallback);
    // addFile for each path, in order: a path no folder lists yet gets a row at the root
    // level. Looks each path up once among those listed, whatever their number.
    void addFiles(const QStringList &paths, QStringList &recentFiles, const std::function<void()> &saveCallback);
    QStringList rootFiles() const;
    void renameFolder(const QUuid &folderId, const QString &newName);
    QStringList filesInFolder(const QUuid &folderId) const;
    void deleteFolder(const QUuid &folderId, const std::optional<QString> &currentFilePath,
                      const std::function<void(const QString &)> &perFileCallback,
                      const std::function<void()> &currentFileCallback);
    void moveFolder(const QUuid &folderId, const QUuid &targetFolderId);
    void removeFolder(const QUuid &folderId);
    void createFolder(const QString &name, const std::optional<QUuid> &parentId = std::nullopt);
    std::optional<QUuid> folderIdContainingFile(const QString &path) const;
    // The folder a row of the list stands in: that folder, or for a row at the top level (a null
    // id) the root folder; none when the tree has no such folder.
    std::optional<QUuid> folderOfRow(const QUuid &rowFolder) const;
    // Whether the folder lists the path among its own files (not those of folders inside it).
    bool listsFileDirectly(const QUuid &folderId, const QString &path) const;
    static void collectFilePaths(const QList<FileTreeItem> &items, QStringList &paths);
    // Every path of the tree in tree order.
    QStringList allFilePaths() const;

    // Where the last load kept an unreadable stored tree, with the reason; none when the last
    // load read the stored tree or found nothing.
    struct SetAside
    {
        QString location;
        QString reason;
    };
    std::optional<SetAside> unreadableTreeKeptAt() const { return m_setAside; }

    // The folder for which a file of that name keeps an unreadable tree ("virtual-folders-…").
    static QString setAsideDirectory();

private:
    // A row for `path` at the root level, made when none is there; the path leaves the recent files.
    void addAtRootLevel(const QString &path, QStringList &recentFiles, const std::function<void()> &saveCallback);
    bool fillRootFromRecentFiles(const QStringList &recentFiles);
    void keepUnreadableValueAside(const QByteArray &data, const QString &reason);

    void store();

    QString m_key;
    std::optional<SetAside> m_setAside;
    int m_batches = 0;
    bool m_storeDue = false; // an edit within a batch is not stored yet
};
