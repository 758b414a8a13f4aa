#pragma once

#include "documents/CurrentFileKeeper.h"
#include "documents/FileDiskState.h"
#include "documents/FileModificationTracker.h"
#include "documents/MSDDocument.h"
#include "documents/RecoverySchedule.h"
#include "platform/WebView.h"
#include "sidebar/VirtualFolder.h"

#include <QDeadlineTimer>
#include <QHash>
#include <QMap>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QStringList>
#include <QTimer>
#include <QUrl>
#include <functional>
#include <memory>
#include <optional>


class VirtualFolderManager;
class FileOperationsManager;
class URLHandler;
class MenuManager;
class FileModificationTracker;
class RecentFilesManager;
class ZoomManager;
class IndexWebViewManager;
class PageBridgeHost;
class PageBridgeServices;
class FileMenuActionsManager;
class DeepLinkManager;
class DesktopRecentDocuments;
class CurrentFileHostAdapter;
class QWidget;
class QKeyEvent;
class QMenu;

// The application's one delegate: holder of the state the whole system shares and of one
// instance of every manager. Created in main() before any component.
// Only the application layer (src/app, main.cpp) knows it. Every lower folder declares what it
// needs as a narrow interface of its own (CurrentFileHost, PageBridgeHost, FileRequestHost,
// FileListHost, MainWindowHost, NoticeSource, AssistantHost, cloud sync's file list) which an
// adapter beside this file implements over the delegate and hands in at construction. The rules
// of the user's text live in CurrentFileKeeper (documents); the methods here that concern the
// current file forward to it.
class EditorKeyLedger;
class AppDelegate : public QObject
{
    Q_OBJECT
    Q_PROPERTY(bool showExportLoadingToast MEMBER m_showExportLoadingToast NOTIFY toastsChanged)
    Q_PROPERTY(bool showExportSuccessToast MEMBER m_showExportSuccessToast NOTIFY toastsChanged)
    Q_PROPERTY(bool showExportErrorToast MEMBER m_showExportErrorToast NOTIFY toastsChanged)
    Q_PROPERTY(bool showSaveSuccessToast MEMBER m_showSaveSuccessToast NOTIFY toastsChanged)
    Q_PROPERTY(QStringList recentFiles READ recentFiles NOTIFY recentFilesChanged)

public:
    static inline const QString virtualFoldersKey = QStringLiteral("com.orvinta.virtualFolders");
    static inline const QString currentFilePathKey = QStringLiteral("com.orvinta.currentFilePath");
    static inline const QString recentFilesDidChange = QStringLiteral("com.orvinta.recentFilesDidChange");
    static constexpr int debounceDelayMs = RecoverySchedule::quietDelayMs;
    // While edits keep coming, a recovery copy is written at least this often.
    static constexpr int recoveryCeilingMs = RecoverySchedule::ceilingMs;

    explicit AppDelegate(QObject *parent = nullptr);
    ~AppDelegate() override;

    // The one delegate of the process (none before main() creates it).
    static AppDelegate *shared();

    // Web views of the editor and diagram pages.
    WebView *sidebarWebView() const { return m_sidebarWebView; }
    void setSidebarWebView(WebView *view);
    WebView *indexWebView() const { return m_indexWebView; }
    void setIndexWebView(WebView *view);
    WebView *chatWebView() const { return m_chatWebView; }
    void setChatWebView(WebView *view) { m_chatWebView = view; }

    std::optional<QString> currentFilePath() const { return m_currentFile->currentFilePath(); }
    void setCurrentFilePath(const std::optional<QString> &path);
    void loadCurrentFilePath();
    void saveCurrentFilePath();

    QStringList recentFiles() const { return m_recentFiles; }
    void setRecentFiles(const QStringList &files);

    const QList<VirtualFolder> &virtualFolders() const { return m_virtualFolders; }
    // Publishes the tree and writes the same list back into the manager, without saving.
    void setVirtualFolders(const QList<VirtualFolder> &folders);
    // Publishes the manager's tree.
    void publishVirtualFolders();
    // Every path of the folder tree in tree order.
    QStringList allVirtualFolderFilePaths() const;
    // Removes a folder with everything in it from the sidebar; a file of it without unsaved edits
    // that is listed nowhere else any more loses its recovery copy, one with unsaved edits keeps
    // them and a row at root level; the current file inside it stops being current after its
    // recovery copy was written.
    void removeVirtualFolder(const QUuid &folderId);
    // Copies `recentFiles` into the recent files manager and stores it.
    void saveRecentFiles();
    // Places a file at root level of the sidebar (nothing when the tree already holds it).
    void addFileToSidebar(const QString &path);
    // The files at root level, each one the tree does not hold yet: the tree is written and
    // published once for them all.
    void addFilesToSidebar(const QStringList &paths);
    // The same for each of `paths`, leaving the recent files as they are (a file may stay in Open
    // Recently too); the tree is published once.
    void keepRowInSidebar(const QStringList &paths);
    // A file just opened gets a row as `keepRowInSidebar` gives one; the tree is stored and
    // published only when the file had none.
    void listOpenedFile(const QString &path);
    // A file whose row went with a removed folder while it had no unsaved text, or whose row was
    // closed while it was open in the editor, and that is marked modified since: it gets its row
    // back at root level.
    void keepRowsOfLateEdits();
    void keepRowForLateEdits(const QString &path);
    // Where the last load kept an unreadable stored folder tree, with the reason.
    std::optional<QString> virtualFolderLoadProblem() const;
    // The settings file that could not be read at start and where it was kept, said once: later
    // calls give nothing.
    std::optional<QString> takePreferencesLoadProblem();

    QSet<QString> modifiedFiles() const;
    void setModifiedFiles(const QSet<QString> &files);

    // Notices shown by the main window.
    bool showExportLoadingToast() const { return m_showExportLoadingToast; }
    bool showExportSuccessToast() const { return m_showExportSuccessToast; }
    bool showExportErrorToast() const { return m_showExportErrorToast; }
    bool showSaveSuccessToast() const { return m_showSaveSuccessToast; }
    std::optional<QString> exportErrorMessage() const { return m_exportErrorMessage; }
    void setShowExportLoadingToast(bool on);
    void setShowExportSuccessToast(bool on);
    void setShowExportErrorToast(bool on, const std::optional<QString> &message = std::nullopt);
    void setShowSaveSuccessToast(bool on);

    // Edit tracking. Stored texts and modified marks are keyed by the file's full path.
    FileModificationTracker::History fileModificationHistory() const;
    void setFileModificationHistory(const FileModificationTracker::History &history);
    FileModificationTracker::ContentStorage fileContentStorage() const;
    void setFileContentStorage(const FileModificationTracker::ContentStorage &storage);
    FileModificationTracker::FileModificationRef lookupFileModification(const QString &path) const;

    void markFileModified(const QString &path);
    void markFileUnmodified(const QString &path);
    // What a document calls to mark its file (un)modified here; safe to call after this is gone.
    MSDDocument::ModifiedMarker documentModifiedMarker();
    void recordEditorContentChange(const QString &content, const QString &path);
    // An edit the editor page reported with the session it was typed in. When that session's
    // document is no longer the current one, the text is kept for it (its recovery copy is
    // written at once) and the result is true; otherwise the edit is the current document's.
    bool keepEditOfEarlierSession(const std::optional<int> &session, const QString &content);
    bool isEarlierSession(const std::optional<int> &session) const;
    std::optional<std::optional<QString>> documentOfEarlierSession(const std::optional<int> &session) const;
    void clearContentStorage(const QString &path);
    // Rejects every pending proposal (see rejectProposal); `done` learns how many files were
    // restored and what failed.
    void undoAllModifications(std::function<void(int restored, const QStringList &errors)> done = {});

    // Proposed changes. A proposal keeps, as its before text, the user's own text of the file
    // when it arrived (unsaved edits included); the file on disk is not touched by it.
    // The user's own text of a file as far as it is known here without asking the editor: the
    // before text of a pending proposal, else the latest unsaved text or the one its recovery
    // copy keeps; none means the disk text.
    std::optional<QString> usersOwnText(const QString &path) const;
    // Records `after` as the proposal for `path`, reviewed against `before`. It replaces one
    // still in review everywhere; the window says so when keys typed into that review go.
    void recordProposal(const QString &path, const QString &before, const QString &after);
    // Drops the file's pending proposal and gives the file back its before text: in the editor
    // when it is current, as its unsaved text otherwise. No other file and nothing on disk
    // changes. False when the file has no pending proposal.
    // `shownByPage`: the text the editor page put back itself (its own Reject), which is not put
    // in again over the keys typed after it.
    bool rejectProposal(const QString &path, const std::optional<QString> &shownByPage = std::nullopt);
    // Accepts and saves every file with a pending proposal, and no other file: the current one
    // with the editor's text, the others with the text their review showed (the proposal, with
    // any edits made in the review). `done` gets the files that could not be saved.
    // Accepting ends the review at once: the accepted text is the file's text from then on
    // (unsaved, with its recovery copy, until the save succeeds), so a failed or cancelled save
    // leaves no proposal behind to ask about again.
    void acceptAllProposals(std::function<void(const QStringList &failed)> done = {});
    // Accepts the pending proposal of `path` with `accepted`, the text its review shows, and
    // saves it; `done` gets the outcome. False (and no call of `done`) without a pending proposal.
    bool acceptProposal(const QString &path, const QString &accepted, std::function<void(bool saved)> done = {});
    QStringList pendingProposalPaths() const;
    // Accepts the pending proposal of a file by saving the editor text to it.
    void applyAllModifications(const QString &path, std::function<void(bool saved)> done = {});
    void applyAllModificationsForAcceptAll(const QString &path, std::function<void(bool saved, const QString &path)> done);
    void saveRecoveryForCurrentFile(const QString &path);
    void scheduleDebouncedRecoverySave();
    void notifyEditingActivity();
    bool hasPendingRecoverySave() const { return m_currentFile->hasPendingRecoverySave(); }
    // The edits of a file were undone back to its saved text: its recovery copy and stored
    // texts go.
    void fileReturnedToSavedText(const QString &path);

    // ---- Changes made by other programs
    //
    // The current file changed on disk (its watcher saw it): without unsaved edits it is read
    // again quietly, the cursor staying on its line; with unsaved edits a notice names the file
    // and the edits stay (the next save asks before it writes over the outside change).
    void currentFileChangedOnDisk(const QString &path);
    // Unsaved text of `path` (this run's edits or its recovery copy) is shown over the file as
    // read now (`readState`). Answers whether the file changed on disk after that text was
    // based on it; the disk state the text was based on stays the one a save compares with.
    bool unsavedTextBaseChanged(const QString &path, const std::optional<FileDiskState> &readState);

    // The open document, when a file was opened as one.
    MSDDocument *currentDocument() const { return m_currentFile->currentDocument(); }
    void setCurrentDocument(MSDDocument *document);

    // Edit commands: a focused native text field gets them itself; otherwise they run as
    // scripts in the focused web view.
    void cut();
    void copy();
    void paste();
    void selectAll();
    void undo();
    void redo();
    WebView *focusedWebView() const;

    // The latest editor text of a file, as the editor page reported it with its last edit.
    std::optional<QString> latestEditorText(const QString &path) const;

    // Renames a file in its folder, keeping its extension. Everything kept for the file follows
    // it: its place in the recent files and the folder tree, its bookmark, current-file status,
    // modified mark, pending change, stored texts and recovery copy. A failure (a file of that
    // name exists, the rename fails) is shown in the window and changes nothing. Answers the new
    // path on success.
    std::optional<QString> renameFile(const QString &path, const QString &newBaseName);

    // Recent files.
    void addToRecentFiles(const QString &path, const std::optional<QUrl> &url = std::nullopt);
    void openRecentFile(const QString &path);
    void clearRecentFilesAction();
    // Clear Menu as the menu offers it: when the clear would take folders or rows out of the
    // sidebar, it asks first (Cancel the default) and clears only on "Clear".
    void askToClearRecentFiles();
    // A file handed to the application from outside (a second launch, the desktop).
    void readFileFromURL(const QUrl &url);

    // File commands of the File menu.
    void newDocument();
    void newFromTemplate(const QString &text, const QString &fileName);
    void openFile();
    void openRecentDocument(const QUrl &url);
    void openFileAtURL(const QUrl &url);
    void saveCurrentFile();
    // `ended` (when given) learns whether the text was written, once the Save As has ended.
    void saveCurrentFileAs(std::function<void(bool saved)> ended = {});
    void exportCurrentFile(const QString &format);
    void handleSaveCompletion(bool success);
    // Save As of `begunFor` ended (none: cancelled or failed); see CurrentFileKeeper.
    void handleSaveAsCompletion(const CurrentFileKeeper::Document &begunFor,
                                const std::optional<CurrentFileKeeper::SavedAs> &saved);
    // Asks the editor page's bridge to show the current file as it should be seen.
    void showCurrentFileInEditor();

    // ---- The current file
    //
    // Makes `path` the current file. Every way of opening a file (the open panel, Open
    // Recently, a second launch, the command line, the sidebar, drops) goes through here:
    // 1. The file is read first: only a regular file of at most 20 MB; UTF-8, else (text without
    //    NUL bytes) Latin-1 with a notice that it will be saved as UTF-8; binary files are
    //    refused. When it cannot be read nothing changes (the previous file stays current with
    //    its text, nothing is added to the recent files), the reason is shown in the window
    //    naming the file, and the result is false.
    // 2. The file being left keeps its unsaved text: its recovery copy is written at once (the
    //    untitled document's copy too).
    // 3. The text shown is the file's latest unsaved text (this run's edits, else its recovery
    //    copy), else a pending proposed change, else the text on disk. Restored unsaved text is
    //    announced once.
    // 4. The editor and the diagram show it (nothing drawn for the previous file stays); only
    //    then the path becomes current, is added to the recent files and selected in the
    //    sidebar, and the window title follows. The result is true.
    // The file that is already current is not read again (true).
    bool openDocumentAtPath(const QString &path);
    // The file has unsaved text: this run's edits, or a recovery copy.
    bool hasUnsavedText(const QString &path) const;
    // Nothing is at the path any more (moved or deleted) while unsaved text of it waits.
    bool isGoneWithUnsavedText(const QString &path) const;
    // A file just written as a new document: nothing kept for an earlier file at that path
    // comes back over it, and it opens.
    void openNewlyCreatedFile(const QString &path);
    // Runs `open` in the line of openings (CurrentFileKeeper::whenFilesMayOpen), unless `owner`
    // is gone by then; `what` names it in the log.
    void whenFilesMayOpen(QObject *owner, std::function<void()> open, const QString &what);
    // Writes the recovery copy of the current file (or of the untitled document) now when it
    // has unsaved text; the pending delayed write is no longer needed.
    void writeRecoveryCopyNow();
    // The current document carries unsaved text (a modified file, or an untitled document with
    // text).
    bool isCurrentDocumentModified() const;
    // The untitled document: the editor's text while no file is current.
    std::optional<QString> untitledText() const { return m_currentFile->untitledText(); }
    EditorKeyLedger *editorKeyLedger() const { return m_editorKeys; }
    void recordUntitledEdit(const QString &text);
    // Shows the untitled document's recovery copy when one exists (start-up without a current
    // file); true when it was shown.
    bool restoreUntitledDocument();
    // The untitled document's proposal under review (see CurrentFileKeeper).
    void reviewUntitledProposal(const QString &before, const QString &after);
    std::optional<QString> untitledReviewedAgainst() const;
    void endUntitledReview(const std::optional<QString> &accepted);
    // Begins the editor session of the document whose text is about to be shown; the returned
    // script, run in the editor page before the text is set, tags later edits with it.
    QString beginEditorSession(const std::optional<QString> &path);
    // The editor page asks for the current file once it has loaded. An opening made while it
    // was still loading kept its text for this moment: it is sent now (unless the end of the
    // load sent it already). True when that answered the request.
    bool answerEditorPageRequest();
    // The current file could not be read when the editor asked for it: told in the window, and
    // the untitled document is shown instead.
    void currentFileCouldNotBeShown(const QString &path, const QString &reason);

    // Messages in the window. A failure is also logged.
    void showNotice(const QString &message);
    // A message that stays in the window until the user dismisses it.
    void showLastingNotice(const QString &message);
    void reportFailure(const QString &message);
    // A failure that stays in the window until the user closes it.
    void reportLastingFailure(const QString &message);
    // A message about the unsaved text of `path` (restored from a recovery copy): once that file
    // has no unsaved text any more it no longer holds, and goes from the window, shown or waiting.
    void showUnsavedTextNotice(const QString &message, const QString &path);
    // Nothing for a file the notice of the texts kept from the last session names.
    void showTextRestoredNotice(const QString &message, const QString &path);

    // Commands of the File and Help menus and of the launcher menu.
    void openFolder();
    // Writes the editor text to "sequence-diagram.msd" in the temporary folder and offers the
    // desktop's ways of sharing it.
    void shareCurrentFile();
    // The file the last share wrote, while a share is offered.
    static QString shareFilePath();
    void openDocumentationGuide();
    void openMermaidGuide();
    // Fills the launcher menu: New Document and the newest recent files.
    void applicationDockMenu(QMenu *menu);
    void dockMenuNewDocument();
    void dockMenuOpenRecentFile(const QString &path);

    // Life cycle.
    void applicationDidFinishLaunching();
    // Hands the bookmarks stored under "com.orvinta.fileBookmarks" to the bookmark store, so a
    // bookmark saved later adds to them instead of replacing them. Entries whose file is gone
    // (or whose data is no bookmark) are counted and logged and stay as stored; an entry that
    // leads to another file than its own is dropped and logged.
    void loadFileBookmarks();
    // Writes the bookmark store's whole map under "com.orvinta.fileBookmarks".
    void saveFileBookmarks();
    // A new launch without documents while this instance runs: settings windows close and the
    // main window comes back.
    void applicationShouldHandleReopen();
    void restoreRecoveryFiles();

    enum class ZoomKeyAction { none, reset, zoomIn, zoomOut };
    // The zoom command of a key press: Control with 0, = or -, or with keypad 0, + or -.
    static ZoomKeyAction zoomKeyAction(int key, Qt::KeyboardModifiers modifiers, const QString &text);
    void installKeyEventMonitor();
    void removeKeyEventMonitor();
    bool hasKeyEventMonitor() const { return m_keyEventMonitor != nullptr; }
    // Runs the zoom command of the event; true when the event is used up.
    bool handleZoomKeyEvent(QKeyEvent *event);

    // Quitting: the current file's latest editor text becomes its recovery copy, written
    // before the process ends (the pages cannot answer any more by then).
    void setupWillTerminateObserver();
    void applicationWillTerminate();
    // Answers the documents whose unsaved text no recovery copy holds (path, empty for the
    // untitled document -> the reason).
    QMap<QString, QString> writeRecoveryCopyOnQuit();
    // Waits (a bounded time) until the editor page has handled every key handed to it and
    // reported its edits, so a step that follows files them under the document they were typed
    // in; false when the page did not answer in time.
    // Input made meanwhile goes on after the step, or, before a dialog, ahead of it.
    bool settleEditorKeys(bool dialogNext = false);
    // Runs `then` at once when no key reached the editor since `keysBefore` (the ledger's count
    // of keys handed) was read, else once the typing has paused for typingPauseMs: a panel that
    // opens mid-typing would take the keys meant for the text into its own fields.
    void afterTypingPause(qint64 keysBefore, std::function<void()> then);
    static constexpr int typingPauseMs = 800;
    // While the editor page is loaded again after its process ended, its text cannot be read: a
    // step that needs it (`step`: "saved", "exported") says so in the window, naming the
    // document, keeps the text held here in its recovery copy and answers true.
    bool refuseWhileEditorIsGone(const QString &step);
    // A document as the window names it: its file's name in quotes, or "the untitled document".
    static QString shownDocumentName(const std::optional<QString> &path);
    // The document keys were typed into as the window names it (none: a session no longer
    // remembered, "the document left").
    static QString typedIntoName(const std::optional<EditorSessions::Owner> &owner);

    // Window handling used by the URL routers.
    void bringAppToFront();
    void closeExtraWindows();

    VirtualFolderManager *virtualFolderManager() const { return m_virtualFolderManager; }
    FileOperationsManager *fileOperationsManager() const { return m_fileOperationsManager; }
    URLHandler *urlHandler() const { return m_urlHandler; }
    MenuManager *menuManager() const { return m_menuManager; }
    FileModificationTracker *fileModificationTracker() const { return m_fileModificationTracker; }
    RecentFilesManager *recentFilesManager() const { return m_recentFilesManager; }
    ZoomManager *zoomManager() const { return m_zoomManager; }
    IndexWebViewManager *indexWebViewManager() const { return m_indexWebViewManager; }
    // What the page views are handed: the page bridge's view of this delegate.
    PageBridgeHost *pageBridge() const;
    FileMenuActionsManager *fileMenuActionsManager() const { return m_fileMenuActionsManager; }
    DeepLinkManager *deepLinkManager() const { return m_deepLinkManager; }
    // The desktop's shared recent documents list, which mirrors the files added to the recent
    // files (the launchers' way to them).
    DesktopRecentDocuments *desktopRecentDocuments() const { return m_desktopRecentDocuments.get(); }
    // The one road to the current file: every rule that keeps the user's text lives there.
    CurrentFileKeeper *currentFileKeeper() const { return m_currentFile; }

signals:
    void toastsChanged();
    void recentFilesChanged();
    void currentFilePathChanged();
    void virtualFoldersChanged();
    void webViewsChanged();
    void modifiedFilesChanged();
    void fileModificationHistoryChanged();
    void fileContentStorageChanged();
    void currentDocumentChanged();
    // A message for the window; `error` for failures.
    // `lasting`: the message stays until the user dismisses it.
    void noticeRequested(const QString &message, bool error, bool lasting = false);
    // A lasting message no longer holds: the window takes it away.
    void noticeWithdrawn(const QString &message);
    // A message holds only in part now: where it is still shown or waiting, it says `now`.
    void noticeRevised(const QString &message, const QString &now);
    // A Save or Save As of the current file ended (`saved` when the text was written).
    void currentFileSaveEnded(bool saved);
    // The untitled document's text changed (its modified state may have).
    void untitledTextChanged();

private:
    // A rejected proposal's file has `restored` as its text again: its unsaved text (with its
    // recovery copy), else nothing unsaved.
    void keepRejectedText(const QString &path, const QString &restored, bool unsaved);
    void setupManagers();
    void markFilesWithRecoveryCopies();
    // Every existing file whose unsaved text is kept in a recovery copy gets a row in the
    // sidebar (root level unless a folder holds it), and the window names them all.
    void keepFilesWithUnsavedTextReachable();
    // Proposals left under review by the last run come back under review.
    void restorePendingProposals();
    enum class EditCommand { Cut, Copy, Paste, SelectAll, Undo, Redo };
    void runEditCommand(EditCommand command);
    // Brings the desktop's recent documents list in step with the recent files (`usedNow`: the
    // files just added or opened again); a list that cannot be used is left alone and said once
    // in the window.
    void keepDesktopListInStep(const QStringList &usedNow);
    void reportDesktopListProblem(const std::optional<QString> &problem);
    // A page's process ended (the editor's, else the diagram's): it is being loaded again, with
    // the document's text as held here; the window says so once for the pages that ended together.
    void pageProcessEnded(bool editor);
    // Tells once of the pages that ended, naming the document they come back with.
    void tellPagesEnded();
    void diagramPageLoaded();
    // The diagram page that ended or was made anew gets the text and zoom held here once it has
    // loaded; false when the view is not the diagram page.
    bool diagramComesBack();
    // "ZoomLevelDidChange": the user chose a zoom for the diagram.
    void diagramZoomChanged(const QVariantMap &userInfo);

    QPointer<WebView> m_sidebarWebView;
    QPointer<WebView> m_indexWebView;
    QPointer<WebView> m_chatWebView;
    QStringList m_recentFiles;
    // What the start did about saves an earlier run left unfinished, to be said in the window.
    QStringList m_unfinishedWritesTold;
    QList<VirtualFolder> m_virtualFolders;

    VirtualFolderManager *m_virtualFolderManager;
    FileOperationsManager *m_fileOperationsManager;
    URLHandler *m_urlHandler;
    MenuManager *m_menuManager;
    FileModificationTracker *m_fileModificationTracker;
    RecentFilesManager *m_recentFilesManager;
    ZoomManager *m_zoomManager;
    IndexWebViewManager *m_indexWebViewManager;
    PageBridgeServices *m_pageBridge = nullptr;
    FileMenuActionsManager *m_fileMenuActionsManager;
    DeepLinkManager *m_deepLinkManager;
    std::unique_ptr<DesktopRecentDocuments> m_desktopRecentDocuments;
    bool m_desktopListProblemShown = false;
    bool m_preferencesProblemTold = false;
    // The lasting notice naming the files whose unsaved text was kept from the last session; it
    // goes once none of them has unsaved text any more.
    QMetaObject::Connection m_keptTextNoticeWatch;
    QStringList m_keptTextNoticeNames; // the files it names now
    // Until the start has named the kept files, the messages that a file's text was restored
    // wait: a file it names gets no second notice.
    bool m_keptTextNoticeDue = false;
    QList<QPair<QString, QString>> m_restoredNoticesWaiting; // message, path
    // The messages about a file's unsaved text still in the window, by message: the file, and
    // whether it has been seen with unsaved text since.
    struct UnsavedTextNotice
    {
        QString path;
        bool seenUnsaved = false;
    };
    QHash<QString, UnsavedTextNotice> m_unsavedTextNotices;
    void withdrawSettledUnsavedTextNotices();

    bool m_showExportLoadingToast = false;
    bool m_showExportSuccessToast = false;
    bool m_showExportErrorToast = false;
    bool m_showSaveSuccessToast = false;
    std::optional<QString> m_exportErrorMessage;

    std::unique_ptr<CurrentFileHostAdapter> m_currentFileHost;
    CurrentFileKeeper *m_currentFile = nullptr;
    EditorKeyLedger *m_editorKeys = nullptr;
    // Files a removed folder held that had no unsaved text then: an edit of one still on its way
    // gives it its row back.
    QSet<QString> m_rowsGoneWithFolder;
    QObject *m_keyEventMonitor = nullptr;
    bool m_willTerminateObserved = false;
    // Pages whose process ended and that the window has not been told of yet, and those it has
    // been told of that are not back yet (ending again meanwhile is not told again).
    bool m_editorEndedUntold = false;
    bool m_diagramEndedUntold = false;
    bool m_editorEndedTold = false;
    bool m_diagramEndedTold = false;
    // What the window said of the last end, and until when it says it: an end of the other page
    // meanwhile, while a page it named is not back, is told in the same notice.
    QString m_pageEndNotice;
    QDeadlineTimer m_pageEndNoticeShown;
    // The diagram's zoom as the user last set it, and the zoom a diagram page loaded again after
    // its process ended is given back.
    std::optional<double> m_diagramZoomPercent;
    std::optional<double> m_diagramZoomToRestore;
    // The diagram page has ended once: each load from then on is given the document's text.
    bool m_diagramAwaitsText = false;
};
