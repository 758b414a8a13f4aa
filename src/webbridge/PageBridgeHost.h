#pragma once

#include "documents/FileDiskState.h"
#include "documents/FileModificationTracker.h"

#include "platform/WebView.h"

#include <QObject>
#include <optional>

class FileRequestHost;
class IndexWebViewManager;
class WebView;

// What the page bridge asks of the application. The editor and diagram pages (LocalHTMLWebView
// and its parts) and the zoom controls reach the rest of the system only through this: the
// registered pages, the current document and its stored texts, the road by which an edit typed
// in the editor page is recorded, the editor page's request for the current file, notices in
// the window, the diagram style push and the pages' file requests.
//
// Implemented in the application layer (PageBridgeServices, over the delegate's public API)
// and handed to the views at construction. A view given none works alone: no page is
// registered anywhere and every message that needs the application is dropped, as before the
// application exists. It is a QObject so that views can hold it weakly and follow
// webViewsChanged.
class PageBridgeHost : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;

    // ---- The main window's pages
    virtual WebView *sidebarWebView() const = 0;
    virtual WebView *indexWebView() const = 0;
    // A page view registers itself once it is there (editor page at once, diagram page on the
    // next turn of the event loop).
    virtual void setSidebarWebView(WebView *view) = 0;
    virtual void setIndexWebView(WebView *view) = 0;
    // Pushes the diagram style settings into the diagram page.
    virtual IndexWebViewManager *indexWebViewManager() const = 0;
    // The launch steps are over (the file list's first load is done); until then a page gets
    // its theme once.
    virtual bool initialFileListLoadComplete() const = 0;

    // ---- The current document
    virtual std::optional<QString> currentFilePath() const = 0;
    virtual FileModificationTracker *fileModificationTracker() const = 0;
    virtual FileModificationTracker::FileModificationRef lookupFileModification(const QString &path) const = 0;
    virtual void markFileModified(const QString &path) = 0;
    virtual void markFileUnmodified(const QString &path) = 0;
    virtual void clearContentStorage(const QString &path) = 0;
    // Gives the file back its own text when it has a pending proposal; false otherwise.
    // `shownByPage`: the text the editor page put back itself.
    virtual bool rejectProposal(const QString &path, const std::optional<QString> &shownByPage) = 0;
    // Accepts the file's pending proposal with the text its review shows and saves it (a failed
    // save is told in the window); false when it has none.
    virtual bool acceptProposal(const QString &path, const QString &accepted) = 0;
    // The shown document holds text of the user's own that no file holds (its recovery copy
    // keeps it); a proposal under review over the saved text is none.
    virtual bool shownDocumentIsUnsaved() const = 0;
    // Whether the file changed on disk after its unsaved text was based on it.
    virtual bool unsavedTextBaseChanged(const QString &path, const std::optional<FileDiskState> &readState) = 0;

    // ---- Edits typed in the editor page
    virtual void recordEditorContentChange(const QString &content, const QString &path) = 0;
    virtual void scheduleDebouncedRecoverySave() = 0;
    // An edit of an editor session whose document is no longer current is kept for that
    // document (true), never recorded as the current one's.
    virtual bool keepEditOfEarlierSession(const std::optional<int> &session, const QString &content) = 0;
    virtual bool isEarlierSession(const std::optional<int> &session) const = 0;
    // The document an earlier editor session showed (its file; none inside: the untitled
    // document); none when the session is not an earlier one still remembered.
    virtual std::optional<std::optional<QString>> documentOfEarlierSession(const std::optional<int> &session) const = 0;
    // Puts `statement` into the editor page once the page has handled the keys handed to it
    // before, holding the input that follows until it is in place (a line selected from the
    // diagram is selected after them): the one way into the editor (EditorKeyLedger). `document`:
    // the shown document's text, which a page loaded afresh waits for before it takes a key.
    virtual void putInEditor(const QString &statement, ScriptCompletion done = {}, bool document = false) = 0;
    virtual void recordUntitledEdit(const QString &text) = 0;
    // The review of a proposal for the untitled document ended in the editor page: accepted
    // with the text it showed, else rejected.
    virtual void endUntitledReview(const std::optional<QString> &accepted) = 0;

    // ---- The editor page asks for the current file
    // The script that begins the editor session of the document about to be shown.
    virtual QString beginEditorSession(const std::optional<QString> &path) = 0;
    // True when a text kept for the loading page answered the request.
    virtual bool answerEditorPageRequest() = 0;
    virtual bool restoreUntitledDocument() = 0;
    virtual void currentFileCouldNotBeShown(const QString &path, const QString &reason) = 0;
    virtual void showNotice(const QString &message) = 0;
    // A message that stays until the user dismisses it.
    virtual void showLastingNotice(const QString &message) { showNotice(message); }
    // A message about the unsaved text of `path`: it goes from the window, shown or waiting,
    // once that file has no unsaved text (saved, or the changes undone).
    virtual void showUnsavedTextNotice(const QString &message, const QString &path)
    {
        Q_UNUSED(path);
        showNotice(message);
    }
    // The message that a file's unsaved text was restored: not said again for a file the
    // notice of the unsaved texts kept from the last session names already.
    virtual void showTextRestoredNotice(const QString &message, const QString &path)
    {
        showUnsavedTextNotice(message, path);
    }
    // A failure, shown as one.
    virtual void reportFailure(const QString &message) { showNotice(message); }

    // ---- The pages' file requests
    virtual FileRequestHost *fileRequests() const = 0;

signals:
    // The registered pages changed.
    void webViewsChanged();
};
