#pragma once

#include "sidebar/FolderScanner.h"
#include "sidebar/VirtualFolder.h"

#include <QUuid>
#include <optional>

class FileListHost;

// Places the result of a folder scan into the virtual folder tree: one virtual folder per found
// directory, nested as on disk, and every found file in the folder of its directory. Folders of
// the same name under the same parent are reused, so importing a folder twice makes no copies.
// The tree and the recent files are reached through the file list's host.
class FolderImporter
{
public:
    explicit FolderImporter(FileListHost *host) : m_host(host) {}

    // True when `a` has fewer non-empty "/"-separated components than `b`.
    static bool comparePathDepth(const QString &a, const QString &b);
    // The id of the folder named `name` directly inside the folder `parentId`, searched in `folders`.
    static std::optional<QUuid> findChildFolderId(const QList<VirtualFolder> &folders, const QUuid &parentId,
                                                  const QString &name);

    // What the window says when the limits of a scan left diagram files of the folder `folder` out;
    // nothing when none were.
    static std::optional<QString> leftOutNotice(const FolderScanner::Result &scan, const QString &folder);
    // What the window says of a folder that brought in no document: that nothing was added, and
    // what was left out.
    static QString nothingBroughtInNotice(const FolderScanner::Result &scan, const QString &folder);

    // The top-level folder named `name`, made when there is none.
    std::optional<QUuid> topLevelFolder(const QString &name);
    // Places the files under `topFolderId` in scan order, making the folders of their directories
    // as they are needed, then makes the folders of the remaining (empty) directories. Appends
    // every found file's path to `imported`, in scan order, and returns how many files were not
    // in their folder before. The scanned folder's bookmark is kept: its files are reachable
    // while they lie inside it (ChosenFiles).
    int importScannedFiles(const FolderScanner::Result &scan, const QUuid &topFolderId, QStringList &imported);

private:
    FileListHost *m_host;
};
