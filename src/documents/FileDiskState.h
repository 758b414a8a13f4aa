#pragma once

#include <QByteArray>
#include <QHash>
#include <QJsonObject>
#include <QString>
#include <optional>

// What a file on disk looked like when the application last read or wrote it: whether the
// path is a symbolic link, the identity of the file (device and inode), its size, modification
// time and a hash of its bytes. Two states of one path tell whether another program changed the
// file, replaced it by another file, or turned its path into a link since.
struct FileDiskState
{
    bool isSymLink = false;
    bool isRegular = true;
    quint64 device = 0;
    quint64 inode = 0;
    qint64 size = -1;
    qint64 modifiedNs = 0;
    QByteArray sha256;

    // The state of the file at `path` now, its hash taken from the file's bytes; none when
    // nothing readable is there.
    static std::optional<FileDiskState> capture(const QString &path);
    // The state at `path` now, with `bytes` taken as its contents (just read or written), so
    // the file is not read again.
    static std::optional<FileDiskState> captureWithContents(const QString &path, const QByteArray &bytes);

    enum class Change { none, contents, replaced };
    // How `now` differs from this state: `replaced` when the path turned into a link (or
    // stopped being one) or names another file, `contents` when the bytes differ (by size,
    // else by hash; by time only when a hash is missing). A newer time with the same bytes is
    // no change.
    Change changeTo(const FileDiskState &now) const;

    QJsonObject toJson() const;
    static std::optional<FileDiskState> fromJson(const QJsonObject &object);
    bool operator==(const FileDiskState &other) const = default;
};

// The disk state of every file as the application last read or wrote it, keyed by full path,
// for this run. A save asks before it writes over a file whose state changed since. Main
// thread only.
class KnownDiskStates
{
public:
    static void record(const QString &path, const FileDiskState &state);
    // Records `state` only when nothing is recorded for `path` yet: a proposal under review
    // keeps the state its file had when the proposal was made, whatever is read meanwhile, so
    // its Accept asks before it writes over a change made since.
    static void recordUnlessKnown(const QString &path, const FileDiskState &state);
    // Records what is at `path` now (nothing is recorded, and the old entry goes, when nothing
    // is there).
    static void recordCurrent(const QString &path);
    static void recordContents(const QString &path, const QByteArray &bytes);
    static std::optional<FileDiskState> recorded(const QString &path);
    static void forget(const QString &path);
    static void rename(const QString &from, const QString &to);

    // Why a save must ask before it writes over `path`: none when nothing is recorded for it,
    // when nothing is at the path, or when it is as recorded.
    static std::optional<QString> reasonToAskBeforeWriting(const QString &path);

private:
    static QHash<QString, FileDiskState> &states();
};
