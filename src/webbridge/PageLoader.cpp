#include "webbridge/PageLoader.h"

#include "platform/ConsoleLog.h"
#include "platform/ResourceLocator.h"
#include "webbridge/ChatRequestProxy.h"
#include "webbridge/LocalHTMLWebView.h"
#include "webbridge/LocalWebPage.h"
#include "webbridge/PageSchemeHandler.h"
#include "webbridge/PageScripts.h"
#include "webbridge/PageSettingsPush.h"

#include <QFileInfo>
#include <QTimer>
#include <functional>

PageLoader::PageLoader(LocalHTMLWebView *view, PageSettingsPush *settings)
    : QObject(view), m_view(view), m_settings(settings)
{
}

QString PageLoader::pageFilePath(const QString &fileName, const std::optional<QString> &subdirectory)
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

QUrl PageLoader::pageUrl() const
{
    if (!m_view)
        return {};
    if (m_view->pageKind() == LocalHTMLWebView::PageKind::Chat)
        return QUrl(QStringLiteral("app://index.html"));
    return PageSchemeHandler::pageUrl(m_view->fileName());
}

void PageLoader::load()
{
    LocalHTMLWebView *view = m_view;
    if (!view)
        return;
    auto *guard = static_cast<LocalWebPage *>(view->page());
    // Only the view's own page, at its own address, gets the native interface.
    const QUrl url = pageUrl();
    guard->setOwnUrl(url);
    view->setTrustedPageUrl(url);
    if (view->pageKind() == LocalHTMLWebView::PageKind::Chat) {
        consoleLog(QStringLiteral("🔗 Loading chat page using app:// scheme: ") + url.toString()
                   + QStringLiteral(" - Test Name"));
        view->WebView::load(url);
        return;
    }
    const QString fileName = view->fileName();
    const QString path = pageFilePath(fileName, view->subdirectory());
    if (path.isEmpty()) {
        guard->showNotice(QStringLiteral("<html><body><h1>File ") + fileName.toHtmlEscaped()
                          + QStringLiteral(".html not found in bundle</h1><p>Please ensure WebContent folder is added "
                                           "to the target's Copy Bundle Resources.</p></body></html>"));
        return;
    }
    // Served from its folder under the page scheme: the page reaches its own files and no
    // other file of the machine.
    view->WebView::load(
        PageSchemeHandler::on(view->page()->profile())->servePage(fileName, QFileInfo(path).absolutePath()));
}

void PageLoader::pageLoaded(WebView *view)
{
    const QUrl url = view->url();
    if (url.isEmpty())
        return;
    // The interfaces go into the view's own page only; each step checks again when it runs.
    if (!view->showsTrustedPage())
        return;
    const QString last = url.isLocalFile() ? QFileInfo(url.toLocalFile()).fileName() : QFileInfo(url.path()).fileName();
    QPointer<WebView> target(view);
    QPointer<PageSettingsPush> settings = m_settings;
    auto later = [this, target](int ms, std::function<void()> step) {
        QTimer::singleShot(ms, this, [target, step = std::move(step)]() {
            if (target && target->showsTrustedPage())
                step();
        });
    };

    if (last == QLatin1String("index.html") || last == QLatin1String("sidebar.html"))
        later(100, [settings, target]() {
            if (settings && target)
                settings->applyTheme(target, false);
        });
    if (last == QLatin1String("index.html")) {
        later(100, [settings, target]() {
            if (settings && target)
                settings->pushNumberedSignals(target);
        });
        later(100, [settings, target]() {
            if (settings && target)
                settings->pushDiagramStyles(target);
        });
    }
    if (url.toString().contains(QLatin1String("app://")) || url.path().contains(QLatin1String("chat"))) {
        later(200, [target]() {
            if (!target)
                return;
            auto *page = qobject_cast<LocalHTMLWebView *>(target.data());
            if (!page || !page->chatProxy())
                return;
            const QString endpoint = page->chatProxy()->chatEndpoint().toString();
            target->evaluateJavaScript(PageScripts::apiProxy(endpoint), [](const ScriptResult &r) {
                consoleLog(r.ok ? QStringLiteral("✅ API proxy injected successfully - Test Name")
                                : QStringLiteral("❌ Error injecting API proxy: ") + r.error + QStringLiteral(" - Test Name"));
            });
        });
    }
    // Each page gets the interfaces its own code uses: the file interface is the editor's, the
    // message wrappers the chat page's.
    const auto inject = [&later, target](int ms, QString (*script)(), const QString &what) {
        later(ms, [target, script, what]() {
            if (target)
                target->evaluateJavaScript(script(), [what](const ScriptResult &r) {
                    consoleLog(r.ok ? QStringLiteral("✅ ") + what + QStringLiteral(" injected successfully")
                                    : QStringLiteral("❌ Error injecting the ") + what + QStringLiteral(": ") + r.error);
                });
        });
    };
    const auto kind = m_view ? m_view->pageKind() : LocalHTMLWebView::PageKind::Other;
    if (kind == LocalHTMLWebView::PageKind::Editor)
        inject(300, &PageScripts::fileUtilityAPI, QStringLiteral("File utility API"));
    if (kind == LocalHTMLWebView::PageKind::Chat)
        inject(400, &PageScripts::webViewAPI, QStringLiteral("WebView utility API"));
    later(500, [target]() {
        if (target)
            target->evaluateJavaScript(PageScripts::consoleOverride(), [](const ScriptResult &r) {
                if (!r.ok)
                    consoleLog(QStringLiteral("❌ Error injecting console.log override: ") + r.error);
            });
    });
}
