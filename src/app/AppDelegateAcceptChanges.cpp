// Accepting a proposed change of a file: the editor text (which shows the proposal) is saved
// to the file.

#include "app/AppDelegate.h"
#include "platform/ConsoleLog.h"
#include "documents/FileModificationTracker.h"
#include "documents/DiagramDocumentPath.h"
#include "documents/DocumentFileReader.h"
#include "documents/FileDiskState.h"
#include "documents/FileOperationsManager.h"
#include "documents/KnownFiles.h"
#include "documents/MSDDocument.h"
#include "documents/OverwritePrompt.h"
#include "documents/PendingProposalStore.h"
#include "documents/ProposalsAwaitingReview.h"
#include "documents/RecoveryFileManager.h"
#include "documents/TextFileForm.h"
#include "platform/OutsideText.h"
#include "platform/PageLiteral.h"
#include "platform/WebViewJavaScriptHelper.h"
#include "webbridge/EditorKeyLedger.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QFileInfo>

namespace {

// Saves the editor text to `path`; `done` runs with the outcome, or not at all without an
// editor page.
bool saveEditorTextFor(AppDelegate *delegate, const QString &path, std::function<void(bool)> done)
{
    delegate->fileModificationTracker()->markModificationApplied(path);
    delegate->setFileModificationHistory(delegate->fileModificationTracker()->fileModificationHistory());
    FileOperationsManager *files = delegate->fileOperationsManager();
    if (!files->sidebarWebView)
        return false;
    if (files->fileModificationTracker)
        files->fileModificationTracker->markModificationApplied(path);
    QPointer<AppDelegate> self(delegate);
    // Only this file's text: none when the editor holds another document by the time it answers.
    files->readEditorTextOf(path, [self, path, done](std::optional<QString> text) {
        if (!self)
            return done(false);
        self->fileOperationsManager()->writeContentToFile(text, path, [self, path, done](bool ok) {
            // Keys typed while it asked or wrote stay unsaved.
            if (ok && self && self->fileOperationsManager()->editorHoldsOnlyWrittenText(path))
                self->markFileUnmodified(path);
            done(ok && self);
        });
    });
    return true;
}

} // namespace

void AppDelegate::applyAllModifications(const QString &path, std::function<void(bool)> done)
{
    QPointer<AppDelegate> self(this);
    const bool started = saveEditorTextFor(this, path, [self, path, done](bool ok) {
        if (self) {
            if (ok) {
                consoleLog(QStringLiteral("📝 FILE_TRACKING: applyAllModifications called - saved current file"));
                self->fileModificationTracker()->clearUpdatedContent(path);
            } else {
                consoleLog(QStringLiteral("❌ FILE_TRACKING: applyAllModifications called - failed to save current file"));
            }
        }
        if (done)
            done(ok);
    });
    if (!started) {
        consoleLog(QStringLiteral("❌ FILE_TRACKING: applyAllModifications called - failed to save current file"));
        // A caller waiting for the outcome learns of the failure instead of waiting forever.
        if (done)
            done(false);
    }
}

void AppDelegate::applyAllModificationsForAcceptAll(const QString &path, std::function<void(bool, const QString &)> done)
{
    const bool started = saveEditorTextFor(this, path, [path, done](bool ok) {
        if (done)
            done(ok, path);
    });
    if (!started) {
        consoleLog(QStringLiteral("❌ Failed to save file after Accept All: ") + path);
        if (done)
            done(false, path);
    }
}

// ---------------------------------------------------------------------------------------------
// Pending proposals: each one touches only its own file.

void AppDelegate::restorePendingProposals()
{
    const QHash<QString, PendingProposalStore::Entry> stored = PendingProposalStore::load();
    if (stored.isEmpty())
        return;
    FileModificationTracker::History history = FileModificationTracker::sharedModificationHistory();
    QStringList restored;
    // The store is outside input like any file: an entry may name any file of the user's. Only
    // a diagram document the application knows is reviewed (and written by an Accept).
    // A file known only through its recovery copy gets a row at start (see
    // restoreRecoveryFiles): it counts as known already.
    QStringList listed = m_recentFiles;
    for (const QString &path : RecoveryFileManager::recoveryFileMap().keys())
        if (RecoveryFileManager::hasRecoveryCopy(path))
            listed << path;
    const KnownFiles known(listed, allVirtualFolderFilePaths(), currentFilePath());
    for (auto it = stored.constBegin(); it != stored.constEnd(); ++it) {
        if (!namesDiagramDocument(it.key()) || !known.contains(it.key())) {
            consoleLog(QStringLiteral("⚠️ Dropped a stored proposal for a file that is not a known diagram document: ")
                       + it.key());
            continue;
        }
        auto record = std::make_shared<FileModificationTracker::FileModification>();
        record->filePath = it.key();
        record->fileName = QFileInfo(it.key()).fileName();
        record->before = it->before;
        record->after = it->reviewed;
        record->timestamp = QDateTime::currentMSecsSinceEpoch() / 1000.0;
        // The user's own text was the file's saved text when the review was kept when its bytes
        // are the bytes of the review's base (as UTF-8, or in the form the file is read in now).
        if (it->base && !it->base->sha256.isEmpty()) {
            const auto hashOf = [](const QByteArray &bytes) { return QCryptographicHash::hash(bytes, QCryptographicHash::Sha256); };
            record->beforeSavedAtBase = hashOf(it->before.toUtf8()) == it->base->sha256
                                        || hashOf(KnownTextForms::encodeFor(it.key(), it->before)) == it->base->sha256;
        }
        history.insert(it.key(), record);
        restored << it.key();
        // What the review was based on, as a recovery copy keeps it: an Accept asks before it
        // writes over a change made since by another program, or creates a file deleted since
        // (the review of a file no longer on disk comes back like its unsaved text).
        if (!KnownDiskStates::recorded(it.key())) {
            if (it->base)
                KnownDiskStates::record(it.key(), *it->base);
            else if (!QFileInfo::exists(it.key()) && !QFileInfo(it.key()).isSymLink())
                // Kept without its base (by an earlier version) and gone since: whatever is
                // there when it is accepted was not there when it was made.
                KnownDiskStates::record(it.key(), FileDiskState{});
        }
    }
    m_fileModificationTracker->setFileModificationHistory(history);
    for (const QString &path : std::as_const(restored)) {
        m_fileModificationTracker->markFileModified(path);
        consoleLog(QStringLiteral("📝 Proposal under review restored for ") + path);
    }
}

QStringList AppDelegate::pendingProposalPaths() const
{
    return ProposalsAwaitingReview::recordedPaths();
}

std::optional<QString> AppDelegate::usersOwnText(const QString &path) const
{
    const FileModificationTracker::FileModificationRef pending = lookupFileModification(path);
    if (pending && !pending->applied)
        return pending->before;
    return m_currentFile->unsavedTextOf(path);
}

void AppDelegate::recordProposal(const QString &path, const QString &before, const QString &after)
{
    // A newer proposal is the one under review from then on, everywhere: what the older review
    // showed, keys typed into it included, is no longer the text the file shows.
    const FileModificationTracker::FileModificationRef pending = lookupFileModification(path);
    const std::optional<QString> reviewed = m_currentFile->reviewedText(path);
    if (pending && !pending->applied && reviewed && *reviewed != pending->after && *reviewed != after)
        showNotice(QStringLiteral("A newer proposed change of “") + QFileInfo(path).fileName()
                   + QStringLiteral("” replaced the one under review; the keys typed into that review were dropped."));
    // The file's latest text is the proposal now (the user's own is its before text).
    m_currentFile->rememberLatestText(path, after);
    m_fileModificationTracker->storeUpdatedContent(after, path, false);
    m_fileModificationTracker->recordModification(path, QFileInfo(path).fileName(), before, after);
    markFileModified(path);
    consoleLog(QStringLiteral("📝 Under review: the proposed change of ") + QFileInfo(path).fileName());
}

bool AppDelegate::rejectProposal(const QString &path, const std::optional<QString> &shownByPage)
{
    const FileModificationTracker::FileModificationRef pending = lookupFileModification(path);
    if (!pending || pending->applied)
        return false;
    FileModificationTracker::History history = FileModificationTracker::sharedModificationHistory();
    history.remove(path);
    m_fileModificationTracker->setFileModificationHistory(history);

    const QString before = pending->before;
    // Unsaved unless it is the text last read from or written to disk, or, for a review
    // restored at start, the text saved when the review was kept (the disk may have been
    // changed by another program since; that is not the user's typing).
    // A file no longer on disk (deleted or moved while the application was closed, or during
    // the review) holds the text nowhere: it comes back as unsaved text, marked and kept.
    const DocumentFileReader::Result disk = DocumentFileReader::read(path);
    const std::optional<QString> original = FileModificationTracker::getStoredContents(path).original;
    const QFileInfo onDisk(path);
    const bool gone = !onDisk.exists() && !onDisk.isSymLink();
    const bool unsaved = gone
                         || ((!disk.ok || disk.text != before) && !(original && *original == before)
                             && !pending->beforeSavedAtBase);
    QString restored = before;
    if (!unsaved) {
        if (disk.ok && disk.text != before) {
            // Nothing of the user's was unsaved, and another program changed the file during
            // the review: what comes back is the file as it is now, never a stale text shown
            // as saved.
            restored = disk.text;
            if (disk.diskState)
                KnownDiskStates::record(path, *disk.diskState);
            m_fileModificationTracker->storeOriginalContent(disk.text, path);
            showNotice(QStringLiteral("“") + QFileInfo(path).fileName()
                       + QStringLiteral("” changed on disk during the review; its text on disk is shown."));
        }
    }
    keepRejectedText(path, restored, unsaved);
    if (currentFilePath() == path) {
        if (MSDDocument *document = currentDocument())
            document->setContent(restored);
        // The editor page's own Reject put the text back itself, before the keys that followed
        // the click: nothing goes over them. Otherwise the text goes in behind the keys handed
        // to the page before (typed into the review: their edits come in first), the keys after
        // it wait until it is in place, and then it is the file's latest text again.
        if (!shownByPage || *shownByPage != restored) {
            const CurrentFileKeeper::Document shown = m_currentFile->shownDocument();
            QPointer<AppDelegate> self(this);
            m_editorKeys->putInEditor(
                (unsaved ? QStringLiteral("window.setEditorContentWithoutChangeTracking(")
                         : QStringLiteral("window.setEditorContentForRegularFile("))
                    + jsonLiteral(restored) + QLatin1Char(')'),
                [self, path, restored, unsaved, shown](const ScriptResult &result) {
                    if (!self || !result.ok || !self->m_currentFile->isShown(shown))
                        return;
                    if (const FileModificationTracker::FileModificationRef newer = self->lookupFileModification(path);
                        newer && !newer->applied)
                        return; // a newer proposal is under review: its text is shown
                    self->keepRejectedText(path, restored, unsaved);
                });
        }
    }
    consoleLog(QStringLiteral("↩️ Rejected the proposed change of ") + QFileInfo(path).fileName());
    return true;
}

void AppDelegate::keepRejectedText(const QString &path, const QString &restored, bool unsaved)
{
    if (unsaved) {
        // The user's own unsaved text comes back as unsaved text, with its recovery copy.
        m_currentFile->rememberLatestText(path, restored);
        m_fileModificationTracker->storeUpdatedContent(restored, path, false);
        // Through the road that tells a copy that could not be written (and a quit asks then).
        m_currentFile->keepTextForRecovery(path, restored);
        markFileModified(path);
        return;
    }
    m_currentFile->forgetLatestText(path);
    m_fileModificationTracker->clearUpdatedContent(path);
    m_fileModificationTracker->clearRecoveryContent(path);
    RecoveryFileManager::deleteRecoveryFile(path);
    markFileUnmodified(path);
}

bool AppDelegate::acceptProposal(const QString &path, const QString &accepted, std::function<void(bool)> done)
{
    const FileModificationTracker::FileModificationRef pending = lookupFileModification(path);
    if (!pending || pending->applied)
        return false;
    // The review is over: the accepted text is the file's own text, unsaved until written.
    m_fileModificationTracker->markModificationApplied(path);
    setFileModificationHistory(m_fileModificationTracker->fileModificationHistory());
    // The save's end settles this proposal only: a newer one made while it asks or writes is
    // the user's to review, its file marked.
    const ProposalsAwaitingReview::SaveStart start(path);
    m_currentFile->rememberLatestText(path, accepted);
    m_fileModificationTracker->storeUpdatedContent(accepted, path, false);
    // Until the save succeeds the accepted text lives in the recovery copy; one that cannot be
    // written is told, and a quit asks about it.
    m_currentFile->keepTextForRecovery(path, accepted);
    markFileModified(path);
    if (currentFilePath() == path)
        if (MSDDocument *document = currentDocument())
            document->setContent(accepted);

    QPointer<AppDelegate> self(this);
    const auto saved = [self, path, accepted, done, start](bool ok) {
        if (ok && self) {
            self->m_fileModificationTracker->storeOriginalContent(accepted, path);
            // Keys typed into the accepted text while the save asked or wrote stay unsaved.
            if (start.settlesFile() && self->m_currentFile->holdsOnlyWrittenText(path)) {
                self->m_currentFile->forgetLatestText(path);
                self->m_fileModificationTracker->clearUpdatedContent(path);
                self->markFileUnmodified(path);
            }
            consoleLog(QStringLiteral("✅ File saved after Accept All: ") + path);
        } else {
            consoleLog(QStringLiteral("❌ Failed to save file after Accept All: ") + path);
        }
        if (done)
            done(ok && self);
    };
    const QFileInfo onDisk(path);
    if (!onDisk.exists() && !onDisk.isSymLink() && KnownDiskStates::recorded(path)) {
        // Moved or deleted during the review: writing would make it again, so the user is asked
        // as for a file changed on disk. Cancel keeps the accepted text unsaved.
        OverwritePrompt::ask(path,
                             QStringLiteral("“") + OutsideText::oneLine(onDisk.fileName())
                                 + QStringLiteral("” is no longer on disk (moved or deleted); accepting the change "
                                                  "would create it again."),
                             [self, path, accepted, saved](bool create) {
                                 if (create && self)
                                     self->m_fileOperationsManager->writeContentToFile(accepted, path, saved);
                                 else
                                     saved(false);
                             });
        return true;
    }
    m_fileOperationsManager->writeContentToFile(accepted, path, saved);
    return true;
}

void AppDelegate::acceptAllProposals(std::function<void(const QStringList &)> done)
{
    const QStringList paths = pendingProposalPaths();
    struct Progress
    {
        int waiting = 0;
        QStringList failed;
        std::function<void(const QStringList &)> done;
    };
    auto progress = std::make_shared<Progress>();
    progress->waiting = int(paths.size());
    progress->done = std::move(done);
    const auto finishOne = [progress](const QString &path, bool ok) {
        if (!ok)
            progress->failed << path;
        if (--progress->waiting == 0 && progress->done)
            progress->done(progress->failed);
    };
    if (paths.isEmpty()) {
        if (progress->done)
            progress->done({});
        return;
    }
    QPointer<AppDelegate> self(this);
    for (const QString &path : paths) {
        const FileModificationTracker::FileModificationRef pending = lookupFileModification(path);
        // What the review shows, keys typed into it included, also of a file no longer shown.
        const QString proposed = m_currentFile->reviewedText(path).value_or(pending ? pending->after : QString());
        // The proposal clicked is accepted, or none: settled by an Accept clicked before this one
        // (whose save tells its own outcome), rejected or replaced by a newer one meanwhile, it
        // is not this click's to accept, nor a save of it that failed.
        const auto accept = [self, path, pending, finishOne](const QString &accepted) {
            if (self && (self->lookupFileModification(path) != pending || pending->applied))
                return finishOne(path, true);
            if (!self || !self->acceptProposal(path, accepted, [path, finishOne](bool ok) { finishOne(path, ok); }))
                finishOne(path, false);
        };
        WebView *editor = m_fileOperationsManager->sidebarWebView;
        if (currentFilePath() != path || !editor) {
            accept(proposed);
            continue;
        }
        // The current file: what the review shows, edits made in it included, is accepted.
        m_editorKeys->putInEditor(
            QStringLiteral("if (typeof window.acceptAllChanges === 'function') { window.acceptAllChanges(); }"));
        m_fileOperationsManager->readEditorTextOf(path, [self, path, proposed, accept](std::optional<QString> text) {
            // Another file shown by now: what its review showed when it was left is accepted.
            if (text && self && self->currentFilePath() == path)
                accept(*text);
            else
                accept(self ? self->m_currentFile->reviewedText(path).value_or(proposed) : proposed);
        });
    }
}
