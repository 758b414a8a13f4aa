#pragma once

#include "platform/WebView.h"

#include <QJsonValue>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <functional>
#include <optional>

// A two-way reference to a web view held by someone else (the main window's state).
struct WebViewBinding
{
    std::function<WebView *()> get;
    std::function<void(WebView *)> set;

    WebView *value() const { return get ? get() : nullptr; }
    void assign(WebView *view) const
    {
        if (set)
            set(view);
    }
    static WebViewBinding to(QPointer<WebView> *slot)
    {
        return {[slot]() { return slot->data(); }, [slot](WebView *v) { *slot = v; }};
    }
};

class LocalHTMLWebView;
class FileUtilityInterface;
class ChatRequestProxy;

// One page of the application's web content: the editor page ("sidebar"), the diagram page
// ("index") or a chat page ("index" in a folder whose name contains "chat").
class LocalHTMLWebView : public WebView
{
    Q_OBJECT
public:
    enum class PageKind { Editor, Diagram, Chat, Other };

    // Receives the page's script messages and keeps the page in step with the application.
    class Coordinator : public QObject
    {
    public:
        Coordinator(LocalHTMLWebView *view, WebViewBinding indexWebView, WebViewBinding sidebarWebView);

        WebViewBinding indexWebView;
        WebViewBinding sidebarWebView;

        static QString currentTheme();
        // The console category of a page: its name ("sidebar", "index", "chatbot", ...).
        static QString consoleCategoryFor(const QUrl &url);
        void applyTheme(WebView *view, bool force);
        void handleScriptMessage(WebView *sender, const QString &name, const QJsonValue &body);
        void sendContentToIndexWebView(const QString &text);
        void afterLoad(WebView *view);
        // Shows the delegate's current file in the editor page: its recovery text, its pending
        // change, its stored original or the file itself.
        void handleGetCurrentFileMessage();

    protected:
        bool eventFilter(QObject *watched, QEvent *event) override;

    private:
        void handleContentHandler(const QJsonValue &body);
        void handleAstHandler(const QJsonValue &body);
        void handleLineHighlight(const QJsonValue &body);
        void handleClipboard(const QJsonValue &body);
        void handleFileContentChanged(const QJsonValue &body);
        void handleContentChangeMessage(const QJsonValue &body);
        void handleGetOriginalContentMessage();
        void handleTitle(const QJsonValue &body);
        void handleZoomLevel(const QJsonValue &body);
        void handleAICodeMessage(const QJsonValue &body);
        void handleAcceptOrReject(bool accept);
        void handleFileUtilityRequest(WebView *sender, const QJsonValue &body);
        void handleConsoleLog(WebView *sender, const QJsonValue &body);
        void pushNumberedSignals(WebView *view);
        void handleShowNumberedSignalsChange(const QVariantMap &userInfo);
        void pushSettingChange(const QString &setter, const QString &variable, const QString &literal,
                               const QString &shown);
        void handleNumberedSignalsStyleChange(const QVariantMap &userInfo);
        WebView *sidebarOrDelegate() const;

        QPointer<LocalHTMLWebView> m_view;
        QSet<const void *> m_webViewsWithThemeInjected;
        FileUtilityInterface *m_fileUtility = nullptr;
    };

    LocalHTMLWebView(const QString &fileName, const std::optional<QString> &subdirectory,
                     WebViewBinding webViewBinding, WebViewBinding indexWebView,
                     WebViewBinding sidebarWebView, QWidget *parent = nullptr);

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

    static const QString defaultZoomLevelKey;
    static const QString showNumberedSignalsKey;
    static const QString numberedSignalsStyleKey;

private:
    void load();
    void registerWithDelegate();

    QString m_fileName;
    std::optional<QString> m_subdirectory;
    PageKind m_kind;
    WebViewBinding m_webViewBinding;
    Coordinator *m_coordinator;
    ChatRequestProxy *m_chatProxy = nullptr;
};
