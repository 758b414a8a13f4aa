#pragma once

#include <QJsonValue>
#include <QPointer>
#include <QStringList>
#include <QVariant>
#include <QWebEngineScript>
#include <QWebEngineView>
#include <functional>
#include <optional>

class QWebChannel;
class WebView;

// Outcome of a script evaluated in a page: Qt reports no script errors itself, so every
// evaluation is wrapped in try/catch by WebView.
struct ScriptResult
{
    bool ok = false;
    QVariant value;
    QString error;
};

using ScriptCompletion = std::function<void(const ScriptResult &)>;

// The object the page's message shim talks to over the web channel.
class WebViewChannelObject : public QObject
{
    Q_OBJECT
public:
    explicit WebViewChannelObject(WebView *view);
public slots:
    // A message posted through the page's message shim, with the page's clock when it was posted.
    void postAt(const QString &name, const QJsonValue &body, double postedAt);
    // A message that came without its time (posted around the shim).
    void post(const QString &name, const QJsonValue &body);
    void asyncResult(int callId, bool ok, const QJsonValue &value, const QString &error);

private:
    WebView *m_view;
};

// A web view whose page can post named script messages to the native side through
// `window.webkit.messageHandlers.<name>.postMessage(body)`. Only the registered names exist in
// the page; posts made before the channel is up are queued and delivered in order.
class WebView : public QWebEngineView
{
    Q_OBJECT
public:
    enum class InjectionTime { AtDocumentStart, AtDocumentEnd };

    explicit WebView(QWidget *parent = nullptr);
    ~WebView() override;

    // Must be called before the first load; names are delivered in `scriptMessageReceived`.
    void setMessageHandlerNames(const QStringList &names);
    QStringList messageHandlerNames() const { return m_handlerNames; }

    // Restricts the native interface to one page: the message handlers exist only in a document
    // at `url`, and messages or call results from any other document are dropped (and logged
    // once per address). Must be called before the first load; without it every page is served.
    void setTrustedPageUrl(const QUrl &url);
    QUrl trustedPageUrl() const { return m_trustedUrl; }
    // True when the view shows its trusted page, or has none set.
    bool showsTrustedPage() const;
    // Two addresses of the same document: equal but for the fragment ("app://x" is "app://x/").
    static bool samePage(const QUrl &a, const QUrl &b);

    // A script run in every main-frame document of this view.
    void addUserScript(const QString &source, InjectionTime time, const QString &name = {});

    // Evaluates a script as a global program and reports its completion value or its error.
    void evaluateJavaScript(const QString &script, ScriptCompletion completion = {});

    // Runs `functionBody` as the body of an async function with the given arguments as
    // locals, awaits it and reports the settled value.
    void callAsyncJavaScript(const QString &functionBody, const QVariantMap &arguments,
                             ScriptCompletion completion);

    // While a batch is open, scripts evaluated without a completion are collected instead of
    // sent. Closing it sends them, then `finalScript` (a whole program run as it stands), as one
    // program: a run of small calls costs one trip to the page. `done` runs once the page has
    // run the program (or could not), with the program's completion value: an invalid value when
    // the page could not run it, or when an outer batch is still open and takes it along.
    void beginScriptBatch();
    void endScriptBatch(const QString &finalScript, std::function<void(const QVariant &)> done = {});

    // The page finished loading (and no new load began since, or the one that began was refused
    // and left the page as it was): its scripts have run. A refused load leaves the page as
    // connected as it was.
    bool isPageLoaded() const { return m_pageLoaded; }
    // The page now loaded (or loading) has spoken to the app since its load began: its message
    // channel works. A view without message handlers counts as connected once loaded. A page
    // that finishes loading without its channel is loaded again (a few times at most).
    bool isPageConnected() const { return m_connected || (m_handlerNames.isEmpty() && m_pageLoaded); }
    // The page's process ended (a crash, the out-of-memory killer, a kill) and no page has
    // loaded since. What the page held is gone with it: the scripts still awaited are answered
    // as failed (`pageGoneError`), and so is every script asked before a new load has brought a
    // process of its own.
    bool isPageProcessGone() const { return m_processGone; }
    // The page has not finished what it was asked: a load is under way, or a script sent to it
    // has not run yet (a page whose process is gone owes nothing).
    bool isBusy() const { return m_loading || !m_awaitedRuns.isEmpty(); }
    static const QString pageGoneError;

    // Wraps a script for evaluation with try/catch (exposed for tests).
    static QString wrapForEvaluation(const QString &script);

    // True while a page's message or a script's result is being delivered: the engine runs
    // none of its own work until that returns, so nothing may wait there for a page's answer.
    static bool isDeliveringFromPage();

signals:
    // A message of the page. `postedAt` is when the page says it posted it: its clock's
    // milliseconds since the epoch as the message shim read it, NaN when the message came
    // without it. The page's word only: it may post around the shim and say anything.
    void scriptMessageReceived(const QString &name, const QJsonValue &body, double postedAt);
    // The page's process ended; emitted once per process, after the page stopped counting as
    // loaded and before the scripts it still owed are answered (on the next turn of the loop).
    void pageProcessEnded();
    // The page spoke to the app for the first time since its load began (emitted after that
    // first message was delivered), or, for a view without message handlers, finished loading.
    void pageConnected();
    // The page kept coming up without its message channel, loaded again and made anew: it is
    // left as it is and can tell the app nothing.
    void pageLeftWithoutChannel();
    // Another page was put in place of the one shown (see replacePage), before it loads: what
    // the page replaced held, and what was handed to it, is gone with it, as with a page whose
    // process ended. What is handed to the view from now on is the new page's.
    void pageReplaced();
    // A new page was put in place of the one shown (see renewPage) and is loading: what the
    // page replaced showed is gone with it.
    void pageRenewed();
    // `isBusy` changed.
    void busyChanged(bool busy);

protected:
    // Puts a page of the subclass's own in place of the one shown (the default one, before
    // anything loads); the message channel and shim move to it. What the page replaced still
    // owed is answered as for a page whose process ended.
    void replacePage(QWebEnginePage *page);
    // Puts a new page of the subclass's own in place of the one shown and loads it: after its
    // process ended, the engine was seen to leave all the scripts put into a page out of each
    // document it loaded from then on, however often it was loaded again; a new page gets them.
    // False when the view makes no page of its own.
    virtual bool renewPage() { return false; }

private:
    friend class WebViewChannelObject;
    void deliverMessage(const QString &name, const QJsonValue &body, double postedAt);
    void deliverAsyncResult(int callId, const ScriptResult &result);
    void installMessageShim();
    // False, after logging once per address, when the current document is not the trusted page.
    bool admitsCurrentDocument();
    // Runs a program in the page; `done` gets its completion value, or none when the page's
    // process is gone (or ends before it answers).
    void runInPage(const QString &program, std::function<void(const std::optional<QVariant> &)> done);
    void watchProcessOf(QWebEnginePage *page);
    void processEnded();
    // Answers, on the next turn of the loop, what a page that is gone or replaced owed.
    void answerOwedAsGone();
    // Called for what the page sends: the first since its load began connects it.
    void pageSpoke();
    // After a load: a page whose message channel is missing is loaded again, then made anew.
    void checkChannel();
    // Emits `busyChanged` when `isBusy` differs from what was last told.
    void noteBusy();
    static constexpr int maxLoadsWithoutChannel = 4;

    QStringList m_handlerNames;
    QUrl m_trustedUrl;
    QUrl m_lastRefusedUrl;
    QWebChannel *m_channel = nullptr;
    WebViewChannelObject *m_channelObject = nullptr;
    int m_nextCallId = 0;
    QHash<int, ScriptCompletion> m_pendingCalls;
    quint64 m_nextRunId = 0;
    QHash<quint64, std::function<void(const std::optional<QVariant> &)>> m_awaitedRuns;
    bool m_processGone = false;
    int m_batchDepth = 0;
    bool m_pageLoaded = false;
    bool m_loading = false;
    bool m_toldBusy = false;
    bool m_connected = false;
    bool m_connectedBeforeLoad = false; // the loaded document's channel, should a load be refused
    int m_loadsWithoutChannel = 0;
    int m_loadNumber = 0;
    QUrl m_loadedUrl; // the address of the loaded document while another load is under way
    QStringList m_batch;
};
