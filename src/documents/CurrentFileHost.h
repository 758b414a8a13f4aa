#pragma once

#include <QString>
#include <QtGlobal>
#include <functional>
#include <optional>

class MSDDocument;

// What the current file's keeper (CurrentFileKeeper) asks of the window it works for: the
// editor and diagram pages, notices, the recent files and the sidebar. Implemented by the
// application layer (CurrentFileHostAdapter in src/app), by a small fake in tests. Nothing here
// decides what is kept or written: that stays with the keeper.
class CurrentFileHost
{
public:
    // A text the editor page is to show, tagged with the editor session it begins.
    struct EditorText
    {
        enum class Kind {
            diskText,      // a file's text as read from disk: the page tracks changes against it
            unsavedText,   // unsaved text (of a file or of the untitled document), shown as it is
            proposal,      // a proposed change under review against `reviewedAgainst`
            noFile,        // no file could be shown: the page shows its empty untitled state
            emptied,       // the editor is emptied (the current file stopped being current)
        };
        Kind kind = Kind::diskText;
        int session = 0;
        std::optional<QString> path;
        QString text;
        QString reviewedAgainst;
        // For a file's unsaved text: the file's saved text, which the page's modified mark
        // compares with (none: every edit counts as modified, as for a file no longer on disk).
        std::optional<QString> savedText;
        // Shown after the text the editor page is being loaded again with, and after the input
        // held for that one, which stays that text's (another document opened meanwhile).
        bool followsTextLoadedAgain = false;
        // Such a text of a document shown earlier in that line, under this editor session: the
        // page shows the text that session had when it was left (with the keys typed into it
        // there, which this text does not hold yet) in its place.
        std::optional<int> continuesSession;
    };

    virtual ~CurrentFileHost() = default;

    // The editor page exists (it may still be loading).
    virtual bool hasEditor() const = 0;
    // The editor page has loaded, so its functions can be called.
    virtual bool isEditorPageLoaded() const = 0;
    // Shows a text in the editor page (only called while it has loaded, or for a text that
    // follows the one it is loaded again with).
    virtual void showInEditor(const EditorText &text) = 0;
    // Asks the editor page to take `text` read from disk, which it does only while it still
    // shows `savedText` as the text of editor session `session`; it takes its turn behind the keys
    // handed to the editor before it. `done` learns whether it did: true, false (the document
    // holds an edit or a review), or none when the editor shows another document by then (not
    // called when the keeper is gone).
    virtual void reloadEditorFromDisk(const QString &text, const std::optional<QString> &savedText, int session,
                                      std::function<void(std::optional<bool> replaced)> done) = 0;
    // Waits (a bounded time) until the editor page has reported the edits of every key handed
    // to it; false when it did not in time.
    virtual bool settleEditorKeys() { return true; }
    // The keys handed to the editor page so far, and how many of them it has handled (their
    // edits came in); both count on across pages. `held`: keys or edits are held back for the
    // page, not handed to it yet (it is loading, or has not put in place what it was given);
    // `noText`: the page has not put in place the first text it was given since it loaded.
    struct EditorKeys
    {
        qint64 handed = 0;
        qint64 handled = 0;
        bool held = false;
        bool noText = false;
        // The page loading has been handed the text it is loaded with (it asked for it before
        // it had loaded): a text handed after it takes its turn behind it, with the keys.
        bool textHanded = false;
        // The latest editor session a key was typed in (handed to the page or held for it).
        int typedInSession = 0;
    };
    virtual EditorKeys editorKeys() const { return {}; }
    // Reads the editor page's text of the document at `path`, once the page has handled the keys
    // on their way (none when it could not be read, or the page holds another document by then).
    virtual void readEditorText(const QString &path, std::function<void(std::optional<QString> text)> done) = 0;
    // Shows a document's text in the diagram, dropping whatever was drawn for the previous one.
    virtual void showInDiagram(const QString &text) = 0;
    // Gives a newly opened document what it needs of the window (the editor page).
    virtual void attachDocument(MSDDocument *document) = 0;

    // A message in the window; `error` for failures (also logged).
    virtual void showNotice(const QString &message, bool error) = 0;
    // A message that no longer holds goes from the window, shown or waiting.
    virtual void withdrawNotice(const QString &message) { Q_UNUSED(message); }
    // A message that stays until the user dismisses it.
    virtual void showLastingNotice(const QString &message) { showNotice(message, false); }
    // A message about the unsaved text of `path`: it goes from the window, shown or waiting,
    // once that file has no unsaved text (saved, or the changes undone).
    virtual void showUnsavedTextNotice(const QString &message, const QString &path)
    {
        Q_UNUSED(path);
        showNotice(message, false);
    }
    // The opened file joins the recent files (when not listed yet); the lists are told.
    virtual void addToRecentFiles(const QString &path) = 0;
    // The opened file has a row in the sidebar: at the root level unless a folder lists it.
    virtual void listInSidebar(const QString &path) = 0;
    // The sidebar selects the file.
    virtual void selectInSidebar(const QString &path) = 0;
    // A modal dialog of the application is open: the document must not change under it.
    virtual bool isDialogOpen() const = 0;
    // Saves the untitled document shown as a file the user names (Save As); `done` learns
    // whether it was written (not: cancelled or failed, which the window is told).
    virtual void saveUntitledDocument(std::function<void(bool saved)> done) { done(false); }
};
