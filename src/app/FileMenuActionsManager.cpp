#include "app/FileMenuActionsManager.h"

#include "app/AppDelegate.h"
#include "documents/FileOperationsManager.h"
#include "documents/RecentFilesManager.h"
#include "sidebar/VirtualFolderManager.h"

FileMenuActionsManager::FileMenuActionsManager(QObject *parent) : QObject(parent) {}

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
