#include "webbridge/EditorDocumentBridge.h"

#include "documents/ChosenFiles.h"
#include "documents/DocumentFileReader.h"
#include "documents/FileModificationTracker.h"
#include "documents/FilePathResolver.h"
#include "documents/RecoveryFileManager.h"
#include "documents/TextFileForm.h"
#include "platform/ConsoleLog.h"
#include "platform/NotificationCenter.h"
#include "platform/PageLiteral.h"
#include "platform/WebView.h"
#include "platform/WebViewJavaScriptHelper.h"
#include "webbridge/EditorTextMirror.h"
#include "webbridge/PageBridgeHost.h"

#include <QFile>
#include <QFileInfo>
#include <QJsonObject>
#include <QStringDecoder>

namespace {

// The editor session an edit message was typed in, when the page gave one.
std::optional<int> sessionOf(const QJsonValue &body)
{
    const QJsonValue session = body.toObject().value(QStringLiteral("session"));
    return session.isDouble() ? std::optional<int>(session.toInt()) : std::nullopt;
}

} // namespace

EditorDocumentBridge::EditorDocumentBridge(PageBridgeHost *host, std::function<void(const QString &)> showInDiagram,
                                           QObject *parent)
    : QObject(parent), m_host(host), m_showInDiagram(std::move(showInDiagram))
{
}

void EditorDocumentBridge::handleGetCurrentFileRequest()
{
    // An opening made while the page loaded may have left the text for this moment.
    PageBridgeHost *host = m_host;
    if (!host || !host->answerEditorPageRequest())
        handleGetCurrentFileMessage();
}

void EditorDocumentBridge::handleFileContentChanged(const QJsonValue &body)
{
    const QJsonValue flag = body.toObject().value(QStringLiteral("isModified"));
    const bool isModified = flag.isBool() ? flag.toBool() : true;
    PageBridgeHost *host = m_host;
    if (!host || !host->currentFilePath())
        return;
    // The mark of an edit typed before another document opened went with that edit.
    if (host->isEarlierSession(sessionOf(body)))
        return;
    const QString path = *host->currentFilePath();
    if (isModified) {
        host->markFileModified(path);
        NotificationCenter::defaultCenter().post(QStringLiteral("MSDDocumentContentShouldUpdate"));
    } else {
        host->markFileUnmodified(path);
    }
}

void EditorDocumentBridge::handleContentChangeMessage(const QJsonValue &body, const EditorTextMirror *texts)
{
    consoleLog(QStringLiteral("🔔 handleContentChangeMessage called"));
    const QJsonObject object = body.toObject();
    const QJsonValue content = object.value(QStringLiteral("content"));
    if (body.isObject() && content.isString()) {
        handleEdit(sessionOf(body), content.toString());
        return;
    }
    const QJsonValue number = object.value(QStringLiteral("text"));
    if (number.isDouble()) {
        if (const std::optional<QString> text = texts ? texts->textNumbered(qint64(number.toDouble())) : std::nullopt)
            handleEdit(sessionOf(body), *text);
        else
            // the page was asked for the whole text and reports the edit again with it
            consoleLog(QStringLiteral("📝 FILE_TRACKING: Edit of a text not held here - waiting for the whole text"));
        return;
    }
    const std::optional<QString> path = m_host ? m_host->currentFilePath() : std::nullopt;
    consoleLog(QStringLiteral("📝 FILE_TRACKING: handleContentChangeMessage - Missing data or currentFilePath"));
    if (body.isObject())
        consoleLog(QStringLiteral("📝 FILE_TRACKING: Message data: [") + body.toObject().keys().join(QStringLiteral(", "))
                   + QLatin1Char(']'));
    else
        consoleLog(QStringLiteral("📝 FILE_TRACKING: Message body is not a dictionary"));
    consoleLog(QStringLiteral("📝 FILE_TRACKING: currentFilePath = ") + path.value_or(QStringLiteral("nil")));
}

void EditorDocumentBridge::handleAcceptChangesMessage(const QJsonValue &body)
{
    PageBridgeHost *host = m_host;
    const QJsonValue content = body.toObject().value(QStringLiteral("content"));
    if (!host || !content.isString())
        return;
    // The Accept the user clicked acts on the review it was clicked in: one clicked before
    // another document opened (the page lagging behind) is that document's, never the one
    // shown now.
    std::optional<QString> path = host->currentFilePath();
    if (const std::optional<std::optional<QString>> clickedIn = host->documentOfEarlierSession(sessionOf(body)))
        path = *clickedIn;
    else if (host->isEarlierSession(sessionOf(body)))
        return consoleLog(QStringLiteral("🚫 An Accept clicked in a document no longer known accepts nothing"));
    if (!path) {
        // The untitled document's review: its text is the accepted one, unsaved.
        host->endUntitledReview(content.toString());
        return;
    }
    if (host->acceptProposal(*path, content.toString()))
        consoleLog(QStringLiteral("✅ Accepted the proposed change of ") + QFileInfo(*path).fileName());
}

void EditorDocumentBridge::handleEdit(std::optional<int> session, const QString &text)
{
    PageBridgeHost *host = m_host;
    if (!host)
        return;
    if (host->keepEditOfEarlierSession(session, text))
        return;
    const std::optional<QString> path = host->currentFilePath();
    if (!path) {
        // No file is current: the text is the untitled document's.
        host->recordUntitledEdit(text);
        return;
    }
    consoleLog(QStringLiteral("📝 FILE_TRACKING: Received content change for '") + QFileInfo(*path).fileName()
               + QStringLiteral("' (content length: ") + QString::number(text.size()) + QStringLiteral(" chars)"));
    host->recordEditorContentChange(text, *path);
    consoleLog(QStringLiteral("📝 About to call notifyEditingActivity()..."));
    consoleLog(QStringLiteral("📝 Editing activity detected - scheduling debounced recovery save"));
    host->scheduleDebouncedRecoverySave();
    consoleLog(QStringLiteral("📝 notifyEditingActivity() call completed - check logs above for confirmation"));
}

void EditorDocumentBridge::handleGetOriginalContentMessage(const QJsonValue &body)
{
    PageBridgeHost *host = m_host;
    // The Reject the user clicked acts on the review it was clicked in: one clicked before
    // another document opened (the page lagging behind) ends that document's review, and
    // touches neither the text nor the mark of the one shown now.
    if (const std::optional<std::optional<QString>> clickedIn = host ? host->documentOfEarlierSession(sessionOf(body))
                                                                     : std::nullopt) {
        if (!*clickedIn)
            host->endUntitledReview(std::nullopt);
        else if (!host->rejectProposal(**clickedIn, std::nullopt))
            consoleLog(QStringLiteral("📝 FILE_TRACKING: A Reject clicked before another document opened found no "
                                      "proposal of '")
                       + QFileInfo(**clickedIn).fileName() + QStringLiteral("' - nothing restored"));
        return;
    }
    if (host && host->isEarlierSession(sessionOf(body)))
        return consoleLog(QStringLiteral("🚫 A Reject clicked in a document no longer known restores nothing"));
    const std::optional<QString> path = host ? host->currentFilePath() : std::nullopt;
    WebView *view = host ? host->sidebarWebView() : nullptr;
    if (host && !path) {
        // The untitled document's review was rejected: the page shows the user's own text again.
        host->endUntitledReview(std::nullopt);
        return;
    }
    if (!path || !view) {
        consoleLog(QStringLiteral("📝 FILE_TRACKING: handleGetOriginalContentMessage - Missing currentFilePath or sidebarWebView"));
        return;
    }
    // A rejected proposal gives back the user's own text as it was when the proposal came,
    // unsaved edits included; the text on disk is what a review of anything else goes back to.
    const QJsonValue shown = body.toObject().value(QStringLiteral("content"));
    if (host->rejectProposal(*path, shown.isString() ? std::optional<QString>(shown.toString()) : std::nullopt))
        return;
    const QString name = QFileInfo(*path).fileName();
    consoleLog(QStringLiteral("📝 FILE_TRACKING: Rejecting changes - restoring original content for '") + name
               + QLatin1Char('\''));
    // Stored texts belong to the full path: a same-named file elsewhere never lends its text.
    const std::optional<QString> original = FileModificationTracker::getStoredContents(*path).original;
    if (!original) {
        consoleLog(QStringLiteral("📝 FILE_TRACKING: Warning - No original content found for '") + name
                   + QStringLiteral("' to restore"));
        return;
    }
    consoleLog(QStringLiteral("📝 FILE_TRACKING: Found original content for '") + name + QStringLiteral("' (length: ")
               + QString::number(original->size()) + QStringLiteral(" chars) - restoring"));
    const QString filePath = *path;
    host->putInEditor(
        QStringLiteral("window.setEditorContentForRegularFile(") + jsonLiteral(*original) + QLatin1Char(')'),
        [host = QPointer<PageBridgeHost>(host), filePath, name](const ScriptResult &result) {
            if (!host)
                return;
            if (!result.ok) {
                // The editor did not take the text back: what it holds stays the file's unsaved text.
                consoleLog(QStringLiteral("❌ The original content of '") + name + QStringLiteral("' was not restored: ")
                           + result.error);
                return;
            }
            host->clearContentStorage(filePath);
            host->markFileUnmodified(filePath);
            consoleLog(QStringLiteral("📝 FILE_TRACKING: Restored original and cleared storage for '") + name
                       + QLatin1Char('\''));
        });
}

namespace {

// The unsaved text of a file marked modified, from its recovery copy; none without one.
std::optional<QString> readRecoveryText(const QString &path, FileModificationTracker *tracker, bool logMissing)
{
    if (!FileModificationTracker::sharedModifiedFiles().contains(path))
        return std::nullopt;
    QString reason;
    const std::optional<QString> recovered = RecoveryFileManager::readRecoveryText(path, &reason);
    if (!recovered && reason.isEmpty()) {
        if (logMissing)
            consoleLog(QStringLiteral("⚠️ File is marked as modified but no recovery file found for: ") + path
                       + QStringLiteral(" - Test Name"));
        return std::nullopt;
    }
    if (!recovered) {
        consoleLog(QStringLiteral("⚠️ Recovery file exists but could not read content for: ") + path
                   + QStringLiteral(" - Test Name"));
        return std::nullopt;
    }
    const QString text = *recovered;
    tracker->storeRecoveryContent(text, path);
    consoleLog(QStringLiteral("📂 Loaded and cached recovery content from disk for: ") + path
               + QStringLiteral(" - Test Name"));
    return text;
}

} // namespace

void EditorDocumentBridge::handleGetCurrentFileMessage()
{
    PageBridgeHost *host = m_host;
    WebView *view = host ? host->sidebarWebView() : nullptr;
    if (!view) {
        consoleLog(QStringLiteral("📝 FILE_TRACKING: handleGetCurrentFileMessage - sidebarWebView not available"));
        return;
    }
    const std::optional<QString> currentPath = host->currentFilePath();
    if (!currentPath) {
        consoleLog(QStringLiteral("📝 FILE_TRACKING: No current file to load"));
        if (host->restoreUntitledDocument())
            return;
        // A freshly loaded page edits the current document from the moment it holds its text:
        // the session goes in with it.
        host->putInEditor(host->beginEditorSession(currentPath)
                              + QStringLiteral("if (typeof window.handleGetCurrentFileResponse === 'function') { "
                                               "window.handleGetCurrentFileResponse({ filePath: null, content: null, "
                                               "hasChanges: false }); }"),
                          {}, true);
        return;
    }
    const QString path = *currentPath;
    const QString name = QFileInfo(path).fileName();
    FileModificationTracker *tracker = host->fileModificationTracker();
    consoleLog(QStringLiteral("📝 FILE_TRACKING: Sidebar requested current file - '") + name + QLatin1Char('\''));
    const FileModificationTracker::StoredContents stored = FileModificationTracker::getStoredContents(path);

    QString textToShow;
    QString original;
    // A proposal under review (also one kept across a quit or a crash) is shown as a review
    // against the user's own text, with the edits made in the review; never as unsaved text.
    const FileModificationTracker::FileModificationRef proposal = host->lookupFileModification(path);
    const bool reviewing = proposal && !proposal->applied;
    bool recoveryMode = false;
    bool changedOnDisk = false;
    std::optional<QString> fileText;

    if (!stored.original) {
        consoleLog(QStringLiteral("📂 No cache found for '") + name + QStringLiteral("', reading from file system"));
        FilePathResolver &resolver = FilePathResolver::shared();
        const std::optional<QString> bookmarked = resolver.resolveBookmark(path);
        QString error;
        std::optional<FileDiskState> readState;
        std::optional<TextFileForm> form;
        fileText = resolver.withSecurityScopedAccess<std::optional<QString>>(
            path, [&error, &readState, &form](const QString &location) -> std::optional<QString> {
                // Only a regular file of sane size is read; a pipe or a device never blocks.
                const DocumentFileReader::Result read = DocumentFileReader::read(location);
                if (!read.ok) {
                    error = read.reason;
                    return std::nullopt;
                }
                readState = read.diskState;
                form = read.form;
                return read.text;
            });
        if (!fileText) {
            consoleLog(QStringLiteral("❌ Error reading file: ") + error);
            host->currentFileCouldNotBeShown(path, error);
            return;
        }
        if (!bookmarked && readState)
            ChosenFiles::bookmarkReadFile(path, FileIdentity{readState->device, readState->inode});
        if (form)
            KnownTextForms::record(path, *form);
        if (const std::optional<QString> notice = form ? form->readingNotice(name) : std::nullopt)
            host->showLastingNotice(*notice);
        if (reviewing) {
            if (readState)
                KnownDiskStates::recordUnlessKnown(path, *readState);
            textToShow = stored.updated && *stored.updated != proposal->before ? *stored.updated : proposal->after;
        } else if (const std::optional<QString> recovered = readRecoveryText(path, tracker, true)) {
            textToShow = *recovered;
            recoveryMode = true;
            changedOnDisk = host->unsavedTextBaseChanged(path, readState);
        } else {
            if (readState)
                KnownDiskStates::record(path, *readState);
            // no proposal is under review here (that is the branch above)
            textToShow = stored.updated ? *stored.updated : *fileText;
        }
        m_showInDiagram(textToShow);
        tracker->storeOriginalContent(*fileText, path);
        original = *fileText;
    } else {
        original = *stored.original;
        consoleLog(QStringLiteral("⚡ Using cached original content for '") + name + QStringLiteral("' (length: ")
                   + QString::number(original.size()) + QStringLiteral(" chars)"));
        if (reviewing) {
            textToShow = stored.updated && *stored.updated != proposal->before ? *stored.updated : proposal->after;
        } else if (stored.recovery) {
            consoleLog(QStringLiteral("📂 Using cached recovery content for '") + name + QStringLiteral("' (length: ")
                       + QString::number(stored.recovery->size()) + QStringLiteral(" chars)"));
            textToShow = *stored.recovery;
            recoveryMode = true;
        } else if (const std::optional<QString> recovered = readRecoveryText(path, tracker, false)) {
            textToShow = *recovered;
            recoveryMode = true;
        } else if (stored.updated) {
            consoleLog(QStringLiteral("⚡ Using cached updated content for '") + name + QStringLiteral("' (length: ")
                       + QString::number(stored.updated->size()) + QStringLiteral(" chars)"));
            textToShow = *stored.updated;
        } else {
            textToShow = original;
        }
        m_showInDiagram(textToShow);
    }

    const bool hasChanges = FileModificationTracker::getStoredContents(path).updated.has_value();
    if (recoveryMode) {
        consoleLog(QStringLiteral("📝 FILE_TRACKING: Using recovery content - showing without diff view"));
        if (changedOnDisk)
            host->showUnsavedTextNotice(
                QStringLiteral("“") + name
                    + QStringLiteral("” changed on disk after its unsaved changes were made. The unsaved changes are "
                                     "shown; saving asks before it replaces the version on disk."),
                path);
        else
            host->showTextRestoredNotice(QStringLiteral("Unsaved changes of “") + name + QStringLiteral("” were restored."),
                                         path);
        // The restored text is the user's own, as if typed in this run: a proposal is reviewed
        // against it and Reject gives it back.
        host->recordEditorContentChange(textToShow, path);
        const bool hadNoOriginal = !stored.original;
        const QString readText = fileText.value_or(QString());
        host->putInEditor(
            host->beginEditorSession(path) + QStringLiteral("window.setEditorContentWithoutChangeTracking(")
                + jsonLiteral(textToShow) + QLatin1Char(')') + WebViewJavaScriptHelper::editorSavedTextScript(original),
            [host = QPointer<PageBridgeHost>(host), hadNoOriginal, readText, path](const ScriptResult &result) {
                if (!result.ok) {
                    consoleLog(QStringLiteral("❌ Error loading file in editor: ") + result.error);
                    return;
                }
                if (hadNoOriginal && host)
                    host->fileModificationTracker()->storeOriginalContent(readText, path);
            },
            true);
        return;
    }
    if (reviewing) {
        original = proposal->before;
        host->showNotice(QStringLiteral("The proposed change of “") + name
                         + QStringLiteral("” is under review again; Reject gives back your own text."));
    }
    host->putInEditor(
        host->beginEditorSession(path)
            + QStringLiteral("    (function() {\n        if (typeof window.handleGetCurrentFileResponse === 'function') {\n"
                       "            window.handleGetCurrentFileResponse({\n                filePath: ")
            + jsonLiteral(path) + QStringLiteral(",\n                content: ") + jsonLiteral(textToShow)
            + QStringLiteral(",\n                originalContent: ") + jsonLiteral(original)
            + QStringLiteral(",\n                hasChanges: ") + jsBool(hasChanges)
            + QStringLiteral("\n            });\n        }\n    })();"),
        [name](const ScriptResult &result) {
            if (!result.ok)
                consoleLog(QStringLiteral("❌ Error sending current file to sidebar: ") + result.error);
            else
                consoleLog(QStringLiteral("📝 FILE_TRACKING: Sent current file to sidebar - '") + name + QLatin1Char('\''));
        },
        true);
}
