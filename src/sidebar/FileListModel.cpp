/*
 * Mirrors a tree of FileTreeItem values as an owned tree of Node objects behind a one-column Qt
 * item model. setItems throws away and rebuilds every node inside a model reset. Each node stores
 * a raw parent pointer and its row, which index, parent and indexFor read through the index's
 * internal pointer. Unsaved-edit paths are kept in a set beside the tree, so setModifiedFiles
 * repaints just the rows whose flag flipped. Lookups by path or folder id walk the tree
 * depth-first in display order.
 */
#include "sidebar/FileListModel.h"

#include <QFileInfo>
#include "platform/OutsideText.h"

#include <functional>

FileListModel::FileListModel(QObject *parent) : QAbstractItemModel(parent)
{
    // The root stands for the invisible top level and counts as a folder with a null id. That is
    // how indexForPath(path, folder) with a null folder matches top-level files.
    m_root.isFolder = true;
}

FileListModel::~FileListModel() = default;

void FileListModel::build(Node &parent, const QList<FileTreeItem> &items)
{
    parent.children.reserve(items.size());
    for (const FileTreeItem &item : items) {
        auto node = std::make_unique<Node>();
        node->parent = &parent;
        // The row is the child count before the push_back, so it equals the node's final position;
        // indexFor builds indexes from it without searching.
        node->row = int(parent.children.size());
        if (item.isFile()) {
            node->path = item.path();
        } else {
            const VirtualFolder &folder = item.folderRef();
            node->isFolder = true;
            node->id = folder.id;
            node->name = folder.name;
            node->expanded = folder.isExpanded;
            // The node lives on the heap, so the parent pointers its children take stay valid when
            // its unique_ptr is moved into the parent below.
            build(*node, folder.children);
        }
        parent.children.push_back(std::move(node));
    }
}

void FileListModel::setItems(const QList<FileTreeItem> &items)
{
    // The reset tells views to drop every index before the nodes their internal pointers refer to
    // are destroyed.
    beginResetModel();
    m_root.children.clear();
    build(m_root, items);
    endResetModel();
}

void FileListModel::setModifiedFiles(const QSet<QString> &paths)
{
    if (paths == m_modified)
        return;
    // The changed set is the symmetric difference of the old and new sets. For example, old {a,b}
    // and new {b,c}: their union {a,b,c} minus their intersection {b} leaves {a,c}.
    QSet<QString> changed = paths;
    changed.unite(m_modified);
    changed.subtract(QSet<QString>(paths).intersect(m_modified));
    m_modified = paths;
    // Every row of a changed path repaints; rows of one path share the flag.
    std::function<void(Node &)> visit = [&](Node &parent) {
        for (auto &child : parent.children) {
            if (child->isFolder) {
                visit(*child);
            } else if (changed.contains(child->path)) {
                const QModelIndex index = indexFor(child.get());
                emit dataChanged(index, index, {ModifiedRole});
            }
        }
    };
    if (!changed.isEmpty())
        visit(m_root);
}

// Pre-order: each node is tested before its own subtree, and earlier siblings' subtrees come
// before later siblings. The first match is therefore the first in display order; nullptr when
// nothing matches.
FileListModel::Node *FileListModel::find(const Node &parent, const std::function<bool(const Node &)> &match) const
{
    for (const auto &child : parent.children) {
        if (match(*child))
            return child.get();
        if (child->isFolder)
            if (Node *found = find(*child, match))
                return found;
    }
    return nullptr;
}

QModelIndex FileListModel::indexForPath(const QString &path) const
{
    // When nothing is found, indexFor turns the nullptr into an invalid index.
    return indexFor(find(m_root, [&path](const Node &node) { return !node.isFolder && node.path == path; }));
}

QModelIndex FileListModel::indexForPath(const QString &path, const QUuid &folder) const
{
    return indexFor(find(m_root, [&path, &folder](const Node &node) {
        return !node.isFolder && node.path == path && node.parent
               && (node.parent->isFolder ? node.parent->id == folder : folder.isNull());
    }));
}

QUuid FileListModel::folderOf(const QModelIndex &index)
{
    // A top-level row has an invalid parent index and yields a null id; otherwise the id comes
    // from the parent folder row.
    return index.parent().isValid() ? index.parent().data(FolderIdRole).toUuid() : QUuid();
}

QModelIndex FileListModel::indexForFolder(const QUuid &id) const
{
    return indexFor(find(m_root, [&id](const Node &node) { return node.isFolder && node.id == id; }));
}

FileListModel::Node *FileListModel::nodeFor(const QModelIndex &index) const
{
    // An invalid index stands for the root. The const_cast lets const methods such as index and
    // rowCount hand out the root node.
    return index.isValid() ? static_cast<Node *>(index.internalPointer()) : const_cast<Node *>(&m_root);
}

QModelIndex FileListModel::indexFor(Node *node) const
{
    if (!node || node == &m_root)
        return {};
    return createIndex(node->row, 0, node);
}

QModelIndex FileListModel::index(int row, int column, const QModelIndex &parent) const
{
    Node *node = nodeFor(parent);
    // Columns other than 0 and rows outside the parent's children give an invalid index.
    if (column != 0 || row < 0 || row >= int(node->children.size()))
        return {};
    return createIndex(row, 0, node->children[size_t(row)].get());
}

QModelIndex FileListModel::parent(const QModelIndex &child) const
{
    if (!child.isValid())
        return {};
    return indexFor(nodeFor(child)->parent);
}

int FileListModel::rowCount(const QModelIndex &parent) const
{
    // Only column 0 has children.
    if (parent.column() > 0)
        return 0;
    return int(nodeFor(parent)->children.size());
}

int FileListModel::columnCount(const QModelIndex &) const
{
    return 1;
}

QVariant FileListModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid())
        return {};
    const Node *node = nodeFor(index);
    switch (role) {
    case Qt::DisplayRole:
    case Qt::EditRole:
        // Files show the text after the last '/': "/a/b/c.md" shows "c.md". Without a slash,
        // lastIndexOf gives -1 and mid(0) is the whole path.
        return node->isFolder ? node->name : node->path.mid(node->path.lastIndexOf(QLatin1Char('/')) + 1);
    case Qt::ToolTipRole: {
        if (node->isFolder)
            return {};
        // A row whose file is gone stays while its unsaved text is kept: the tip says so.
        const QFileInfo file(node->path);
        // A dangling symlink reports that it does not exist but is still a link, so it is not
        // treated as gone.
        if (!file.exists() && !file.isSymLink() && m_modified.contains(node->path))
            return OutsideText::toolTip(
                node->path + QStringLiteral("\nNo longer on disk; its unsaved changes are kept. Save asks where to keep them."));
        return OutsideText::toolTip(node->path);
    }
    case PathRole:
        return node->isFolder ? QVariant() : QVariant(node->path);
    case IsFolderRole:
        return node->isFolder;
    case FolderIdRole:
        return node->isFolder ? QVariant::fromValue(node->id) : QVariant();
    case ItemIdRole:
        // One string identifies either kind of row: the folder id's text or the file's path.
        return node->isFolder ? uuidText(node->id) : node->path;
    case ModifiedRole:
        return !node->isFolder && m_modified.contains(node->path);
    case ExpandedRole:
        return node->isFolder && node->expanded;
    case FolderPathRole: {
        if (node->isFolder)
            return {};
        const qsizetype slash = node->path.lastIndexOf(QLatin1Char('/'));
        // For example, "/a/b/c.md" gives "/a/b"; "/b.md" (slash at 0) and "b.md" (no slash, -1)
        // both give "/".
        return slash <= 0 ? QStringLiteral("/") : node->path.left(slash);
    }
    default:
        return {};
    }
}

bool FileListModel::setData(const QModelIndex &index, const QVariant &value, int role)
{
    Node *node = nodeFor(index);
    // The node itself is not renamed: the new name only appears after setItems rebuilds from a
    // tree that has it. true is returned once the signal is emitted.
    if (!index.isValid() || !node->isFolder || role != Qt::EditRole)
        return false;
    emit folderRenamed(node->id, value.toString());
    return true;
}

Qt::ItemFlags FileListModel::flags(const QModelIndex &index) const
{
    if (!index.isValid())
        return Qt::NoItemFlags;
    const Node *node = nodeFor(index);
    // Folders can be edited but not selected; files can be selected but not edited.
    if (node->isFolder)
        return Qt::ItemIsEnabled | Qt::ItemIsEditable | Qt::ItemIsDragEnabled | Qt::ItemIsDropEnabled;
    return Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsDragEnabled | Qt::ItemIsDropEnabled;
}
