#pragma once

#include <QByteArray>
#include <QString>
#include <optional>

// Secrets of the sign-in session (the server token, the OAuth tokens) in the desktop's keyring
// through the Secret Service. There is no fallback: when no keyring is reachable nothing is
// stored anywhere. Calls wait for the keyring's answer (it answers within milliseconds; the
// wait lets no user input through).
class KeychainManager
{
public:
    enum class Status { ok, notFound, unavailable, failed };

    // Items are named by account under the given service name.
    explicit KeychainManager(const QString &service = QStringLiteral("Orvinta"));

    std::optional<QByteArray> load(const QString &account, Status *status = nullptr) const;
    // Replaces the item of that account.
    Status save(const QString &account, const QByteArray &data) const;
    Status remove(const QString &account) const;
    QString lastErrorText() const { return m_lastError; }

private:
    QString m_service;
    mutable QString m_lastError;
};
