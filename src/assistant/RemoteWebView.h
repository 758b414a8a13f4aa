#pragma once

#include "platform/PageLogLimiter.h"
#include "platform/PageRequestAllowance.h"
#include "assistant/AssistantServices.h"
#include "documents/CurrentFileKeeper.h"
#include "documents/ProposalsAwaitingReview.h"
#include "platform/WebView.h"
#include "webbridge/LocalHTMLWebView.h"

#include <QJsonValue>
#include <QObject>
#include <QUrl>
#include <memory>

class ClickedLinkGate;
class RemoteFileUtilityHandler;

// The remote assistant page in a web view of its own. It registers the page's script messages,
// loads the page (after storing its preview bypass cookie when the address carries one),
// publishes itself to its creator and the application (`AssistantServices::host`), and after every finished load of the
// assistant's own origin gives the page its native interfaces. A navigation away from that origin
// opens in the desktop browser only when it is the link the user clicked, one per click; all
// others are refused. Messages from any other origin are ignored. Dictation starts, and the
// page's Accept All saves, only in the handling of the user's own input in the view (a click,
// or Return or Space on a control).
class RemoteWebView : public WebView
{
    Q_OBJECT
public:
    // Receives the assistant page's script messages and answers them.
    class Coordinator : public QObject
    {
    public:
        Coordinator(WebViewBinding indexWebView, AssistantServices services, QObject *parent = nullptr);
        ~Coordinator() override;

        WebViewBinding indexWebView;

        // Whether a message of the page is taken: the page's requests are taken at a bounded
        // rate (PageRequestAllowance). A file request past it is answered with its refusal;
        // console lines have an allowance of their own, and stopping dictation is always taken.
        bool admit(WebView *sender, const QString &name, const QJsonValue &body);
        void handleScriptMessage(WebView *sender, const QString &name, const QJsonValue &body);
        void sendSequenceCode(WebView *sender, const QJsonValue &body);
        void handleFileUtilityMessage(WebView *sender, const QJsonValue &body);

        SpeechManager *speech() const;

    private:
        // The application's editor page (none without a host).
        WebView *editorPage() const;
        void handleAICode(const QJsonValue &body);
        // Proposes `code` for the document `read` (none: the document shown), wherever it lives
        // now: a file's proposal is reviewed in that file, the untitled document's in it; refused,
        // and said in the window, when the document is no longer known.
        void proposeCode(const QString &code, const std::optional<CurrentFileKeeper::Document> &read);
        // The untitled document is shown: `code` is put up for review in it. `taken` is held
        // until the review is recorded.
        void proposeForUntitled(const QString &code, ProposalsAwaitingReview::Taking taken);
        void handleAcceptAll();
        void handleRejectAll();
        void sendFileList(WebView *sender);
        void handleConsoleLog(const QJsonValue &body);
        void sendUserCredentials(WebView *sender);

        AssistantServices m_services;
        PageRequestAllowance m_requests{QStringLiteral("The assistant page")};
        std::unique_ptr<RemoteFileUtilityHandler> m_fileUtility;
        // the page's console lines, at a bounded rate
        PageLogLimiter m_consoleLines;
        // The document whose code the page read last (`getSequenceCode`), as it was shown then:
        // the code the page sends next is its edit of that document. None when the page has not
        // read since it last sent code.
        std::optional<CurrentFileKeeper::Document> m_read;
    };

    static const QStringList messageHandlerNames;
    static inline const QString bypassQueryName = QStringLiteral("_vercel_share");
    static inline const QString bypassCookieName = QStringLiteral("_vercel_protection_bypass");

    RemoteWebView(const QString &url, WebViewBinding webViewBinding, WebViewBinding indexWebView,
                  AssistantServices services = {}, QWidget *parent = nullptr);

    Coordinator *coordinator() const { return m_coordinator; }
    // The origin whose pages get the native interfaces.
    QUrl assistantOrigin() const { return m_origin; }
    bool isAssistantOrigin(const QUrl &url) const;

    // The bypass token of an address: the text after the last "_vercel_share=" of its query, up
    // to the next "&"; none when the query has none.
    static std::optional<QString> bypassToken(const QUrl &url);
    static QUrl originOf(const QUrl &url);

    // Evaluates the five scripts of the assistant page (done 0.5 s after each finished load).
    void injectPageScripts();

signals:
    // A link the user clicked could not be handed to the desktop; the message says so.
    void linkOpenFailed(const QString &message);

private:
    void load(const QString &address);
    void publish();
    void handleLoadingChanged(bool succeeded, const QString &errorText);
    // Logs, once of each kind, a request refused because it came outside the user's own input.
    void refuseOutsideUserInput(const QString &name);

    WebViewBinding m_webViewBinding;
    QPointer<AssistantHost> m_host;
    QUrl m_origin;
    std::function<bool(const QUrl &)> m_openExternally;
    Coordinator *m_coordinator;
    ClickedLinkGate *m_userInput = nullptr;
    bool m_microphoneRefusalLogged = false;
    bool m_acceptRefusalLogged = false;
    int m_reloadsWithoutLoad = 0;
};
