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
#include "webbridge/PageLiteral.h"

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

} // namespace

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
        const std::optional<QString> copy = RecoveryFileManager::recoveryFileMap().contains(absolute)
                                                ? RecoveryFileManager::getRecoveryFileURL(absolute)
                                                : std::nullopt;
        fileIsGone = !QFileInfo(absolute).exists() && !QFileInfo(absolute).isSymLink() && copy
                     && QFileInfo(*copy).isFile();
        if (!fileIsGone) {
            reportFailure(DocumentFileReader::describeFailure(absolute, read.reason));
            return false;
        }
        read = DocumentFileReader::Result{true, QString(), false, QString()};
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
                changedOnDiskSince = !fileIsGone && !RecoveryFileManager::isRecoveryNewer(*copy, absolute);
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
        m_sidebarWebView->evaluateJavaScript(script, [absolute](const ScriptResult &result) {
            if (!result.ok)
                consoleLog(QStringLiteral("❌ Error loading file in editor: ") + result.error);
        });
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

    m_fileModificationTracker->storeOriginalContent(read.text, absolute);
    if (shown.kind == ShownKind::unsaved) {
        m_latestEditorText.insert(absolute, shown.text);
        markFileModified(absolute);
    }
    setCurrentFilePath(absolute);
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
                   + QStringLiteral(" no longer exists; its unsaved text was restored from its recovery copy. Save it to "
                                    "keep it."));
    else if (read.decodedAsLatin1)
        showNotice(quotedName(absolute)
                   + QStringLiteral(" is not UTF-8 text: it was read as Latin-1 and will be saved as UTF-8."));
    else if (changedOnDiskSince)
        showNotice(QStringLiteral("Unsaved changes of ") + quotedName(absolute)
                   + QStringLiteral(" were restored; the file was changed on disk after they were made, and saving "
                                    "replaces that version."));
    else if (shown.kind == ShownKind::unsaved)
        showNotice(QStringLiteral("Unsaved changes of ") + quotedName(absolute) + QStringLiteral(" were restored."));
    return true;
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
