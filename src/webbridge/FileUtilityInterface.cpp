#include "webbridge/FileUtilityInterface.h"

#include "platform/ConsoleLog.h"
#include "documents/FileModificationTracker.h"
#include "documents/DocumentFileReader.h"
#include "documents/FileOperationsManager.h"
#include "documents/PageFileGate.h"
#include "platform/NotificationCenter.h"
#include "platform/PageLiteral.h"
#include "platform/WebViewJavaScriptHelper.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QStandardPaths>
#include <QTimer>
#include <QUuid>
#include <map>

namespace {

QJsonObject success(const QJsonObject &more = {})
{
    QJsonObject o = more;
    o.insert(QStringLiteral("success"), true);
    return o;
}

QString fileNameOf(const QString &path)
{
    return QFileInfo(path).fileName();
}

QString stringField(const QJsonObject &o, const char *name)
{
    const QJsonValue v = o.value(QLatin1String(name));
    return v.isString() ? v.toString() : QString();
}

bool hasString(const QJsonObject &o, const char *name)
{
    return o.value(QLatin1String(name)).isString();
}

void post(const QString &name, const QVariant &object = {}, const QVariantMap &info = {})
{
    NotificationCenter::defaultCenter().post(name, object, info);
}

} // namespace

FileUtilityInterface::FileUtilityInterface(FileRequestHost *host, WebViewBinding sidebarWebView, QObject *parent)
    : QObject(parent), m_host(host), m_sidebarWebView(std::move(sidebarWebView))
{
}

QString FileUtilityInterface::replyScript(const QString &requestId, const QJsonObject &reply)
{
    return QStringLiteral("if (typeof window.fileUtilityAPI !== 'undefined' && window.fileUtilityAPI.onResponse) {"
                          " window.fileUtilityAPI.onResponse(")
           + jsonLiteral(requestId) + QStringLiteral(", ")
           + QString::fromUtf8(QJsonDocument(reply).toJson(QJsonDocument::Compact)) + QStringLiteral("); }");
}

QString FileUtilityInterface::documentsFolder()
{
    return QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
}

void FileUtilityInterface::reply(WebView *sender, const QString &requestId, const QJsonObject &reply)
{
    if (sender)
        sender->evaluateJavaScript(replyScript(requestId, reply));
}

void FileUtilityInterface::fail(WebView *sender, const QString &requestId, const QString &error)
{
    reply(sender, requestId, {{QStringLiteral("success"), false}, {QStringLiteral("error"), error}});
}

void FileUtilityInterface::handleMessage(WebView *sender, const QJsonValue &body)
{
    const QJsonObject request = body.toObject();
    if (!sender || !body.isObject() || !hasString(request, "action") || !hasString(request, "requestId")) {
        consoleLog(QStringLiteral("❌ Invalid fileUtilityAPI message format"));
        return;
    }
    const QString action = stringField(request, "action");
    const QString id = stringField(request, "requestId");
    if (!m_host) {
        fail(sender, id, QStringLiteral("The application is not ready"));
        return;
    }
    // Every file a request names or implies passes one rule: a diagram document the
    // application knows, there now as a regular file.
    const PageFileGate gate = m_host->pageFiles();
    const QString argument = stringField(request, "filePathOrName");
    const auto notFound = [&]() { fail(sender, id, QStringLiteral("File not found: ") + argument); };
    // The file shown, for a request that acts on it; refused when none is shown or no page may
    // reach the one shown.
    const auto shown = [&]() -> std::optional<QString> {
        if (const std::optional<QString> refusal = gate.shownFileRefusal())
            fail(sender, id, *refusal);
        return gate.shownFile();
    };

    if (action == QLatin1String("getFileList")) {
        getFileList(sender, id, gate);
    } else if (action == QLatin1String("getCurrentSelectedFile")) {
        const std::optional<QString> file = shown();
        if (!file)
            return;
        reply(sender, id, success({{QStringLiteral("data"), QJsonObject{{QStringLiteral("name"), fileNameOf(*file)},
                                                                         {QStringLiteral("path"), *file}}}}));
    } else if (action == QLatin1String("getCurrentSelectedFileContent")) {
        if (const std::optional<QString> file = shown())
            sendFileContent(sender, id, *file, true);
    } else if (action == QLatin1String("getFileContent")) {
        if (!hasString(request, "filePathOrName"))
            return fail(sender, id, QStringLiteral("Missing filePathOrName parameter"));
        // A known file deleted since has no content to give: its old text is no answer.
        const std::optional<QString> path = gate.findInRecentFiles(argument);
        if (!path)
            return notFound();
        sendFileContent(sender, id, *path, false);
    } else if (action == QLatin1String("setFileContent")) {
        if (!hasString(request, "filePathOrName") || !hasString(request, "content"))
            return fail(sender, id, QStringLiteral("Missing filePathOrName or content parameter"));
        if (const std::optional<QString> problem = DocumentFileReader::textSizeProblem(stringField(request, "content"))) {
            consoleLog(QStringLiteral("🚫 Refused a proposed change: ") + *problem);
            return fail(sender, id, QStringLiteral("The proposed text was refused: ") + *problem);
        }
        const std::optional<QString> path = gate.findInVirtualFolders(argument);
        if (!path)
            return notFound();
        setFileContent(sender, id, *path, stringField(request, "content"));
    } else if (action == QLatin1String("saveFileChanges")) {
        if (const std::optional<QString> file = shown())
            saveFileChanges(sender, id, *file);
    } else if (action == QLatin1String("createNewFile")) {
        createNewFile(sender, id, stringField(request, "fileName"));
    } else if (action == QLatin1String("showDiff")) {
        if (!hasString(request, "updatedCode"))
            return fail(sender, id, QStringLiteral("Missing updatedCode parameter"));
        reply(sender, id, success({{QStringLiteral("message"), QStringLiteral("Diff editor shown")}}));
    } else if (action == QLatin1String("applyAllChanges")) {
        applyAllChanges(sender, id);
    } else if (action == QLatin1String("undoAllChanges")) {
        undoAllChanges(sender, id);
    } else if (action == QLatin1String("showTextEditor") || action == QLatin1String("showCodeEditor")) {
        post(QStringLiteral("ShowTextEditor"));
        reply(sender, id, success());
    } else if (action == QLatin1String("selectFileAndShowCodeEditor")) {
        if (!hasString(request, "filePathOrName"))
            return fail(sender, id, QStringLiteral("filePathOrName is required"));
        const std::optional<QString> path = gate.findInVirtualFolders(argument);
        if (!path)
            return notFound();
        selectFileAndShowCodeEditor(sender, id, *path);
    } else if (action == QLatin1String("saveFileAs")) {
        const std::optional<QString> file = shown();
        if (!file)
            return;
        const QString format = hasString(request, "format") ? stringField(request, "format") : QStringLiteral("msd");
        post(QStringLiteral("SaveFileAs"), {}, {{QStringLiteral("format"), format}, {QStringLiteral("filePath"), *file}});
        reply(sender, id, success({{QStringLiteral("format"), format}}));
    } else if (action == QLatin1String("enterPreviewMode")) {
        post(QStringLiteral("EnterPreviewMode"));
        reply(sender, id, success());
    } else if (action == QLatin1String("hideLeftSidebar")) {
        post(QStringLiteral("HideLeftSidebar"));
        reply(sender, id, success());
    } else if (action == QLatin1String("shareFile")) {
        if (!hasString(request, "fileName"))
            return fail(sender, id, QStringLiteral("fileName is required"));
        const QString name = stringField(request, "fileName");
        const std::optional<QString> path = gate.findInRecentFiles(name);
        if (!path)
            return fail(sender, id, QStringLiteral("File not found: ") + name);
        post(QStringLiteral("ShareFile"), {}, {{QStringLiteral("filePath"), *path}, {QStringLiteral("fileName"), name}});
        reply(sender, id, success({{QStringLiteral("fileName"), name}}));
    } else {
        fail(sender, id, QStringLiteral("Unknown action: ") + action);
    }
}

void FileUtilityInterface::getFileList(WebView *sender, const QString &id, const PageFileGate &gate)
{
    // The recent files the page may reach, then their folders: the page is told of no other
    // entry the store holds (another kind of file, a folder, one gone since).
    QJsonArray entries;
    std::map<QString, bool> parents; // sorted, distinct
    for (const QString &path : gate.reachable(m_host->recentFiles())) {
        entries.append(QJsonObject{{QStringLiteral("name"), QFileInfo(path).fileName()},
                                   {QStringLiteral("path"), path},
                                   {QStringLiteral("type"), QStringLiteral("file")}});
        const QString parent = path.left(qMax(0, path.lastIndexOf(QLatin1Char('/'))));
        if (!parent.isEmpty() && parent != QLatin1String("/"))
            parents[parent] = true;
    }
    for (const auto &[parent, unused] : parents)
        entries.append(QJsonObject{{QStringLiteral("name"), QFileInfo(parent).fileName()},
                                   {QStringLiteral("path"), parent},
                                   {QStringLiteral("type"), QStringLiteral("folder")}});
    reply(sender, id, success({{QStringLiteral("data"), entries}}));
}

void FileUtilityInterface::sendFileContent(WebView *sender, const QString &id, const QString &path, bool withFileInfo)
{
    const QString name = fileNameOf(path);
    const FileModificationTracker::StoredContents stored = FileModificationTracker::getStoredContents(path);
    const FileModificationTracker::FileModificationRef pending = m_host->lookupFileModification(path);
    QString text;
    if (stored.updated) {
        consoleLog(QStringLiteral("⚡ Using cached updated content for '") + name
                   + QStringLiteral("' (includes unsaved changes, length: ") + QString::number(stored.updated->size())
                   + QStringLiteral(" chars)"));
        text = *stored.updated;
    } else if (pending && !pending->applied) {
        consoleLog(QStringLiteral("⚡ Using pending modification content for '") + name + QStringLiteral("' (length: ")
                   + QString::number(pending->after.size()) + QStringLiteral(" chars)"));
        text = pending->after;
    } else if (const std::optional<QString> own = m_host->usersOwnText(path)) {
        // The user's own unsaved text, also when it was restored from a recovery copy.
        consoleLog(QStringLiteral("⚡ Using the unsaved text of '") + name + QStringLiteral("' (length: ")
                   + QString::number(own->size()) + QStringLiteral(" chars)"));
        text = *own;
    } else if (stored.original) {
        consoleLog(QStringLiteral("⚡ Using cached original content for '") + name + QStringLiteral("' (length: ")
                   + QString::number(stored.original->size()) + QStringLiteral(" chars)"));
        text = *stored.original;
    } else {
        consoleLog(QStringLiteral("📂 No cache found for '") + name + QStringLiteral("', reading from file system"));
        const DocumentFileReader::Result read = DocumentFileReader::read(path);
        if (!read.ok)
            return fail(sender, id, QStringLiteral("Failed to read file: ") + read.reason);
        text = read.text;
    }
    QJsonObject content = success({{QStringLiteral("data"), text}});
    if (withFileInfo) {
        content.insert(QStringLiteral("fileName"), name);
        content.insert(QStringLiteral("filePath"), path);
    }
    reply(sender, id, content);
}

void FileUtilityInterface::setFileContent(WebView *sender, const QString &id, const QString &path, const QString &content)
{
    // The proposal is shown in the file it is for: that file becomes current the one safe way,
    // which keeps the unsaved text of the file being left.
    if (m_host->currentFilePath() != path && !m_host->openDocumentAtPath(path))
        return fail(sender, id, QStringLiteral("Failed to open ") + fileNameOf(path));
    // Reviewed against, and given back on rejecting, the user's own text: unsaved edits and a
    // proposal still in review included; the disk text only when there is none.
    std::optional<QString> own = m_host->usersOwnText(path);
    if (!own) {
        const DocumentFileReader::Result read = DocumentFileReader::read(path);
        own = read.ok ? read.text : QString();
    }
    const QString before = *own;
    m_host->recordProposal(path, before, content);
    WebView *editor = m_sidebarWebView.value();
    if (m_host->currentFilePath() == path && editor) {
        QPointer<FileUtilityInterface> self(this);
        // Both go behind the keys handed to the page before: those keys edit the text they were
        // typed into (the file left, when this one was opened for the proposal), never the proposal.
        const QString showDiff =
            QStringLiteral("if (typeof window.showDiffEditor === 'function') { window.showDiffEditor(") + jsonLiteral(before)
            + QStringLiteral(", ") + jsonLiteral(content) + QStringLiteral("); }");
        m_host->putInEditor(QStringLiteral("window.setEditorContentForRegularFile(") + jsonLiteral(content)
                                + QStringLiteral(", ") + jsonLiteral(before) + QLatin1Char(')'),
                            [self, showDiff](const ScriptResult &result) {
                                if (!result.ok || !self)
                                    return;
                                QTimer::singleShot(100, self, [self, showDiff]() {
                                    if (self && self->m_host)
                                        self->m_host->putInEditor(showDiff);
                                });
                            });
    }
    reply(sender, id, success());
}

void FileUtilityInterface::saveFileChanges(WebView *sender, const QString &id, const QString &path)
{
    m_host->fileModificationTracker()->markModificationApplied(path);
    FileOperationsManager *files = m_host->fileOperationsManager();
    if (!files->sidebarWebView)
        return fail(sender, id, QStringLiteral("Failed to save file"));
    QPointer<FileUtilityInterface> self(this);
    QPointer<WebView> target(sender);
    WebViewJavaScriptHelper::getEditorContent(files->sidebarWebView, [self, target, id, path](std::optional<QString> text) {
        if (!self || !self->m_host)
            return;
        self->m_host->fileOperationsManager()->writeContentToFile(text, path, [self, target, id, path](bool ok) {
            if (!self || !self->m_host)
                return;
            if (!ok)
                return self->fail(target, id, QStringLiteral("Failed to save file"));
            self->m_host->markFileUnmodified(path);
            self->reply(target, id, success());
            QPointer<FileRequestHost> host = self->m_host;
            QTimer::singleShot(0, self, [host]() {
                if (!host)
                    return;
                if (WebView *chat = host->chatWebView())
                    chat->evaluateJavaScript(QStringLiteral("if (typeof window.hidePendingActions === 'function') { window.hidePendingActions(); }"));
                if (WebView *editor = host->sidebarWebView())
                    editor->evaluateJavaScript(QStringLiteral("if (typeof window.hideDiffEditor === 'function') { window.hideDiffEditor(); }"));
            });
        });
    });
}

void FileUtilityInterface::createNewFile(WebView *sender, const QString &id, const QString &requestedName)
{
    QString name = requestedName;
    if (name.isEmpty())
        name = QStringLiteral("untitled-") + QUuid::createUuid().toString(QUuid::WithoutBraces).left(8).toUpper()
               + QStringLiteral(".msd");
    // A name is one plain diagram document's name inside the documents folder, nothing more.
    const QString folder = documentsFolder();
    if (const auto problem = m_host->pageFiles().newFileProblem(folder, name))
        return fail(sender, id, *problem);
    if (!QDir().mkpath(folder))
        return fail(sender, id, QStringLiteral("Could not create the documents folder: ") + folder);
    const QString path = QDir(folder).filePath(name);
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly)) {
        if (QFileInfo::exists(path) || QFileInfo(path).isSymLink())
            return fail(sender, id, QStringLiteral("A file named '") + name + QStringLiteral("' already exists"));
        return fail(sender, id, QStringLiteral("Could not create ") + name + QStringLiteral(": ") + file.errorString());
    }
    file.close();
    // The new file joins the sidebar at root level, then becomes current.
    m_host->addFileToSidebar(path);
    if (!m_host->openDocumentAtPath(path))
        return fail(sender, id, QStringLiteral("Failed to open ") + name);
    reply(sender, id, success({{QStringLiteral("data"), QJsonObject{{QStringLiteral("name"), name}, {QStringLiteral("path"), path}}}}));
}

void FileUtilityInterface::applyAllChanges(WebView *sender, const QString &id)
{
    // Only the files with proposals are accepted and saved; unsaved typing elsewhere stays so.
    QPointer<FileUtilityInterface> self(this);
    QPointer<WebView> target(sender);
    m_host->acceptAllProposals([self, target, id](const QStringList &failed) {
        if (!self)
            return;
        if (failed.isEmpty())
            return self->reply(target, id, success());
        QStringList names;
        for (const QString &path : failed)
            names << fileNameOf(path);
        self->fail(target, id, QStringLiteral("Failed to save ") + names.join(QStringLiteral(", ")));
    });
}

void FileUtilityInterface::undoAllChanges(WebView *sender, const QString &id)
{
    // Each proposal gives its own file back the text it had when it came (the editor too, when
    // that file is shown); nothing else is touched.
    QPointer<FileUtilityInterface> self(this);
    QPointer<WebView> target(sender);
    m_host->undoAllModifications([self, target, id](int, const QStringList &errors) {
        if (!self)
            return;
        if (!errors.isEmpty())
            return self->fail(target, id, errors.join(QLatin1Char('\n')));
        self->reply(target, id, success());
    });
}

void FileUtilityInterface::selectFileAndShowCodeEditor(WebView *sender, const QString &id, const QString &path)
{
    if (!m_host->openDocumentAtPath(path))
        return fail(sender, id, QStringLiteral("Failed to open ") + fileNameOf(path));
    post(QStringLiteral("SelectFile"), path);
    post(QStringLiteral("ShowTextEditor"));
    reply(sender, id, success());
}
