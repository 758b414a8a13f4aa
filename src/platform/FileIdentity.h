#pragma once

#include <QString>
#include <optional>

struct stat;

// Which file a path named at one moment: its device and inode. A later act compares what it
// opens or replaces with it, so it reaches that file or nothing, whatever the path leads to by
// then.
struct FileIdentity
{
    quint64 device = 0;
    quint64 inode = 0;

    // What `path` leads to now (links followed); none when nothing is there.
    static std::optional<FileIdentity> of(const QString &path);
    static FileIdentity of(const struct stat &info);

    bool operator==(const FileIdentity &other) const = default;
};
