#pragma once

#include "webbridge/WebViewBinding.h"

#include <QObject>
#include <QPointer>
#include <QSet>
#include <QVariantMap>

class PageBridgeHost;
class WebView;

// Every push of preferences into a page, in one place: the light or dark theme (after a load
// and when the desktop palette changes), the numbered-signals settings (after a load of the
// diagram page and when their change is announced), the diagram style settings after a load
// (through the application's IndexWebViewManager), and the start-up scripts of diagram pages.
// Each value reaches the page as a script literal, never spliced raw.
class PageSettingsPush : public QObject
{
public:
    PageSettingsPush(PageBridgeHost *host, WebViewBinding indexWebView, WebViewBinding sidebarWebView,
                     QObject *parent);

    // "dark" or "light", from the application palette.
    static QString currentTheme();
    // The start-up scripts of diagram pages, from the stored preferences.
    static QString defaultZoomScript();
    static QString numberedSignalsStartScript();

    // Until the file list's first load is done a page gets the theme once, unless forced.
    void applyTheme(WebView *view, bool force);
    void pushNumberedSignals(WebView *view);
    void pushDiagramStyles(WebView *view);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void pushSettingChange(const QString &setter, const QString &variable, const QString &literal,
                           const QString &shown);
    void handleShowNumberedSignalsChange(const QVariantMap &userInfo);
    void handleNumberedSignalsStyleChange(const QVariantMap &userInfo);

    QPointer<PageBridgeHost> m_host;
    WebViewBinding m_indexWebView;
    WebViewBinding m_sidebarWebView;
    QSet<const void *> m_webViewsWithThemeInjected;
};
