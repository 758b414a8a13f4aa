#pragma once

#include "documents/FileModificationTracker.h"
#include "documents/PageFileGate.h"
#include "webbridge/PageFileRequests.h"

#include "platform/WebView.h"

#include <QObject>
#include <QStringList>
#include <functional>
#include <optional>

class FileOperationsManager;
class WebView;

// What the pages' file requests (FileUtilityInterface) ask of the application: the files it
// knows, the current file and its proposals, opening and saving, and the pages to tell when a
// save is done. Implemented in the application layer over the delegate (FileRequestServices);
// a test may hand in its own. The object is a QObject so that a request still running when
// the application goes away can see that it is gone.
class FileRequestHost : public QObject, public PageFileRequests::Host
{
    Q_OBJECT
public:
    using QObject::QObject;

    // The files a page may reach.
    virtual std::optional<QString> currentFilePath() const = 0;
    virtual QStringList recentFiles() const = 0;
    virtual QStringList allVirtualFolderFilePaths() const = 0;
    // The rule every request passes, over those files as they are now.
    PageFileGate pageFiles() const override { return PageFileGate(recentFiles(), allVirtualFolderFilePaths(), currentFilePath()); }

    // Makes a file current the one safe way (the text of the file being left is kept); false
    // when it could not be opened.
    bool openDocumentAtPath(const QString &path) override = 0;
    // Puts `statement` into the editor page once the page has handled the keys handed to it
    // before: what is put into the editor takes its turn behind them (EditorKeyLedger).
    virtual void putInEditor(const QString &statement, ScriptCompletion done = {}) = 0;
    // Places a new file at root level of the sidebar.
    void addFileToSidebar(const QString &path) override = 0;

    // The edits and proposals of a file.
    virtual FileModificationTracker *fileModificationTracker() const = 0;
    FileModificationTracker::FileModificationRef lookupFileModification(const QString &path) const override = 0;
    std::optional<QString> usersOwnText(const QString &path) const override = 0;
    // Proposes `after` for the known file `path` the one way both pages' proposals are made:
    // awaiting review from this moment, reviewed against the user's own text (keys on their way
    // included) and shown in that file. The request `requestId` of `sender` is answered there.
    virtual void proposeChange(WebView *sender, const QString &requestId, const QString &path, const QString &after) = 0;
    virtual void markFileModified(const QString &path) = 0;
    virtual void markFileUnmodified(const QString &path) = 0;
    virtual void acceptAllProposals(std::function<void(const QStringList &failed)> done) = 0;
    virtual void undoAllModifications(std::function<void(int restored, const QStringList &errors)> done) = 0;

    // Opens the share dialog of the known file `path`: none when it opened, else the reason it
    // could not (no account signed in, the file not on the server).
    virtual std::optional<QString> shareFile(const QString &path) = 0;

    // Writing files and the pages told about a save.
    virtual FileOperationsManager *fileOperationsManager() const = 0;
    virtual WebView *sidebarWebView() const = 0;
    virtual WebView *chatWebView() const = 0;
};
