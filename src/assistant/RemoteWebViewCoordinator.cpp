#include "assistant/RemoteWebView.h"

#include "platform/ConsoleLog.h"
#include "assistant/RemoteFileUtilityHandler.h"
#include "assistant/SpeechManager.h"
#include "documents/PageFileGate.h"
#include "documents/DocumentFileReader.h"
#include "documents/FileOperationsManager.h"
#include "platform/NotificationCenter.h"
#include "platform/PageLiteral.h"

#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPointer>
#include <QTimer>
#include <algorithm>
#include <utility>

namespace {
QString compactJson(const QJsonObject &object)
{
    return QString::fromUtf8(QJsonDocument(object).toJson(QJsonDocument::Compact));
}

QString describeBody(const QJsonValue &body)
{
    return QString::fromUtf8(QJsonDocument(QJsonArray{body}).toJson(QJsonDocument::Compact)).mid(1).chopped(1);
}
} // namespace

RemoteWebView::Coordinator::Coordinator(WebViewBinding index, AssistantServices services, QObject *parent)
    : QObject(parent), indexWebView(std::move(index)), m_services(std::move(services))
{
    m_fileUtility = std::make_unique<RemoteFileUtilityHandler>(m_services.host, indexWebView, m_services.documentsFolder,
                                                               &m_requests);
}

bool RemoteWebView::Coordinator::admit(WebView *sender, const QString &name, const QJsonValue &body)
{
    if (name == QLatin1String("consoleLogHandler") || name == QLatin1String("stopSpeechRecording") || m_requests.admit())
        return true;
    const QJsonValue requestId = body.toObject().value(QStringLiteral("requestId"));
    if (name == QLatin1String("fileUtilityAPI") && requestId.isString())
        FileUtilityRequest{sender, requestId.toString(), {}}.replyError(
            QStringLiteral("Too many requests: the page asks faster than the application answers; ask again in a moment"));
    return false;
}

RemoteWebView::Coordinator::~Coordinator() = default;

WebView *RemoteWebView::Coordinator::editorPage() const
{
    return m_services.host ? m_services.host->editorWebView() : nullptr;
}

SpeechManager *RemoteWebView::Coordinator::speech() const
{
    return m_services.speech ? m_services.speech : SpeechManager::shared();
}

void RemoteWebView::Coordinator::handleScriptMessage(WebView *sender, const QString &name, const QJsonValue &body)
{
    const PageLogLimiter::Scope linesOfThePage(m_consoleLines);
    if (name == QLatin1String("getSequenceCodeHandler")) {
        sendSequenceCode(sender, body);
    } else if (name == QLatin1String("aiCodeHandler")) {
        handleAICode(body);
    } else if (name == QLatin1String("hideDiffEditor")) {
        handleAcceptAll();
    } else if (name == QLatin1String("hideDiffAndRestoreOriginal")) {
        handleRejectAll();
    } else if (name == QLatin1String("requestFileList")) {
        sendFileList(sender);
    } else if (name == QLatin1String("fileUtilityAPI")) {
        handleFileUtilityMessage(sender, body);
    } else if (name == QLatin1String("consoleLogHandler")) {
        handleConsoleLog(body);
    } else if (name == QLatin1String("getUserCredentials")) {
        sendUserCredentials(sender);
    } else if (name == QLatin1String("toggleSpeechRecording")) {
        QPointer<SpeechManager> manager(speech());
        QTimer::singleShot(0, manager, [manager]() {
            if (manager)
                manager->toggleRecording();
        });
    } else if (name == QLatin1String("stopSpeechRecording")) {
        QPointer<SpeechManager> manager(speech());
        QTimer::singleShot(0, manager, [manager]() {
            if (manager)
                manager->stopRecording();
        });
    } else if (name == QLatin1String("showSignIn")) {
        QTimer::singleShot(0, this, []() {
            NotificationCenter::defaultCenter().post(QStringLiteral("ShowSignInSheet"));
            consoleLog(QStringLiteral("🔐 AI Assistant requested sign-in, showing native sheet"));
        });
    }
}

void RemoteWebView::Coordinator::sendSequenceCode(WebView *sender, const QJsonValue &body)
{
    const QJsonValue requestId = body.toObject().value(QStringLiteral("requestId"));
    if (!sender || !requestId.isString())
        return;
    QPointer<WebView> reply(sender);
    const QString id = requestId.toString();
    auto answer = [reply, id](const QJsonObject &fields) {
        if (!reply)
            return;
        QJsonObject response = fields;
        response.insert(QStringLiteral("requestId"), id);
        reply->evaluateJavaScript(
            QStringLiteral("    if (typeof window.handleSequenceCodeResponse === 'function') {\n"
                           "        window.handleSequenceCodeResponse(")
                + compactJson(response) + QStringLiteral(");\n    }"),
            [](const ScriptResult &r) {
                if (!r.ok)
                    consoleLog(QStringLiteral("❌ Error sending sequence code response: ") + r.error
                               + QStringLiteral(" - Test Name"));
            });
    };
    WebView *editor = editorPage();
    if (!editor) {
        answer({{QStringLiteral("error"), QStringLiteral("Sidebar not available")}});
        return;
    }
    // The editor holds the text of the file shown: the page reads it only when it may reach
    // that file (the untitled document's text is not a file's), and gets only that file's text:
    // read behind the keys on their way, and none when the editor holds another document by
    // then (a switch still on its way to a held page, say).
    // The gate looks once (text the editor took in through a link to another file than the one
    // chosen is refused there too).
    const PageFileGate::Shown passed = m_services.host->pageFiles().shown();
    const std::optional<QString> shown = passed.file ? std::optional<QString>(passed.file->path) : std::nullopt;
    FileOperationsManager *files = m_services.host->fileOperationsManager();
    if ((!passed.file && !passed.untitled) || !files) {
        answer({{QStringLiteral("error"), PageFileGate::closedShownFile()}});
        return;
    }
    // The code the page sends later is its edit of the document it read here, as shown now.
    const CurrentFileKeeper::Document reading = m_services.host->shownDocument();
    QPointer<Coordinator> self(this);
    const auto handOver = [answer, self, reading](std::optional<QString> text) {
        if (text && self)
            self->m_read = reading;
        QTimer::singleShot(0, [answer, text]() {
            if (text)
                answer({{QStringLiteral("code"), *text}});
            else
                answer({{QStringLiteral("error"), QStringLiteral("No code available")}});
        });
    };
    if (shown)
        files->readEditorTextOf(*shown, handOver);
    else
        files->readShownEditorText(handOver); // the untitled document, while it stays shown
}

void RemoteWebView::Coordinator::handleAICode(const QJsonValue &body)
{
    consoleLog(QStringLiteral("🔍 [DEBUG] AI Code Handler received message"));
    const QJsonValue code = body.toObject().value(QStringLiteral("code"));
    if (!code.isString()) {
        consoleLog(QStringLiteral("❌ [DEBUG] AI Code Handler: Invalid message format"));
        consoleLog(QStringLiteral("🔍 [DEBUG] Message body: ") + describeBody(body).left(200));
        return;
    }
    const QString text = code.toString();
    if (const std::optional<QString> problem = DocumentFileReader::textSizeProblem(text)) {
        consoleLog(QStringLiteral("🚫 Refused the code the page proposed: ") + *problem);
        return;
    }
    consoleLog(QStringLiteral("✅ [DEBUG] AI Code Handler: Received code, length: ") + QString::number(text.size()));
    consoleLog(QStringLiteral("🔍 [DEBUG] First 100 chars: ") + text.left(100));
    WebView *editor = editorPage();
    if (!editor) {
        consoleLog(QStringLiteral("❌ [DEBUG] Sidebar webview not available for AI code update"));
        return;
    }
    consoleLog(QStringLiteral("✅ [DEBUG] Sidebar webview found"));
    consoleLog(QStringLiteral("🔍 [DEBUG] Executing script on sidebar webview..."));
    AssistantHost *host = m_services.host;
    if (!host)
        return;
    // The code is a proposal like any other, reviewed against the user's own text, which Reject
    // All gives back and Accept All replaces and saves. It is the page's edit of the document
    // whose code the page read for it, whichever is shown when it arrives (never another file's
    // text in its place); code sent without a read of its own is the page's own, for the
    // document shown.
    proposeCode(text, std::exchange(m_read, std::nullopt));
}

void RemoteWebView::Coordinator::proposeCode(const QString &code, const std::optional<CurrentFileKeeper::Document> &read)
{
    AssistantHost *host = m_services.host;
    if (!host)
        return;
    const std::optional<QString> readPath = read ? read->path : host->currentFilePath();
    const QString named = readPath ? QStringLiteral("“") + QFileInfo(*readPath).fileName() + QStringLiteral("”")
                                   : QStringLiteral("the untitled document");
    QPointer<AssistantHost> owner(host);
    const auto refused = [owner, named](const QString &why) {
        consoleLog(QStringLiteral("🚫 The code the assistant sent was not proposed: ") + why);
        if (owner)
            owner->reportFailure(QStringLiteral("The code the assistant sent for ") + named
                                 + QStringLiteral(" was not proposed: ") + why
                                 + (why.endsWith(QLatin1Char('.')) ? QString() : QStringLiteral(".")));
    };
    // The document read lives where its editor session's document is now (saved under another
    // name or renamed meanwhile: that file); without a read, the document shown.
    std::optional<QString> path = readPath;
    if (read) {
        const std::optional<std::optional<QString>> lives = host->documentOfSession(read->session);
        if (!lives) {
            refused(QStringLiteral("that document is no longer open."));
            return;
        }
        path = *lives;
    }
    if (path) {
        // Reviewed in that file, opened for it when another is shown (as a file handed over).
        FileUtilityRequest request;
        request.answered = false;
        request.refused = refused;
        if (m_fileUtility->review().propose(request, *path, code))
            consoleLog(QStringLiteral("✅ [DEBUG] AI code sent to sidebar successfully"));
        return;
    }
    // The untitled document: from now on its proposal is on its way, and a Save As of it
    // writes nothing until it is shown.
    ProposalsAwaitingReview::Taking taken = ProposalsAwaitingReview::taking(std::nullopt);
    if (!host->currentFilePath()) {
        proposeForUntitled(code, std::move(taken));
        return;
    }
    // Shown in the untitled document, which is opened for it as a file handed over is: once no
    // dialog is open and no step waits. Where the document lives is looked at again then.
    QPointer<Coordinator> self(this);
    host->whenFilesMayOpen([self, owner, code, read, taken]() mutable {
        if (!self || !owner)
            return;
        const std::optional<std::optional<QString>> lives = owner->documentOfSession(read->session);
        if (lives && !*lives) {
            owner->showUntitledDocument();
            self->proposeForUntitled(code, std::move(taken));
            return;
        }
        taken.reset();
        self->proposeCode(code, read);
    });
}

void RemoteWebView::Coordinator::proposeForUntitled(const QString &code, ProposalsAwaitingReview::Taking taken)
{
    AssistantHost *host = m_services.host;
    if (!host)
        return;
    // The untitled document's text is reviewed against the user's own text, the one the editor
    // shows (in the same script, so no key falls between) or that of a review still open, and
    // kept across a quit or a crash like a file's proposal.
    const std::optional<QString> reviewedAgainst = host->untitledReviewedAgainst();
    // The document the editor shows as the script runs: it runs behind the keys on their way,
    // which edit the user's own text, never the proposal, and before any text shown later.
    const int session = host->shownDocument().session;
    const std::optional<std::optional<QString>> startedIn = host->documentOfSession(session);
    QPointer<AssistantHost> owner(host);
    host->putInEditorAnswering(
        QStringLiteral("(function() { var before = ")
            + (reviewedAgainst ? jsonLiteral(*reviewedAgainst) : QStringLiteral("window.codeEditor.getValue()"))
            + QStringLiteral("; window.setEditorContentForRegularFile(") + jsonLiteral(code)
            + QStringLiteral(", before); return before; })()"),
        [owner, code, session, startedIn, taken](const ScriptResult &r) {
            consoleLog(r.ok ? QStringLiteral("✅ [DEBUG] AI code sent to sidebar successfully")
                            : QStringLiteral("❌ [DEBUG] Error sending AI code to sidebar: ") + r.error);
            if (!r.ok || !owner || r.value.typeId() != QMetaType::QString)
                return;
            // The review is that document's, whichever is shown by now; saved under a name
            // meanwhile (its session's document moved), it is that file's proposal.
            const std::optional<std::optional<QString>> lives = owner->documentOfSession(session);
            if (lives && *lives && lives != startedIn)
                owner->recordProposal(**lives, r.value.toString(), code);
            else
                owner->reviewUntitledProposal(r.value.toString(), code);
        });
}

void RemoteWebView::Coordinator::handleAcceptAll()
{
    m_fileUtility->review().endReview();
    WebView *editor = editorPage();
    AssistantHost *host = m_services.host;
    if (!editor || !host)
        return;
    // Accepting touches and saves the files with proposals, and no other: the current file's
    // own unsaved typing is not a proposal.
    if (!host->currentFilePath()) {
        // The untitled document's review: the text it shows is its text from now on, unsaved.
        QPointer<AssistantHost> owner(host);
        host->putInEditorAnswering(
            QStringLiteral("(function() { if (typeof window.acceptAllChanges === 'function') { window.acceptAllChanges(); } "
                           "return window.codeEditor ? window.codeEditor.getValue() : null; })()"),
            [owner](const ScriptResult &r) {
                if (!r.ok)
                    consoleLog(QStringLiteral("❌ Error calling acceptAllChanges: ") + r.error);
                else if (owner && !owner->currentFilePath() && r.value.typeId() == QMetaType::QString)
                    owner->endUntitledReview(r.value.toString());
            });
        return;
    }
    // The untitled document's review, left when a file was opened, is one of all too.
    if (const std::optional<QString> untitled = host->untitledReviewedText())
        host->endUntitledReview(*untitled);
    host->acceptAllProposals(ProposalReview::acceptFailureReporter(host));
}

void RemoteWebView::Coordinator::handleRejectAll()
{
    m_fileUtility->review().endReview();
    AssistantHost *host = m_services.host;
    WebView *editor = editorPage();
    if (!editor || !host)
        return;
    // Without a file the review (of code sent for the untitled text) is the editor page's alone.
    if (!host->currentFilePath())
        host->putInEditorAnswering(
            QStringLiteral("(function() { if (typeof window.rejectAllChanges === 'function') { window.rejectAllChanges(); } "
                           "return null; })()"),
            {});
    // The untitled document's review, left when a file was opened, gets its own text back too.
    else if (host->untitledReviewedAgainst())
        host->endUntitledReview(std::nullopt);
    // Each proposal gives its own file back the text it had when the proposal came; files
    // without one, and their unsaved typing, are left alone.
    for (const QString &path : host->pendingProposalPaths())
        host->rejectProposal(path);
}

void RemoteWebView::Coordinator::sendFileList(WebView *sender)
{
    AssistantHost *host = m_services.host;
    const QStringList recent = host ? host->recentFiles() : QStringList();
    // Only what the page may reach is named to it, with the folders holding those files: not a
    // folder, another kind of file or a file gone that the store of recent files names.
    const QStringList files = host ? host->pageFiles().reachable(recent) : QStringList();
    m_requests.chargeFiles(recent.size());
    QJsonArray entries;
    QStringList parents;
    for (const QString &path : files) {
        entries.append(QJsonObject{{QStringLiteral("fileName"), QFileInfo(path).fileName()},
                                   {QStringLiteral("filePath"), path},
                                   {QStringLiteral("type"), QStringLiteral("file")}});
        const int slash = path.lastIndexOf(QLatin1Char('/'));
        const QString parent = slash > 0 ? path.left(slash) : QString();
        if (!parent.isEmpty() && parent != QLatin1String("/") && !parents.contains(parent))
            parents << parent;
    }
    std::sort(parents.begin(), parents.end());
    for (const QString &parent : parents)
        entries.append(QJsonObject{{QStringLiteral("fileName"), QFileInfo(parent).fileName()},
                                   {QStringLiteral("filePath"), parent},
                                   {QStringLiteral("type"), QStringLiteral("folder")}});
    if (!sender)
        return;
    const QString json = QString::fromUtf8(QJsonDocument(entries).toJson(QJsonDocument::Compact));
    const qsizetype count = recent.size();
    sender->evaluateJavaScript(
        QStringLiteral("    if (typeof window.webViewAPI !== 'undefined' && window.webViewAPI.handleFileListResponse) {\n"
                       "        window.webViewAPI.handleFileListResponse(")
            + json + QStringLiteral(");\n    }"),
        [count](const ScriptResult &r) {
            consoleLog(r.ok ? QStringLiteral("✅ File list sent to chatbot (requested): ") + QString::number(count)
                                  + QStringLiteral(" files")
                            : QStringLiteral("❌ Error sending file list to chatbot: ") + r.error);
        });
}

void RemoteWebView::Coordinator::handleConsoleLog(const QJsonValue &body)
{
    QString text;
    if (body.isString())
        text = body.toString();
    else if (body.toObject().value(QStringLiteral("message")).isString())
        text = body.toObject().value(QStringLiteral("message")).toString();
    else
        text = describeBody(body);
    m_consoleLines.log(text, QStringLiteral("chatbot"));
}

void RemoteWebView::Coordinator::sendUserCredentials(WebView *sender)
{
    if (!sender)
        return;
    const std::optional<SignedInUser> user =
        m_services.signedInUser ? m_services.signedInUser() : std::optional<SignedInUser>();
    QJsonObject credentials;
    if (user) {
        credentials = {{QStringLiteral("userId"), user->id},
                       {QStringLiteral("email"), user->email},
                       {QStringLiteral("customerId"), user->id},
                       {QStringLiteral("isAuthenticated"), true}};
        consoleLog(QStringLiteral("🔐 Sending user credentials to chat (customerId: ") + user->id + QLatin1Char(')'));
    } else {
        credentials = {{QStringLiteral("isAuthenticated"), false}};
        consoleLog(QStringLiteral("⚠️ No authenticated user, sending empty credentials"));
    }
    sender->evaluateJavaScript(
        QStringLiteral("    if (typeof window.handleUserCredentials === 'function') {\n"
                       "        window.handleUserCredentials(")
            + compactJson(credentials) + QStringLiteral(");\n    }"),
        [](const ScriptResult &r) {
            if (!r.ok)
                consoleLog(QStringLiteral("❌ Error sending user credentials: ") + r.error);
        });
}

void RemoteWebView::Coordinator::handleFileUtilityMessage(WebView *sender, const QJsonValue &body)
{
    m_fileUtility->handle(sender, body);
}
