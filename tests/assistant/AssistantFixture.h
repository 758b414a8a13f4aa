#pragma once

// The assistant component against the assistant test page, served on 127.0.0.1, with the
// application's editor and diagram pages wired to the delegate as the main window has them.

#include "PageTestSupport.h"
#include "app/AssistantServicesProvider.h"
#include "assistant/AssistantWindow.h"
#include "assistant/RemoteWebView.h"
#include "fakes/AssistantPageServer.h"

#include <QJsonDocument>
#include <QTemporaryDir>
#include <QUrl>

namespace Assistant {

inline QString testPageFile()
{
    return QStringLiteral(ORVINTA_FIXTURES "/../fakes/assistant/index.html");
}

inline bool waitUntil(WebView *view, const QString &condition, int timeoutMs = 30000)
{
    return PageTest::waitFor(view, condition, timeoutMs);
}

// The user clicks the element `id` of the page with the pointer, a real press and release at
// its centre; false when it is not to be seen there.
inline bool clickElement(WebView *view, const QString &id)
{
    const QVariantList centre = PageTest::value(view, QStringLiteral(
        "(function (e) { if (!e) { return null; } var r = e.getBoundingClientRect();"
        " return [Math.round(r.left + r.width / 2), Math.round(r.top + r.height / 2)]; })(document.getElementById(%1))")
                                                          .arg(jsonLiteral(id))).toList();
    if (centre.size() != 2)
        return false;
    const QPoint at(centre.at(0).toInt(), centre.at(1).toInt());
    if (!waitUntil(view, QStringLiteral("document.elementFromPoint(%1, %2) === document.getElementById(%3)")
                             .arg(at.x()).arg(at.y()).arg(jsonLiteral(id))))
        return false;
    QTest::mouseClick(view->focusProxy() ? view->focusProxy() : view, Qt::LeftButton, {}, at);
    return true;
}

// Runs a promise-valued expression in the page and returns its settled value, decoded.
inline QVariant await(WebView *view, const QString &promise, int timeoutMs = 30000)
{
    static int counter = 0;
    const QString key = QStringLiteral("__await%1").arg(++counter);
    PageTest::evaluate(view, QStringLiteral("Promise.resolve(%1).then(function (v) { window.%2 = JSON.stringify({ v: v }); },"
                                            " function (e) { window.%2 = JSON.stringify({ e: String(e && e.message) }); }); true;")
                                 .arg(promise, key));
    if (!waitUntil(view, QStringLiteral("typeof window.%1 === 'string'").arg(key), timeoutMs))
        return QStringLiteral("<no answer>");
    const QVariantMap settled =
        QJsonDocument::fromJson(PageTest::value(view, QStringLiteral("window.") + key).toString().toUtf8()).toVariant().toMap();
    return settled.contains(QStringLiteral("e")) ? QVariant(QStringLiteral("<rejected: %1>").arg(settled.value(QStringLiteral("e")).toString()))
                                                 : settled.value(QStringLiteral("v"));
}

inline bool writeFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size();
}

inline QByteArray readFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<unreadable>");
}

struct Fixture
{
    PageTest::AppPages pages;
    std::unique_ptr<AssistantPageServer> server;
    QPointer<WebView> published;
    RemoteWebView *view = nullptr;
    QList<QUrl> openedOutside;

    // Opens the application's pages and the assistant page at `path` of the test server.
    bool open(AssistantServices services = {}, const QString &path = QStringLiteral("/"))
    {
        pages.open(true);
        if (!waitUntil(pages.editor, QStringLiteral("!!window.codeEditor")))
            return false;
        server = std::make_unique<AssistantPageServer>(testPageFile());
        if (!server->isListening())
            return false;
        if (!services.host)
            services.host = AssistantServicesProvider::of(pages.delegate);
        if (!services.openExternally)
            services.openExternally = [this](const QUrl &url) { openedOutside << url; };
        view = new RemoteWebView(server->url(path).toString(), WebViewBinding::to(&published),
                                 WebViewBinding::to(&pages.index), services);
        view->resize(500, 600);
        view->show();
        return waitUntilInjected();
    }

    bool waitUntilInjected()
    {
        return waitUntil(view, QStringLiteral("!!window.fileUtilityAPI && !!window.webViewAPI && !!window.getSequenceCode"
                                              " && !!window._loginInterceptorInjected"));
    }

    void close()
    {
        delete view;
        view = nullptr;
        pages.close();
        server.reset();
    }

    // A request of the page's file interface, answered through the bridge (a large text takes its
    // time on a busy machine: such a request says how long it may).
    QVariantMap ask(const QString &action, const QString &arguments = {}, int timeoutMs = 30000)
    {
        const QString call = arguments.isEmpty() ? QStringLiteral("window.ask('%1')").arg(action)
                                                 : QStringLiteral("window.ask('%1', %2)").arg(action, arguments);
        return await(view, call, timeoutMs).toMap();
    }

    // Writes `bytes` to `path`, makes it a recent file and shows it in the editor.
    bool showFile(const QString &path, const QByteArray &bytes)
    {
        if (!Assistant::writeFile(path, bytes))
            return false;
        pages.delegate->setRecentFiles({path});
        return pages.delegate->openDocumentAtPath(path) && PageTest::editorShows(pages.editor, QString::fromUtf8(bytes));
    }

    // The page proposes `text` for the file at `path`; true once the editor shows the review.
    bool propose(const QString &path, const QString &text)
    {
        return ask(QStringLiteral("setFileContent"), jsonLiteral(path) + QStringLiteral(", ") + jsonLiteral(text))
                   .value(QStringLiteral("success")).toBool()
               && waitUntil(pages.editor, QStringLiteral("document.body.classList.contains('reviewing')"));
    }

    // The user clicks the page's Accept All button (the page's own Accept All counts only then).
    bool acceptAll() { return clickElement(view, QStringLiteral("accept")); }

    QString editorText() { return PageTest::value(pages.editor, QStringLiteral("window.codeEditor.getValue()")).toString(); }
    bool diffShown() { return PageTest::value(pages.editor, QStringLiteral("document.body.classList.contains('reviewing')")).toBool(); }
};

// The assistant window as the application opens it, against the test page, for dictation.
struct DictationWindow
{
    AssistantPageServer server{testPageFile()};
    std::unique_ptr<AssistantWindow> window;
    WebView *page = nullptr;

    // Shows the window with `services` (the application's for `pages` when none) and waits
    // until its page has the native interfaces.
    bool open(PageTest::AppPages &pages, std::optional<AssistantServices> services = std::nullopt)
    {
        if (!server.isListening())
            return false;
        window = std::make_unique<AssistantWindow>(server.url().toString(),
                                                   services.value_or(AssistantServicesProvider::servicesFor(pages.delegate)));
        // Room for the page's controls, which the user clicks.
        window->resize(500, 700);
        window->show();
        QDeadlineTimer deadline(60000);
        while (!pages.delegate->chatWebView() && !deadline.hasExpired())
            QTest::qWait(20);
        page = pages.delegate->chatWebView();
        return page && waitUntil(page, QStringLiteral("window.pageLog.indexOf('native interfaces ready') >= 0"), 60000);
    }

    QString prompt() const
    {
        return PageTest::value(page, QStringLiteral("document.getElementById('prompt').value")).toString();
    }

    // The user types `text` at the end of the prompt.
    void typeAtEnd(const QString &text)
    {
        PageTest::evaluate(page, QStringLiteral("var p = document.getElementById('prompt'); p.focus();"
                                                " p.setRangeText(%1, p.value.length, p.value.length, 'end'); true")
                                     .arg(jsonLiteral(text)));
    }

    // The user presses the page's Dictate button (the microphone starts on the user's own click
    // only).
    bool pressDictate() { return clickElement(page, QStringLiteral("mic")); }

    // The user writes 'Draw this:' into the prompt and presses Dictate.
    void dictateAfterPromptText()
    {
        PageTest::evaluate(page, QStringLiteral("var p = document.getElementById('prompt'); p.value = 'Draw this:';"
                                                " p.setSelectionRange(p.value.length, p.value.length); true"));
        QVERIFY(pressDictate());
    }
};

} // namespace Assistant
