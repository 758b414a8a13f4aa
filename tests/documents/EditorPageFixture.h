#pragma once

// The real editor page in a web view, registered with the delegate as the application does it,
// and small helpers to talk to it synchronously from tests.
#include "app/AppDelegate.h"
#include "webbridge/LocalHTMLWebView.h"
#include "SharedAnswer.h"

#include <QElapsedTimer>
#include <QJsonDocument>
#include <QtTest>

namespace EditorPage {

// Evaluates a script and waits for its value (none when the page does not answer in time; a
// later answer lands in the answer's own slot).
inline QVariant evaluate(WebView *view, const QString &script, int timeoutMs = 30000)
{
    SharedAnswer<ScriptResult> result;
    view->evaluateJavaScript(script, result.receiver());
    if (!result.wait(qPrintable(script.left(200)), timeoutMs))
        return {};
    return result->ok ? result->value : QVariant(QStringLiteral("<error: %1>").arg(result->error));
}

inline bool waitUntil(WebView *view, const QString &condition, int timeoutMs = 30000)
{
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < timeoutMs) {
        if (evaluate(view, condition).toBool())
            return true;
        QTest::qWait(20);
    }
    qWarning() << "the page never had" << condition << "within" << timeoutMs << "ms";
    return false;
}

// Records every call of the named page functions in window.__calls, then calls through.
inline void recordCalls(WebView *view, const QStringList &names)
{
    evaluate(view, QStringLiteral(R"JS(
        window.__calls = [];
        %1.forEach(function (name) {
          var original = window[name];
          window[name] = function () {
            var args = Array.prototype.slice.call(arguments);
            window.__calls.push({ name: name, args: JSON.parse(JSON.stringify(args)) });
            return typeof original === 'function' ? original.apply(this, args) : undefined;
          };
        });
        true;)JS")
                       .arg(QString::fromUtf8(QJsonDocument::fromVariant(names).toJson(QJsonDocument::Compact))));
}

inline QVariantList calls(WebView *view)
{
    return QJsonDocument::fromJson(evaluate(view, QStringLiteral("JSON.stringify(window.__calls || [])")).toString().toUtf8())
        .toVariant()
        .toList();
}

// The editor page, loaded and known to the delegate (through `host`, the delegate's page bridge).
struct Fixture
{
    QPointer<WebView> editorSlot;
    QPointer<WebView> indexSlot;
    QPointer<WebView> sidebarSlot;
    LocalHTMLWebView *editor = nullptr;

    bool open(PageBridgeHost *host)
    {
        editor = new LocalHTMLWebView(host, QStringLiteral("sidebar"), std::nullopt, WebViewBinding::to(&editorSlot),
                                      WebViewBinding::to(&indexSlot), WebViewBinding::to(&sidebarSlot));
        editor->resize(600, 400);
        editor->show();
        return waitUntil(editor, QStringLiteral("document.readyState === 'complete' && !!window.codeEditor"
                                                " && !!(window.webkit && window.webkit.messageHandlers)"));
    }
    ~Fixture() { delete editor; }

    void ask(const QString &message)
    {
        editor->coordinator()->handleScriptMessage(editor, message, QJsonValue());
    }
};

} // namespace EditorPage
