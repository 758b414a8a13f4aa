#include "cloud/CloudSyncManager.h"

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
#include <QStringDecoder>
#include <cstdio>
#include <memory>

namespace {

constexpr int requestTimeoutMs = 60 * 1000;
QPointer<CloudSyncManager> sharedInstance;

QString lastComponent(const QString &path)
{
    const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
    return slash < 0 ? path : path.mid(slash + 1);
}

} // namespace

CloudSyncManager::CloudSyncManager(const QString &apiBaseURL, AccessTokenSource tokens,
                                   std::function<bool()> isSignedIn, LocalFiles localFiles, QObject *parent)
    : QObject(parent), m_apiBaseURL(apiBaseURL), m_tokens(std::move(tokens)), m_isSignedIn(std::move(isSignedIn)),
      m_localFiles(std::move(localFiles)), m_network(new QNetworkAccessManager(this))
{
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

void CloudSyncManager::startSync()
{
    if (!Preferences::standard().boolValue(filesCloudSyncKey) || !m_isSignedIn || !m_isSignedIn() || m_isSyncing)
        return;
    setSyncing(true);
    QPointer<CloudSyncManager> self(this);
    QMetaObject::invokeMethod(this, [self]() {
        self->performSync([self](Failure failure) {
            if (!self)
                return;
            if (failure) {
                self->writeLine(QStringLiteral("Cloud Sync Error: ") + *failure);
                self->setSyncing(false);
                return;
            }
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
            if (listed.contains(key))
                continue;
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
            int running = 0;
            int rejected = 0;
            Failure error;
            Done done;
            bool finished = false;
        };
        auto pass = std::make_shared<Pass>();
        pass->queue = queue;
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
                    if (failure && failure->startsWith(QLatin1String("Failed to upload file ")))
                        ++pass->rejected;
                    else if (failure && !pass->error)
                        pass->error = failure;
                    (*pump)();
                });
            }
            if (pass->running == 0 && (pass->error || pass->queue.isEmpty())) {
                pass->finished = true;
                Failure result = pass->error;
                if (!result && pass->rejected > 0)
                    result = QString::number(pass->rejected) + QStringLiteral(" of the uploads were refused by the server");
                auto finish = pass->done;
                *pump = nullptr; // breaks the cycle
                finish(result);
            }
        };
        (*pump)();
    });
}

void CloudSyncManager::fetchFiles(std::function<void(std::optional<QList<CloudFile>>, Failure)> done)
{
    QPointer<CloudSyncManager> self(this);
    m_tokens([self, done](std::optional<QString> token, const QString &error) {
        if (!self)
            return;
        if (!token)
            return done(std::nullopt, error);
        QNetworkRequest request(QUrl(self->m_apiBaseURL + QStringLiteral("/api/files")));
        request.setTransferTimeout(requestTimeoutMs);
        request.setRawHeader("Authorization", "Bearer " + token->toUtf8());
        QNetworkReply *reply = self->m_network->get(request);
        connect(reply, &QNetworkReply::finished, self, [self, reply, done]() {
            reply->deleteLater();
            const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
            if (!status.isValid() && reply->error() != QNetworkReply::NoError)
                return done(std::nullopt, reply->errorString());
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
        const QByteArray body = QJsonDocument(QJsonObject{{QStringLiteral("name"), name}, {QStringLiteral("content"), content}})
                                    .toJson(QJsonDocument::Compact);

        std::optional<QString> id = fileId;
        if (!id && self->m_fileIdCache.contains(key))
            id = self->m_fileIdCache.value(key);
        if (id || !mayFetchList)
            return self->send(path, id, name, fileName, body, *token, done);
        self->fetchFiles([=](std::optional<QList<CloudFile>>, Failure) {
            if (!self)
                return;
            std::optional<QString> found;
            if (self->m_fileIdCache.contains(key))
                found = self->m_fileIdCache.value(key);
            self->send(path, found, name, fileName, body, *token, done);
        });
    });
}

void CloudSyncManager::send(const QString &path, const std::optional<QString> &fileId, const QString &name,
                            const QString &fileName, const QByteArray &body, const QString &token, Done done)
{
    const QString address = m_apiBaseURL + QStringLiteral("/api/files") + (fileId ? QLatin1Char('/') + *fileId : QString());
    QNetworkRequest request{QUrl(address)};
    request.setTransferTimeout(requestTimeoutMs);
    request.setRawHeader("Authorization", "Bearer " + token.toUtf8());
    request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/json"));
    QNetworkReply *reply = fileId ? m_network->put(request, body) : m_network->post(request, body);
    QPointer<CloudSyncManager> self(this);
    const bool creating = !fileId;
    connect(reply, &QNetworkReply::finished, this, [=]() {
        reply->deleteLater();
        const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
        if (!status.isValid() && reply->error() != QNetworkReply::NoError)
            return done(reply->errorString());
        const QString key = nameKey(name);
        if (status.toInt() != 200) {
            // Refused: said so, and reported as a failure to whoever asked.
            const QString line = QStringLiteral("Failed to upload file ") + fileName;
            self->writeLine(line);
            return done(line + QStringLiteral(" (status ") + QString::number(status.toInt()) + QLatin1Char(')'));
        }
        self->writeLine(QStringLiteral("Successfully uploaded file ") + fileName);
        if (creating) {
            const QJsonValue id = QJsonDocument::fromJson(reply->readAll()).object().value(QStringLiteral("file"))
                                      .toObject().value(QStringLiteral("id"));
            if (id.isString()) {
                self->m_fileIdCache.insert(key, id.toString());
                emit self->fileIdCacheChanged();
            }
        }
        self->recordHolder(key, path);
        self->m_syncedFiles.insert(key);
        emit self->syncedFilesChanged();
        done(std::nullopt);
    });
}

void CloudSyncManager::forceSyncFile(const QString &path, std::function<void()> done)
{
    QPointer<CloudSyncManager> self(this);
    const QString fileName = lastComponent(path);
    fetchFiles([=](std::optional<QList<CloudFile>> files, Failure failure) {
        if (!self)
            return;
        if (!files) {
            self->writeLine(QStringLiteral("Force sync failed: ") + failure.value_or(QString()));
            if (done)
                done();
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
                done();
        });
    });
}

void CloudSyncManager::uploadAfterSave(const QString &path)
{
    if (!Preferences::standard().boolValue(filesCloudSyncKey))
        return;
    uploadFile(path, std::nullopt, [](Failure) {});
}
