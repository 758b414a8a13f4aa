#include "accounts/KeychainManager.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusReply>
#include <QEventLoop>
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
// startable on demand.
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

// Runs a job to its end and gives its error.
QKeychain::Error run(QKeychain::Job &job)
{
    job.setAutoDelete(false);
    job.setInsecureFallback(false);
    QEventLoop loop;
    QObject::connect(&job, &QKeychain::Job::finished, &loop, &QEventLoop::quit);
    job.start();
    loop.exec(QEventLoop::ExcludeUserInputEvents);
    return job.error();
}
} // namespace

KeychainManager::KeychainManager(const QString &service) : m_service(service) {}

std::optional<QByteArray> KeychainManager::load(const QString &account, Status *status) const
{
    QKeychain::ReadPasswordJob job(m_service);
    job.setKey(account);
    const QKeychain::Error error = run(job);
    m_lastError = error == QKeychain::NoError ? QString() : job.errorString();
    if (status)
        *status = classify(error);
    if (error != QKeychain::NoError)
        return std::nullopt;
    return job.binaryData();
}

KeychainManager::Status KeychainManager::save(const QString &account, const QByteArray &data) const
{
    QKeychain::WritePasswordJob job(m_service);
    job.setKey(account);
    job.setBinaryData(data);
    const QKeychain::Error error = run(job);
    m_lastError = error == QKeychain::NoError ? QString() : job.errorString();
    return classify(error);
}

KeychainManager::Status KeychainManager::remove(const QString &account) const
{
    QKeychain::DeletePasswordJob job(m_service);
    job.setKey(account);
    const QKeychain::Error error = run(job);
    m_lastError = error == QKeychain::NoError ? QString() : job.errorString();
    return classify(error);
}
