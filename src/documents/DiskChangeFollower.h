#pragma once

#include "documents/FileDiskState.h"

#include <QObject>
#include <QString>
#include <optional>

class CurrentFileHost;
class CurrentFileKeeper;
class CurrentFileWatcher;
class FileModificationTracker;

// The current file's changes made on disk by other programs, for CurrentFileKeeper (which owns
// one and tells it which file to watch). Without unsaved edits the file is read again quietly,
// and only while the editor page still shows the saved text; with unsaved edits they stay, and
// the change is told once in the window, naming the file (the next save asks before it writes
// over it). What a save compares the disk with is kept in KnownDiskStates.
class DiskChangeFollower : public QObject
{
    Q_OBJECT
public:
    DiskChangeFollower(CurrentFileKeeper *keeper, FileModificationTracker *tracker, CurrentFileHost *host);

    // The current file is another one now (none: no file); nothing was told about it yet.
    void follow(const std::optional<QString> &path);
    // The current file changed on disk (its watcher saw it).
    void changedOnDisk(const QString &path);
    // Unsaved text of `path` is shown over the file as read now (`readState`): answers whether
    // the file changed on disk after that text was based on it. The disk state the text was
    // based on stays the one a save compares with.
    bool unsavedTextBaseChanged(const QString &path, const std::optional<FileDiskState> &readState);
    // The change to `state` of the current file was told with its opening.
    void toldWithOpening(const std::optional<FileDiskState> &state) { m_lastChangeNoticed = state; }

private:
    // Reads the file again (`now` is its state as captured); a file that cannot be read is told.
    void reloadQuietly(const QString &path, const FileDiskState &now);
    bool isCurrent(const QString &path) const;

    CurrentFileKeeper *m_keeper;
    FileModificationTracker *m_tracker;
    CurrentFileHost *m_host;
    CurrentFileWatcher *m_watcher;
    // The outside change of the current file last told about, so it is told once.
    std::optional<FileDiskState> m_lastChangeNoticed;
    // The current file is gone from its path and the window has said so; said again only after
    // it has come back.
    bool m_goneNoticed = false;
    // The texts read again that the editor page has been asked to take and has not answered
    // about yet: the page compares the next one with the last of them, which it shows by then
    // unless an edit came first, and the same change told again is not read again.
    struct ReloadOnItsWay
    {
        QString path;
        FileDiskState state;
        QString text;
        int asked = 0;
    };
    std::optional<ReloadOnItsWay> m_reloadOnItsWay;
};
