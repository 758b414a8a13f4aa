/*
 * Flattens the virtual folder tree into a single list of file paths by recursing through nested
 * folders.
 */
#include "sidebar/VirtualFolderPaths.h"

namespace {
void collect(const QList<FileTreeItem> &items, QStringList &paths)
{
    for (const FileTreeItem &item : items) {
        // Any item that is not a file is walked as a folder, and its children are added before the
        // next sibling.
        if (item.isFile())
            paths << item.path();
        else
            collect(item.folderRef().children, paths);
    }
}
} // namespace

QStringList allVirtualFolderFilePaths(const QList<VirtualFolder> &folders)
{
    QStringList paths;
    for (const VirtualFolder &folder : folders)
        collect(folder.children, paths);
    return paths;
}
