#include "webbridge/LocalHTMLWebView.h"

#include "DeploymentSettings.h"
#include "app/AppDelegate.h"
#include "app/AppState.h"
#include "platform/ConsoleLog.h"
#include "documents/FileModificationTracker.h"
#include "documents/DocumentFileReader.h"
#include "documents/FilePathResolver.h"
#include "documents/RecoveryFileManager.h"
#include "platform/NotificationCenter.h"
#include "platform/Preferences.h"
#include "platform/ResourceLocator.h"
#include "settings/NumberedSignalsPreference.h"
#include "webbridge/AppSchemeHandler.h"
#include "webbridge/ChatRequestProxy.h"
#include "webbridge/FileUtilityInterface.h"
#include "webbridge/DiagramContentRelay.h"
#include "webbridge/IndexWebViewManager.h"
#include "webbridge/LocalWebPage.h"
#include "webbridge/PageLiteral.h"
#include "webbridge/PageScripts.h"
#include "webbridge/PageSchemeHandler.h"

#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPalette>
#include <QStringDecoder>
#include <QTimer>
#include <QWebEngineSettings>
#include <cmath>

const QString LocalHTMLWebView::defaultZoomLevelKey = QStringLiteral("com.orvinta.defaultZoomLevel");
const QString LocalHTMLWebView::showNumberedSignalsKey = QStringLiteral("com.orvinta.showNumberedSignals");
const QString LocalHTMLWebView::numberedSignalsStyleKey = QStringLiteral("com.orvinta.numberedSignalsStyle");

namespace {

// The editor session an edit message was typed in, when the page gave one.
std::optional<int> sessionOf(const QJsonValue &body)
{
    const QJsonValue session = body.toObject().value(QStringLiteral("session"));
    return session.isDouble() ? std::optional<int>(session.toInt()) : std::nullopt;
}

// Read as the settings window reads them, so the page draws what the Signals sub-tab shows.
bool showNumberedSignalsSetting()
{
    return NumberedSignalsPreference::show();
}

QString numberedSignalsStyleSetting()
{
    return NumberedSignalsPreference::styleName();
}

// Calls the page's setter when it has one, else sets the page variable.
QString setterScript(const QString &setter, const QString &variable, const QString &literal)
{
    return QStringLiteral("(function() { if (typeof window.") + setter + QStringLiteral(" === 'function') { window.")
           + setter + QLatin1Char('(') + literal + QStringLiteral("); } else { window.") + variable
           + QStringLiteral(" = ") + literal + QStringLiteral("; } })();");
}

} // namespace

// ---------------------------------------------------------------------------------------------
// The web view

LocalHTMLWebView::PageKind LocalHTMLWebView::kindFor(const QString &fileName,
                                                     const std::optional<QString> &subdirectory)
{
    if (fileName == QLatin1String("sidebar"))
        return PageKind::Editor;
    if (fileName == QLatin1String("index")) {
        if (subdirectory && subdirectory->contains(QLatin1String("chat")))
            return PageKind::Chat;
        return PageKind::Diagram;
    }
    return PageKind::Other;
}

QStringList LocalHTMLWebView::handlerNamesFor(PageKind kind)
{
    QStringList names{QStringLiteral("astHandler"),       QStringLiteral("contentHandler"),
                      QStringLiteral("clipboardHandler"), QStringLiteral("lineHighlightHandler"),
                      QStringLiteral("fileUtilityAPI"),   QStringLiteral("consoleLogHandler")};
    if (kind == PageKind::Editor)
        names << QStringLiteral("fileContentChangedHandler") << QStringLiteral("contentChangeHandler")
              << QStringLiteral("getOriginalContentHandler") << QStringLiteral("getCurrentFileHandler")
              << QStringLiteral("titleHandler");
    if (kind == PageKind::Diagram || kind == PageKind::Chat)
        names << QStringLiteral("zoomLevelHandler");
    if (kind == PageKind::Chat)
        names << QStringLiteral("apiProxyHandler") << QStringLiteral("aiCodeHandler")
              << QStringLiteral("hideDiffEditor") << QStringLiteral("hideDiffAndRestoreOriginal");
    return names;
}

QString LocalHTMLWebView::defaultZoomScript()
{
    Preferences &prefs = Preferences::standard();
    const double percent = prefs.hasObject(defaultZoomLevelKey) ? prefs.doubleValue(defaultZoomLevelKey) * 10.0 : 100.0;
    const QString value = jsNumber(percent);
    return QStringLiteral("(function() { window.defaultZoomLevel = ") + value
           + QStringLiteral("; console.log('🔍 Default zoom level set to: ") + value
           + QStringLiteral("%'); })();");
}

QString LocalHTMLWebView::numberedSignalsStartScript()
{
    const QString show = jsBool(showNumberedSignalsSetting());
    // The style name is stored text: it goes in as a JSON literal, never spliced raw.
    const QString style = jsonLiteral(numberedSignalsStyleSetting());
    return QStringLiteral("(function() { window.showNumberedSignals = ") + show
           + QStringLiteral("; window.numberedSignalsStyle = ") + style
           + QStringLiteral("; if (typeof window.setShowNumberedSignals === 'function') { window.setShowNumberedSignals(")
           + show
           + QStringLiteral("); } if (typeof window.setNumberedSignalsStyle === 'function') { window.setNumberedSignalsStyle(")
           + style + QStringLiteral("); } })();");
}

QUrl LocalHTMLWebView::defaultChatEndpoint()
{
    return QUrl(QString::fromUtf8(Deployment::accountServerUrl) + QStringLiteral("/api/chat"));
}

void LocalHTMLWebView::setChatEndpoint(const QUrl &endpoint)
{
    if (m_chatProxy)
        m_chatProxy->deleteLater();
    m_chatProxy = m_kind == PageKind::Chat ? new ChatRequestProxy(endpoint, this) : nullptr;
}

QString LocalHTMLWebView::pageFilePath(const QString &fileName, const std::optional<QString> &subdirectory)
{
    const QString resources = ResourceLocator::resourcePath();
    const QString name = fileName + QStringLiteral(".html");
    QStringList candidates;
    candidates << (subdirectory ? resources + QLatin1Char('/') + *subdirectory + QLatin1Char('/') + name
                                : resources + QLatin1Char('/') + name);
    candidates << resources + QStringLiteral("/WebContent/") + name;
    for (const QString &candidate : candidates)
        if (QFileInfo(candidate).isFile())
            return QFileInfo(candidate).absoluteFilePath();
    return {};
}

LocalHTMLWebView::LocalHTMLWebView(const QString &fileName, const std::optional<QString> &subdirectory,
                                   WebViewBinding webViewBinding, WebViewBinding indexWebView,
                                   WebViewBinding sidebarWebView, QWidget *parent)
    : WebView(parent),
      m_fileName(fileName),
      m_subdirectory(subdirectory),
      m_kind(kindFor(fileName, subdirectory)),
      m_webViewBinding(std::move(webViewBinding)),
      m_coordinator(new Coordinator(this, std::move(indexWebView), std::move(sidebarWebView)))
{
    // The page guards its own navigation; it takes no file URL access of any kind.
    replacePage(new LocalWebPage(page()->profile(), this));
    setMessageHandlerNames(handlerNamesFor(m_kind));
    if (m_kind == PageKind::Diagram || m_kind == PageKind::Chat) {
        addUserScript(defaultZoomScript(), InjectionTime::AtDocumentEnd, QStringLiteral("orvinta-default-zoom"));
        addUserScript(numberedSignalsStartScript(), InjectionTime::AtDocumentStart,
                      QStringLiteral("orvinta-numbered-signals"));
        page()->settings()->setAttribute(QWebEngineSettings::FullScreenSupportEnabled, true);
    }
    if (m_kind == PageKind::Chat) {
        m_chatProxy = new ChatRequestProxy(defaultChatEndpoint(), this);
        AppSchemeHandler::installOn(page()->profile(), m_subdirectory.value_or(QStringLiteral("WebContent")));
    }

    connect(this, &WebView::scriptMessageReceived, m_coordinator,
            [this](const QString &name, const QJsonValue &body) {
                m_coordinator->handleScriptMessage(this, name, body);
            });
    connect(this, &QWebEngineView::loadFinished, m_coordinator, [this](bool ok) {
        if (ok)
            m_coordinator->afterLoad(this);
    });

    load();
    m_webViewBinding.assign(this);
    registerWithDelegate();
}

QUrl LocalHTMLWebView::pageUrl() const
{
    if (m_kind == PageKind::Chat)
        return QUrl(QStringLiteral("app://index.html"));
    return PageSchemeHandler::pageUrl(m_fileName);
}

void LocalHTMLWebView::load()
{
    auto *guard = static_cast<LocalWebPage *>(page());
    // Only the view's own page, at its own address, gets the native interface.
    const QUrl url = pageUrl();
    guard->setOwnUrl(url);
    setTrustedPageUrl(url);
    if (m_kind == PageKind::Chat) {
        consoleLog(QStringLiteral("🔗 Loading chat page using app:// scheme: ") + url.toString()
                   + QStringLiteral(" - Test Name"));
        WebView::load(url);
        return;
    }
    const QString path = pageFilePath(m_fileName, m_subdirectory);
    if (path.isEmpty()) {
        guard->showNotice(QStringLiteral("<html><body><h1>File ") + m_fileName.toHtmlEscaped()
                          + QStringLiteral(".html not found in bundle</h1><p>Please ensure WebContent folder is added "
                                           "to the target's Copy Bundle Resources.</p></body></html>"));
        return;
    }
    // Served from its folder under the page scheme: the page reaches its own files and no
    // other file of the machine.
    WebView::load(PageSchemeHandler::on(page()->profile())->servePage(m_fileName, QFileInfo(path).absolutePath()));
}

void LocalHTMLWebView::registerWithDelegate()
{
    QPointer<LocalHTMLWebView> self(this);
    if (m_kind == PageKind::Diagram || m_kind == PageKind::Chat) {
        QTimer::singleShot(0, this, [self]() {
            if (!self)
                return;
            self->m_coordinator->indexWebView.assign(self);
            if (AppDelegate *delegate = AppDelegate::shared())
                delegate->setIndexWebView(self);
        });
    } else if (m_kind == PageKind::Editor) {
        m_coordinator->sidebarWebView.assign(this);
        if (AppDelegate *delegate = AppDelegate::shared())
            delegate->setSidebarWebView(this);
    }
}

// ---------------------------------------------------------------------------------------------
// The coordinator

LocalHTMLWebView::Coordinator::Coordinator(LocalHTMLWebView *view, WebViewBinding index, WebViewBinding sidebar)
    : QObject(view), indexWebView(std::move(index)), sidebarWebView(std::move(sidebar)), m_view(view)
{
    qApp->installEventFilter(this);
    NotificationCenter &center = NotificationCenter::defaultCenter();
    center.observe(QStringLiteral("ShowNumberedSignalsDidChange"), this,
                   [this](const QVariant &, const QVariantMap &info) { handleShowNumberedSignalsChange(info); });
    center.observe(QStringLiteral("NumberedSignalsStyleDidChange"), this,
                   [this](const QVariant &, const QVariantMap &info) { handleNumberedSignalsStyleChange(info); });
}

bool LocalHTMLWebView::Coordinator::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == qApp && event->type() == QEvent::ApplicationPaletteChange) {
        QPointer<Coordinator> self(this);
        QTimer::singleShot(0, this, [self]() {
            if (!self)
                return;
            if (WebView *editor = self->sidebarWebView.value())
                self->applyTheme(editor, true);
            if (WebView *diagram = self->indexWebView.value())
                self->applyTheme(diagram, true);
        });
    }
    return QObject::eventFilter(watched, event);
}

QString LocalHTMLWebView::Coordinator::currentTheme()
{
    const QPalette palette = QApplication::palette();
    return palette.color(QPalette::Window).lightness() < 128 ? QStringLiteral("dark") : QStringLiteral("light");
}

void LocalHTMLWebView::Coordinator::applyTheme(WebView *view, bool force)
{
    if (!view)
        return;
    if (!force && !AppState::initialFileListLoadComplete) {
        if (m_webViewsWithThemeInjected.contains(view))
            return;
        m_webViewsWithThemeInjected.insert(view);
    }
    view->evaluateJavaScript(QStringLiteral("if (typeof window.setMacOSTheme === 'function') { window.setMacOSTheme(")
                             + jsonLiteral(currentTheme()) + QStringLiteral("); }"));
}

void LocalHTMLWebView::Coordinator::afterLoad(WebView *view)
{
    const QUrl url = view->url();
    if (url.isEmpty())
        return;
    // The interfaces go into the view's own page only; each step checks again when it runs.
    if (!view->showsTrustedPage())
        return;
    const QString last = url.isLocalFile() ? QFileInfo(url.toLocalFile()).fileName() : QFileInfo(url.path()).fileName();
    QPointer<WebView> target(view);
    QPointer<Coordinator> self(this);
    auto later = [this, target](int ms, std::function<void()> step) {
        QTimer::singleShot(ms, this, [target, step = std::move(step)]() {
            if (target && target->showsTrustedPage())
                step();
        });
    };

    if (last == QLatin1String("index.html") || last == QLatin1String("sidebar.html"))
        later(100, [self, target]() {
            if (self && target)
                self->applyTheme(target, false);
        });
    if (last == QLatin1String("index.html")) {
        later(100, [self, target]() {
            if (self && target)
                self->pushNumberedSignals(target);
        });
        later(100, [target]() {
            if (target && AppDelegate::shared())
                AppDelegate::shared()->indexWebViewManager()->applyAll(target);
        });
    }
    if (url.toString().contains(QLatin1String("app://")) || url.path().contains(QLatin1String("chat"))) {
        later(200, [target]() {
            if (!target)
                return;
            auto *page = qobject_cast<LocalHTMLWebView *>(target.data());
            if (!page || !page->m_chatProxy)
                return;
            const QString endpoint = page->m_chatProxy->chatEndpoint().toString();
            target->evaluateJavaScript(PageScripts::apiProxy(endpoint), [](const ScriptResult &r) {
                consoleLog(r.ok ? QStringLiteral("✅ API proxy injected successfully - Test Name")
                                : QStringLiteral("❌ Error injecting API proxy: ") + r.error + QStringLiteral(" - Test Name"));
            });
        });
    }
    later(300, [target]() {
        if (target)
            target->evaluateJavaScript(PageScripts::fileUtilityAPI(), [](const ScriptResult &r) {
                consoleLog(r.ok ? QStringLiteral("✅ File utility API injected successfully")
                                : QStringLiteral("❌ Error injecting file utility API: ") + r.error);
            });
    });
    later(400, [target]() {
        if (target)
            target->evaluateJavaScript(PageScripts::webViewAPI(), [](const ScriptResult &r) {
                consoleLog(r.ok ? QStringLiteral("✅ WebView utility API injected successfully")
                                : QStringLiteral("❌ Error injecting web view utility API: ") + r.error);
            });
    });
    later(500, [target]() {
        if (target)
            target->evaluateJavaScript(PageScripts::consoleOverride(), [](const ScriptResult &r) {
                if (!r.ok)
                    consoleLog(QStringLiteral("❌ Error injecting console.log override: ") + r.error);
            });
    });
}

void LocalHTMLWebView::Coordinator::pushNumberedSignals(WebView *view)
{
    const bool show = showNumberedSignalsSetting();
    const QString style = numberedSignalsStyleSetting();
    const QString script = setterScript(QStringLiteral("setShowNumberedSignals"), QStringLiteral("showNumberedSignals"), jsBool(show))
                           + setterScript(QStringLiteral("setNumberedSignalsStyle"), QStringLiteral("numberedSignalsStyle"),
                                          jsonLiteral(style));
    view->evaluateJavaScript(script, [show, style](const ScriptResult &r) {
        if (!r.ok)
            consoleLog(QStringLiteral("❌ Error injecting showNumberedSignals settings: ") + r.error);
        else
            consoleLog(QStringLiteral("✅ Injected showNumberedSignals: ") + jsBool(show)
                       + QStringLiteral(", style: ") + style);
    });
}


void LocalHTMLWebView::Coordinator::pushSettingChange(const QString &setter, const QString &variable,
                                                      const QString &literal, const QString &shown)
{
    QPointer<Coordinator> self(this);
    QTimer::singleShot(0, this, [self, setter, variable, literal, shown]() {
        if (!self)
            return;
        WebView *view = self->indexWebView.value();
        if (!view)
            return;
        view->evaluateJavaScript(setterScript(setter, variable, literal), [variable, shown](const ScriptResult &r) {
            consoleLog(r.ok ? QStringLiteral("✅ Updated ") + variable + QStringLiteral(" to ") + shown
                            : QStringLiteral("❌ Error updating ") + variable + QStringLiteral(": ") + r.error);
        });
    });
}

void LocalHTMLWebView::Coordinator::handleShowNumberedSignalsChange(const QVariantMap &userInfo)
{
    const QVariant value = userInfo.value(QStringLiteral("showNumberedSignals"));
    if (value.typeId() != QMetaType::Bool)
        return;
    pushSettingChange(QStringLiteral("setShowNumberedSignals"), QStringLiteral("showNumberedSignals"),
                      jsBool(value.toBool()), jsBool(value.toBool()));
}

void LocalHTMLWebView::Coordinator::handleNumberedSignalsStyleChange(const QVariantMap &userInfo)
{
    const QVariant value = userInfo.value(QStringLiteral("numberedSignalsStyle"));
    if (value.typeId() != QMetaType::QString)
        return;
    pushSettingChange(QStringLiteral("setNumberedSignalsStyle"), QStringLiteral("numberedSignalsStyle"),
                      jsonLiteral(value.toString()), value.toString());
}

// ---------------------------------------------------------------------------------------------
// Script messages

void LocalHTMLWebView::Coordinator::handleScriptMessage(WebView *sender, const QString &name, const QJsonValue &body)
{
    if (name == QLatin1String("contentChangeHandler"))
        consoleLog(QStringLiteral("📨 Message received: '") + name
                   + QStringLiteral("' - routing to handleContentChangeMessage"));
    if (name == QLatin1String("clipboardHandler"))
        handleClipboard(body);
    else if (name == QLatin1String("astHandler"))
        handleAstHandler(body);
    else if (name == QLatin1String("contentHandler"))
        handleContentHandler(body);
    else if (name == QLatin1String("lineHighlightHandler"))
        handleLineHighlight(body);
    else if (name == QLatin1String("fileContentChangedHandler"))
        handleFileContentChanged(body);
    else if (name == QLatin1String("contentChangeHandler")) {
        consoleLog(QStringLiteral("✅ Routing to handleContentChangeMessage"));
        handleContentChangeMessage(body);
    } else if (name == QLatin1String("getOriginalContentHandler"))
        handleGetOriginalContentMessage();
    else if (name == QLatin1String("getCurrentFileHandler")) {
        // An opening made while the page loaded may have left the text for this moment.
        AppDelegate *delegate = AppDelegate::shared();
        if (!delegate || !delegate->answerEditorPageRequest())
            handleGetCurrentFileMessage();
    }
    else if (name == QLatin1String("zoomLevelHandler"))
        handleZoomLevel(body);
    else if (name == QLatin1String("titleHandler"))
        handleTitle(body);
    else if (name == QLatin1String("aiCodeHandler"))
        handleAICodeMessage(body);
    else if (name == QLatin1String("hideDiffEditor"))
        handleAcceptOrReject(true);
    else if (name == QLatin1String("hideDiffAndRestoreOriginal"))
        handleAcceptOrReject(false);
    else if (name == QLatin1String("fileUtilityAPI"))
        handleFileUtilityRequest(sender, body);
    else if (name == QLatin1String("consoleLogHandler"))
        handleConsoleLog(sender, body);
    else if (name == QLatin1String("apiProxyHandler") && m_view && m_view->m_chatProxy)
        m_view->m_chatProxy->handleMessage(sender, body);
}

void LocalHTMLWebView::Coordinator::handleContentHandler(const QJsonValue &body)
{
    if (!body.isString())
        return;
    if (DiagramContentRelay *relay = DiagramContentRelay::forView(indexWebView.value()))
        relay->send(body.toString());
}

void LocalHTMLWebView::Coordinator::sendContentToIndexWebView(const QString &text)
{
    WebView *view = indexWebView.value();
    AppDelegate *delegate = AppDelegate::shared();
    if (!view && delegate)
        view = delegate->indexWebView();
    if (!view) {
        consoleLog(QStringLiteral("⚠️ Index webview not available for sending content"));
        return;
    }
    DiagramContentRelay::forView(view)->send(text);
}

void LocalHTMLWebView::Coordinator::handleAstHandler(const QJsonValue &body)
{
    if (!body.isObject())
        return;
    WebView *view = indexWebView.value();
    if (!view)
        return;
    const QString json = QString::fromUtf8(QJsonDocument(body.toObject()).toJson(QJsonDocument::Compact));
    view->evaluateJavaScript(QStringLiteral("    (function() {\n        try {\n            const astData = ") + json
                             + QStringLiteral(";\n            if (typeof window.receiveAST === 'function') {\n"
                                              "                window.receiveAST(astData);\n            }\n"
                                              "        } catch (e) {\n            console.error('Error parsing AST:', e);\n"
                                              "        }\n    })();"));
}

WebView *LocalHTMLWebView::Coordinator::sidebarOrDelegate() const
{
    if (WebView *view = sidebarWebView.value())
        return view;
    AppDelegate *delegate = AppDelegate::shared();
    return delegate ? delegate->sidebarWebView() : nullptr;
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
    WebView *view = sidebarOrDelegate();
    if (!view) {
        consoleLog(QStringLiteral("❌ Sidebar webview not available for line highlighting"));
        return;
    }
    view->evaluateJavaScript(QStringLiteral("window.highlightLineInEditor(") + QString::number(qint64(value))
                                 + QLatin1Char(')'),
                             [](const ScriptResult &) {});
}

void LocalHTMLWebView::Coordinator::handleClipboard(const QJsonValue &body)
{
    const QJsonObject obj = body.toObject();
    if (!obj.value(QStringLiteral("type")).isString() || !obj.value(QStringLiteral("text")).isString())
        return;
    QClipboard *clipboard = QGuiApplication::clipboard();
    clipboard->clear();
    clipboard->setText(obj.value(QStringLiteral("text")).toString());
}

void LocalHTMLWebView::Coordinator::handleFileContentChanged(const QJsonValue &body)
{
    const QJsonValue flag = body.toObject().value(QStringLiteral("isModified"));
    const bool isModified = flag.isBool() ? flag.toBool() : true;
    AppDelegate *delegate = AppDelegate::shared();
    if (!delegate || !delegate->currentFilePath())
        return;
    // The mark of an edit typed before another document opened went with that edit.
    if (delegate->isEarlierSession(sessionOf(body)))
        return;
    const QString path = *delegate->currentFilePath();
    if (isModified) {
        delegate->markFileModified(path);
        NotificationCenter::defaultCenter().post(QStringLiteral("MSDDocumentContentShouldUpdate"));
    } else {
        delegate->markFileUnmodified(path);
    }
}

void LocalHTMLWebView::Coordinator::handleContentChangeMessage(const QJsonValue &body)
{
    consoleLog(QStringLiteral("🔔 handleContentChangeMessage called"));
    AppDelegate *delegate = AppDelegate::shared();
    const QJsonValue content = body.toObject().value(QStringLiteral("content"));
    if (delegate && content.isString() && delegate->keepEditOfEarlierSession(sessionOf(body), content.toString()))
        return;
    const std::optional<QString> path = delegate ? delegate->currentFilePath() : std::nullopt;
    if (body.isObject() && content.isString() && path) {
        const QString text = content.toString();
        consoleLog(QStringLiteral("📝 FILE_TRACKING: Received content change for '") + QFileInfo(*path).fileName()
                   + QStringLiteral("' (content length: ") + QString::number(text.size()) + QStringLiteral(" chars)"));
        delegate->recordEditorContentChange(text, *path);
        consoleLog(QStringLiteral("📝 About to call notifyEditingActivity()..."));
        consoleLog(QStringLiteral("📝 Editing activity detected - scheduling debounced recovery save"));
        delegate->scheduleDebouncedRecoverySave();
        consoleLog(QStringLiteral("📝 notifyEditingActivity() call completed - check logs above for confirmation"));
        return;
    }
    if (delegate && body.isObject() && content.isString() && !path) {
        // No file is current: the text is the untitled document's.
        delegate->recordUntitledEdit(content.toString());
        return;
    }
    consoleLog(QStringLiteral("📝 FILE_TRACKING: handleContentChangeMessage - Missing data or currentFilePath"));
    if (body.isObject())
        consoleLog(QStringLiteral("📝 FILE_TRACKING: Message data: [") + body.toObject().keys().join(QStringLiteral(", "))
                   + QLatin1Char(']'));
    else
        consoleLog(QStringLiteral("📝 FILE_TRACKING: Message body is not a dictionary"));
    consoleLog(QStringLiteral("📝 FILE_TRACKING: currentFilePath = ") + path.value_or(QStringLiteral("nil")));
}

void LocalHTMLWebView::Coordinator::handleGetOriginalContentMessage()
{
    AppDelegate *delegate = AppDelegate::shared();
    const std::optional<QString> path = delegate ? delegate->currentFilePath() : std::nullopt;
    WebView *view = delegate ? delegate->sidebarWebView() : nullptr;
    if (!path || !view) {
        consoleLog(QStringLiteral("📝 FILE_TRACKING: handleGetOriginalContentMessage - Missing currentFilePath or sidebarWebView"));
        return;
    }
    // A rejected proposal gives back the user's own text as it was when the proposal came,
    // unsaved edits included; the text on disk is what a review of anything else goes back to.
    if (delegate->rejectProposal(*path))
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
    view->evaluateJavaScript(
        QStringLiteral("console.log('📝 FILE_TRACKING: Called from LocalHTMLWebView - handleGetOriginalContentMessage'); "
                       "window.setEditorContentForRegularFile(")
            + jsonLiteral(*original) + QLatin1Char(')'),
        [filePath, name](const ScriptResult &) {
            AppDelegate *delegate = AppDelegate::shared();
            if (!delegate)
                return;
            delegate->clearContentStorage(filePath);
            delegate->markFileUnmodified(filePath);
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
    const std::optional<QString> copy = RecoveryFileManager::getRecoveryFileURL(path);
    if (!copy || !QFileInfo::exists(*copy)) {
        if (logMissing)
            consoleLog(QStringLiteral("⚠️ File is marked as modified but no recovery file found for: ") + path
                       + QStringLiteral(" - Test Name"));
        return std::nullopt;
    }
    QFile file(*copy);
    QStringDecoder decoder(QStringDecoder::Utf8);
    QString text;
    if (file.open(QIODevice::ReadOnly))
        text = decoder.decode(file.readAll());
    if (!file.isOpen() || decoder.hasError()) {
        consoleLog(QStringLiteral("⚠️ Recovery file exists but could not read content for: ") + path
                   + QStringLiteral(" - Test Name"));
        return std::nullopt;
    }
    tracker->storeRecoveryContent(text, path);
    consoleLog(QStringLiteral("📂 Loaded and cached recovery content from disk for: ") + path
               + QStringLiteral(" - Test Name"));
    return text;
}

} // namespace

void LocalHTMLWebView::Coordinator::handleGetCurrentFileMessage()
{
    AppDelegate *delegate = AppDelegate::shared();
    WebView *view = delegate ? delegate->sidebarWebView() : nullptr;
    if (!view) {
        consoleLog(QStringLiteral("📝 FILE_TRACKING: handleGetCurrentFileMessage - sidebarWebView not available"));
        return;
    }
    const std::optional<QString> currentPath = delegate->currentFilePath();
    // A freshly loaded page edits the current document from here on.
    view->evaluateJavaScript(delegate->beginEditorSession(currentPath));
    if (!currentPath) {
        consoleLog(QStringLiteral("📝 FILE_TRACKING: No current file to load"));
        if (delegate->restoreUntitledDocument())
            return;
        view->evaluateJavaScript(QStringLiteral(
            "if (typeof window.handleGetCurrentFileResponse === 'function') { "
            "window.handleGetCurrentFileResponse({ filePath: null, content: null, hasChanges: false }); }"));
        return;
    }
    const QString path = *currentPath;
    const QString name = QFileInfo(path).fileName();
    FileModificationTracker *tracker = delegate->fileModificationTracker();
    consoleLog(QStringLiteral("📝 FILE_TRACKING: Sidebar requested current file - '") + name + QLatin1Char('\''));
    const FileModificationTracker::StoredContents stored = FileModificationTracker::getStoredContents(path);

    QString textToShow;
    QString original;
    bool recoveryMode = false;
    bool changedOnDisk = false;
    std::optional<QString> fileText;

    if (!stored.original) {
        consoleLog(QStringLiteral("📂 No cache found for '") + name + QStringLiteral("', reading from file system"));
        FilePathResolver &resolver = FilePathResolver::shared();
        const std::optional<QString> bookmarked = resolver.resolveBookmark(path);
        QString error;
        std::optional<FileDiskState> readState;
        fileText = resolver.withSecurityScopedAccess<std::optional<QString>>(
            path, [&error, &readState](const QString &location) -> std::optional<QString> {
                // Only a regular file of sane size is read; a pipe or a device never blocks.
                const DocumentFileReader::Result read = DocumentFileReader::read(location);
                if (!read.ok) {
                    error = read.reason;
                    return std::nullopt;
                }
                readState = read.diskState;
                return read.text;
            });
        if (!fileText) {
            consoleLog(QStringLiteral("❌ Error reading file: ") + error);
            delegate->currentFileCouldNotBeShown(path, error);
            return;
        }
        if (!bookmarked)
            resolver.saveBookmark(path, path);
        if (const std::optional<QString> recovered = readRecoveryText(path, tracker, true)) {
            textToShow = *recovered;
            recoveryMode = true;
            changedOnDisk = delegate->unsavedTextBaseChanged(path, readState);
        } else {
            if (readState)
                KnownDiskStates::record(path, *readState);
            const FileModificationTracker::FileModificationRef pending = delegate->lookupFileModification(path);
            const std::optional<QString> updated = FileModificationTracker::getStoredContents(path).updated;
            if (pending && !pending->applied)
                textToShow = pending->after;
            else if (updated)
                textToShow = *updated;
            else
                textToShow = *fileText;
        }
        sendContentToIndexWebView(textToShow);
        tracker->storeOriginalContent(*fileText, path);
        original = *fileText;
    } else {
        original = *stored.original;
        consoleLog(QStringLiteral("⚡ Using cached original content for '") + name + QStringLiteral("' (length: ")
                   + QString::number(original.size()) + QStringLiteral(" chars)"));
        if (stored.recovery) {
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
        sendContentToIndexWebView(textToShow);
    }

    const bool hasChanges = FileModificationTracker::getStoredContents(path).updated.has_value();
    if (recoveryMode) {
        consoleLog(QStringLiteral("📝 FILE_TRACKING: Using recovery content - showing without diff view"));
        if (changedOnDisk)
            delegate->showNotice(QStringLiteral("“") + name
                                 + QStringLiteral("” changed on disk after its unsaved changes were made. The unsaved "
                                                  "changes are shown; saving asks before it replaces the version on disk."));
        else
            delegate->showNotice(QStringLiteral("Unsaved changes of “") + name + QStringLiteral("” were restored."));
        const bool hadNoOriginal = !stored.original;
        const QString readText = fileText.value_or(QString());
        view->evaluateJavaScript(
            QStringLiteral("console.log('📝 FILE_TRACKING: Sidebar requested current file - recovery content (no diff)'); "
                           "window.setEditorContentWithoutChangeTracking(")
                + jsonLiteral(textToShow) + QLatin1Char(')'),
            [hadNoOriginal, readText, path](const ScriptResult &result) {
                if (!result.ok) {
                    consoleLog(QStringLiteral("❌ Error loading file in editor: ") + result.error);
                    return;
                }
                AppDelegate *delegate = AppDelegate::shared();
                if (hadNoOriginal && delegate)
                    delegate->fileModificationTracker()->storeOriginalContent(readText, path);
            });
        return;
    }
    view->evaluateJavaScript(
        QStringLiteral("    (function() {\n        if (typeof window.handleGetCurrentFileResponse === 'function') {\n"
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
        });
}

void LocalHTMLWebView::Coordinator::handleTitle(const QJsonValue &body)
{
    NotificationCenter::defaultCenter().post(
        QStringLiteral("MSDTitleDidChange"), {},
        {{QStringLiteral("title"), body.isString() ? QVariant(body.toString()) : QVariant::fromValue(nullptr)}});
}

void LocalHTMLWebView::Coordinator::handleZoomLevel(const QJsonValue &body)
{
    const QJsonValue level = body.toObject().value(QStringLiteral("zoomLevel"));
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
    WebView *view = sidebarOrDelegate();
    if (!view) {
        consoleLog(QStringLiteral("❌ Sidebar webview not available for AI code update"));
        return;
    }
    view->evaluateJavaScript(
        QStringLiteral("console.log('📝 FILE_TRACKING: Called from LocalHTMLWebView - handleAICodeMessage'); "
                       "window.setEditorContentForRegularFile(")
            + jsonLiteral(code.toString()) + QLatin1Char(')'),
        [](const ScriptResult &r) {
            consoleLog(r.ok ? QStringLiteral("✅ AI code sent to sidebar successfully")
                            : QStringLiteral("❌ Error sending AI code to sidebar: ") + r.error);
        });
}

void LocalHTMLWebView::Coordinator::handleAcceptOrReject(bool accept)
{
    WebView *view = sidebarOrDelegate();
    if (!view)
        return;
    view->evaluateJavaScript(accept ? QStringLiteral("if (typeof window.acceptAllChanges === 'function') { window.acceptAllChanges(); }")
                                    : QStringLiteral("if (typeof window.rejectAllChanges === 'function') { window.rejectAllChanges(); }"));
}

void LocalHTMLWebView::Coordinator::handleFileUtilityRequest(WebView *sender, const QJsonValue &body)
{
    if (!m_fileUtility)
        m_fileUtility = new FileUtilityInterface(AppDelegate::shared(), sidebarWebView, this);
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
    if (body.isString())
        text = body.toString();
    else if (body.isObject() && body.toObject().value(QStringLiteral("message")).isString())
        text = body.toObject().value(QStringLiteral("message")).toString();
    else
        text = QString::fromUtf8(QJsonDocument::fromVariant(QVariantList{body.toVariant()}).toJson(QJsonDocument::Compact)).mid(1).chopped(1);
    consoleLog(text, category);
}
