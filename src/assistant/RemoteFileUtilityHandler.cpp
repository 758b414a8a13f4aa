/*
 * Answers the assistant page's file-interface messages. `handle` checks the message's shape and
 * that its action has a row in the step table, then routes the action to a direct reply, to
 * `PageFileRequests` over the host as it is now, or to `ProposalReview`. Each named file goes
 * through `take`, which sends the refusal itself when the target holds no file, so callers act
 * only on a file they got back. The shown file is read from the editor first so unsaved keys are
 * kept. Listings and file-making requests are charged to the optional allowance.
 */
#include "assistant/RemoteFileUtilityHandler.h"

#include "assistant/FileTextReader.h"
#include "documents/ChosenFiles.h"
#include "documents/FileOperationsManager.h"
#include "documents/PageFileGate.h"
#include "platform/ConsoleLog.h"
#include "platform/NotificationCenter.h"
#include "sidebar/VirtualFolderPaths.h"
#include "platform/WebViewJavaScriptHelper.h"
#include "platform/PageLiteral.h"
#include "platform/PageRequestAllowance.h"
#include "webbridge/DocumentStepTable.h"
#include "webbridge/FileUtilityInterface.h"

#include <QFileInfo>
#include <QJsonArray>

RemoteFileUtilityHandler::RemoteFileUtilityHandler(QPointer<AssistantHost> host, WebViewBinding indexWebView,
                                                   const QString &documentsFolder, PageRequestAllowance *allowance)
    : m_host(host), m_documentsFolder(documentsFolder), m_review(host, std::move(indexWebView)), m_allowance(allowance)
{
}

QString RemoteFileUtilityHandler::documentsFolder() const
{
    // An empty folder given at construction falls back to the interface's shared documents folder,
    // looked up again on each call.
    return m_documentsFolder.isEmpty() ? FileUtilityInterface::documentsFolder() : m_documentsFolder;
}

std::optional<PassedFile> RemoteFileUtilityHandler::take(const Request &request,
                                                         const PageFileRequests::Target &target) const
{
    // When the target holds no file, the request is answered here with its refusal. The caller
    // must not reply again, and acts only on a returned file.
    if (!target.file)
        request.reply(target.refusal);
    return target.file;
}

PageFileRequests RemoteFileUtilityHandler::files() const
{
    // This is built afresh on each call, so it sees the host's files and folder as they are now.
    // It dereferences the host, which `handle` checked before dispatching.
    return PageFileRequests(*m_host, documentsFolder());
}

// ---------------------------------------------------------------------------------------------

bool RemoteFileUtilityHandler::changesFiles(const QJsonValue &body)
{
    const QJsonValue action = body.toObject().value(QStringLiteral("action"));
    // Only these two actions may change the file shown. Any other action, or a body without a
    // string action, gives false.
    return action == QLatin1String("createNewFile") || action == QLatin1String("selectFileAndShowCodeEditor");
}

void RemoteFileUtilityHandler::handle(WebView *sender, const QJsonValue &body)
{
    const QJsonObject object = body.toObject();
    const QJsonValue action = object.value(QStringLiteral("action"));
    const QJsonValue requestId = object.value(QStringLiteral("requestId"));
    // A message that is malformed, or that arrives after the host is gone, gets no reply at all:
    // without a string request id there is nothing to answer.
    if (!sender || object.isEmpty() || !action.isString() || !requestId.isString() || !m_host) {
        consoleLog(QStringLiteral("❌ Invalid fileUtilityAPI message format"));
        return;
    }
    const Request request{sender, requestId.toString(), object};
    const QString name = action.toString();
    // An action without a row in the table of steps is none the page has.
    if (!DocumentStepTable::fileRequest(DocumentStepTable::Origin::assistantPage, name)) {
        request.replyError(QStringLiteral("Unknown action: ") + name);
        return;
    }
    // Reads a string field of the message. A missing or non-string field gives none rather than an
    // empty string, so a missing name is told apart from an empty one.
    const auto text = [&object](const char *key) -> std::optional<QString> {
        const QJsonValue value = object.value(QLatin1String(key));
        return value.isString() ? std::optional<QString>(value.toString()) : std::nullopt;
    };

    if (name == QLatin1String("getFileList")) {
        getFileList(request);
    } else if (name == QLatin1String("getCurrentSelectedFile")) {
        request.reply(files().currentSelectedFile());
    } else if (name == QLatin1String("getCurrentFile") || name == QLatin1String("getCurrentSelectedFileContent")) {
        // Both names answer the shown file with its file info; `getFileContent` below answers
        // without it.
        if (const std::optional<PassedFile> current = take(request, files().shown()))
            replyWithText(request, *current, true);
    } else if (name == QLatin1String("getFileContent")) {
        const std::optional<QString> pathOrName = text("filePathOrName");
        if (!pathOrName)
            request.replyError(QStringLiteral("filePathOrName is required"));
        else if (const std::optional<PassedFile> file = take(request, files().named(*pathOrName)))
            replyWithText(request, *file, false);
    } else if (name == QLatin1String("setFileContent")) {
        setFileContent(request);
    } else if (name == QLatin1String("saveFileChanges")) {
        m_review.saveCurrentFile(request);
    } else if (name == QLatin1String("createNewFile")) {
        createNewFile(request);
    } else if (name == QLatin1String("showDiff")) {
        // Only replies success; nothing is shown by this handler.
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
        // Reached only for an action the step table knows but this dispatch does not.
        request.replyError(QStringLiteral("Unknown action: ") + name);
    }
}

void RemoteFileUtilityHandler::replyWithText(const Request &request, const PassedFile &file, bool withFileInfo)
{
    // The file the editor shows is read from the editor, behind every key typed before the
    // request (keys the page has not handled yet, and keys held for a page that is loaded again
    // after its process ended): a proposal made from the answer keeps them. Text the editor took
    // in through a link to another file, an editor that shows another document, or one that
    // cannot answer, leaves the answer to what is held for the file itself.
    const FileOperationsManager *operations = m_host->fileOperationsManager();
    // Without an editor view or operations manager, when the editor shows another file, or when
    // the editor holds another file's text, the text held for the file itself is answered at once.
    if (!m_host->editorWebView() || !operations || !operations->editorShows(file.path)
        || ChosenFiles::holdsAnotherFilesText(file.path)) {
        request.reply(files().fileContent(file, withFileInfo, readFileText));
        return;
    }
    const QPointer<AssistantHost> host = m_host;
    const QString folder = documentsFolder();
    host->putInEditorAnswering(QStringLiteral("window.codeEditor ? window.codeEditor.getValue() : null"),
                               [host, folder, request, file, withFileInfo](const ScriptResult &read) {
                                   // The host or the sending page may be gone by the time the
                                   // editor answers; then no reply is sent.
                                   if (!host || request.senderGone())
                                       return;
                                   // A failed script, a non-string result (null when the page has
                                   // no code editor), or editor text that has meanwhile become
                                   // another file's falls back to the held text. That read uses
                                   // the captured host and folder, since this handler may be gone.
                                   if (!read.ok || read.value.typeId() != QMetaType::QString
                                       || ChosenFiles::holdsAnotherFilesText(file.path)) {
                                       request.reply(PageFileRequests(*host, folder).fileContent(file, withFileInfo, readFileText));
                                       return;
                                   }
                                   request.reply(PageFileRequests::contentAnswer(file.path, read.value.toString(), withFileInfo));
                               });
}

void RemoteFileUtilityHandler::getFileList(const Request &request)
{
    const PageFileGate gate = m_host->pageFiles();
    QJsonArray entries;
    // Counts every file row looked at, reachable or not; the allowance is charged for all of them.
    qsizetype looked = 0;
    // Appends the rows of `items`; a folder is named only when it holds, at any depth, a file the
    // page may reach: a folder of nothing the page may reach is none of its business either.
    std::function<bool(const QList<FileTreeItem> &)> collect = [&](const QList<FileTreeItem> &items) {
        bool any = false;
        for (const FileTreeItem &item : items) {
            if (item.isFile()) {
                // Only what the page may reach is named to it: other files the user keeps in
                // the list (their names, where they live, rows of files gone) are none of its
                // business.
                ++looked;
                if (!gate.mayReach(item.path()))
                    continue;
                entries.append(QJsonObject{{QStringLiteral("name"), QFileInfo(item.path()).fileName()},
                                           {QStringLiteral("path"), item.path()},
                                           {QStringLiteral("type"), QStringLiteral("file")}});
                any = true;
                continue;
            }
            const VirtualFolder &folder = item.folderRef();
            // `at` marks where the folder's row belongs, so it can be inserted before its children
            // once they prove to hold a reachable file. For example, entries [a] followed by
            // folder F with reachable child b become [a, F, b]; if b were unreachable, F would add
            // nothing.
            const qsizetype at = entries.size();
            if (!collect(folder.children))
                continue;
            any = true;
            // A nameless folder still reports its reachable children upward, which keeps its
            // parent listed, but gets no row of its own.
            if (!folder.name.isEmpty())
                entries.insert(at, QJsonObject{{QStringLiteral("name"), folder.name},
                                               {QStringLiteral("path"), uuidText(folder.id)},
                                               {QStringLiteral("type"), QStringLiteral("folder")}});
        }
        return any;
    };
    for (const VirtualFolder &folder : m_host->virtualFolders())
        collect({FileTreeItem::folder(folder)});
    if (m_allowance)
        m_allowance->chargeFiles(looked);
    request.reply({{QStringLiteral("success"), true}, {QStringLiteral("data"), entries}});
}

void RemoteFileUtilityHandler::setFileContent(const Request &request)
{
    const QJsonValue target = request.body.value(QStringLiteral("filePathOrName"));
    const QJsonValue content = request.body.value(QStringLiteral("content"));
    if (!target.isString() || !content.isString()) {
        request.replyError(QStringLiteral("filePathOrName and content are required"));
        return;
    }
    // The content is checked before the target is looked up, so a refused proposal never touches
    // the file lookup.
    if (const std::optional<QJsonObject> refusal = PageFileRequests::proposalRefusal(content.toString()))
        return request.reply(*refusal);
    // `take` answers a refusal itself; otherwise `ProposalReview` owns the answer from here.
    if (const std::optional<PassedFile> file = take(request, files().named(target.toString())))
        m_review.propose(request, file->path, content.toString());
}

void RemoteFileUtilityHandler::createNewFile(const Request &request)
{
    // The diff of the last proposal stops being shown before another file is made and becomes the
    // shown one.
    m_review.endReview();
    files().createNewFile(request.body.value(QStringLiteral("fileName")), answerFileChange(request));
}

PageFileRequests::Answer RemoteFileUtilityHandler::answerFileChange(const Request &request)
{
    // Charged as the page asks, before the file is made or opened.
    if (m_allowance)
        m_allowance->chargeFileChange();
    // The allowance is a raw pointer, so the charge of a failed answer is given back only while
    // this handler's `m_alive` token still exists. A successful answer keeps the charge. Either
    // way the request is answered exactly once.
    return [request, allowance = m_allowance, alive = std::weak_ptr<int>(m_alive)](const QJsonObject &answer) {
        if (allowance && !alive.expired() && !answer.value(QStringLiteral("success")).toBool())
            allowance->returnFileChange();
        request.reply(answer);
    };
}

void RemoteFileUtilityHandler::selectFileAndShowCodeEditor(const Request &request)
{
    // Ends the review first, so the diff is hidden even when the request is then refused.
    m_review.endReview();
    const QJsonValue target = request.body.value(QStringLiteral("filePathOrName"));
    if (!target.isString()) {
        request.replyError(QStringLiteral("filePathOrName is required"));
        return;
    }
    // Opening is charged only after the target proves reachable; a refusal from `take` costs
    // nothing.
    if (const std::optional<PassedFile> file = take(request, files().named(target.toString())))
        files().openInTextEditor(file->path, answerFileChange(request));
}
