#include "webbridge/FileUtilityInterface.h"

#include "platform/ConsoleLog.h"
#include "documents/FileModificationTracker.h"
#include "documents/DocumentFileReader.h"
#include "documents/FileOperationsManager.h"
#include "documents/PageFileGate.h"
#include "documents/PassedFile.h"
#include "documents/ProposalsAwaitingReview.h"
#include "platform/NotificationCenter.h"
#include "platform/PageLiteral.h"
#include "platform/WebViewJavaScriptHelper.h"
#include "webbridge/DocumentStepTable.h"
#include "webbridge/PageFileRequests.h"

#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QStandardPaths>
#include <QTimer>
#include <map>

namespace {

QJsonObject success(const QJsonObject &more = {})
{
    return PageFileRequests::success(more);
}

// The editor page's file reader.
std::optional<QString> readDocument(const PassedFile &file, QString *error)
{
    const DocumentFileReader::Result read = DocumentFileReader::readForPage(file);
    if (!read.ok)
        *error = read.reason;
    return read.ok ? std::optional<QString>(read.text) : std::nullopt;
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

PageFileRequests::Answer FileUtilityInterface::answerLater(WebView *sender, const QString &requestId)
{
    // The page that asked may be gone by then: it gets nothing.
    return [sender = QPointer<WebView>(sender), requestId](const QJsonObject &answer) {
        if (sender)
            sender->evaluateJavaScript(replyScript(requestId, answer));
    };
}

void FileUtilityInterface::fail(WebView *sender, const QString &requestId, const QString &error)
{
    reply(sender, requestId, PageFileRequests::failure(error));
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
    // Every file a request names or implies passes one rule, the same for both pages: a diagram
    // document the application knows, there now as a regular file.
    // An action without a row in the table of steps is none the page has.
    if (!DocumentStepTable::fileRequest(DocumentStepTable::Origin::editorPage, action))
        return fail(sender, id, QStringLiteral("Unknown action: ") + action);
    PageFileRequests files(*m_host, documentsFolder());
    const QString argument = stringField(request, "filePathOrName");
    // The file a request names, or the file shown for a request that acts on it; each answers
    // its refusal itself.
    const auto take = [&](const PageFileRequests::Target &target) -> std::optional<PassedFile> {
        if (!target.file)
            reply(sender, id, target.refusal);
        return target.file;
    };

    if (action == QLatin1String("getFileList")) {
        getFileList(sender, id, m_host->pageFiles());
    } else if (action == QLatin1String("getCurrentSelectedFile")) {
        reply(sender, id, files.currentSelectedFile());
    } else if (action == QLatin1String("getCurrentSelectedFileContent")) {
        if (const std::optional<PassedFile> file = take(files.shown()))
            reply(sender, id, files.fileContent(*file, true, readDocument));
    } else if (action == QLatin1String("getFileContent")) {
        if (!hasString(request, "filePathOrName"))
            return fail(sender, id, QStringLiteral("Missing filePathOrName parameter"));
        // A known file deleted since has no content to give: its old text is no answer.
        if (const std::optional<PassedFile> file = take(files.named(argument)))
            reply(sender, id, files.fileContent(*file, false, readDocument));
    } else if (action == QLatin1String("setFileContent")) {
        if (!hasString(request, "filePathOrName") || !hasString(request, "content"))
            return fail(sender, id, QStringLiteral("Missing filePathOrName or content parameter"));
        if (const std::optional<QJsonObject> refusal = PageFileRequests::proposalRefusal(stringField(request, "content")))
            return reply(sender, id, *refusal);
        if (const std::optional<PassedFile> file = take(files.named(argument)))
            m_host->proposeChange(sender, id, file->path, stringField(request, "content"));
    } else if (action == QLatin1String("saveFileChanges")) {
        // Nothing while a proposal, of this file or another, awaits the user's decision (from
        // the moment it was taken): a page never saves a proposal the user has not reviewed.
        if (const std::optional<QString> refusal = ProposalsAwaitingReview::pageSaveRefusal())
            return fail(sender, id, *refusal);
        if (const std::optional<PassedFile> file = take(files.shown()))
            saveFileChanges(sender, id, *file);
    } else if (action == QLatin1String("createNewFile")) {
        files.createNewFile(request.value(QStringLiteral("fileName")), answerLater(sender, id));
    } else if (action == QLatin1String("showDiff")) {
        if (!hasString(request, "updatedCode"))
            return fail(sender, id, QStringLiteral("Missing updatedCode parameter"));
        reply(sender, id, success({{QStringLiteral("message"), QStringLiteral("Diff editor shown")}}));
    } else if (action == QLatin1String("applyAllChanges")) {
        // Proposals wait for the user's Accept or Reject; a page cannot accept them itself.
        if (const std::optional<QString> refusal = ProposalsAwaitingReview::pageSaveRefusal())
            return fail(sender, id, *refusal);
        applyAllChanges(sender, id);
    } else if (action == QLatin1String("undoAllChanges")) {
        undoAllChanges(sender, id);
    } else if (action == QLatin1String("showTextEditor") || action == QLatin1String("showCodeEditor")) {
        post(QStringLiteral("ShowTextEditor"));
        reply(sender, id, success());
    } else if (action == QLatin1String("selectFileAndShowCodeEditor")) {
        if (!hasString(request, "filePathOrName"))
            return fail(sender, id, QStringLiteral("filePathOrName is required"));
        if (const std::optional<PassedFile> file = take(files.named(argument)))
            files.openInTextEditor(file->path, answerLater(sender, id));
    } else if (action == QLatin1String("saveFileAs")) {
        const std::optional<PassedFile> file = take(files.shown());
        if (!file)
            return;
        const QString format = hasString(request, "format") ? stringField(request, "format") : QStringLiteral("msd");
        post(QStringLiteral("SaveFileAs"), {}, {{QStringLiteral("format"), format}, {QStringLiteral("filePath"), file->path}});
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
        const std::optional<PassedFile> file = take(files.named(name));
        if (!file)
            return;
        post(QStringLiteral("ShareFile"), {}, {{QStringLiteral("filePath"), file->path}, {QStringLiteral("fileName"), name}});
        // Success only once the share dialog is open; else the page is told why it is not.
        if (const std::optional<QString> refusal = m_host->shareFile(file->path))
            return fail(sender, id, *refusal);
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

void FileUtilityInterface::saveFileChanges(WebView *sender, const QString &id, const PassedFile &file)
{
    // The page's save writes only into the file the gate passed, or nowhere.
    const QString path = file.path;
    const FileIdentity passed = file.identity;
    m_host->fileModificationTracker()->markModificationApplied(path);
    FileOperationsManager *files = m_host->fileOperationsManager();
    if (!files->sidebarWebView)
        return fail(sender, id, QStringLiteral("Failed to save file"));
    QPointer<FileUtilityInterface> self(this);
    QPointer<WebView> target(sender);
    const ProposalsAwaitingReview::SaveStart start(path);
    files->readEditorTextOf(path, [self, target, id, path, start, passed](std::optional<QString> text) {
        if (!self || !self->m_host)
            return;
        self->m_host->fileOperationsManager()->writeContentToFile(text, path, [self, target, id, path, start](bool ok) {
            if (!self || !self->m_host)
                return;
            if (!ok)
                return self->fail(target, id, QStringLiteral("Failed to save file"));
            // A proposal made while the save went on stays under review, its file marked.
            // Keys typed while it asked or wrote stay unsaved.
            if (start.settlesFile() && self->m_host->fileOperationsManager()->editorHoldsOnlyWrittenText(path))
                self->m_host->markFileUnmodified(path);
            self->reply(target, id, success());
            QPointer<FileRequestHost> host = self->m_host;
            QTimer::singleShot(0, self, [host]() {
                // The save began once no proposal awaited review: one that does now came since.
                if (!host || ProposalsAwaitingReview::pageSaveRefusal())
                    return;
                if (WebView *chat = host->chatWebView())
                    chat->evaluateJavaScript(QStringLiteral("if (typeof window.hidePendingActions === 'function') { window.hidePendingActions(); }"));
                if (WebView *editor = host->sidebarWebView())
                    editor->evaluateJavaScript(QStringLiteral("if (typeof window.hideDiffEditor === 'function') { window.hideDiffEditor(); }"));
            });
        }, passed);
    });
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
