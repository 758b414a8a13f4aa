/*
 * Brings a folder scanned on disk into the sidebar's virtual folder tree, and words the notices
 * about what the scan left out. importScannedFiles rebuilds the scan's directory layout as virtual
 * folders under a top folder, caching each path's folder id so that every directory is found or
 * made once; it then moves each scanned file into its folder and writes the tree and the
 * recent-files list once at the end. Folder lookups search the tree recursively by parent id and
 * compare names with sameText, so an existing folder of that name is reused. The notice functions
 * turn the scan's counters into sentences, singular or plural, with "at least" when counting
 * stopped early.
 */
#include "sidebar/FolderImporter.h"

#include "documents/FilePathResolver.h"
#include "sidebar/FileListHost.h"
#include "sidebar/VirtualFolderManager.h"
#include "platform/OutsideText.h"

#include <QFileInfo>

#include <QHash>
#include <algorithm>
#include <functional>

// Counts only non-empty segments, so "a/b" and "/a//b/" both have depth 2.
bool FolderImporter::comparePathDepth(const QString &a, const QString &b)
{
    return a.split(QLatin1Char('/'), Qt::SkipEmptyParts).size() < b.split(QLatin1Char('/'), Qt::SkipEmptyParts).size();
}

namespace {

// Depth-first search for the folder whose id is parentId. Once it is found, only its direct
// children are checked and the search does not descend into it. The first matching child wins;
// nullopt comes back when the parent is absent or has no such child.
std::optional<QUuid> searchChild(const QList<FileTreeItem> &items, const QUuid &parentId, const QString &name)
{
    for (const FileTreeItem &item : items) {
        if (!item.isFolder())
            continue;
        const VirtualFolder &folder = item.folderRef();
        if (folder.id == parentId) {
            for (const FileTreeItem &child : folder.children)
                if (child.isFolder() && sameText(child.folderRef().name, name))
                    return child.folderRef().id;
            continue;
        }
        if (auto found = searchChild(folder.children, parentId, name))
            return found;
    }
    return std::nullopt;
}

} // namespace

std::optional<QUuid> FolderImporter::findChildFolderId(const QList<VirtualFolder> &folders, const QUuid &parentId,
                                                       const QString &name)
{
    QList<FileTreeItem> items;
    items.reserve(folders.size());
    // Wrapping the top-level folders as tree items lets one recursive search cover the whole tree.
    for (const VirtualFolder &folder : folders)
        items.append(FileTreeItem::folder(folder));
    return searchChild(items, parentId, name);
}

std::optional<QUuid> FolderImporter::topLevelFolder(const QString &name)
{
    VirtualFolderManager *manager = m_host->virtualFolderManager();
    auto find = [&]() -> std::optional<QUuid> {
        for (const VirtualFolder &folder : manager->virtualFolders)
            if (sameText(folder.name, name))
                return folder.id;
        return std::nullopt;
    };
    // The folder is looked up by name first; only a miss creates and publishes it, and the id is
    // then read back from the manager. The result is nullopt only if the new folder cannot be
    // found again.
    if (auto id = find())
        return id;
    manager->createFolder(name);
    m_host->publishVirtualFolders();
    return find();
}

int FolderImporter::importScannedFiles(const FolderScanner::Result &scan, const QUuid &topFolderId, QStringList &imported)
{
    // The folder the user added is the one its files stay reachable through (after a restart
    // too): only what lies inside it, as the scan found it, is a file of the folder.
    if (scan.folder)
        FilePathResolver::shared().keepBookmark(scan.folder->path, *scan.folder);
    VirtualFolderManager *manager = m_host->virtualFolderManager();
    // The tree is written once for the whole import.
    const VirtualFolderManager::Batch batch(manager);
    // The empty path maps to the top folder and ends folderFor's recursion. E.g. "A/B" asks for
    // "A", which asks for "" and gets topFolderId; A is then found or made under the top folder, B
    // under A, and both are cached.
    QHash<QString, QUuid> folderMap{{QString(), topFolderId}};
    // The folder of a "/"-joined directory path below the scanned folder, made (parents first)
    // when missing; a folder of the same name is reused.
    const std::function<std::optional<QUuid>(const QString &)> folderFor =
        [&](const QString &path) -> std::optional<QUuid> {
        if (const auto known = folderMap.constFind(path); known != folderMap.constEnd())
            return *known;
        const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
        // A path without a slash has the top folder as its parent: slash is -1, so mid(0) is the
        // whole path.
        const std::optional<QUuid> parent = folderFor(slash < 0 ? QString() : path.left(slash));
        if (!parent)
            return std::nullopt;
        const QString name = path.mid(slash + 1);
        std::optional<QUuid> id = findChildFolderId(manager->virtualFolders, *parent, name);
        // If the folder still cannot be found after createFolder, nothing is cached and nullopt
        // goes up, so the file falls back to the top folder.
        if (!id) {
            manager->createFolder(name, *parent);
            id = findChildFolderId(manager->virtualFolders, *parent, name);
        }
        if (id)
            folderMap.insert(path, *id);
        return id;
    };

    QStringList recent = m_host->recentFiles();
    bool recentChanged = false;
    int placed = 0;
    for (const FolderScanner::ScannedFile &file : scan.files) {
        // The last entry of relativePath is the file's name and the rest, joined with "/", is its
        // directory. E.g. {"A","B","x"} gives "A/B", and a file lying directly in the scanned
        // folder gives "", which lands in the top folder.
        const QString directory = file.relativePath.mid(0, file.relativePath.size() - 1).join(QLatin1Char('/'));
        const QUuid target = folderFor(directory).value_or(topFolderId);
        // moveFile works on the local copy of the recent list; one callback counts the files
        // placed, the other flags a change to the recent list. The path goes into imported whether
        // or not it was placed.
        manager->moveFile(
            file.path, target, recent, [&placed](const QString &) { ++placed; },
            [&recentChanged]() { recentChanged = true; });
        imported.append(file.path);
    }

    // Directories are made after the files too, so directories holding no scanned file still
    // appear as folders; those already made come from the cache.
    QStringList directories(scan.directories.begin(), scan.directories.end());
    // Parents before children; siblings in a stable order.
    std::sort(directories.begin(), directories.end());
    // An alphabetical sort followed by a stable sort on depth orders parents before children, e.g.
    // "b", "a/c", "a" become "a", "b", "a/c".
    std::stable_sort(directories.begin(), directories.end(), &FolderImporter::comparePathDepth);
    for (const QString &path : std::as_const(directories)) {
        // Splitting and rejoining drops empty segments, so "a//b/" is looked up as "a/b"; a path
        // made only of slashes creates nothing.
        const QStringList parts = path.split(QLatin1Char('/'), Qt::SkipEmptyParts);
        if (!parts.isEmpty())
            folderFor(parts.join(QLatin1Char('/')));
    }

    // The list is stored and saved when a callback reported a change or it differs from the
    // host's.
    if (recentChanged || recent != m_host->recentFiles()) {
        m_host->setRecentFiles(recent);
        m_host->saveRecentFiles();
    }
    // One publication for the whole import: the list is rebuilt once, not once per file.
    m_host->publishVirtualFolders();
    return placed;
}

namespace {

// "1 file … was left out: it …" or "2 files … were left out: they …", the count "at least"
// when counting stopped early.
QString leftOutSentence(int count, bool atLeast, const QString &one, const QString &many, const QString &name,
                        const QString &whyOne, const QString &whyMany)
{
    // The singular forms are used only for a count of exactly 1 without "at least"; every other
    // case takes the plural forms.
    const bool single = count == 1 && !atLeast;
    // E.g. a count of 2 links in a folder named Docs, with no "at least", reads: "2 links in
    // “Docs” were left out: they lead nowhere."
    return QStringLiteral("%1%2 %3 in “%4” %5 left out: %6.")
        .arg(atLeast ? QStringLiteral("At least ") : QString(), QString::number(count), single ? one : many, name,
             single ? QStringLiteral("was") : QStringLiteral("were"), single ? whyOne : whyMany);
}

} // namespace

std::optional<QString> FolderImporter::leftOutNotice(const FolderScanner::Result &scan, const QString &folder)
{
    // As the folder's row writes it: a name of controls alone is never a blank.
    const QString name = OutsideText::name(QFileInfo(folder).fileName(), 80);
    QStringList said;
    // The count cap has its own wording, naming defaultMaxCount; each other cause adds one
    // sentence in this fixed order, and all of them are joined with spaces.
    if (scan.leftOut > 0) {
        const bool one = scan.leftOut == 1 && !scan.leftOutAtLeast;
        const QString count = (scan.leftOutAtLeast ? QStringLiteral("at least ") : QString()) + QString::number(scan.leftOut);
        said << QStringLiteral("A folder brings in at most %1 files: %2 more diagram %3 in “%4” %5 left out.")
                    .arg(QString::number(FolderScanner::defaultMaxCount), count,
                         one ? QStringLiteral("file") : QStringLiteral("files"), name,
                         one ? QStringLiteral("was") : QStringLiteral("were"));
    }
    if (scan.tooDeep > 0) {
        const QString levels = QString::number(FolderScanner::defaultMaxDepth);
        said << leftOutSentence(scan.tooDeep, scan.tooDeepAtLeast, QStringLiteral("diagram file"),
                                QStringLiteral("diagram files"), name,
                                QStringLiteral("it lies more than %1 levels down, and a folder brings in files down to %1 "
                                               "levels").arg(levels),
                                QStringLiteral("they lie more than %1 levels down, and a folder brings in files down to "
                                               "%1 levels").arg(levels));
    }
    // Only the count cap and the depth limit can stop counting early, so the remaining causes pass
    // false for "at least".
    if (scan.notRegular > 0)
        said << leftOutSentence(scan.notRegular, false, QStringLiteral("item named as a diagram document"),
                                QStringLiteral("items named as diagram documents"), name,
                                QStringLiteral("it is not a regular file"), QStringLiteral("they are not regular files"));
    if (scan.linksOut > 0)
        said << leftOutSentence(scan.linksOut, false, QStringLiteral("link"), QStringLiteral("links"), name,
                                QStringLiteral("it leads out of the folder"), QStringLiteral("they lead out of the folder"));
    if (scan.brokenLinks > 0)
        said << leftOutSentence(scan.brokenLinks, false, QStringLiteral("link"), QStringLiteral("links"), name,
                                QStringLiteral("it leads nowhere"), QStringLiteral("they lead nowhere"));
    if (scan.hidden > 0)
        said << leftOutSentence(scan.hidden, false, QStringLiteral("hidden diagram file"), QStringLiteral("hidden diagram files"),
                                name, QStringLiteral("its name begins with a dot"),
                                QStringLiteral("their names begin with a dot"));
    if (scan.otherFiles > 0)
        said << leftOutSentence(scan.otherFiles, false, QStringLiteral("file"), QStringLiteral("files"), name,
                                QStringLiteral("it is not a diagram document"),
                                QStringLiteral("they are not diagram documents"));
    // Callers get nullopt rather than an empty string when every counter is zero.
    if (said.isEmpty())
        return std::nullopt;
    return said.join(QLatin1Char(' '));
}

QString FolderImporter::nothingBroughtInNotice(const FolderScanner::Result &scan, const QString &folder)
{
    // Written as every other notice of the folder writes its name.
    const QString name = OutsideText::name(QFileInfo(folder).fileName(), 80);
    // A folder whose documents were all left out (too deep, hidden, or no regular files) holds some:
    // nothing of them was brought in.
    const bool holdsSome = scan.tooDeep > 0 || scan.notRegular > 0 || scan.hidden > 0;
    QString said = holdsSome
                       ? QStringLiteral("Nothing of “%1” was added to the file list.").arg(name)
                       : QStringLiteral("“%1” holds no diagram documents: nothing was added to the file list.").arg(name);
    // The left-out sentences, when there are any, follow after a space.
    if (const std::optional<QString> leftOut = leftOutNotice(scan, folder))
        said += QLatin1Char(' ') + *leftOut;
    return said;
}
