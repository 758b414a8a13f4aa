// The delegate's view of the virtual folder tree.

#include "app/AppDelegate.h"

namespace {

void collectFiles(const QList<FileTreeItem> &items, QStringList *paths)
{
    for (const FileTreeItem &item : items) {
        if (item.isFile())
            paths->append(item.path());
        else
            collectFiles(item.folderRef().children, paths);
    }
}

} // namespace

QStringList AppDelegate::allVirtualFolderFilePaths() const
{
    QStringList paths;
    for (const VirtualFolder &folder : m_virtualFolders)
        collectFiles(folder.children, &paths);
    return paths;
}
