#include "app/FileMenuActionsManager.h"

#include "app/AppDelegate.h"
#include "platform/ConsoleLog.h"
#include "documents/DiagramFolderScanner.h"
#include "documents/FileOperationsManager.h"
#include "documents/FilePathResolver.h"
#include "documents/RecentFilesManager.h"
#include "platform/NotificationCenter.h"
#include "sidebar/VirtualFolderManager.h"

#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>

namespace {

FileMenuActionsManager::FolderPanel &folderPanel()
{
    static FileMenuActionsManager::FolderPanel panel;
    return panel;
}

void showFolderDialog(std::function<void(std::optional<QString>)> done)
{
    auto *dialog = new QFileDialog(QApplication::activeWindow(), QStringLiteral("Open Folder"), QDir::homePath());
    dialog->setFileMode(QFileDialog::Directory);
    dialog->setOption(QFileDialog::ShowDirsOnly, true);
    dialog->setLabelText(QFileDialog::Accept, QStringLiteral("Open"));
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    QObject::connect(dialog, &QFileDialog::finished, dialog, [dialog, done](int result) {
        const QStringList chosen = dialog->selectedFiles();
        done(result == QDialog::Accepted && !chosen.isEmpty() ? std::optional(chosen.first()) : std::nullopt);
    });
    dialog->open();
}

// The folder named `name` directly inside `children`; created when missing.
VirtualFolder &childFolder(QList<FileTreeItem> &children, const QString &name)
{
    for (FileTreeItem &item : children)
        if (item.isFolder() && item.folderRef().name == name)
            return item.folderRef();
    children.append(FileTreeItem::folder(VirtualFolder{QUuid::createUuid(), name, {}, true}));
    return children.last().folderRef();
}

bool holdsFile(const VirtualFolder &folder, const QString &path)
{
    for (const FileTreeItem &item : folder.children)
        if (item.isFile() && item.path() == path)
            return true;
    return false;
}

} // namespace

FileMenuActionsManager::FileMenuActionsManager(QObject *parent) : QObject(parent) {}

void FileMenuActionsManager::setFolderPanel(FolderPanel panel)
{
    folderPanel() = std::move(panel);
}

void FileMenuActionsManager::newDocument(const std::optional<QUuid> &folderId)
{
    AppDelegate *delegate = appDelegate;
    if (!delegate)
        return;
    delegate->recentFilesManager()->loadRecentFiles();
    delegate->setRecentFiles(delegate->recentFilesManager()->recentFiles());
    QPointer<AppDelegate> weak(delegate);
    delegate->fileOperationsManager()->createNewFileFromTemplate(
        FileOperationsManager::newDocumentText, FileOperationsManager::defaultFileName,
        [weak, folderId](const QString &path, const QString &) {
            AppDelegate *d = weak;
            if (!d)
                return;
            if (folderId) {
                QStringList recent = d->recentFiles();
                d->virtualFolderManager()->moveFile(path, *folderId, recent, [](const QString &) {}, [weak, &recent]() {
                    if (!weak)
                        return;
                    weak->setRecentFiles(recent);
                    weak->saveRecentFiles();
                });
                d->setRecentFiles(recent);
                d->publishVirtualFolders();
            } else {
                d->addFileToSidebar(path);
            }
            d->openNewlyCreatedFile(path);
        });
}

void FileMenuActionsManager::newFromTemplate(const QString &text, const QString &fileName)
{
    if (AppDelegate *delegate = appDelegate)
        delegate->newFromTemplate(text, fileName);
}

void FileMenuActionsManager::openFolder()
{
    if (!appDelegate)
        return;
    QPointer<FileMenuActionsManager> self(this);
    const auto chosen = [self](std::optional<QString> folder) {
        if (self && folder)
            self->importFolder(*folder);
    };
    if (folderPanel())
        folderPanel()(chosen);
    else
        showFolderDialog(chosen);
}

int FileMenuActionsManager::importFolder(const QString &folder)
{
    AppDelegate *delegate = appDelegate;
    if (!delegate)
        return 0;
    const QString root = QFileInfo(folder).absoluteFilePath();
    // Its files stay reachable after a restart.
    FilePathResolver::shared().saveBookmark(root, root);
    const DiagramFolderScanner::Result scanned = DiagramFolderScanner::scan(root, importMaximumDepth, importMaximumCount);
    if (scanned.files.isEmpty()) {
        consoleLog(QStringLiteral("📁 No diagram files to import in ") + root);
        return 0;
    }

    VirtualFolderManager *manager = delegate->virtualFolderManager();
    const QString name = QFileInfo(root).fileName();
    VirtualFolder *target = nullptr;
    for (VirtualFolder &top : manager->virtualFolders)
        if (top.name == name) {
            target = &top;
            break;
        }
    if (!target) {
        manager->virtualFolders.append(VirtualFolder{QUuid::createUuid(), name, {}, true});
        target = &manager->virtualFolders.last();
    }
    int placed = 0;
    for (const DiagramFolderScanner::ScannedFile &file : scanned.files) {
        VirtualFolder *into = target;
        for (const QString &sub : file.relativeComponents.mid(0, file.relativeComponents.size() - 1))
            into = &childFolder(into->children, sub);
        if (!holdsFile(*into, file.path)) {
            into->children.append(FileTreeItem::file(file.path));
            ++placed;
        }
    }
    manager->saveVirtualFolders();
    delegate->setVirtualFolders(manager->virtualFolders);
    NotificationCenter::defaultCenter().post(AppDelegate::recentFilesDidChange);
    consoleLog(QStringLiteral("📁 Imported ") + QString::number(placed) + QStringLiteral(" files from ") + root);
    return placed;
}
