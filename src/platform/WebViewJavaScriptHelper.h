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

    // The body of an async page function that answers `expression` once the editor page has
    // handled the keys handed to it before (the key ledger's behindKeysAnswering).
    // The expression that reads the editor text with the editor session the page holds (the
    // native side's number for the document it was last given; none when the page has not been
    // given one).
    static const QString &editorTextAndSessionExpression();
    // Runs `readBehindKeys`, that expression put behind the keys on their way (the body of an
    // async function, from the key ledger): the page answers once it has handled them, so their
    // edits are in the text and the session is the one they were typed in. The text is none when
    // the page has no code editor or the read failed: an empty text always means an editor that
    // really is empty. An act on a document reads it only through
    // FileOperationsManager::readEditorTextOf, which hands on the text only while the page holds
    // that document.
    static void getEditorTextAndSession(WebView *editor, const QString &readBehindKeys,
                                        std::function<void(std::optional<QString>, std::optional<int>)> completion);
    // Awaits window.<functionName>(<arguments>) in the page; a missing function gives null.
    static void callAsyncJavaScript(const QString &functionName, const QString &arguments, WebView *view,
                                    std::function<void(std::optional<QVariant>, std::optional<QString>)> completion = {});
};
