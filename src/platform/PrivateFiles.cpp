#include "platform/PrivateFiles.h"

#include "platform/AtomicFile.h"
#include "platform/ConsoleLog.h"

#include <QDir>
#include <QFileInfo>
#include <QStringList>

#include <sys/stat.h>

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

} // namespace PrivateFiles
