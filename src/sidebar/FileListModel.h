#pragma once

#include "sidebar/VirtualFolder.h"

#include <QAbstractItemModel>
#include <functional>
#include <QSet>
#include <memory>
#include <vector>

// The sidebar's rows: the top-level items the list shows (folders with their whole subtree,
// then the root files), rebuilt whole whenever the tree or the search changes.
class FileListModel : public QAbstractItemModel
{
    Q_OBJECT
public:
    enum Role {
        PathRole = Qt::UserRole + 1, // a file row's path
        IsFolderRole,
        FolderIdRole,                 // a folder row's id
        ItemIdRole,                   // the folder's id text, or the file's path
        ModifiedRole,                 // the file has unsaved changes
        ExpandedRole,                 // the folder is open
        FolderPathRole                // a file row's folder (the path without its name)
    };

    explicit FileListModel(QObject *parent = nullptr);
    ~FileListModel() override;

    void setItems(const QList<FileTreeItem> &items);
    void setModifiedFiles(const QSet<QString> &paths);
    QSet<QString> modifiedFiles() const { return m_modified; }

    // The first row of the path in display order (invalid when not shown).
    QModelIndex indexForPath(const QString &path) const;
    // The row of the path in that folder (a null id: the top level).
    QModelIndex indexForPath(const QString &path, const QUuid &folder) const;
    // The folder a row stands in (a null id: the top level).
    static QUuid folderOf(const QModelIndex &index);
    QModelIndex indexForFolder(const QUuid &id) const;
    bool isEmpty() const { return m_root.children.empty(); }

    QModelIndex index(int row, int column, const QModelIndex &parent = {}) const override;
    QModelIndex parent(const QModelIndex &child) const override;
    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    bool setData(const QModelIndex &index, const QVariant &value, int role = Qt::EditRole) override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;

signals:
    // A folder row's name was edited in place (the text as typed).
    void folderRenamed(const QUuid &id, const QString &name);

private:
    struct Node
    {
        bool isFolder = false;
        QString path;
        QUuid id;
        QString name;
        bool expanded = true;
        Node *parent = nullptr;
        int row = 0;
        std::vector<std::unique_ptr<Node>> children;
    };
    void build(Node &parent, const QList<FileTreeItem> &items);
    Node *nodeFor(const QModelIndex &index) const;
    QModelIndex indexFor(Node *node) const;
    Node *find(const Node &parent, const std::function<bool(const Node &)> &match) const;

    Node m_root;
    QSet<QString> m_modified;
};
