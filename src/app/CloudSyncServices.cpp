#include "app/CloudSyncServices.h"

#include "app/AppDelegate.h"
#include "accounts/AuthManager.h"
#include "cloud/AccessTokenSource.h"
#include "cloud/CloudSyncManager.h"
#include "documents/PageFileGate.h"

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
    QPointer<AppDelegate> knowing(delegate);
    // Unlisted files and saves go through the pages' file gate: a diagram document the
    // application knows, there as a regular file.
    sync->knowsFile = [knowing](const QString &path) {
        return knowing
               && PageFileGate(knowing->recentFiles(), knowing->allVirtualFolderFilePaths(), knowing->currentFilePath())
                      .mayReach(path);
    };
    QObject::connect(sync, &CloudSyncManager::syncProblem, delegate, &AppDelegate::reportFailure, Qt::UniqueConnection);
    // The session kept from the last run may still be read from the keyring when the launch
    // pass is due: the pass waits for it.
    sync->sessionPending = [] { return AuthManager::shared()->isRestoringSession(); };
    QObject::connect(AuthManager::shared(), &AuthManager::sessionRestored, sync, &CloudSyncManager::sessionSettled,
                     Qt::UniqueConnection);
    // Every change of session is an account change, a sign-in on top of a session too.
    QObject::connect(AuthManager::shared(), &AuthManager::sessionChanged, sync, &CloudSyncManager::signedInChanged,
                     Qt::UniqueConnection);

    // A token the account server refuses will not work again: the account is signed out (its
    // files stay where they are) and the window says why, once.
    QPointer<AppDelegate> known(delegate);
    setTokenRefusedHandler([known]() {
        AuthManager *auth = AuthManager::shared();
        if (!known || !auth->isAuthenticated())
            return;
        auth->signOut();
        known->reportFailure(QStringLiteral("The account server no longer accepts your sign-in, so you have been signed "
                                            "out. Your files are kept; sign in again to share and sync them."));
    });
}
