#include "assistant/ProposalReview.h"

#include "assistant/AssistantSaveSequence.h"
#include "assistant/FileTextReader.h"
#include "documents/FileModificationTracker.h"
#include "documents/FileOperationsManager.h"
#include "platform/ConsoleLog.h"
#include "platform/NotificationCenter.h"
#include "platform/PageLiteral.h"
#include "platform/WebViewJavaScriptHelper.h"

#include <QFileInfo>
#include <QJsonArray>
#include <QTimer>

namespace {
const QString kHideDiffScript =
    QStringLiteral("if (typeof window.hideDiffEditor === 'function') { window.hideDiffEditor(); }");
}

ProposalReview::ProposalReview(QPointer<AssistantHost> host, WebViewBinding indexWebView)
    : m_host(std::move(host)), m_indexWebView(std::move(indexWebView))
{
}

void ProposalReview::endReview()
{
    ++*m_reviewGeneration;
}

bool ProposalReview::propose(const FileUtilityRequest &request, const QString &path, const QString &after,
                             int attempt)
{
    return propose(request, path, after, attempt, nullptr);
}

bool ProposalReview::propose(const FileUtilityRequest &request, const QString &path, const QString &after,
                             int attempt, Taking taken)
{
    AssistantHost *host = m_host;
    if (!host)
        return false;
    // A proposal goes only to a file the page may reach, whichever road named the file (the
    // page, or the file shown for code sent to the editor).
    if (!host->pageFiles().mayReach(path)) {
        consoleLog(QStringLiteral("🚫 Refused a proposed change of a file the page may not reach"));
        request.replyError(QStringLiteral("File not found: ") + QFileInfo(path).fileName());
        return false;
    }
    // The text the proposal is reviewed against, and that rejecting it gives back, is the
    // user's own text as it is now: the editor's when the file is current (every key typed so
    // far), else its unsaved text, else the disk text. A proposal replacing one still in review
    // keeps that one's before text.
    // From here on the proposal awaits review: a save or an Accept All the page asks for before
    // its diff is shown is refused as it is afterwards.
    if (!taken)
        taken = ProposalsAwaitingReview::taking(path);
    WebView *editor = host->editorWebView();
    FileOperationsManager *files = host->fileOperationsManager();
    if (editor && files && host->currentFilePath() == path) {
        QPointer<AssistantHost> owner(host);
        files->readEditorTextOf(path, [this, request, owner, path, after, attempt, taken](std::optional<QString> text) {
            if (!owner || request.senderGone())
                return;
            if (text && owner->currentFilePath() == path)
                proposeAgainst(request, path, after, *text, attempt, taken);
            else
                proposeAgainst(request, path, after, std::nullopt, attempt, taken, owner->currentFilePath() == path);
        });
        return true;
    }
    proposeAgainst(request, path, after, std::nullopt, attempt, taken);
    return true;
}

void ProposalReview::proposeAgainst(const FileUtilityRequest &request, const QString &path, const QString &after,
                                    std::optional<QString> shown, int attempt, Taking taken, bool unread)
{
    AssistantHost *host = m_host;
    if (!host)
        return;
    // The change is shown in the file it is for: that file becomes current the way every other
    // does, which keeps the unsaved text of the file being left; as a file handed over, once no
    // dialog is open and no step waits (a quit, a save: it never takes their document's place).
    // Its original is the file as it is then: another program may change it while it waits.
    if (host->currentFilePath() != path) {
        QPointer<AssistantHost> owner(host);
        host->whenFilesMayOpen([this, owner, request, path, after, shown, attempt, taken, unread]() mutable {
            if (!owner || request.senderGone())
                return;
            if (const std::optional<QString> before = ownTextOf(request, path, shown))
                showAgainst(request, path, after, *before, shown, attempt, std::move(taken), unread);
        });
        return;
    }
    if (const std::optional<QString> before = ownTextOf(request, path, shown))
        showAgainst(request, path, after, *before, shown, attempt, std::move(taken), unread);
}

std::optional<QString> ProposalReview::ownTextOf(const FileUtilityRequest &request, const QString &path,
                                                 const std::optional<QString> &shown)
{
    AssistantHost *host = m_host;
    if (!host)
        return std::nullopt;
    const FileModificationTracker::FileModificationRef pending = host->lookupFileModification(path);
    std::optional<QString> before = pending && !pending->applied ? std::optional<QString>(pending->before) : shown;
    if (!before)
        before = host->usersOwnText(path);
    if (before)
        return before;
    // Without the text before the change there is nothing to restore: refuse the change.
    QString error;
    const std::optional<PassedFile> file = host->pageFiles().pass(path);
    before = file ? readFileText(*file, &error) : std::nullopt;
    if (!file)
        error = QStringLiteral("it is not a diagram document the page may reach");
    if (!before)
        request.replyError(QStringLiteral("Failed to read file: ") + error);
    return before;
}

void ProposalReview::showAgainst(const FileUtilityRequest &request, const QString &path, const QString &after,
                                 const QString &ownText, std::optional<QString> shown, int attempt, Taking taken,
                                 bool unread)
{
    AssistantHost *host = m_host;
    if (!host)
        return;
    const std::optional<QString> before = ownText;
    if (host->currentFilePath() != path && !host->openDocumentAtPath(path)) {
        request.replyError(QStringLiteral("Failed to open ") + QFileInfo(path).fileName());
        return;
    }
    NotificationCenter::defaultCenter().post(QStringLiteral("SelectFile"), path);

    WebView *editor = host->editorWebView();
    if (!editor || host->currentFilePath() != path) {
        record(path, *before, after, std::move(taken));
        request.replySuccess();
        return;
    }
    // The editor takes the proposal only while it still shows the text read above: a key typed
    // meanwhile is the user's own and the proposal is made again against it.
    // An editor loaded again gets the text it is reviewed against first: keys typed while it
    // loads go in before the proposal, which is then made again against them.
    const std::optional<QString> compared = shown ? shown : unread ? before : std::nullopt;
    const QString expected = compared ? QStringLiteral("window.codeEditor.getValue() !== ") + jsonLiteral(*compared)
                                      : QStringLiteral("false");
    QPointer<WebView> target(editor);
    const QString beforeText = *before;
    const std::shared_ptr<int> review = m_reviewGeneration;
    const int generation = ++*review;
    QPointer<AssistantHost> owner(host);
    // It waits behind the keys handed to the page before: they edit the text they were typed
    // into (the file left, when this one was opened for the proposal), never the proposal.
    host->putInEditorAnswering(
        QStringLiteral("(function() { if (window.codeEditor && ") + expected
            + QStringLiteral(") { return false; } window.setEditorContentForRegularFile(") + jsonLiteral(after)
            + QStringLiteral(", ") + jsonLiteral(beforeText) + QStringLiteral("); return true; })()"),
        [this, owner, request, path, target, beforeText, after, generation, review, attempt, taken](const ScriptResult &r) mutable {
            if (!owner)
                return;
            if (r.ok && !r.value.toBool()) {
                if (attempt < 5 && !request.senderGone()) {
                    propose(request, path, after, attempt + 1, std::move(taken));
                    return;
                }
                // The user kept typing: the proposal was never shown against the text they have,
                // so it is not recorded, and the page learns that it failed.
                consoleLog(QStringLiteral("⏭️ The proposed change of ") + QFileInfo(path).fileName()
                           + QStringLiteral(" was not shown: the text changed each time"));
                request.replyError(QStringLiteral("The change was not proposed: ") + QFileInfo(path).fileName()
                                   + QStringLiteral(" kept changing while it was put up for review; propose it again"));
                return;
            }
            record(path, beforeText, after, std::move(taken));
            request.replySuccess();
            if (!r.ok)
                return;
            // Not when the change was accepted or rejected (or another one proposed) within
            // the pause: a settled change must not come back.
            QTimer::singleShot(100, target, [target, beforeText, after, generation, review]() {
                if (target && *review == generation)
                    target->evaluateJavaScript(
                        QStringLiteral("    (function() {\n        if (typeof window.showDiffEditor === 'function'"
                                       " && window.codeEditor && window.codeEditor.getValue() === ")
                        + jsonLiteral(after) + QStringLiteral(") {\n            window.showDiffEditor(")
                        + jsonLiteral(beforeText) + QStringLiteral(", ") + jsonLiteral(after)
                        + QStringLiteral(");\n        }\n    })();"));
            });
        });
}

void ProposalReview::record(const QString &path, const QString &before, const QString &after, Taking taken)
{
    AssistantHost *host = m_host;
    if (!host)
        return;
    host->recordProposal(path, before, after);
    // The tracker records it on the next turn of the event loop: until then it still counts as
    // being taken, so no turn passes in which a save finds it neither taken nor recorded.
    if (FileModificationTracker *tracker = host->fileModificationTracker())
        QMetaObject::invokeMethod(tracker, [taken]() {}, Qt::QueuedConnection);
}

void ProposalReview::hideDiffEditorsAfterSave()
{
    // The save began once no proposal awaited review: one that does now came since, and its
    // review stays.
    if (ProposalsAwaitingReview::pageSaveRefusal()) {
        consoleLog(QStringLiteral("📝 FILE_TRACKING: A proposal made during the save stays under review"));
        return;
    }
    if (WebView *index = m_indexWebView.value()) {
        index->evaluateJavaScript(kHideDiffScript);
        consoleLog(QStringLiteral("📝 FILE_TRACKING: Notified index webview to hide diff editor after save"));
    } else {
        consoleLog(QStringLiteral("📝 FILE_TRACKING: Warning - indexWebView not available in coordinator"));
    }
    if (WebView *editor = m_host ? m_host->editorWebView() : nullptr) {
        editor->evaluateJavaScript(kHideDiffScript);
        consoleLog(QStringLiteral("📝 FILE_TRACKING: Notified sidebar webview to hide diff editor after save"));
    } else {
        consoleLog(QStringLiteral("📝 FILE_TRACKING: Warning - sidebarWebView not available"));
    }
}

void ProposalReview::saveCurrentFile(const FileUtilityRequest &request)
{
    endReview();
    consoleLog(QStringLiteral("📝 FILE_TRACKING: saveFileChanges called - saving file"));
    if (!m_host)
        return;
    // The page saves only the file shown, when it may reach it...
    const PageFileGate::Shown shown = m_host->pageFiles().shown();
    if (!shown.file) {
        request.replyError(shown.refusal);
        return;
    }
    const PassedFile current = *shown.file;
    // ... and nothing while a proposal, of this file or another, awaits the user's decision.
    if (const std::optional<QString> refusal = ProposalsAwaitingReview::pageSaveRefusal()) {
        request.replyError(*refusal);
        return;
    }
    saveAssistantChange(m_host, current.path, [this, request](bool saved, const QString &) {
        // The review lives as long as the page view that asked.
        if (!request.sender)
            return;
        if (!saved) {
            request.replyError(QStringLiteral("Failed to save file"));
            return;
        }
        request.replySuccess();
        QTimer::singleShot(0, request.sender, [this]() { hideDiffEditorsAfterSave(); });
    }, current.identity);
}

void ProposalReview::applyAll(const FileUtilityRequest &request)
{
    endReview();
    consoleLog(QStringLiteral("📝 FILE_TRACKING: applyAllChanges called - applying all modifications"));
    if (!m_host)
        return;
    // Proposals wait for the user's Accept or Reject; the page cannot accept them itself.
    if (const std::optional<QString> refusal = ProposalsAwaitingReview::pageSaveRefusal()) {
        request.replyError(*refusal);
        return;
    }
    // The answer waits for the writes (and any question about a file changed on disk) and says
    // which files were saved and which were not.
    const QStringList paths = m_host->pendingProposalPaths();
    m_host->acceptAllProposals([request, paths](const QStringList &failed) {
        QJsonArray saved;
        QJsonArray notSaved;
        for (const QString &path : paths)
            (failed.contains(path) ? notSaved : saved).append(path);
        QJsonObject response{{QStringLiteral("success"), failed.isEmpty()},
                             {QStringLiteral("saved"), saved},
                             {QStringLiteral("failed"), notSaved}};
        if (!failed.isEmpty())
            response.insert(QStringLiteral("error"), QStringLiteral("Failed to save file"));
        request.reply(response);
    });
}

void ProposalReview::undoAll(const FileUtilityRequest &request)
{
    endReview();
    if (m_host)
        m_host->undoAllModifications();
    request.replySuccess();
}

std::function<void(const QStringList &)> ProposalReview::acceptFailureReporter(QPointer<AssistantHost> host)
{
    return [host](const QStringList &failed) {
        if (failed.isEmpty() || !host)
            return;
        QStringList names;
        for (const QString &path : failed)
            names << QStringLiteral("“") + QFileInfo(path).fileName() + QStringLiteral("”");
        // The user must learn that the accepted text is not on disk yet.
        host->reportFailure(QStringLiteral("The accepted change could not be saved to ")
                            + names.join(QStringLiteral(", ")) + QStringLiteral("; it is kept as unsaved text."));
    };
}
