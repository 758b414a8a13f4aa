#include "webbridge/LocalWebPage.h"

#include "platform/ConsoleLog.h"
#include "platform/WebView.h"

#include <QDesktopServices>
#include <QWebEngineProfile>
#include <QWebEngineSettings>

namespace {

// A throwaway page that only learns where a new window would have gone and hands a link to
// the outside on; it never shows anything.
class WindowCatcherPage : public QWebEnginePage
{
public:
    WindowCatcherPage(QWebEngineProfile *profile, LocalWebPage::OpenOutside open)
        : QWebEnginePage(profile), m_open(std::move(open))
    {
    }

protected:
    bool acceptNavigationRequest(const QUrl &url, NavigationType, bool) override
    {
        if (!m_done && LocalWebPage::opensOutside(url) && m_open) {
            m_done = true;
            m_open(url);
        }
        deleteLater();
        return false;
    }

private:
    LocalWebPage::OpenOutside m_open;
    bool m_done = false;
};

} // namespace

LocalWebPage::LocalWebPage(QWebEngineProfile *profile, QObject *parent)
    : QWebEnginePage(profile, parent), m_openOutside([](const QUrl &url) { QDesktopServices::openUrl(url); })
{
    settings()->setAttribute(QWebEngineSettings::LocalContentCanAccessFileUrls, false);
    settings()->setAttribute(QWebEngineSettings::LocalContentCanAccessRemoteUrls, false);
    settings()->setAttribute(QWebEngineSettings::ErrorPageEnabled, false);
    settings()->setAttribute(QWebEngineSettings::JavascriptCanOpenWindows, false);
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

bool LocalWebPage::acceptNavigationRequest(const QUrl &url, NavigationType type, bool isMainFrame)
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
    if (opensOutside(url) && type == NavigationTypeLinkClicked) {
        consoleLog(QStringLiteral("↗️ Link to ") + url.scheme() + QStringLiteral("://") + url.host()
                   + QStringLiteral(" opened in the desktop browser"));
        if (m_openOutside)
            m_openOutside(url);
        emit navigationRefused(url);
        return false;
    }
    refuse(url, "the page");
    return false;
}

QWebEnginePage *LocalWebPage::createWindow(WebWindowType)
{
    return new WindowCatcherPage(profile(), m_openOutside);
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
