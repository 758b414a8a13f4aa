#include "cloud/CloudSyncManager.h"

#include "platform/Preferences.h"

#include <QPointer>
#include <QTimer>

CloudSyncManager &CloudSyncManager::shared()
{
    static CloudSyncManager *instance = new CloudSyncManager;
    return *instance;
}

void CloudSyncManager::startSync()
{
    if (!Preferences::standard().boolValue(filesCloudSyncKey) || !isSignedIn || !isSignedIn() || m_syncing)
        return;
    m_syncing = true;
    emit syncStarted();
    QPointer<CloudSyncManager> self(this);
    QTimer::singleShot(0, this, [self]() {
        if (!self)
            return;
        auto finished = [self]() {
            if (self)
                self->m_syncing = false;
        };
        if (self->syncTask)
            self->syncTask(finished);
        else
            finished();
    });
}
