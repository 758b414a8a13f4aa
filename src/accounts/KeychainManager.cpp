#include "accounts/KeychainManager.h"

#include <QDBusConnection>
#include <QDBusArgument>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusReply>
#include <QLibrary>
#include <QPointer>
#include <deque>
#include <qt6keychain/keychain.h>

namespace {
KeychainManager::Status statusOf(QKeychain::Error error)
{
    switch (error) {
    case QKeychain::NoError:
        return KeychainManager::Status::ok;
    case QKeychain::EntryNotFound:
        return KeychainManager::Status::notFound;
    case QKeychain::NoBackendAvailable:
    case QKeychain::NotImplemented:
        return KeychainManager::Status::unavailable;
    default:
        return KeychainManager::Status::failed;
    }
}

// Whether a Secret Service can answer at all: a session bus with the service running or
// startable on demand. Asked of the bus itself, which answers at once.
bool secretServiceReachable()
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected() || !bus.interface())
        return false;
    const QString name = QStringLiteral("org.freedesktop.secrets");
    if (bus.interface()->isServiceRegistered(name).value())
        return true;
    const QDBusReply<QStringList> activatable = bus.interface()->call(QStringLiteral("ListActivatableNames"));
    return activatable.isValid() && activatable.value().contains(name);
}

KeychainManager::Status classify(QKeychain::Error error)
{
    KeychainManager::Status status = statusOf(error);
    if (status == KeychainManager::Status::failed && !secretServiceReachable())
        status = KeychainManager::Status::unavailable;
    return status;
}

// The session with the Secret Service is gone (the keyring daemon restarted, or closed it):
// the library keeps naming it until its connection is dropped.
bool sessionGone(const QKeychain::Job *job)
{
    return job->error() == QKeychain::OtherError
           && job->errorString().contains(QLatin1String("session"), Qt::CaseInsensitive);
}

// Drops the library's connection to the Secret Service, so the next call opens a new session.
void dropSecretServiceConnection()
{
    using Disconnect = void (*)();
    static const auto disconnect =
        reinterpret_cast<Disconnect>(QLibrary::resolve(QStringLiteral("secret-1"), 0, "secret_service_disconnect"));
    if (disconnect)
        disconnect();
}

// One call: makes its job (again, when the session had to be opened anew) and answers once.
struct Call
{
    std::function<QKeychain::Job *()> makeJob;
    bool hasContext = false;
    QPointer<QObject> context;
    KeychainManager::Done done;
    // For a removal: the item's service and account, looked for once the keyring has answered.
    QString service;
    QString account;
    std::function<bool()> stillMeant;
    // For a store: the keyring library unlocks a locked collection before it stores, asking
    // the user for its password in the keyring's own window. A store is made only into an
    // unlocked collection, looked at first (which asks for nothing).
    bool isStore = false;
};

// The calls of the process, one at a time in the order they were made: a call that has to try
// again keeps its place ahead of the ones made after it.
std::deque<Call> &waitingCalls()
{
    static std::deque<Call> calls;
    return calls;
}
bool callRunning = false;

void startNextCall();

void finish(const Call &call, const KeychainManager::Result &result)
{
    callRunning = false;
    if (call.done && (!call.hasContext || call.context))
        call.done(result);
    startNextCall();
}

// A keyring that is locked removes nothing of a locked collection and says no more than that
// it found nothing to remove: the removal is confirmed by looking for the item among the locked
// ones, which asks the user for nothing.
void confirmRemoval(const Call &call, KeychainManager::Result result)
{
    // The attributes the keyring library gives its items, as a{ss}.
    using Attributes = QMap<QString, QString>;
    static const QMetaType registered = qDBusRegisterMetaType<Attributes>();
    Q_UNUSED(registered);
    const Attributes attributes{{QStringLiteral("user"), call.account}, {QStringLiteral("server"), call.service}};
    QDBusMessage search = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.secrets"), QStringLiteral("/org/freedesktop/secrets"),
        QStringLiteral("org.freedesktop.Secret.Service"), QStringLiteral("SearchItems"));
    search << QVariant::fromValue(attributes);
    auto *watcher = new QDBusPendingCallWatcher(QDBusConnection::sessionBus().asyncCall(search));
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished, watcher, [call, result, watcher]() mutable {
        watcher->deleteLater();
        const QDBusPendingReply<QList<QDBusObjectPath>, QList<QDBusObjectPath>> found = *watcher;
        // Without an answer to the search the keyring's own word stands.
        if (found.isValid() && !found.argumentAt<1>().isEmpty()) {
            result.status = KeychainManager::Status::failed;
            result.errorText = QStringLiteral("the keyring is locked");
        }
        finish(call, result);
    });
}

void run(Call call, bool again)
{
    QKeychain::Job *job = call.makeJob();
    job->setAutoDelete(true);
    job->setInsecureFallback(false);
    QObject::connect(job, &QKeychain::Job::finished, job, [job, call, again](QKeychain::Job *) {
        if (!again && sessionGone(job)) {
            dropSecretServiceConnection();
            run(call, true);
            return;
        }
        KeychainManager::Result result;
        result.status = classify(job->error());
        if (job->error() != QKeychain::NoError)
            result.errorText = job->errorString();
        else if (auto *read = qobject_cast<QKeychain::ReadPasswordJob *>(job))
            result.data = read->binaryData();
        if (!call.account.isEmpty()
            && (result.status == KeychainManager::Status::ok || result.status == KeychainManager::Status::notFound))
            return confirmRemoval(call, result);
        finish(call, result);
    });
    job->start();
}

// Said for a store into a locked keyring, as the keyring itself says it.
const QString lockedCollectionText = QStringLiteral("Cannot create an item in a locked collection");

// Runs a store once the default collection (where the library stores) is known to be unlocked.
void storeIfUnlocked(Call call)
{
    // Only a keyring that runs is asked (none is started for it), and not for long; without
    // one the library's own word stands.
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected() || !bus.interface()
        || !bus.interface()->isServiceRegistered(QStringLiteral("org.freedesktop.secrets")).value()) {
        run(std::move(call), false);
        return;
    }
    QDBusMessage get = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.secrets"), QStringLiteral("/org/freedesktop/secrets/aliases/default"),
        QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"));
    get << QStringLiteral("org.freedesktop.Secret.Collection") << QStringLiteral("Locked");
    get.setAutoStartService(false);
    auto *watcher = new QDBusPendingCallWatcher(bus.asyncCall(get, 5000));
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished, watcher, [call, watcher]() {
        watcher->deleteLater();
        const QDBusPendingReply<QDBusVariant> locked = *watcher;
        // Without an answer (no keyring, no default collection yet) the library's own word stands.
        if (locked.isValid() && locked.value().variant().toBool()) {
            KeychainManager::Result result;
            result.status = KeychainManager::Status::failed;
            result.errorText = lockedCollectionText;
            finish(call, result);
            return;
        }
        run(call, false);
    });
}

void startNextCall()
{
    if (callRunning || waitingCalls().empty())
        return;
    callRunning = true;
    Call call = std::move(waitingCalls().front());
    waitingCalls().pop_front();
    if (call.stillMeant && !call.stillMeant()) {
        KeychainManager::Result skipped;
        skipped.status = KeychainManager::Status::notFound;
        finish(call, skipped);
        return;
    }
    if (call.isStore)
        storeIfUnlocked(std::move(call));
    else
        run(std::move(call), false);
}

// Queues a call; it answers through `done` (unless `context` went).
void start(std::function<QKeychain::Job *()> makeJob, QObject *context, KeychainManager::Done done,
           const QString &removedService = {}, const QString &removedAccount = {},
           std::function<bool()> stillMeant = {}, bool isStore = false)
{
    waitingCalls().push_back(Call{std::move(makeJob), context != nullptr, context, std::move(done), removedService,
                                  removedAccount, std::move(stillMeant), isStore});
    startNextCall();
}
} // namespace

KeychainManager::KeychainManager(const QString &service) : m_service(service) {}

void KeychainManager::load(const QString &account, QObject *context, Done done) const
{
    start([service = m_service, account]() {
        auto *job = new QKeychain::ReadPasswordJob(service);
        job->setKey(account);
        return job;
    }, context, std::move(done));
}

void KeychainManager::save(const QString &account, const QByteArray &data, QObject *context, Done done) const
{
    start([service = m_service, account, data]() {
        auto *job = new QKeychain::WritePasswordJob(service);
        job->setKey(account);
        job->setBinaryData(data);
        return job;
    }, context, std::move(done), {}, {}, {}, true);
}

void KeychainManager::remove(const QString &account, QObject *context, Done done,
                             std::function<bool()> stillMeant) const
{
    start([service = m_service, account]() {
        auto *job = new QKeychain::DeletePasswordJob(service);
        job->setKey(account);
        return job;
    }, context, std::move(done), m_service, account, std::move(stillMeant));
}
