#pragma once

#include <QElapsedTimer>
#include <QPointer>
#include <QUrl>
#include <QWebEnginePage>
#include <QWidget>
#include <functional>

// The page of a local view: it stays on the view's own address. Every other navigation of the
// main frame is refused, and so are frames and windows; a followed http(s) or mail link goes to
// the desktop browser instead, but only right after the user clicked (or pressed Return) in the
// view, and once per click: a script cannot send anything to the desktop on its own. Engine error
// pages are off, so a failed load shows nothing foreign.
class LocalWebPage : public QWebEnginePage
{
    Q_OBJECT
public:
    using OpenOutside = std::function<void(const QUrl &)>;

    LocalWebPage(QWebEngineProfile *profile, QObject *parent);

    // The one address the main frame may show.
    void setOwnUrl(const QUrl &url) { m_ownUrl = url; }
    QUrl ownUrl() const { return m_ownUrl; }

    // Shows an inline notice (a page that could not be found): the one navigation to a
    // content address the page accepts, made by the application itself.
    void showNotice(const QString &html);

    // Where links to the outside go; the desktop browser unless a test says otherwise.
    void setOpenOutside(OpenOutside open) { m_openOutside = std::move(open); }
    static bool opensOutside(const QUrl &url);

    // Watches the user's clicks and key presses in `view` (and the widgets the engine puts in it):
    // each one lets one link go to the desktop shortly after it.
    void watchInputOf(QWidget *view);
    // True, once, when the user clicked or pressed a key in the view a moment ago.
    bool takeUserGesture();

signals:
    // A navigation of the page or one of its frames was refused (links sent outside included).
    void navigationRefused(const QUrl &url);

protected:
    bool acceptNavigationRequest(const QUrl &url, NavigationType type, bool isMainFrame) override;
    QWebEnginePage *createWindow(WebWindowType type) override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    // The page's console goes to standard error as the log goes out: one escaped line of
    // bounded length each, whatever the page prints.
    void javaScriptConsoleMessage(JavaScriptConsoleMessageLevel level, const QString &message, int lineNumber,
                                  const QString &sourceID) override;

private:
    void refuse(const QUrl &url, const char *what);
    // Sends a link the user just clicked to the desktop; false (nothing sent) otherwise.
    bool openOutside(const QUrl &url);

    QUrl m_ownUrl;
    bool m_noticeExpected = false;
    OpenOutside m_openOutside;
    QPointer<QWidget> m_watchedView;
    QElapsedTimer m_sinceGesture; // invalid: no gesture, or its one link has gone
};
