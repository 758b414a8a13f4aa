#include "cloud/FileSharingManager.h"

#include "accounts/AuthManager.h"
#include "platform/NetworkRequests.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QNetworkReply>
#include <QNetworkRequest>

namespace {

// Reads a 200 answer's body as one record, or the decoding error as the failure (after which
// what the server holds is not known: the change was made, its result could not be read).
template <typename T, typename Decode>
SharingResult<T> decoded(const QByteArray &body, Decode decode)
{
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(body, &parseError);
    if (parseError.error != QJsonParseError::NoError)
        return {std::nullopt, SharingError::passedOn(
                                  QStringLiteral("The data couldn't be read because it isn't in the correct format (")
                                  + parseError.errorString() + QStringLiteral(")."))
                                  .withStateUnknown()};
    DecodingError error;
    const QJsonValue value = document.isObject() ? QJsonValue(document.object()) : QJsonValue(document.array());
    std::optional<T> record = decode(value, &error);
    if (!record)
        return {std::nullopt, SharingError::passedOn(error.description()).withStateUnknown()};
    return {record, std::nullopt};
}

} // namespace

FileSharingManager::FileSharingManager(const QString &apiBaseURL, AccessTokenSource tokens, QObject *parent)
    : QObject(parent), m_apiBaseURL(apiBaseURL), m_tokens(std::move(tokens)), m_network(new NetworkRequests(this))
{
}

FileSharingManager *FileSharingManager::shared()
{
    static QPointer<FileSharingManager> instance;
    static QPointer<AuthManager> madeFor;
    AuthManager *auth = AuthManager::shared();
    // Made anew for another account manager (one per run in the application; tests make more).
    if (!instance || madeFor != auth) {
        madeFor = auth;
        instance = new FileSharingManager(auth->settings().apiBaseURL, accessTokensOf(auth));
        connect(auth, &AuthManager::sessionChanged, instance, &FileSharingManager::signedInChanged);
    }
    return instance;
}

void FileSharingManager::signedInChanged(bool signedIn)
{
    ++m_account;
    if (signedIn)
        emit sessionReplaced();
    else
        emit accountSignedOut();
}

void FileSharingManager::bindToSession(QObject *receiver)
{
    if (!receiver || m_boundSessions.contains(receiver))
        return;
    m_boundSessions.insert(receiver, m_account);
    connect(receiver, &QObject::destroyed, this, [this, receiver]() { m_boundSessions.remove(receiver); });
}

void FileSharingManager::send(const QByteArray &method, const QString &path, const std::optional<QJsonObject> &body,
                              QObject *receiver, Raw done)
{
    QPointer<QObject> guard(receiver);
    const bool hadReceiver = receiver != nullptr;
    QPointer<FileSharingManager> self(this);
    const quint64 account = m_account;
    const std::optional<quint64> boundTo =
        m_boundSessions.contains(receiver) ? std::optional<quint64>(m_boundSessions.value(receiver)) : std::nullopt;
    auto deliver = [guard, hadReceiver, done, self, account](std::optional<SharingError> error, const QByteArray &answer) {
        if (hadReceiver && !guard)
            return; // the window that asked has closed
        if (!self || self->m_account != account) {
            // Asked under an account that has signed out since: told as such, so that it does not
            // stand in for what the sign-out itself said.
            done(SharingError(SharingError::Case::notAuthenticated).ofEndedSession(), {});
            return;
        }
        done(error, answer);
    };
    m_tokens([=](std::optional<QString> token, const QString &) {
        if (!self)
            return;
        // The token is the one of the account signed in when it came: a sign-out (and maybe
        // another sign-in) since the request was asked makes it another account's, and the
        // request is not sent.
        if (self->m_account != account) {
            deliver(SharingError(SharingError::Case::notAuthenticated), {});
            return;
        }
        if (!token) {
            deliver(SharingError(SharingError::Case::notAuthenticated), {});
            return;
        }
        // Asked with what an earlier session learned: never sent with this session's token.
        if (boundTo && *boundTo != account) {
            deliver(SharingError(SharingError::Case::sessionChanged), {});
            return;
        }
        const QUrl url(self->m_apiBaseURL + path, QUrl::StrictMode);
        if (!url.isValid() || url.scheme().isEmpty() || url.host().isEmpty()) {
            deliver(SharingError(SharingError::Case::invalidURL), {});
            return;
        }
        QNetworkRequest request(url);
        request.setRawHeader("Authorization", "Bearer " + token->toUtf8());
        if (method != "DELETE")
            request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/json"));
        const QByteArray payload = body ? QJsonDocument(*body).toJson(QJsonDocument::Compact) : QByteArray();
        const RequestTerms terms{maxAnswerBytes, self->m_requestTimeoutMs, account, true};
        // A POST creates (a link, invitations): never sent twice by the network layer.
        QNetworkReply *reply = method == "POST" ? self->m_network->postOnce(request, payload, terms)
                                                : self->m_network->send(request, method,
                                                                        body ? std::optional(payload) : std::nullopt, terms);
        QObject::connect(reply, &QNetworkReply::finished, self, [self, reply, deliver]() {
            reply->deleteLater();
            const NetworkAnswer answer = NetworkAnswer::of(reply);
            // Without a whole answer the request may or may not have been carried out: too
            // large, past the deadline, cut off, sent elsewhere or unreadable.
            if (!answer.isAnswer()) {
                deliver(SharingError::passedOn(answer.failureText()).withStateUnknown(), {});
                return;
            }
            const int code = answer.status();
            if (code == 200) {
                deliver(std::nullopt, reply->readAll());
                return;
            }
            const QString reason = SharingError::serverTextOf(reply->readAll());
            switch (code) {
            case 401:
                deliver(SharingError(SharingError::Case::notAuthenticated), {});
                // Only the account that sent the request is signed out, and only while it is
                // still the one signed in.
                if (self && self->m_account == answer.account() && self->onTokenRefused)
                    self->onTokenRefused();
                break;
            case 403: deliver(SharingError(SharingError::Case::forbidden).withServerText(reason), {}); break;
            case 404: deliver(SharingError(SharingError::Case::fileNotFound).withServerText(reason), {}); break;
            default: deliver(SharingError(SharingError::Case::serverError, code).withServerText(reason), {}); break;
            }
        });
    });
}

namespace {
QString sharePath(const QString &fileId) { return QStringLiteral("/api/files/") + fileId + QStringLiteral("/share"); }
QString accessPath(const QString &fileId) { return QStringLiteral("/api/files/") + fileId + QStringLiteral("/access"); }
} // namespace

void FileSharingManager::getShareInfo(const QString &fileId, QObject *receiver, Done<FileShareInfo> done)
{
    send("GET", sharePath(fileId), std::nullopt, receiver, [done](std::optional<SharingError> error, const QByteArray &body) {
        if (error)
            return done({std::nullopt, error});
        done(decoded<FileShareInfo>(body, [](const QJsonValue &v, DecodingError *e) { return FileShareInfo::fromJson(v, e); }));
    });
}

static void answerLink(std::optional<SharingError> error, const QByteArray &body,
                       const FileSharingManager::Done<ShareLinkResponse> &done)
{
    if (error)
        return done({std::nullopt, error});
    done(decoded<ShareLinkResponse>(body, [](const QJsonValue &v, DecodingError *e) { return ShareLinkResponse::fromJson(v, e); }));
}

void FileSharingManager::createShareLink(const QString &fileId, SharePermission permission,
                                         const std::optional<QString> &password,
                                         const std::optional<QDateTime> &expiresAt, QObject *receiver,
                                         Done<ShareLinkResponse> done)
{
    const CreateShareLinkRequest request{permission, password, expiresAt};
    send("POST", sharePath(fileId), request.toJson(), receiver,
         [done](std::optional<SharingError> error, const QByteArray &body) { answerLink(error, body, done); });
}

void FileSharingManager::updateShareLink(const QString &fileId, const UpdateShareLinkRequest &request,
                                         QObject *receiver, Done<ShareLinkResponse> done)
{
    send("PUT", sharePath(fileId), request.toJson(), receiver,
         [done](std::optional<SharingError> error, const QByteArray &body) { answerLink(error, body, done); });
}

void FileSharingManager::deleteShareLink(const QString &fileId, QObject *receiver, Finished done)
{
    send("DELETE", sharePath(fileId), std::nullopt, receiver, [done](std::optional<SharingError> error, const QByteArray &) {
        done({error ? std::nullopt : std::optional<bool>(true), error});
    });
}

void FileSharingManager::shareWithUsers(const QString &fileId, const QList<ShareWithUsersRequest::UserPermission> &users,
                                        QObject *receiver, Done<QList<FileAccess>> done)
{
    const ShareWithUsersRequest request{users};
    send("POST", accessPath(fileId), request.toJson(), receiver,
         [done](std::optional<SharingError> error, const QByteArray &body) {
             if (error)
                 return done({std::nullopt, error});
             // {"results": [{"email", "action", "access"}]}; only the access entries are kept.
             done(decoded<QList<FileAccess>>(body, [](const QJsonValue &value, DecodingError *e) -> std::optional<QList<FileAccess>> {
                 if (!value.isObject()) {
                     *e = {QString(), QStringLiteral("expected an object")};
                     return std::nullopt;
                 }
                 const QJsonValue results = value.toObject().value(QStringLiteral("results"));
                 // A server that answers only that it worked ({"ok": true}) has invited them all;
                 // nobody reads the results of an invitation.
                 if (results.isUndefined() && value.toObject().value(QStringLiteral("ok")) == QJsonValue(true))
                     return QList<FileAccess>();
                 if (!results.isArray()) {
                     *e = {QStringLiteral("results"), results.isUndefined() ? QStringLiteral("missing key")
                                                                            : QStringLiteral("expected an array")};
                     return std::nullopt;
                 }
                 QList<FileAccess> list;
                 const QJsonArray array = results.toArray();
                 for (qsizetype i = 0; i < array.size(); ++i) {
                     const QString path = QStringLiteral("results[%1]").arg(i);
                     const QJsonObject result = array.at(i).toObject();
                     for (const char *key : {"email", "action"}) {
                         if (!array.at(i).isObject() || !result.value(QLatin1String(key)).isString()) {
                             *e = {path + QLatin1Char('.') + QLatin1String(key), QStringLiteral("expected a string")};
                             return std::nullopt;
                         }
                     }
                     const auto access = FileAccess::fromJson(result.value(QStringLiteral("access")), e,
                                                              path + QStringLiteral(".access"));
                     if (!access)
                         return std::nullopt;
                     list.append(*access);
                 }
                 return list;
             }));
         });
}

void FileSharingManager::updateUserAccess(const QString &fileId, const QString &accessId, SharePermission permission,
                                          QObject *receiver, Done<FileAccess> done)
{
    const UpdateAccessRequest request{accessId, permission};
    send("PUT", accessPath(fileId), request.toJson(), receiver,
         [done](std::optional<SharingError> error, const QByteArray &body) {
             if (error)
                 return done({std::nullopt, error});
             done(decoded<FileAccess>(body, [](const QJsonValue &v, DecodingError *e) { return FileAccess::fromJson(v, e); }));
         });
}

void FileSharingManager::removeUserAccess(const QString &fileId, const QString &accessId, QObject *receiver,
                                          Finished done)
{
    send("DELETE", accessPath(fileId) + QStringLiteral("?accessId=") + accessId, std::nullopt, receiver,
         [done](std::optional<SharingError> error, const QByteArray &) {
             done({error ? std::nullopt : std::optional<bool>(true), error});
         });
}
