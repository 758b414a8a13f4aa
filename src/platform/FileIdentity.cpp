/*
 * Reads the device and inode a path leads to now through stat, so they can be compared with what
 * is opened or replaced later.
 */
#include "platform/FileIdentity.h"

#include <QFile>

#include <sys/stat.h>

std::optional<FileIdentity> FileIdentity::of(const QString &path)
{
    struct stat info{};
    // An empty path or a failed stat gives none rather than a zeroed identity.
    if (path.isEmpty() || ::stat(QFile::encodeName(path).constData(), &info) != 0)
        return std::nullopt;
    return of(info);
}

FileIdentity FileIdentity::of(const struct stat &info)
{
    return FileIdentity{quint64(info.st_dev), quint64(info.st_ino)};
}
