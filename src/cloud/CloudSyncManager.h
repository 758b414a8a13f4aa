#pragma once

#include "cloud/AccessTokenSource.h"
#include "cloud/CloudFile.h"

#include <QDateTime>
#include <QHash>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QStringList>
#include <functional>
#include <optional>

class NetworkRequests;
class QNetworkReply;
struct FileIdentity;

// Copies the user's diagram files to the account server, one way, and keeps the map from each
// server file name (the file name without its extension) to the server's file id. One server
// name belongs to one local file: the file last uploaded under it holds it (kept in the
// preferences, so across restarts), and no other local file of that name is uploaded or given
// that copy's id while the holder can still be sent. A holder moved, deleted or no longer
// UTF-8 text gives the name up: the next file of that name that is sent takes it, and the
// server copy then holds that file's text. Uploads come
// from a sync pass after the file list has loaded (and after each sign-in), from saves while
// "com.orvinta.filesCloudSync" is on, and from "Sync Now". Uploads of one server name go one
// after the other, so a create still on its way is known to the next upload of that file.
// What was learned from the server belongs to the account it was learned under: forgetAccount
// drops it when the account signs out or another one signs in. Main thread only.
class CloudSyncManager : public QObject
{
    Q_OBJECT
    Q_PROPERTY(bool isSyncing READ isSyncing NOTIFY isSyncingChanged)
public:
    static inline const QString filesCloudSyncKey = QStringLiteral("com.orvinta.filesCloudSync");
    // Which local file holds each server name: name key -> absolute path.
    static inline const QString nameHoldersKey = QStringLiteral("com.orvinta.cloudNameHolders");
    // Uploads of one pass that may wait for the server at the same time.
    static constexpr int maxUploadsInFlight = 4;
    // What the server last acknowledged of each local file: absolute path -> SHA-256 of the
    // bytes sent ("" from a save until the server acknowledges its upload). A pass sends a listed
    // file again when its bytes differ from what the server acknowledged, and sends every file
    // marked "" that still exists, in the sidebar or not.
    static inline const QString sentDigestsKey = QStringLiteral("com.orvinta.cloudSentDigests");

    // Creates sent and not answered yet, and those whose answer never came (too late, cut off,
    // lost, or the application quit first), by the account they were sent for (accountKey):
    // account key -> name key -> when that was known (UTC, ISO 8601 with milliseconds). The copy
    // may still land on that account's server files, so that name is not created again for it
    // until the server's list shows it (then it is updated) or createDoubtMs have passed; a
    // sign-out and a sign-in again change nothing of that.
    static inline const QString createsInDoubtKey = QStringLiteral("com.orvinta.cloudCreatesInDoubt");
    int createDoubtMs = 10 * 60 * 1000;
    // The address of the account signed in now (empty when none is known).
    std::function<QString()> accountAddress;
    // What the creates in doubt of an address are kept under: no address in the clear.
    static QString accountKey(const QString &address);

    // The largest answer read from the server; a larger one fails its request (8 MB).
    static constexpr qint64 maxAnswerBytes = 8 << 20;
    // The longest one request may take in all (60 s).
    int requestTimeoutMs = 60 * 1000;
    // After a pass that failed or left files behind, the next one starts after retryBaseMs,
    // doubling with each failure in a row up to retryMaxMs (and no sooner than the server's
    // Retry-After of a 429 or 503 answer to any of its requests, which also pushes back a retry
    // already scheduled).
    int retryBaseMs = 30 * 1000;
    int retryMaxMs = 15 * 60 * 1000;
    // Run when the server refuses the account's token (status 401; reportTokenRefused unless
    // replaced).
    std::function<void()> onTokenRefused = [] { reportTokenRefused(); };
    // Whether the account's stored session is still being read (from a keyring that may be
    // waiting for its password). A pass asked for meanwhile runs when sessionSettled() is called.
    std::function<bool()> sessionPending;
    // When the next pass is due after a failure (none when none is due).
    bool retryScheduled() const;
    // The wait of the retry scheduled last, from when it was scheduled (0 when none is due).
    int retryDelayMs() const;

    using Failure = std::optional<QString>; // the error's description, none on success
    using Done = std::function<void(Failure)>;

    // What the manager asks of the application: the files it knows, in the order a sync pass
    // uploads them (the application layer hands in the sidebar's folder tree). After a pass
    // the manager posts "com.orvinta.recentFilesDidChange" so the lists are read again.
    using LocalFiles = std::function<QStringList()>;
    // Whether the application knows a file (its recent files, the sidebar's, the current one)
    // as a diagram document a page may reach: the application hands in the pages' file gate.
    // The record of unsent saves is a store anything may have written, and a save may be of a
    // file of any kind: a file that is not one of the local files is sent only when it is a
    // diagram document the application knows. Unset, no such file is known.
    std::function<bool(const QString &path)> knowsFile;

    CloudSyncManager(const QString &apiBaseURL, AccessTokenSource tokens, std::function<bool()> isSignedIn,
                     LocalFiles localFiles, QObject *parent = nullptr);
    // A manager for the deployment's account server and the shared account manager.
    static CloudSyncManager *forDeployment(LocalFiles localFiles, QObject *parent = nullptr);

    // The process's manager: the one the application set up (see setShared), else one made on
    // first use that knows no local files.
    static CloudSyncManager &shared();
    static void setShared(CloudSyncManager *manager);

    // The name a file has on the server: its last path component without the extension.
    static QString serverFileName(const QString &path);
    // The form names are compared and kept in (canonical equivalents are one name).
    static QString nameKey(const QString &name);

    bool isSyncing() const { return m_isSyncing; }
    std::optional<QDateTime> lastSyncTime() const { return m_lastSyncTime; }
    QSet<QString> syncedFiles() const { return m_syncedFiles; }
    QHash<QString, QString> fileIdCache() const { return m_fileIdCache; }
    // The server id of the copy this local file holds, if any: none when another local file,
    // or no file yet, holds its server name.
    std::optional<QString> fileIdFor(const QString &path) const;
    // The local file holding a server name, if one does and it can still be sent.
    std::optional<QString> nameHolder(const QString &name) const;
    // The other local file holding this file's server name, if one does.
    std::optional<QString> otherHolderOf(const QString &path) const;

    void startSync();
    // The account signed out, or another one signed in: the server ids, the names listed, the
    // holders of names and what the server acknowledged are forgotten (files whose saves were
    // not uploaded yet stay marked for the next pass, and creates in doubt stay with their
    // account), and what is still on its way records nothing when it answers.
    void forgetAccount();
    // An account signed in or out, or a session replaced by another one (another kind of
    // sign-in of the same address has a token of its own): a sign-in (not the session being
    // restored, which the launch pass serves) begins on a clean slate and starts a pass, which
    // also sends what a refused pass or save left behind; a sign-out forgets the account.
    void signedInChanged(bool signedIn);
    // The stored session was read (signed in or not): runs the pass that waited for it.
    void sessionSettled();
    void performSync(Done done);
    void fetchFiles(std::function<void(std::optional<QList<CloudFile>>, Failure)> done);
    void uploadFile(const QString &path, const std::optional<QString> &fileId, Done done);
    void forceSyncFile(const QString &path, std::function<void()> done = {});
    // The same, telling why it failed (none on success).
    void forceSyncFile(const QString &path, Done done);
    // After a save: uploads the file while the preference is on and an account is signed in
    // (else the next pass sends it); a failure is said through syncProblem, unless the account
    // was signed out meanwhile. Only what a pass would send goes (sendsUnlisted): a save of
    // another kind of file, or of a link to one, is neither sent nor left for a pass.
    void uploadAfterSave(const QString &path);

    // Where the lines of this manager go (standard output unless replaced).
    std::function<void(const QString &)> writeLine;

signals:
    // A pass failed or left files behind, or a save's upload did not reach the server: what
    // happened, for the window.
    void syncProblem(const QString &message);
    void isSyncingChanged(bool syncing);
    void lastSyncTimeChanged();
    void syncedFilesChanged();
    void fileIdCacheChanged();

private:
    // Queues the upload behind one of the same server name still on its way.
    void upload(const QString &path, const std::optional<QString> &fileId, bool mayFetchList, Done done);
    void uploadNow(const QString &path, const std::optional<QString> &fileId, bool mayFetchList, quint64 account,
                   Done done);
    void startNextUpload(const QString &key);
    struct PassOutcome
    {
        Failure failure; // retried later
        QStringList leftOut; // why each file that could not be read was left out
    };
    void runPass(std::function<void(PassOutcome)> done);
    // What an upload reported, told apart by the start of its description: a refused upload,
    // a file that could not be read.
    static bool isRefusal(const QString &failure);
    static bool isReadFailure(const QString &failure);
    // A create held back while an earlier one of that name may still land.
    static bool isAwaitingCreate(const QString &failure);
    // Whether a create of that name key is in doubt now (one that expired is forgotten).
    bool createInDoubt(const QString &key);
    void setCreateInDoubt(const QString &key, bool inDoubt);
    struct Upload
    {
        QString path;
        QString name;
        QString fileName;
        QByteArray body;
        QByteArray digest;
        QString token;
        quint64 account = 0;
    };
    void send(const Upload &upload, const std::optional<QString> &fileId, Done done);
    // A create whose answer was lost: the list says whether it arrived; it is never sent twice.
    void recoverLostCreate(const Upload &upload, const QString &error, Done done);
    QNetworkReply *request(const QByteArray &method, const QString &path, const QString &token, const QByteArray &body,
                           quint64 account);
    void recordSent(const QString &path, const QByteArray &digest);
    // Drops the mark of a save not uploaded yet.
    void forgetUnsent(const QString &path);
    // Keeps the longest Retry-After of a 429 or 503 answer for the next retry.
    void noteRetryAfter(QNetworkReply *reply);
    std::optional<QByteArray> sentDigest(const QString &path) const;
    void scheduleRetry();
    bool signedIn() const;
    void setSyncing(bool syncing);
    void refillCache(const QList<CloudFile> &files, quint64 createsBefore);
    void recordHolder(const QString &key, const QString &path);
    // The file recorded as holding a name key, whether or not it can still be sent.
    std::optional<QString> recordedHolder(const QString &key) const;
    // Whether a file that is not one of the local files may be sent: a diagram document the
    // application knows (knowsFile).
    bool sendsUnlisted(const QString &path) const;
    // The rule the pages' file gate keeps, for the file with `identity` there now: a regular
    // diagram document outside the application's own folders, and the very file the user chose
    // at that path (a listed row another program turned into a link to a private file is not).
    static bool isChosenDocument(const QString &path, const FileIdentity &identity);
    // Why a listed file is not sent (to follow "Not uploading <path>"), or none when it may go:
    // it names no diagram document, or what is there fails the rule above. A file gone is left
    // to its upload, which names it as one that could not be read.
    static std::optional<QString> whyNotSent(const QString &path);
    // Whether a file could be sent: a regular file that opens and holds UTF-8 text.
    static bool readsAsText(const QString &path);

    QString m_apiBaseURL;
    AccessTokenSource m_tokens;
    std::function<bool()> m_isSignedIn;
    LocalFiles m_localFiles;
    NetworkRequests *m_network;

    bool m_isSyncing = false;
    bool m_passWaitsForSession = false;
    std::optional<QDateTime> m_lastSyncTime;
    QSet<QString> m_syncedFiles;
    QHash<QString, QString> m_fileIdCache;
    class QTimer *m_retry = nullptr;
    int m_failuresInARow = 0;
    int m_retryAfterMs = 0; // the longest Retry-After the server asked for since the last pass
    // Counts the accounts signed in and out: an answer to a request made under an earlier one
    // records nothing.
    quint64 m_account = 0;
    // Uploads waiting for an earlier one of the same server name, by name key (a key is
    // present while an upload of that name is on its way).
    QHash<QString, QList<std::function<void()>>> m_uploadsWaiting;
    // Ids of the copies created since each list request went out, so a list sent before a
    // create does not make the create forgotten: name key -> (id, create number).
    QHash<QString, QPair<QString, quint64>> m_created;
    quint64 m_creates = 0;
};
