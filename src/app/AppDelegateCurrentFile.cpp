// The delegate's current file: the one road by which a file becomes current, the untitled
// document, the recovery copy written when a document is left, and messages in the window.
#include "app/AppDelegate.h"

#include "platform/ConsoleLog.h"
#include "documents/DocumentFileReader.h"
#include "documents/FileModificationTracker.h"
#include "documents/FilePathResolver.h"
#include "documents/MSDDocument.h"
#include "documents/RecoveryFileManager.h"
#include "platform/NotificationCenter.h"
#include "webbridge/IndexWebViewManager.h"
#include "platform/PageLiteral.h"

#include <QDir>
#include <QFileInfo>

namespace {

enum class ShownKind { disk, unsaved, proposal };

struct ShownText
{
    QString text;
    ShownKind kind = ShownKind::disk;
};

QString quotedName(const QString &path)
{
    return QStringLiteral("“") + QFileInfo(path).fileName() + QStringLiteral("”");
}

// Puts a document's text into the diagram page; whatever was drawn for the previous document
// is dropped first, so it is never shown or exported for this one.
void showInDiagram(WebView *view, IndexWebViewManager *manager, const QString &text)
{
    if (!view)
        return;
    manager->applyPreRender(view);
    view->evaluateJavaScript(
        QStringLiteral("(function() {\n    try {\n        if (typeof window.beginDocument === 'function') { window.beginDocument(); }\n"
                       "        if (typeof window.receiveContent === 'function') { window.receiveContent(")
        + jsonLiteral(text)
        + QStringLiteral("); }\n    } catch (e) {\n        console.error('Error receiving content:', e);\n    }\n})();"));
}

QString changedOnDiskNotice(const QString &path)
{
    return quotedName(path)
           + QStringLiteral(" changed on disk after its unsaved changes were made. The unsaved changes are shown; saving "
                            "asks before it replaces the version on disk.");
}

} // namespace

bool AppDelegate::unsavedTextBaseChanged(const QString &path, const std::optional<FileDiskState> &readState)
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
        if (m_currentFilePath == path)
            m_lastChangeNoticed = now;
        return true;
    }
    if (base->changeTo(*now) == FileDiskState::Change::none) {
        KnownDiskStates::record(path, *now);
        return false;
    }
    KnownDiskStates::record(path, *base);
    // Told with the restored text: the watch does not tell this change again.
    if (m_currentFilePath == path)
        m_lastChangeNoticed = now;
    return true;
}

void AppDelegate::currentFileChangedOnDisk(const QString &path)
{
    if (m_currentFilePath != path)
        return;
    const std::optional<FileDiskState> known = KnownDiskStates::recorded(path);
    const std::optional<FileDiskState> now = FileDiskState::capture(path);
    // Nothing read yet, or nothing there any more: nothing to compare (a vanished file keeps
    // its text in the editor and its recovery copy).
    if (!known || !now || known->changeTo(*now) == FileDiskState::Change::none)
        return;
    const bool sameKind = now->isRegular && now->isSymLink == known->isSymLink;
    if (sameKind && !now->sha256.isEmpty() && now->sha256 == known->sha256) {
        // The same bytes written again, or replaced by an identical file: nothing to tell.
        KnownDiskStates::record(path, *now);
        return;
    }
    if (sameKind && !isCurrentDocumentModified()) {
        reloadCurrentFileQuietly(path);
        return;
    }
    if (m_lastChangeNoticed == now)
        return;
    m_lastChangeNoticed = now;
    consoleLog(QStringLiteral("⚠️ Changed on disk while it has unsaved edits: ") + path);
    showNotice(quotedName(path) + QStringLiteral(" changed on disk. Your unsaved edits are kept; saving asks before it "
                                                 "replaces the version on disk."));
}

void AppDelegate::reloadCurrentFileQuietly(const QString &path)
{
    const DocumentFileReader::Result read = DocumentFileReader::read(path);
    if (!read.ok || !read.diskState)
        return;
    WebView *editor = m_sidebarWebView;
    if (!editor)
        return;
    // The page replaces its text only while it still shows the saved text: an edit on its way
    // makes the document modified, and then the change is told instead.
    const std::optional<QString> saved = FileModificationTracker::getStoredContents(path).original;
    QPointer<AppDelegate> self(this);
    const FileDiskState state = *read.diskState;
    const QString text = read.text;
    editor->evaluateJavaScript(
        QStringLiteral("(typeof window.reloadEditorContentFromDisk === 'function') ? window.reloadEditorContentFromDisk(")
            + jsonLiteral(text) + QStringLiteral(", ") + (saved ? jsonLiteral(*saved) : QStringLiteral("null"))
            + QStringLiteral(") : false"),
        [self, path, state, text](const ScriptResult &result) {
            if (!self || self->m_currentFilePath != path)
                return;
            if (!result.ok || !result.value.toBool()) {
                // An edit came first, or a proposal is under review: the text stays, the record
                // too, so a save asks.
                if (self->m_lastChangeNoticed == state)
                    return;
                self->m_lastChangeNoticed = state;
                self->showNotice(quotedName(path)
                                 + QStringLiteral(" changed on disk. Your unsaved edits are kept; saving asks before "
                                                  "it replaces the version on disk."));
                return;
            }
            KnownDiskStates::record(path, state);
            self->m_fileModificationTracker->storeOriginalContent(text, path);
            self->m_fileModificationTracker->clearUpdatedContent(path);
            self->m_fileModificationTracker->clearRecoveryContent(path);
            self->m_latestEditorText.remove(path);
            if (MSDDocument *document = self->m_currentDocument)
                document->setContent(text);
            showInDiagram(self->m_indexWebView, self->m_indexWebViewManager, text);
            consoleLog(QStringLiteral("🔄 Reloaded after a change on disk: ") + path);
        });
}

bool AppDelegate::openDocumentAtPath(const QString &path)
{
    const QString absolute = QDir::cleanPath(QFileInfo(path).absoluteFilePath());
    if (m_currentFilePath == absolute) {
        NotificationCenter::defaultCenter().post(QStringLiteral("SelectFile"), absolute);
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
        read = DocumentFileReader::Result{true, QString(), false, QString(), std::nullopt};
    }

    // The document being left keeps its latest text.
    writeRecoveryCopyNow();

    ShownText shown{read.text, ShownKind::disk};
    QString reviewedAgainst = read.text;
    bool changedOnDiskSince = false;
    const bool marked = FileModificationTracker::sharedModifiedFiles().contains(absolute);
    const std::optional<QString> latest = marked ? latestEditorText(absolute) : std::nullopt;
    const FileModificationTracker::FileModificationRef proposal = lookupFileModification(absolute);
    if (proposal && !proposal->applied) {
        // A proposal still in review is shown again against the user's own text; edits made in
        // the review are kept.
        const bool editedInReview = latest && *latest != proposal->before;
        shown = {editedInReview ? *latest : proposal->after, ShownKind::proposal};
        reviewedAgainst = proposal->before;
    } else if (latest) {
        shown = {*latest, ShownKind::unsaved};
    } else {
        const std::optional<QString> copy = RecoveryFileManager::getRecoveryFileURL(absolute);
        if (copy && QFileInfo(*copy).isFile()
            && (marked || fileIsGone || RecoveryFileManager::isRecoveryNewer(*copy, absolute))) {
            const DocumentFileReader::Result recovered = DocumentFileReader::read(*copy);
            if (recovered.ok && recovered.text != read.text) {
                shown = {recovered.text, ShownKind::unsaved};
            }
            else if (!recovered.ok)
                consoleLog(QStringLiteral("⚠️ Recovery file exists but could not read content for: ") + absolute);
        }
    }

    // The pages first: nothing typed is attributed to the new file before its text is shown.
    const QString session = beginEditorSession(absolute);
    if (m_sidebarWebView) {
        QString script = session;
        switch (shown.kind) {
        case ShownKind::unsaved:
            script += QStringLiteral("window.setEditorContentWithoutChangeTracking(") + jsonLiteral(shown.text)
                     + QLatin1Char(')');
            break;
        case ShownKind::proposal:
            script += QStringLiteral("window.handleGetCurrentFileResponse({ filePath: ") + jsonLiteral(absolute)
                     + QStringLiteral(", content: ") + jsonLiteral(shown.text) + QStringLiteral(", originalContent: ")
                     + jsonLiteral(reviewedAgainst) + QStringLiteral(", hasChanges: true })");
            break;
        case ShownKind::disk:
            script += QStringLiteral("window.setEditorContentForRegularFile(") + jsonLiteral(shown.text)
                     + QLatin1Char(')');
            break;
        }
        m_pendingEditorLoadSent = false;
        if (m_sidebarWebView->isPageLoaded()) {
            m_pendingEditorLoad.reset();
            m_sidebarWebView->evaluateJavaScript(script, [](const ScriptResult &result) {
                if (!result.ok)
                    consoleLog(QStringLiteral("❌ Error loading file in editor: ") + result.error);
            });
        } else {
            // The page's functions do not exist before it has loaded: the text waits for it.
            m_pendingEditorLoad = PendingEditorLoad{absolute, script};
        }
    }
    showInDiagram(m_indexWebView, m_indexWebViewManager, shown.text);

    auto *document = new MSDDocument(this);
    document->setModifiedMarker(documentModifiedMarker());
    document->setSidebarWebView(m_sidebarWebView);
    document->setFilePath(absolute);
    document->setContent(shown.text);
    if (MSDDocument *previous = m_currentDocument)
        previous->deleteLater();
    setCurrentDocument(document);

    // What a later save compares the disk with: the state the unsaved text was based on, else
    // what was just read.
    if (shown.kind == ShownKind::unsaved && !fileIsGone)
        changedOnDiskSince = unsavedTextBaseChanged(absolute, read.diskState);
    else if (read.diskState)
        KnownDiskStates::record(absolute, *read.diskState);
    m_fileModificationTracker->storeOriginalContent(read.text, absolute);
    if (shown.kind == ShownKind::unsaved) {
        m_latestEditorText.insert(absolute, shown.text);
        markFileModified(absolute);
    }
    setCurrentFilePath(absolute);
    if (changedOnDiskSince)
        m_lastChangeNoticed = read.diskState;
    FilePathResolver &resolver = FilePathResolver::shared();
    if (!fileIsGone && !resolver.resolveBookmark(absolute))
        resolver.saveBookmark(absolute, absolute);
    if (!m_recentFiles.contains(absolute))
        addToRecentFiles(absolute, QUrl::fromLocalFile(absolute));
    NotificationCenter::defaultCenter().post(recentFilesDidChange);
    NotificationCenter::defaultCenter().post(QStringLiteral("SelectFile"), absolute);
    consoleLog(QStringLiteral("✅ File opened: ") + absolute);

    if (fileIsGone)
        showNotice(quotedName(absolute)
                   + QStringLiteral(" is no longer on disk (moved or deleted); its unsaved text is shown. Save asks "
                                    "where to keep it."));
    else if (read.decodedAsLatin1)
        showNotice(quotedName(absolute)
                   + QStringLiteral(" is not UTF-8 text: it was read as Latin-1 and will be saved as UTF-8."));
    else if (changedOnDiskSince)
        showNotice(changedOnDiskNotice(absolute));
    else if (shown.kind == ShownKind::unsaved)
        showNotice(QStringLiteral("Unsaved changes of ") + quotedName(absolute) + QStringLiteral(" were restored."));
    return true;
}

bool AppDelegate::sendPendingEditorLoad()
{
    const std::optional<PendingEditorLoad> pending = std::exchange(m_pendingEditorLoad, std::nullopt);
    if (!pending || !m_sidebarWebView || m_currentFilePath != pending->path)
        return false;
    m_sidebarWebView->evaluateJavaScript(pending->script, [](const ScriptResult &result) {
        if (!result.ok)
            consoleLog(QStringLiteral("❌ Error loading file in editor: ") + result.error);
    });
    return true;
}

bool AppDelegate::answerEditorPageRequest()
{
    if (sendPendingEditorLoad())
        return true;
    return std::exchange(m_pendingEditorLoadSent, false);
}

bool AppDelegate::hasUnsavedText(const QString &path) const
{
    if (FileModificationTracker::sharedModifiedFiles().contains(path) && latestEditorText(path))
        return true;
    const std::optional<QString> copy = RecoveryFileManager::recoveryFileMap().contains(path)
                                            ? RecoveryFileManager::getRecoveryFileURL(path)
                                            : std::nullopt;
    return copy && QFileInfo(*copy).isFile();
}

bool AppDelegate::isGoneWithUnsavedText(const QString &path) const
{
    const QFileInfo info(path);
    return !info.exists() && !info.isSymLink() && hasUnsavedText(path);
}

void AppDelegate::writeRecoveryCopyNow()
{
    m_debounceTimer.stop();
    if (!m_currentFilePath) {
        if (!m_untitledText)
            return;
        if (m_untitledText->isEmpty()) {
            RecoveryFileManager::deleteUntitledCopy();
            return;
        }
        QString error;
        if (!RecoveryFileManager::saveUntitledCopy(*m_untitledText, &error))
            reportFailure(QStringLiteral("The untitled document's recovery copy could not be written: ") + error);
        return;
    }
    const QString path = *m_currentFilePath;
    if (!FileModificationTracker::sharedModifiedFiles().contains(path))
        return;
    const std::optional<QString> text = latestEditorText(path);
    if (!text)
        return; // its copy on disk is the latest unsaved text
    RecoveryFileManager::saveRecoveryVersion(path, *text);
    m_fileModificationTracker->storeRecoveryContent(*text, path);
}

bool AppDelegate::isCurrentDocumentModified() const
{
    if (m_currentFilePath)
        return FileModificationTracker::sharedModifiedFiles().contains(*m_currentFilePath);
    return m_untitledText && !m_untitledText->isEmpty();
}

void AppDelegate::recordUntitledEdit(const QString &text)
{
    m_untitledText = text;
    emit untitledTextChanged();
    scheduleDebouncedRecoverySave();
}

bool AppDelegate::restoreUntitledDocument()
{
    const std::optional<QString> text = RecoveryFileManager::readUntitledCopy();
    if (!text || text->isEmpty() || !m_sidebarWebView)
        return false;
    m_untitledText = *text;
    m_sidebarWebView->evaluateJavaScript(beginEditorSession(std::nullopt)
                                         + QStringLiteral("window.setEditorContentWithoutChangeTracking(")
                                         + jsonLiteral(*text) + QLatin1Char(')'));
    showInDiagram(m_indexWebView, m_indexWebViewManager, *text);
    emit untitledTextChanged();
    showNotice(QStringLiteral("Unsaved text of the untitled document was restored."));
    return true;
}

QString AppDelegate::beginEditorSession(const std::optional<QString> &path)
{
    return QStringLiteral("if (typeof window.setEditorSession === 'function') { window.setEditorSession(")
           + QString::number(m_editorSessions.begin(path)) + QStringLiteral("); } ");
}

bool AppDelegate::isEarlierSession(const std::optional<int> &session) const
{
    if (!session || *session == m_editorSessions.current())
        return false;
    const std::optional<EditorSessions::Owner> owner = m_editorSessions.ownerOf(*session);
    return owner && owner->path != m_currentFilePath;
}

bool AppDelegate::keepEditOfEarlierSession(const std::optional<int> &session, const QString &content)
{
    if (!isEarlierSession(session))
        return false;
    const std::optional<QString> path = m_editorSessions.ownerOf(*session)->path;
    if (!path) {
        m_untitledText = content;
        emit untitledTextChanged();
        QString error;
        if (!RecoveryFileManager::saveUntitledCopy(content, &error))
            reportFailure(QStringLiteral("The untitled document's recovery copy could not be written: ") + error);
    } else {
        recordEditorContentChange(content, *path);
        RecoveryFileManager::saveRecoveryVersion(*path, content);
        m_fileModificationTracker->storeRecoveryContent(content, *path);
    }
    consoleLog(QStringLiteral("📝 An edit typed before the switch was kept for ")
               + (path ? QFileInfo(*path).fileName() : QStringLiteral("the untitled document")));
    return true;
}

void AppDelegate::currentFileCouldNotBeShown(const QString &path, const QString &reason)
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
    setCurrentFilePath(std::nullopt);
    if (!restoreUntitledDocument() && m_sidebarWebView)
        m_sidebarWebView->evaluateJavaScript(beginEditorSession(std::nullopt) + QStringLiteral(
            "if (typeof window.handleGetCurrentFileResponse === 'function') { "
            "window.handleGetCurrentFileResponse({ filePath: null, content: null, hasChanges: false }); }"));
}

void AppDelegate::showNotice(const QString &message)
{
    consoleLog(QStringLiteral("ℹ️ ") + message);
    emit noticeRequested(message, false);
}

void AppDelegate::reportFailure(const QString &message)
{
    consoleLog(QStringLiteral("❌ ") + message);
    emit noticeRequested(message, true);
}

MSDDocument::ModifiedMarker AppDelegate::documentModifiedMarker()
{
    return [self = QPointer<AppDelegate>(this)](const QString &path, bool modified) {
        if (!self)
            return;
        if (modified)
            self->markFileModified(path);
        else
            self->markFileUnmodified(path);
    };
}
