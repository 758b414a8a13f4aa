#include "assistant/RemoteWebView.h"

#include "webbridge/DocumentStepTable.h"

#include "platform/ConsoleLog.h"
#include "platform/DesktopOpener.h"
#include "assistant/AssistantPageScripts.h"
#include "assistant/SpeechManager.h"
#include "webbridge/ClickedLinkGate.h"
#include "webbridge/PageScripts.h"
#include "webbridge/WindowlessDialogs.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QNetworkCookie>
#include <QTimer>
#include <QWebEngineCookieStore>
#include <QWebEngineLoadingInfo>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineSettings>

// Exactly the messages the table of steps has for the assistant page.
const QStringList RemoteWebView::messageHandlerNames =
    DocumentStepTable::messageNames(DocumentStepTable::Origin::assistantPage);

namespace {

// The assistant's cookies and storage persist, apart from the application's own pages.
QWebEngineProfile *assistantProfile()
{
    static QWebEngineProfile *profile = [] {
        auto *p = new QWebEngineProfile(QStringLiteral("assistant"), QCoreApplication::instance());
        p->setPersistentCookiesPolicy(QWebEngineProfile::ForcePersistentCookies);
        return p;
    }();
    return profile;
}

bool opensOutside(const QUrl &url)
{
    const QString scheme = url.scheme();
    return scheme == QLatin1String("http") || scheme == QLatin1String("https") || scheme == QLatin1String("mailto");
}

// A page that keeps its main frame on the assistant's origin. Other addresses reach the desktop
// browser only when they are the link the user is clicking, one per click (or where the server
// redirects a link the user clicked on the assistant's own origin); every other navigation away
// is refused and the page stays. No window ever opens: the link of a click that asks for one
// goes to the desktop browser instead.
class RemotePage : public QWebEnginePage
{
public:
    RemotePage(QWebEngineProfile *profile, std::function<bool(const QUrl &)> allowed,
               std::function<bool(const QUrl &)> openOutside, QObject *parent)
        : QWebEnginePage(profile, parent), m_allowed(std::move(allowed)), m_openOutside(std::move(openOutside)),
          m_clicks(new ClickedLinkGate(this))
    {
        connect(this, &QWebEnginePage::loadFinished, this, [this]() { m_clickedNavigation = false; });
        m_clicks->setRefusedInPage([](const QUrl &url) { refused(url); });
    }

    ClickedLinkGate *userInput() const { return m_clicks; }

protected:
    bool acceptNavigationRequest(const QUrl &url, NavigationType type, bool isMainFrame) override
    {
        if (!isMainFrame)
            return true;
        const bool clicked = m_clicks->take(url);
        if (m_allowed(url)) {
            if (type != NavigationTypeRedirect)
                m_clickedNavigation = clicked;
            return true;
        }
        const bool redirectOfClick = type == NavigationTypeRedirect && m_clickedNavigation;
        m_clickedNavigation = false;
        if ((clicked || redirectOfClick) && opensOutside(url)) {
            open(url);
            return false;
        }
        refused(url);
        return false;
    }

    static void refused(const QUrl &url)
    {
        // The scheme only: the address is the page's choice.
        consoleLog(QStringLiteral("🚫 Refused an assistant navigation to another address (")
                   + (url.scheme().isEmpty() ? QStringLiteral("none") : url.scheme())
                   + QStringLiteral(":) that the user did not click"));
    }

    // The page's console reaches the log through its forwarding script, as text only; the
    // engine's own report would add the page address, which may carry the bypass token.
    void javaScriptConsoleMessage(JavaScriptConsoleMessageLevel, const QString &message, int, const QString &) override
    {
        m_clicks->takeConsoleMessage(message);
    }

    // No dialog of the page opens over the window.
    void javaScriptAlert(const QUrl &, const QString &) override { m_dialogs.alert(); }
    bool javaScriptConfirm(const QUrl &, const QString &message) override { return m_dialogs.confirm(message); }
    bool javaScriptPrompt(const QUrl &, const QString &, const QString &, QString *) override { return m_dialogs.prompt(); }

    QWebEnginePage *createWindow(WebWindowType) override
    {
        const std::optional<QUrl> link = m_clicks->takeAny();
        if (link && opensOutside(*link))
            open(*link);
        else
            consoleLog(QStringLiteral("🚫 Refused a new window of the assistant page that the user did not click"));
        return nullptr;
    }

private:
    void open(const QUrl &link)
    {
        const QUrl url = DesktopOpener::withoutAttachments(link);
        if (m_openOutside(url))
            consoleLog(QStringLiteral("↗️ Assistant navigation to ") + DesktopOpener::describe(url) + QStringLiteral(" opened outside"));
        else
            consoleLog(QStringLiteral("❌ The desktop's opener could not be started for an assistant navigation to ")
                       + DesktopOpener::describe(url));
    }

    std::function<bool(const QUrl &)> m_allowed;
    std::function<bool(const QUrl &)> m_openOutside;
    ClickedLinkGate *m_clicks;
    WindowlessDialogs m_dialogs{QStringLiteral("assistant")};
    // The main frame's navigation under way started with the user's click.
    bool m_clickedNavigation = false;
};

} // namespace

RemoteWebView::RemoteWebView(const QString &url, WebViewBinding webViewBinding, WebViewBinding indexWebView,
                             AssistantServices services, QWidget *parent)
    : WebView(parent), m_webViewBinding(std::move(webViewBinding)), m_host(services.host)
{
    if (services.openExternally)
        m_openExternally = [open = services.openExternally](const QUrl &u) {
            open(u);
            return true;
        };
    else
        m_openExternally = [](const QUrl &u) { return DesktopOpener::open(u); };
    const QUrl address(url, QUrl::StrictMode);
    if (address.isValid() && !address.host().isEmpty())
        m_origin = originOf(address);
    m_coordinator = new Coordinator(std::move(indexWebView), std::move(services), this);

    QPointer<RemoteWebView> self(this);
    auto *remotePage = new RemotePage(
        assistantProfile(), [self](const QUrl &u) { return self && self->isAssistantOrigin(u); },
        [self](const QUrl &u) {
            if (!self || self->m_openExternally(u))
                return true;
            emit self->linkOpenFailed(DesktopOpener::failureMessage(u));
            return false;
        },
        this);
    m_userInput = remotePage->userInput();
    replacePage(remotePage);
    page()->settings()->setAttribute(QWebEngineSettings::JavascriptEnabled, true);
    setMessageHandlerNames(messageHandlerNames);

    connect(this, &WebView::scriptMessageReceived, this, [this](const QString &name, const QJsonValue &body, double postedAt) {
        // The native interfaces belong to the assistant's own pages only.
        if (!isAssistantOrigin(page()->url())) {
            consoleLog(QStringLiteral("❌ Ignored assistant message '") + name + QStringLiteral("' from another origin"));
            return;
        }
        // Accept All, Reject All and Dictate are the user's own when they come in the handling
        // of the user's own input in this view (a click, or Return or Space on a control): then
        // they are taken whatever the page asked before. Starting dictation turns the microphone
        // on, and Accept All saves files: only the user's own input may do either (stopping
        // dictation needs nothing). Whatever else the page sends is its own, and taken within its
        // allowance.
        const SpeechManager *speech = m_coordinator->speech();
        const bool startsDictation = name == QLatin1String("toggleSpeechRecording") && !speech->isRecording() && !speech->isStarting();
        const bool needsUserInput = startsDictation || name == QLatin1String("hideDiffEditor");
        if (needsUserInput || name == QLatin1String("hideDiffAndRestoreOriginal") || name == QLatin1String("toggleSpeechRecording")) {
            QPointer<RemoteWebView> self(this);
            m_userInput->askUserInput([self, name, body, postedAt, needsUserInput](bool granted) {
                if (!self)
                    return;
                if (granted)
                    self->m_coordinator->handleScriptMessage(self, name, body);
                else if (needsUserInput)
                    self->refuseOutsideUserInput(name);
                else if (self->m_coordinator->admit(self, name, body, postedAt))
                    self->m_coordinator->handleScriptMessage(self, name, body);
            });
            return;
        }
        if (m_coordinator->admit(this, name, body, postedAt))
            m_coordinator->handleScriptMessage(this, name, body);
    });
    connect(page(), &QWebEnginePage::loadingChanged, this, [this](const QWebEngineLoadingInfo &info) {
        if (info.status() == QWebEngineLoadingInfo::LoadSucceededStatus)
            handleLoadingChanged(true, {});
        else if (info.status() == QWebEngineLoadingInfo::LoadFailedStatus)
            handleLoadingChanged(false, info.errorString());
    });

    // A page whose process ended is loaded again, a few times in a row at most before it has
    // once loaded to the end.
    connect(this, &QWebEngineView::loadFinished, this, [this]() {
        if (isPageLoaded())
            m_reloadsWithoutLoad = 0;
    });
    connect(this, &WebView::pageProcessEnded, this, [this]() {
        if (++m_reloadsWithoutLoad > LocalHTMLWebView::maxReloadsWithoutLoad) {
            consoleLog(QStringLiteral("❌ The assistant page's process keeps ending while it loads; it is not loaded again"));
            return;
        }
        consoleLog(QStringLiteral("🔄 Loading the assistant page again after its process ended"));
        QTimer::singleShot(0, this, [this]() { reload(); });
    });

    load(url);
}

void RemoteWebView::refuseOutsideUserInput(const QString &name)
{
    // Said once of each kind: a page asking in a loop fills no log.
    if (name == QLatin1String("hideDiffEditor")) {
        if (!m_acceptRefusalLogged)
            consoleLog(QStringLiteral("🚫 Refused Accept All: the assistant page sent it outside the user's own input"));
        m_acceptRefusalLogged = true;
        return;
    }
    if (!m_microphoneRefusalLogged)
        consoleLog(QStringLiteral("🚫 Refused to start dictation: the assistant page asked for the microphone"
                                  " outside the user's own input"));
    m_microphoneRefusalLogged = true;
}

QUrl RemoteWebView::originOf(const QUrl &url)
{
    QUrl origin;
    origin.setScheme(url.scheme().toLower());
    origin.setHost(url.host().toLower());
    const int defaultPort = origin.scheme() == QLatin1String("https") ? 443 : origin.scheme() == QLatin1String("http") ? 80 : -1;
    const int port = url.port(defaultPort);
    if (port != defaultPort)
        origin.setPort(port);
    return origin;
}

bool RemoteWebView::isAssistantOrigin(const QUrl &url) const
{
    return m_origin.isValid() && !m_origin.isEmpty() && originOf(url) == m_origin;
}

std::optional<QString> RemoteWebView::bypassToken(const QUrl &url)
{
    const QString query = url.query(QUrl::FullyEncoded);
    const QString marker = bypassQueryName + QLatin1Char('=');
    const int at = query.lastIndexOf(marker);
    if (at < 0)
        return std::nullopt;
    QString token = query.mid(at + marker.size());
    const int end = token.indexOf(QLatin1Char('&'));
    if (end >= 0)
        token.truncate(end);
    return QUrl::fromPercentEncoding(token.toUtf8());
}

void RemoteWebView::load(const QString &address)
{
    const QUrl url(address, QUrl::StrictMode);
    if (!url.isValid() || url.scheme().isEmpty()) {
        QMetaObject::invokeMethod(this, &RemoteWebView::publish, Qt::QueuedConnection);
        return;
    }
    if (const std::optional<QString> token = bypassToken(url); token && !url.host().isEmpty()) {
        QNetworkCookie cookie(bypassCookieName.toUtf8(), token->toUtf8());
        cookie.setPath(QStringLiteral("/"));
        cookie.setSecure(url.scheme() == QLatin1String("https"));
        cookie.setExpirationDate(QDateTime::currentDateTimeUtc().addSecs(31536000));
        page()->profile()->cookieStore()->setCookie(cookie, m_origin);
        // The token is a secret: the line names the host only.
        consoleLog(QStringLiteral("✅ Bypass cookie set for ") + url.host() + QStringLiteral(" - Test Name"));
    }
    QWebEngineView::load(url);
    QMetaObject::invokeMethod(this, &RemoteWebView::publish, Qt::QueuedConnection);
}

void RemoteWebView::publish()
{
    if (m_webViewBinding.value() != this)
        m_webViewBinding.assign(this);
    if (AssistantHost *host = m_host)
        host->publishAssistantWebView(this);
}

void RemoteWebView::handleLoadingChanged(bool succeeded, const QString &errorText)
{
    if (!succeeded) {
        consoleLog(QStringLiteral("❌ Remote WebView failed to load: ") + errorText + QStringLiteral(" - Test Name"));
        return;
    }
    consoleLog(QStringLiteral("✅ Remote WebView loaded successfully - Test Name"));
    QPointer<RemoteWebView> self(this);
    QTimer::singleShot(500, this, [self]() {
        if (self)
            self->injectPageScripts();
    });
}

void RemoteWebView::injectPageScripts()
{
    // A page of another origin never receives the native interfaces.
    if (!isAssistantOrigin(page()->url()))
        return;
    evaluateJavaScript(AssistantPageScripts::sequenceCodeIntegration(), [](const ScriptResult &r) {
        consoleLog(r.ok ? QStringLiteral("✅ Sequence code integration injected successfully - Test Name")
                        : QStringLiteral("❌ Error injecting sequence code integration: ") + r.error
                              + QStringLiteral(" - Test Name"));
    });
    evaluateJavaScript(PageScripts::fileUtilityAPI(), [](const ScriptResult &r) {
        consoleLog(r.ok ? QStringLiteral("✅ File utility API injected successfully")
                        : QStringLiteral("❌ Error injecting file utility API: ") + r.error);
    });
    evaluateJavaScript(PageScripts::webViewAPI(), [](const ScriptResult &r) {
        consoleLog(r.ok ? QStringLiteral("✅ WebView utility API injected successfully")
                        : QStringLiteral("❌ Error injecting web view utility API: ") + r.error);
    });
    evaluateJavaScript(PageScripts::consoleOverride(), [](const ScriptResult &r) {
        if (!r.ok)
            consoleLog(QStringLiteral("❌ Error injecting console.log override: ") + r.error);
    });
    evaluateJavaScript(AssistantPageScripts::loginInterceptor(), [](const ScriptResult &r) {
        consoleLog(r.ok ? QStringLiteral("✅ Login interceptor injected into AI assistant")
                        : QStringLiteral("❌ Error injecting login interceptor: ") + r.error);
    });
    // A page loaded (again) while dictation records learns that the microphone is on, so that
    // its Dictate button shows it and stops it.
    if (m_coordinator->speech()->isRecording())
        evaluateJavaScript(SpeechManager::recordingStateScript(true));
}
