/*
 * Builds what the sidebar lists, fresh from the arguments on every call, with nothing cached.
 * treeItems puts the named top-level folders before the root files. filteredItems and matches keep
 * each top-level item whose file name, folder name or any descendant contains the query.
 * visibleRows walks the tree depth-first into file rows, entering only expanded folders and
 * tagging each row with its enclosing folder's id. moveSelection steps one place through those
 * rows.
 */
#include "sidebar/FileListState.h"

#include <algorithm>

namespace FileListState {

QList<FileTreeItem> treeItems(const QList<VirtualFolder> &folders, const QStringList &rootFiles)
{
    QList<FileTreeItem> items;
    for (const VirtualFolder &folder : folders)
        if (!folder.name.isEmpty())
            items.append(FileTreeItem::folder(folder));
    for (const QString &path : rootFiles)
        items.append(FileTreeItem::file(path));
    return items;
}

namespace {

// The part after the last slash. With no slash, lastIndexOf gives -1 and mid(0) keeps the whole
// path; for "a/b.msd" the slash is at 1 and the result is "b.msd".
QStringView fileName(const QString &path)
{
    const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
    return QStringView(path).mid(slash + 1);
}

bool nameMatches(QStringView name, const QString &lowerQuery)
{
    return name.contains(lowerQuery, Qt::CaseInsensitive);
}

} // namespace

// A folder matches when its own name or any descendant at any depth matches, so the filter keeps a
// folder whose only hit lies deep inside it.
bool matches(const FileTreeItem &item, const QString &lowerQuery)
{
    if (item.isFile())
        return nameMatches(fileName(item.path()), lowerQuery);
    const VirtualFolder &folder = item.folderRef();
    if (nameMatches(folder.name, lowerQuery))
        return true;
    for (const FileTreeItem &child : folder.children)
        if (matches(child, lowerQuery))
            return true;
    return false;
}

QList<FileTreeItem> filteredItems(const QList<FileTreeItem> &items, const QString &searchText)
{
    if (searchText.isEmpty())
        return items;
    const QString query = searchText.toLower();
    QList<FileTreeItem> kept;
    for (const FileTreeItem &item : items)
        if (matches(item, query))
            kept.append(item);
    return kept;
}

namespace {

// A collapsed folder hides its whole subtree, even expanded folders inside it. Each file row
// carries the id of its nearest enclosing folder.
void addVisible(const QList<FileTreeItem> &items, const QUuid &folder, QList<Row> &rows)
{
    for (const FileTreeItem &item : items) {
        if (item.isFile())
            rows.append(Row{item.path(), folder});
        else if (item.folderRef().isExpanded)
            addVisible(item.folderRef().children, item.folderRef().id, rows);
    }
}

} // namespace

QList<Row> visibleRows(const QList<FileTreeItem> &items)
{
    QList<Row> rows;
    addVisible(items, QUuid(), rows);
    return rows;
}

QStringList visibleFilePaths(const QList<FileTreeItem> &items)
{
    QStringList paths;
    for (const Row &row : visibleRows(items))
        paths.append(row.path);
    return paths;
}

std::optional<Row> moveSelection(const QList<Row> &visible, const std::optional<QString> &selectedPath,
                                 const std::optional<QUuid> &selectedFolder, Direction direction)
{
    if (visible.isEmpty())
        return std::nullopt;
    // The exact row is tried first. For a file listed in folders A and B and selected in B, this
    // finds B's row, not A's.
    qsizetype at = selectedPath && selectedFolder ? visible.indexOf(Row{*selectedPath, *selectedFolder}) : -1;
    // Without a known folder, or when that row is hidden, the first row that lists the same path
    // stands in.
    if (at < 0 && selectedPath) {
        const auto same = std::find_if(visible.cbegin(), visible.cend(),
                                       [&selectedPath](const Row &row) { return row.path == *selectedPath; });
        at = same == visible.cend() ? -1 : same - visible.cbegin();
    }
    // With no position at all, up starts from the last row and down from the first.
    if (at < 0)
        return direction == Direction::up ? visible.last() : visible.first();
    // The selection does not wrap. With three rows and the selection on the last one, down gives
    // none.
    if (direction == Direction::up)
        return at == 0 ? std::nullopt : std::optional<Row>(visible.at(at - 1));
    return at == visible.size() - 1 ? std::nullopt : std::optional<Row>(visible.at(at + 1));
}

} // namespace FileListState
