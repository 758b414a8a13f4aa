#include "cloud/CloudSyncManager.h"
#include "platform/FileIdentity.h"

#include "accounts/AuthManager.h"
#include "platform/NetworkRequests.h"
#include "platform/ConsoleLog.h"
#include "platform/HttpDate.h"
#include "platform/NetworkFailureText.h"
#include "platform/Preferences.h"
#include "documents/ChosenFiles.h"
#include "documents/DiagramDocumentPath.h"
#include "documents/DocumentFileReader.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QCryptographicHash>
#include <QStringDecoder>
#include <QTimer>
#include <utility>
#include <algorithm>
#include <limits>
#include <cstdio>
#include <memory>

namespace {

QPointer<CloudSyncManager> sharedInstance;

// Whether the request brought no answer to act on: one too large, cut off, sent elsewhere or
// unreadable, whatever its status line said (decided before its status or body is looked at).
bool unanswered(const QNetworkReply *reply)
{
    return !NetworkAnswer::of(reply).isAnswer();
}

QString transportError(const QNetworkReply *reply)
{
    return NetworkAnswer::of(reply).failureText();
}

// A failure's description as a sentence of a message: ending with a full stop.
QString sentence(const QString &text)
{
    return text.endsWith(QLatin1Char('.')) ? text : text + QLatin1Char('.');
}

QString lastComponent(const QString &path)
{
    const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
    return slash < 0 ? path : path.mid(slash + 1);
}

// Said when a save's upload is refused because another local file holds the name.
bool isHeldByAnotherFile(const QString &failure)
{
    return failure.startsWith(QLatin1String("Not uploading "));
}

// Said of a path that now leads to another file than the one the user chose there.
const QString notChosenText = QStringLiteral(": it no longer leads to the file chosen there");
const QString accountChangedText = QStringLiteral("The account was signed out before the server answered.");
const QString signInToSyncText = QStringLiteral("You must be signed in to sync files.");

} // namespace

CloudSyncManager::CloudSyncManager(const QString &apiBaseURL, AccessTokenSource tokens,
                                   std::function<bool()> isSignedIn, LocalFiles localFiles, QObject *parent)
    : QObject(parent), m_apiBaseURL(apiBaseURL), m_tokens(std::move(tokens)), m_isSignedIn(std::move(isSignedIn)),
      m_localFiles(std::move(localFiles)), m_network(new NetworkRequests(this)), m_retry(new QTimer(this))
{
    m_retry->setSingleShot(true);
    // A coarse timer may fire some percent early, which a server's Retry-After does not allow.
    m_retry->setTimerType(Qt::PreciseTimer);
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
    auto *manager = new CloudSyncManager(AuthSettings::fromDeployment().apiBaseURL, tokens,
                                         [] { return AuthManager::shared()->isAuthenticated(); },
                                         std::move(localFiles), parent);
    manager->accountAddress = [] {
        const std::optional<GoogleUser> user = AuthManager::shared()->currentUser();
        return user ? user->email : QString();
    };
    return manager;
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

bool CloudSyncManager::isRefusal(const QString &failure)
{
    return failure.startsWith(QLatin1String("Failed to upload file "));
}

bool CloudSyncManager::isReadFailure(const QString &failure)
{
    return failure.startsWith(QLatin1String("The file \""));
}

bool CloudSyncManager::isAwaitingCreate(const QString &failure)
{
    return failure.startsWith(QLatin1String("The server has not confirmed "));
}

QString CloudSyncManager::accountKey(const QString &address)
{
    return QString::fromLatin1(
        QCryptographicHash::hash(address.trimmed().toLower().toUtf8(), QCryptographicHash::Sha256).toHex());
}

namespace {

// When a create in doubt was noted, from the stored text; none when it cannot be read.
std::optional<QDateTime> notedAt(const QVariant &at)
{
    const QDateTime since = QDateTime::fromString(at.toString(), Qt::ISODateWithMs);
    return since.isValid() ? std::optional<QDateTime>(since) : std::nullopt;
}

} // namespace

bool CloudSyncManager::createInDoubt(const QString &key)
{
    const QVariantMap doubts = Preferences::standard().map(createsInDoubtKey);
    QVariant at = doubts.value(accountKey(accountAddress ? accountAddress() : QString())).toMap().value(key);
    // Noted before the record was kept by account: it counts for whichever account signs in.
    if (!at.isValid() && doubts.value(key).typeId() == QMetaType::QString)
        at = doubts.value(key);
    if (!at.isValid())
        return false;
    const std::optional<QDateTime> since = notedAt(at);
    const qint64 age = since ? since->msecsTo(QDateTime::currentDateTimeUtc()) : -1;
    // A record that cannot be read, or from a clock set back, counts as fresh: it waits once more.
    if (!since || age < 0 || age < createDoubtMs)
        return true;
    setCreateInDoubt(key, false);
    return false;
}

void CloudSyncManager::setCreateInDoubt(const QString &key, bool inDoubt)
{
    Preferences &preferences = Preferences::standard();
    const QVariantMap stored = preferences.map(createsInDoubtKey);
    const QString account = accountKey(accountAddress ? accountAddress() : QString());
    const QDateTime now = QDateTime::currentDateTimeUtc();
    // The records of every account, without those whose wait is over (an account that never
    // signs in again keeps none for long).
    QVariantMap doubts;
    const auto keep = [this, &now](const QVariant &at) {
        const std::optional<QDateTime> since = notedAt(at);
        const qint64 age = since ? since->msecsTo(now) : -1;
        return !since || age < 0 || age < createDoubtMs;
    };
    for (auto it = stored.cbegin(); it != stored.cend(); ++it) {
        if (it.value().typeId() == QMetaType::QString) {
            if (it.key() != key && keep(it.value()))
                doubts.insert(it.key(), it.value());
            continue;
        }
        QVariantMap names;
        const QVariantMap held = it.value().toMap();
        for (auto name = held.cbegin(); name != held.cend(); ++name)
            if (!(it.key() == account && name.key() == key) && keep(name.value()))
                names.insert(name.key(), name.value());
        if (!names.isEmpty())
            doubts.insert(it.key(), names);
    }
    if (inDoubt) {
        QVariantMap names = doubts.value(account).toMap();
        names.insert(key, now.toString(Qt::ISODateWithMs));
        doubts.insert(account, names);
    }
    if (doubts == stored)
        return;
    if (doubts.isEmpty())
        preferences.remove(createsInDoubtKey);
    else
        preferences.setValue(createsInDoubtKey, doubts);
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

std::optional<QString> CloudSyncManager::recordedHolder(const QString &key) const
{
    const QVariant holder = Preferences::standard().map(nameHoldersKey).value(key);
    if (holder.typeId() != QMetaType::QString || holder.toString().isEmpty())
        return std::nullopt;
    return holder.toString();
}

std::optional<QString> CloudSyncManager::nameHolder(const QString &name) const
{
    const auto holder = recordedHolder(nameKey(name));
    // A holder that can no longer be sent (moved, deleted, not UTF-8) gives its name up to the
    // next file of that name that is sent.
    if (!holder || !readsAsText(*holder))
        return std::nullopt;
    return holder;
}

bool CloudSyncManager::readsAsText(const QString &path)
{
    const DocumentFileReader::Result read = DocumentFileReader::read(path);
    return read.ok && read.form.encoding() == TextFileForm::Encoding::utf8;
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

void CloudSyncManager::refillCache(const QList<CloudFile> &files, quint64 createsBefore)
{
    m_fileIdCache.clear();
    for (const CloudFile &file : files) {
        m_fileIdCache.insert(nameKey(file.name), file.id);
        // Listed: a create of that name whose answer never came has landed (or another copy
        // holds the name); the next upload updates it.
        setCreateInDoubt(nameKey(file.name), false);
    }
    // A copy created after the list was asked for is not in it, but is on the server.
    for (auto it = m_created.begin(); it != m_created.end();) {
        if (it.value().second <= createsBefore) {
            it = m_created.erase(it);
            continue;
        }
        if (!m_fileIdCache.contains(it.key()))
            m_fileIdCache.insert(it.key(), it.value().first);
        ++it;
    }
    emit fileIdCacheChanged();
}

void CloudSyncManager::forgetAccount()
{
    ++m_account;
    m_fileIdCache.clear();
    m_created.clear();
    emit fileIdCacheChanged();
    // A create in doubt stays the account's: signed in again, it still may land there.
    m_syncedFiles.clear();
    emit syncedFilesChanged();
    m_retry->stop();
    m_failuresInARow = 0;
    m_retryAfterMs = 0;
    Preferences &preferences = Preferences::standard();
    preferences.remove(nameHoldersKey);
    // What the server acknowledged was the other account's server; a save not uploaded yet
    // still waits for a pass.
    const QVariantMap sent = preferences.map(sentDigestsKey);
    QVariantMap pending;
    for (auto it = sent.cbegin(); it != sent.cend(); ++it)
        if (it.value().toString().isEmpty())
            pending.insert(it.key(), QString());
    if (pending.isEmpty())
        preferences.remove(sentDigestsKey);
    else
        preferences.setValue(sentDigestsKey, pending);
}

void CloudSyncManager::signedInChanged(bool signedIn)
{
    if (signedIn && sessionPending && sessionPending())
        return;
    forgetAccount();
    if (signedIn)
        startSync();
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

QNetworkReply *CloudSyncManager::request(const QByteArray &method, const QString &path, const QString &token,
                                         const QByteArray &body, quint64 account)
{
    QNetworkRequest request{QUrl(m_apiBaseURL + path)};
    request.setRawHeader("Authorization", "Bearer " + token.toUtf8());
    if (method != "GET")
        request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/json"));
    const RequestTerms terms{maxAnswerBytes, requestTimeoutMs, account, true};
    if (method == "GET")
        return m_network->get(request, terms);
    if (method == "POST")
        return m_network->postOnce(request, body, terms);
    return m_network->send(request, method, body, terms);
}

void CloudSyncManager::fetchFiles(std::function<void(std::optional<QList<CloudFile>>, Failure)> done)
{
    QPointer<CloudSyncManager> self(this);
    const quint64 account = m_account;
    m_tokens([self, done, account](std::optional<QString> token, const QString &error) {
        if (!self)
            return;
        if (account != self->m_account)
            return done(std::nullopt, accountChangedText);
        if (!token)
            return done(std::nullopt, error);
        QNetworkReply *reply = self->request("GET", QStringLiteral("/api/files"), *token, {}, account);
        const quint64 createsBefore = self->m_creates;
        connect(reply, &QNetworkReply::finished, self, [self, reply, done, account, createsBefore]() {
            reply->deleteLater();
            if (account != self->m_account)
                return done(std::nullopt, accountChangedText);
            if (unanswered(reply))
                return done(std::nullopt, transportError(reply));
            const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
            if (status.toInt() == 401 && self->onTokenRefused)
                self->onTokenRefused();
            self->noteRetryAfter(reply);
            if (status.toInt() != 200)
                return done(std::nullopt, QStringLiteral("Failed to fetch files"));
            QString decodeError;
            const auto files = CloudFile::listFromJson(reply->readAll(), &decodeError);
            if (!files)
                return done(std::nullopt, decodeError);
            self->refillCache(*files, createsBefore);
            done(files, std::nullopt);
        });
    });
}

void CloudSyncManager::noteRetryAfter(QNetworkReply *reply)
{
    const int code = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    if (code != 429 && code != 503)
        return;
    // Seconds, or an HTTP date in any of its three forms.
    const QByteArray value = reply->rawHeader("Retry-After").trimmed();
    bool ok = false;
    qint64 seconds = value.toLongLong(&ok);
    // A number of seconds too large to count asks for the longest wait there is.
    if (!ok && !value.isEmpty()
        && std::all_of(value.cbegin(), value.cend(), [](char c) { return c >= '0' && c <= '9'; })) {
        seconds = std::numeric_limits<qint64>::max();
        ok = true;
    }
    qint64 ms = qBound<qint64>(0, seconds, qint64(24 * 3600)) * 1000;
    if (!ok) {
        const QDateTime now = QDateTime::currentDateTimeUtc();
        const std::optional<QDateTime> when = HttpDate::parse(value, now);
        if (!when)
            return;
        // The date is the earliest moment of the retry, never a moment before: the clock is read
        // in whole milliseconds, so the wait is rounded up by one.
        ms = now.msecsTo(*when) + 1;
    }
    if (ms <= 0)
        return;
    m_retryAfterMs = qMax(m_retryAfterMs, int(qMin<qint64>(ms, 24 * 3600 * 1000)));
    // A retry already due sooner (after an earlier failure) waits for the server too.
    if (m_retry->isActive() && m_retry->remainingTime() < m_retryAfterMs) {
        m_retry->start(m_retryAfterMs);
        m_retryAfterMs = 0;
    }
}

void CloudSyncManager::uploadFile(const QString &path, const std::optional<QString> &fileId, Done done)
{
    upload(path, fileId, true, std::move(done));
}

void CloudSyncManager::forgetUnsent(const QString &path)
{
    Preferences &preferences = Preferences::standard();
    QVariantMap sent = preferences.map(sentDigestsKey);
    if (!sent.contains(path) || !sent.value(path).toString().isEmpty())
        return;
    sent.remove(path);
    preferences.setValue(sentDigestsKey, sent);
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
    const QString key = nameKey(serverFileName(path));
    const quint64 account = m_account;
    QPointer<CloudSyncManager> self(this);
    auto finish = [self, key, done](Failure failure) {
        done(failure);
        if (self)
            self->startNextUpload(key);
    };
    if (!m_uploadsWaiting.contains(key)) {
        m_uploadsWaiting.insert(key, {});
        return uploadNow(path, fileId, mayFetchList, account, finish);
    }
    // After the earlier upload the cache may lack the id (a create whose answer carried none,
    // or was lost): only the list can tell then.
    m_uploadsWaiting[key].append([self, path, fileId, account, finish]() {
        self->uploadNow(path, fileId, true, account, finish);
    });
}

void CloudSyncManager::startNextUpload(const QString &key)
{
    const auto waiting = m_uploadsWaiting.find(key);
    if (waiting == m_uploadsWaiting.end())
        return;
    if (waiting->isEmpty()) {
        m_uploadsWaiting.erase(waiting);
        return;
    }
    const std::function<void()> next = waiting->takeFirst();
    next();
}

void CloudSyncManager::uploadNow(const QString &path, const std::optional<QString> &fileId, bool mayFetchList,
                                 quint64 account, Done done)
{
    QPointer<CloudSyncManager> self(this);
    m_tokens([=](std::optional<QString> token, const QString &error) {
        if (!self)
            return;
        // Asked for under an account that has signed out since: its id means nothing now.
        if (account != self->m_account)
            return done(accountChangedText);
        if (!token)
            return done(error);
        const QString fileName = lastComponent(path);
        const QString name = serverFileName(path);
        const QString key = nameKey(name);
        if (const auto owner = self->nameHolder(key); owner && *owner != path)
            return done(QStringLiteral("Not uploading ") + path + QStringLiteral(": ") + *owner
                        + QStringLiteral(" has the same name \"") + name + QStringLiteral("\" on the server"));

        // Named with its folder: where it matters most, another file has the same name.
        const QString named = QStringLiteral("The file \"") + fileName + QStringLiteral("\" in ")
                              + QDir::toNativeSeparators(QFileInfo(path).absolutePath());
        // Every upload keeps the rule a pass keeps, "Sync Now" too: only a diagram document goes
        // (a row another program turned into a link to another kind of file does not), and what
        // is read is the file that was checked.
        const std::optional<FileIdentity> checked = FileIdentity::of(path);
        if (!namesDiagramDocument(path)) {
            return done(QStringLiteral("Not uploading ") + path + QStringLiteral(": it is not a diagram document"));
        }
        if (checked && !isChosenDocument(path, *checked))
            return done(QStringLiteral("Not uploading ") + path + notChosenText);
        // The documents' one reader: a regular file of sane size, opened once.
        const DocumentFileReader::Result read = DocumentFileReader::read(path);
        if (!read.ok || !read.diskState)
            return done(named + QStringLiteral(" couldn't be opened."));
        if (!checked || FileIdentity{read.diskState->device, read.diskState->inode} != *checked)
            return done(named + QStringLiteral(" changed while it was read; it was not uploaded."));
        if (read.form.encoding() != TextFileForm::Encoding::utf8)
            return done(named + QStringLiteral(" couldn't be opened because the text encoding of its contents can't be "
                                               "determined."));
        const QString &content = read.text;
        const Upload upload{path, name, fileName,
                            QJsonDocument(QJsonObject{{QStringLiteral("name"), name}, {QStringLiteral("content"), content}})
                                .toJson(QJsonDocument::Compact),
                            read.diskState->sha256.toHex(), *token, account};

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
    // An earlier create of this name got no answer and may still land: a second one could make
    // a second copy. Held back until the list shows the first (then it is updated) or the
    // wait is over.
    if (!fileId && createInDoubt(nameKey(upload.name)))
        return done(QStringLiteral("The server has not confirmed whether an earlier upload of “") + upload.fileName
                    + QStringLiteral("” arrived; it is sent again once the server lists it, or after ")
                    + QString::number(qMax(1, (createDoubtMs + 59999) / 60000)) + QStringLiteral(" minutes"));
    const QString path = QStringLiteral("/api/files") + (fileId ? QLatin1Char('/') + *fileId : QString());
    const bool creating = !fileId;
    // Noted before it leaves: a quit or a crash before the answer leaves the create in doubt,
    // and the next run does not make a second copy while the first may still land.
    if (creating)
        setCreateInDoubt(nameKey(upload.name), true);
    QNetworkReply *reply = request(fileId ? "PUT" : "POST", path, upload.token, upload.body, upload.account);
    QPointer<CloudSyncManager> self(this);
    connect(reply, &QNetworkReply::finished, this, [=]() {
        reply->deleteLater();
        // Answered after a sign-out: nothing of it is the next account's.
        if (upload.account != self->m_account)
            return done(accountChangedText);
        const QString key = nameKey(upload.name);
        if (unanswered(reply)) {
            if (creating) {
                // Sent, and no answer: the copy may have been made, or may still be. One that
                // never left made nothing.
                self->setCreateInDoubt(key, !NetworkFailureText::neverSent(reply));
                return self->recoverLostCreate(upload, transportError(reply), done);
            }
            return done(transportError(reply));
        }
        // Answered: the server made the copy, or refused to.
        if (creating)
            self->setCreateInDoubt(key, false);
        const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
        const int code = status.toInt();
        if (code != 200) {
            if (code == 401 && self->onTokenRefused)
                self->onTokenRefused();
            self->noteRetryAfter(reply);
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
                self->m_created.insert(key, {id.toString(), ++self->m_creates});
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
        if (upload.account != self->m_account)
            return done(accountChangedText);
        const QString key = nameKey(upload.name);
        // Not listed (or no list): the create may still arrive; it is left to a later pass.
        if (!files || !self->m_fileIdCache.contains(key))
            return done(error);
        // It arrived: the copy is brought up to these bytes by an update, which may be repeated.
        self->send(upload, self->m_fileIdCache.value(key), done);
    });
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
    // Signed out: said as such, and nothing is asked of the account (a session still being read
    // from the keyring is waited for).
    if (!signedIn() && !(sessionPending && sessionPending())) {
        writeLine(QStringLiteral("Force sync failed: ") + signInToSyncText);
        if (done)
            done(signInToSyncText);
        return;
    }
    fetchFiles([=](std::optional<QList<CloudFile>> files, Failure failure) {
        if (!self)
            return;
        if (!files && !self->signedIn())
            failure = signInToSyncText;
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

bool CloudSyncManager::isChosenDocument(const QString &path, const FileIdentity &identity)
{
    return pageMayReach(path) && ChosenFiles::isChosen(path, identity);
}

std::optional<QString> CloudSyncManager::whyNotSent(const QString &path)
{
    if (!namesDiagramDocument(path))
        return QStringLiteral(": it is not a diagram document");
    // A file gone is left to the upload, which names it as one that could not be read.
    if (!QFileInfo::exists(path))
        return std::nullopt;
    const std::optional<FileIdentity> identity = FileIdentity::of(path);
    if (!identity || !isChosenDocument(path, *identity))
        return notChosenText;
    return std::nullopt;
}

bool CloudSyncManager::sendsUnlisted(const QString &path) const
{
    return namesDiagramDocument(path) && knowsFile && knowsFile(path);
}

void CloudSyncManager::uploadAfterSave(const QString &path)
{
    if (!Preferences::standard().boolValue(filesCloudSyncKey))
        return;
    if (!sendsUnlisted(path)) {
        writeLine(QStringLiteral("Not uploading ") + path + QStringLiteral(": it is not a diagram document the application knows"));
        return;
    }
    // Marked before it is sent, so a failed upload, a quit or a kill leaves it to the next pass
    // (also the first pass after a sign-in, when it is saved while signed out), whether the file
    // is in the sidebar or not.
    recordSent(path, QByteArray());
    if (!signedIn())
        return;
    QPointer<CloudSyncManager> self(this);
    const quint64 account = m_account;
    uploadFile(path, std::nullopt, [self, path, account](Failure failure) {
        if (!self || !failure)
            return;
        self->writeLine(QStringLiteral("Cloud Sync Error: ") + *failure);
        // The token was refused, or the account signed out meanwhile: the sign-out has been
        // said, and the file waits for the next account's pass.
        if (!self->signedIn() || account != self->m_account)
            return;
        const QString saved = QStringLiteral("“") + lastComponent(path) + QStringLiteral("” was saved but not uploaded");
        // None of these changes by trying again: said, with what the user can do, and the
        // file is not left waiting for a pass.
        const bool leadsElsewhere = failure->endsWith(notChosenText);
        if (isHeldByAnotherFile(*failure) || isReadFailure(*failure) || leadsElsewhere)
            self->forgetUnsent(path);
        if (leadsElsewhere) {
            emit self->syncProblem(saved + notChosenText + QLatin1Char('.'));
            return;
        }
        if (isHeldByAnotherFile(*failure)) {
            const QString holder = self->otherHolderOf(path).value_or(QString());
            emit self->syncProblem(saved + QStringLiteral(": another file named ") + lastComponent(path)
                                   + QStringLiteral(" is already synced from ")
                                   + QDir::toNativeSeparators(QFileInfo(holder).absolutePath())
                                   + QStringLiteral(". Rename this file to sync it on its own."));
            return;
        }
        if (isReadFailure(*failure)) {
            emit self->syncProblem(saved + QStringLiteral(": ") + *failure);
            return;
        }
        if (!self->m_retry->isActive() && !self->m_isSyncing)
            self->scheduleRetry();
        emit self->syncProblem(saved + QStringLiteral(": ") + sentence(*failure) + QStringLiteral(" Cloud sync will try again later."));
    });
}
