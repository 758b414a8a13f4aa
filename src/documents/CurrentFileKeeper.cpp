#include "documents/CurrentFileKeeper.h"

#include "documents/ChosenFiles.h"
#include "documents/DiskChangeFollower.h"
#include "documents/DocumentFileReader.h"
#include "documents/FileModificationTracker.h"
#include "documents/FilePathResolver.h"
#include "documents/MSDDocument.h"
#include "documents/OverwritePrompt.h"
#include "documents/PendingProposalStore.h"
#include "documents/RecoveryFileManager.h"
#include "documents/RecoverySchedule.h"
#include "documents/SavePanelHelper.h"
#include "documents/TextFileForm.h"
#include "platform/ConsoleLog.h"
#include "platform/NotificationCenter.h"
#include "platform/Preferences.h"

#include <QDir>
#include <QFileInfo>
#include <functional>
#include <utility>

namespace {

using EditorText = CurrentFileHost::EditorText;

QString changedOnDiskNotice(const QString &quoted)
{
    return quoted
           + QStringLiteral(" changed on disk after its unsaved changes were made. The unsaved changes are shown; saving "
                            "asks before it replaces the version on disk.");
}

// The unsaved text a file's recovery copy keeps: taken when the file is marked modified or gone
// (`trusted`) or older than the copy, and only when it differs from the disk's text (read only
// when there is a copy to compare).
std::optional<QString> recoveryCopyText(const QString &path, bool trusted, const std::function<QString()> &diskText)
{
    const std::optional<QString> copy = RecoveryFileManager::getRecoveryFileURL(path);
    if (!copy || !(trusted || RecoveryFileManager::isRecoveryNewer(*copy, path)))
        return std::nullopt;
    const std::optional<QString> recovered = RecoveryFileManager::readRecoveryText(path);
    if (!recovered || *recovered == diskText())
        return std::nullopt;
    return recovered;
}

} // namespace

CurrentFileKeeper::CurrentFileKeeper(const QString &pathKey, FileModificationTracker *tracker, CurrentFileHost *host,
                                     QObject *parent)
    : QObject(parent),
      m_pathKey(pathKey),
      m_tracker(tracker),
      m_host(host),
      m_recovery(new RecoverySchedule(this)),
      m_diskChanges(new DiskChangeFollower(this, tracker, host))
{
    connect(m_recovery, &RecoverySchedule::due, this, &CurrentFileKeeper::runRecoverySave);
    connect(m_tracker, &FileModificationTracker::returnedToOriginal, this, &CurrentFileKeeper::fileReturnedToSavedText);
    NotificationCenter &center = NotificationCenter::defaultCenter();
    center.observe(PendingProposalStore::unstoredNotification, this,
                   [this](const QVariant &, const QVariantMap &info) {
                       reviewStoreFailed(info.value(QStringLiteral("reason")).toString());
                   });
    // Once the store is written, the failure said no longer holds: it goes, shown or waiting.
    center.observe(PendingProposalStore::storedNotification, this, [this](const QVariant &, const QVariantMap &) {
        m_reviewStoreFailureTold.clear();
        if (!m_reviewStoreFailureNotice.isEmpty())
            m_host->withdrawNotice(std::exchange(m_reviewStoreFailureNotice, QString()));
    });
    m_dialogWatch.setInterval(200);
    connect(&m_dialogWatch, &QTimer::timeout, this, &CurrentFileKeeper::openFilesWaitingForDialog);
}

CurrentFileKeeper::~CurrentFileKeeper() = default;

// ---------------------------------------------------------------------------------------------
// The current file and its persistence

void CurrentFileKeeper::setCurrentFilePath(const std::optional<QString> &path)
{
    const bool changed = path != m_currentFilePath;
    // What the window said of the bytes of the file left (read in another form than clean
    // UTF-8) is about that file only: it goes once another document is shown. Shown again,
    // the file says it again.
    if (changed && m_currentFilePath)
        if (const std::optional<TextFileForm> form = KnownTextForms::recorded(*m_currentFilePath))
            if (const std::optional<QString> notice = form->readingNotice(QFileInfo(*m_currentFilePath).fileName()))
                m_host->withdrawNotice(*notice);
    m_currentFilePath = path;
    saveCurrentFilePath();
    if (changed) {
        // A recovery save scheduled for the previous file must never run.
        m_recovery->cancel();
        m_diskChanges->follow(path);
        emit currentFilePathChanged();
    }
}

void CurrentFileKeeper::saveCurrentFilePath()
{
    Preferences &prefs = Preferences::standard();
    if (m_currentFilePath)
        prefs.setValue(m_pathKey, *m_currentFilePath);
    else
        prefs.remove(m_pathKey);
}

std::optional<QString> CurrentFileKeeper::loadCurrentFilePath()
{
    const QString stored = Preferences::standard().stringValue(m_pathKey);
    std::optional<QString> path = stored.isEmpty() ? std::nullopt : std::optional<QString>(stored);
    if (path && untitledTextWasKept()) {
        // The untitled document's text the last session kept is shown, not left out of reach
        // behind the file: that file is a row away, and opening it asks about the text first.
        consoleLog(QStringLiteral("📂 The untitled document's kept text is shown at the start instead of ") + *path);
        path.reset();
    }
    setCurrentFilePath(path);
    consoleLog(QStringLiteral("📂 loadCurrentFilePath: Loaded current file path: ")
               + path.value_or(QStringLiteral("nil")));
    if (path && ChosenFiles::reasonToAsk(*path)) {
        // It now leads to another file than the one chosen there: not shown unasked. The start
        // shows the untitled document, and the opening asks once the window is there.
        setCurrentFilePath(std::nullopt);
        QTimer::singleShot(0, this, [self = QPointer<CurrentFileKeeper>(this), asked = *path]() {
            if (self)
                self->openHandedOverFile(asked);
        });
        return std::nullopt;
    }
    return path;
}

// ---------------------------------------------------------------------------------------------
// Opening and switching

bool CurrentFileKeeper::openDocumentAtPath(const QString &path)
{
    const QString absolute = QDir::cleanPath(QFileInfo(path).absoluteFilePath());
    if (m_currentFilePath == absolute) {
        m_host->listInSidebar(absolute);
        m_host->selectInSidebar(absolute);
        return true;
    }
    // A row that now leads to another file than the one chosen there (another program made it a
    // link elsewhere) opens only once the user has agreed to open what it leads to, asked as a
    // save through it is. Until then nothing changes.
    if (const std::optional<QString> reason = ChosenFiles::reasonToAsk(absolute)) {
        const std::optional<FileIdentity> there = FileIdentity::of(absolute);
        if (!m_openingAgreed || m_openingAgreed->first != absolute || m_openingAgreed->second != there) {
            askBeforeOpening(absolute, *reason);
            return false;
        }
    }
    // Keys typed into the document shown are its own: their edits come in before it is left.
    const bool keysIn = settleEditorKeys();
    if (!keysIn)
        consoleLog(QStringLiteral("⚠️ Opening ") + absolute + QStringLiteral(" with keys of the document left still on their way"));
    if (m_currentFilePath == absolute) {
        m_host->listInSidebar(absolute);
        m_host->selectInSidebar(absolute);
        return true;
    }

    DocumentFileReader::Result read = DocumentFileReader::read(absolute);
    bool fileIsGone = false;
    if (!read.ok) {
        // A file that no longer exists but left unsaved text behind opens with that text, so it
        // can be saved again; anything else that cannot be read is refused.
        fileIsGone = !QFileInfo(absolute).exists() && !QFileInfo(absolute).isSymLink() && hasUnsavedText(absolute);
        if (!fileIsGone) {
            reportFailure(DocumentFileReader::describeFailure(absolute, read.reason));
            return false;
        }
        read = DocumentFileReader::Result{true, QString(), false, QString(), std::nullopt, {}};
    }

    // The untitled document's text is never left unasked: the file opens once the user has
    // answered (at once when the answer is given at once).
    // (Keys still on their way into the untitled document are text of it too.)
    if (!m_untitledLetGo && (holdsUntitledText() || (!keysIn && !m_currentFilePath))) {
        askBeforeLeavingUntitled(absolute);
        return m_currentFilePath == absolute;
    }
    // The document being left keeps its latest text; the untitled text the user let go goes.
    if (m_untitledLetGo && !m_currentFilePath)
        dropUntitledText();
    else
        writeRecoveryCopyNow();

    EditorText shown{EditorText::Kind::diskText, 0, absolute, read.text, read.text};
    bool changedOnDiskSince = false;
    const bool marked = FileModificationTracker::sharedModifiedFiles().contains(absolute);
    const std::optional<QString> latest = marked ? latestEditorText(absolute) : std::nullopt;
    const FileModificationTracker::FileModificationRef proposal =
        FileModificationTracker::sharedModificationHistory().value(absolute);
    if (proposal && !proposal->applied) {
        // A proposal still in review is shown again against the user's own text; edits made in
        // the review are kept.
        shown.kind = EditorText::Kind::proposal;
        shown.text = reviewedText(absolute).value_or(proposal->after);
        shown.reviewedAgainst = proposal->before;
    } else if (latest) {
        shown.kind = EditorText::Kind::unsavedText;
        shown.text = *latest;
    } else if (const std::optional<QString> recovered = recoveryCopyText(absolute, marked || fileIsGone, [&read]() { return read.text; })) {
        shown.kind = EditorText::Kind::unsavedText;
        shown.text = *recovered;
    }

    if (shown.kind == EditorText::Kind::unsavedText && !fileIsGone)
        shown.savedText = read.text;
    // The pages first: nothing typed is attributed to the new file before its text is shown.
    shown.session = beginEditorSession(absolute);
    if (m_host->hasEditor()) {
        m_pendingEditorLoadSent = false;
        if (m_host->isEditorPageLoaded()) {
            m_pendingEditorLoad.reset();
            m_pendingEditorLoadFollowed = false;
            showInEditor(shown);
        } else if (followsTextLoadedAgain() || (!m_pendingEditorLoad && m_host->editorKeys().textHanded)) {
            // A page loading that has been handed its text already takes this one behind it:
            // the keys typed from now on are held for this text, not handed into that one.
            showInEditor(shown);
        } else {
            // The page's functions do not exist before it has loaded: the text waits for it.
            m_pendingEditorLoad = shown;
        }
    }
    m_host->showInDiagram(shown.text);

    auto *document = new MSDDocument(this);
    document->setModifiedMarker(documentModifiedMarker());
    m_host->attachDocument(document);
    document->setFilePath(absolute);
    document->setContent(shown.text);
    if (MSDDocument *previous = m_currentDocument)
        previous->deleteLater();
    setCurrentDocument(document);

    const bool unsaved = shown.kind == EditorText::Kind::unsavedText;
    // What a later save compares the disk with: the state the unsaved text was based on, else
    // what was just read.
    if (unsaved && !fileIsGone)
        changedOnDiskSince = unsavedTextBaseChanged(absolute, read.diskState);
    else if (read.diskState && shown.kind == EditorText::Kind::proposal)
        KnownDiskStates::recordUnlessKnown(absolute, *read.diskState);
    else if (read.diskState)
        KnownDiskStates::record(absolute, *read.diskState);
    if (!fileIsGone)
        KnownTextForms::record(absolute, read.form);
    m_tracker->storeOriginalContent(read.text, absolute);
    if (read.diskState)
        ChosenFiles::noteTextReadFrom(absolute, FileIdentity{read.diskState->device, read.diskState->inode});
    if (unsaved) {
        m_latestEditorText.insert(absolute, shown.text);
        markFileModified(absolute);
    }
    setCurrentFilePath(absolute);
    m_openingAgreed.reset();
    if (changedOnDiskSince)
        m_diskChanges->toldWithOpening(read.diskState);
    if (!fileIsGone && read.diskState && !FilePathResolver::shared().resolveBookmark(absolute))
        ChosenFiles::bookmarkReadFile(absolute, FileIdentity{read.diskState->device, read.diskState->inode});
    m_host->addToRecentFiles(absolute);
    // Every file opened, whichever way, is listed, as new files are.
    m_host->listInSidebar(absolute);
    m_host->selectInSidebar(absolute);
    consoleLog(QStringLiteral("✅ File opened: ") + absolute);

    if (fileIsGone)
        showNotice(quotedName(absolute)
                   + QStringLiteral(" is no longer on disk (moved or deleted); its unsaved text is shown. Save asks "
                                    "where to keep it."));
    else if (const std::optional<QString> notice = read.form.readingNotice(QFileInfo(absolute).fileName()))
        // Saving changes bytes the user did not touch: the notice stays until the user has seen it.
        m_host->showLastingNotice(*notice);
    else if (changedOnDiskSince)
        showNotice(changedOnDiskNotice(quotedName(absolute)));
    else if (unsaved)
        m_host->showUnsavedTextNotice(
            QStringLiteral("Unsaved changes of ") + quotedName(absolute) + QStringLiteral(" were restored."), absolute);
    return true;
}

void CurrentFileKeeper::askBeforeOpening(const QString &path, const QString &reason)
{
    // The answer is about what the path leads to as asked: re-pointed again meanwhile, it asks
    // anew.
    const std::optional<FileIdentity> asked = FileIdentity::of(path);
    QPointer<CurrentFileKeeper> self(this);
    OverwritePrompt::ask(path, reason, [self, path, asked](bool open) {
        if (!self || !asked)
            return;
        if (!open) {
            // The document shown stays, and its row is the one selected.
            if (self->m_currentFilePath)
                self->m_host->selectInSidebar(*self->m_currentFilePath);
            return;
        }
        self->m_openingAgreed = {path, *asked};
        self->openDocumentAtPath(path);
    }, OverwritePrompt::Step::open);
}

void CurrentFileKeeper::openNewlyCreatedFile(const QString &path)
{
    // The file was just written with the new text: nothing kept for an earlier file of that
    // name may come back over it.
    const QString absolute = QFileInfo(path).absoluteFilePath();
    // Keys typed before are taken in first, so none comes back over the new text afterwards.
    settleEditorKeys();
    m_latestEditorText.remove(absolute);
    RecoveryFileManager::deleteRecoveryFile(absolute);
    clearContentStorage(absolute);
    forgetProposal(absolute);
    markFileUnmodified(absolute);
    if (m_currentFilePath == absolute) {
        // Written over the current file: it is shown afresh. Only the opening below changes the
        // stored path and tells the window.
        m_currentFilePath.reset();
        m_untitledText.reset();
    }
    openDocumentAtPath(absolute);
}

void CurrentFileKeeper::openHandedOverFile(const QString &path)
{
    QPointer<CurrentFileKeeper> self(this);
    whenFilesMayOpen([self, path]() {
        if (!self)
            return;
        consoleLog(QStringLiteral("📂 Opening file handed to the application: ") + path);
        self->openDocumentAtPath(path);
    }, QStringLiteral("A file handed to the application: ") + path);
}

void CurrentFileKeeper::whenFilesMayOpen(std::function<void()> open, const QString &what)
{
    if (m_host->isDialogOpen() || m_handOverHolds > 0 || !m_filesWaitingForDialog.isEmpty()) {
        // A dialog of the application is open, the keys typed are being taken in, or a Save As
        // is still writing: the document does not change under it. The file opens once it has
        // ended, after those that waited before it.
        consoleLog(QStringLiteral("📂 Waits for the open dialog or the step under way: ") + what);
        m_filesWaitingForDialog.append(std::move(open));
        if (!m_dialogWatch.isActive())
            m_dialogWatch.start();
        return;
    }
    open();
}

void CurrentFileKeeper::openFilesWaitingForDialog()
{
    if (m_host->isDialogOpen() || m_handOverHolds > 0)
        return;
    m_dialogWatch.stop();
    QList<std::function<void()>> waiting = std::exchange(m_filesWaitingForDialog, {});
    while (!waiting.isEmpty()) {
        // One that opens a dialog or begins a step leaves the others waiting for it.
        if (m_host->isDialogOpen() || m_handOverHolds > 0) {
            m_filesWaitingForDialog = waiting + m_filesWaitingForDialog;
            if (!m_dialogWatch.isActive())
                m_dialogWatch.start();
            return;
        }
        waiting.takeFirst()();
    }
}

bool CurrentFileKeeper::settleEditorKeys()
{
    // A file handed over meanwhile waits for this step, as for a dialog.
    const std::shared_ptr<void> hold = holdHandedOverFiles();
    return m_host->settleEditorKeys();
}

std::shared_ptr<void> CurrentFileKeeper::holdHandedOverFiles()
{
    ++m_handOverHolds;
    QPointer<CurrentFileKeeper> self(this);
    return std::shared_ptr<void>(nullptr, [self](void *) {
        if (!self || --self->m_handOverHolds > 0 || self->m_filesWaitingForDialog.isEmpty())
            return;
        // After the step that held them has ended.
        QTimer::singleShot(0, self.data(), &CurrentFileKeeper::openFilesWaitingForDialog);
    });
}

bool CurrentFileKeeper::isShown(const Document &document) const
{
    if (document.path != m_currentFilePath)
        return false;
    return document.path || document.session == m_editorSessions.current();
}

void CurrentFileKeeper::closeCurrentFile()
{
    // The file stops being current: its unsaved text, with the keys on their way, is kept in its
    // recovery copy first.
    settleEditorKeys();
    writeRecoveryCopyNow();
    setCurrentFilePath(std::nullopt);
    // The untitled document is shown as it was kept: an emptied editor would take its text's
    // place with the next key.
    if (!showKeptUntitledDocument() && m_host->hasEditor())
        showInEditor(EditorText{EditorText::Kind::emptied, beginEditorSession(std::nullopt), std::nullopt, {}, {}});
}

bool CurrentFileKeeper::showKeptUntitledDocument()
{
    if (!m_host->hasEditor())
        return false;
    if (m_untitledReview) {
        const QString shown = m_untitledText.value_or(m_untitledReview->proposed);
        showInEditor(EditorText{EditorText::Kind::proposal, beginEditorSession(std::nullopt), std::nullopt, shown,
                                        m_untitledReview->before});
        m_host->showInDiagram(shown);
        return true;
    }
    if (m_untitledText && !m_untitledText->isEmpty()) {
        showInEditor(
            EditorText{EditorText::Kind::unsavedText, beginEditorSession(std::nullopt), std::nullopt, *m_untitledText, {}});
        m_host->showInDiagram(*m_untitledText);
        return true;
    }
    return restoreUntitledDocument();
}

bool CurrentFileKeeper::holdsUntitledText() const
{
    if (m_currentFilePath)
        return false;
    if (m_untitledReview)
        return true;
    if (m_untitledText)
        return !m_untitledText->isEmpty();
    // Not shown yet (the start): what the last session kept is the untitled document's.
    return untitledTextWasKept();
}

bool CurrentFileKeeper::untitledTextWasKept()
{
    if (PendingProposalStore::untitled())
        return true;
    const std::optional<QString> kept = RecoveryFileManager::readUntitledCopy();
    return kept && !kept->isEmpty();
}

void CurrentFileKeeper::askBeforeLeavingUntitled(const QString &path)
{
    const bool asking = !m_openingsAfterUntitledAnswer.isEmpty();
    if (!m_openingsAfterUntitledAnswer.contains(path))
        m_openingsAfterUntitledAnswer.append(path);
    if (asking) {
        // The question open decides for this opening too.
        consoleLog(QStringLiteral("📂 Waits for the answer about the untitled document's text: ") + path);
        return;
    }
    // The text asked about is on screen, also the one the last session kept, and in its
    // recovery copy while the question waits.
    if (!m_untitledText && !m_untitledReview)
        restoreUntitledDocument();
    else
        writeRecoveryCopyNow();
    QPointer<CurrentFileKeeper> self(this);
    UntitledTextPrompt::ask(path, [self](UntitledTextPrompt::Answer answer) {
        if (self)
            self->untitledQuestionAnswered(answer);
    });
}

void CurrentFileKeeper::untitledQuestionAnswered(UntitledTextPrompt::Answer answer)
{
    const QStringList opening = std::exchange(m_openingsAfterUntitledAnswer, {});
    switch (answer) {
    case UntitledTextPrompt::Answer::cancel:
        consoleLog(QStringLiteral("⏭️ Not opened, the untitled document's text stays: ") + opening.join(QStringLiteral(", ")));
        return;
    case UntitledTextPrompt::Answer::dontSave:
        openAfterUntitledAnswer(opening, true);
        return;
    case UntitledTextPrompt::Answer::save: {
        QPointer<CurrentFileKeeper> self(this);
        m_host->saveUntitledDocument([self, opening](bool saved) {
            if (!self)
                return;
            // A Save As cancelled or failed keeps the text shown, and nothing opens over it.
            if (!saved || self->holdsUntitledText()) {
                consoleLog(QStringLiteral("⏭️ Not opened, the untitled document was not saved: ")
                           + opening.join(QStringLiteral(", ")));
                return;
            }
            self->openAfterUntitledAnswer(opening, false);
        });
        return;
    }
    }
}

void CurrentFileKeeper::openAfterUntitledAnswer(const QStringList &paths, bool letGo)
{
    for (const QString &path : paths) {
        m_untitledLetGo = letGo;
        openDocumentAtPath(path);
        m_untitledLetGo = false;
    }
}

void CurrentFileKeeper::dropUntitledText()
{
    consoleLog(QStringLiteral("🗑️ The untitled document's text was not saved, by the user's choice"));
    m_recovery->cancel();
    RecoveryFileManager::deleteUntitledCopy();
    m_unkeptCopies.settled(QString());
    if (m_untitledReview || PendingProposalStore::untitled())
        PendingProposalStore::keepUntitled(std::nullopt);
    m_untitledReview.reset();
    m_untitledText.reset();
    emit untitledTextChanged();
}

void CurrentFileKeeper::currentFileCouldNotBeShown(const QString &path, const QString &reason)
{
    if (m_currentFilePath == path && isGoneWithUnsavedText(path)) {
        // Moved or deleted while its edits wait: it opens with them, and Save asks where.
        setCurrentFilePath(std::nullopt);
        if (openDocumentAtPath(path))
            return;
    }
    reportFailure(DocumentFileReader::describeFailure(path, reason));
    if (m_currentFilePath != path)
        return;
    // The untitled document shown instead is saved where that file was, while its folder is
    // there.
    SavePanelHelper::preferFolderOf(path);
    setCurrentFilePath(std::nullopt);
    if (!restoreUntitledDocument() && m_host->hasEditor())
        showInEditor(EditorText{EditorText::Kind::noFile, beginEditorSession(std::nullopt), std::nullopt, {}, {}});
}

// ---------------------------------------------------------------------------------------------
// The current document

void CurrentFileKeeper::setCurrentDocument(MSDDocument *document)
{
    if (m_currentDocument == document)
        return;
    m_currentDocument = document;
    emit currentDocumentChanged();
}

MSDDocument::ModifiedMarker CurrentFileKeeper::documentModifiedMarker()
{
    return [self = QPointer<CurrentFileKeeper>(this)](const QString &path, bool modified) {
        if (!self)
            return;
        if (modified) {
            // A pull that brings the saved text back (an edit undone while the pull was on its
            // way) leaves nothing unsaved.
            const MSDDocument *document = self->m_currentDocument;
            const std::optional<QString> saved = FileModificationTracker::getStoredContents(path).original;
            if (document && document->filePath() == std::optional<QString>(path) && saved && TextFileForm::sameLines(*saved, document->content()))
                return;
            self->markFileModified(path);
        } else
            self->markFileUnmodified(path);
    };
}

void CurrentFileKeeper::markFileModified(const QString &path)
{
    m_tracker->markFileModified(path);
}

void CurrentFileKeeper::markFileUnmodified(const QString &path)
{
    m_tracker->markFileUnmodified(path);
    QSet<QString> remaining = m_tracker->modifiedFiles();
    remaining.remove(path);
    consoleLog(QStringLiteral("🔄 UI: Removed '") + path + QStringLiteral("' from modifiedFiles (count: ")
               + QString::number(remaining.size()) + QLatin1Char(')'));
}

bool CurrentFileKeeper::isCurrentDocumentModified() const
{
    if (m_currentFilePath)
        return FileModificationTracker::sharedModifiedFiles().contains(*m_currentFilePath);
    return m_untitledText && !m_untitledText->isEmpty();
}

// ---------------------------------------------------------------------------------------------
// Unsaved texts

bool CurrentFileKeeper::hasUnsavedText(const QString &path) const
{
    if (FileModificationTracker::sharedModifiedFiles().contains(path) && latestEditorText(path))
        return true;
    // A proposal under review is text no file holds yet.
    if (const FileModificationTracker::FileModificationRef proposal =
            FileModificationTracker::sharedModificationHistory().value(path);
        proposal && !proposal->applied)
        return true;
    return RecoveryFileManager::recoveryFileMap().contains(path) && RecoveryFileManager::hasRecoveryCopy(path);
}

bool CurrentFileKeeper::isGoneWithUnsavedText(const QString &path) const
{
    const QFileInfo info(path);
    return !info.exists() && !info.isSymLink() && hasUnsavedText(path);
}

std::optional<QString> CurrentFileKeeper::latestEditorText(const QString &path) const
{
    const auto it = m_latestEditorText.constFind(path);
    return it == m_latestEditorText.constEnd() ? std::nullopt : std::optional<QString>(*it);
}

std::optional<QString> CurrentFileKeeper::unsavedTextOf(const QString &path) const
{
    const bool marked = FileModificationTracker::sharedModifiedFiles().contains(path);
    if (const std::optional<QString> latest = marked ? latestEditorText(path) : std::nullopt)
        return latest;
    // Text restored from a recovery copy (at start, or for a file left with unsaved edits) is
    // as much the user's own as text typed in this run.
    const QFileInfo info(path);
    return recoveryCopyText(path, marked || (!info.exists() && !info.isSymLink()), [&path]() {
        const DocumentFileReader::Result disk = DocumentFileReader::read(path);
        return disk.ok ? disk.text : QString();
    });
}

std::optional<QString> CurrentFileKeeper::reviewedText(const QString &path) const
{
    const FileModificationTracker::FileModificationRef proposal =
        FileModificationTracker::sharedModificationHistory().value(path);
    if (!proposal || proposal->applied)
        return std::nullopt;
    // A latest text other than the user's own was typed into the review.
    const std::optional<QString> latest =
        FileModificationTracker::sharedModifiedFiles().contains(path) ? latestEditorText(path) : std::nullopt;
    return latest && *latest != proposal->before ? *latest : proposal->after;
}

void CurrentFileKeeper::recordEditorContentChange(const QString &content, const QString &path)
{
    // Kept under the file's full path; the mark follows a comparison with the stored original
    // once the store has run, and is set at once so the recovery save is scheduled.
    m_tracker->storeUpdatedContent(content, path);
    // The latest text stays on this side too, so quitting can write it without the page.
    m_latestEditorText.insert(path, content);
    markFileModified(path);
}

void CurrentFileKeeper::rememberLatestText(const QString &path, const QString &text)
{
    m_latestEditorText.insert(path, text);
}

void CurrentFileKeeper::forgetLatestText(const QString &path)
{
    m_latestEditorText.remove(path);
}

void CurrentFileKeeper::moveLatestText(const QString &from, const QString &to)
{
    if (m_latestEditorText.contains(from))
        m_latestEditorText.insert(to, m_latestEditorText.take(from));
}

void CurrentFileKeeper::currentFileRenamed(const QString &from, const QString &to)
{
    // An edit of the file typed before the rename that comes in late is kept at its new path.
    m_editorSessions.documentMoved(from, to, m_editorSessions.current());
    if (m_currentDocument && m_currentDocument->filePath() == from)
        m_currentDocument->setFilePath(to);
    if (m_currentFilePath == from)
        setCurrentFilePath(to);
}

void CurrentFileKeeper::clearContentStorage(const QString &path)
{
    const FileModificationTracker::StoredContents had = FileModificationTracker::getStoredContents(path);
    m_tracker->clearStoredContents(path);
    const auto yesNo = [](bool on) { return on ? QStringLiteral("true") : QStringLiteral("false"); };
    consoleLog(QStringLiteral("📝 FILE_TRACKING: Cleared content storage for '") + QFileInfo(path).fileName()
               + QStringLiteral("' (had original: ") + yesNo(had.original.has_value())
               + QStringLiteral(", had updated: ") + yesNo(had.updated.has_value()) + QLatin1Char(')'));
}

// ---------------------------------------------------------------------------------------------
// The untitled document

void CurrentFileKeeper::recordUntitledEdit(const QString &text)
{
    m_untitledText = text;
    emit untitledTextChanged();
    scheduleDebouncedRecoverySave();
}

bool CurrentFileKeeper::restoreUntitledDocument()
{
    if (const std::optional<PendingProposalStore::Entry> review = PendingProposalStore::untitled();
        review && m_host->hasEditor()) {
        m_untitledReview = review;
        m_untitledText = review->reviewed;
        showInEditor(EditorText{EditorText::Kind::proposal, beginEditorSession(std::nullopt), std::nullopt,
                                        review->reviewed, review->before});
        m_host->showInDiagram(review->reviewed);
        emit untitledTextChanged();
        showNotice(QStringLiteral("The proposed change of the untitled document is under review again; Reject gives "
                                  "back your own text."));
        return true;
    }
    const std::optional<QString> text = RecoveryFileManager::readUntitledCopy();
    if (!text || text->isEmpty() || !m_host->hasEditor())
        return false;
    m_untitledText = *text;
    showInEditor(EditorText{EditorText::Kind::unsavedText, beginEditorSession(std::nullopt), std::nullopt, *text, {}});
    m_host->showInDiagram(*text);
    emit untitledTextChanged();
    showNotice(QStringLiteral("Unsaved text of the untitled document was restored."));
    return true;
}

void CurrentFileKeeper::reviewUntitledProposal(const QString &before, const QString &after)
{
    if (!m_untitledReview && before == after)
        return; // nothing to review
    if (m_untitledReview) {
        // The newer proposal is the one under review; the user's own text stays the older one's.
        if (m_untitledText && *m_untitledText != m_untitledReview->proposed && *m_untitledText != after)
            showNotice(QStringLiteral("A newer proposed change of the untitled document replaced the one under review; "
                                      "the keys typed into that review were dropped."));
        m_untitledReview->proposed = after;
    } else {
        m_untitledReview = PendingProposalStore::Entry{before, after, after, std::nullopt};
    }
    m_untitledText = after;
    emit untitledTextChanged();
    // Kept at once: a crash right after it loses neither text.
    keepUntitledForRecovery();
}

std::optional<QString> CurrentFileKeeper::untitledReviewedAgainst() const
{
    return m_untitledReview ? std::optional<QString>(m_untitledReview->before) : std::nullopt;
}

void CurrentFileKeeper::endUntitledReview(const std::optional<QString> &accepted)
{
    if (!m_untitledReview)
        return;
    m_untitledText = accepted ? *accepted : m_untitledReview->before;
    m_untitledReview.reset();
    PendingProposalStore::keepUntitled(std::nullopt);
    emit untitledTextChanged();
    keepUntitledForRecovery();
}

// ---------------------------------------------------------------------------------------------
// Editor sessions and the editor page's loading

int CurrentFileKeeper::beginEditorSession(const std::optional<QString> &path)
{
    const CurrentFileHost::EditorKeys keys = m_host->editorKeys();
    return m_editorSessions.begin(path, keys.handed, keys.handled);
}

bool CurrentFileKeeper::isEarlierSession(const std::optional<int> &session) const
{
    // Also an earlier session of the document shown now (left and opened again): the editor
    // shows the text it was opened with, not the one that edit made.
    return session && *session != m_editorSessions.current();
}

std::optional<std::optional<QString>> CurrentFileKeeper::documentOfEarlierSession(const std::optional<int> &session) const
{
    if (!isEarlierSession(session))
        return std::nullopt;
    const std::optional<EditorSessions::Owner> owner = m_editorSessions.ownerOf(*session);
    return owner ? std::optional<std::optional<QString>>(owner->path) : std::nullopt;
}

bool CurrentFileKeeper::keepEditOfEarlierSession(const std::optional<int> &session, const QString &content)
{
    if (!isEarlierSession(session))
        return false;
    const std::optional<EditorSessions::Owner> owner = m_editorSessions.ownerOf(*session);
    if (!owner) {
        // Which document it was typed in is no longer known: it goes into none (never into the
        // one shown now).
        consoleLog(QStringLiteral("🚫 An edit of editor session ") + QString::number(*session)
                   + QStringLiteral(", no longer remembered, was put into no document"));
        reportFailure(QStringLiteral("An edit made in a document left before many other files were opened came "
                                     "too late and could not be kept; the documents keep their text."));
        return true;
    }
    const std::optional<QString> path = owner->path;
    if (!path) {
        m_untitledText = content;
        emit untitledTextChanged();
        keepUntitledForRecovery();
    } else {
        recordEditorContentChange(content, *path);
        keepTextForRecovery(*path, content);
    }
    consoleLog(QStringLiteral("📝 An edit typed before the switch was kept for ")
               + (path ? QFileInfo(*path).fileName() : QStringLiteral("the untitled document")));
    if (path == m_currentFilePath)
        showLateEditOfCurrentDocument(content, *session);
    return true;
}

void CurrentFileKeeper::showLateEditOfCurrentDocument(const QString &content, int session)
{
    // The document was opened again before the edit came: the editor shows the text it had
    // then. The edit's text is the latest, so the editor shows that instead, and the keys
    // typed next go on from it. A review shows its proposal and stays. A text shown that goes
    // on from the edit's session holds the edit already.
    const bool reviewing = m_currentFilePath ? reviewedText(*m_currentFilePath).has_value() : bool(m_untitledReview);
    if (reviewing || !m_host->hasEditor() || !m_host->isEditorPageLoaded())
        return;
    // (Each session goes on from an earlier one: the walk ends.)
    for (int shown = m_editorSessions.current(); m_continuedSessions.contains(shown);) {
        shown = m_continuedSessions.value(shown);
        if (shown == session) {
            m_host->showInDiagram(content);
            if (m_currentDocument)
                m_currentDocument->setContent(content);
            return;
        }
    }
    // Once the user has typed into the text shown (a key typed since it was shown, handed to
    // the page or held for it), that text is the one being edited: a text put in its place would
    // go in behind those keys and take them away, and their own edits, named with the session it
    // replaces, would come in as late edits again. Keys typed before it was shown and handed to
    // the page only since (held while it loaded) edit the earlier text: they are this edit's.
    if (m_host->editorKeys().typedInSession >= m_editorSessions.current()) {
        consoleLog(QStringLiteral("📝 The editor goes on with the text of ")
                   + (m_currentFilePath ? QFileInfo(*m_currentFilePath).fileName() : QStringLiteral("the untitled document"))
                   + QStringLiteral(" typed into since it was shown again"));
        return;
    }
    // In the session shown: it is the same document's text, and the edits of a run of keys come
    // in one by one, each shown in turn.
    showInEditor(EditorText{EditorText::Kind::unsavedText, m_editorSessions.current(), m_currentFilePath,
                                    content, {}, savedTextOf(m_currentFilePath)});
    m_host->showInDiagram(content);
    if (m_currentDocument)
        m_currentDocument->setContent(content);
}

void CurrentFileKeeper::editorPageLoadStarted()
{
    m_pendingEditorLoadSent = false;
    takeBackTextNotPlaced();
}

void CurrentFileKeeper::takeBackTextNotPlaced()
{
    // A text sent to a page that is gone or loaded again before it put that text in place
    // (loaded without its message channel): it goes first again, with the keys held for it and
    // the texts that follow it. One no text follows goes only while its document is shown (see
    // sendPendingEditorLoad), or while keys held for it are followed by another (a switch).
    std::optional<EditorText> sent = std::exchange(m_sentTextNotPlaced, std::nullopt);
    const bool followed = std::exchange(m_sentTextFollowed, false);
    if (sent && !m_pendingEditorLoad && m_host->editorKeys().noText) {
        m_pendingEditorLoad = std::move(sent);
        m_pendingEditorLoadFollowed = followed;
    }
}

void CurrentFileKeeper::editorPageLoadFinished(bool ok)
{
    // The page is loaded: a text kept for it is sent, and its own request for the current file
    // (on its way) is answered by that.
    if (ok && m_pendingEditorLoad)
        m_pendingEditorLoadSent = sendPendingEditorLoad();
}

void CurrentFileKeeper::editorPageGone()
{
    // What it reported is held here; the keys it had not handled are typed again into the page
    // loaded in its place (the key ledger holds them).
    writeRecoveryCopyNow();
    m_pendingEditorLoadSent = false;
    takeBackTextNotPlaced();
    // A text that waited for the page before it ended, with others shown after it, still comes
    // first: the keys typed into it are held for it still.
    if (m_pendingEditorLoad && m_pendingEditorLoadFollowed)
        return;
    std::optional<EditorText> held = heldTextOfShownDocument();
    if (held)
        held->session = beginEditorSession(m_currentFilePath);
    // A text that waited for the page before it ended still waits (this one is newer).
    m_pendingEditorLoad = held ? held : m_pendingEditorLoad;
}

std::optional<CurrentFileHost::EditorText> CurrentFileKeeper::heldTextOfShownDocument() const
{
    if (!m_currentFilePath) {
        if (m_untitledReview)
            return EditorText{EditorText::Kind::proposal, 0, std::nullopt,
                              m_untitledText.value_or(m_untitledReview->proposed), m_untitledReview->before};
        if (m_untitledText)
            return EditorText{EditorText::Kind::unsavedText, 0, std::nullopt, *m_untitledText, {}};
        return std::nullopt;
    }
    const QString path = *m_currentFilePath;
    const FileModificationTracker::FileModificationRef proposal =
        FileModificationTracker::sharedModificationHistory().value(path);
    if (proposal && !proposal->applied)
        return EditorText{EditorText::Kind::proposal, 0, path, reviewedText(path).value_or(proposal->after),
                          proposal->before};
    if (FileModificationTracker::sharedModifiedFiles().contains(path))
        if (const std::optional<QString> latest = latestEditorText(path))
            return EditorText{EditorText::Kind::unsavedText, 0, path, *latest, {}, savedTextOf(path)};
    if (const std::optional<QString> original = FileModificationTracker::getStoredContents(path).original)
        return EditorText{EditorText::Kind::diskText, 0, path, *original, *original};
    return std::nullopt;
}

std::optional<QString> CurrentFileKeeper::savedTextOf(const std::optional<QString> &path)
{
    if (!path || (!QFileInfo(*path).exists() && !QFileInfo(*path).isSymLink()))
        return std::nullopt;
    return FileModificationTracker::getStoredContents(*path).original;
}

bool CurrentFileKeeper::followsTextLoadedAgain() const
{
    // A newer text takes the place of the one waiting for the page, unless keys typed into that
    // one are held for the page: they are its document's.
    return m_pendingEditorLoad && !m_host->isEditorPageLoaded()
           && (m_pendingEditorLoadFollowed || m_host->editorKeys().held);
}

void CurrentFileKeeper::showInEditor(EditorText text)
{
    if (followsTextLoadedAgain()) {
        // The page loading takes the text that waits for it first, with the keys typed while it
        // loads; this one follows them.
        m_pendingEditorLoadFollowed = true;
        text.followsTextLoadedAgain = true;
        // A document shown before in that line has the keys typed into it there, which no text
        // here holds yet: shown again, it goes on from the text the page had for it.
        const auto continuable = [](const EditorText &shown) {
            return shown.path && (shown.kind == EditorText::Kind::unsavedText || shown.kind == EditorText::Kind::diskText);
        };
        if (m_followedSessions.isEmpty() && continuable(*m_pendingEditorLoad))
            m_followedSessions.insert(*m_pendingEditorLoad->path, m_pendingEditorLoad->session);
        if (text.path) {
            const auto earlier = m_followedSessions.constFind(*text.path);
            if (continuable(text) && earlier != m_followedSessions.constEnd()) {
                text.continuesSession = *earlier;
                m_continuedSessions.insert(text.session, *earlier);
            }
            if (continuable(text))
                m_followedSessions.insert(*text.path, text.session);
            else
                m_followedSessions.remove(*text.path);
        }
    } else {
        m_followedSessions.clear();
        m_continuedSessions.clear();
    }
    m_host->showInEditor(text);
}

bool CurrentFileKeeper::sendPendingEditorLoad()
{
    const std::optional<EditorText> pending = std::exchange(m_pendingEditorLoad, std::nullopt);
    // The text of a document left while the page loaded still goes first: the texts shown after
    // it follow it.
    const bool followed = std::exchange(m_pendingEditorLoadFollowed, false);
    if (!pending || !m_host->hasEditor() || (m_currentFilePath != pending->path && !followed))
        return false;
    m_sentTextNotPlaced = pending;
    m_sentTextFollowed = followed;
    // The text held is the shown document's latest from here on: nothing the page loaded afresh
    // reported before it holds this text is the user's.
    if (pending->path && pending->kind == EditorText::Kind::unsavedText)
        m_latestEditorText.insert(*pending->path, pending->text);
    else if (!pending->path && pending->kind == EditorText::Kind::unsavedText && m_untitledText != pending->text) {
        m_untitledText = pending->text;
        emit untitledTextChanged();
    }
    m_host->showInEditor(*pending);
    return true;
}

bool CurrentFileKeeper::answerEditorPageRequest()
{
    if (sendPendingEditorLoad())
        return true;
    return std::exchange(m_pendingEditorLoadSent, false);
}

// ---------------------------------------------------------------------------------------------
// Changes made by other programs

bool CurrentFileKeeper::unsavedTextBaseChanged(const QString &path, const std::optional<FileDiskState> &readState)
{
    return m_diskChanges->unsavedTextBaseChanged(path, readState);
}

void CurrentFileKeeper::currentFileChangedOnDisk(const QString &path)
{
    m_diskChanges->changedOnDisk(path);
}

// ---------------------------------------------------------------------------------------------
// Messages in the window

void CurrentFileKeeper::showNotice(const QString &message)
{
    m_host->showNotice(message, false);
}

void CurrentFileKeeper::reportFailure(const QString &message)
{
    m_host->showNotice(message, true);
}

QString CurrentFileKeeper::quotedName(const QString &path)
{
    return QStringLiteral("“") + QFileInfo(path).fileName() + QStringLiteral("”");
}
