#pragma once

// Helpers for suites that drive real pages in QtWebEngine.

#include "app/AppDelegate.h"
#include "platform/WebEngineSetup.h"
#include "platform/WebView.h"
#include "webbridge/AppSchemeHandler.h"
#include "webbridge/LocalHTMLWebView.h"
#include "platform/PageLiteral.h"

#include <QApplication>
#include <QFile>
#include <QDeadlineTimer>
#include <QPoint>

#include "SharedAnswer.h"

#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <QWebEnginePage>
#include <QWebEngineScript>
#include <QWebEngineScriptCollection>
#include <optional>

namespace PageTest {

// A page view wired like the main window's: it publishes itself into `index` (diagram pages) or
// `sidebar` (the editor page) and reads both; `host` is the application's side (none: alone).
inline LocalHTMLWebView *makePageView(PageBridgeHost *host, const QString &fileName, QPointer<WebView> *index,
                                      QPointer<WebView> *sidebar)
{
    const auto indexBinding = WebViewBinding::to(index);
    const auto sidebarBinding = WebViewBinding::to(sidebar);
    return new LocalHTMLWebView(host, fileName, QStringLiteral("WebContent"),
                                fileName == QLatin1String("sidebar") ? sidebarBinding : indexBinding, indexBinding,
                                sidebarBinding);
}

// Evaluates a script and waits for its result. An answer that comes after the wait has given
// up lands in the answer's own slot, not in this function's frame.
inline ScriptResult evaluate(WebView *view, const QString &script, int timeoutMs = 30000)
{
    SharedAnswer<ScriptResult> result;
    view->evaluateJavaScript(script, result.receiver());
    if (!result.wait(qPrintable(script.left(200)), timeoutMs))
        return ScriptResult{false, {}, QStringLiteral("timed out waiting for the page")};
    return *result;
}

inline QVariant value(WebView *view, const QString &expression)
{
    return evaluate(view, expression).value;
}

// The page's point at the middle of the element `selector` picks, once that element is the one
// shown there; none when it never is.
inline std::optional<QPoint> centreOf(WebView *view, const QString &selector)
{
    const QString find = QStringLiteral("document.querySelector(%1)").arg(jsonLiteral(selector));
    QVariantList centre;
    QDeadlineTimer deadline(30000);
    while (!deadline.hasExpired()) {
        centre = value(view, QStringLiteral("(function (e) { if (!e || e.getClientRects().length === 0) { return null; }"
                                             " const r = e.getBoundingClientRect();"
                                             " const x = Math.round(r.left + r.width / 2), y = Math.round(r.top + r.height / 2);"
                                             " const at = document.elementFromPoint(x, y);"
                                             " return at && (at === e || e.contains(at)) ? [x, y] : null; })(%1)")
                                  .arg(find))
                     .toList();
        if (centre.size() == 2)
            return QPoint(centre.at(0).toInt(), centre.at(1).toInt());
        QTest::qWait(20);
    }
    qWarning().noquote() << value(view, QStringLiteral("(function (e) { if (!e) { return 'none'; } const r = e.getBoundingClientRect();"
                                                       " const at = document.elementFromPoint(r.left + r.width / 2, r.top + r.height / 2);"
                                                       " return JSON.stringify([r.left, r.top, r.width, r.height, at ? at.outerHTML.slice(0, 200) : null]); })(%1)")
                                        .arg(find)).toString();
    return std::nullopt;
}

// The editor page script that appends text at the end as typing does: the page reports the edit
// to the native side like a key press.
inline QString typeAtEndScript(const QString &text)
{
    return QStringLiteral("(function () { const m = window.codeEditor.getModel();"
                          " const end = m.getFullModelRange().getEndPosition();"
                          " window.codeEditor.editor.executeEdits('keyboard', [{ range: { startLineNumber: end.lineNumber,"
                          " startColumn: end.column, endLineNumber: end.lineNumber, endColumn: end.column }, text: %1 }]);"
                          " return true; })()")
        .arg(jsonLiteral(text));
}

inline void typeAtEnd(WebView *editor, const QString &text)
{
    evaluate(editor, typeAtEndScript(text));
}

// Waits until the editor page shows exactly `text` (the page applies loads in order); says what
// it shows instead when it never does.
inline bool editorShows(WebView *editor, const QString &text, int timeoutMs = 30000)
{
    const auto shown = [editor]() { return evaluate(editor, QStringLiteral("window.codeEditor.getValue()")).value.toString(); };
    QDeadlineTimer deadline(timeoutMs);
    while (!deadline.hasExpired()) {
        if (shown() == text)
            return true;
        QTest::qWait(20);
    }
    qWarning() << "editor shows" << shown() << "instead of" << text;
    return false;
}

// Polls a page expression until it is true, for up to `timeoutMs`; says which one it waited
// for when it never is.
inline bool waitFor(WebView *view, const QString &condition, int timeoutMs = 30000)
{
    QDeadlineTimer deadline(timeoutMs);
    while (!deadline.hasExpired()) {
        if (value(view, condition).toBool())
            return true;
        QTest::qWait(50);
    }
    qWarning() << "the page never had" << condition << "within" << timeoutMs << "ms";
    return false;
}

// Takes the app's message script out of `page`: the documents it loads next have no message
// channel (a page the engine loaded without it).
inline void leaveOutMessageChannel(QWebEnginePage *page)
{
    if (!page)
        return;
    QWebEngineScriptCollection &scripts = page->scripts();
    for (const QWebEngineScript &script : scripts.find(QStringLiteral("orvinta-message-shim")))
        scripts.remove(script);
}

// The same for every document `page` starts to load while `watching` lives.
inline void leaveOutMessageChannelFromNextLoads(QWebEnginePage *page, QObject *watching)
{
    const QPointer<QWebEnginePage> held = page;
    QObject::connect(page, &QWebEnginePage::loadStarted, watching, [held]() { leaveOutMessageChannel(held.data()); });
}

// Posts a script message straight through the page's channel transport, past the handler list
// the page was given, as a hostile script could; true once the native side took the call.
inline bool forgePost(WebView *view, const QString &name, const QString &bodyLiteral)
{
    QFile library(QStringLiteral(":/qtwebchannel/qwebchannel.js"));
    if (!library.open(QIODevice::ReadOnly))
        return false;
    const QString script = QString::fromUtf8(library.readAll())
                           + QStringLiteral(";window.__answered = false;"
                                            "new QWebChannel(qt.webChannelTransport, function (channel) {"
                                            "  channel.objects.orvintaNative.post(%1, %2, function () { window.__answered = true; });"
                                            "});")
                                 .arg(jsonLiteral(name), bodyLiteral);
    return evaluate(view, script).ok && waitFor(view, QStringLiteral("window.__answered === true"), 10000);
}

// Waits until the delegate has the main window's editor and diagram pages and both answer calls.
// The first load of a process's pages is the slowest step of a suite (the engine starts, the
// editor's bundle is compiled).
inline bool waitForWindowPages(AppDelegate *delegate)
{
    constexpr int firstLoadMs = ORVINTA_PAGE_LOAD_TIMEOUT_MS;
    QDeadlineTimer deadline(firstLoadMs);
    while (!(delegate->sidebarWebView() && delegate->indexWebView()) && !deadline.hasExpired())
        QTest::qWait(50);
    if (!(delegate->sidebarWebView() && delegate->indexWebView()))
        qWarning() << "the main window's editor and diagram pages were not there within" << firstLoadMs << "ms";
    return delegate->sidebarWebView() && delegate->indexWebView()
           && waitFor(delegate->sidebarWebView(), QStringLiteral("!!(window.codeEditor && window.codeEditor.getModel)"),
                      int(qMax<qint64>(deadline.remainingTime(), 30000)))
           && waitFor(delegate->indexWebView(),
                      QStringLiteral("typeof window.receiveContent === 'function'"
                                     " && typeof window.beginDocument === 'function'"),
                      int(qMax<qint64>(deadline.remainingTime(), 30000)));
}

inline bool waitForLoad(WebView *view, int timeoutMs = 60000)
{
    QSignalSpy spy(view, &QWebEngineView::loadFinished);
    if (!spy.wait(timeoutMs)) {
        qWarning() << "the page did not finish loading within" << timeoutMs << "ms";
        return false;
    }
    return spy.first().first().toBool();
}

// Counts the modal windows that show while it lives, closing each one as it is seen: a page's
// script must open none over the window.
class DialogWatch
{
public:
    DialogWatch()
    {
        QObject::connect(&m_look, &QTimer::timeout, &m_look, [this]() {
            if (QWidget *modal = QApplication::activeModalWidget()) {
                ++m_seen;
                modal->close();
            }
        });
        m_look.start(50);
    }
    int seen() const { return m_seen; }

private:
    QTimer m_look;
    int m_seen = 0;
};

// The application's delegate with an editor page and a diagram page wired to it, as the main
// window has them.
struct AppPages
{
    QPointer<WebView> sidebar;
    QPointer<WebView> index;
    AppDelegate *delegate = nullptr;
    LocalHTMLWebView *editor = nullptr;
    LocalHTMLWebView *diagram = nullptr;

    // Shown pages get real sizes, which some page code needs (drawing, the editor's layout).
    void open(bool shown)
    {
        delegate = new AppDelegate;
        editor = makePageView(delegate->pageBridge(), QStringLiteral("sidebar"), &index, &sidebar);
        diagram = makePageView(delegate->pageBridge(), QStringLiteral("index"), &index, &sidebar);
        if (shown) {
            editor->resize(500, 600);
            diagram->resize(800, 600);
            editor->show();
            diagram->show();
        }
    }
    void close()
    {
        delete editor;
        delete diagram;
        delete delegate;
    }
};

} // namespace PageTest

#define ORVINTA_WEBENGINE_TEST_MAIN(TestClass)                                                               \
    int main(int argc, char *argv[])                                                                         \
    {                                                                                                        \
        WebEngineSetup::prepare();                                                                           \
        AppSchemeHandler::registerScheme();                                                                  \
        QApplication app(argc, argv);                                                                        \
        app.setAttribute(Qt::AA_Use96Dpi, true);                                                             \
        TestClass tc;                                                                                        \
        QTEST_SET_MAIN_SOURCE_PATH                                                                           \
        return QTest::qExec(&tc, argc, argv);                                                                \
    }
