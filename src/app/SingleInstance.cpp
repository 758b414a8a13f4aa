#include "app/SingleInstance.h"

#include "platform/ConsoleLog.h"
#include "platform/PrivateFiles.h"

#include <QRegularExpression>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QDeadlineTimer>
#include <QLocalServer>
#include <QLockFile>
#include <QLocalSocket>
#include <QPointer>
#include <QStandardPaths>
#include <QTimer>
#include <cerrno>
#include <sys/stat.h>
#include <unistd.h>

namespace {
constexpr qint64 kMaxRequestBytes = 1 << 20;
// A launch hands its request over at once; a connection that says nothing is dropped, and only
// so many are served at a time, so idle connections cannot use up the process's descriptors.
constexpr int kIdleConnectionMs = 5000;
constexpr int kMaxConnections = 16;
// An assistant address longer than this is no address anyone typed.
constexpr qsizetype kMaxAssistantAddress = 4096;
const QByteArray kReceipt = QByteArrayLiteral("ok\n");

// The cache's lock and the name of the socket its holder listens on.
QString cacheFolder()
{
    return QStandardPaths::writableLocation(QStandardPaths::CacheLocation);
}
QString cacheLockPath()
{
    return cacheFolder() + QStringLiteral("/instance.lock");
}
QString cacheSocketNotePath()
{
    return cacheFolder() + QStringLiteral("/instance-socket");
}
} // namespace

SingleInstance::SingleInstance(const QString &serverName, QObject *parent)
    : QObject(parent), m_serverName(serverName)
{
}

SingleInstance::~SingleInstance() = default;

bool SingleInstance::claimCache()
{
    if (m_cacheLock && m_cacheLock->isLocked())
        return true;
    if (cacheFolder().isEmpty() || !PrivateFiles::ensureFolder(cacheFolder()))
        return true; // no cache: nothing another instance could share
    auto lock = std::make_unique<QLockFile>(cacheLockPath());
    // A lock left by a process that is gone is taken over at once.
    lock->setStaleLockTime(0);
    if (!lock->tryLock(0)) {
        if (lock->error() == QLockFile::LockFailedError)
            return false;
        consoleLog(QStringLiteral("⚠️ Could not take the cache's instance lock; going on without it"));
        return true;
    }
    if (!PrivateFiles::write(cacheSocketNotePath(), QFile::encodeName(m_serverName)))
        consoleLog(QStringLiteral("⚠️ Could not name this instance's socket in the cache"));
    m_cacheLock = std::move(lock);
    return true;
}

QString SingleInstance::cacheOwnerServerName()
{
    if (cacheFolder().isEmpty() || !QFileInfo::exists(cacheLockPath()))
        return {};
    QLockFile probe(cacheLockPath());
    probe.setStaleLockTime(0);
    if (probe.tryLock(0)) {
        probe.unlock();
        return {};
    }
    if (probe.error() != QLockFile::LockFailedError)
        return {};
    const std::optional<QByteArray> named = PrivateFiles::read(cacheSocketNotePath(), 4096);
    const QString server = named ? QFile::decodeName(*named) : QString();
    return QFileInfo(server).isAbsolute() ? server : QString();
}

bool SingleInstance::isPrivateFolder(const QString &folder)
{
    struct stat info{};
    if (folder.isEmpty() || ::lstat(QFile::encodeName(folder).constData(), &info) != 0)
        return false;
    return S_ISDIR(info.st_mode) && info.st_uid == ::getuid() && (info.st_mode & 0077) == 0;
}

bool SingleInstance::isOwnEntryOrAbsent(const QString &path)
{
    struct stat info{};
    if (::lstat(QFile::encodeName(path).constData(), &info) != 0)
        return errno == ENOENT;
    return !S_ISLNK(info.st_mode) && info.st_uid == ::getuid();
}

QString SingleInstance::privateFolder()
{
    const QString runtime = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (isPrivateFolder(runtime))
        return runtime;
    // No usable runtime folder: a folder of our own under the user's cache folder, never a
    // shared one such as /tmp.
    const QString cache = QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation);
    if (cache.isEmpty())
        return {};
    const QString folder = cache + QStringLiteral("/orvinta-runtime");
    QDir().mkpath(cache);
    ::mkdir(QFile::encodeName(folder).constData(), 0700);
    return isPrivateFolder(folder) ? folder : QString();
}

QString SingleInstance::defaultServerName()
{
    const QString folder = privateFolder();
    if (folder.isEmpty())
        return {};
    return folder + QStringLiteral("/orvinta-") + QString::number(getuid()) + QStringLiteral(".socket");
}

bool SingleInstance::isSafeLocation() const
{
    if (m_serverName.isEmpty())
        return false;
    const QString folder = QFileInfo(m_serverName).absolutePath();
    if (!isPrivateFolder(folder)) {
        consoleLog(QStringLiteral("⚠️ Not using the instance socket: its folder is not private to this user"));
        return false;
    }
    if (!isOwnEntryOrAbsent(m_serverName)) {
        consoleLog(QStringLiteral("⚠️ Not using the instance socket: it belongs to someone else or is a link"));
        return false;
    }
    return true;
}

namespace {
// The options of the application. Everything after "--webEngineArgs" belongs to the web engine.
bool isKnownOption(const QString &argument)
{
    return argument == QLatin1String("--new-document") || argument == QLatin1String("--assistant")
           || argument.startsWith(QLatin1String("--assistant="));
}
} // namespace

SingleInstance::Request SingleInstance::parseArguments(const QStringList &arguments, const QString &workingDirectory)
{
    Request request;
    const QDir base(workingDirectory);
    bool onlyFiles = false;
    for (qsizetype i = 1; i < arguments.size(); ++i) {
        const QString &argument = arguments.at(i);
        if (argument.isEmpty())
            continue;
        const QString asFile = QDir::cleanPath(base.absoluteFilePath(argument));
        if (onlyFiles) {
            // After "--" every argument names a file, whatever it starts with.
            request.files << asFile;
            continue;
        }
        if (argument == QLatin1String("--")) {
            onlyFiles = true;
            continue;
        }
        if (argument == QLatin1String("--webEngineArgs"))
            break;
        if (argument == QLatin1String("--new-document"))
            request.newDocument = true;
        if (argument == QLatin1String("--assistant"))
            request.assistant = QString();
        else if (argument.startsWith(QLatin1String("--assistant=")))
            request.assistant = argument.mid(argument.indexOf(QLatin1Char('=')) + 1);
        if (isKnownOption(argument))
            continue;
        // A file that is there is opened, even when its name looks like an option or a link.
        if (QFileInfo::exists(asFile)) {
            request.files << asFile;
            continue;
        }
        if (argument.startsWith(QLatin1Char('-'))) {
            request.unknownOptions << argument;
            continue;
        }
        const QUrl url(argument, QUrl::StrictMode);
        // A scheme of one letter is a drive name, not a link.
        const bool isLink = !argument.startsWith(QLatin1Char('/')) && url.isValid() && url.scheme().size() > 1;
        // Written as a link ("orvinta://…") yet none: said as such, never looked for as a file.
        static const QRegularExpression linkLike(QStringLiteral("^[A-Za-z][A-Za-z0-9+.-]+:"));
        if (isLink && url.isLocalFile())
            request.files << QFileInfo(url.toLocalFile()).absoluteFilePath();
        else if (isLink)
            request.urls << url;
        else if (!url.isValid() && linkLike.match(argument).hasMatch())
            request.malformedLinks << argument;
        else
            request.files << asFile;
    }
    return request;
}

QByteArray SingleInstance::encode(const Request &request)
{
    QJsonArray urls;
    for (const QUrl &url : request.urls)
        urls.append(url.toString(QUrl::FullyEncoded));
    QJsonObject object{{QStringLiteral("files"), QJsonArray::fromStringList(request.files)},
                       {QStringLiteral("urls"), urls},
                       {QStringLiteral("newDocument"), request.newDocument},
                       {QStringLiteral("unknownOptions"), QJsonArray::fromStringList(request.unknownOptions)},
                       {QStringLiteral("malformedLinks"), QJsonArray::fromStringList(request.malformedLinks)}};
    if (request.assistant)
        object.insert(QStringLiteral("assistant"), *request.assistant);
    return QJsonDocument(object).toJson(QJsonDocument::Compact) + '\n';
}

std::optional<SingleInstance::Request> SingleInstance::decode(const QByteArray &line)
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(line.trimmed(), &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return std::nullopt;
    Request request;
    for (const QJsonValue &file : document.object().value(QStringLiteral("files")).toArray())
        if (file.isString() && QFileInfo(file.toString()).isAbsolute())
            request.files << file.toString();
    for (const QJsonValue &url : document.object().value(QStringLiteral("urls")).toArray())
        if (url.isString() && QUrl(url.toString(), QUrl::StrictMode).isValid())
            request.urls << QUrl(url.toString(), QUrl::StrictMode);
    request.newDocument = document.object().value(QStringLiteral("newDocument")).toBool(false);
    // Only a few are told; a launch with a flood of them has no more to say.
    for (const QJsonValue &option : document.object().value(QStringLiteral("unknownOptions")).toArray())
        if (option.isString() && request.unknownOptions.size() < 8)
            request.unknownOptions << option.toString();
    for (const QJsonValue &link : document.object().value(QStringLiteral("malformedLinks")).toArray())
        if (link.isString() && request.malformedLinks.size() < 8)
            request.malformedLinks << link.toString();
    const QJsonValue assistant = document.object().value(QStringLiteral("assistant"));
    if (assistant.isString() && assistant.toString().size() <= kMaxAssistantAddress)
        request.assistant = assistant.toString();
    return request;
}

bool SingleInstance::handOverToRunningInstance(const Request &request, int timeoutMs)
{
    return handOver(request, timeoutMs, timeoutMs) == HandOver::delivered;
}

SingleInstance::HandOver SingleInstance::handOver(const Request &request, int connectTimeoutMs, int answerTimeoutMs)
{
    // Paths and links (which may carry sign-in codes) go only to a socket of this user.
    if (!isSafeLocation())
        return HandOver::noInstance;
    QLocalSocket socket;
    socket.connectToServer(m_serverName);
    if (!socket.waitForConnected(connectTimeoutMs))
        return HandOver::noInstance;
    // Connected: an instance listens. From here on, silence means it is busy, never that it
    // is gone; the request is sent once and its receipt awaited on this one connection.
    QDeadlineTimer deadline(qMax(answerTimeoutMs, connectTimeoutMs));
    socket.write(encode(request));
    while (socket.bytesToWrite() > 0 && !deadline.hasExpired())
        if (!socket.waitForBytesWritten(int(qMin<qint64>(deadline.remainingTime(), connectTimeoutMs)))
            && socket.state() != QLocalSocket::ConnectedState)
            break;
    // The receipt tells that the running instance read the whole request.
    QByteArray reply;
    bool toldWaiting = false;
    QDeadlineTimer patience(connectTimeoutMs);
    while (!reply.contains('\n') && !deadline.hasExpired() && socket.state() == QLocalSocket::ConnectedState) {
        if (socket.waitForReadyRead(int(qMin<qint64>(deadline.remainingTime(), 250))))
            reply += socket.readAll();
        else if (patience.hasExpired() && !toldWaiting) {
            toldWaiting = true;
            consoleLog(QStringLiteral("⏳ The running instance is busy; waiting for it to answer"));
        }
    }
    reply += socket.readAll();
    socket.disconnectFromServer();
    return reply == kReceipt ? HandOver::delivered : HandOver::noAnswer;
}

bool SingleInstance::anotherInstanceListens(int timeoutMs) const
{
    if (!isSafeLocation())
        return false;
    QLocalSocket probe;
    probe.connectToServer(m_serverName);
    const bool listening = probe.waitForConnected(timeoutMs);
    probe.abort();
    return listening;
}

bool SingleInstance::listen()
{
    if (m_server && m_server->isListening())
        return true;
    if (!isSafeLocation())
        return false;
    if (!m_server) {
        m_server = new QLocalServer(this);
        m_server->setSocketOptions(QLocalServer::UserAccessOption);
        connect(m_server, &QLocalServer::newConnection, this, &SingleInstance::acceptConnection);
    }
    // Two launches at the same moment must not both become the running instance: the look for
    // a live one and the start of listening happen under one lock.
    QLockFile lock(m_serverName + QStringLiteral(".lock"));
    lock.tryLock(5000);
    QLocalSocket probe;
    probe.connectToServer(m_serverName);
    if (probe.waitForConnected(500)) {
        probe.abort();
        return false;
    }
    // Nobody answers: whatever is left at the name belongs to an instance that is gone.
    QLocalServer::removeServer(m_serverName);
    if (m_server->listen(m_serverName))
        return true;
    consoleLog(QStringLiteral("⚠️ Could not listen for other instances: ") + m_server->errorString());
    return false;
}

bool SingleInstance::isListening() const
{
    return m_server && m_server->isListening();
}

void SingleInstance::acceptConnection()
{
    while (QLocalSocket *socket = m_server->nextPendingConnection()) {
        if (m_openConnections >= kMaxConnections) {
            socket->abort();
            socket->deleteLater();
            continue;
        }
        ++m_openConnections;
        connect(socket, &QObject::destroyed, this, [this]() { --m_openConnections; });
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        QPointer<QLocalSocket> guard(socket);
        QTimer::singleShot(kIdleConnectionMs, socket, [guard]() {
            if (guard) {
                guard->abort();
                guard->deleteLater();
            }
        });
        connect(socket, &QLocalSocket::readyRead, this, [this, guard]() {
            if (!guard)
                return;
            QByteArray buffer = guard->property("buffer").toByteArray() + guard->readAll();
            if (buffer.size() > kMaxRequestBytes) {
                guard->abort();
                return;
            }
            const qsizetype end = buffer.indexOf('\n');
            if (end < 0) {
                guard->setProperty("buffer", buffer);
                return;
            }
            const std::optional<Request> request = decode(buffer.left(end));
            guard->write(request ? kReceipt : QByteArrayLiteral("error\n"));
            guard->flush();
            guard->disconnectFromServer();
            if (request)
                emit requestReceived(*request);
        });
    }
}
