/*
 * Turns a stat mode into a phrase naming why it is not a regular file.
 */
#include "platform/FileKind.h"

#include <sys/stat.h>

std::optional<QString> notRegularFileReason(mode_t mode)
{
    if (S_ISREG(mode))
        return std::nullopt;
    if (S_ISDIR(mode))
        return QStringLiteral("it is a folder, not a file");
    if (S_ISFIFO(mode))
        return QStringLiteral("it is a pipe, not a regular file");
    // Any other type, sockets and symbolic links included, gets this wording.
    return QStringLiteral("it is a device or special file, not a regular file");
}
