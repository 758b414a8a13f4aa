#include "assistant/RemoteFileUtilityHandler.h"

#include "assistant/FileTextReader.h"
#include "documents/DocumentFileReader.h"
#include "documents/FileModificationTracker.h"
#include "documents/PageFileGate.h"
#include "platform/ConsoleLog.h"
#include "platform/NotificationCenter.h"
#include "sidebar/VirtualFolderManager.h"
#include "sidebar/VirtualFolderPaths.h"
#include "platform/WebViewJavaScriptHelper.h"
#include "platform/PageLiteral.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QStandardPaths>
#include <QUuid>
#include <algorithm>

namespace {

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

} // namespace

RemoteFileUtilityHandler::RemoteFileUtilityHandler(QPointer<AssistantHost> host, WebViewBinding indexWebView,
                                                   const QString &documentsFolder)
    : m_host(host), m_documentsFolder(documentsFolder), m_review(host, std::move(indexWebView))
{
}

QString RemoteFileUtilityHandler::documentsFolder() const
{
    if (!m_documentsFolder.isEmpty())
        return m_documentsFolder;
    return QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
}

std::optional<QString> RemoteFileUtilityHandler::resolve(const Request &request, const QString &pathOrName) const
{
    // Only diagram documents the application knows are reachable (the page's file gate): a
    // known path, or the first file of the folder tree with that name; anything else is "not
    // found".
    const std::optional<QString> path = m_host->pageFiles().findInVirtualFolders(pathOrName);
    if (!path)
        request.replyError(QStringLiteral("File not found: ") + pathOrName);
    return path;
}

// ---------------------------------------------------------------------------------------------

void RemoteFileUtilityHandler::handle(WebView *sender, const QJsonValue &body)
{
    const QJsonObject object = body.toObject();
    const QJsonValue action = object.value(QStringLiteral("action"));
    const QJsonValue requestId = object.value(QStringLiteral("requestId"));
    if (!sender || object.isEmpty() || !action.isString() || !requestId.isString() || !m_host) {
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
        getFileList(request);
    } else if (name == QLatin1String("getCurrentSelectedFile")) {
        getCurrentSelectedFile(request);
    } else if (name == QLatin1String("getCurrentFile") || name == QLatin1String("getCurrentSelectedFileContent")) {
        if (const std::optional<QString> current = shownFile(request))
            sendFileContent(request, *current, true);
    } else if (name == QLatin1String("getFileContent")) {
        if (const std::optional<QString> pathOrName = text("filePathOrName"))
            sendFileContent(request, *pathOrName, false);
        else
            request.replyError(QStringLiteral("filePathOrName is required"));
    } else if (name == QLatin1String("setFileContent")) {
        setFileContent(request);
    } else if (name == QLatin1String("saveFileChanges")) {
        m_review.saveCurrentFile(request);
    } else if (name == QLatin1String("createNewFile")) {
        createNewFile(request);
    } else if (name == QLatin1String("showDiff")) {
        request.reply({{QStringLiteral("success"), true}, {QStringLiteral("message"), QStringLiteral("Diff editor shown")}});
    } else if (name == QLatin1String("applyAllChanges")) {
        m_review.applyAll(request);
    } else if (name == QLatin1String("undoAllChanges")) {
        m_review.undoAll(request);
    } else if (name == QLatin1String("showTextEditor")) {
        NotificationCenter::defaultCenter().post(QStringLiteral("ShowTextEditor"));
        request.replySuccess();
    } else if (name == QLatin1String("selectFileAndShowCodeEditor")) {
        selectFileAndShowCodeEditor(request);
    } else {
        request.replyError(QStringLiteral("Unknown action: ") + name);
    }
}

std::optional<QString> RemoteFileUtilityHandler::shownFile(const Request &request) const
{
    const PageFileGate gate = m_host->pageFiles();
    if (const std::optional<QString> refusal = gate.shownFileRefusal())
        request.replyError(*refusal);
    return gate.shownFile();
}

void RemoteFileUtilityHandler::getFileList(const Request &request)
{
    const PageFileGate gate = m_host->pageFiles();
    QJsonArray entries;
    // Appends the rows of `items`; a folder is named only when it holds, at any depth, a file the
    // page may reach: a folder of nothing the page may reach is none of its business either.
    std::function<bool(const QList<FileTreeItem> &)> collect = [&](const QList<FileTreeItem> &items) {
        bool any = false;
        for (const FileTreeItem &item : items) {
            if (item.isFile()) {
                // Only what the page may reach is named to it: other files the user keeps in
                // the list (their names, where they live, rows of files gone) are none of its
                // business.
                if (!gate.mayReach(item.path()))
                    continue;
                entries.append(QJsonObject{{QStringLiteral("name"), QFileInfo(item.path()).fileName()},
                                           {QStringLiteral("path"), item.path()},
                                           {QStringLiteral("type"), QStringLiteral("file")}});
                any = true;
                continue;
            }
            const VirtualFolder &folder = item.folderRef();
            const qsizetype at = entries.size();
            if (!collect(folder.children))
                continue;
            any = true;
            if (!folder.name.isEmpty())
                entries.insert(at, QJsonObject{{QStringLiteral("name"), folder.name},
                                               {QStringLiteral("path"), uuidText(folder.id)},
                                               {QStringLiteral("type"), QStringLiteral("folder")}});
        }
        return any;
    };
    for (const VirtualFolder &folder : m_host->virtualFolders())
        collect({FileTreeItem::folder(folder)});
    request.reply({{QStringLiteral("success"), true}, {QStringLiteral("data"), entries}});
}

void RemoteFileUtilityHandler::getCurrentSelectedFile(const Request &request)
{
    const std::optional<QString> current = shownFile(request);
    if (!current)
        return;
    request.reply({{QStringLiteral("success"), true},
                   {QStringLiteral("data"), QJsonObject{{QStringLiteral("name"), QFileInfo(*current).fileName()},
                                                        {QStringLiteral("path"), *current}}}});
}

void RemoteFileUtilityHandler::sendFileContent(const Request &request, const QString &pathOrName,
                                               bool withFileInfo)
{
    const std::optional<QString> resolved = resolve(request, pathOrName);
    if (!resolved)
        return;
    const QString path = *resolved;
    const QString name = QFileInfo(path).fileName();
    // Stored texts belong to the full path, never to a same-named file elsewhere.
    const FileModificationTracker::StoredContents stored = FileModificationTracker::getStoredContents(path);
    const FileModificationTracker::FileModificationRef pending = m_host->lookupFileModification(path);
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
    } else if (const std::optional<QString> own = m_host->usersOwnText(path)) {
        // The user's own unsaved text, also when it was restored from a recovery copy: the rule
        // a proposal is made against.
        content = *own;
        consoleLog(QStringLiteral("⚡ Using the unsaved text of '") + name + QStringLiteral("' (length: ")
                   + QString::number(content.size()) + QStringLiteral(" chars)"));
    } else if (stored.original) {
        content = *stored.original;
        consoleLog(QStringLiteral("⚡ Using cached original content for '") + name + QStringLiteral("' (length: ")
                   + QString::number(content.size()) + QStringLiteral(" chars)"));
    } else {
        consoleLog(QStringLiteral("📂 No cache found for '") + name + QStringLiteral("', reading from file system"));
        QString error;
        const std::optional<QString> text = readFileText(path, &error);
        if (!text) {
            request.replyError(QStringLiteral("Failed to read file: ") + error);
            return;
        }
        content = *text;
    }
    QJsonObject response{{QStringLiteral("success"), true}, {QStringLiteral("data"), content}};
    if (withFileInfo) {
        response.insert(QStringLiteral("fileName"), name);
        response.insert(QStringLiteral("filePath"), path);
    }
    request.reply(response);
}

void RemoteFileUtilityHandler::setFileContent(const Request &request)
{
    const QJsonValue target = request.body.value(QStringLiteral("filePathOrName"));
    const QJsonValue content = request.body.value(QStringLiteral("content"));
    if (!target.isString() || !content.isString()) {
        request.replyError(QStringLiteral("filePathOrName and content are required"));
        return;
    }
    // A proposal no larger than a file the editor opens; a larger one would stall the window
    // and fill the stores.
    if (const std::optional<QString> problem = DocumentFileReader::textSizeProblem(content.toString())) {
        consoleLog(QStringLiteral("🚫 Refused a proposed change: ") + *problem);
        request.replyError(QStringLiteral("The proposed text was refused: ") + *problem);
        return;
    }
    if (const std::optional<QString> path = resolve(request, target.toString()))
        m_review.propose(request, *path, content.toString());
}

void RemoteFileUtilityHandler::createNewFile(const Request &request)
{
    m_review.endReview();
    const QJsonValue given = request.body.value(QStringLiteral("fileName"));
    const QString name = given.isString() && !given.toString().isEmpty()
                             ? given.toString()
                             : QStringLiteral("untitled-")
                                   + QUuid::createUuid().toString(QUuid::WithoutBraces).left(8).toUpper()
                                   + QStringLiteral(".msd");
    const QString folder = documentsFolder();
    // A name is one plain diagram document's name in the documents folder, never a path.
    if (const auto problem = m_host->pageFiles().newFileProblem(folder, name)) {
        request.replyError(*problem);
        return;
    }
    if (folder.isEmpty() || !QDir().mkpath(folder)) {
        request.replyError(QStringLiteral("No documents folder is available"));
        return;
    }
    const QString path = QDir(folder).filePath(name);
    QFile file(path);
    // Creating never replaces an existing file.
    if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly)) {
        request.replyError(QFileInfo::exists(path) ? QStringLiteral("File already exists: ") + name
                                                   : QStringLiteral("Could not create file: ") + file.errorString());
        return;
    }
    file.close();

    VirtualFolderManager *folders = m_host->virtualFolderManager();
    folders->virtualFolders = m_host->virtualFolders();
    addToRootFolder(folders, path);
    m_host->setVirtualFolders(folders->virtualFolders);
    if (!m_host->openDocumentAtPath(path)) {
        request.replyError(QStringLiteral("Failed to open ") + name);
        return;
    }
    request.reply({{QStringLiteral("success"), true},
                   {QStringLiteral("data"), QJsonObject{{QStringLiteral("name"), name}, {QStringLiteral("path"), path}}}});
}

void RemoteFileUtilityHandler::selectFileAndShowCodeEditor(const Request &request)
{
    m_review.endReview();
    const QJsonValue target = request.body.value(QStringLiteral("filePathOrName"));
    if (!target.isString()) {
        request.replyError(QStringLiteral("filePathOrName is required"));
        return;
    }
    const std::optional<QString> path = resolve(request, target.toString());
    if (!path)
        return;
    // The editor shows the chosen file, and the file being left keeps its unsaved text; the
    // opening selects it in the sidebar.
    if (!m_host->openDocumentAtPath(*path)) {
        request.replyError(QStringLiteral("Failed to open ") + QFileInfo(*path).fileName());
        return;
    }
    NotificationCenter::defaultCenter().post(QStringLiteral("ShowTextEditor"));
    request.replySuccess();
}
