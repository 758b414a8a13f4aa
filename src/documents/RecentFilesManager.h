#pragma once

#include <QObject>
#include <QSet>
#include <QStringList>
#include <functional>
#include <optional>

// The recent files list: absolute paths, most recent first, at most `maximum` after an add,
// stored whole as an array of strings under its preference key after every change. Paths are
// compared as they are, without normalisation. Main thread only, except add and move, which
// hop to the main thread when called from another.
class RecentFilesManager : public QObject
{
    Q_OBJECT
public:
    RecentFilesManager(const QString &key, int maximum, QObject *parent = nullptr);

    static inline const QString recentFilesDidChange = QStringLiteral("com.orvinta.recentFilesDidChange");

    QString recentFilesKey() const { return m_key; }
    QStringList recentFiles() const { return m_recentFiles; }
    int maximum() const { return m_maximum; }
    QSet<QString> filesBeingAdded() const { return m_filesBeingAdded; }
    bool isListedOrPending(const QString &path) const
    {
        return m_recentFiles.contains(path) || m_filesBeingAdded.contains(path);
    }

    // Replaces the list with the stored one (kept as stored: missing files, duplicates and
    // entries past the limit stay). Reports the paths whose recovery copy is newer than the
    // file, then every listed path. No stored entry: nothing changes.
    void loadRecentFiles();
    // Puts a path that is neither listed nor pending at the front on a later main-thread turn,
    // cuts the list to the limit, saves, posts and calls `completion`.
    void addRecentFile(const QString &path, std::function<void()> completion = {});
    // Moves a listed path to the front, saves, posts and reports the change.
    void moveRecentFileToFront(const QString &path);
    // Empties the list (storing an empty array), posts and reports the change.
    void clearRecentFiles();
    // Replaces the list by a copy kept elsewhere and stores it, without posting.
    void replaceAndSave(const QStringList &files);

    // Told after an add, a move to the front or a replacement stored the list (not after a
    // load or a clear), with the paths used just now: the one added or moved to the front;
    // none for a replacement.
    std::function<void(const QStringList &usedNow)> onListStored;
    std::function<void(const QString &)> onFileIndexed;
    std::function<void(const QString &)> onFileModified;
    std::function<void()> onRecentFilesChanged;

    // The recovery copy of a document path, when the recovery store knows one; used at load
    // to find documents whose copy is newer than the document.
    std::function<std::optional<QString>(const QString &)> recoveryFileLocator;

private:
    void save();
    bool hasNewerRecoveryCopy(const QString &path) const;

    QString m_key;
    int m_maximum;
    QStringList m_recentFiles;
    QSet<QString> m_filesBeingAdded;
};
