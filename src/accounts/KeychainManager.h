#pragma once

#include <QByteArray>
#include <QObject>
#include <QPointer>
#include <QString>
#include <functional>

// Secrets of the sign-in session (the server token, the OAuth tokens) in the desktop's keyring
// through the Secret Service. There is no fallback: when no keyring is reachable nothing is
// stored anywhere.
//
// Every call returns at once and answers later on the main thread: a locked keyring may ask
// the user for its password first, and the window keeps working meanwhile. Calls run one at a
// time and are answered in the order they were made, so a removal followed by a store leaves
// the stored item. A call that finds its session with the keyring gone (the keyring daemon
// restarted) opens a new one and tries once more.
class KeychainManager
{
public:
    enum class Status { ok, notFound, unavailable, failed };
    struct Result
    {
        Status status = Status::failed;
        QByteArray data;   // what a load found
        QString errorText; // the keyring's own words when it failed
        bool ok() const { return status == Status::ok; }
    };
    using Done = std::function<void(const Result &)>;

    // Items are named by account under the given service name.
    explicit KeychainManager(const QString &service = QStringLiteral("Orvinta"));

    // `done` is not run when `context` is gone by the time the keyring answers.
    void load(const QString &account, QObject *context, Done done) const;
    // Replaces the item of that account.
    void save(const QString &account, const QByteArray &data, QObject *context = nullptr, Done done = {}) const;
    // Answers ok only when the item is gone: one that a locked keyring keeps is a failure.
    // `stillMeant`, when given, is asked when the removal's turn comes (after every call made
    // before it has answered): a removal no longer meant then (its item was stored again
    // since) is not made, and answers notFound.
    void remove(const QString &account, QObject *context = nullptr, Done done = {},
                std::function<bool()> stillMeant = {}) const;

private:
    QString m_service;
};
