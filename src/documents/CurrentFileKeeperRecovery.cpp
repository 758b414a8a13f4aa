#include "documents/CurrentFileKeeper.h"

#include "documents/DocumentFileReader.h"
#include "documents/FileDiskState.h"
#include "documents/FileModificationTracker.h"
#include "documents/PendingProposalStore.h"
#include "documents/RecoveryFileManager.h"
#include "documents/RecoverySchedule.h"
#include "documents/TextFileForm.h"
#include "platform/ConsoleLog.h"

#include <QCryptographicHash>
#include <QFileInfo>
#include <QPointer>

// Recovery copies: written while editing, when a document is left and on quit, and what the end
// of a save or a Save As leaves of them.

// ---------------------------------------------------------------------------------------------
// Recovery copies

void CurrentFileKeeper::writeRecoveryCopyNow()
{
    m_recovery->cancelQuietDelay();
    if (!m_currentFilePath) {
        keepUntitledForRecovery();
        return;
    }
    const QString path = *m_currentFilePath;
    if (!FileModificationTracker::sharedModifiedFiles().contains(path))
        return;
    const std::optional<QString> text = latestEditorText(path);
    if (!text)
        return; // its copy on disk is the latest unsaved text
    keepTextForRecovery(path, *text);
}

void CurrentFileKeeper::keepUntitledForRecovery()
{
    // Under review the copy keeps the user's own text, and the store the proposal with the keys
    // typed into it.
    std::optional<QString> own = m_untitledText;
    if (m_untitledReview) {
        PendingProposalStore::Entry entry = *m_untitledReview;
        entry.reviewed = m_untitledText.value_or(entry.proposed);
        PendingProposalStore::keepUntitled(entry);
        own = entry.before;
    }
    if (!own)
        return;
    if (own->isEmpty()) {
        RecoveryFileManager::deleteUntitledCopy();
        return;
    }
    writeUntitledCopy(*own);
}

bool CurrentFileKeeper::writeUntitledCopy(const QString &text)
{
    QString error;
    if (RecoveryFileManager::saveUntitledCopy(text, &error)) {
        m_unkeptCopies.settled(QString());
        return true;
    }
    if (m_unkeptCopies.failed(QString(), error))
        reportFailure(DocumentFileReader::textSizeProblem(text)
                          ? QStringLiteral("The untitled document's text can be neither saved nor kept in a recovery copy: ")
                                + error + QStringLiteral(". It would be lost in a crash or a quit; make it smaller to keep it.")
                          : QStringLiteral("The untitled document's recovery copy could not be written: ") + error
                                + QStringLiteral(". Its text would be lost in a crash or a quit; save it to keep it."));
    return false;
}

void CurrentFileKeeper::reviewStoreFailed(const QString &reason)
{
    if (reason == m_reviewStoreFailureTold)
        return;
    m_reviewStoreFailureTold = reason;
    QStringList names;
    for (const QString &key : PendingProposalStore::unwrittenKeys())
        names << (key == PendingProposalStore::untitledKey ? QStringLiteral("the untitled document") : quotedName(key));
    // A newer reason replaces the notice of the older one.
    if (!m_reviewStoreFailureNotice.isEmpty())
        m_host->withdrawNotice(m_reviewStoreFailureNotice);
    m_reviewStoreFailureNotice =
        QStringLiteral("The review of ") + (names.isEmpty() ? QStringLiteral("the proposed changes") : names.join(QStringLiteral(", ")))
        + QStringLiteral(" could not be stored for the next start: ") + reason
        + QStringLiteral(". After a crash or a quit it would come back as it was stored before; storing is tried "
                         "again, and quitting asks.");
    reportFailure(m_reviewStoreFailureNotice);
}

bool CurrentFileKeeper::writeCopy(const QString &path, const QString &text)
{
    QString error;
    if (RecoveryFileManager::saveRecoveryVersion(path, text, &error)) {
        m_unkeptCopies.settled(path);
        return true;
    }
    if (m_unkeptCopies.failed(path, error))
        reportFailure(DocumentFileReader::textSizeProblem(text)
                          ? QStringLiteral("The unsaved text of ") + quotedName(path)
                                + QStringLiteral(" can be neither saved nor kept in a recovery copy: ") + error
                                + QStringLiteral(". It would be lost in a crash or a quit; make it smaller to keep it.")
                          : QStringLiteral("The recovery copy of ") + quotedName(path) + QStringLiteral(" could not be written: ")
                                + error
                                + QStringLiteral(". Its unsaved changes would be lost in a crash or a quit; save them to keep them."));
    return false;
}

namespace {

// The proposal under review of a file, if any.
FileModificationTracker::FileModificationRef reviewOf(const QString &path)
{
    FileModificationTracker::FileModificationRef proposal = FileModificationTracker::sharedModificationHistory().value(path);
    return proposal && !proposal->applied ? proposal : FileModificationTracker::FileModificationRef{};
}

// Under review, the user's own text is the saved one: no recovery copy is kept.
bool reviewedOverSavedText(const QString &path, const FileModificationTracker::FileModificationRef &proposal)
{
    return FileModificationTracker::getStoredContents(path).original == proposal->before;
}

} // namespace

bool CurrentFileKeeper::shownDocumentIsUnsaved() const
{
    if (!m_currentFilePath)
        return !(m_untitledReview ? m_untitledReview->before : m_untitledText.value_or(QString())).isEmpty();
    const QString &path = *m_currentFilePath;
    if (const FileModificationTracker::FileModificationRef proposal = reviewOf(path))
        return !reviewedOverSavedText(path, proposal);
    return hasUnsavedText(path) || FileModificationTracker::sharedModifiedFiles().contains(path);
}

bool CurrentFileKeeper::keepTextForRecovery(const QString &path, const QString &text)
{
    const FileModificationTracker::FileModificationRef proposal = reviewOf(path);
    if (!proposal) {
        m_tracker->storeRecoveryContent(text, path);
        return writeCopy(path, text);
    }
    // Under review the editor shows the proposal: that text is kept as the proposal's, and the
    // recovery copy keeps the user's own text, so a crash never passes the one off as the other.
    // (A text equal to the user's own was typed before the proposal came, not in the review.)
    if (text != proposal->before)
        PendingProposalStore::setReviewedText(path, text);
    if (reviewedOverSavedText(path, proposal)) {
        RecoveryFileManager::deleteRecoveryFile(path);
        m_tracker->clearRecoveryContent(path);
        m_unkeptCopies.settled(path);
        return true;
    }
    m_tracker->storeRecoveryContent(proposal->before, path);
    return writeCopy(path, proposal->before);
}

void CurrentFileKeeper::saveRecoveryForCurrentFile(const QString &path)
{
    if (!m_host->hasEditor() || !FileModificationTracker::sharedModifiedFiles().contains(path))
        return;
    QPointer<CurrentFileKeeper> self(this);
    m_host->readEditorText(path, [self, path](std::optional<QString> text) {
        // No editor, or another file shown by now: nothing is written. Nor when the edits were
        // undone back to the saved text meanwhile.
        if (!self || self->m_currentFilePath != path)
            return;
        if (!text) {
            // The page could not be read (its process ended, say): the text held here is kept.
            self->writeRecoveryCopyNow();
            return;
        }
        if (!FileModificationTracker::sharedModifiedFiles().contains(path)
            || FileModificationTracker::getStoredContents(path).original == *text)
            return;
        self->keepTextForRecovery(path, *text);
        consoleLog(QStringLiteral("💾 Cached recovery content for '") + QFileInfo(path).fileName()
                   + QStringLiteral("' (length: ") + QString::number(text->size()) + QStringLiteral(" chars)"));
    });
}

void CurrentFileKeeper::scheduleDebouncedRecoverySave()
{
    if (!m_currentFilePath && m_untitledText) {
        m_recovery->editCame();
    } else if (m_currentFilePath && FileModificationTracker::sharedModifiedFiles().contains(*m_currentFilePath)) {
        consoleLog(QStringLiteral("⏱️ Scheduling debounced recovery save in ")
                   + QString::number(RecoverySchedule::quietDelayMs / 1000) + QStringLiteral("s"));
        m_recovery->editCame();
    } else {
        consoleLog(QStringLiteral("⏭️ Debounced save: Skipping - no current file or file not modified"));
        m_recovery->cancel();
    }
}

void CurrentFileKeeper::notifyEditingActivity()
{
    consoleLog(QStringLiteral("📝 Editing activity detected - scheduling debounced recovery save"));
    scheduleDebouncedRecoverySave();
}

bool CurrentFileKeeper::hasPendingRecoverySave() const
{
    return m_recovery->isPending();
}

void CurrentFileKeeper::cancelDelayedRecoverySave()
{
    m_recovery->cancelQuietDelay();
}

void CurrentFileKeeper::runRecoverySave()
{
    m_recovery->cancel();
    if (m_currentFilePath)
        saveRecoveryForCurrentFile(*m_currentFilePath);
    else
        writeRecoveryCopyNow();
}

void CurrentFileKeeper::fileReturnedToSavedText(const QString &path)
{
    // The text is the saved one again: nothing unsaved is left to recover, so neither the copy
    // nor the stored texts may bring the undone edits back after a crash or a switch.
    consoleLog(QStringLiteral("↩️ ") + QFileInfo(path).fileName() + QStringLiteral(" is back to its saved text"));
    m_latestEditorText.remove(path);
    RecoveryFileManager::deleteRecoveryFile(path);
    m_tracker->clearUpdatedContent(path);
    m_tracker->clearRecoveryContent(path);
    if (m_currentFilePath == path)
        m_recovery->cancel();
    // Restored text was based on what the file held when its copy was written; the saved text
    // it is back to is the file as read now, so a later save or copy is based on that.
    const std::optional<QString> saved = FileModificationTracker::getStoredContents(path).original;
    const DocumentFileReader::Result disk = DocumentFileReader::read(path);
    if (saved && disk.ok && disk.diskState && disk.text == *saved)
        KnownDiskStates::record(path, *disk.diskState);
}

QMap<QString, QString> CurrentFileKeeper::writeRecoveryCopyOnQuit()
{
    if (!m_currentFilePath) {
        // The untitled document's text is kept for the next start.
        writeRecoveryCopyNow();
    } else if (const QString path = *m_currentFilePath; m_tracker->isModified(path)) {
        if (const std::optional<QString> text = latestEditorText(path)) {
            if (keepTextForRecovery(path, *text))
                consoleLog(QStringLiteral("💾 Recovery copy written on quit for ") + QFileInfo(path).fileName());
            else
                consoleLog(QStringLiteral("❌ No recovery copy could be written on quit for ") + QFileInfo(path).fileName());
        } else {
            consoleLog(QStringLiteral("⚠️ No editor text kept for ") + QFileInfo(path).fileName()
                       + QStringLiteral(" - nothing to write on quit"));
        }
    }
    // Documents left earlier whose copy could not be written are tried again; those with nothing
    // unsaved any more are off the list.
    for (const QString &key : m_unkeptCopies.keys()) {
        if (key.isEmpty()) {
            if (!m_untitledText || m_untitledText->isEmpty())
                m_unkeptCopies.settled(key);
            else if (m_currentFilePath)
                keepUntitledForRecovery();
        } else if (!m_tracker->isModified(key)) {
            m_unkeptCopies.settled(key);
        } else if (const std::optional<QString> text = latestEditorText(key); text && key != m_currentFilePath) {
            keepTextForRecovery(key, *text);
        }
    }
    QMap<QString, QString> unkept;
    for (const QString &key : m_unkeptCopies.keys())
        unkept.insert(key, m_unkeptCopies.reason(key));
    // A review (or its end: an Accept, a Reject) the store does not hold yet is tried again; what
    // still fails would come back otherwise at the next start.
    if (!PendingProposalStore::retry()) {
        const QString why = QStringLiteral("its review could not be stored (")
                            + PendingProposalStore::unwrittenReason().value_or(QString()) + QLatin1Char(')');
        for (const QString &key : PendingProposalStore::unwrittenKeys()) {
            const QString document = key == PendingProposalStore::untitledKey ? QString() : key;
            const auto known = unkept.constFind(document);
            unkept.insert(document, known == unkept.constEnd() ? why : *known + QStringLiteral("; ") + why);
        }
    }
    return unkept;
}

std::optional<QString> CurrentFileKeeper::currentFileSaved(bool success)
{
    if (!m_currentFilePath)
        return std::nullopt;
    if (!success) {
        // The file stays modified and its recovery copy holds the latest text.
        writeRecoveryCopyNow();
        return std::nullopt;
    }
    const QString path = *m_currentFilePath;
    if (settleSavedFile(path))
        m_recovery->cancelQuietDelay();
    return path;
}

void CurrentFileKeeper::fileLeftWasSaved(const QString &path, bool success)
{
    if (m_currentFilePath == path) {
        currentFileSaved(success);
        return;
    }
    // On failure its recovery copy, written when it was left, still holds the text.
    if (!success)
        return;
    settleSavedFile(path);
}

bool CurrentFileKeeper::holdsOnlyWrittenText(const QString &path) const
{
    std::optional<QString> held;
    if (const FileModificationTracker::FileModificationRef proposal =
            FileModificationTracker::sharedModificationHistory().value(path);
        proposal && !proposal->applied)
        held = proposal->before;
    else if (FileModificationTracker::sharedModifiedFiles().contains(path))
        held = latestEditorText(path);
    if (!held)
        return true;
    // What was written, as the write recorded it: its bytes, in the file's own form.
    const std::optional<FileDiskState> written = KnownDiskStates::recorded(path);
    return written
           && written->sha256
                  == QCryptographicHash::hash(KnownTextForms::encodeFor(path, *held), QCryptographicHash::Sha256);
}

bool CurrentFileKeeper::settleSavedFile(const QString &path)
{
    if (!holdsOnlyWrittenText(path)) {
        // Typed into while the save asked or wrote: the file keeps its mark, and its copy holds
        // what was typed.
        consoleLog(QStringLiteral("📝 ") + QFileInfo(path).fileName()
                   + QStringLiteral(" was saved, and the editor holds text typed since: it stays unsaved"));
        if (const std::optional<QString> latest = latestEditorText(path))
            keepTextForRecovery(path, *latest);
        return false;
    }
    // A proposal still in review keeps the file marked: the editor shows text that is not the
    // saved one.
    const FileModificationTracker::FileModificationRef proposal =
        FileModificationTracker::sharedModificationHistory().value(path);
    if (!proposal || proposal->applied)
        markFileUnmodified(path);
    m_unkeptCopies.settled(path);
    m_tracker->clearRecoveryContent(path);
    return true;
}

std::optional<QString> CurrentFileKeeper::currentFileSavedAs(const Document &begunFor, const std::optional<SavedAs> &saved)
{
    const bool shown = isShown(begunFor);
    if (!saved) {
        // A document left meanwhile kept its text when it was left.
        if (shown && isCurrentDocumentModified())
            writeRecoveryCopyNow();
        return std::nullopt;
    }
    const QString newPath = saved->path;
    // The document now lives at the new path: an edit of its sessions that comes in late is the
    // new file's, never the old file's (nor the untitled document's) again.
    m_editorSessions.documentMoved(begunFor.path, newPath, shown ? m_editorSessions.current() : begunFor.session);
    // A review under way goes on as the new file's: what was written is the user's own text.
    std::optional<PendingProposalStore::Entry> review;
    if (begunFor.path) {
        const FileModificationTracker::FileModificationRef proposal =
            FileModificationTracker::sharedModificationHistory().value(*begunFor.path);
        if (proposal && !proposal->applied)
            review = PendingProposalStore::Entry{proposal->before, proposal->after,
                                                 saved->reviewed.value_or(reviewedText(*begunFor.path).value_or(proposal->after)),
                                                 std::nullopt};
    } else if (m_untitledReview) {
        review = *m_untitledReview;
        review->reviewed = saved->reviewed.value_or(m_untitledText.value_or(review->proposed));
    }

    if (begunFor.path && *begunFor.path != newPath) {
        // The unsaved text went to the new file; the old file keeps what is on its disk, and no
        // review of it is left behind to write it later.
        const QString old = *begunFor.path;
        forgetProposal(old);
        markFileUnmodified(old);
        m_latestEditorText.remove(old);
        RecoveryFileManager::deleteRecoveryFile(old);
        m_unkeptCopies.settled(old);
        clearContentStorage(old);
    } else if (!begunFor.path && (shown || m_untitledText == saved->written || review)) {
        // The untitled document's text is the new file's (unless it was typed anew meanwhile).
        RecoveryFileManager::deleteUntitledCopy();
        m_unkeptCopies.settled(QString());
        m_untitledReview.reset();
        PendingProposalStore::keepUntitled(std::nullopt);
        m_untitledText.reset();
        emit untitledTextChanged();
    }
    m_latestEditorText.remove(newPath);
    if (begunFor.path != newPath) {
        // The file written over starts clean: no old review or old unsaved text comes back.
        forgetProposal(newPath);
        RecoveryFileManager::deleteRecoveryFile(newPath);
    }
    m_unkeptCopies.settled(newPath);
    m_tracker->clearRecoveryContent(newPath);
    if (review && review->reviewed != saved->written) {
        // Still marked: the editor shows the proposal, not the saved text.
        m_tracker->recordModification(newPath, QFileInfo(newPath).fileName(), saved->written, review->reviewed);
        m_tracker->storeUpdatedContent(review->reviewed, newPath, false);
        m_latestEditorText.insert(newPath, review->reviewed);
        markFileModified(newPath);
    } else {
        markFileUnmodified(newPath);
    }
    if (shown) {
        if (MSDDocument *previous = m_currentDocument)
            previous->deleteLater();
        setCurrentDocument(nullptr);
        setCurrentFilePath(newPath);
        m_recovery->cancelQuietDelay();
    } else {
        consoleLog(QStringLiteral("💾 Saved as ") + QFileInfo(newPath).fileName()
                   + QStringLiteral(" after another document was shown; that document stays current"));
    }
    return newPath;
}

void CurrentFileKeeper::forgetProposal(const QString &path)
{
    // Dropped from the proposals kept on disk too (the tracker keeps those in step).
    FileModificationTracker::History history = FileModificationTracker::sharedModificationHistory();
    if (history.remove(path) > 0)
        m_tracker->setFileModificationHistory(history);
}
