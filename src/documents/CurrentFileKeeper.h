#pragma once

#include "documents/CurrentFileHost.h"
#include "documents/EditorSessions.h"
#include "documents/FileDiskState.h"
#include "documents/MSDDocument.h"
#include "documents/PendingProposalStore.h"
#include "documents/UnkeptCopies.h"
#include "documents/UntitledTextPrompt.h"
#include "platform/FileIdentity.h"

#include <QHash>
#include <QMap>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <functional>
#include <memory>
#include <optional>
#include <utility>

class DiskChangeFollower;
class FileModificationTracker;
class RecoverySchedule;

// The one road to the current file: which file is current (and that it is remembered for the
// next start), opening and switching, the untitled document, the editor sessions, the latest
// unsaved texts, the text kept for an editor page still loading, changes made on disk by other
// programs, and the recovery copies written while editing and when a document is left.
// The application owns one and forwards to it; the window is reached only through a
// CurrentFileHost, the edit marks through the FileModificationTracker handed in. Its helpers:
// RecoverySchedule (when a copy is written while editing) and DiskChangeFollower (outside
// changes of the current file).
//
// The rules of the user's text it keeps:
// - The document being left keeps its unsaved text: opening another file and closing the
//   current one write its recovery copy at once (the untitled document's too; a rename asks for
//   it through writeRecoveryCopyNow); a delayed recovery write scheduled for it never runs for
//   the next one. A failed save or a cancelled Save As also writes the copy. Closing the current
//   file shows the untitled document as it was kept, never an emptied editor that the next key
//   would take for the untitled text.
// - Save As moves the unsaved text to the new file only: the old file keeps its disk text and
//   loses its copy, stored texts and review; a review under way goes on as the new file's (the
//   user's own text is what was written). A file just created anew, or saved over by Save As,
//   never gets old unsaved text or an old proposal back.
// - One file's text is never saved into another: a delayed recovery write reads the editor
//   and writes only when the same file is still current; a reload after an outside change
//   lands only on the file it was read for.
// - A file that cannot be read (missing, not a regular file, too big, binary) changes nothing:
//   the previous document stays current with its text, nothing joins the recent files, and the
//   window names the file and the reason. A file that is gone while its unsaved text waits opens
//   with that text instead.
// - A newer session's text is never taken for an older file's: an edit reported with an earlier
//   editor session is kept (recovery copy written at once) for the document it was typed in,
//   never for the one shown now. When that document is shown again by then and not typed into
//   since, the editor is given the edit's text, so the keys typed next go on from it; once typed
//   into, the text shown stays, and no text goes in behind the keys on their way.
// - What is shown on opening: the latest unsaved text of this run, else a recovery copy (when
//   the file is marked, gone, or older than the copy), else a proposal under review, else the
//   disk text. Restored unsaved text is announced once, and when the file changed on disk since
//   that text was based on it, that is said instead and the next save asks before writing.
// - Edits undone back to the saved text leave nothing to recover: the copy and stored texts go.
// - An outside change of the current file reloads it quietly only while it has no unsaved
//   edits (and the page still shows the saved text); otherwise the edits stay and it is told
//   once.
// - Text given to an editor page still loading waits and is delivered once it has loaded.
// - Quitting writes the current document's latest text as its recovery copy without the page.
//   A copy that cannot be written (nor its mapping, without which the next start cannot find
//   it) is said in the window once per file and reason, and a quit learns which documents'
//   unsaved text no copy holds. Every recovery copy of a file is written through here.
// - Under review the recovery copy holds the user's own text; the proposal, with the keys typed
//   into it, is kept as a proposal (PendingProposalStore) and comes back under review. The same
//   for the untitled document.
// - A file handed over while a dialog is open waits for the dialog to close, and while a Save
//   As is writing, for the save to end.
// - Keys belong to the document shown when they were typed: opening another document or closing
//   this one first takes in the edits of every key the editor page was handed (waiting a bounded
//   time), and a file handed over meanwhile waits for that.
// - Every step carries the document it began for and acts only on it: a step that ends later
//   (the end of Save As, an Accept, a file handed over while a dialog was open) never takes
//   whatever is current when it ends for its document (Document, isShown).
class CurrentFileKeeper : public QObject
{
    Q_OBJECT
public:
    // `pathKey`: the preference the current file is remembered under.
    CurrentFileKeeper(const QString &pathKey, FileModificationTracker *tracker, CurrentFileHost *host,
                      QObject *parent = nullptr);
    ~CurrentFileKeeper() override;

    // The document a step began for: its file (none: the untitled document) and the editor
    // session that showed it.
    struct Document
    {
        std::optional<QString> path;
        int session = 0;
    };
    Document shownDocument() const { return Document{m_currentFilePath, m_editorSessions.current()}; }
    // The document is still the one shown (its file reloaded in place counts as the same).
    bool isShown(const Document &document) const;
    // Files handed over wait while the answer lives (a step that ends later is underway); they
    // open once every hold is gone and no dialog is open.
    std::shared_ptr<void> holdHandedOverFiles();

    // ---- The current file and its persistence
    std::optional<QString> currentFilePath() const { return m_currentFilePath; }
    // Makes `path` current without reading it (a scheduled recovery write of the file left is
    // cancelled; the path is stored and watched).
    void setCurrentFilePath(const std::optional<QString> &path);
    // The path remembered from the last run becomes current (returned).
    std::optional<QString> loadCurrentFilePath();
    void saveCurrentFilePath();

    // ---- Opening and switching
    // The one way a file becomes current by opening it (see the rules above). False when it
    // could not be read; true when it is shown (or was current already). A path that now leads
    // to another file than the one chosen there first asks (ChosenFiles::reasonToAsk), and
    // answers false meanwhile: Open opens it, Cancel leaves the document shown as it is.
    bool openDocumentAtPath(const QString &path);
    // A file just written as a new document: nothing kept for an earlier file at that path
    // comes back over it, and it opens.
    void openNewlyCreatedFile(const QString &path);
    // A file handed over from outside: opens now, or once an open dialog has closed.
    void openHandedOverFile(const QString &path);
    // Runs `open` (an opening of a file not asked for by the user's own step: a hand-over, a
    // proposal's file) now, or, while a dialog is open or a step waits, once they have ended,
    // in the order asked. `what` names it in the log.
    void whenFilesMayOpen(std::function<void()> open, const QString &what);
    // The current file stops being current (its recovery copy written first); the editor shows
    // the untitled document as it was kept, else it is emptied.
    void closeCurrentFile();
    // The current file could not be read when the editor asked for it: told in the window, and
    // the untitled document is shown instead.
    void currentFileCouldNotBeShown(const QString &path, const QString &reason);

    // ---- The current document
    MSDDocument *currentDocument() const { return m_currentDocument; }
    void setCurrentDocument(MSDDocument *document);
    // What a document calls to mark its file (un)modified; safe to call after this is gone.
    MSDDocument::ModifiedMarker documentModifiedMarker();
    void markFileModified(const QString &path);
    void markFileUnmodified(const QString &path);
    bool isCurrentDocumentModified() const;

    // ---- Unsaved texts
    bool hasUnsavedText(const QString &path) const;
    bool isGoneWithUnsavedText(const QString &path) const;
    // The shown document holds text of the user's own that no file holds, which its recovery
    // copy keeps; a proposal under review over the saved text is none (it is kept as a proposal).
    bool shownDocumentIsUnsaved() const;
    // The latest editor text of a file, as the editor page reported it with its last edit.
    std::optional<QString> latestEditorText(const QString &path) const;
    // The user's unsaved text of a file, current or not: its latest editor text while it is
    // marked modified, else the text its recovery copy keeps; none when nothing is unsaved.
    std::optional<QString> unsavedTextOf(const QString &path) const;
    // What the review of a file's pending proposal shows: the proposal with the keys typed into
    // it; none without a pending proposal.
    std::optional<QString> reviewedText(const QString &path) const;
    void recordEditorContentChange(const QString &content, const QString &path);
    // The latest text kept here for a file is set or dropped (proposals, saves elsewhere).
    void rememberLatestText(const QString &path, const QString &text);
    void forgetLatestText(const QString &path);
    // A file was renamed on disk: what is kept for it here follows it.
    void moveLatestText(const QString &from, const QString &to);
    void currentFileRenamed(const QString &from, const QString &to);
    // Drops a file's stored texts (original and updated).
    void clearContentStorage(const QString &path);

    // ---- The untitled document
    std::optional<QString> untitledText() const { return m_untitledText; }
    // The untitled document is the one shown (or, at the start, about to be) and holds text of
    // the user's own: typed, kept from the last session, or under review. A file opened over it,
    // by any road, first asks what becomes of that text (UntitledTextPrompt): after Save… the
    // file opens once the text is saved as a file, after Don't Save the text goes as the file
    // opens, after Cancel nothing opens. Openings asked for while the question is open wait for
    // the same answer.
    bool holdsUntitledText() const;
    void recordUntitledEdit(const QString &text);
    // Shows the untitled document's recovery copy, or its proposal still under review, when
    // one exists; true when it was shown.
    bool restoreUntitledDocument();
    // A proposal of `after` for the untitled document, which the editor shows under review
    // against `before` (the user's own text). It replaces one still in review, whose own text
    // stays the one reviewed against (reviewedAgainst answers it).
    void reviewUntitledProposal(const QString &before, const QString &after);
    std::optional<QString> untitledReviewedAgainst() const;
    // The untitled document's review ended: accepted with the text it showed, else rejected
    // (the user's own text is back).
    void endUntitledReview(const std::optional<QString> &accepted);

    // ---- Editor sessions and the editor page's loading
    // Begins the editor session of the document about to be shown; answers its number.
    int beginEditorSession(const std::optional<QString> &path);
    int currentEditorSession() const { return m_editorSessions.current(); }
    // The document key number `key` (in the count of keys handed to the editor) was typed into,
    // while its session is remembered.
    std::optional<EditorSessions::Owner> documentOfKey(qint64 key) const { return m_editorSessions.ownerOfKey(key); }
    // The document of a session, the current one or an earlier one still remembered.
    std::optional<EditorSessions::Owner> documentOfSession(int session) const { return m_editorSessions.ownerOf(session); }
    // `session` is given and is not the current one: an edit, a click or a mark of it belongs to
    // another document than the one shown, also when the session is no longer remembered
    // (which document it showed is then unknown, and it acts on none).
    bool isEarlierSession(const std::optional<int> &session) const;
    // The document of an earlier session (its file; none inside: the untitled document); none
    // when `session` is not an earlier one still remembered.
    std::optional<std::optional<QString>> documentOfEarlierSession(const std::optional<int> &session) const;
    // An edit reported with its session: kept for that session's document (true) when it is no
    // longer the current one; an edit of a session no longer remembered is put nowhere (true),
    // and the window says so.
    bool keepEditOfEarlierSession(const std::optional<int> &session, const QString &content);
    // The editor page began loading again / has loaded.
    void editorPageLoadStarted();
    void editorPageLoadFinished(bool ok);
    // The editor page asks for the current file once it has loaded: true when a text kept for
    // it answered that.
    bool answerEditorPageRequest();
    // The editor page's process ended, taking what it showed with it: the text held here for the
    // shown document is kept in its recovery copy now, and waits for the page loaded again.
    void editorPageGone();
    // The shown document's text as held here, the way the editor shows it (its unsaved text, its
    // review, else the text read for it); none when nothing is held for it. No session is begun.
    std::optional<CurrentFileHost::EditorText> heldTextOfShownDocument() const;
    // The saved text a file's unsaved text is compared with; none for the untitled document
    // and for a file no longer on disk.
    static std::optional<QString> savedTextOf(const std::optional<QString> &path);

    // ---- Recovery copies
    void writeRecoveryCopyNow();
    // Keeps a file's unsaved text (the user's own, under review) in its recovery copy, current
    // or not; false when the copy could not be written, which the window is told once per file
    // and reason and a quit asks about. Every recovery copy of a file is written here.
    bool keepTextForRecovery(const QString &path, const QString &text);
    void saveRecoveryForCurrentFile(const QString &path);
    void scheduleDebouncedRecoverySave();
    void notifyEditingActivity();
    bool hasPendingRecoverySave() const;
    // The pending delayed recovery write is no longer needed.
    void cancelDelayedRecoverySave();
    void fileReturnedToSavedText(const QString &path);
    // Writes the current document's latest text as its recovery copy, and tries again the copies
    // that could not be written before; answers the documents whose unsaved text no copy holds
    // (path, empty for the untitled document -> why its copy could not be written).
    QMap<QString, QString> writeRecoveryCopyOnQuit();
    // The user's unsaved text of `path` is what was last written to it (or there is none): the
    // latest editor text while it is marked, the user's own text under review. A save ends the
    // unsaved text (mark, recovery copy, stored texts) only then; keys typed while it asked or
    // wrote stay unsaved.
    bool holdsOnlyWrittenText(const QString &path) const;
    // A save of the current file ended: answers the saved path on success.
    std::optional<QString> currentFileSaved(bool success);
    // A save of `path` ended after another document was opened: `path` alone is marked saved.
    void fileLeftWasSaved(const QString &path, bool success);
    // What a Save As wrote: the new file, the text written, and under review the text the
    // review showed (the user's own text is what was written).
    struct SavedAs
    {
        QString path;
        QString written;
        std::optional<QString> reviewed;
    };
    // Save As of `begunFor` ended (none: cancelled or failed). Only that document is acted on:
    // its unsaved text went to the new file, the old file keeps its disk text, and a review
    // under way goes on as the new file's. The new file becomes current with nothing unsaved
    // only while `begunFor` is still shown. Answers the new path.
    std::optional<QString> currentFileSavedAs(const Document &begunFor, const std::optional<SavedAs> &saved);

    // ---- Changes made by other programs
    void currentFileChangedOnDisk(const QString &path);
    bool unsavedTextBaseChanged(const QString &path, const std::optional<FileDiskState> &readState);

signals:
    void currentFilePathChanged();
    void untitledTextChanged();
    void currentDocumentChanged();

private:
    void runRecoverySave();
    // Writes a file's recovery copy; false when it could not be written (told in the window once
    // per file and reason).
    bool writeCopy(const QString &path, const QString &text);
    bool writeUntitledCopy(const QString &text);
    // The proposals under review could not be stored: told in the window once per reason (until
    // a write succeeds again).
    void reviewStoreFailed(const QString &reason);
    // A save wrote the user's text to `path`: it is unmodified (unless a proposal is still under
    // review) and no recovery copy of it is owed any more.
    // False when the editor holds text typed since the save read it: that stays unsaved.
    bool settleSavedFile(const QString &path);
    // A file written over by the user's choice: a proposal recorded for it is gone.
    void forgetProposal(const QString &path);
    // Keeps the untitled document's text (and its proposal under review) for after a crash or a quit.
    void keepUntitledForRecovery();
    bool sendPendingEditorLoad();
    // Shows a text in the editor page; while the page loads, behind the text that waits for it
    // and the keys held for that one.
    void showInEditor(CurrentFileHost::EditorText text);
    bool followsTextLoadedAgain() const;
    void takeBackTextNotPlaced();
    // An edit of an earlier session of the document shown now was kept: the editor shows it,
    // unless the user has typed into the text shown since.
    void showLateEditOfCurrentDocument(const QString &content, int session);
    // Waits (bounded) for the edits of the keys the editor page was handed; false when they did
    // not come in time.
    bool settleEditorKeys();
    // Shows the untitled document's text of this run (its review, under review), else its
    // recovery copy; false when it has none.
    bool showKeptUntitledDocument();
    // See holdsUntitledText: `path` opens once the user has answered.
    void askBeforeLeavingUntitled(const QString &path);
    void untitledQuestionAnswered(UntitledTextPrompt::Answer answer);
    void openAfterUntitledAnswer(const QStringList &paths, bool letGo);
    // The user let the untitled document's text go (Don't Save): nothing of it is kept.
    void dropUntitledText();
    // The last session kept text of the untitled document (a recovery copy, a review).
    static bool untitledTextWasKept();
    void openFilesWaitingForDialog();
    // See openDocumentAtPath: `path` opens once the user has agreed.
    void askBeforeOpening(const QString &path, const QString &reason);
    void reportFailure(const QString &message);
    void showNotice(const QString &message);
    // A file's name in quotes, as the window's messages name it.
    static QString quotedName(const QString &path);

    const QString m_pathKey;
    FileModificationTracker *m_tracker;
    CurrentFileHost *m_host;
    RecoverySchedule *m_recovery;
    DiskChangeFollower *m_diskChanges;

    std::optional<QString> m_currentFilePath;
    QPointer<MSDDocument> m_currentDocument;
    QHash<QString, QString> m_latestEditorText;
    std::optional<QString> m_untitledText;
    // The untitled document's proposal under review (its text shown is m_untitledText).
    std::optional<PendingProposalStore::Entry> m_untitledReview;
    EditorSessions m_editorSessions;
    UnkeptCopies m_unkeptCopies;
    QString m_reviewStoreFailureTold;
    QString m_reviewStoreFailureNotice; // the failure told, while it holds

    // The editor text an opening made before the editor page had loaded; sent once it has.
    std::optional<CurrentFileHost::EditorText> m_pendingEditorLoad;
    bool m_pendingEditorLoadSent = false;
    // Texts were shown after the one waiting for the page (they wait in line behind it).
    bool m_pendingEditorLoadFollowed = false;
    // The text sent to the page loading (and whether texts follow it): until the page has put
    // it in place, or is loaded again. A page loaded again before it put that text in place (it
    // came without its message channel) is handed it anew: the keys held for the page were typed
    // into it.
    std::optional<CurrentFileHost::EditorText> m_sentTextNotPlaced;
    bool m_sentTextFollowed = false;
    // While texts follow the one the page is loaded again with: each document's last session in
    // that line, and the sessions that go on from an earlier one's text (see showInEditor).
    QHash<QString, int> m_followedSessions;
    QHash<int, int> m_continuedSessions;

    // The files whose opening waits for the answer about the untitled document's text, in the
    // order asked; the question is open while there are any.
    QStringList m_openingsAfterUntitledAnswer;
    // An opening after Don't Save: the untitled document's text goes as it is left.
    bool m_untitledLetGo = false;
    // The user agreed to open what `first` leads to, the file `second`, another than the one
    // chosen there; until it is opened.
    std::optional<std::pair<QString, FileIdentity>> m_openingAgreed;

    // Files handed over while a dialog was open; they open once it closes.
    QList<std::function<void()>> m_filesWaitingForDialog;
    QTimer m_dialogWatch;
    int m_handOverHolds = 0;
};
