#pragma once

#include <QObject>
#include <functional>

// The sync pass of the user's files with the account server. Until uploading exists this holds
// only its entry conditions: the preference "com.orvinta.filesCloudSync", a signed-in user and
// no pass already running.
class CloudSyncManager : public QObject
{
    Q_OBJECT
public:
    static inline const QString filesCloudSyncKey = QStringLiteral("com.orvinta.filesCloudSync");

    static CloudSyncManager &shared();

    bool isSyncing() const { return m_syncing; }
    // Starts a pass when the preference is on, a user is signed in and no pass runs.
    void startSync();

    // Whether a user is signed in; nobody is until sign-in exists.
    std::function<bool()> isSignedIn = [] { return false; };
    // The work of one pass; it calls `finished` when done.
    std::function<void(std::function<void()> finished)> syncTask;

signals:
    void syncStarted();

private:
    bool m_syncing = false;
};
