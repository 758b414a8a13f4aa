#include "platform/PrivateFiles.h"

#include "platform/AtomicFile.h"
#include "platform/ConsoleLog.h"
#include "platform/FileKind.h"

#include <QDir>
#include <QFileInfo>
#include <QScopeGuard>
#include <QStringList>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace PrivateFiles {

namespace {

bool ownerOnly(const QString &path, mode_t mode)
{
    return ::chmod(QFile::encodeName(path).constData(), mode) == 0;
}

} // namespace

bool ensureFolder(const QString &folder)
{
    if (folder.isEmpty())
        return false;
    const QString target = QDir::cleanPath(QFileInfo(folder).absoluteFilePath());
    // The folders that do not exist yet, from the deepest up: they are made here and are ours.
    QStringList missing;
    for (QString at = target; !at.isEmpty() && !QFileInfo::exists(at); at = QFileInfo(at).path()) {
        missing << at;
        if (QFileInfo(at).path() == at)
            break;
    }
    if (!QDir().mkpath(target))
        return false;
    bool ok = true;
    for (const QString &made : std::as_const(missing))
        ok = ownerOnly(made, S_IRWXU) && ok;
    if (missing.isEmpty()) {
        struct stat info {};
        if (::lstat(QFile::encodeName(target).constData(), &info) != 0)
            return false;
        // A link to a folder elsewhere: its rights are not ours to change.
        if (S_ISLNK(info.st_mode))
            return QFileInfo(target).isDir();
        // Only the others' rights go: a folder the user made read-only stays read-only.
        if ((info.st_mode & (S_IRWXG | S_IRWXO)) != 0)
            ok = ownerOnly(target, info.st_mode & S_IRWXU);
    }
    return ok;
}

bool narrow(const QString &path)
{
    struct stat info {};
    if (::lstat(QFile::encodeName(path).constData(), &info) != 0 || S_ISLNK(info.st_mode))
        return false;
    return (info.st_mode & (S_IRWXG | S_IRWXO)) == 0 || ownerOnly(path, info.st_mode & (S_IRUSR | S_IWUSR));
}

bool write(const QString &path, const QByteArray &bytes, QString *error)
{
    // Best effort: a copy of the user's text that cannot be hidden from others is still better
    // than none. In a private folder the moment before the file is narrowed shows nothing.
    ensureFolder(QFileInfo(path).absolutePath());
    const QFileInfo given(path);
    const bool link = given.isSymLink();
    const QString ledTo = link ? given.symLinkTarget() : QString();
    if (!writeFileAtomically(path, bytes, error, AtLink::replace))
        return false;
    if (link)
        consoleLog(QStringLiteral("⚠️ Replaced a link found at ") + given.absoluteFilePath() + QStringLiteral(" (it led to ")
                   + ledTo + QStringLiteral("); what it led to is left as it was"));
    narrow(path);
    return true;
}

std::optional<QByteArray> read(const QString &path, qint64 maximumBytes, QString *error)
{
    const auto fail = [error](const QString &reason) -> std::optional<QByteArray> {
        if (error)
            *error = reason;
        return std::nullopt;
    };
    // O_NOFOLLOW: a link put where a store is kept is refused, not read through; O_NONBLOCK: a
    // pipe there never holds the read. The kind is checked on the open descriptor.
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) {
        const int code = errno;
        return fail(code == ELOOP ? QStringLiteral("it is a link, not a file of the application")
                    : code == ENOENT ? QStringLiteral("there is no such file")
                                     : QString::fromLocal8Bit(std::strerror(code)));
    }
    const auto closer = qScopeGuard([fd]() { ::close(fd); });
    struct stat info{};
    if (::fstat(fd, &info) != 0)
        return fail(QString::fromLocal8Bit(std::strerror(errno)));
    if (const std::optional<QString> kind = notRegularFileReason(info.st_mode))
        return fail(*kind);
    const QString tooLarge = QStringLiteral("it is larger than %1 bytes").arg(maximumBytes);
    if (info.st_size > maximumBytes)
        return fail(tooLarge);
    QByteArray bytes;
    bytes.reserve(qsizetype(info.st_size));
    char buffer[65536];
    for (;;) {
        const ssize_t got = ::read(fd, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            return fail(QString::fromLocal8Bit(std::strerror(errno)));
        if (got == 0)
            return bytes;
        bytes.append(buffer, qsizetype(got));
        // A file that grows while it is read is still held to the limit.
        if (bytes.size() > maximumBytes)
            return fail(tooLarge);
    }
}

} // namespace PrivateFiles
