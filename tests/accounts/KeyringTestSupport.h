#pragma once

// The keyring for tests: each call waits for the keyring's answer.

#include "accounts/KeychainManager.h"
#include "SharedAnswer.h"

#include <QObject>
#include <QTest>
#include <functional>
#include <optional>

// The keyring's answer to one call, waited for.
inline KeychainManager::Result waitForKeyring(const std::function<void(KeychainManager::Done)> &call)
{
    SharedAnswer<KeychainManager::Result> answer;
    call(answer.receiver());
    if (!answer.wait("the keyring's answer"))
        return {};
    return *answer;
}

// What the keyring holds for an account, if anything.
inline std::optional<QByteArray> keyringItem(const QString &account)
{
    QObject context;
    const auto result = waitForKeyring([&](auto done) { KeychainManager().load(account, &context, done); });
    return result.ok() ? std::optional<QByteArray>(result.data) : std::nullopt;
}

inline KeychainManager::Status storeInKeyring(const QString &account, const QByteArray &data)
{
    QObject context;
    return waitForKeyring([&](auto done) { KeychainManager().save(account, data, &context, done); }).status;
}

inline void removeFromKeyring(const QString &account)
{
    QObject context;
    waitForKeyring([&](auto done) { KeychainManager().remove(account, &context, done); });
}
