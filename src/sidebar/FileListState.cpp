#include "sidebar/FileListState.h"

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

void addVisible(const QList<FileTreeItem> &items, QStringList &paths)
{
    for (const FileTreeItem &item : items) {
        if (item.isFile())
            paths.append(item.path());
        else if (item.folderRef().isExpanded)
            addVisible(item.folderRef().children, paths);
    }
}

} // namespace

QStringList visibleFilePaths(const QList<FileTreeItem> &items)
{
    QStringList paths;
    addVisible(items, paths);
    return paths;
}

std::optional<QString> moveSelection(const QStringList &visible, const std::optional<QString> &selected,
                                     Direction direction)
{
    if (visible.isEmpty())
        return std::nullopt;
    const qsizetype at = selected ? visible.indexOf(*selected) : -1;
    if (at < 0)
        return direction == Direction::up ? visible.last() : visible.first();
    if (direction == Direction::up)
        return at == 0 ? std::nullopt : std::optional<QString>(visible.at(at - 1));
    return at == visible.size() - 1 ? std::nullopt : std::optional<QString>(visible.at(at + 1));
}

} // namespace FileListState
