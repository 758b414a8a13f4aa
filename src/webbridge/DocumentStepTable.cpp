/*
 * Holds every page message and window step as one constant table of rows, grouped by who starts
 * them, and answers questions about it without keeping any other state. rows() hands out the table
 * as it stands, messageNames() derives from it the handler names a page of one origin is given,
 * and fileRequest() finds the row for one file request's action. Every lookup is a linear scan of
 * the same array in its written order, so the order of the rows decides the order of the names
 * returned and which row wins when two could match. Nothing here changes after start-up, so any
 * call may be made at any time and in any order.
 */
#include "webbridge/DocumentStepTable.h"

#include <QSet>
#include <array>

namespace DocumentStepTable {

namespace {

// The document text shared by every row that touches no document, matching the "none" the header
// names for such rows; rows naming a document write out their own text instead.
constexpr const char *none = "none";

// The element type and count are deduced from the list, so adding a row needs no size change
// elsewhere. A page message without an action has "" as its action, and each file request repeats
// the message "fileUtilityAPI" once per action: the editor page has sixteen such rows, which
// messageNames() collapses into one name and fileRequest() tells apart by action. Order within an
// origin is the order messageNames() returns, so moving a row moves its handler name.
constexpr std::array kRows{
    // ---- The editor page
    Row{Origin::editorPage, "contentChangeHandler", "", End::atOnce,
        "the document of the editor session the edit was typed in",
        "the page names its session with each edit (EditorSessions); CurrentFileKeeper::keepEditOfEarlierSession keeps an "
        "earlier session's edit for its own document"},
    Row{Origin::editorPage, "fileContentChangedHandler", "", End::atOnce,
        "the document of the editor session the mark was made in",
        "the session the page names (EditorDocumentBridge::handleFileContentChanged)"},
    Row{Origin::editorPage, "contentHandler", "", End::atOnce, "the text the page shows, drawn in the diagram",
        "the page's own count of its texts (EditorTextMirror)"},
    Row{Origin::editorPage, "getOriginalContentHandler", "", End::atOnce,
        "the review the Reject was clicked in", "the session the page names (EditorDocumentBridge::handleGetOriginalContentMessage)"},
    Row{Origin::editorPage, "acceptChangesHandler", "", End::saveEnd, "the review the Accept was clicked in",
        "the session the page names, its file handed to the application's acceptProposal, which saves that file"},
    Row{Origin::editorPage, "getCurrentFileHandler", "", End::atOnce, "the document shown",
        "the text held for the shown document and its session (CurrentFileKeeper::answerEditorPageRequest)"},
    Row{Origin::editorPage, "titleHandler", "", End::atOnce, none, ""},
    Row{Origin::editorPage, "clipboardHandler", "", End::atOnce, none, ""},
    Row{Origin::editorPage, "consoleLogHandler", "", End::atOnce, none, ""},
    // The editor page's file requests (FileUtilityInterface).
    Row{Origin::editorPage, "fileUtilityAPI", "getFileList", End::atOnce, none, ""},
    Row{Origin::editorPage, "fileUtilityAPI", "getCurrentSelectedFile", End::atOnce, "the file shown as it arrives",
        "PageFileRequests::shown"},
    Row{Origin::editorPage, "fileUtilityAPI", "getCurrentSelectedFileContent", End::atOnce, "the file shown as it arrives",
        "PageFileRequests::shown: the file passed (PassedFile), read there and only there"},
    Row{Origin::editorPage, "fileUtilityAPI", "getFileContent", End::atOnce, "the file named",
        "PageFileRequests::named: the file passed (PassedFile)"},
    Row{Origin::editorPage, "fileUtilityAPI", "setFileContent", End::proposalLanding, "the file named",
        "PageFileRequests::named; awaiting review from arrival (ProposalsAwaitingReview::taking); its file opens in the "
        "line of openings; reviewed against that file's text as its review is shown"},
    Row{Origin::editorPage, "fileUtilityAPI", "saveFileChanges", End::saveEnd, "the file shown as it arrives",
        "PageFileRequests::shown: the file passed (PassedFile) is what is written, never another"},
    Row{Origin::editorPage, "fileUtilityAPI", "createNewFile", End::openingTurn, "the new file",
        "its name, made and opened in the line of openings (PageFileRequests::createNewFile)"},
    Row{Origin::editorPage, "fileUtilityAPI", "selectFileAndShowCodeEditor", End::openingTurn, "the file named",
        "PageFileRequests::named; opened in the line of openings, passing the gate again then "
        "(PageFileRequests::openInTextEditor)"},
    Row{Origin::editorPage, "fileUtilityAPI", "showDiff", End::atOnce, none, ""},
    Row{Origin::editorPage, "fileUtilityAPI", "applyAllChanges", End::saveEnd, "each file with a proposal",
        "refused while any proposal awaits review (ProposalsAwaitingReview::pageSaveRefusal)"},
    Row{Origin::editorPage, "fileUtilityAPI", "undoAllChanges", End::atOnce, "each file with a proposal",
        "each proposal's own file (FileModificationTracker's history, by path)"},
    Row{Origin::editorPage, "fileUtilityAPI", "showTextEditor", End::atOnce, none, ""},
    Row{Origin::editorPage, "fileUtilityAPI", "showCodeEditor", End::atOnce, none, ""},
    Row{Origin::editorPage, "fileUtilityAPI", "saveFileAs", End::dialogEnd, "the document shown as Save As begins",
        "the application's saveCurrentFileAs: CurrentFileKeeper::Document (path and session), written only while it is shown"},
    Row{Origin::editorPage, "fileUtilityAPI", "enterPreviewMode", End::atOnce, none, ""},
    Row{Origin::editorPage, "fileUtilityAPI", "hideLeftSidebar", End::atOnce, none, ""},
    Row{Origin::editorPage, "fileUtilityAPI", "shareFile", End::dialogEnd, "the file named",
        "PageFileRequests::named: its path goes to the share dialog"},

    // ---- The diagram page
    Row{Origin::diagramPage, "lineHighlightHandler", "", End::pageAnswer, "the document shown as it arrives",
        "put into the editor behind the keys handed before it (EditorKeyLedger::putInEditor)"},
    Row{Origin::diagramPage, "zoomLevelHandler", "", End::atOnce, none, ""},
    Row{Origin::diagramPage, "consoleLogHandler", "", End::atOnce, none, ""},

    // ---- The application's chat page
    Row{Origin::chatPage, "apiProxyHandler", "", End::atOnce, none, ""},
    Row{Origin::chatPage, "aiCodeHandler", "", End::proposalLanding, "the document shown as it arrives",
        "put into the editor behind the keys handed before it, as a review of that document"},
    Row{Origin::chatPage, "hideDiffEditor", "", End::pageAnswer, "the review the editor shows",
        "put into the editor behind the keys handed before it"},
    Row{Origin::chatPage, "hideDiffAndRestoreOriginal", "", End::pageAnswer, "the review the editor shows",
        "put into the editor behind the keys handed before it"},
    Row{Origin::chatPage, "zoomLevelHandler", "", End::atOnce, none, ""},
    Row{Origin::chatPage, "consoleLogHandler", "", End::atOnce, none, ""},

    // ---- The assistant page
    Row{Origin::assistantPage, "getSequenceCodeHandler", "", End::pageAnswer, "the file shown as it arrives",
        "PageFileGate::shown; read behind the keys (FileOperationsManager::readEditorTextOf), none when the editor holds "
        "another document by then"},
    Row{Origin::assistantPage, "aiCodeHandler", "", End::proposalLanding,
        "the document the page read (getSequenceCodeHandler), else the document shown as it arrives",
        "the document shown as the read began (CurrentFileKeeper::Document, RemoteWebView::Coordinator::m_read), "
        "proposed for it as setFileContent is, or refused and said when it is gone"},
    Row{Origin::assistantPage, "hideDiffEditor", "", End::saveEnd, "each file with a proposal, and the untitled review",
        "each proposal's own file (the application's acceptAllProposals), each saved and said by its name"},
    Row{Origin::assistantPage, "hideDiffAndRestoreOriginal", "", End::atOnce,
        "each file with a proposal, and the untitled review", "each proposal's own file (the application's rejectProposal)"},
    Row{Origin::assistantPage, "requestFileList", "", End::atOnce, none, ""},
    Row{Origin::assistantPage, "consoleLogHandler", "", End::atOnce, none, ""},
    Row{Origin::assistantPage, "getUserCredentials", "", End::atOnce, none, ""},
    Row{Origin::assistantPage, "toggleSpeechRecording", "", End::atOnce, none, "dictation goes into the page's own prompt"},
    Row{Origin::assistantPage, "stopSpeechRecording", "", End::atOnce, none, ""},
    Row{Origin::assistantPage, "showSignIn", "", End::atOnce, none, ""},
    // The assistant page's file requests (RemoteFileUtilityHandler).
    Row{Origin::assistantPage, "fileUtilityAPI", "getFileList", End::atOnce, none, ""},
    Row{Origin::assistantPage, "fileUtilityAPI", "getCurrentSelectedFile", End::atOnce, "the file shown as it arrives",
        "PageFileRequests::shown"},
    Row{Origin::assistantPage, "fileUtilityAPI", "getCurrentFile", End::pageAnswer, "the file shown as it arrives",
        "PageFileRequests::shown; read behind the keys when the editor shows it (RemoteFileUtilityHandler::replyWithText)"},
    Row{Origin::assistantPage, "fileUtilityAPI", "getCurrentSelectedFileContent", End::pageAnswer,
        "the file shown as it arrives", "as getCurrentFile"},
    Row{Origin::assistantPage, "fileUtilityAPI", "getFileContent", End::pageAnswer, "the file named",
        "PageFileRequests::named; read behind the keys when the editor shows it"},
    Row{Origin::assistantPage, "fileUtilityAPI", "setFileContent", End::proposalLanding, "the file named",
        "PageFileRequests::named; awaiting review from arrival (ProposalsAwaitingReview::taking); its file opens in the "
        "line of openings; reviewed against that file's text as its review is shown; made again when a key came first"},
    Row{Origin::assistantPage, "fileUtilityAPI", "saveFileChanges", End::saveEnd, "the file shown as it arrives",
        "PageFileGate::shown: the file passed (PassedFile) is what is written (ProposalReview::saveCurrentFile)"},
    Row{Origin::assistantPage, "fileUtilityAPI", "createNewFile", End::openingTurn, "the new file",
        "its name, made and opened in the line of openings (PageFileRequests::createNewFile)"},
    Row{Origin::assistantPage, "fileUtilityAPI", "selectFileAndShowCodeEditor", End::openingTurn, "the file named",
        "PageFileRequests::named; opened in the line of openings, passing the gate again then "
        "(PageFileRequests::openInTextEditor)"},
    Row{Origin::assistantPage, "fileUtilityAPI", "showDiff", End::atOnce, none, ""},
    Row{Origin::assistantPage, "fileUtilityAPI", "applyAllChanges", End::saveEnd, "each file with a proposal",
        "refused while any proposal awaits review (ProposalsAwaitingReview::pageSaveRefusal)"},
    Row{Origin::assistantPage, "fileUtilityAPI", "undoAllChanges", End::atOnce, "each file with a proposal",
        "each proposal's own file"},
    Row{Origin::assistantPage, "fileUtilityAPI", "showTextEditor", End::atOnce, none, ""},

    // ---- Steps of the window that end later
    Row{Origin::window, "switch to another document", "", End::pageAnswer, "the document left, then the one opened",
        "the keys handed before the switch are the document left's (EditorKeyLedger::settle, EditorSessions); keys "
        "lost with an ended page are named by their own number (EditorKeyLedger::onKeysLost)"},
    Row{Origin::window, "Save", "", End::saveEnd, "the file shown as Save begins",
        "the application's saveCurrentFile: its path; another document opened meanwhile makes it a save of the file left "
        "(CurrentFileKeeper::fileLeftWasSaved)"},
    Row{Origin::window, "Save As", "", End::dialogEnd, "the document shown as Save As begins",
        "CurrentFileKeeper::Document (path and session) carried to the write and its end (currentFileSavedAs); openings "
        "wait until it has ended (holdHandedOverFiles)"},
    Row{Origin::window, "Export", "", End::dialogEnd, "the document shown as Export begins",
        "its editor session, compared when the drawing comes and when the panel closes"},
    Row{Origin::window, "Accept (review bar)", "", End::saveEnd, "the file under review",
        "the application's acceptProposal(path): the file named, saved; marked saved only while the editor holds what was written"},
    Row{Origin::window, "quit question", "", End::questionAnswer,
        "each document whose unsaved text no copy holds; Save: the document shown as it was asked",
        "QuitGuard::ask: CurrentFileKeeper::Document; the keys not taken are named by their own number and session "
        "(the application's writeRecoveryCopyOnQuit)"},
    Row{Origin::window, "overwrite question", "", End::questionAnswer, "the file being saved",
        "the save's own path and the disk state it read (OverwritePrompt)"},
    Row{Origin::window, "file handed over", "", End::openingTurn,
        "the file handed over (a second launch, a link, the Dock menu)",
        "its path, opened in the line of openings (CurrentFileKeeper::openHandedOverFile)"},
    Row{Origin::window, "another program changes the file", "", End::atOnce, "the file changed",
        "its path and the disk state read (DiskChangeFollower, KnownDiskStates): reloaded only without unsaved text, "
        "else said; a save asks before writing over it"},
};

// Reads a row's ASCII text as Latin-1 into a new QString; an empty literal gives an empty string,
// which is how a row's missing action compares. Each comparison below builds a fresh string, a
// cost the table's small size keeps low.
QString text(const char *value)
{
    // The row texts are plain ASCII literals, so Latin-1 decoding reads them unchanged.
    return QString::fromLatin1(value);
}

} // namespace

// The span views the static array itself, which lives for the whole program, so a caller may keep
// it without it dangling; it is read-only through the const element type.
std::span<const Row> rows()
{
    // Converts the std::array implicitly to a span of all its rows, in table order.
    return kRows;
}

// Collects the distinct message names of one origin in the order they first appear. For the editor
// page that gives nine handlers, from contentChangeHandler to consoleLogHandler, then
// fileUtilityAPI once: ten names from twenty-five rows. For the diagram page it gives
// lineHighlightHandler, zoomLevelHandler and consoleLogHandler. An origin with no rows gives an
// empty list. For Origin::window the names are the step names, since those rows carry a step name
// in place of a handler.
QStringList messageNames(Origin origin)
{
    // Built up row by row; a name enters only the first time its origin's rows show it.
    QStringList names;
    // The contains() check is a linear search of the names gathered so far. The check is what
    // keeps the fileUtilityAPI rows, and any other repeated message, from adding the same handler
    // name twice.
    for (const Row &row : kRows)
        if (row.origin == origin && !names.contains(text(row.message)))
            names << text(row.message);
    // Returned in table order, not sorted.
    return names;
}

// Matches only rows of the given origin whose message is fileUtilityAPI, comparing the action
// exactly and case-sensitively, and returns a copy of the first matching row. For example,
// (editorPage, "saveFileAs") finds its row with End::dialogEnd, while (assistantPage,
// "saveFileAs") finds none because the assistant page has no such row. Any action from the chat or
// diagram page finds none, since those origins have no fileUtilityAPI rows. An empty action
// matches nothing, because every fileUtilityAPI row names an action.
std::optional<Row> fileRequest(Origin origin, const QString &action)
{
    // The message test runs before the action test, so a page handler row, whose action is "",
    // never matches even when the action asked for is empty.
    for (const Row &row : kRows)
        if (row.origin == origin && text(row.message) == QLatin1String("fileUtilityAPI") && text(row.action) == action)
            return row;
    // No row for this origin and action: the header counts such an action as unknown and refuses
    // it.
    return std::nullopt;
}

} // namespace DocumentStepTable
