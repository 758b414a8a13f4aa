#include "webbridge/LocalWebPage.h"

#include "platform/ConsoleLog.h"
#include "platform/WebView.h"

#include <QDesktopServices>
#include <cstdio>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QWidget>
#include <QWebEngineProfile>
#include <QWebEngineSettings>

namespace {

// How long after a click a link it started may still go to the desktop.
constexpr qint64 kGestureMs = 3000;

// A throwaway page that only learns where a new window would have gone and hands a link to
// the outside on; it never shows anything.
class WindowCatcherPage : public QWebEnginePage
{
public:
    WindowCatcherPage(QWebEngineProfile *profile, std::function<void(const QUrl &)> open)
        : QWebEnginePage(profile), m_open(std::move(open))
    {
    }

protected:
    bool acceptNavigationRequest(const QUrl &url, NavigationType, bool) override
    {
        if (!m_done && m_open) {
            m_done = true;
            m_open(url);
        }
        deleteLater();
        return false;
    }

private:
    std::function<void(const QUrl &)> m_open;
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
    if (type == NavigationTypeLinkClicked && openOutside(url))
        return false;
    refuse(url, "the page");
    return false;
}

QWebEnginePage *LocalWebPage::createWindow(WebWindowType)
{
    QPointer<LocalWebPage> self(this);
    return new WindowCatcherPage(profile(), [self](const QUrl &url) {
        if (self && !self->openOutside(url))
            self->refuse(url, "a new window");
    });
}

bool LocalWebPage::openOutside(const QUrl &url)
{
    // Only a link the user just clicked, one per click, and only to the web or a mail program.
    if (!opensOutside(url) || !takeUserGesture())
        return false;
    consoleLog(QStringLiteral("↗️ Link to ") + url.scheme() + QStringLiteral("://") + url.host().left(253)
               + QStringLiteral(" opened in the desktop browser"));
    if (m_openOutside)
        m_openOutside(url);
    emit navigationRefused(url);
    return true;
}

void LocalWebPage::watchInputOf(QWidget *view)
{
    if (!view || m_watchedView == view)
        return;
    m_watchedView = view;
    view->installEventFilter(this);
    for (QWidget *child : view->findChildren<QWidget *>())
        child->installEventFilter(this);
}

bool LocalWebPage::takeUserGesture()
{
    const bool recent = m_sinceGesture.isValid() && m_sinceGesture.elapsed() <= kGestureMs;
    m_sinceGesture.invalidate();
    return recent;
}

void LocalWebPage::javaScriptConsoleMessage(JavaScriptConsoleMessageLevel level, const QString &message,
                                            int lineNumber, const QString &sourceID)
{
    const char *kind = level == ErrorMessageLevel ? "error" : level == WarningMessageLevel ? "warning" : "info";
    const QString line = QStringLiteral("js %1: ").arg(QLatin1String(kind)) + logSafeText(message)
                         + QStringLiteral(" (") + logSafeText(sourceID, 200) + QLatin1Char(':')
                         + QString::number(lineNumber) + QLatin1Char(')');
    const QByteArray bytes = line.toUtf8() + '\n';
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stderr);
}

bool LocalWebPage::eventFilter(QObject *watched, QEvent *event)
{
    switch (event->type()) {
    case QEvent::ChildAdded:
        // The engine puts its input widget into the view, and may replace it.
        if (auto *child = qobject_cast<QWidget *>(static_cast<QChildEvent *>(event)->child()))
            child->installEventFilter(this);
        break;
    case QEvent::MouseButtonRelease: {
        const auto button = static_cast<QMouseEvent *>(event)->button();
        if (button == Qt::LeftButton || button == Qt::MiddleButton)
            m_sinceGesture.start();
        break;
    }
    case QEvent::KeyPress: {
        const int key = static_cast<QKeyEvent *>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter)
            m_sinceGesture.start();
        break;
    }
    default:
        break;
    }
    return QWebEnginePage::eventFilter(watched, event);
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
