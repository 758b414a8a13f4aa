#pragma once

#include <QObject>
#include <QPointer>
#include <QUrl>
#include <optional>

class LocalHTMLWebView;
class PageSettingsPush;
class WebView;

// Loads a view's own page and fits it out after every load. The page file is looked up among
// the resources and served from its folder under the page scheme (the chat page under
// app://); that address is the only one the view trusts and gives the native interface. After
// each finished load of it (a reload too) the settings push brings the page up to date and the
// page interfaces are injected in their order, each step checking again that the view still
// shows its own page.
class PageLoader : public QObject
{
public:
    PageLoader(LocalHTMLWebView *view, PageSettingsPush *settings);

    // The page's file, or an empty string when it is not found.
    static QString pageFilePath(const QString &fileName, const std::optional<QString> &subdirectory);
    // The one address the view shows and answers.
    QUrl pageUrl() const;

    // Loads the page; a page file that is missing is told in the view.
    void load();
    // The steps after a finished load of `view`.
    void pageLoaded(WebView *view);

private:
    QPointer<LocalHTMLWebView> m_view;
    QPointer<PageSettingsPush> m_settings;
};
