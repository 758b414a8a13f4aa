#pragma once

#include <QString>
#include <QVariant>
#include <functional>
#include <optional>

class WebView;

// Page calls that read, replace and clear the code editor's text in the editor page, and the
// awaited call of a page function by name. Every page failure becomes an empty result and, for
// the editor calls, one log line. Main thread only.
class WebViewJavaScriptHelper
{
public:
    // Answers the editor's text, or null when the page has no code editor.
    static const QString editorTextScript;
    // Tells the editor page the saved text of the unsaved text it shows: its modified mark
    // compares with it, so the text edited back to the saved one is no longer modified.
    static QString editorSavedTextScript(const QString &saved);

    // The editor text; none when the page has no code editor or the read failed. An empty
    // text therefore always means an editor that really is empty.
    static void getEditorContent(WebView *editor, std::function<void(std::optional<QString>)> completion);
    // The editor text with the editor session the page holds (the native side's number for the
    // document it was last given; none when the page has not been given one).
    static void getEditorTextAndSession(WebView *editor,
                                        std::function<void(std::optional<QString>, std::optional<int>)> completion);
    static void setEditorContent(const QString &text, WebView *editor,
                                 std::function<void(bool)> completion = {});
    static void clearEditor(WebView *editor, std::function<void(bool)> completion = {});
    // Awaits window.<functionName>(<arguments>) in the page; a missing function gives null.
    static void callAsyncJavaScript(const QString &functionName, const QString &arguments, WebView *view,
                                    std::function<void(std::optional<QVariant>, std::optional<QString>)> completion = {});
};
