#include "platform/WebView.h"

#include "platform/ConsoleLog.h"
#include "platform/PageLiteral.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTimer>
#include <QWebChannel>
#include <QWebEnginePage>
#include <QWebEngineScriptCollection>

#include <limits>

namespace {

QString webChannelLibrary()
{
    static const QString source = [] {
        QFile file(QStringLiteral(":/qtwebchannel/qwebchannel.js"));
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
    }();
    return source;
}

// Defines window.webkit.messageHandlers with exactly the registered names. The channel
// library is wrapped in the function scope so the page sees no extra globals.
QString messageShimSource(const QStringList &names, const QUrl &trusted)
{
    return QStringLiteral(R"JS((function () {
  if (window.__orvintaShimInstalled) { return; }
  Object.defineProperty(window, '__orvintaShimInstalled', { value: true });
  var trusted = %3;
  if (trusted !== null) {
    var bare = function (address) {
      try { var u = new URL(address); u.hash = ''; return u.href; } catch (e) { return null; }
    };
    // Another document than the view's own page gets no native interface at all.
    if (bare(location.href) === null || bare(location.href) !== bare(trusted)) { return; }
  }
  %1
  var queue = [];
  var bridge = null;
  function send(kind, args) {
    if (bridge) { bridge[kind].apply(bridge, args); } else { queue.push([kind, args]); }
  }
  function connect() {
    if (typeof qt === 'undefined' || !qt.webChannelTransport) { setTimeout(connect, 5); return; }
    new QWebChannel(qt.webChannelTransport, function (channel) {
      bridge = channel.objects.orvintaNative;
      var pending = queue; queue = [];
      pending.forEach(function (item) { bridge[item[0]].apply(bridge, item[1]); });
    });
  }
  function plain(value) {
    if (value === undefined) { return null; }
    // a text is plain already; copying a long one through JSON costs more than sending it
    if (typeof value === 'string') { return value; }
    try { return JSON.parse(JSON.stringify(value)); } catch (e) { return String(value); }
  }
  // Each message says when it was posted, by the clock as it was before the page's scripts ran
  // (a page may replace Date.now for its own ends).
  var clock = Date.now;
  var handlers = {};
  %2.forEach(function (name) {
    handlers[name] = Object.freeze({ postMessage: function (body) { send('postAt', [name, plain(body), clock()]); } });
  });
  window.webkit = window.webkit || {};
  Object.defineProperty(window.webkit, 'messageHandlers', { value: Object.freeze(handlers), enumerable: true });
  Object.defineProperty(window, '__orvintaAsyncResult', {
    value: function (id, ok, value, error) { send('asyncResult', [id, ok, plain(value), error || '']); }
  });
  connect();
})();)JS")
        .arg(webChannelLibrary(),
             QString::fromUtf8(QJsonDocument(QJsonArray::fromStringList(names)).toJson(QJsonDocument::Compact)),
             trusted.isEmpty() ? QStringLiteral("null") : jsonLiteral(trusted.toString(QUrl::FullyEncoded)));
}

// How deep the delivery of pages' messages and script results is nested.
int deliveringFromPage = 0;

struct DeliveringFromPage
{
    DeliveringFromPage() { ++deliveringFromPage; }
    ~DeliveringFromPage() { --deliveringFromPage; }
    DeliveringFromPage(const DeliveringFromPage &) = delete;
    DeliveringFromPage &operator=(const DeliveringFromPage &) = delete;
};

} // namespace

const QString WebView::pageGoneError = QStringLiteral("The page's process ended; the page is being loaded again");

bool WebView::isDeliveringFromPage()
{
    return deliveringFromPage > 0;
}

WebViewChannelObject::WebViewChannelObject(WebView *view) : QObject(view), m_view(view) {}

void WebViewChannelObject::postAt(const QString &name, const QJsonValue &body, double postedAt)
{
    m_view->deliverMessage(name, body, postedAt);
}

void WebViewChannelObject::post(const QString &name, const QJsonValue &body)
{
    m_view->deliverMessage(name, body, std::numeric_limits<double>::quiet_NaN());
}

void WebView::deliverMessage(const QString &name, const QJsonValue &body, double postedAt)
{
    // The transport is reachable by any script in the page: honour registered names only.
    if (!m_handlerNames.contains(name) || !admitsCurrentDocument())
        return;
    QPointer<WebView> view(this);
    {
        const DeliveringFromPage delivering;
        emit scriptMessageReceived(name, body, postedAt);
    }
    if (view)
        view->pageSpoke();
}

void WebViewChannelObject::asyncResult(int callId, bool ok, const QJsonValue &value,
                                       const QString &error)
{
    if (!m_view->admitsCurrentDocument())
        return;
    QPointer<WebView> view(m_view);
    {
        const DeliveringFromPage delivering;
        m_view->deliverAsyncResult(callId, ScriptResult{ok, value.toVariant(), error});
    }
    if (view)
        view->pageSpoke();
}

WebView::WebView(QWidget *parent) : QWebEngineView(parent)
{
    m_channel = new QWebChannel(this);
    m_channelObject = new WebViewChannelObject(this);
    m_channel->registerObject(QStringLiteral("orvintaNative"), m_channelObject);
    page()->setWebChannel(m_channel, QWebEngineScript::MainWorld);
    watchProcessOf(page());
    connect(this, &QWebEngineView::loadStarted, this, [this]() {
        if (m_pageLoaded)
            m_loadedUrl = url();
        m_connectedBeforeLoad = m_pageLoaded && m_connected;
        m_pageLoaded = false;
        m_connected = false;
        ++m_loadNumber;
        m_loading = true;
        noteBusy();
    });
    connect(this, &QWebEngineView::loadFinished, this, [this](bool ok) {
        // A navigation that was refused or stopped before it committed leaves the document that
        // was loaded in place: it is still loaded, with its scripts.
        m_pageLoaded = ok || (!m_loadedUrl.isEmpty() && url() == m_loadedUrl);
        m_loadedUrl = m_pageLoaded ? url() : QUrl();
        // Its channel stays with it, though the page says nothing more.
        if (!ok && m_pageLoaded && m_connectedBeforeLoad)
            m_connected = true;
        if (m_pageLoaded)
            m_processGone = false;
        if (m_pageLoaded && ok)
            checkChannel();
        m_loading = false;
        noteBusy();
    });
}

void WebView::noteBusy()
{
    if (isBusy() != m_toldBusy)
        emit busyChanged(m_toldBusy = !m_toldBusy);
}

void WebView::pageSpoke()
{
    if (std::exchange(m_connected, true))
        return;
    m_loadsWithoutChannel = 0;
    emit pageConnected();
}

void WebView::checkChannel()
{
    if (m_handlerNames.isEmpty()) {
        emit pageConnected();
        return;
    }
    // The shim is put into each document as it is made; a page loaded without it (the engine
    // starting a new process for it has been seen to leave it out) can tell the app nothing, so
    // it would take keys and text without ever reporting them. Only the view's own page has it.
    if (!showsTrustedPage())
        return;
    const int load = m_loadNumber;
    QPointer<WebView> self(this);
    runInPage(QStringLiteral("typeof window.__orvintaAsyncResult === 'function'"),
              [self, load](const std::optional<QVariant> &present) {
                  // A message of the document before may have counted as this one's: only the
                  // page itself tells.
                  if (!self || !present || self->m_loadNumber != load)
                      return;
                  if (present->toBool()) {
                      self->m_loadsWithoutChannel = 0;
                      return;
                  }
                  self->m_connected = false;
                  const int tries = ++self->m_loadsWithoutChannel;
                  if (tries > maxLoadsWithoutChannel) {
                      consoleLog(QStringLiteral("❌ The page keeps loading without its message channel; it is left as it is"));
                      emit self->pageLeftWithoutChannel();
                      return;
                  }
                  // The script the engine left out is put in anew, not left as it was.
                  const auto loadAgain = [](WebView *view) {
                      auto &scripts = view->page()->scripts();
                      for (const QWebEngineScript &s : scripts.find(QStringLiteral("orvinta-message-shim")))
                          scripts.remove(s);
                      view->installMessageShim();
                      view->page()->triggerAction(QWebEnginePage::Reload);
                  };
                  if (tries == 1) {
                      consoleLog(QStringLiteral("⚠️ The page loaded without its message channel; it is loaded again"));
                      loadAgain(self);
                      return;
                  }
                  // Without it once more: the engine leaves this page's scripts out for good.
                  consoleLog(QStringLiteral("⚠️ The page loaded without its message channel again; it is made anew"));
                  // From the loop: this answer comes from the page that is replaced.
                  QTimer::singleShot(0, self, [self, load, loadAgain]() {
                      if (!self || self->m_loadNumber != load)
                          return;
                      if (self->renewPage())
                          emit self->pageRenewed();
                      else
                          loadAgain(self);
                  });
              });
}

WebView::~WebView()
{
    // Completions must not run against a view that is going away.
    m_pendingCalls.clear();
    m_awaitedRuns.clear();
}

void WebView::watchProcessOf(QWebEnginePage *watched)
{
    connect(watched, &QWebEnginePage::renderProcessTerminated, this,
            [this, watched](QWebEnginePage::RenderProcessTerminationStatus status, int exitCode) {
                if (watched != page())
                    return;
                consoleLog(QStringLiteral("💥 The page's process ended (status %1, exit code %2)").arg(int(status)).arg(exitCode));
                processEnded();
            });
}

void WebView::processEnded()
{
    m_processGone = true;
    m_pageLoaded = false;
    m_connected = false;
    m_loadedUrl = QUrl();
    m_loading = false;
    // Nothing owed by the process that ended will come: whoever waits for it is answered.
    answerOwedAsGone();
    emit pageProcessEnded();
}

void WebView::answerOwedAsGone()
{
    const auto runs = std::exchange(m_awaitedRuns, {});
    const auto calls = std::exchange(m_pendingCalls, {});
    noteBusy();
    if (runs.isEmpty() && calls.isEmpty())
        return;
    QTimer::singleShot(0, this, [runs, calls]() {
        for (const auto &done : runs)
            done(std::nullopt);
        for (const ScriptCompletion &completion : calls)
            completion(ScriptResult{false, {}, pageGoneError});
    });
}

void WebView::runInPage(const QString &program, std::function<void(const std::optional<QVariant> &)> done)
{
    // Gone, and no new load has brought a process of its own yet: nothing would answer.
    const bool noProcess = m_processGone && page()->renderProcessPid() <= 0;
    if (!done) {
        if (noProcess)
            return;
        // awaited all the same, so the view knows while the page is behind
        done = [](const std::optional<QVariant> &) {};
    }
    const quint64 id = ++m_nextRunId;
    m_awaitedRuns.insert(id, std::move(done));
    noteBusy();
    QPointer<WebView> self(this);
    if (noProcess) {
        // A page whose process is gone answers nothing: the answer comes now, from the loop.
        QTimer::singleShot(0, this, [self, id]() {
            if (const auto answer = self ? self->m_awaitedRuns.take(id) : nullptr) {
                self->noteBusy();
                answer(std::nullopt);
            }
        });
        return;
    }
    page()->runJavaScript(program, QWebEngineScript::MainWorld, [self, id](const QVariant &value) {
        if (!self)
            return;
        // Taken already when the process ended meanwhile.
        if (const auto answer = self->m_awaitedRuns.take(id)) {
            self->noteBusy();
            const DeliveringFromPage delivering;
            answer(value);
        }
    });
}

void WebView::replacePage(QWebEnginePage *newPage)
{
    // The page replaced answers nothing more; the new one has loaded nothing yet.
    answerOwedAsGone();
    m_pageLoaded = false;
    m_connected = false;
    m_loadedUrl = QUrl();
    m_loading = false;
    noteBusy();
    setPage(newPage);
    watchProcessOf(newPage);
    newPage->setWebChannel(m_channel, QWebEngineScript::MainWorld);
    if (!m_handlerNames.isEmpty())
        installMessageShim();
    emit pageReplaced();
}

void WebView::setTrustedPageUrl(const QUrl &url)
{
    m_trustedUrl = url;
    installMessageShim();
}

bool WebView::samePage(const QUrl &a, const QUrl &b)
{
    if (a.isEmpty() || b.isEmpty() || !a.isValid() || !b.isValid())
        return false;
    const auto bare = [](const QUrl &url) {
        QUrl u = url.adjusted(QUrl::RemoveFragment | QUrl::NormalizePathSegments);
        if (u.path().isEmpty())
            u.setPath(QStringLiteral("/"));
        return u;
    };
    return bare(a) == bare(b);
}

bool WebView::showsTrustedPage() const
{
    return m_trustedUrl.isEmpty() || samePage(page()->url(), m_trustedUrl);
}

bool WebView::admitsCurrentDocument()
{
    if (showsTrustedPage())
        return true;
    const QUrl shown = page()->url();
    if (shown != m_lastRefusedUrl) {
        m_lastRefusedUrl = shown;
        // Neither the message nor the address goes into the log: the scheme says enough.
        consoleLog(QStringLiteral("⚠️ Dropped script messages from a document that is not this view's own page (")
                   + (shown.scheme().isEmpty() ? QStringLiteral("no address") : shown.scheme() + QLatin1Char(':'))
                   + QLatin1Char(')'));
    }
    return false;
}

void WebView::setMessageHandlerNames(const QStringList &names)
{
    m_handlerNames = names;
    installMessageShim();
}

void WebView::installMessageShim()
{
    auto &scripts = page()->scripts();
    const QString source = messageShimSource(m_handlerNames, m_trustedUrl);
    const QList<QWebEngineScript> installed = scripts.find(QStringLiteral("orvinta-message-shim"));
    // Left as it is when it is the same: taking it out and putting it in again while a new
    // process starts for the page can leave the page without it.
    if (installed.size() == 1 && installed.first().sourceCode() == source)
        return;
    for (const QWebEngineScript &s : installed)
        scripts.remove(s);
    QWebEngineScript script;
    script.setName(QStringLiteral("orvinta-message-shim"));
    script.setSourceCode(source);
    script.setInjectionPoint(QWebEngineScript::DocumentCreation);
    script.setWorldId(QWebEngineScript::MainWorld);
    script.setRunsOnSubFrames(false);
    scripts.insert(script);
}

void WebView::addUserScript(const QString &source, InjectionTime time, const QString &name)
{
    QWebEngineScript script;
    script.setName(name.isEmpty() ? QStringLiteral("orvinta-user-script-%1").arg(page()->scripts().count()) : name);
    script.setSourceCode(source);
    script.setInjectionPoint(time == InjectionTime::AtDocumentStart ? QWebEngineScript::DocumentCreation
                                                                     : QWebEngineScript::DocumentReady);
    script.setWorldId(QWebEngineScript::MainWorld);
    script.setRunsOnSubFrames(false);
    page()->scripts().insert(script);
}

QString WebView::wrapForEvaluation(const QString &script)
{
    return QStringLiteral("(function () { try { var __value = (0, eval)(%1);"
                          " if (__value === undefined) { return { ok: true }; }"
                          " return { ok: true, value: __value }; }"
                          " catch (e) { return { ok: false, error: String(e && e.message !== undefined ? e.message : e) }; } })()")
        .arg(jsonLiteral(script));
}

void WebView::beginScriptBatch()
{
    ++m_batchDepth;
}

void WebView::endScriptBatch(const QString &finalScript, std::function<void(const QVariant &)> done)
{
    if (m_batchDepth > 0)
        --m_batchDepth;
    if (m_batchDepth > 0) {
        // an outer batch is still open: this part goes out with it
        if (!finalScript.isEmpty())
            m_batch << finalScript;
        if (done)
            done(QVariant());
        return;
    }
    QString program = m_batch.join(QStringLiteral(";\n"));
    m_batch.clear();
    if (!program.isEmpty())
        program += QStringLiteral(";\n");
    program += finalScript;
    if (program.isEmpty()) {
        if (done)
            done(QVariant());
        return;
    }
    runInPage(program, [done](const std::optional<QVariant> &value) {
        if (done)
            done(value.value_or(QVariant()));
    });
}

void WebView::evaluateJavaScript(const QString &script, ScriptCompletion completion)
{
    if (m_batchDepth > 0 && !completion) {
        m_batch << wrapForEvaluation(script);
        return;
    }
    if (!completion) {
        runInPage(wrapForEvaluation(script), {});
        return;
    }
    runInPage(wrapForEvaluation(script), [completion](const std::optional<QVariant> &result) {
        ScriptResult r;
        const QVariantMap map = result ? result->toMap() : QVariantMap();
        if (!result) {
            r.error = pageGoneError;
        } else if (map.isEmpty()) {
            r.error = QStringLiteral("The page did not evaluate the script");
        } else {
            r.ok = map.value(QStringLiteral("ok")).toBool();
            r.value = map.value(QStringLiteral("value"));
            r.error = map.value(QStringLiteral("error")).toString();
        }
        completion(r);
    });
}

void WebView::callAsyncJavaScript(const QString &functionBody, const QVariantMap &arguments,
                                  ScriptCompletion completion)
{
    const int callId = ++m_nextCallId;
    if (completion)
        m_pendingCalls.insert(callId, completion);
    QStringList names;
    QStringList values;
    for (auto it = arguments.begin(); it != arguments.end(); ++it) {
        names << it.key();
        values << QString::fromUtf8(QJsonDocument(QJsonArray{QJsonValue::fromVariant(it.value())})
                                        .toJson(QJsonDocument::Compact))
                      .mid(1)
                      .chopped(1);
    }
    const QString id = QString::number(callId);
    // One program, sent as every other script is: it reaches the page in the order the calls
    // were made (a call that first asked whether the page can answer would be overtaken by a
    // script sent meanwhile). It starts the function only where the answer can come back, and
    // says so at once.
    const QString script =
        QStringLiteral("(function () { if (typeof window.__orvintaAsyncResult !== 'function') { return false; }"
                       " (async function () { try { var __r = await (async function (")
        + names.join(QLatin1Char(',')) + QStringLiteral(") {\n") + functionBody
        + QStringLiteral("\n})(") + values.join(QLatin1Char(',')) + QStringLiteral("); window.__orvintaAsyncResult(") + id
        + QStringLiteral(", true, __r === undefined ? null : __r, ''); }"
                         " catch (e) { window.__orvintaAsyncResult(") + id
        + QStringLiteral(", false, null, String(e && e.message !== undefined ? e.message : e)); } })(); return true; })()");
    QPointer<WebView> self(this);
    runInPage(script, [self, callId](const std::optional<QVariant> &started) {
        if (!self)
            return;
        if (!started)
            self->deliverAsyncResult(callId, ScriptResult{false, {}, pageGoneError});
        else if (!started->toBool())
            self->deliverAsyncResult(callId, ScriptResult{false, {}, QStringLiteral("The page is not ready")});
    });
}

void WebView::deliverAsyncResult(int callId, const ScriptResult &result)
{
    const ScriptCompletion completion = m_pendingCalls.take(callId);
    if (completion)
        completion(result);
}
