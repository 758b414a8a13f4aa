#include "app/CloudSyncServices.h"

#include "app/AppDelegate.h"
#include "cloud/CloudSyncManager.h"

#include <QPointer>

void setUpCloudSync(AppDelegate *delegate)
{
    if (!delegate)
        return;
    // One manager per delegate, going with it.
    auto *sync = delegate->findChild<CloudSyncManager *>(QString(), Qt::FindDirectChildrenOnly);
    if (!sync) {
        QPointer<AppDelegate> known(delegate);
        sync = CloudSyncManager::forDeployment(
            [known] { return known ? known->allVirtualFolderFilePaths() : QStringList(); }, delegate);
    }
    CloudSyncManager::setShared(sync);
}
