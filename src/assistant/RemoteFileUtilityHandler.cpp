#include "assistant/RemoteFileUtilityHandler.h"

#include "app/AppDelegate.h"
#include "documents/NewFileName.h"
#include "platform/ConsoleLog.h"
#include "assistant/AssistantSaveSequence.h"
#include "documents/FileModificationTracker.h"
#include "documents/KnownFiles.h"
#include "documents/FilePathResolver.h"
#include "platform/NotificationCenter.h"
#include "sidebar/VirtualFolderManager.h"
#include "sidebar/VirtualFolderPaths.h"
#include "platform/WebViewJavaScriptHelper.h"
#include "platform/PageLiteral.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QPointer>
#include <QStandardPaths>
#include <QStringDecoder>
#include <QTimer>
#include <QUuid>
#include <algorithm>

namespace {

QString compactJson(const QJsonObject &object)
{
    return QString::fromUtf8(QJsonDocument(object).toJson(QJsonDocument::Compact));
}

constexpr qint64 kMaxFileBytes = 16 * 1024 * 1024;

// Reads a regular file of sane size as UTF-8, inside the file's bookmarked access.
std::optional<QString> readText(const QString &path, QString *error)
{
    FilePathResolver &resolver = FilePathResolver::shared();
    const bool bookmarked = resolver.resolveBookmark(path).has_value();
    std::optional<QString> text = resolver.withSecurityScopedAccess<std::optional<QString>>(
        path, [error](const QString &location) -> std::optional<QString> {
            const QFileInfo info(location);
            if (!info.isFile()) {
                *error = QStringLiteral("The item is not a regular file.");
                return std::nullopt;
            }
            if (info.size() > kMaxFileBytes) {
                *error = QStringLiteral("The file is too large to open.");
                return std::nullopt;
            }
            QFile file(location);
            if (!file.open(QIODevice::ReadOnly)) {
                *error = file.errorString();
                return std::nullopt;
            }
            QStringDecoder decoder(QStringDecoder::Utf8);
            QString decoded = decoder.decode(file.readAll());
            if (decoder.hasError()) {
                *error = QStringLiteral("The file couldn’t be opened because it isn’t in the correct format.");
                return std::nullopt;
            }
            return decoded;
        });
    if (text && !bookmarked)
        resolver.saveBookmark(path, path);
    return text;
}

// Puts a file the tree does not hold at the end of its root folder (made when missing) and
// saves the tree.
void addToRootFolder(VirtualFolderManager *manager, const QString &path)
{
    QList<VirtualFolder> &folders = manager->virtualFolders;
    if (allVirtualFolderFilePaths(folders).contains(path))
        return;
    auto root = std::find_if(folders.begin(), folders.end(), [](const VirtualFolder &f) { return f.name.isEmpty(); });
    if (root == folders.end()) {
        folders.append(VirtualFolder{QUuid::createUuid(), QString(), {}, true});
        root = folders.end() - 1;
    }
    root->children.append(FileTreeItem::file(path));
    manager->saveVirtualFolders();
    consoleLog(QStringLiteral("✅ Added file to root level: ") + path);
}

const QString kHideDiffScript =
    QStringLiteral("if (typeof window.hideDiffEditor === 'function') { window.hideDiffEditor(); }");

} // namespace

RemoteFileUtilityHandler::RemoteFileUtilityHandler(WebViewBinding indexWebView, const QString &documentsFolder)
    : m_indexWebView(std::move(indexWebView)), m_documentsFolder(documentsFolder)
{
}

void RemoteFileUtilityHandler::endReview()
{
    ++*m_reviewGeneration;
}

QString RemoteFileUtilityHandler::documentsFolder() const
{
    if (!m_documentsFolder.isEmpty())
        return m_documentsFolder;
    return QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
}

// ---------------------------------------------------------------------------------------------
// Replies: the request id and every text go in as JSON, never spliced between quotes.

void RemoteFileUtilityHandler::reply(const Request &request, const QJsonObject &response)
{
    if (!request.sender)
        return;
    request.sender->evaluateJavaScript(
        QStringLiteral("if (typeof window.fileUtilityAPI !== 'undefined' && window.fileUtilityAPI.onResponse) { "
                       "window.fileUtilityAPI.onResponse(")
        + jsonLiteral(request.id) + QStringLiteral(", ") + compactJson(response) + QStringLiteral("); }"));
}

void RemoteFileUtilityHandler::replySuccess(const Request &request)
{
    reply(request, {{QStringLiteral("success"), true}});
}

void RemoteFileUtilityHandler::replyError(const Request &request, const QString &error)
{
    reply(request, {{QStringLiteral("success"), false}, {QStringLiteral("error"), error}});
}

KnownFiles RemoteFileUtilityHandler::knownFiles(AppDelegate *delegate) const
{
    return KnownFiles(delegate->recentFiles(), allVirtualFolderFilePaths(delegate->virtualFolders()),
                      delegate->currentFilePath());
}

std::optional<QString> RemoteFileUtilityHandler::resolve(const Request &request, AppDelegate *delegate,
                                                         const QString &pathOrName) const
{
    // Only files the application knows are reachable: a known path of an existing item, or the
    // first file of the folder tree with that name; anything else is "not found".
    std::optional<QString> path = knownFiles(delegate).findInVirtualFolders(pathOrName);
    if (path && !QFileInfo::exists(*path))
        path.reset();
    if (!path)
        replyError(request, QStringLiteral("File not found: ") + pathOrName);
    return path;
}

// ---------------------------------------------------------------------------------------------

void RemoteFileUtilityHandler::handle(WebView *sender, const QJsonValue &body)
{
    const QJsonObject object = body.toObject();
    const QJsonValue action = object.value(QStringLiteral("action"));
    const QJsonValue requestId = object.value(QStringLiteral("requestId"));
    AppDelegate *delegate = AppDelegate::shared();
    if (!sender || object.isEmpty() || !action.isString() || !requestId.isString() || !delegate) {
        consoleLog(QStringLiteral("❌ Invalid fileUtilityAPI message format"));
        return;
    }
    const Request request{sender, requestId.toString(), object};
    const QString name = action.toString();
    const auto text = [&object](const char *key) -> std::optional<QString> {
        const QJsonValue value = object.value(QLatin1String(key));
        return value.isString() ? std::optional<QString>(value.toString()) : std::nullopt;
    };

    if (name == QLatin1String("getFileList")) {
        getFileList(request, delegate);
    } else if (name == QLatin1String("getCurrentSelectedFile")) {
        getCurrentSelectedFile(request, delegate);
    } else if (name == QLatin1String("getCurrentFile") || name == QLatin1String("getCurrentSelectedFileContent")) {
        const std::optional<QString> current = delegate->currentFilePath();
        if (!current)
            replyError(request, QStringLiteral("No file currently selected"));
        else
            sendFileContent(request, delegate, *current, true);
    } else if (name == QLatin1String("getFileContent")) {
        if (const std::optional<QString> pathOrName = text("filePathOrName"))
            sendFileContent(request, delegate, *pathOrName, false);
        else
            replyError(request, QStringLiteral("filePathOrName is required"));
    } else if (name == QLatin1String("setFileContent")) {
        setFileContent(request, delegate);
    } else if (name == QLatin1String("saveFileChanges")) {
        saveFileChanges(request, delegate);
    } else if (name == QLatin1String("createNewFile")) {
        createNewFile(request, delegate);
    } else if (name == QLatin1String("showDiff")) {
        reply(request, {{QStringLiteral("success"), true}, {QStringLiteral("message"), QStringLiteral("Diff editor shown")}});
    } else if (name == QLatin1String("applyAllChanges")) {
        applyAllChanges(request, delegate);
    } else if (name == QLatin1String("undoAllChanges")) {
        undoAllChanges(request, delegate);
    } else if (name == QLatin1String("showTextEditor")) {
        NotificationCenter::defaultCenter().post(QStringLiteral("ShowTextEditor"));
        replySuccess(request);
    } else if (name == QLatin1String("selectFileAndShowCodeEditor")) {
        selectFileAndShowCodeEditor(request, delegate);
    } else {
        replyError(request, QStringLiteral("Unknown action: ") + name);
    }
}

void RemoteFileUtilityHandler::getFileList(const Request &request, AppDelegate *delegate)
{
    QJsonArray entries;
    std::function<void(const QList<FileTreeItem> &)> collect = [&](const QList<FileTreeItem> &items) {
        for (const FileTreeItem &item : items) {
            if (item.isFile()) {
                entries.append(QJsonObject{{QStringLiteral("name"), QFileInfo(item.path()).fileName()},
                                           {QStringLiteral("path"), item.path()},
                                           {QStringLiteral("type"), QStringLiteral("file")}});
                continue;
            }
            const VirtualFolder &folder = item.folderRef();
            if (!folder.name.isEmpty())
                entries.append(QJsonObject{{QStringLiteral("name"), folder.name},
                                           {QStringLiteral("path"), uuidText(folder.id)},
                                           {QStringLiteral("type"), QStringLiteral("folder")}});
            collect(folder.children);
        }
    };
    for (const VirtualFolder &folder : delegate->virtualFolders())
        collect({FileTreeItem::folder(folder)});
    reply(request, {{QStringLiteral("success"), true}, {QStringLiteral("data"), entries}});
}

void RemoteFileUtilityHandler::getCurrentSelectedFile(const Request &request, AppDelegate *delegate)
{
    const std::optional<QString> current = delegate->currentFilePath();
    if (!current) {
        replyError(request, QStringLiteral("No file currently selected"));
        return;
    }
    reply(request, {{QStringLiteral("success"), true},
                    {QStringLiteral("data"), QJsonObject{{QStringLiteral("name"), QFileInfo(*current).fileName()},
                                                         {QStringLiteral("path"), *current}}}});
}

void RemoteFileUtilityHandler::sendFileContent(const Request &request, AppDelegate *delegate,
                                               const QString &pathOrName, bool withFileInfo)
{
    const std::optional<QString> resolved = resolve(request, delegate, pathOrName);
    if (!resolved)
        return;
    const QString path = *resolved;
    const QString name = QFileInfo(path).fileName();
    // Stored texts belong to the full path, never to a same-named file elsewhere.
    const FileModificationTracker::StoredContents stored = FileModificationTracker::getStoredContents(path);
    const FileModificationTracker::FileModificationRef pending = delegate->lookupFileModification(path);
    QString content;
    if (stored.updated) {
        content = *stored.updated;
        consoleLog(QStringLiteral("⚡ Using cached updated content for '") + name
                   + QStringLiteral("' (includes unsaved changes, length: ") + QString::number(content.size())
                   + QStringLiteral(" chars)"));
    } else if (pending && !pending->applied) {
        content = pending->after;
        consoleLog(QStringLiteral("⚡ Using pending modification content for '") + name + QStringLiteral("' (length: ")
                   + QString::number(content.size()) + QStringLiteral(" chars)"));
    } else if (stored.original) {
        content = *stored.original;
        consoleLog(QStringLiteral("⚡ Using cached original content for '") + name + QStringLiteral("' (length: ")
                   + QString::number(content.size()) + QStringLiteral(" chars)"));
    } else {
        consoleLog(QStringLiteral("📂 No cache found for '") + name + QStringLiteral("', reading from file system"));
        QString error;
        const std::optional<QString> text = readText(path, &error);
        if (!text) {
            replyError(request, QStringLiteral("Failed to read file: ") + error);
            return;
        }
        content = *text;
    }
    QJsonObject response{{QStringLiteral("success"), true}, {QStringLiteral("data"), content}};
    if (withFileInfo) {
        response.insert(QStringLiteral("fileName"), name);
        response.insert(QStringLiteral("filePath"), path);
    }
    reply(request, response);
}

void RemoteFileUtilityHandler::setFileContent(const Request &request, AppDelegate *delegate)
{
    const QJsonValue target = request.body.value(QStringLiteral("filePathOrName"));
    const QJsonValue content = request.body.value(QStringLiteral("content"));
    if (!target.isString() || !content.isString()) {
        replyError(request, QStringLiteral("filePathOrName and content are required"));
        return;
    }
    const std::optional<QString> resolved = resolve(request, delegate, target.toString());
    if (!resolved)
        return;
    const QString path = *resolved;
    const QString after = content.toString();
    // The text the proposal is reviewed against, and that rejecting it gives back, is the
    // user's own text as it is now: the editor's when the file is current (every key typed so
    // far), else its unsaved text, else the disk text. A proposal replacing one still in review
    // keeps that one's before text.
    const FileModificationTracker::FileModificationRef pending = delegate->lookupFileModification(path);
    WebView *editor = delegate->sidebarWebView();
    if (editor && delegate->currentFilePath() == path && !(pending && !pending->applied)) {
        QPointer<AppDelegate> owner(delegate);
        WebViewJavaScriptHelper::getEditorContent(editor, [this, request, owner, path, after](std::optional<QString> text) {
            if (!owner || !request.sender)
                return;
            if (text && owner->currentFilePath() == path)
                proposeChange(request, owner, path, after, *text);
            else
                proposeChange(request, owner, path, after, std::nullopt);
        });
        return;
    }
    proposeChange(request, delegate, path, after, std::nullopt);
}

void RemoteFileUtilityHandler::proposeChange(const Request &request, AppDelegate *delegate, const QString &path,
                                             const QString &after, std::optional<QString> before)
{
    if (!before)
        before = delegate->usersOwnText(path);
    if (!before) {
        // Without the text before the change there is nothing to restore: refuse the change.
        QString error;
        before = readText(path, &error);
        if (!before) {
            replyError(request, QStringLiteral("Failed to read file: ") + error);
            return;
        }
    }
    // The change is shown in the file it is for: that file becomes current the way every other
    // does, which keeps the unsaved text of the file being left.
    if (delegate->currentFilePath() != path && !delegate->openDocumentAtPath(path)) {
        replyError(request, QStringLiteral("Failed to open ") + QFileInfo(path).fileName());
        return;
    }
    NotificationCenter::defaultCenter().post(QStringLiteral("SelectFile"), path);
    delegate->fileModificationTracker()->recordModification(path, QFileInfo(path).fileName(), *before, after);
    delegate->markFileModified(path);

    WebView *editor = delegate->sidebarWebView();
    if (editor && delegate->currentFilePath() == path) {
        QPointer<WebView> target(editor);
        const QString beforeText = *before;
        const std::shared_ptr<int> review = m_reviewGeneration;
        const int generation = ++*review;
        editor->evaluateJavaScript(
            QStringLiteral("console.log('📝 FILE_TRACKING: Called from ContentView - handleSetFileContent'); "
                           "window.setEditorContentForRegularFile(")
                + jsonLiteral(after) + QStringLiteral(", ") + jsonLiteral(beforeText) + QLatin1Char(')'),
            [target, beforeText, after, generation, review](const ScriptResult &r) {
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
    replySuccess(request);
}

void RemoteFileUtilityHandler::hideDiffEditorsAfterSave()
{
    if (WebView *index = m_indexWebView.value()) {
        index->evaluateJavaScript(kHideDiffScript);
        consoleLog(QStringLiteral("📝 FILE_TRACKING: Notified index webview to hide diff editor after save"));
    } else {
        consoleLog(QStringLiteral("📝 FILE_TRACKING: Warning - indexWebView not available in coordinator"));
    }
    AppDelegate *delegate = AppDelegate::shared();
    if (WebView *editor = delegate ? delegate->sidebarWebView() : nullptr) {
        editor->evaluateJavaScript(kHideDiffScript);
        consoleLog(QStringLiteral("📝 FILE_TRACKING: Notified sidebar webview to hide diff editor after save"));
    } else {
        consoleLog(QStringLiteral("📝 FILE_TRACKING: Warning - sidebarWebView not available"));
    }
}

void RemoteFileUtilityHandler::saveFileChanges(const Request &request, AppDelegate *delegate)
{
    endReview();
    consoleLog(QStringLiteral("📝 FILE_TRACKING: saveFileChanges called - saving file"));
    const std::optional<QString> current = delegate->currentFilePath();
    if (!current) {
        replyError(request, QStringLiteral("No file currently selected"));
        return;
    }
    saveAssistantChange(delegate, *current, [this, request](bool saved, const QString &) {
        // The handler lives as long as the page view that asked.
        if (!request.sender)
            return;
        if (!saved) {
            replyError(request, QStringLiteral("Failed to save file"));
            return;
        }
        replySuccess(request);
        QTimer::singleShot(0, request.sender, [this]() { hideDiffEditorsAfterSave(); });
    });
}

void RemoteFileUtilityHandler::createNewFile(const Request &request, AppDelegate *delegate)
{
    endReview();
    const QJsonValue given = request.body.value(QStringLiteral("fileName"));
    QString name;
    if (given.isString() && !given.toString().isEmpty()) {
        name = given.toString();
        // A name is one plain file name in the documents folder, never a path.
        if (const auto problem = newFileNameProblem(name)) {
            replyError(request, QStringLiteral("Invalid file name: ") + *problem);
            return;
        }
    } else {
        name = QStringLiteral("untitled-") + QUuid::createUuid().toString(QUuid::WithoutBraces).left(8).toUpper()
               + QStringLiteral(".msd");
    }
    const QString folder = documentsFolder();
    if (folder.isEmpty() || !QDir().mkpath(folder)) {
        replyError(request, QStringLiteral("No documents folder is available"));
        return;
    }
    const QString path = QDir(folder).filePath(name);
    QFile file(path);
    // Creating never replaces an existing file.
    if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly)) {
        replyError(request, QFileInfo::exists(path) ? QStringLiteral("File already exists: ") + name
                                                    : QStringLiteral("Could not create file: ") + file.errorString());
        return;
    }
    file.close();

    VirtualFolderManager *folders = delegate->virtualFolderManager();
    folders->virtualFolders = delegate->virtualFolders();
    addToRootFolder(folders, path);
    delegate->setVirtualFolders(folders->virtualFolders);
    if (!delegate->openDocumentAtPath(path)) {
        replyError(request, QStringLiteral("Failed to open ") + name);
        return;
    }
    reply(request, {{QStringLiteral("success"), true},
                    {QStringLiteral("data"), QJsonObject{{QStringLiteral("name"), name}, {QStringLiteral("path"), path}}}});
}

void RemoteFileUtilityHandler::applyAllChanges(const Request &request, AppDelegate *delegate)
{
    endReview();
    consoleLog(QStringLiteral("📝 FILE_TRACKING: applyAllChanges called - applying all modifications"));
    // Only the files with proposals are saved; the current file's unsaved typing is not a
    // proposal and stays unsaved.
    delegate->acceptAllProposals([](const QStringList &failed) { reportAcceptFailures(failed); });
    replySuccess(request);
}

void RemoteFileUtilityHandler::undoAllChanges(const Request &request, AppDelegate *delegate)
{
    endReview();
    delegate->undoAllModifications();
    replySuccess(request);
}

void RemoteFileUtilityHandler::reportAcceptFailures(const QStringList &failed)
{
    AppDelegate *delegate = AppDelegate::shared();
    if (failed.isEmpty() || !delegate)
        return;
    QStringList names;
    for (const QString &path : failed)
        names << QStringLiteral("“") + QFileInfo(path).fileName() + QStringLiteral("”");
    // The user must learn that the accepted text is not on disk yet.
    delegate->reportFailure(QStringLiteral("The accepted change could not be saved to ") + names.join(QStringLiteral(", "))
                            + QStringLiteral("; it is kept as unsaved text."));
}

void RemoteFileUtilityHandler::selectFileAndShowCodeEditor(const Request &request, AppDelegate *delegate)
{
    endReview();
    const QJsonValue target = request.body.value(QStringLiteral("filePathOrName"));
    if (!target.isString()) {
        replyError(request, QStringLiteral("filePathOrName is required"));
        return;
    }
    const std::optional<QString> path = resolve(request, delegate, target.toString());
    if (!path)
        return;
    // The editor shows the chosen file, and the file being left keeps its unsaved text; the
    // opening selects it in the sidebar.
    if (!delegate->openDocumentAtPath(*path)) {
        replyError(request, QStringLiteral("Failed to open ") + QFileInfo(*path).fileName());
        return;
    }
    NotificationCenter::defaultCenter().post(QStringLiteral("ShowTextEditor"));
    replySuccess(request);
}
