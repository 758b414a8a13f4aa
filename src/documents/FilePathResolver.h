#pragma once

#include "platform/FileIdentity.h"

#include <QByteArray>
#include <QHash>
#include <QMap>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

struct WrittenFile;

// What a bookmark remembers of a file or folder: its path and its identity on disk (device and
// inode). A bookmark is stale when nothing is at the path any more or something else is.
struct Bookmark
{
    QString path;
    quint64 device = 0;
    quint64 inode = 0;
    // Where the path led when the user chose it (every link resolved); empty in bookmarks
    // stored before this was kept.
    QString leadsTo;

    // The bookmark of what is at the path now; none when nothing is there.
    static std::optional<Bookmark> create(const QString &path, QString *error = nullptr);
    // The bookmark of `path` for the file a save just wrote there: that very file, at the place
    // the write put it, whatever the path leads to once the write is over.
    static Bookmark ofWritten(const QString &path, const WrittenFile &written);
    // Bookmark data as stored in the preferences; none when the bytes are no bookmark.
    static std::optional<Bookmark> fromData(const QByteArray &data);
    QByteArray toData() const;

    struct Resolution
    {
        QString path;
        bool stale = false;
    };
    std::optional<Resolution> resolve(QString *error = nullptr) const;

    // Whether this bookmark, stored under `key`, may stand for that file: it names the same
    // path, or the file it names is still the very file it recorded (one moved or renamed:
    // same device and inode), a regular diagram document, and `key` holds nothing else. A
    // stored bookmark is outside input: one naming any other file is never followed.
    bool standsFor(const QString &key) const;

    // Whether the file with `identity` (what the path leads to now) is still the file the user
    // chose: the regular file now at the place the path led to then (the very file recorded, or
    // one another program saved anew there). What a link re-pointed elsewhere leads to is not,
    // nor what a link put in that place leads to, whatever its device and inode. Without a
    // recorded place, the place is the path itself.
    bool stillLeadsToChosenFile(const FileIdentity &identity) const;

    // Whether this bookmark, of a folder the user chose, holds the file with `identity` that
    // `path` leads to now: every link resolved, a regular file with that identity inside the
    // place the folder led to when chosen (without a recorded place, the folder's path itself).
    // What a link leading out of that place leads to is not held, however the folder is named.
    bool holdsFile(const QString &path, const FileIdentity &identity) const;
};

// The bookmarks of the files and folders the user chose, keyed by path, persisted whole under
// "com.orvinta.fileBookmarks". Gives a file's own bookmarked location and runs reads and writes
// of a file inside the access granted by its own bookmark or by the nearest bookmarked folder
// above it. Access start and stop are bookkeeping only on this platform. Main thread only.
class FilePathResolver
{
public:
    static inline const QString preferenceKey = QStringLiteral("com.orvinta.fileBookmarks");

    static FilePathResolver &shared();

    // While one lives, bookmarks kept are written to the preferences once, when the last one
    // ends: a drop or an import of many files stores the map once, not once per file.
    class Batch
    {
    public:
        Batch();
        ~Batch();
        Batch(const Batch &) = delete;
        Batch &operator=(const Batch &) = delete;
    };

    QMap<QString, QByteArray> fileBookmarks() const { return m_fileBookmarks; }

    void saveBookmark(const QString &fileUrlPath, const QString &path);
    // Keeps `bookmark`, made earlier, as the bookmark of `path`: what it led to when made.
    void keepBookmark(const QString &path, const Bookmark &bookmark);
    // The file's location from its own bookmark only; none for anything else.
    std::optional<QString> resolveBookmark(const QString &path);
    std::optional<QString> resolveBookmarkData(const QByteArray &data, const QString &path);
    void loadBookmarks(const QMap<QString, QByteArray> &bookmarks);
    // The stored map as the preferences hold it.
    static QMap<QString, QByteArray> storedBookmarks();
    // The same, or none when nothing is stored or the stored value is no map of bookmark data.
    static std::optional<QMap<QString, QByteArray>> readStoredBookmarks();
    // Writes `bookmarks` whole as the stored map.
    static void writeStoredBookmarks(const QMap<QString, QByteArray> &bookmarks);
    // The path's own bookmark no longer matches what is at the path (or is no bookmark). Once
    // the path was resolved, which renews the bookmark of a replaced file, this means its file
    // is gone.
    bool isStale(const QString &path) const;

    // Runs `operation` on `path` itself, the file the window names, inside the access its own
    // bookmark, or the nearest bookmarked folder above it, grants; without either it runs
    // without access. A bookmark never moves the read or write to another file.
    template <typename Result>
    Result withSecurityScopedAccess(const QString &path, const std::function<Result(const QString &)> &operation)
    {
        const std::optional<QString> access = accessLocationFor(path);
        if (!access)
            return operation(path);
        const bool started = startAccessing(*access);
        struct Stop
        {
            FilePathResolver *resolver;
            QString location;
            bool started;
            ~Stop()
            {
                if (started)
                    resolver->stopAccessing(location);
            }
        } stop{this, *access, started};
        return operation(path);
    }

    // Locations whose access is held right now (for observing the access rules).
    QStringList activeAccess() const;

    // Folder and file candidates above a path, nearest first, the root excluded.
    static QStringList ancestorCandidates(const QString &path);

private:
    FilePathResolver();
    std::optional<QString> accessLocationFor(const QString &path);
    // Removes the entry of `path` when it still holds `data`, writes the map and logs why.
    void dropBookmark(const QString &path, const QByteArray &data, const QString &leadsTo);
    bool startAccessing(const QString &location);
    void stopAccessing(const QString &location);
    void persist();

    QMap<QString, QByteArray> m_fileBookmarks;
    QHash<QString, int> m_activeAccess;
    int m_batches = 0;
    bool m_unwritten = false;
};
