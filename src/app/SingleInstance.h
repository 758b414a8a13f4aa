#pragma once

#include <QList>
#include <QObject>
#include <QStringList>
#include <QUrl>
#include <memory>
#include <optional>

class QLocalServer;
class QLockFile;

// One running instance per user. The first process listens on a per-user local socket; a later
// process hands its files and links to it and ends. Files are sent as absolute paths, resolved
// against the later process's working folder.
class SingleInstance : public QObject
{
    Q_OBJECT
public:
    struct Request
    {
        QStringList files;
        QList<QUrl> urls;
        // Started from the desktop entry's "New Document" action.
        bool newDocument = false;
        // Options the application does not know; the window says they were not understood.
        QStringList unknownOptions;
        // Arguments written as links ("scheme:…") that are no valid link; the window says so.
        QStringList malformedLinks;
        // "--assistant" or "--assistant=ADDRESS": the assistant window, at ADDRESS (empty: at the
        // configured address). The last one given counts.
        std::optional<QString> assistant;
        bool isEmpty() const
        {
            return files.isEmpty() && urls.isEmpty() && !newDocument && unknownOptions.isEmpty()
                   && malformedLinks.isEmpty() && !assistant;
        }
        bool operator==(const Request &other) const = default;
    };

    explicit SingleInstance(const QString &serverName = defaultServerName(), QObject *parent = nullptr);
    ~SingleInstance() override;

    // The socket in the user's runtime folder, or, when that is missing or not private, in a
    // private folder under the user's cache folder; empty when neither can be had.
    static QString defaultServerName();
    // The runtime folder when it is private to the user, else one made under the cache folder.
    static QString privateFolder();
    // A folder owned by this user that nobody else may use (mode 0700 or stricter), not a link.
    static bool isPrivateFolder(const QString &folder);
    // Nothing at the path, or a socket (or a file left behind) owned by this user, not a link.
    static bool isOwnEntryOrAbsent(const QString &path);
    // Files and links among the command-line arguments (the program name and options left out).
    // An argument that names an existing file is that file, whatever it looks like; an option or
    // a link the application does not know is kept to be told.
    static Request parseArguments(const QStringList &arguments, const QString &workingDirectory);

    enum class HandOver {
        noInstance, // nobody listens (or the socket may not be used)
        delivered,  // the running instance took the request
        noAnswer,   // an instance listens but gave no receipt in time (it is busy or stuck)
    };
    // Sends the request to a running instance and waits up to `answerTimeoutMs` for its receipt.
    HandOver handOver(const Request &request, int connectTimeoutMs, int answerTimeoutMs);
    // Sends the request to a running instance and waits for its receipt. True when one took it.
    bool handOverToRunningInstance(const Request &request, int timeoutMs = 3000);
    // An instance listens at the socket (whether or not it answers).
    bool anotherInstanceListens(int timeoutMs = 500) const;
    // Starts listening as the running instance; replaces a socket left behind by a dead one.
    // False when another instance listens already (hand over to it instead).
    bool listen();
    bool isListening() const;
    QString serverName() const { return m_serverName; }

    // The running instance also holds a lock in the application's cache folder and names there
    // the socket it listens on: a launch with another runtime folder (so another socket) but the
    // same cache, settings and recovery copies finds it through the cache. True when this
    // process holds that lock now; false when a live instance holds it.
    bool claimCache();
    // The socket the live holder of the cache's lock listens on; empty when no live process
    // holds it (or it named no socket).
    static QString cacheOwnerServerName();

    static QByteArray encode(const Request &request);
    static std::optional<Request> decode(const QByteArray &line);

signals:
    void requestReceived(const SingleInstance::Request &request);

private:
    void acceptConnection();
    // The socket's folder is private and the socket (when present) is this user's.
    bool isSafeLocation() const;

    QString m_serverName;
    QLocalServer *m_server = nullptr;
    int m_openConnections = 0;
    std::unique_ptr<QLockFile> m_cacheLock;
};
