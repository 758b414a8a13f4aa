/*
 * Builds and runs one page view of the application's web content, and the coordinator that answers
 * its script messages. The constructor works out the page kind from the file name and folder, then
 * uses that kind to choose the message names the page may post, the page scripts it gets and how
 * it registers with the host. Script messages go from the view to the coordinator, which checks
 * the sender and name, then routes them through one name-to-handler table. Text typed in the
 * editor page is mirrored and relayed to the diagram page. When a page's process ends, the page is
 * loaded again a bounded number of times.
 */
#include "webbridge/LocalHTMLWebView.h"

#include "webbridge/DocumentStepTable.h"
#include "webbridge/PageFocusKeeper.h"

#include "documents/DocumentFileReader.h"
#include "DeploymentSettings.h"
#include "platform/ConsoleLog.h"
#include "platform/NotificationCenter.h"
#include "platform/PageLiteral.h"
#include "webbridge/AppSchemeHandler.h"
#include "webbridge/ChatRequestProxy.h"
#include "webbridge/DiagramContentRelay.h"
#include "webbridge/EditorDocumentBridge.h"
#include "webbridge/FileRequestHost.h"
#include "webbridge/FileUtilityInterface.h"
#include "webbridge/LocalWebPage.h"
#include "webbridge/PageBridgeHost.h"
#include "webbridge/PageLoader.h"
#include "webbridge/PageSettingsPush.h"

#include <QApplication>
#include <QClipboard>
#include <QFileInfo>
#include <QGuiApplication>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTimer>
#include <QWebEngineSettings>
#include <cmath>

// Keys of the stored preferences for the default zoom level and the two numbered-signals settings.
const QString LocalHTMLWebView::defaultZoomLevelKey = QStringLiteral("com.orvinta.defaultZoomLevel");
const QString LocalHTMLWebView::showNumberedSignalsKey = QStringLiteral("com.orvinta.showNumberedSignals");
const QString LocalHTMLWebView::numberedSignalsStyleKey = QStringLiteral("com.orvinta.numberedSignalsStyle");

namespace {

// Null-safe lookup of the host's diagram style manager; a view built without a host passes null on
// to the relay.
IndexWebViewManager *diagramStyles(PageBridgeHost *host)
{
    return host ? host->indexWebViewManager() : nullptr;
}

} // namespace

// ---------------------------------------------------------------------------------------------
// The web view

LocalHTMLWebView::PageKind LocalHTMLWebView::kindFor(const QString &fileName,
                                                     const std::optional<QString> &subdirectory)
{
    // Only the file name and folder decide the kind. For example, "index" in a folder named
    // "chatbot" is a chat page, "index" with no folder is the diagram page, and any other name is
    // Other.
    if (fileName == QLatin1String("sidebar"))
        return PageKind::Editor;
    if (fileName == QLatin1String("index")) {
        if (subdirectory && subdirectory->contains(QLatin1String("chat")))
            return PageKind::Chat;
        return PageKind::Diagram;
    }
    return PageKind::Other;
}

// Each page gets the names its own code posts, and no more: the diagram page draws documents
// anyone may send, so it reaches neither the files nor the clipboard.
QStringList LocalHTMLWebView::handlerNamesFor(PageKind kind)
{
    // Exactly the messages the table of steps has for the page.
    switch (kind) {
    // Each known kind takes its list from the step table for its origin, so a message name is only
    // reachable if the table has a step for that page.
    case PageKind::Editor:
        return DocumentStepTable::messageNames(DocumentStepTable::Origin::editorPage);
    case PageKind::Diagram:
        return DocumentStepTable::messageNames(DocumentStepTable::Origin::diagramPage);
    case PageKind::Chat:
        return DocumentStepTable::messageNames(DocumentStepTable::Origin::chatPage);
    case PageKind::Other:
        break;
    }
    // Pages of any other kind may only post console lines.
    return {QStringLiteral("consoleLogHandler")};
}

QString LocalHTMLWebView::defaultZoomScript()
{
    return PageSettingsPush::defaultZoomScript();
}

QString LocalHTMLWebView::numberedSignalsStartScript()
{
    return PageSettingsPush::numberedSignalsStartScript();
}

QString LocalHTMLWebView::pageFilePath(const QString &fileName, const std::optional<QString> &subdirectory)
{
    return PageLoader::pageFilePath(fileName, subdirectory);
}

QUrl LocalHTMLWebView::defaultChatEndpoint()
{
    // The chat endpoint is the deployment's account server address with "/api/chat" appended.
    return QUrl(QString::fromUtf8(Deployment::accountServerUrl) + QStringLiteral("/api/chat"));
}

void LocalHTMLWebView::setChatEndpoint(const QUrl &endpoint)
{
    // The old proxy is deleted later, not at once, so a call it is still in can finish; any view
    // that is not a chat page is left with no proxy at all.
    if (m_chatProxy)
        m_chatProxy->deleteLater();
    m_chatProxy = m_kind == PageKind::Chat ? new ChatRequestProxy(endpoint, this) : nullptr;
}

LocalHTMLWebView::LocalHTMLWebView(PageBridgeHost *host, const QString &fileName,
                                   const std::optional<QString> &subdirectory, WebViewBinding webViewBinding,
                                   WebViewBinding indexWebView, WebViewBinding sidebarWebView, QWidget *parent)
    : WebView(parent),
      m_fileName(fileName),
      m_subdirectory(subdirectory),
      m_kind(kindFor(fileName, subdirectory)),
      m_webViewBinding(std::move(webViewBinding)),
      m_host(host),
      m_settings(new PageSettingsPush(host, indexWebView, sidebarWebView, this)),
      m_loader(new PageLoader(this, m_settings)),
      m_coordinator(new Coordinator(this, host, std::move(indexWebView), std::move(sidebarWebView))),
      // A page loaded again never takes the focus from where the user was typing (the editor
      // typed into keeps it: its widget went with the process, and the focus with it).
      m_focusKeeper(new PageFocusKeeper(this))
{
    // The allowed names are set before the page exists and loads, so no message from its first
    // load is let through by a wider list.
    setMessageHandlerNames(handlerNamesFor(m_kind));
    setUpPage();
    // The host is held through a QPointer, so a failure is only reported while the host still
    // exists.
    connect(this, &WebView::pageLeftWithoutChannel, this, [this]() {
        if (PageBridgeHost *host = m_host)
            host->reportFailure(QStringLiteral("The %1 could not talk to Orvinta after it was loaded again and is left as it "
                                               "is; restart Orvinta to use it.")
                                    .arg(kindName()));
    });
    if (m_kind == PageKind::Chat) {
        // Chat pages get their relay and the app scheme handler on their profile; the handler
        // serves from the page's folder, or from "WebContent" when there is none.
        m_chatProxy = new ChatRequestProxy(defaultChatEndpoint(), this);
        AppSchemeHandler::installOn(page()->profile(), m_subdirectory.value_or(QStringLiteral("WebContent")));
    }

    // Every message is handed on with this view as its sender; handleScriptMessage drops any other
    // sender.
    connect(this, &WebView::scriptMessageReceived, m_coordinator,
            [this](const QString &name, const QJsonValue &body) {
                m_coordinator->handleScriptMessage(this, name, body);
            });
    connect(this, &QWebEngineView::loadFinished, m_loader, [this](bool ok) {
        // The reload counter and the focus keeper are reset whenever the page counts as loaded,
        // whatever ok says; only a successful load lets the loader inject the page interfaces.
        if (isPageLoaded()) {
            m_reloadsWithoutLoad = 0;
            m_focusKeeper->pageLoaded();
        }
        if (ok)
            m_loader->pageLoaded(this);
    });
    connect(this, &WebView::pageProcessEnded, this, &LocalHTMLWebView::pageProcessEndedHere);

    // The page starts loading before the binding points at this view and before the view registers
    // with the host.
    m_loader->load();
    m_webViewBinding.assign(this);
    registerWithHost();
}

void LocalHTMLWebView::setUpPage()
{
    // The page guards its own navigation; it takes no file URL access of any kind.
    auto *guard = new LocalWebPage(page()->profile(), this);
    // setUpPage also runs from renewPage, so each new page gets the guard, the failure report and
    // the scripts again.
    replacePage(guard);
    connect(guard, &LocalWebPage::openOutsideFailed, this, [this](const QString &message) {
        if (PageBridgeHost *host = m_host)
            host->reportFailure(message);
    });
    if (m_kind == PageKind::Diagram || m_kind == PageKind::Chat) {
        // The zoom script is run at document end, while the numbered-signals script is run at
        // document start, before the page's own scripts run. Only diagram and chat pages get these
        // scripts, and only they may go full screen.
        addUserScript(defaultZoomScript(), InjectionTime::AtDocumentEnd, QStringLiteral("orvinta-default-zoom"));
        addUserScript(numberedSignalsStartScript(), InjectionTime::AtDocumentStart,
                      QStringLiteral("orvinta-numbered-signals"));
        page()->settings()->setAttribute(QWebEngineSettings::FullScreenSupportEnabled, true);
    }
}

bool LocalHTMLWebView::renewPage()
{
    consoleLog(QStringLiteral("🔄 Making the page anew: ") + m_fileName);
    // What the page replaced showed is gone with it, as with a page whose process ended.
    m_coordinator->pageGone();
    m_focusKeeper->pageLoadingAgain();
    // The widget of the page replaced goes with it: the user typing into it types on into the
    // new one.
    QWidget *focus = QApplication::focusWidget();
    // Focus is checked before the page is replaced, because the focus widget goes away with the
    // old page.
    const bool hadFocus = focus && (focus == this || isAncestorOf(focus));
    QWebEnginePage *replaced = page();
    setUpPage();
    if (hadFocus)
        setFocus(Qt::OtherFocusReason);
    // The old page is deleted later, not at once, so it still exists until control returns to the
    // event loop; the method always reports that it renewed the page.
    replaced->deleteLater();
    m_loader->load();
    return true;
}

QString LocalHTMLWebView::kindName() const
{
    switch (m_kind) {
    case PageKind::Editor:
        return QStringLiteral("editor");
    case PageKind::Diagram:
        return QStringLiteral("diagram");
    // Chat and Other both fall here, so both are named "assistant page".
    default:
        return QStringLiteral("assistant page");
    }
}

void LocalHTMLWebView::pageProcessEndedHere()
{
    m_coordinator->pageGone();
    m_focusKeeper->pageLoadingAgain();
    // The counter is incremented before the comparison: with a limit of 3, the first three ends
    // each reload the page; the fourth end without a completed load gives 4 > 3 and the page is
    // left. Only a load that reaches isPageLoaded sets the counter back to 0.
    if (++m_reloadsWithoutLoad > maxReloadsWithoutLoad) {
        consoleLog(QStringLiteral("❌ The page's process keeps ending while it loads; it is not loaded again: ") + m_fileName);
        if (PageBridgeHost *host = m_host) {
            // Only unsaved text has a recovery copy to speak of; a saved file is on disk, and a
            // proposal is kept as one.
            const bool unsaved = host->shownDocumentIsUnsaved();
            host->reportFailure(
                m_kind != PageKind::Editor
                    ? QStringLiteral("The %1 stopped each time it was loaded again and is left empty; restart Orvinta "
                                     "to see it.")
                          .arg(kindName())
                : unsaved ? QStringLiteral("The editor stopped each time it was loaded again and is left empty. Your text "
                                           "is kept in its recovery copy; restart Orvinta to edit it.")
                          : QStringLiteral("The editor stopped each time it was loaded again and is left empty; restart "
                                           "Orvinta to edit."));
        }
        return;
    }
    consoleLog(QStringLiteral("🔄 Loading the page again after its process ended: ") + m_fileName);
    // From the loop: the engine is still telling of the process that ended.
    QTimer::singleShot(0, m_loader, [loader = QPointer<PageLoader>(m_loader)]() {
        if (loader)
            loader->load();
    });
}

QUrl LocalHTMLWebView::pageUrl() const
{
    return m_loader->pageUrl();
}

void LocalHTMLWebView::registerWithHost()
{
    QPointer<LocalHTMLWebView> self(this);
    // Diagram and chat pages both register as the index view, and they do so from the event loop;
    // the QPointer drops the registration if the view is destroyed first. The editor page
    // registers as the sidebar at once.
    if (m_kind == PageKind::Diagram || m_kind == PageKind::Chat) {
        QTimer::singleShot(0, this, [self]() {
            if (!self)
                return;
            self->m_coordinator->indexWebView.assign(self);
            if (self->m_host)
                self->m_host->setIndexWebView(self);
        });
    } else if (m_kind == PageKind::Editor) {
        m_coordinator->sidebarWebView.assign(this);
        if (m_host)
            m_host->setSidebarWebView(this);
    }
}

// ---------------------------------------------------------------------------------------------
// The coordinator

LocalHTMLWebView::Coordinator::Coordinator(LocalHTMLWebView *view, PageBridgeHost *host, WebViewBinding index,
                                           WebViewBinding sidebar)
    : QObject(view),
      indexWebView(std::move(index)),
      sidebarWebView(std::move(sidebar)),
      m_view(view),
      m_host(host),
      m_document(new EditorDocumentBridge(
          host, [this](const QString &text) { sendContentToIndexWebView(text); }, this))
{
    // Every handler is registered for every view; handleScriptMessage limits which names reach
    // them by page kind.
    addHandlers();
}

// One handler per message name; the names a page may post are fixed per page kind
// (handlerNamesFor).
void LocalHTMLWebView::Coordinator::addHandlers()
{
    // Wraps a handler that takes only the body into the router's signature, dropping the sender it
    // does not use.
    const auto bodyOnly = [](void (Coordinator::*handler)(const QJsonValue &), Coordinator *self) {
        return [self, handler](WebView *, const QJsonValue &body) { (self->*handler)(body); };
    };
    m_router.add(QStringLiteral("clipboardHandler"), bodyOnly(&Coordinator::handleClipboard, this));
    m_router.add(QStringLiteral("contentHandler"), bodyOnly(&Coordinator::handleContentHandler, this));
    m_router.add(QStringLiteral("lineHighlightHandler"), bodyOnly(&Coordinator::handleLineHighlight, this));
    m_router.add(QStringLiteral("fileContentChangedHandler"),
                 [this](WebView *, const QJsonValue &body) { m_document->handleFileContentChanged(body); });
    m_router.add(QStringLiteral("contentChangeHandler"), [this](WebView *, const QJsonValue &body) {
        consoleLog(QStringLiteral("📨 Message received: 'contentChangeHandler' - routing to handleContentChangeMessage"));
        consoleLog(QStringLiteral("✅ Routing to handleContentChangeMessage"));
        // The mirror is passed in so the document bridge can update the text held for this page.
        m_document->handleContentChangeMessage(body, &m_pageText);
    });
    m_router.add(QStringLiteral("getOriginalContentHandler"),
                 [this](WebView *, const QJsonValue &body) { m_document->handleGetOriginalContentMessage(body); });
    m_router.add(QStringLiteral("acceptChangesHandler"),
                 [this](WebView *, const QJsonValue &body) { m_document->handleAcceptChangesMessage(body); });
    m_router.add(QStringLiteral("getCurrentFileHandler"),
                 [this](WebView *, const QJsonValue &) { m_document->handleGetCurrentFileRequest(); });
    m_router.add(QStringLiteral("zoomLevelHandler"), bodyOnly(&Coordinator::handleZoomLevel, this));
    m_router.add(QStringLiteral("titleHandler"), bodyOnly(&Coordinator::handleTitle, this));
    m_router.add(QStringLiteral("aiCodeHandler"), bodyOnly(&Coordinator::handleAICodeMessage, this));
    m_router.add(QStringLiteral("hideDiffEditor"), [this](WebView *, const QJsonValue &) { handleAcceptOrReject(true); });
    m_router.add(QStringLiteral("hideDiffAndRestoreOriginal"),
                 [this](WebView *, const QJsonValue &) { handleAcceptOrReject(false); });
    m_router.add(QStringLiteral("fileUtilityAPI"),
                 [this](WebView *sender, const QJsonValue &body) { handleFileUtilityRequest(sender, body); });
    m_router.add(QStringLiteral("consoleLogHandler"),
                 [this](WebView *sender, const QJsonValue &body) { handleConsoleLog(sender, body); });
    m_router.add(QStringLiteral("apiProxyHandler"), [this](WebView *sender, const QJsonValue &body) {
        // Only a chat view has a proxy, so on any other view this message does nothing.
        if (m_view && m_view->chatProxy())
            m_view->chatProxy()->handleMessage(sender, body);
    });
}

// ---------------------------------------------------------------------------------------------
// Script messages

void LocalHTMLWebView::Coordinator::handleScriptMessage(WebView *sender, const QString &name, const QJsonValue &body)
{
    // The scope lasts the whole call, so console lines logged while handling this message count
    // against the page's rate limit.
    const PageLogLimiter::Scope linesOfThePage(m_consoleLines);
    // Only this coordinator's own view, and only a name its kind of page has.
    if (!m_view || sender != m_view || !handlerNamesFor(m_view->pageKind()).contains(name)) {
        // The name is cut to 64 characters, so a very long name from a page cannot fill the log.
        consoleLog(QStringLiteral("🚫 Dropped a page message that its page may not send: ") + name.left(64));
        return;
    }
    m_router.route(sender, name, body);
}

void LocalHTMLWebView::Coordinator::handleGetCurrentFileMessage()
{
    m_document->handleGetCurrentFileMessage();
}

void LocalHTMLWebView::Coordinator::pageGone()
{
    // The mirror is emptied and any pending request for the whole text is forgotten, so the next
    // page can be asked again.
    m_pageText.clear();
    m_askedForWholeText = false;
}

void LocalHTMLWebView::Coordinator::handleContentHandler(const QJsonValue &body)
{
    // Refused means the change does not fit the text held, so the whole text is requested. Held
    // means the mirror is current: the flag is cleared and the text is relayed. Ignored does
    // nothing.
    switch (m_pageText.take(body)) {
    case EditorTextMirror::Outcome::Ignored:
        return;
    case EditorTextMirror::Outcome::Refused:
        askForWholeText();
        return;
    case EditorTextMirror::Outcome::Held:
        m_askedForWholeText = false;
        break;
    }
    // Unlike sendContentToIndexWebView, this only uses the bound index view and does not fall back
    // to the host's view.
    if (DiagramContentRelay *relay = DiagramContentRelay::forView(indexWebView.value(), diagramStyles(m_host)))
        relay->send(*m_pageText.text());
}

void LocalHTMLWebView::Coordinator::askForWholeText()
{
    // The flag lets only one request go out until a Held outcome or pageGone clears it.
    if (m_askedForWholeText || !m_view)
        return;
    m_askedForWholeText = true;
    consoleLog(QStringLiteral("⚠️ A change from the page does not fit the text held for it - asking for the whole text"));
    m_view->evaluateJavaScript(
        QStringLiteral("if (typeof window.resendEditorText === 'function') { window.resendEditorText(); }"));
}

void LocalHTMLWebView::Coordinator::sendContentToIndexWebView(const QString &text)
{
    // The bound view is tried first, then the one registered with the host; with neither, the text
    // is dropped with a log line.
    WebView *view = indexWebView.value();
    if (!view && m_host)
        view = m_host->indexWebView();
    if (!view) {
        consoleLog(QStringLiteral("⚠️ Index webview not available for sending content"));
        return;
    }
    DiagramContentRelay::forView(view, diagramStyles(m_host))->send(text);
}

WebView *LocalHTMLWebView::Coordinator::sidebarOrRegistered() const
{
    if (WebView *view = sidebarWebView.value())
        return view;
    return m_host ? m_host->sidebarWebView() : nullptr;
}

void LocalHTMLWebView::Coordinator::handleLineHighlight(const QJsonValue &body)
{
    const QJsonObject obj = body.toObject();
    const QJsonValue index = obj.value(QStringLiteral("lineIndex"));
    if (obj.value(QStringLiteral("type")).toString() != QLatin1String("highlightLine") || !index.isDouble())
        return;
    const double value = index.toDouble();
    if (value != std::floor(value) || std::abs(value) > 1e15)
        return;
    WebView *view = sidebarOrRegistered();
    if (!view) {
        consoleLog(QStringLiteral("❌ Sidebar webview not available for line highlighting"));
        return;
    }
    // The sidebar lookup only checks that an editor exists; the script itself goes through the
    // host's putInEditor.
    const QString select = QStringLiteral("window.highlightLineInEditor(") + QString::number(qint64(value)) + QLatin1Char(')');
    if (PageBridgeHost *host = m_host)
        host->putInEditor(select);
}

void LocalHTMLWebView::Coordinator::handleClipboard(const QJsonValue &body)
{
    const QJsonObject obj = body.toObject();
    // Both type and text must be strings; the clipboard is cleared and then given the text.
    if (!obj.value(QStringLiteral("type")).isString() || !obj.value(QStringLiteral("text")).isString())
        return;
    QClipboard *clipboard = QGuiApplication::clipboard();
    clipboard->clear();
    clipboard->setText(obj.value(QStringLiteral("text")).toString());
}

void LocalHTMLWebView::Coordinator::handleTitle(const QJsonValue &body)
{
    // A body that is not a string posts a null title, not an empty one.
    NotificationCenter::defaultCenter().post(
        QStringLiteral("MSDTitleDidChange"), {},
        {{QStringLiteral("title"), body.isString() ? QVariant(body.toString()) : QVariant::fromValue(nullptr)}});
}

void LocalHTMLWebView::Coordinator::handleZoomLevel(const QJsonValue &body)
{
    const QJsonValue level = body.toObject().value(QStringLiteral("zoomLevel"));
    // A zoom level that is not a number posts nothing.
    if (!level.isDouble())
        return;
    NotificationCenter::defaultCenter().post(QStringLiteral("ZoomLevelDidChange"), {},
                                             {{QStringLiteral("zoomLevel"), level.toDouble()}});
}

void LocalHTMLWebView::Coordinator::handleAICodeMessage(const QJsonValue &body)
{
    const QJsonValue code = body.toObject().value(QStringLiteral("code"));
    if (!code.isString()) {
        consoleLog(QStringLiteral("❌ AI Code Handler: Invalid message format"));
        return;
    }
    // The checks run in order: the code must be a string, within the size limit, the shown file
    // must not be closed, and an editor view and the host must exist. The first check that fails
    // stops the update.
    if (const std::optional<QString> problem = DocumentFileReader::textSizeProblem(code.toString())) {
        consoleLog(QStringLiteral("🚫 Refused the code the page proposed: ") + *problem);
        return;
    }
    // The code goes into the file shown: only one a page may reach (the untitled document's
    // text is not a file's).
    FileRequestHost *files = m_host ? m_host->fileRequests() : nullptr;
    if (files && files->pageFiles().shownFileIsClosed()) {
        consoleLog(QStringLiteral("🚫 Refused the code the page proposed: ") + PageFileGate::closedShownFile());
        return;
    }
    WebView *view = sidebarOrRegistered();
    if (!view) {
        consoleLog(QStringLiteral("❌ Sidebar webview not available for AI code update"));
        return;
    }
    PageBridgeHost *host = m_host;
    if (!host)
        return;
    // The code is JSON-encoded into the script, so quotes and newlines reach the page as one
    // string argument; the callback only logs the outcome.
    host->putInEditor(
        QStringLiteral("window.setEditorContentForRegularFile(") + jsonLiteral(code.toString()) + QLatin1Char(')'),
        [](const ScriptResult &r) {
            consoleLog(r.ok ? QStringLiteral("✅ AI code sent to sidebar successfully")
                            : QStringLiteral("❌ Error sending AI code to sidebar: ") + r.error);
        });
}

void LocalHTMLWebView::Coordinator::handleAcceptOrReject(bool accept)
{
    WebView *view = sidebarOrRegistered();
    if (!view)
        return;
    if (PageBridgeHost *host = m_host)
        host->putInEditor(accept ? QStringLiteral("if (typeof window.acceptAllChanges === 'function') { window.acceptAllChanges(); }")
                                 : QStringLiteral("if (typeof window.rejectAllChanges === 'function') { window.rejectAllChanges(); }"));
}

void LocalHTMLWebView::Coordinator::handleFileUtilityRequest(WebView *sender, const QJsonValue &body)
{
    // Files are the editor page's business alone.
    if (!m_view || sender != m_view || m_view->pageKind() != PageKind::Editor || !sender->showsTrustedPage()) {
        consoleLog(QStringLiteral("🚫 File request refused: it came from another page than the editor"));
        return;
    }
    // The file interface is built on the first file request and kept for later ones.
    if (!m_fileUtility)
        m_fileUtility = new FileUtilityInterface(m_host ? m_host->fileRequests() : nullptr, sidebarWebView, this);
    m_fileUtility->handleMessage(sender, body);
}

QString LocalHTMLWebView::Coordinator::consoleCategoryFor(const QUrl &url)
{
    if (url.isEmpty())
        return QStringLiteral("unknown");
    const QString whole = url.toString();
    const QString last = QFileInfo(url.path()).fileName();
    if (last == QLatin1String("sidebar.html"))
        return QStringLiteral("sidebar");
    // The chat page is "app://index.html": the page name is the host and the path is empty.
    if (last == QLatin1String("index.html") || (url.scheme() == QLatin1String("app") && last.isEmpty()))
        return whole.contains(QLatin1String("chat")) || whole.contains(QLatin1String("app://")) ? QStringLiteral("chatbot")
                                                                                              : QStringLiteral("index");
    return QString(last).remove(QStringLiteral(".html"));
}

void LocalHTMLWebView::Coordinator::handleConsoleLog(WebView *sender, const QJsonValue &body)
{
    const QString category = consoleCategoryFor(sender ? sender->url() : QUrl());
    QString text;
    // A string body is logged as it is, and an object with a string "message" logs that message.
    // Any other value is wrapped in an array so it can be serialized, then the brackets are cut
    // off: 42 becomes "[42]" and then "42".
    if (body.isString())
        text = body.toString();
    else if (body.isObject() && body.toObject().value(QStringLiteral("message")).isString())
        text = body.toObject().value(QStringLiteral("message")).toString();
    else
        text = QString::fromUtf8(QJsonDocument::fromVariant(QVariantList{body.toVariant()}).toJson(QJsonDocument::Compact)).mid(1).chopped(1);
    m_consoleLines.log(text, category);
}
