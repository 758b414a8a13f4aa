#pragma once

#include "sidebar/VirtualFolder.h"

#include <QStringList>
#include <QUuid>
#include <optional>

// What the sidebar list shows, derived afresh from the live folder tree each time it is asked.
namespace FileListState {

// Every listed top-level folder (those with a name), then the root folder's files.
QList<FileTreeItem> treeItems(const QList<VirtualFolder> &folders, const QStringList &rootFiles);
// The top-level items that match the search text (case-insensitive substring of a file's name,
// of a folder's name or of anything inside a folder). An empty text keeps everything.
QList<FileTreeItem> filteredItems(const QList<FileTreeItem> &items, const QString &searchText);
bool matches(const FileTreeItem &item, const QString &lowerQuery);
// A file's row: the file and the folder it stands in (a null id: the top level). A file listed
// in two folders has two rows.
struct Row
{
    QString path;
    QUuid folder;
    bool operator==(const Row &other) const = default;
};

// The file rows a reader of the unfiltered list sees, top to bottom, given the expanded folders.
QList<Row> visibleRows(const QList<FileTreeItem> &items);
// Their files, in the same order.
QStringList visibleFilePaths(const QList<FileTreeItem> &items);

enum class Direction { up, down };
// The row one step up or down from the selected file's row in `selectedFolder`; none when the
// selection does not move. Where that row is not visible, or its folder is not known, it moves
// from the first visible row of the file, if any.
std::optional<Row> moveSelection(const QList<Row> &visible, const std::optional<QString> &selectedPath,
                                 const std::optional<QUuid> &selectedFolder, Direction direction);

} // namespace FileListState
