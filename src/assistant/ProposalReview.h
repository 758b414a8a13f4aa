#pragma once

#include "assistant/AssistantHost.h"
#include "assistant/FileUtilityRequest.h"
#include "documents/ProposalsAwaitingReview.h"
#include "webbridge/LocalHTMLWebView.h"

#include <QPointer>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <optional>

// The changes the assistant proposes to the user's files and their review in the editor page:
// a proposal is recorded against the user's own text of the file, shown as a diff in that file,
// and ends when it is saved, accepted with the others, undone or replaced. Proposals are kept
// by the application (`AssistantHost`); this class drives them for the file interface's requests
// and the page's Accept All / Reject All. Main thread only.
class ProposalReview
{
public:
    ProposalReview(QPointer<AssistantHost> host, WebViewBinding indexWebView);

    // `setFileContent`: proposes `after` for the known file `path`; false, with the request
    // answered, when no page may reach that file.
    bool propose(const FileUtilityRequest &request, const QString &path, const QString &after, int attempt = 0);
    // `saveFileChanges`: saves the editor text of the current file (the reviewed change).
    void saveCurrentFile(const FileUtilityRequest &request);
    // `applyAllChanges`: accepts and saves every proposal.
    void applyAll(const FileUtilityRequest &request);
    // `undoAllChanges`: gives every file with a proposal its text back.
    void undoAll(const FileUtilityRequest &request);

    // The review of the last proposed change ended (accepted, rejected, or left for another
    // file): its diff is no longer shown.
    void endReview();

    // The completion of an Accept All: tells the user which files could not be saved. It may
    // run after this review has gone.
    static std::function<void(const QStringList &failed)> acceptFailureReporter(QPointer<AssistantHost> host);

private:
    // A proposal taken and not settled yet: it awaits review from the moment it is taken.
    using Taking = ProposalsAwaitingReview::Taking;

    // `shown`: the editor's text of the file; `unread`: the editor shows the file but gave none
    // (it is loaded again and holds no text yet).
    void proposeAgainst(const FileUtilityRequest &request, const QString &path, const QString &after,
                        std::optional<QString> shown, int attempt, Taking taken, bool unread = false);
    bool propose(const FileUtilityRequest &request, const QString &path, const QString &after, int attempt,
                 Taking taken);
    // The user's own text of the file, which the proposal is reviewed against (`shown`: the
    // editor's, read for it); none, with the request refused, when it cannot be read.
    std::optional<QString> ownTextOf(const FileUtilityRequest &request, const QString &path,
                                     const std::optional<QString> &shown);
    // Shows the proposal against `ownText` in the file it is for, opening it.
    void showAgainst(const FileUtilityRequest &request, const QString &path, const QString &after,
                     const QString &ownText, std::optional<QString> shown, int attempt, Taking taken, bool unread);
    // Records the proposal; `taken` is let go once the record is in place.
    void record(const QString &path, const QString &before, const QString &after, Taking taken);
    void hideDiffEditorsAfterSave();

    QPointer<AssistantHost> m_host;
    WebViewBinding m_indexWebView;
    std::shared_ptr<int> m_reviewGeneration = std::make_shared<int>(0);
};
