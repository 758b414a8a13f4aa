#pragma once

#include "sidebar/VirtualFolder.h"

#include <QStringList>
#include <optional>

// What the sidebar list shows, derived afresh from the live folder tree each time it is asked.
namespace FileListState {

// Every listed top-level folder (those with a name), then the root folder's files.
QList<FileTreeItem> treeItems(const QList<VirtualFolder> &folders, const QStringList &rootFiles);
// The top-level items that match the search text (case-insensitive substring of a file's name,
// of a folder's name or of anything inside a folder). An empty text keeps everything.
QList<FileTreeItem> filteredItems(const QList<FileTreeItem> &items, const QString &searchText);
bool matches(const FileTreeItem &item, const QString &lowerQuery);
// The files a reader of the unfiltered list sees, top to bottom, given the expanded folders.
QStringList visibleFilePaths(const QList<FileTreeItem> &items);

enum class Direction { up, down };
// The path one step up or down from the selection; none when the selection does not move.
std::optional<QString> moveSelection(const QStringList &visible, const std::optional<QString> &selected,
                                     Direction direction);

} // namespace FileListState
