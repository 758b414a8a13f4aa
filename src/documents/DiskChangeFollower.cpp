#include "documents/DiskChangeFollower.h"

#include "documents/ChosenFiles.h"
#include "documents/CurrentFileHost.h"
#include "documents/CurrentFileKeeper.h"
#include "documents/CurrentFileWatcher.h"
#include "documents/DocumentFileReader.h"
#include "documents/FileModificationTracker.h"
#include "documents/MSDDocument.h"
#include "documents/RecoveryFileManager.h"
#include "platform/ConsoleLog.h"
#include "platform/OutsideText.h"

#include <QFileInfo>
#include <QPointer>

namespace {

// What the window says when the editor keeps its text over a change on disk: the user's unsaved
// edits only when the document holds some (a proposal under review over the saved text is none).
QString textKeptNotice(const QString &path, bool unsavedEdits)
{
    return QStringLiteral("“") + QFileInfo(path).fileName()
           + (unsavedEdits ? QStringLiteral("” changed on disk. Your unsaved edits are kept; saving asks before it "
                                            "replaces the version on disk.")
                           : QStringLiteral("” changed on disk. The editor keeps the text it shows; saving asks before "
                                            "it replaces the version on disk."));
}

} // namespace

DiskChangeFollower::DiskChangeFollower(CurrentFileKeeper *keeper, FileModificationTracker *tracker,
                                       CurrentFileHost *host)
    : QObject(keeper), m_keeper(keeper), m_tracker(tracker), m_host(host), m_watcher(new CurrentFileWatcher(this))
{
    connect(m_watcher, &CurrentFileWatcher::changedOnDisk, this, &DiskChangeFollower::changedOnDisk);
}

void DiskChangeFollower::follow(const std::optional<QString> &path)
{
    m_lastChangeNoticed.reset();
    m_reloadOnItsWay.reset();
    m_goneNoticed = false;
    m_watcher->watch(path);
}

bool DiskChangeFollower::isCurrent(const QString &path) const
{
    return m_keeper->currentFilePath() == path;
}

bool DiskChangeFollower::unsavedTextBaseChanged(const QString &path, const std::optional<FileDiskState> &readState)
{
    const std::optional<FileDiskState> now = readState ? readState : FileDiskState::capture(path);
    if (!now)
        return false;
    // This run's record when there is one; else what the recovery copy was based on.
    std::optional<FileDiskState> base = KnownDiskStates::recorded(path);
    if (!base)
        base = RecoveryFileManager::baseDiskState(path);
    if (!base) {
        // A copy written by an earlier version: only its date can tell. A copy older than the
        // file was made before the file changed; what it was based on is unknown, so the first
        // save asks.
        const std::optional<QString> copy = RecoveryFileManager::getRecoveryFileURL(path);
        if (!copy || RecoveryFileManager::isRecoveryNewer(*copy, path)) {
            KnownDiskStates::record(path, *now);
            return false;
        }
        FileDiskState unknown = *now;
        unknown.size = -1;
        unknown.sha256.clear();
        KnownDiskStates::record(path, unknown);
        if (isCurrent(path))
            m_lastChangeNoticed = now;
        return true;
    }
    if (base->changeTo(*now) == FileDiskState::Change::none) {
        KnownDiskStates::record(path, *now);
        return false;
    }
    KnownDiskStates::record(path, *base);
    // Told with the restored text: the watch does not tell this change again.
    if (isCurrent(path))
        m_lastChangeNoticed = now;
    return true;
}

void DiskChangeFollower::changedOnDisk(const QString &path)
{
    if (!isCurrent(path))
        return;
    const std::optional<FileDiskState> known = KnownDiskStates::recorded(path);
    const std::optional<FileDiskState> now = FileDiskState::capture(path);
    if (known && !now) {
        // Moved, renamed or deleted by another program: the editor keeps the text, and the
        // window says so once, so that Save asking where to keep the file is no surprise.
        if (m_goneNoticed)
            return;
        m_goneNoticed = true;
        consoleLog(QStringLiteral("⚠️ No longer on disk: ") + path);
        m_host->showNotice(QStringLiteral("“") + OutsideText::name(QFileInfo(path).fileName())
                               + QStringLiteral("” is no longer on disk: it, or its folder, was moved or deleted. "
                                                "The editor keeps its text; Save asks where to keep it."),
                           false);
        return;
    }
    if (now)
        m_goneNoticed = false;
    // Nothing read yet: nothing to compare.
    if (!known || !now || known->changeTo(*now) == FileDiskState::Change::none)
        return;
    // The change the editor page is about to take (the page is slow to answer), told again.
    if (m_reloadOnItsWay && m_reloadOnItsWay->path == path && m_reloadOnItsWay->state.changeTo(*now) == FileDiskState::Change::none)
        return;
    const bool sameKind = now->isRegular && now->isSymLink == known->isSymLink;
    if (sameKind && !now->sha256.isEmpty() && now->sha256 == known->sha256) {
        // The same bytes written again, or replaced by an identical file: nothing to tell.
        KnownDiskStates::record(path, *now);
        return;
    }
    if (!m_keeper->isCurrentDocumentModified()) {
        // Nothing unsaved: the editor follows the file, also when its path now leads elsewhere
        // (a link to another file, another file renamed over it).
        if (now->isRegular) {
            reloadQuietly(path, *now);
            return;
        }
        if (m_lastChangeNoticed == now)
            return;
        m_lastChangeNoticed = now;
        consoleLog(QStringLiteral("⚠️ No longer a regular file: ") + path);
        m_host->showNotice(QStringLiteral("“") + QFileInfo(path).fileName()
                               + QStringLiteral("” on disk is no longer a file that can be read; the editor keeps "
                                                "the text last read."),
                           false);
        return;
    }
    if (m_lastChangeNoticed == now)
        return;
    m_lastChangeNoticed = now;
    consoleLog(QStringLiteral("⚠️ Changed on disk while its document is modified: ") + path);
    m_host->showNotice(textKeptNotice(path, m_keeper->shownDocumentIsUnsaved()), false);
}

void DiskChangeFollower::reloadQuietly(const QString &path, const FileDiskState &now)
{
    const DocumentFileReader::Result read = DocumentFileReader::read(path);
    if (!read.ok || !read.diskState) {
        // The file is there but is no text the editor can show (rewritten as UTF-16, grown past
        // the limit, ...): the editor's text is no longer the file's, and the window says so.
        // The record stays what was read last, so a save asks before it replaces the file.
        const FileDiskState state = read.diskState.value_or(now);
        if (m_lastChangeNoticed == state)
            return;
        m_lastChangeNoticed = state;
        const QString reason = read.reason.isEmpty() ? QStringLiteral("it could not be read") : read.reason;
        consoleLog(QStringLiteral("⚠️ Changed on disk into a file that cannot be read: ") + path + QStringLiteral(": ")
                   + reason);
        m_host->showNotice(QStringLiteral("“") + QFileInfo(path).fileName()
                               + QStringLiteral("” changed on disk and can no longer be read: ") + reason
                               + QStringLiteral(". The editor keeps the text last read, which is not what the file "
                                                "holds now; saving asks before it replaces the file."),
                           false);
        return;
    }
    if (!m_host->hasEditor())
        return;
    // The page replaces its text only while it still shows the saved text: an edit on its way
    // makes the document modified, and then the change is told instead. A text read again
    // before holds the saved text's place once the page has taken it.
    const bool earlierOnItsWay = m_reloadOnItsWay && m_reloadOnItsWay->path == path;
    const std::optional<QString> saved =
        earlierOnItsWay ? m_reloadOnItsWay->text : FileModificationTracker::getStoredContents(path).original;
    QPointer<DiskChangeFollower> self(this);
    const FileDiskState state = *read.diskState;
    const QString text = read.text;
    const TextFileForm form = read.form;
    m_reloadOnItsWay = ReloadOnItsWay{path, state, text, (earlierOnItsWay ? m_reloadOnItsWay->asked : 0) + 1};
    consoleLog(QStringLiteral("🔄 Changed on disk; the editor is asked to show it: ") + path);
    m_host->reloadEditorFromDisk(text, saved, m_keeper->currentEditorSession(),
                                 [self, path, state, text, form](std::optional<bool> replaced) {
        if (self && self->m_reloadOnItsWay && self->m_reloadOnItsWay->path == path && --self->m_reloadOnItsWay->asked <= 0)
            self->m_reloadOnItsWay.reset();
        // Another document shown by then: this one's change is not the editor's to take.
        if (!self || !self->isCurrent(path) || !replaced)
            return;
        if (!*replaced) {
            // An edit came first, or a proposal is under review: the text stays, the record
            // too, so a save asks.
            consoleLog(QStringLiteral("📝 The editor keeps its text over a change on disk: ") + path);
            if (self->m_lastChangeNoticed == state)
                return;
            self->m_lastChangeNoticed = state;
            self->m_host->showNotice(textKeptNotice(path, self->m_keeper->shownDocumentIsUnsaved()), false);
            return;
        }
        // Bytes another program wrote in another form than before (Windows-1252 over UTF-8,
        // new stray bytes): the next save writes some of them otherwise, as an opening says.
        const std::optional<TextFileForm> before = KnownTextForms::recorded(path);
        const std::optional<QString> notice = form.readingNotice(QFileInfo(path).fileName());
        KnownDiskStates::record(path, state);
        KnownTextForms::record(path, form);
        if (notice && (!before || before->readingNotice(QFileInfo(path).fileName()) != notice))
            self->m_host->showLastingNotice(*notice);
        self->m_tracker->storeOriginalContent(text, path);
        // The editor follows the path wherever it leads; what it took in through a link to
        // another file than the one chosen is no page's while it is held.
        ChosenFiles::noteTextReadFrom(path, FileIdentity{state.device, state.inode});
        self->m_tracker->clearUpdatedContent(path);
        self->m_tracker->clearRecoveryContent(path);
        self->m_keeper->forgetLatestText(path);
        if (MSDDocument *document = self->m_keeper->currentDocument())
            document->setContent(text);
        self->m_host->showInDiagram(text);
        consoleLog(QStringLiteral("🔄 Reloaded after a change on disk: ") + path);
    });
}
