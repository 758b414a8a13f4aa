/*
 * Keeps the virtual folder tree in the public virtualFolders list, and makes most edits by copying
 * it into a list of folder items, changing that copy and assigning it back, so a lookup that fails
 * leaves the tree as it was. Each edit ends in saveVirtualFolders. That call either stores the
 * encoded tree under the manager's preference key and posts the change notification at once, or,
 * while a Batch lives, marks the store as due for the outermost Batch's destructor. Loading
 * decodes the stored value, keeps an unreadable one aside in a file or a second preference key,
 * and seeds a tree without files with recent files at root level. Files are matched with samePath,
 * and the root folder is the first top-level folder with an empty name, made on demand.
 */
#include "sidebar/VirtualFolderManager.h"
#include "platform/PrivateFiles.h"

#include "platform/ConsoleLog.h"
#include "platform/AtomicFile.h"
#include "platform/NotificationCenter.h"
#include "platform/Preferences.h"

#include <QDateTime>
#include <QSet>
#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>
#include <algorithm>
#include <utility>

namespace {

// Posted by store right after each write of the tree; within a batch that is once, when the
// outermost Batch ends.
const QString changeNotification = QStringLiteral("com.orvinta.recentFilesDidChange");

// Forward, pre-order search for a folder by id.
VirtualFolder *findForward(QList<FileTreeItem> &items, const QUuid &id)
{
    // Pre-order: a folder's own id is checked before its children and before later siblings, so
    // with duplicate ids the first in tree order wins.
    for (FileTreeItem &item : items) {
        if (!item.isFolder())
            continue;
        VirtualFolder &folder = item.folderRef();
        if (folder.id == id)
            return &folder;
        if (VirtualFolder *found = findForward(folder.children, id))
            return found;
    }
    return nullptr;
}

const VirtualFolder *findForward(const QList<FileTreeItem> &items, const QUuid &id)
{
    // Shares the search with the mutable overload; the result is handed back only as a const
    // pointer.
    return findForward(const_cast<QList<FileTreeItem> &>(items), id);
}

// Backward search for the list holding a folder with the id; gives the list and the index.
bool findFolderBackward(QList<FileTreeItem> &items, const QUuid &id, QList<FileTreeItem> *&list, qsizetype &index)
{
    // Walks the list from its end, checking a folder's own id before descending into its children.
    // list and index are set only on success, so callers can removeAt or takeAt the match in
    // place.
    for (qsizetype i = items.size() - 1; i >= 0; --i) {
        FileTreeItem &item = items[i];
        if (!item.isFolder())
            continue;
        if (item.folderRef().id == id) {
            list = &items;
            index = i;
            return true;
        }
        if (findFolderBackward(item.folderRef().children, id, list, index))
            return true;
    }
    return false;
}

// Backward search for a file entry; removes the first met (the last in tree order).
bool removeFileBackward(QList<FileTreeItem> &items, const QString &path)
{
    for (qsizetype i = items.size() - 1; i >= 0; --i) {
        FileTreeItem &item = items[i];
        if (item.isFile()) {
            // samePath, not text equality: two spellings the file system takes for one file are
            // treated as one entry.
            if (samePath(item.path(), path)) {
                items.removeAt(i);
                return true;
            }
        } else if (removeFileBackward(item.folderRef().children, path)) {
            return true;
        }
    }
    return false;
}

// Looks only at the folder's own children, not at files in folders nested inside it.
bool holdsFileDirectly(const VirtualFolder &folder, const QString &path)
{
    for (const FileTreeItem &item : folder.children)
        if (item.isFile() && samePath(item.path(), path))
            return true;
    return false;
}

// Returns the first folder, in pre-order, that lists the path among its own files; a parent is
// checked before its nested folders.
std::optional<QUuid> holderForward(const QList<FileTreeItem> &items, const QString &path)
{
    for (const FileTreeItem &item : items) {
        if (!item.isFolder())
            continue;
        const VirtualFolder &folder = item.folderRef();
        if (holdsFileDirectly(folder, path))
            return folder.id;
        if (auto nested = holderForward(folder.children, path))
            return nested;
    }
    return std::nullopt;
}

// Ids of the folders enclosing the first entry of the path, outermost first.
bool enclosingIds(const QList<FileTreeItem> &items, const QString &path, QList<QUuid> &chain)
{
    // Backtracking: each folder id is pushed before descending and popped when its subtree misses,
    // so on success chain holds just the ids from the outermost folder down to the file's holder.
    // Example: a file in B inside top folder A gives [A, B].
    for (const FileTreeItem &item : items) {
        if (item.isFile()) {
            if (samePath(item.path(), path))
                return true;
            continue;
        }
        chain.append(item.folderRef().id);
        if (enclosingIds(item.folderRef().children, path, chain))
            return true;
        chain.removeLast();
    }
    return false;
}

// The top-level folders as folder items, so one recursive step edits every level alike.
QList<FileTreeItem> wrap(QList<VirtualFolder> folders)
{
    // folders arrives as a copy, so the manager's own list stays untouched until the caller
    // assigns unwrap's result back.
    QList<FileTreeItem> items;
    items.reserve(folders.size());
    for (VirtualFolder &folder : folders)
        items.append(FileTreeItem::folder(std::move(folder)));
    return items;
}

QList<VirtualFolder> unwrap(QList<FileTreeItem> items)
{
    QList<VirtualFolder> folders;
    folders.reserve(items.size());
    // Only folder items survive; file items at this level are dropped, so the top level written
    // back holds folders alone.
    for (FileTreeItem &item : items)
        if (item.isFolder())
            folders.append(std::move(item.folderRef()));
    return folders;
}

// Blanks and tabs at both ends go; line breaks stay.
QString trimBlanks(const QString &text)
{
    // Separator_Space covers the ordinary and the no-break space, and line feeds are not in that
    // category. Example: tab, space, "Notes", space, line feed gives "Notes", space, line feed.
    auto blank = [](QChar c) { return c == QLatin1Char('\t') || c.category() == QChar::Separator_Space; };
    qsizetype start = 0;
    qsizetype end = text.size();
    while (start < end && blank(text.at(start)))
        ++start;
    while (end > start && blank(text.at(end - 1)))
        --end;
    return text.mid(start, end - start);
}

} // namespace

// Only stores the key; the tree stays empty until loadVirtualFolders runs.
VirtualFolderManager::VirtualFolderManager(const QString &key, QObject *parent)
    : QObject(parent), m_key(key)
{
}

QString VirtualFolderManager::setAsideDirectory()
{
    // The per-application writable data folder as QStandardPaths reports it.
    return QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
}

void VirtualFolderManager::keepUnreadableValueAside(const QByteArray &data, const QString &reason)
{
    const QString dir = setAsideDirectory();
    // Second-resolution stamp; when a file of that name exists, -2, -3 and so on are tried in
    // turn, so an existing set-aside copy is not reused.
    const QString stamp = QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss"));
    QString location = dir + QStringLiteral("/virtual-folders-unreadable-") + stamp + QStringLiteral(".json");
    for (int n = 2; QFileInfo::exists(location); ++n)
        location = dir + QStringLiteral("/virtual-folders-unreadable-") + stamp + QLatin1Char('-') + QString::number(n)
                   + QStringLiteral(".json");
    QString error;
    if (!PrivateFiles::write(location, data, &error)) {
        // No file could be written: the value stays in the preferences under a second key.
        location = m_key + QStringLiteral(".unreadable");
        Preferences::standard().setData(location, data);
    }
    // location is then the preference key rather than a file path; either way unreadableTreeKeptAt
    // reports it with the decoder's reason.
    m_setAside = SetAside{location, reason};
    consoleLog(QStringLiteral("⚠️ loadVirtualFolders: The stored folders could not be read (") + reason
               + QStringLiteral("); kept them at ") + location);
}

void VirtualFolderManager::loadVirtualFolders(const QStringList &recentFiles)
{
    // Edits of a batch still open are stored before the stored tree is read back.
    if (std::exchange(m_storeDue, false))
        store();
    // Cleared on every load so the report describes only this load; it is set again below only
    // when decoding fails.
    m_setAside.reset();
    Preferences &prefs = Preferences::standard();
    bool loaded = false;
    // A present but undecodable value counts as not loaded: the tree starts empty, and the key is
    // written over only after the copy was kept aside.
    if (prefs.contains(m_key)) {
        const QByteArray data = prefs.data(m_key);
        QString reason;
        if (auto decoded = decodeVirtualFolders(data, &reason)) {
            virtualFolders = std::move(*decoded);
            consoleLog(QStringLiteral("📁 loadVirtualFolders: Loaded %1 virtual folders from UserDefaults")
                           .arg(virtualFolders.size()));
            loaded = true;
        } else {
            keepUnreadableValueAside(data, reason);
        }
    }
    if (!loaded) {
        consoleLog(QStringLiteral("📁 loadVirtualFolders: No virtual folders found, initializing from recent files"));
        virtualFolders.clear();
    }
    // Saves at most once: startFromRecentFiles saves when it seeds files; otherwise a tree that
    // was not loaded is saved as a fresh tree. A loaded tree is not rewritten here.
    if (!startFromRecentFiles(recentFiles) && !loaded)
        saveVirtualFolders();
}

bool VirtualFolderManager::startFromRecentFiles(const QStringList &recentFiles)
{
    // A tree without a single file while files were opened recently starts from those files at
    // root level, so the sidebar never says it has none while the Open Recently menu lists them.
    if (!allFilePaths().isEmpty() || !fillRootFromRecentFiles(recentFiles))
        return false;
    // Stored right away, or marked due within a batch, so the seeded root survives the next load.
    saveVirtualFolders();
    return true;
}

bool VirtualFolderManager::fillRootFromRecentFiles(const QStringList &recentFiles)
{
    QList<FileTreeItem> files;
    QStringList seen;
    for (const QString &path : recentFiles) {
        // Duplicates are dropped by exact text only, and paths that no longer name an existing
        // file are skipped; with nothing left the tree is not touched.
        if (seen.contains(path) || !QFileInfo(path).isFile())
            continue;
        seen << path;
        files.append(FileTreeItem::file(path));
    }
    if (files.isEmpty())
        return false;
    // The first top-level folder with an empty name is the root; one is made when none exists, so
    // seeded files never land in a named folder.
    auto root = std::find_if(virtualFolders.begin(), virtualFolders.end(), [](const VirtualFolder &f) { return f.name.isEmpty(); });
    if (root == virtualFolders.end()) {
        virtualFolders.append(VirtualFolder{QUuid::createUuid(), QString(), {}, true});
        root = virtualFolders.end() - 1;
    }
    root->children.append(files);
    consoleLog(QStringLiteral("📁 loadVirtualFolders: Placed %1 recent files at root level").arg(files.size()));
    return true;
}

VirtualFolderManager::Batch::Batch(VirtualFolderManager *manager) : m_manager(manager)
{
    // QPointer turns null if the manager is destroyed while the batch lives; the destructor then
    // neither counts down nor stores.
    if (m_manager)
        ++m_manager->m_batches;
}

VirtualFolderManager::Batch::~Batch()
{
    // Short-circuit order matters: the counter drops only for a live manager, and m_storeDue is
    // consumed only by the outermost batch. Example: nested batches take the count from 2 to 1 and
    // return; the outer one takes it to 0 and stores if an edit marked the store due.
    if (!m_manager || --m_manager->m_batches > 0 || !std::exchange(m_manager->m_storeDue, false))
        return;
    m_manager->store();
}

void VirtualFolderManager::saveVirtualFolders()
{
    // Within a batch the tree is written once, at its end: a drop of thousands of files writes
    // it once, not once per file.
    if (m_batches > 0) {
        // The flag is cleared by the outermost Batch or by a load, whichever comes first.
        m_storeDue = true;
        return;
    }
    store();
}

void VirtualFolderManager::store()
{
    // The whole tree is rewritten every time, and the notification goes out whether or not the
    // tree changed since the last store.
    Preferences::standard().setData(m_key, encodeVirtualFolders(virtualFolders));
    NotificationCenter::defaultCenter().post(changeNotification);
}

QStringList VirtualFolderManager::rootFiles() const
{
    QStringList paths;
    // Only the first empty-named top folder counts, and only its direct file entries; folders
    // nested in the root contribute none.
    for (const VirtualFolder &folder : virtualFolders) {
        if (!folder.name.isEmpty())
            continue;
        for (const FileTreeItem &item : folder.children)
            if (item.isFile())
                paths.append(item.path());
        break;
    }
    return paths;
}

// Depth-first in tree order, appending without clearing paths, so callers can gather several
// subtrees into one list.
void VirtualFolderManager::collectFilePaths(const QList<FileTreeItem> &items, QStringList &paths)
{
    for (const FileTreeItem &item : items) {
        if (item.isFile())
            paths.append(item.path());
        else
            collectFilePaths(item.folderRef().children, paths);
    }
}

QStringList VirtualFolderManager::allFilePaths() const
{
    QStringList paths;
    // Top-level folders are not entries themselves, so only their children are walked, in list
    // order.
    for (const VirtualFolder &folder : virtualFolders)
        collectFilePaths(folder.children, paths);
    return paths;
}

QStringList VirtualFolderManager::filesInFolder(const QUuid &folderId) const
{
    for (const VirtualFolder &top : virtualFolders) {
        // findForward over a top folder's children cannot return that folder, so its own id is
        // checked first. An unknown id gives an empty list, as an empty folder does.
        const VirtualFolder *found = top.id == folderId ? &top : findForward(top.children, folderId);
        if (found) {
            QStringList paths;
            collectFilePaths(found->children, paths);
            return paths;
        }
    }
    return {};
}

std::optional<QUuid> VirtualFolderManager::folderIdContainingFile(const QString &path) const
{
    for (const VirtualFolder &folder : virtualFolders) {
        // A top folder's own files are checked before anything nested in it, matching
        // holderForward's pre-order.
        if (holdsFileDirectly(folder, path))
            return folder.id;
        if (auto nested = holderForward(folder.children, path))
            return nested;
    }
    return std::nullopt;
}

std::optional<QUuid> VirtualFolderManager::folderOfRow(const QUuid &rowFolder) const
{
    for (const VirtualFolder &top : virtualFolders) {
        // A null id picks the first empty-named top folder, and the nested search is skipped for
        // it, so a null id never matches a nested folder.
        if (rowFolder.isNull() ? top.name.isEmpty() : top.id == rowFolder)
            return top.id;
        if (!rowFolder.isNull() && findForward(top.children, rowFolder))
            return rowFolder;
    }
    return std::nullopt;
}

bool VirtualFolderManager::listsFileDirectly(const QUuid &folderId, const QString &path) const
{
    for (const VirtualFolder &top : virtualFolders) {
        // An unknown folder id gives false, as a folder without the file does.
        const VirtualFolder *found = top.id == folderId ? &top : findForward(top.children, folderId);
        if (found)
            return holdsFileDirectly(*found, path);
    }
    return false;
}

void VirtualFolderManager::addFile(const QString &path, QStringList &recentFiles,
                                   const std::function<void(const QString &)> &fileCallback,
                                   const std::function<void()> &saveCallback)
{
    // Already listed in any folder by samePath: nothing changes, nothing is stored and
    // fileCallback is not called.
    if (folderIdContainingFile(path))
        return;
    addAtRootLevel(path, recentFiles, saveCallback);
    if (fileCallback)
        fileCallback(path);
}

void VirtualFolderManager::addAtRootLevel(const QString &path, QStringList &recentFiles,
                                          const std::function<void()> &saveCallback)
{
    VirtualFolder *root = nullptr;
    for (VirtualFolder &folder : virtualFolders) {
        if (folder.name.isEmpty()) {
            root = &folder;
            break;
        }
    }
    if (!root) {
        virtualFolders.append(VirtualFolder{QUuid::createUuid(), QString(), {}, true});
        root = &virtualFolders.last();
    }
    root->children.append(FileTreeItem::file(path));
    saveVirtualFolders();
    // recentFiles is matched by exact text, so a differently spelled path stays there;
    // saveCallback runs only when at least one entry went.
    if (recentFiles.removeAll(path) > 0 && saveCallback)
        saveCallback();
    consoleLog(QStringLiteral("✅ Added file to root level: ") + path);
}

void VirtualFolderManager::addFiles(const QStringList &paths, QStringList &recentFiles,
                                    const std::function<void()> &saveCallback)
{
    // One Batch spans the loop, so however many paths arrive, the tree is stored and posted once,
    // when this returns or when an enclosing batch ends.
    const Batch batch(this);
    QStringList listed;
    for (const VirtualFolder &folder : std::as_const(virtualFolders))
        collectFilePaths(folder.children, listed);
    // Keys fold spelling, so a key miss proves the path is not listed and skips the full samePath
    // search in addFile; a hit only means it may be listed.
    QSet<QString> keys;
    for (const QString &path : std::as_const(listed))
        keys.insert(samePathKey(path));
    for (const QString &path : paths) {
        const QString key = samePathKey(path);
        // Only a path that shares its key with a listed one may be listed already.
        if (keys.contains(key)) {
            addFile(path, recentFiles, {}, saveCallback);
            continue;
        }
        // The new key joins the set, so a later path in the same list that may name the same file
        // goes through addFile and is caught there. Example: "/d/Note" then "/d/note" adds the
        // first at root; the second shares its key and is added only if the file system keeps the
        // two apart.
        keys.insert(key);
        addAtRootLevel(path, recentFiles, saveCallback);
    }
}

void VirtualFolderManager::moveFile(const QString &path, const QUuid &targetFolderId, QStringList &recentFiles,
                                    const std::function<void(const QString &)> &fileCallback,
                                    const std::function<void()> &saveCallback)
{
    // Working on a wrapped copy lets the target be a top-level folder too; an unknown id returns
    // before anything is assigned back.
    QList<FileTreeItem> items = wrap(virtualFolders);
    VirtualFolder *target = findForward(items, targetFolderId);
    if (!target) {
        consoleLog(QStringLiteral("❌ Folder not found: ") + uuidText(targetFolderId));
        return;
    }
    // Only appends to the target; entries of the path in other folders are not touched here. When
    // the target already lists it, no callback runs, but the tree is still stored below.
    if (!holdsFileDirectly(*target, path)) {
        target->children.append(FileTreeItem::file(path));
        virtualFolders = unwrap(std::move(items));
        if (recentFiles.removeAll(path) > 0 && saveCallback)
            saveCallback();
        if (fileCallback)
            fileCallback(path);
    }
    saveVirtualFolders();
}

void VirtualFolderManager::removeFile(const QString &path)
{
    QList<FileTreeItem> items = wrap(virtualFolders);
    // Nothing matched: no store and no notification.
    if (!removeFileBackward(items, path))
        return;
    virtualFolders = unwrap(std::move(items));
    saveVirtualFolders();
}

bool VirtualFolderManager::removeFileFromFolder(const QString &path, const QUuid &folderId)
{
    QList<FileTreeItem> items = wrap(virtualFolders);
    QList<FileTreeItem> *children = nullptr;
    // A null id stands for the root folder; every wrapped item is a folder, so folderRef is valid
    // here.
    if (folderId.isNull()) {
        for (FileTreeItem &item : items) {
            if (item.folderRef().name.isEmpty()) {
                children = &item.folderRef().children;
                break;
            }
        }
    } else if (VirtualFolder *folder = findForward(items, folderId)) {
        children = &folder->children;
    }
    if (!children)
        return false;
    // Scans from the end so that of two entries the later one goes; only the folder's own files
    // are considered.
    for (qsizetype i = children->size() - 1; i >= 0; --i) {
        if (children->at(i).isFile() && samePath(children->at(i).path(), path)) {
            children->removeAt(i);
            virtualFolders = unwrap(std::move(items));
            saveVirtualFolders();
            return true;
        }
    }
    return false;
}

void VirtualFolderManager::createFolder(const QString &name, const std::optional<QUuid> &parentId)
{
    // The name is kept as given; only renameFolder trims blanks. An unknown parent id drops the
    // new folder without storing.
    VirtualFolder folder{QUuid::createUuid(), name, {}, true};
    if (!parentId) {
        virtualFolders.append(std::move(folder));
        saveVirtualFolders();
        return;
    }
    QList<FileTreeItem> items = wrap(virtualFolders);
    VirtualFolder *parent = findForward(items, *parentId);
    if (!parent)
        return;
    parent->children.append(FileTreeItem::folder(std::move(folder)));
    virtualFolders = unwrap(std::move(items));
    saveVirtualFolders();
}

void VirtualFolderManager::renameFolder(const QUuid &folderId, const QString &newName)
{
    QList<FileTreeItem> items = wrap(virtualFolders);
    VirtualFolder *folder = findForward(items, folderId);
    if (!folder)
        return;
    // Trimming can leave an empty name, and a top-level folder with an empty name is what
    // rootFiles, addAtRootLevel and folderOfRow take for the root.
    folder->name = trimBlanks(newName);
    virtualFolders = unwrap(std::move(items));
    saveVirtualFolders();
}

void VirtualFolderManager::setFolderExpanded(const QUuid &folderId, bool expanded)
{
    QList<FileTreeItem> items = wrap(virtualFolders);
    VirtualFolder *folder = findForward(items, folderId);
    if (!folder)
        return;
    folder->isExpanded = expanded;
    virtualFolders = unwrap(std::move(items));
    saveVirtualFolders();
}

void VirtualFolderManager::expandParentFolders(const QString &path)
{
    QList<QUuid> chain;
    // enclosingIds searches a temporary copy of the tree; only the ids come back.
    if (!enclosingIds(wrap(virtualFolders), path, chain)) {
        consoleLog(QStringLiteral("📂 File not found in any folder: ") + path);
        return;
    }
    QStringList ids;
    // Each setFolderExpanded stores on its own: outside a batch, a file three folders deep writes
    // the tree three times, outermost folder first.
    for (const QUuid &id : chain) {
        setFolderExpanded(id, true);
        ids.append(QLatin1Char('"') + uuidText(id) + QLatin1Char('"'));
    }
    consoleLog(QStringLiteral("📂 Expanded parent folders for file: ") + path + QStringLiteral(", path: [")
               + ids.join(QStringLiteral(", ")) + QLatin1Char(']'));
}

void VirtualFolderManager::deleteFolder(const QUuid &folderId, const std::optional<QString> &currentFilePath,
                                        const std::function<void(const QString &)> &perFileCallback,
                                        const std::function<void()> &currentFileCallback)
{
    QList<FileTreeItem> items = wrap(virtualFolders);
    QList<FileTreeItem> *list = nullptr;
    qsizetype index = -1;
    if (!findFolderBackward(items, folderId, list, index))
        return;
    QStringList paths;
    // Paths are gathered, and callbacks run, before the folder leaves the tree, so a callback
    // reading virtualFolders still finds the folder there.
    collectFilePaths((*list)[index].folderRef().children, paths);
    bool currentNoted = false;
    for (const QString &path : paths) {
        if (currentFilePath && samePath(*currentFilePath, path)) {
            currentNoted = true;
            consoleLog(QStringLiteral("⚠️ Current file is in deleted folder: ") + path);
        }
        if (perFileCallback)
            perFileCallback(path);
    }
    // list points into the wrapped copy, which unwrap then hands back as the new tree.
    list->removeAt(index);
    virtualFolders = unwrap(std::move(items));
    saveVirtualFolders();
    consoleLog(QStringLiteral("🗑️ Deleted virtual folder: ") + uuidText(folderId));
    // Runs last, after the tree without the folder is stored, and only when the current file was
    // among the removed paths.
    if (currentNoted && currentFileCallback)
        currentFileCallback();
}

void VirtualFolderManager::removeFolder(const QUuid &folderId)
{
    QList<FileTreeItem> items = wrap(virtualFolders);
    QList<FileTreeItem> *list = nullptr;
    qsizetype index = -1;
    // An unknown id leaves the tree as it was, but it is stored and posted all the same.
    if (findFolderBackward(items, folderId, list, index)) {
        list->removeAt(index);
        virtualFolders = unwrap(std::move(items));
    }
    saveVirtualFolders();
}

void VirtualFolderManager::moveFolder(const QUuid &folderId, const QUuid &targetFolderId)
{
    QList<FileTreeItem> items = wrap(virtualFolders);
    QList<FileTreeItem> *list = nullptr;
    qsizetype index = -1;
    if (!findFolderBackward(items, folderId, list, index)) {
        consoleLog(QStringLiteral("❌ Folder to move not found: ") + uuidText(folderId));
        return;
    }
    // Taken out before the target is searched, so findForward can no longer reach the folder or
    // anything inside it.
    FileTreeItem moved = list->takeAt(index);
    VirtualFolder *target = findForward(items, targetFolderId);
    if (!target) {
        // The target is the folder itself, lies inside it or is gone: the tree stays as it was.
        consoleLog(QStringLiteral("❌ Folder not found: ") + uuidText(targetFolderId));
        return;
    }
    // Appended after the target's existing children.
    target->children.append(std::move(moved));
    virtualFolders = unwrap(std::move(items));
    saveVirtualFolders();
}
