#include "cloud/CloudSyncManager.h"
#include "documents/DocumentFileReader.h"

#include "documents/DiagramDocumentPath.h"
#include "documents/RecentFilesManager.h"
#include "platform/NotificationCenter.h"
#include "platform/Preferences.h"

#include <QCryptographicHash>
#include <QFile>
#include <QFileInfo>
#include <QStringDecoder>
#include <QTimer>
#include <memory>
#include <utility>

// The sync pass and its retries.

namespace {

QString filesText(int count)
{
    return count == 1 ? QStringLiteral("1 file") : QString::number(count) + QStringLiteral(" files");
}

QString withoutFullStop(QString text)
{
    text = text.trimmed();
    if (text.endsWith(QLatin1Char('.')))
        text.chop(1);
    return text;
}

// Names the files a pass could not read (the first few, then how many more).
QString leftOutText(const QStringList &reasons)
{
    QString text = QStringLiteral("Cloud sync could not read ") + filesText(int(reasons.size()))
                   + QStringLiteral(" and left ") + (reasons.size() == 1 ? QStringLiteral("it") : QStringLiteral("them"))
                   + QStringLiteral(" out: ");
    const qsizetype shown = qMin<qsizetype>(reasons.size(), 3);
    text += reasons.mid(0, shown).join(QLatin1Char(' '));
    if (reasons.size() > shown)
        text += QStringLiteral(" (and ") + QString::number(reasons.size() - shown) + QStringLiteral(" more)");
    return text;
}

} // namespace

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
    const quint64 account = m_account;
    QMetaObject::invokeMethod(this, [self, account]() {
        self->runPass([self, account](PassOutcome outcome) {
            if (!self)
                return;
            if (account != self->m_account) {
                // Signed out meanwhile: this pass belonged to that account. The account signed in
                // since gets a pass of its own.
                self->setSyncing(false);
                self->startSync();
                return;
            }
            if (outcome.failure) {
                self->writeLine(QStringLiteral("Cloud Sync Error: ") + *outcome.failure);
                self->setSyncing(false);
                // Signed out meanwhile (the server refused the token, which the window has
                // said): nothing to retry or report until the next sign-in.
                if (!self->signedIn())
                    return;
                self->scheduleRetry();
                emit self->syncProblem(QStringLiteral("Cloud sync did not finish: ") + withoutFullStop(*outcome.failure)
                                       + QStringLiteral(". It will try again later."));
                if (!outcome.leftOut.isEmpty())
                    emit self->syncProblem(leftOutText(outcome.leftOut));
                return;
            }
            // Files that cannot be read are named; a retry would not read them either.
            if (!outcome.leftOut.isEmpty()) {
                self->writeLine(QStringLiteral("Cloud Sync Error: ") + leftOutText(outcome.leftOut));
                emit self->syncProblem(leftOutText(outcome.leftOut));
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
    runPass([done](PassOutcome outcome) {
        if (!outcome.failure && !outcome.leftOut.isEmpty())
            return done(leftOutText(outcome.leftOut));
        done(outcome.failure);
    });
}

void CloudSyncManager::runPass(std::function<void(PassOutcome)> done)
{
    QPointer<CloudSyncManager> self(this);
    fetchFiles([self, done](std::optional<QList<CloudFile>> files, Failure failure) {
        if (!self)
            return;
        if (!files)
            return done({failure, {}});
        QSet<QString> listed;
        for (const CloudFile &file : *files)
            listed.insert(nameKey(file.name));
        self->m_syncedFiles = listed;
        emit self->syncedFilesChanged();

        // The files the server lacks, once per server name: a second local file of the same name
        // would overwrite the first one's server copy, so it is left out with a line. A name
        // already held by a local file is uploaded from that file only.
        QStringList localFiles = self->m_localFiles ? self->m_localFiles() : QStringList();
        // The sidebar's tree is a store another program may have written, and its rows are
        // files other programs change: only diagram documents go, each the file the user chose
        // there, whatever else a row names or now leads to.
        localFiles.removeIf([&self](const QString &path) {
            const std::optional<QString> why = whyNotSent(path);
            if (!why)
                return false;
            self->writeLine(QStringLiteral("Not uploading ") + path + *why);
            return true;
        });
        // A save whose upload has not been acknowledged is sent too when its file is not in the
        // sidebar (the window promised it); one that is gone from the disk is forgotten. The
        // record may have been written by anything: a file named there goes only when it is a
        // diagram document the application knows.
        {
            Preferences &preferences = Preferences::standard();
            QVariantMap sent = preferences.map(sentDigestsKey);
            bool forgot = false;
            for (auto it = sent.begin(); it != sent.end();) {
                if (!it.value().toString().isEmpty() || localFiles.contains(it.key())) {
                    ++it;
                } else if (!QFileInfo(it.key()).isFile()) {
                    it = sent.erase(it);
                    forgot = true;
                } else if (!self->sendsUnlisted(it.key())) {
                    self->writeLine(QStringLiteral("Not uploading ") + it.key()
                                    + QStringLiteral(": it is not a diagram document the application knows"));
                    ++it;
                } else {
                    localFiles.append(it.key());
                    ++it;
                }
            }
            if (forgot)
                preferences.setValue(sentDigestsKey, sent);
        }
        QHash<QString, QStringList> localOf;
        for (const QString &path : localFiles) {
            QStringList &paths = localOf[nameKey(serverFileName(path))];
            if (!paths.contains(path))
                paths.append(path);
        }
        // A file that cannot be read (moved, deleted, not UTF-8) holds no name: where another
        // file shares its name, that one goes. Asked only of names two local files share.
        QSet<QString> unreadable;
        for (auto it = localOf.begin(); it != localOf.end(); ++it) {
            if (it.value().size() < 2)
                continue;
            for (const QString &path : std::as_const(it.value()))
                if (!self->readsAsText(path))
                    unreadable.insert(path);
            it.value().removeIf([&unreadable](const QString &path) { return unreadable.contains(path); });
        }
        // A copy the server lists that no local file was ever recorded to hold (uploaded before
        // holders were kept) belongs to the one local file of that name, when there is exactly
        // one. A name its holder gave up is not passed on this way: the copy holds the old
        // holder's text, so the name goes only with an upload.
        for (auto it = localOf.cbegin(); it != localOf.cend(); ++it)
            if (listed.contains(it.key()) && it.value().size() == 1 && !self->recordedHolder(it.key()))
                self->recordHolder(it.key(), it.value().first());
        QStringList queue;
        QHash<QString, QString> firstPathOf;
        for (const QString &path : localFiles) {
            const QString key = nameKey(serverFileName(path));
            if (listed.contains(key)) {
                const auto holder = self->nameHolder(key);
                const auto recorded = self->recordedHolder(key);
                if (!holder && recorded && *recorded != path) {
                    // Its holder gave the name up (moved, deleted, no longer UTF-8): this file
                    // is sent, takes the name, and the server copy holds its text.
                } else if (!holder && recorded && QFileInfo(path).isFile()) {
                    // The holder itself, no longer UTF-8: sent all the same, so that the window
                    // names it as left out.
                } else {
                    // Listed: sent again only when its bytes are not what the server
                    // acknowledged (a save whose upload failed, or the app quit while it was on
                    // its way).
                    const auto sent = self->sentDigest(path);
                    if (!sent || holder != path)
                        continue;
                    const DocumentFileReader::Result read = DocumentFileReader::read(path);
                    if (read.diskState && read.diskState->sha256.toHex() == *sent)
                        continue;
                }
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
            // Sent all the same, so that the window names it as left out.
            if (!unreadable.contains(path))
                firstPathOf.insert(key, path);
            queue.append(path);
        }

        // Up to four uploads wait at once; the first error stops new ones and ends the pass
        // when the running ones have answered. A file that cannot be read is left out, named,
        // and the others go.
        struct Pass
        {
            QStringList queue;
            int total = 0;
            int uploaded = 0;
            int running = 0;
            int rejected = 0;
            QStringList awaiting; // creates held back while an earlier one may still land
            QStringList leftOut;
            Failure error;
            std::function<void(PassOutcome)> done;
            bool pumping = false;
            bool finished = false;
        };
        auto pass = std::make_shared<Pass>();
        pass->queue = queue;
        pass->total = int(queue.size());
        pass->done = done;
        auto pump = std::make_shared<std::function<void()>>();
        *pump = [self, pass, pump]() {
            // An upload that answers at once calls back while the loop below runs: the loop
            // goes on with its result, and the pass ends once.
            if (!self || pass->finished || pass->pumping)
                return;
            pass->pumping = true;
            while (!pass->error && !pass->queue.isEmpty() && pass->running < maxUploadsInFlight) {
                const QString path = pass->queue.takeFirst();
                ++pass->running;
                self->upload(path, std::nullopt, false, [pass, pump](Failure failure) {
                    --pass->running;
                    if (!failure)
                        ++pass->uploaded;
                    else if (isRefusal(*failure))
                        ++pass->rejected;
                    else if (isReadFailure(*failure))
                        pass->leftOut << *failure;
                    else if (isAwaitingCreate(*failure))
                        pass->awaiting << *failure;
                    else if (!pass->error)
                        pass->error = failure;
                    (*pump)();
                });
            }
            pass->pumping = false;
            if (pass->running == 0 && (pass->error || pass->queue.isEmpty())) {
                pass->finished = true;
                PassOutcome outcome;
                outcome.leftOut = pass->leftOut;
                const int left = pass->total - pass->uploaded - int(pass->leftOut.size());
                if (pass->error)
                    outcome.failure = filesText(left) + QStringLiteral(" of ") + QString::number(pass->total)
                                      + QStringLiteral(" not uploaded: ") + *pass->error;
                else if (pass->rejected > 0)
                    outcome.failure = filesText(left) + QStringLiteral(" of ") + QString::number(pass->total)
                                      + QStringLiteral(" not uploaded: the server refused ")
                                      + (pass->rejected == 1 ? QStringLiteral("it.") : QStringLiteral("them."));
                else if (!pass->awaiting.isEmpty())
                    outcome.failure = filesText(left) + QStringLiteral(" of ") + QString::number(pass->total)
                                      + QStringLiteral(" not uploaded: ") + pass->awaiting.first();
                auto finish = pass->done;
                // Breaks the cycle once this call has returned (it may run inside the pump).
                QTimer::singleShot(0, [pump]() { *pump = nullptr; });
                finish(outcome);
            }
        };
        (*pump)();
    });
}

bool CloudSyncManager::retryScheduled() const
{
    return m_retry->isActive();
}

int CloudSyncManager::retryDelayMs() const
{
    return m_retry->isActive() ? m_retry->interval() : 0;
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

