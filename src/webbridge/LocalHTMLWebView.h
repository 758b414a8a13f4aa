#pragma once

// How a page view is put together. LocalHTMLWebView is the widget; it composes four parts,
// each in its own file:
// - PageLoader: finds the page file, loads it at the one address the view trusts and, after
//   every load of that address (a reload too), injects the page interfaces in their order.
// - PageSettingsPush: every push of preferences into the page (the theme, the numbered-signals
//   settings and the diagram style settings, plus the diagram page's start-up scripts).
// - Coordinator (below): answers the page's script messages through one table from message
//   name to handler (PageMessageRouter) and relays between the editor and diagram pages.
// - EditorDocumentBridge: the editor page's messages about the current document (edits typed,
//   the current file asked for, a change rejected).
// Everything the view needs of the application comes through the PageBridgeHost handed in at
// construction; a view given none works alone (no registration, the document messages dropped).

#include "platform/PageLogLimiter.h"
#include "platform/WebView.h"
#include "webbridge/EditorTextMirror.h"
#include "webbridge/PageMessageRouter.h"
#include "webbridge/WebViewBinding.h"

#include <QJsonValue>
#include <QObject>
#include <QPointer>
#include <optional>

class ChatRequestProxy;
class EditorDocumentBridge;
class FileUtilityInterface;
class PageBridgeHost;
class PageLoader;
class PageSettingsPush;

// One page of the application's web content: the editor page ("sidebar"), the diagram page
// ("index") or a chat page ("index" in a folder whose name contains "chat").
class PageFocusKeeper;

class LocalHTMLWebView : public WebView
{
    Q_OBJECT
public:
    enum class PageKind { Editor, Diagram, Chat, Other };

    // Receives the page's script messages and relays between the pages.
    class Coordinator : public QObject
    {
    public:
        Coordinator(LocalHTMLWebView *view, PageBridgeHost *host, WebViewBinding indexWebView,
                    WebViewBinding sidebarWebView);

        WebViewBinding indexWebView;
        WebViewBinding sidebarWebView;

        // The console category of a page: its name ("sidebar", "index", "chatbot", ...).
        static QString consoleCategoryFor(const QUrl &url);
        void handleScriptMessage(WebView *sender, const QString &name, const QJsonValue &body);
        void sendContentToIndexWebView(const QString &text);
        // Shows the application's current file in the editor page: its recovery text, its
        // pending change, its stored original or the file itself.
        void handleGetCurrentFileMessage();
        // The page's process ended: nothing it posted is held any more.
        void pageGone();

    private:
        void addHandlers();
        void handleContentHandler(const QJsonValue &body);
        // Asks the page for its whole text (once until it comes).
        void askForWholeText();
        void handleLineHighlight(const QJsonValue &body);
        void handleClipboard(const QJsonValue &body);
        void handleTitle(const QJsonValue &body);
        void handleZoomLevel(const QJsonValue &body);
        void handleAICodeMessage(const QJsonValue &body);
        void handleAcceptOrReject(bool accept);
        void handleFileUtilityRequest(WebView *sender, const QJsonValue &body);
        void handleConsoleLog(WebView *sender, const QJsonValue &body);
        WebView *sidebarOrRegistered() const;

        QPointer<LocalHTMLWebView> m_view;
        QPointer<PageBridgeHost> m_host;
        PageMessageRouter m_router;
        EditorDocumentBridge *m_document;
        FileUtilityInterface *m_fileUtility = nullptr;
        // the text this view's page posted last
        EditorTextMirror m_pageText;
        bool m_askedForWholeText = false;
        // the page's console lines, at a bounded rate
        PageLogLimiter m_consoleLines;
    };

    LocalHTMLWebView(PageBridgeHost *host, const QString &fileName, const std::optional<QString> &subdirectory,
                     WebViewBinding webViewBinding, WebViewBinding indexWebView, WebViewBinding sidebarWebView,
                     QWidget *parent = nullptr);

    QString fileName() const { return m_fileName; }
    std::optional<QString> subdirectory() const { return m_subdirectory; }
    PageKind pageKind() const { return m_kind; }
    Coordinator *coordinator() const { return m_coordinator; }
    // The one address this view shows and answers: "app://index.html" for the chat page, the
    // page scheme's address of the page otherwise.
    QUrl pageUrl() const;

    static PageKind kindFor(const QString &fileName, const std::optional<QString> &subdirectory);
    static QStringList handlerNamesFor(PageKind kind);
    // The start-up scripts of diagram pages, from the stored preferences.
    static QString defaultZoomScript();
    static QString numberedSignalsStartScript();
    // The page's file, or an empty string when it is not found.
    static QString pageFilePath(const QString &fileName, const std::optional<QString> &subdirectory);

    // Where the chat page's requests are relayed (the account server's chat endpoint).
    static QUrl defaultChatEndpoint();
    void setChatEndpoint(const QUrl &endpoint);
    // The chat page's relay; none for other pages.
    ChatRequestProxy *chatProxy() const { return m_chatProxy; }

    static const QString defaultZoomLevelKey;
    static const QString showNumberedSignalsKey;
    static const QString numberedSignalsStyleKey;

    // How many times in a row a page whose process ended is loaded again before it has once
    // loaded to the end; a page that keeps ending is then left, and that is said.
    static constexpr int maxReloadsWithoutLoad = 3;
    // The page ended each time it was loaded again and is left as it is.
    bool isLeftAfterEnding() const { return m_reloadsWithoutLoad > maxReloadsWithoutLoad; }

protected:
    bool renewPage() override;

private:
    void registerWithHost();
    void pageProcessEndedHere();
    // Puts a page of its own in place of the one shown, with the scripts and settings its kind
    // needs.
    void setUpPage();
    // How the window names the page: "editor", "diagram", "assistant page".
    QString kindName() const;

    QString m_fileName;
    std::optional<QString> m_subdirectory;
    PageKind m_kind;
    WebViewBinding m_webViewBinding;
    QPointer<PageBridgeHost> m_host;
    PageSettingsPush *m_settings;
    PageLoader *m_loader;
    Coordinator *m_coordinator;
    ChatRequestProxy *m_chatProxy = nullptr;
    int m_reloadsWithoutLoad = 0;
    PageFocusKeeper *m_focusKeeper;
};
