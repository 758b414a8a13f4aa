#include "cloud/CloudSyncManager.h"
#include "platform/OneShotBody.h"

#include "accounts/AuthManager.h"
#include "documents/RecentFilesManager.h"
#include "platform/ConsoleLog.h"
#include "platform/NotificationCenter.h"
#include "platform/Preferences.h"

#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QCryptographicHash>
#include <QStringDecoder>
#include <QTimer>
#include <utility>
#include <cstdio>
#include <memory>

namespace {

QPointer<CloudSyncManager> sharedInstance;

// Said for a request that ran out of time, whether it went silent or kept trickling.
const QString timedOutText = QStringLiteral("The server did not answer in time.");

QString transportError(QNetworkReply *reply)
{
    if (reply->property("expired").toBool() || reply->error() == QNetworkReply::OperationCanceledError
        || reply->error() == QNetworkReply::TimeoutError)
        return timedOutText;
    return reply->errorString();
}

// A failure's description as a sentence of a message: ending with a full stop.
QString sentence(const QString &text)
{
    return text.endsWith(QLatin1Char('.')) ? text : text + QLatin1Char('.');
}

QString filesText(int count)
{
    return count == 1 ? QStringLiteral("1 file") : QString::number(count) + QStringLiteral(" files");
}

QString lastComponent(const QString &path)
{
    const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
    return slash < 0 ? path : path.mid(slash + 1);
}

} // namespace

CloudSyncManager::CloudSyncManager(const QString &apiBaseURL, AccessTokenSource tokens,
                                   std::function<bool()> isSignedIn, LocalFiles localFiles, QObject *parent)
    : QObject(parent), m_apiBaseURL(apiBaseURL), m_tokens(std::move(tokens)), m_isSignedIn(std::move(isSignedIn)),
      m_localFiles(std::move(localFiles)), m_network(new QNetworkAccessManager(this)), m_retry(new QTimer(this))
{
    m_retry->setSingleShot(true);
    connect(m_retry, &QTimer::timeout, this, &CloudSyncManager::startSync);
    writeLine = [](const QString &line) {
        // File names are outside input: one line each, bounded, control characters escaped.
        std::fputs((logSafeText(line) + QLatin1Char('\n')).toUtf8().constData(), stdout);
        std::fflush(stdout);
    };
}

CloudSyncManager *CloudSyncManager::forDeployment(LocalFiles localFiles, QObject *parent)
{
    // The account manager is reached only when a pass or an upload needs it.
    AccessTokenSource tokens = [](TokenReply reply) { accessTokensOf(AuthManager::shared())(reply); };
    return new CloudSyncManager(AuthSettings::fromDeployment().apiBaseURL, tokens,
                                [] { return AuthManager::shared()->isAuthenticated(); }, std::move(localFiles), parent);
}

CloudSyncManager &CloudSyncManager::shared()
{
    if (!sharedInstance)
        sharedInstance = forDeployment({});
    return *sharedInstance;
}

void CloudSyncManager::setShared(CloudSyncManager *manager)
{
    sharedInstance = manager;
}

QString CloudSyncManager::serverFileName(const QString &path)
{
    const QString name = lastComponent(path);
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    return dot < 0 ? name : name.left(dot);
}

QString CloudSyncManager::nameKey(const QString &name)
{
    return name.normalized(QString::NormalizationForm_C);
}

std::optional<QString> CloudSyncManager::fileIdFor(const QString &path) const
{
    const QString key = nameKey(serverFileName(path));
    if (nameHolder(key) != path)
        return std::nullopt;
    const auto found = m_fileIdCache.constFind(key);
    if (found == m_fileIdCache.cend())
        return std::nullopt;
    return *found;
}

std::optional<QString> CloudSyncManager::nameHolder(const QString &name) const
{
    const QVariant holder = Preferences::standard().map(nameHoldersKey).value(nameKey(name));
    if (holder.typeId() != QMetaType::QString || holder.toString().isEmpty())
        return std::nullopt;
    return holder.toString();
}

std::optional<QString> CloudSyncManager::otherHolderOf(const QString &path) const
{
    const auto holder = nameHolder(serverFileName(path));
    if (!holder || *holder == path)
        return std::nullopt;
    return holder;
}

void CloudSyncManager::recordHolder(const QString &key, const QString &path)
{
    Preferences &preferences = Preferences::standard();
    QVariantMap holders = preferences.map(nameHoldersKey);
    if (holders.value(key).toString() == path)
        return;
    holders.insert(key, path);
    preferences.setValue(nameHoldersKey, holders);
}

void CloudSyncManager::setSyncing(bool syncing)
{
    if (m_isSyncing == syncing)
        return;
    m_isSyncing = syncing;
    emit isSyncingChanged(syncing);
}

void CloudSyncManager::refillCache(const QList<CloudFile> &files)
{
    m_fileIdCache.clear();
    for (const CloudFile &file : files)
        m_fileIdCache.insert(nameKey(file.name), file.id);
    emit fileIdCacheChanged();
}

void CloudSyncManager::sessionSettled()
{
    if (std::exchange(m_passWaitsForSession, false))
        startSync();
}

bool CloudSyncManager::signedIn() const
{
    return m_isSignedIn && m_isSignedIn();
}

void CloudSyncManager::startSync()
{
    if (!Preferences::standard().boolValue(filesCloudSyncKey) || m_isSyncing)
        return;
    if (!signedIn()) {
        m_passWaitsForSession = sessionPending && sessionPending();
        return;
    }
    setSyncing(true);
    QPointer<CloudSyncManager> self(this);
    QMetaObject::invokeMethod(this, [self]() {
        self->performSync([self](Failure failure) {
            if (!self)
                return;
            if (failure) {
                self->writeLine(QStringLiteral("Cloud Sync Error: ") + *failure);
                self->setSyncing(false);
                // Signed out meanwhile (the server refused the token, which the window has
                // said): nothing to retry or report until the next sign-in.
                if (!self->signedIn())
                    return;
                self->scheduleRetry();
                QString reason = failure->trimmed();
                if (reason.endsWith(QLatin1Char('.')))
                    reason.chop(1);
                emit self->syncProblem(QStringLiteral("Cloud sync did not finish: ") + reason
                                       + QStringLiteral(". It will try again later."));
                return;
            }
            self->m_failuresInARow = 0;
            self->m_retryAfterMs = 0;
            self->m_retry->stop();
            self->m_lastSyncTime = QDateTime::currentDateTimeUtc();
            emit self->lastSyncTimeChanged();
            self->setSyncing(false);
            NotificationCenter::defaultCenter().post(RecentFilesManager::recentFilesDidChange);
        });
    }, Qt::QueuedConnection);
}

void CloudSyncManager::performSync(Done done)
{
    QPointer<CloudSyncManager> self(this);
    fetchFiles([self, done](std::optional<QList<CloudFile>> files, Failure failure) {
        if (!self)
            return;
        if (!files)
            return done(failure);
        QSet<QString> listed;
        for (const CloudFile &file : *files)
            listed.insert(nameKey(file.name));
        self->m_syncedFiles = listed;
        emit self->syncedFilesChanged();

        // The files the server lacks, once per server name: a second local file of the same name
        // would overwrite the first one's server copy, so it is left out with a line. A name
        // already held by a local file is uploaded from that file only.
        const QStringList localFiles = self->m_localFiles ? self->m_localFiles() : QStringList();
        QHash<QString, QStringList> localOf;
        for (const QString &path : localFiles) {
            QStringList &paths = localOf[nameKey(serverFileName(path))];
            if (!paths.contains(path))
                paths.append(path);
        }
        // A copy the server lists that no local file holds yet (uploaded before holders were
        // kept) belongs to the one local file of that name, when there is exactly one.
        for (auto it = localOf.cbegin(); it != localOf.cend(); ++it)
            if (listed.contains(it.key()) && it.value().size() == 1 && !self->nameHolder(it.key()))
                self->recordHolder(it.key(), it.value().first());
        QStringList queue;
        QHash<QString, QString> firstPathOf;
        for (const QString &path : localFiles) {
            const QString key = nameKey(serverFileName(path));
            if (listed.contains(key)) {
                // Listed: sent again only when its bytes are not what the server acknowledged
                // (a save whose upload failed, or the app quit while it was on its way).
                const auto sent = self->sentDigest(path);
                if (!sent || self->nameHolder(key) != path)
                    continue;
                QFile file(path);
                if (file.open(QIODevice::ReadOnly)
                    && QCryptographicHash::hash(file.readAll(), QCryptographicHash::Sha256).toHex() == *sent)
                    continue;
            }
            if (const auto holder = self->nameHolder(key); holder && *holder != path) {
                self->writeLine(QStringLiteral("Not uploading ") + path + QStringLiteral(": ") + *holder
                                + QStringLiteral(" has the same name \"") + serverFileName(path)
                                + QStringLiteral("\" on the server"));
                continue;
            }
            if (firstPathOf.contains(key)) {
                if (firstPathOf.value(key) != path)
                    self->writeLine(QStringLiteral("Not uploading ") + path + QStringLiteral(": ") + firstPathOf.value(key)
                                    + QStringLiteral(" has the same name \"") + serverFileName(path)
                                    + QStringLiteral("\" on the server"));
                continue;
            }
            firstPathOf.insert(key, path);
            queue.append(path);
        }

        // Up to four uploads wait at once; the first error stops new ones and ends the pass
        // when the running ones have answered.
        struct Pass
        {
            QStringList queue;
            int total = 0;
            int uploaded = 0;
            int running = 0;
            int rejected = 0;
            Failure error;
            Done done;
            bool finished = false;
        };
        auto pass = std::make_shared<Pass>();
        pass->queue = queue;
        pass->total = int(queue.size());
        pass->done = done;
        auto pump = std::make_shared<std::function<void()>>();
        *pump = [self, pass, pump]() {
            if (!self || pass->finished)
                return;
            while (!pass->error && !pass->queue.isEmpty() && pass->running < maxUploadsInFlight) {
                const QString path = pass->queue.takeFirst();
                ++pass->running;
                self->upload(path, std::nullopt, false, [pass, pump](Failure failure) {
                    --pass->running;
                    if (!failure)
                        ++pass->uploaded;
                    else if (failure->startsWith(QLatin1String("Failed to upload file ")))
                        ++pass->rejected;
                    else if (failure && !pass->error)
                        pass->error = failure;
                    (*pump)();
                });
            }
            if (pass->running == 0 && (pass->error || pass->queue.isEmpty())) {
                pass->finished = true;
                Failure result;
                const int left = pass->total - pass->uploaded;
                if (pass->error)
                    result = filesText(left) + QStringLiteral(" of ") + QString::number(pass->total)
                             + QStringLiteral(" not uploaded: ") + *pass->error;
                else if (pass->rejected > 0)
                    result = filesText(left) + QStringLiteral(" of ") + QString::number(pass->total)
                             + QStringLiteral(" not uploaded: the server refused ")
                             + (pass->rejected == 1 ? QStringLiteral("it.") : QStringLiteral("them."));
                auto finish = pass->done;
                // Breaks the cycle once this call has returned (it may run inside the pump).
                QTimer::singleShot(0, [pump]() { *pump = nullptr; });
                finish(result);
            }
        };
        (*pump)();
    });
}

QNetworkReply *CloudSyncManager::request(const QByteArray &method, const QString &path, const QString &token,
                                         const QByteArray &body)
{
    QNetworkRequest request{QUrl(m_apiBaseURL + path)};
    request.setTransferTimeout(requestTimeoutMs);
    request.setRawHeader("Authorization", "Bearer " + token.toUtf8());
    if (method != "GET")
        request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/json"));
    QNetworkReply *reply = nullptr;
    if (method == "GET") {
        reply = m_network->get(request);
    } else if (method == "POST") {
        request.setAttribute(QNetworkRequest::DoNotBufferUploadDataAttribute, true);
        request.setHeader(QNetworkRequest::ContentLengthHeader, body.size());
        auto *once = new OneShotBody(body, nullptr);
        reply = m_network->post(request, once);
        once->setParent(reply);
    } else {
        reply = m_network->sendCustomRequest(request, method, body);
    }
    // The transfer timeout counts silence only; an answer that keeps trickling is cut off here.
    auto *deadline = new QTimer(reply);
    deadline->setSingleShot(true);
    connect(deadline, &QTimer::timeout, reply, [reply]() {
        reply->setProperty("expired", true);
        reply->abort();
    });
    connect(reply, &QNetworkReply::finished, deadline, &QTimer::stop);
    deadline->start(requestTimeoutMs);
    return reply;
}

void CloudSyncManager::fetchFiles(std::function<void(std::optional<QList<CloudFile>>, Failure)> done)
{
    QPointer<CloudSyncManager> self(this);
    m_tokens([self, done](std::optional<QString> token, const QString &error) {
        if (!self)
            return;
        if (!token)
            return done(std::nullopt, error);
        QNetworkReply *reply = self->request("GET", QStringLiteral("/api/files"), *token, {});
        connect(reply, &QNetworkReply::finished, self, [self, reply, done]() {
            reply->deleteLater();
            const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
            if (reply->error() != QNetworkReply::NoError && (!status.isValid() || reply->error() < 200))
                return done(std::nullopt, transportError(reply));
            if (status.toInt() == 401 && self->onTokenRefused)
                self->onTokenRefused();
            if (status.toInt() != 200)
                return done(std::nullopt, QStringLiteral("Failed to fetch files"));
            QString decodeError;
            const auto files = CloudFile::listFromJson(reply->readAll(), &decodeError);
            if (!files)
                return done(std::nullopt, decodeError);
            self->refillCache(*files);
            done(files, std::nullopt);
        });
    });
}

void CloudSyncManager::uploadFile(const QString &path, const std::optional<QString> &fileId, Done done)
{
    upload(path, fileId, true, std::move(done));
}

std::optional<QByteArray> CloudSyncManager::sentDigest(const QString &path) const
{
    const QVariant digest = Preferences::standard().map(sentDigestsKey).value(path);
    if (digest.typeId() != QMetaType::QString)
        return std::nullopt;
    return digest.toString().toLatin1();
}

void CloudSyncManager::recordSent(const QString &path, const QByteArray &digest)
{
    Preferences &preferences = Preferences::standard();
    QVariantMap sent = preferences.map(sentDigestsKey);
    if (sent.value(path).toString().toLatin1() == digest && sent.contains(path))
        return;
    sent.insert(path, QString::fromLatin1(digest));
    preferences.setValue(sentDigestsKey, sent);
}

void CloudSyncManager::upload(const QString &path, const std::optional<QString> &fileId, bool mayFetchList, Done done)
{
    QPointer<CloudSyncManager> self(this);
    m_tokens([=](std::optional<QString> token, const QString &error) {
        if (!self)
            return;
        if (!token)
            return done(error);
        const QString fileName = lastComponent(path);
        const QString name = serverFileName(path);
        const QString key = nameKey(name);
        if (const auto owner = self->nameHolder(key); owner && *owner != path)
            return done(QStringLiteral("Not uploading ") + path + QStringLiteral(": ") + *owner
                        + QStringLiteral(" has the same name \"") + name + QStringLiteral("\" on the server"));

        QFile file(path);
        if (!QFileInfo(path).isFile() || !file.open(QIODevice::ReadOnly))
            return done(QStringLiteral("The file \"") + fileName + QStringLiteral("\" couldn't be opened."));
        const QByteArray bytes = file.readAll();
        QStringDecoder utf8(QStringDecoder::Utf8);
        const QString content = utf8.decode(bytes);
        if (utf8.hasError())
            return done(QStringLiteral("The file \"") + fileName
                        + QStringLiteral("\" couldn't be opened because the text encoding of its contents can't be determined."));
        const Upload upload{path, name, fileName,
                            QJsonDocument(QJsonObject{{QStringLiteral("name"), name}, {QStringLiteral("content"), content}})
                                .toJson(QJsonDocument::Compact),
                            QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex(), *token};

        std::optional<QString> id = fileId;
        if (!id && self->m_fileIdCache.contains(key))
            id = self->m_fileIdCache.value(key);
        if (id || !mayFetchList)
            return self->send(upload, id, done);
        // Only a list that was read can tell that the server lacks the file: without one,
        // creating it could make a second copy of a name the server has.
        self->fetchFiles([=](std::optional<QList<CloudFile>> files, Failure listFailure) {
            if (!self)
                return;
            if (!files)
                return done(listFailure);
            std::optional<QString> found;
            if (self->m_fileIdCache.contains(key))
                found = self->m_fileIdCache.value(key);
            self->send(upload, found, done);
        });
    });
}

void CloudSyncManager::send(const Upload &upload, const std::optional<QString> &fileId, Done done)
{
    const QString path = QStringLiteral("/api/files") + (fileId ? QLatin1Char('/') + *fileId : QString());
    QNetworkReply *reply = request(fileId ? "PUT" : "POST", path, upload.token, upload.body);
    QPointer<CloudSyncManager> self(this);
    const bool creating = !fileId;
    connect(reply, &QNetworkReply::finished, this, [=]() {
        reply->deleteLater();
        const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
        // An answer cut off on the way counts as none, whatever its status line said.
        if (reply->error() != QNetworkReply::NoError && (!status.isValid() || reply->error() < 200)) {
            if (creating)
                return self->recoverLostCreate(upload, transportError(reply), done);
            return done(transportError(reply));
        }
        const QString key = nameKey(upload.name);
        const int code = status.toInt();
        if (code != 200) {
            if (code == 401 && self->onTokenRefused)
                self->onTokenRefused();
            if (code == 429 || code == 503) {
                bool ok = false;
                const int seconds = reply->rawHeader("Retry-After").trimmed().toInt(&ok);
                if (ok && seconds > 0)
                    self->m_retryAfterMs = qMax(self->m_retryAfterMs, qMin(seconds, 24 * 3600) * 1000);
            }
            // Refused: said so, and reported as a failure to whoever asked.
            const QString line = QStringLiteral("Failed to upload file ") + upload.fileName;
            self->writeLine(line);
            return done(line + QStringLiteral(" (status ") + QString::number(code) + QLatin1Char(')'));
        }
        self->writeLine(QStringLiteral("Successfully uploaded file ") + upload.fileName);
        if (creating) {
            const QJsonValue id = QJsonDocument::fromJson(reply->readAll()).object().value(QStringLiteral("file"))
                                      .toObject().value(QStringLiteral("id"));
            if (id.isString()) {
                self->m_fileIdCache.insert(key, id.toString());
                emit self->fileIdCacheChanged();
            }
        }
        self->recordHolder(key, upload.path);
        self->recordSent(upload.path, upload.digest);
        self->m_syncedFiles.insert(key);
        emit self->syncedFilesChanged();
        done(std::nullopt);
    });
}

void CloudSyncManager::recoverLostCreate(const Upload &upload, const QString &error, Done done)
{
    QPointer<CloudSyncManager> self(this);
    fetchFiles([=](std::optional<QList<CloudFile>> files, Failure) {
        if (!self)
            return;
        const QString key = nameKey(upload.name);
        // Not listed (or no list): the create may still arrive; it is left to a later pass.
        if (!files || !self->m_fileIdCache.contains(key))
            return done(error);
        // It arrived: the copy is brought up to these bytes by an update, which may be repeated.
        self->send(upload, self->m_fileIdCache.value(key), done);
    });
}

bool CloudSyncManager::retryScheduled() const
{
    return m_retry->isActive();
}

void CloudSyncManager::scheduleRetry()
{
    ++m_failuresInARow;
    qint64 delay = retryBaseMs;
    for (int i = 1; i < m_failuresInARow && delay < retryMaxMs; ++i)
        delay *= 2;
    delay = qMin<qint64>(delay, retryMaxMs);
    delay = qMax<qint64>(delay, m_retryAfterMs);
    m_retryAfterMs = 0;
    m_retry->start(int(delay));
}

void CloudSyncManager::forceSyncFile(const QString &path, std::function<void()> done)
{
    forceSyncFile(path, Done([done](Failure) {
                      if (done)
                          done();
                  }));
}

void CloudSyncManager::forceSyncFile(const QString &path, Done done)
{
    QPointer<CloudSyncManager> self(this);
    const QString fileName = lastComponent(path);
    fetchFiles([=](std::optional<QList<CloudFile>> files, Failure failure) {
        if (!self)
            return;
        if (!files) {
            self->writeLine(QStringLiteral("Force sync failed: ") + failure.value_or(QString()));
            if (done)
                done(failure ? failure : Failure(QStringLiteral("Failed to fetch files")));
            return;
        }
        QSet<QString> listed;
        std::optional<QString> id;
        const QString key = nameKey(serverFileName(path));
        for (const CloudFile &file : *files) {
            listed.insert(nameKey(file.name));
            if (!id && nameKey(file.name) == key)
                id = file.id;
        }
        self->m_syncedFiles = listed;
        emit self->syncedFilesChanged();
        self->uploadFile(path, id, [=](Failure uploadFailure) {
            if (self)
                self->writeLine(uploadFailure ? QStringLiteral("Force sync failed: ") + *uploadFailure
                                              : QStringLiteral("Force sync complete for ") + fileName);
            if (done)
                done(uploadFailure);
        });
    });
}

void CloudSyncManager::uploadAfterSave(const QString &path)
{
    if (!Preferences::standard().boolValue(filesCloudSyncKey))
        return;
    // Marked before it is sent, so a failed upload, a quit or a kill leaves it to the next pass
    // (also the first pass after a sign-in, when it is saved while signed out).
    if (!sentDigest(path))
        recordSent(path, QByteArray());
    if (!signedIn())
        return;
    QPointer<CloudSyncManager> self(this);
    uploadFile(path, std::nullopt, [self, path](Failure failure) {
        if (!self || !failure || failure->startsWith(QLatin1String("Not uploading ")))
            return;
        self->writeLine(QStringLiteral("Cloud Sync Error: ") + *failure);
        if (!self->signedIn())
            return; // the token was refused: the sign-out has been said
        if (!self->m_retry->isActive() && !self->m_isSyncing)
            self->scheduleRetry();
        emit self->syncProblem(QStringLiteral("“") + lastComponent(path) + QStringLiteral("” was saved but not uploaded: ")
                               + sentence(*failure) + QStringLiteral(" Cloud sync will try again later."));
    });
}
