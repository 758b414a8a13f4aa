/*
 * Builds the JavaScript that the native side runs in the editor page and turns the page's answers
 * into optional values. editorTextScript and editorTextAndSessionExpression are fixed script
 * texts, and editorSavedTextScript splices a JSON literal into a guarded call.
 * getEditorTextAndSession runs an async body that is already built and splits its object answer
 * into a text and a whole-number session. callAsyncJavaScript builds a guarded await of a page
 * function named by the caller. Both calls report a null view through the completion at once,
 * without touching the page.
 */
#include "platform/WebViewJavaScriptHelper.h"

#include "platform/ConsoleLog.h"
#include "platform/WebView.h"
#include "platform/PageLiteral.h"

#include <QPointer>

const QString WebViewJavaScriptHelper::editorTextScript = QStringLiteral(
    "    (function() {\n        if (window.codeEditor) {\n            return window.codeEditor.getValue();\n"
    "        }\n        return null;\n    })();");

QString WebViewJavaScriptHelper::editorSavedTextScript(const QString &saved)
{
    // The leading semicolon lets this text be appended after another script's last statement. The
    // call runs only when the page defines setEditorSavedText, so a page without that function
    // ignores the script.
    return QStringLiteral("; if (typeof window.setEditorSavedText === 'function') { window.setEditorSavedText(")
           + jsonLiteral(saved) + QStringLiteral("); }");
}

const QString &WebViewJavaScriptHelper::editorTextAndSessionExpression()
{
    // Function-local static, built on the first call, so the returned reference stays valid for
    // the rest of the program. Any answer from editorSession that is not a number becomes a null
    // session.
    static const QString expression = QStringLiteral(
        "(function () { if (!window.codeEditor) { return null; }"
        " var s = typeof window.editorSession === 'function' ? window.editorSession() : null;"
        " return { text: window.codeEditor.getValue(), session: typeof s === 'number' ? s : null }; })()");
    return expression;
}

void WebViewJavaScriptHelper::getEditorTextAndSession(
    WebView *editor, const QString &readBehindKeys,
    std::function<void(std::optional<QString>, std::optional<int>)> completion)
{
    if (!editor) {
        consoleLog(QStringLiteral("Error getting editor content: no editor page"));
        if (completion)
            completion(std::nullopt, std::nullopt);
        return;
    }
    // The empty braces pass no arguments. readBehindKeys runs as the body of an async function,
    // and its answer arrives in result.
    editor->callAsyncJavaScript(readBehindKeys, {}, [completion](const ScriptResult &result) {
        const QVariantMap answer = result.value.toMap();
        const QVariant text = answer.value(QStringLiteral("text"));
        // Two cases end here. A failed call logs the page's error. An ok result whose text is not
        // a string (the expression answered null) logs that the page has no code editor. An empty
        // string is still a string, so it passes as real text.
        if (!result.ok || text.typeId() != QMetaType::QString) {
            consoleLog(QStringLiteral("Error getting editor content: ")
                       + (result.ok ? QStringLiteral("the page has no code editor") : result.error));
            if (completion)
                completion(std::nullopt, std::nullopt);
            return;
        }
        bool isNumber = false;
        // The null check on the next line keeps a null session from counting as a number.
        const double session = answer.value(QStringLiteral("session")).toDouble(&isNumber);
        // Only whole numbers become a session: 3.0 passes, while 2.5 fails because int(2.5) is 2.
        const bool whole = isNumber && !answer.value(QStringLiteral("session")).isNull() && session == double(int(session));
        if (completion)
            completion(text.toString(), whole ? std::optional<int>(int(session)) : std::nullopt);
    });
}

void WebViewJavaScriptHelper::callAsyncJavaScript(
    const QString &functionName, const QString &arguments, WebView *view,
    std::function<void(std::optional<QVariant>, std::optional<QString>)> completion)
{
    if (!view) {
        if (completion)
            completion(std::nullopt, QStringLiteral("No web view"));
        return;
    }
    // Example: functionName "save" with arguments "1" gives a body that awaits window.save(1) when
    // it is a function and answers null otherwise. The arguments are pasted as written, so they
    // must already be valid JavaScript argument text.
    const QString body = QStringLiteral("            if (typeof window.") + functionName
                         + QStringLiteral(" === 'function') {\n                return await window.") + functionName
                         + QLatin1Char('(') + arguments + QStringLiteral(");\n            }\n            return null;");
    view->callAsyncJavaScript(body, {}, [completion](const ScriptResult &result) {
        // Without a completion the script still runs; only its answer is dropped.
        if (!completion)
            return;
        if (result.ok)
            completion(result.value, std::nullopt);
        else
            completion(std::nullopt, result.error);
    });
}
