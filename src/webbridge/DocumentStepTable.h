#pragma once

#include <QString>
#include <QStringList>
#include <optional>
#include <span>

// Every message a page can send, and every step that ends later, with the document each one
// concerns and where that document is taken: what a step carries from its start to its end. The
// pages' message names come from here (a page is given exactly the handlers its rows name), and
// a file request whose action has no row is refused as unknown; tests/app/tst_documentsteps
// runs each row against what may come between its start and its end (another file shown, a
// dialog or question open, a quit under way, the editor page slow or ended, another program
// changing the file).
//
// The rule every row keeps: a step's end acts on the document its start was given, or refuses
// and says so; it never takes the document current when it ends for its own.
namespace DocumentStepTable {

// Who starts the step.
enum class Origin {
    editorPage,    // the editor page (sidebar.html)
    diagramPage,   // the diagram page (index.html)
    chatPage,      // the application's own chat page
    assistantPage, // the assistant, a page from elsewhere
    window,        // the user's command in the window, or the system (another program, a second launch)
};

// How the step ends.
enum class End {
    atOnce,          // done and answered within the message
    pageAnswer,      // when the editor page answers (behind the keys handed to it)
    openingTurn,     // in the line of openings (CurrentFileKeeper::whenFilesMayOpen)
    proposalLanding, // when the proposal's review is shown (made again when a key came first)
    saveEnd,         // when the save has written (or asked about another program's change)
    questionAnswer,  // when the user answers a question
    dialogEnd,       // when a dialog closes
};

struct Row
{
    Origin origin;
    // The page's message (its handler name), or the step's name for the window's rows.
    const char *message;
    // The file request's action (`fileUtilityAPI`), else empty.
    const char *action;
    End end;
    // The document it concerns: "none" for a message that touches no document.
    const char *document;
    // Where that document is taken, and what carries it to the end.
    const char *captured;
};

std::span<const Row> rows();

// The handler names a page of `origin` is given.
QStringList messageNames(Origin origin);
// The row of a file request's action sent by a page of `origin`; none: the action is unknown.
std::optional<Row> fileRequest(Origin origin, const QString &action);

} // namespace DocumentStepTable
