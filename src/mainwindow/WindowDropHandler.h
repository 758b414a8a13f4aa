#pragma once

#include "sidebar/FolderScanner.h"

#include <QHash>
#include <QObject>
#include <QStringList>
#include <atomic>
#include <memory>

class FileListHost;
class MainWindowHost;
class QDragMoveEvent;
class QDropEvent;
class QMimeData;

// Files and folders dropped on the main window (its pages included): folders are scanned away
// from the window and imported into the sidebar's folder tree, files go to the sidebar's root
// level, and the first diagram file dropped opens through the application's one road to the
// current file. The window forwards its drag events here; as an event filter it also takes the
// drags over the pages, which accept none themselves. A drag out of one of the application's
// own pages brings no files: what it names is the page's choice.
class WindowDropHandler : public QObject
{
    Q_OBJECT
public:
    WindowDropHandler(MainWindowHost *host, FileListHost *fileList, QObject *parent);
    // A folder scan still running stops and imports nothing.
    ~WindowDropHandler() override;

    // True when the data holds at least one local file or folder.
    static bool carriesLocalFiles(const QMimeData *data);
    // What the window says of dropped files it left out, naming them, with why: not a regular
    // file, or not a diagram document.
    static QString leftOutNotice(const QStringList &paths);
    // What the window says of dropped files and folders that are no longer there.
    static QString goneNotice(const QStringList &paths);

    // Accepts a drag that carries local files from outside the application's pages, ignores any
    // other (enter and move alike). The files are listed where they are: a drop is taken as a
    // copy or a link, never as a move (OutsideFileDrop).
    void dragOver(QDragMoveEvent *event);
    void drop(QDropEvent *event);
    // Files and folders dropped; false when the data holds no local file.
    bool handleDrop(const QMimeData *data);

    bool eventFilter(QObject *watched, QEvent *event) override;

signals:
    // A drop finished importing; `openList` holds the files it placed, the first one opened.
    void dropImported(const QStringList &openList);

private:
    struct DroppedItem
    {
        QString path;
        bool isFolder;
    };
    void importDroppedItems(const QList<DroppedItem> &items, const QHash<QString, FolderScanner::Result> &scans);

    MainWindowHost *m_host;
    FileListHost *m_fileList;
    std::shared_ptr<std::atomic_bool> m_cancelScans = std::make_shared<std::atomic_bool>(false);
};
