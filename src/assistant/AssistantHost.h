#pragma once

#include "documents/CurrentFileKeeper.h"
#include "documents/FileModificationTracker.h"
#include "documents/PageFileGate.h"
#include "sidebar/VirtualFolder.h"
#include "sidebar/VirtualFolderPaths.h"
#include "webbridge/PageFileRequests.h"

#include "platform/WebView.h"

#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

class FileOperationsManager;
class VirtualFolderManager;
class WebView;

// What the assistant component asks of the application it runs in: the editor, diagram and
// assistant pages, the files the application knows, the current file, and the proposed changes
// with their review. The application layer implements it over its delegate and hands it in
// through `AssistantServices::host`; tests may hand in that same implementation or a fake.
//
// It is a QObject so the component can hold it weakly: it lives as long as the application state
// it answers for, and a request arriving after that finds none and is dropped.
class AssistantHost : public QObject, public PageFileRequests::Host
{
    Q_OBJECT
public:
    using QObject::QObject;

    // ---- Pages
    // The editor page, where the current file is edited and proposed changes are reviewed.
    virtual WebView *editorWebView() const = 0;
    // The diagram page.
    virtual WebView *diagramWebView() const = 0;
    // The assistant page the application holds (dictation pushes its state there), and how an
    // assistant page makes itself that page once it is loading.
    virtual WebView *assistantWebView() const = 0;
    virtual void publishAssistantWebView(WebView *view) = 0;

    // Evaluates `expression` in the editor page once it has handled the keys handed to it before
    // and answers its value: what is put into the editor takes its turn behind the keys typed
    // into the text it replaces, and the input that follows is held until it is in place
    // (EditorKeyLedger).
    virtual void putInEditorAnswering(const QString &expression, ScriptCompletion done) = 0;

    // ---- Files the application knows
    virtual std::optional<QString> currentFilePath() const = 0;
    // The document shown, as a step that ends later carries it (its file, the editor session
    // showing it).
    virtual CurrentFileKeeper::Document shownDocument() const = 0;
    // Where the document shown in editor session `session` lives now: its file (also after it
    // was saved under another name or renamed; none inside: the untitled document); none when
    // that session is no longer known.
    virtual std::optional<std::optional<QString>> documentOfSession(int session) const = 0;
    // Shows the untitled document: the current file stops being current, its unsaved text kept.
    virtual void showUntitledDocument() = 0;
    virtual QStringList recentFiles() const = 0;
    virtual QList<VirtualFolder> virtualFolders() const = 0;
    // Which of them the assistant page may reach, named or implied (the file shown, the file a
    // proposal is for), as they are now: the one rule every request of the page passes.
    PageFileGate pageFiles() const override
    {
        return PageFileGate(recentFiles(), allVirtualFolderFilePaths(virtualFolders()), currentFilePath());
    }
    // Publishes the folder tree (the manager gets the same list); saving is the manager's.
    virtual void setVirtualFolders(const QList<VirtualFolder> &folders) = 0;
    virtual VirtualFolderManager *virtualFolderManager() const = 0;
    // Makes `path` the current file the way every opening does (the file being left keeps its
    // unsaved text); false when it could not be read.
    bool openDocumentAtPath(const QString &path) override = 0;
    // Runs `open` (the opening of a proposal's file, a file the page opens or makes) now, or, as
    // for a file handed over, once no dialog is open and no step waits.
    void whenFilesMayOpen(std::function<void()> open) override = 0;
    // Places a new file at root level of the sidebar.
    void addFileToSidebar(const QString &path) override = 0;

    // ---- Edits and proposed changes
    virtual FileModificationTracker *fileModificationTracker() const = 0;
    virtual FileOperationsManager *fileOperationsManager() const = 0;
    FileModificationTracker::FileModificationRef lookupFileModification(const QString &path) const override = 0;
    // The user's own text of a file as far as it is known without asking the editor; none
    // means the text on disk.
    std::optional<QString> usersOwnText(const QString &path) const override = 0;
    // Records a proposal of `after` for `path`, reviewed against `before` (it replaces one still
    // in review), and marks the file modified.
    virtual void recordProposal(const QString &path, const QString &before, const QString &after) = 0;
    virtual void markFileModified(const QString &path) = 0;
    virtual void markFileUnmodified(const QString &path) = 0;
    virtual QStringList pendingProposalPaths() const = 0;
    // Gives the file back the text it had before its proposal; false when it has none.
    virtual bool rejectProposal(const QString &path) = 0;
    // Accepts and saves every file with a pending proposal; `done` gets those not saved.
    virtual void acceptAllProposals(std::function<void(const QStringList &failed)> done) = 0;
    virtual void undoAllModifications() = 0;
    // The untitled document's proposal: shown under review against `before`, the user's own
    // text (which stays that of a review still open: untitledReviewedAgainst), until the review
    // ends, accepted with the text it showed or rejected.
    virtual void reviewUntitledProposal(const QString &before, const QString &after) = 0;
    virtual std::optional<QString> untitledReviewedAgainst() const = 0;
    // What the untitled document's review shows (its proposal with the keys typed into it),
    // also while a file is shown; none without a review.
    virtual std::optional<QString> untitledReviewedText() const = 0;
    virtual void endUntitledReview(const std::optional<QString> &accepted) = 0;

    // ---- Messages
    // A failure shown in the window (and logged).
    virtual void reportFailure(const QString &message) = 0;
};
