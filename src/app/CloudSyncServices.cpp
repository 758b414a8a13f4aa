#include "app/CloudSyncServices.h"

#include "app/AppDelegate.h"
#include "cloud/CloudSyncManager.h"

#include <QCoreApplication>
#include <QPointer>

void setUpCloudSync(AppDelegate *delegate)
{
    QPointer<AppDelegate> known(delegate);
    CloudSyncManager::setShared(CloudSyncManager::forDeployment(
        [known] { return known ? known->allVirtualFolderFilePaths() : QStringList(); }, QCoreApplication::instance()));
}
