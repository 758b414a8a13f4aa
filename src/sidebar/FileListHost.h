#pragma once

#include "sidebar/VirtualFolder.h"

#include <QObject>
#include <QSet>
#include <QStringList>
#include <QUrl>
#include <QUuid>
#include <functional>
#include <optional>

class VirtualFolderManager;

// What the sidebar's file list (and the folder importer) asks of the application: the folder
// tree and the recent files it shows, the current file it follows, the one road that opens a
// file, and the file commands of its rows. The application layer implements it over its
// delegate (FileListServices in src/app) and hands it to the list at construction; a test may
// hand the same adapter or a fake. The change signals say when what the list shows must be read
// again.
class FileListHost : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;

    // The folder tree: its manager, the published tree, and publishing the manager's tree.
    virtual VirtualFolderManager *virtualFolderManager() const = 0;
    virtual QList<VirtualFolder> virtualFolders() const = 0;
    virtual void publishVirtualFolders() = 0;
    // Every path of the folder tree in tree order.
    virtual QStringList allVirtualFolderFilePaths() const = 0;
    // Removes a folder with everything in it from the sidebar (unsaved edits of its files are
    // handled as the application does).
    virtual void removeVirtualFolder(const QUuid &folderId) = 0;

    // The recent files.
    virtual QStringList recentFiles() const = 0;
    virtual void setRecentFiles(const QStringList &files) = 0;
    // Stores the recent files as they are now.
    virtual void saveRecentFiles() = 0;
    // Reads the stored recent files again and makes them the recent files.
    virtual void reloadRecentFiles() = 0;
    // Moves a file to the top of the stored recent files and takes the stored list.
    virtual void moveRecentFileToFront(const QString &path) = 0;
    virtual void addToRecentFiles(const QString &path, const QUrl &url) = 0;

    // The current file, and the one road that makes a file current (false when it could not be
    // opened; the window then says why).
    virtual std::optional<QString> currentFilePath() const = 0;
    // The editor page exists, so a file can be shown.
    virtual bool hasEditorPage() const = 0;
    virtual bool openDocumentAtPath(const QString &path) = 0;
    // Nothing is at the path any more while unsaved text of it waits.
    virtual bool isGoneWithUnsavedText(const QString &path) const = 0;

    // Unsaved edits.
    virtual QSet<QString> modifiedFiles() const = 0;
    virtual void markFileUnmodified(const QString &path) = 0;
    // The row of the file open in the editor was closed while it had no unsaved text (or while
    // keys typed into it may still be on their way): its first unsaved edit brings a row back.
    virtual void rowClosedWhileOpen(const QString &path) { Q_UNUSED(path) }
    // Takes in the edits of every key handed to the editor before a step goes on (waiting a
    // bounded time); false when the editor did not hand them over in time.
    virtual bool settleEditorKeys() = 0;
    // The latest editor text of a file, as the editor page reported it with its last edit.
    virtual std::optional<QString> latestEditorText(const QString &path) const = 0;
    // The unsaved text of a file is what was last written to it: a save marks it saved only then.
    virtual bool holdsOnlyWrittenText(const QString &path) const = 0;
    // Forgets the stored recovery text of a file that was just saved.
    virtual void clearRecoveryContent(const QString &path) = 0;

    // File commands of the rows.
    virtual void newDocument(const std::optional<QUuid> &folderId) = 0;
    virtual void saveCurrentFile() = 0;
    virtual void saveCurrentFileAs() = 0;
    virtual void exportCurrentFile(const QString &format) = 0;
    // The save road of every file: asks before writing over a change made on disk by another
    // program, and tells a failure in the window; `done` learns whether the text was written.
    virtual void writeContentToFile(const std::optional<QString> &text, const QString &path,
                                    std::function<void(bool)> done) = 0;

    // The application's first load of the file list is complete.
    virtual bool initialFileListLoadComplete() const = 0;
    // Tells a failure in the window (and the log).
    virtual void reportFailure(const QString &message) = 0;
    // Tells something that is no failure in the window (and the log).
    virtual void showNotice(const QString &message) = 0;

signals:
    void virtualFoldersChanged();
    void currentFilePathChanged();
    void recentFilesChanged();
    void modifiedFilesChanged();
};
