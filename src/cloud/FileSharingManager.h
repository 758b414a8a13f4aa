#pragma once

#include "cloud/AccessTokenSource.h"
#include "cloud/SharingError.h"
#include "cloud/SharingRecords.h"

#include <QHash>
#include <QObject>
#include <QPointer>
#include <functional>
#include <optional>

class NetworkRequests;

// What an operation of the sharing client gives back: its value, or its error.
template <typename T>
struct SharingResult
{
    std::optional<T> value;
    std::optional<SharingError> error;
    bool ok() const { return !error.has_value(); }
};

// The client of the account server's sharing interface: one authenticated JSON request per
// operation, with no state, cache or retry, and nothing logged. Each operation answers `done`
// later on the main thread, unless `receiver` has gone by then: an answer for a closed window
// is dropped.
class FileSharingManager : public QObject
{
    Q_OBJECT
public:
    template <typename T>
    using Done = std::function<void(const SharingResult<T> &)>;
    using Finished = Done<bool>;

    FileSharingManager(const QString &apiBaseURL, AccessTokenSource tokens, QObject *parent = nullptr);

    // The application's one instance, for the signed-in account and the configured server.
    static FileSharingManager *shared();

    // The largest answer read; a larger one fails its operation, said as such (2 MB).
    static constexpr qint64 maxAnswerBytes = 2 << 20;

    QString apiBaseURL() const { return m_apiBaseURL; }
    // The longest a request may take in all, however slowly its answer keeps coming (60 s).
    void setRequestTimeout(int milliseconds) { m_requestTimeoutMs = milliseconds; }
    // Run when the server refuses the account's token (status 401), after the operation's own
    // answer (reportTokenRefused unless replaced).
    std::function<void()> onTokenRefused = [] { reportTokenRefused(); };

    void getShareInfo(const QString &fileId, QObject *receiver, Done<FileShareInfo> done);
    void createShareLink(const QString &fileId, SharePermission permission, const std::optional<QString> &password,
                         const std::optional<QDateTime> &expiresAt, QObject *receiver, Done<ShareLinkResponse> done);
    void updateShareLink(const QString &fileId, const UpdateShareLinkRequest &request, QObject *receiver,
                         Done<ShareLinkResponse> done);
    void deleteShareLink(const QString &fileId, QObject *receiver, Finished done);
    void shareWithUsers(const QString &fileId, const QList<ShareWithUsersRequest::UserPermission> &users,
                        QObject *receiver, Done<QList<FileAccess>> done);
    void updateUserAccess(const QString &fileId, const QString &accessId, SharePermission permission,
                          QObject *receiver, Done<FileAccess> done);
    void removeUserAccess(const QString &fileId, const QString &accessId, QObject *receiver, Finished done);

    // An account signed in or out, or a session replaced by another one (whose token may be
    // another server account's). After a sign-out, answers to requests made before it are
    // given as "not signed in", marked as of an ended session: what they hold belongs to nobody
    // signed in now.
    void signedInChanged(bool signedIn);
    // Ties the requests of `receiver` to the session signed in now: what it asks with (a file id)
    // was learned in that session. Once the account signs out or another session begins, they
    // are never sent: a request then fails as not signed in, or as of a session that changed
    // (SharingError::Case::sessionChanged).
    void bindToSession(QObject *receiver);

signals:
    // The account signed out: what a window shows of its sharing belongs to nobody signed in.
    void accountSignedOut();
    // Another session began (a sign-in, also one of the same address with a token of its own):
    // what a window shows of its sharing belongs to the session before.
    void sessionReplaced();

private:
    using Raw = std::function<void(std::optional<SharingError> error, const QByteArray &body)>;
    void send(const QByteArray &method, const QString &path, const std::optional<QJsonObject> &body,
              QObject *receiver, Raw done);

    QString m_apiBaseURL;
    AccessTokenSource m_tokens;
    NetworkRequests *m_network;
    int m_requestTimeoutMs = 60 * 1000;
    quint64 m_account = 0; // counts sign-ins and sign-outs
    QHash<const QObject *, quint64> m_boundSessions; // receiver -> the session it is tied to
};
