#include "sidebar/VirtualFolderManager.h"

#include "app/ConsoleLog.h"
#include "platform/NotificationCenter.h"
#include "platform/Preferences.h"

namespace {

bool containsFile(const QList<FileTreeItem> &items, const QString &path)
{
    for (const FileTreeItem &item : items)
        if (item.isFile() && item.path() == path)
            return true;
    return false;
}

// Marks every folder on the way down to `path` expanded; true when the path was found below.
bool expandChain(VirtualFolder &folder, const QString &path)
{
    if (containsFile(folder.children, path)) {
        folder.isExpanded = true;
        return true;
    }
    for (FileTreeItem &item : folder.children) {
        if (item.isFolder() && expandChain(item.folderRef(), path)) {
            folder.isExpanded = true;
            return true;
        }
    }
    return false;
}

std::optional<QUuid> findHolder(const QList<FileTreeItem> &items, const QString &path)
{
    for (const FileTreeItem &item : items) {
        if (!item.isFolder())
            continue;
        const VirtualFolder &folder = item.folderRef();
        if (containsFile(folder.children, path))
            return folder.id;
        if (auto nested = findHolder(folder.children, path))
            return nested;
    }
    return std::nullopt;
}

} // namespace

VirtualFolderManager::VirtualFolderManager(const QString &key, QObject *parent)
    : QObject(parent), m_key(key)
{
}

void VirtualFolderManager::loadVirtualFolders(const QStringList &recentFiles)
{
    Q_UNUSED(recentFiles);
    Preferences &prefs = Preferences::standard();
    if (!prefs.contains(m_key)) {
        consoleLog(QStringLiteral("📁 loadVirtualFolders: No virtual folders found, initializing from recent files"));
        virtualFolders.clear();
        saveVirtualFolders();
        return;
    }
    const auto decoded = decodeVirtualFolders(prefs.data(m_key));
    virtualFolders = decoded.value_or(QList<VirtualFolder>{});
    consoleLog(QStringLiteral("📁 loadVirtualFolders: Loaded %1 virtual folders from UserDefaults")
                   .arg(virtualFolders.size()));
}

void VirtualFolderManager::saveVirtualFolders()
{
    Preferences::standard().setData(m_key, encodeVirtualFolders(virtualFolders));
    NotificationCenter::defaultCenter().post(QStringLiteral("com.orvinta.recentFilesDidChange"));
}

void VirtualFolderManager::expandParentFolders(const QString &path)
{
    bool found = false;
    for (VirtualFolder &folder : virtualFolders) {
        if (expandChain(folder, path)) {
            found = true;
            break;
        }
    }
    if (!found) {
        consoleLog(QStringLiteral("📁 expandParentFolders: File is not in any virtual folder: ") + path);
        return;
    }
    saveVirtualFolders();
}

std::optional<QUuid> VirtualFolderManager::folderIdContainingFile(const QString &path) const
{
    for (const VirtualFolder &folder : virtualFolders)
        if (containsFile(folder.children, path))
            return folder.id;
    for (const VirtualFolder &folder : virtualFolders)
        if (auto nested = findHolder(folder.children, path))
            return nested;
    return std::nullopt;
}
