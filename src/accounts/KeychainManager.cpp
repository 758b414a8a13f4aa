#include "accounts/KeychainManager.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusReply>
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

// Starts a job; it answers through `done` (unless `context` went) and deletes itself. The
// library runs its jobs one after another, in the order they were started.
void start(QKeychain::Job *job, QObject *context, KeychainManager::Done done)
{
    job->setAutoDelete(true);
    job->setInsecureFallback(false);
    const bool hasContext = context != nullptr;
    const QPointer<QObject> guard(context);
    QObject::connect(job, &QKeychain::Job::finished, job, [job, hasContext, guard, done](QKeychain::Job *) {
        if (!done || (hasContext && !guard))
            return;
        KeychainManager::Result result;
        result.status = classify(job->error());
        if (job->error() != QKeychain::NoError)
            result.errorText = job->errorString();
        else if (auto *read = qobject_cast<QKeychain::ReadPasswordJob *>(job))
            result.data = read->binaryData();
        done(result);
    });
    job->start();
}
} // namespace

KeychainManager::KeychainManager(const QString &service) : m_service(service) {}

void KeychainManager::load(const QString &account, QObject *context, Done done) const
{
    auto *job = new QKeychain::ReadPasswordJob(m_service);
    job->setKey(account);
    start(job, context, std::move(done));
}

void KeychainManager::save(const QString &account, const QByteArray &data, QObject *context, Done done) const
{
    auto *job = new QKeychain::WritePasswordJob(m_service);
    job->setKey(account);
    job->setBinaryData(data);
    start(job, context, std::move(done));
}

void KeychainManager::remove(const QString &account, QObject *context, Done done) const
{
    auto *job = new QKeychain::DeletePasswordJob(m_service);
    job->setKey(account);
    start(job, context, std::move(done));
}
