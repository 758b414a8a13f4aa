#include "app/FileMenuActionsManager.h"

#include "app/AppDelegate.h"
#include "app/FileListServices.h"
#include "platform/ScreenFit.h"
#include "platform/ConsoleLog.h"
#include "documents/FileOperationsManager.h"
#include "documents/RecentFilesManager.h"
#include "platform/NotificationCenter.h"
#include "sidebar/FolderImporter.h"
#include "sidebar/FolderScanner.h"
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
    ScreenFit::fitDialog(dialog);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    QObject::connect(dialog, &QFileDialog::finished, dialog, [dialog, done](int result) {
        const QStringList chosen = dialog->selectedFiles();
        done(result == QDialog::Accepted && !chosen.isEmpty() ? std::optional(chosen.first()) : std::nullopt);
    });
    dialog->open();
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
    const FolderScanner::Result scanned = FolderScanner::scanFolderForDiagramFiles(root, importMaximumDepth, importMaximumCount);
    if (scanned.files.isEmpty()) {
        consoleLog(QStringLiteral("📁 No diagram files to import in ") + root);
        delegate->showNotice(FolderImporter::nothingBroughtInNotice(scanned, root));
        return 0;
    }
    FileListServices tree(delegate);
    FolderImporter importer(&tree);
    const std::optional<QUuid> target = importer.topLevelFolder(QFileInfo(root).fileName());
    if (!target)
        return 0;
    QStringList imported;
    const int placed = importer.importScannedFiles(scanned, *target, imported);
    NotificationCenter::defaultCenter().post(AppDelegate::recentFilesDidChange);
    consoleLog(QStringLiteral("📁 Imported ") + QString::number(placed) + QStringLiteral(" files from ") + root);
    if (const std::optional<QString> notice = FolderImporter::leftOutNotice(scanned, root))
        delegate->showNotice(*notice);
    return placed;
}
