#include "webbridge/LocalWebPage.h"

#include "platform/ConsoleLog.h"
#include "platform/DesktopOpener.h"
#include "platform/WebView.h"
#include "webbridge/ClickedLinkGate.h"

#include <cstdio>
#include <QWebEngineProfile>
#include <QWebEngineSettings>

LocalWebPage::LocalWebPage(QWebEngineProfile *profile, QObject *parent)
    : QWebEnginePage(profile, parent),
      m_clicks(new ClickedLinkGate(this))
{
    settings()->setAttribute(QWebEngineSettings::LocalContentCanAccessFileUrls, false);
    settings()->setAttribute(QWebEngineSettings::LocalContentCanAccessRemoteUrls, false);
    settings()->setAttribute(QWebEngineSettings::ErrorPageEnabled, false);
    settings()->setAttribute(QWebEngineSettings::JavascriptCanOpenWindows, false);
    // Navigations the engine makes without asking (to an "about:" address) are refused in the
    // page itself, and said like any other.
    m_clicks->setRefusedInPage([this](const QUrl &url) { refuse(url, "the page"); });
}

bool LocalWebPage::opensOutside(const QUrl &url)
{
    const QString scheme = url.scheme();
    return scheme == QLatin1String("http") || scheme == QLatin1String("https") || scheme == QLatin1String("mailto");
}

void LocalWebPage::showNotice(const QString &html)
{
    m_noticeExpected = true;
    setHtml(html);
}

bool LocalWebPage::acceptNavigationRequest(const QUrl &url, NavigationType, bool isMainFrame)
{
    if (!isMainFrame) {
        // The pages use no frames; an empty frame of the page's own is harmless.
        if (url.scheme() == QLatin1String("about"))
            return true;
        refuse(url, "a frame");
        return false;
    }
    if (m_noticeExpected && url.scheme() == QLatin1String("data")) {
        m_noticeExpected = false;
        return true;
    }
    if (WebView::samePage(url, m_ownUrl))
        return true;
    // Only the link the user is clicking, one per click, and only to the web or a mail program.
    if (opensOutside(url) && m_clicks->take(url)) {
        openOutside(url);
        return false;
    }
    refuse(url, "the page");
    return false;
}

QWebEnginePage *LocalWebPage::createWindow(WebWindowType)
{
    // No window ever opens: the link of a click that asks for one goes to the desktop instead.
    const std::optional<QUrl> link = m_clicks->takeAny();
    if (link && opensOutside(*link))
        openOutside(*link);
    else
        refuse(link.value_or(QUrl()), "a new window");
    return nullptr;
}

void LocalWebPage::openOutside(const QUrl &link)
{
    const QUrl url = DesktopOpener::withoutAttachments(link);
    bool opened = true;
    if (m_openOutside)
        m_openOutside(url);
    else
        opened = DesktopOpener::open(url);
    if (opened) {
        consoleLog(QStringLiteral("↗️ Link to ") + DesktopOpener::describe(url) + QStringLiteral(" opened in the desktop browser"));
    } else {
        consoleLog(QStringLiteral("❌ The desktop's opener could not be started for a link to ") + DesktopOpener::describe(url));
        emit openOutsideFailed(DesktopOpener::failureMessage(url));
    }
    emit navigationRefused(link);
}

void LocalWebPage::javaScriptConsoleMessage(JavaScriptConsoleMessageLevel level, const QString &message,
                                            int lineNumber, const QString &sourceID)
{
    if (m_clicks->takeConsoleMessage(message))
        return;
    const char *kind = level == ErrorMessageLevel ? "error" : level == WarningMessageLevel ? "warning" : "info";
    const QString line = QStringLiteral("js %1: ").arg(QLatin1String(kind)) + logSafeText(message)
                         + QStringLiteral(" (") + logSafeText(sourceID, 200) + QLatin1Char(':')
                         + QString::number(lineNumber) + QLatin1Char(')');
    const QByteArray bytes = line.toUtf8() + '\n';
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stderr);
}

void LocalWebPage::refuse(const QUrl &url, const char *what)
{
    // The scheme only: the address is the page's choice and may carry anything.
    consoleLog(QStringLiteral("🚫 Refused to navigate ") + QLatin1String(what) + QStringLiteral(" of the ")
               + (m_ownUrl.host().isEmpty() ? QStringLiteral("local") : m_ownUrl.host())
               + QStringLiteral(" view to another address (") + (url.scheme().isEmpty() ? QStringLiteral("none") : url.scheme())
               + QStringLiteral(":)"));
    emit navigationRefused(url);
}
