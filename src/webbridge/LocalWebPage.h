#pragma once

#include "webbridge/WindowlessDialogs.h"

#include <QUrl>
#include <QWebEnginePage>
#include <functional>

class ClickedLinkGate;

// The page of a local view: it stays on the view's own address. Every other navigation of the
// main frame is refused, and so are frames and windows; an http(s) or mail link goes to the
// desktop browser instead, but only the link the user is clicking (or pressing Return on), once
// per click: a script cannot send anything to the desktop on its own. Engine error pages are off,
// so a failed load shows nothing foreign. The page's alert, confirm and prompt open no window.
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

    // Where links to the outside go; the desktop's opener (none set) unless a test says otherwise.
    void setOpenOutside(OpenOutside open) { m_openOutside = std::move(open); }
    static bool opensOutside(const QUrl &url);

signals:
    // A navigation of the page or one of its frames was refused (links sent outside included).
    void navigationRefused(const QUrl &url);
    // A link the user clicked could not be handed to the desktop; the message says so.
    void openOutsideFailed(const QString &message);

protected:
    bool acceptNavigationRequest(const QUrl &url, NavigationType, bool isMainFrame) override;
    QWebEnginePage *createWindow(WebWindowType type) override;
    // The page's console goes to standard error as the log goes out: one escaped line of
    // bounded length each, whatever the page prints.
    void javaScriptConsoleMessage(JavaScriptConsoleMessageLevel level, const QString &message, int lineNumber,
                                  const QString &sourceID) override;
    void javaScriptAlert(const QUrl &, const QString &) override { m_dialogs.alert(); }
    bool javaScriptConfirm(const QUrl &, const QString &message) override { return m_dialogs.confirm(message); }
    bool javaScriptPrompt(const QUrl &, const QString &, const QString &, QString *) override { return m_dialogs.prompt(); }

private:
    void refuse(const QUrl &url, const char *what);
    // Sends a link to the desktop.
    void openOutside(const QUrl &url);

    QUrl m_ownUrl;
    bool m_noticeExpected = false;
    OpenOutside m_openOutside;
    ClickedLinkGate *m_clicks;
    WindowlessDialogs m_dialogs{QStringLiteral("local")};
};
