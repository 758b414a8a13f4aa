/*
 * Drives the prompt box of the assistant page by running scripts in it. Across calls, the page
 * itself keeps the span the dictation owns in three window globals: its start, its length and its
 * text. injectTranscript rewrites that span for each result, and endTranscriptInsertion clears it.
 * Script failures are only logged.
 */
#include "assistant/TranscriptInjection.h"

#include "platform/ConsoleLog.h"
#include "platform/WebView.h"
#include "platform/PageLiteral.h"

void injectTranscript(WebView *assistantPage, const QString &text, bool isFinal)
{
    // Without a page, the result is dropped.
    if (!assistantPage)
        return;
    // The text and the final flag are filled into %1 and %2. Example: the box holds "Hi there"
    // with the caret at 2, and a partial result "yes" arrives. beforeText is "Hi" and afterText is
    // " there". "Hi" does not end in a space, so a leading space is added, while " there" already
    // starts with one, so no trailing space is added. The box becomes "Hi yes there", the stored
    // length is 4, and the caret ends at 6. The next partial result then replaces the span from 2
    // to 6.
    const QString script = QStringLiteral(R"JS((function() {
    var text = %1;
    var isFinal = %2;
    var box = document.querySelector('.mentions-input__control textarea') || document.querySelector('textarea');
    if (!box || window.manualEditingOccurred === true) { return; }
    var value = box.value;
    if (typeof window.dictationStartPosition === 'number') {
        // The span must still hold what this dictation put there; otherwise it is the user's.
        var held = value.substr(window.dictationStartPosition, window.lastInsertedLength || 0);
        if (typeof window.lastInsertedText !== 'string' || held !== window.lastInsertedText) {
            delete window.dictationStartPosition;
        }
    }
    if (typeof window.dictationStartPosition !== 'number') {
        window.dictationStartPosition = box.selectionStart || 0;
        window.lastInsertedLength = 0;
        window.lastInsertedText = '';
    }
    var finish = function () {
        delete window.dictationStartPosition;
        delete window.lastInsertedLength;
        delete window.lastInsertedText;
    };
    // A final result that heard nothing keeps what the partial results inserted.
    if (isFinal && text.length === 0) { finish(); return; }
    var start = window.dictationStartPosition;
    var beforeText = value.slice(0, start);
    var afterText = value.slice(start + (window.lastInsertedLength || 0));
    // One space on each side where a word would otherwise touch the dictated text, never two:
    // none at the start or the end of the text, after an opening bracket, or before punctuation
    // that follows a word.
    var insert = text.replace(/^\s+|\s+$/g, '');
    if (insert.length > 0 && beforeText.length > 0 && !/[\s(\[{\u00AB\u201C\u2018]$/.test(beforeText)) { insert = ' ' + insert; }
    if (insert.length > 0 && afterText.length > 0 && !/^[\s.,;:!?)\]}\u00BB\u201D\u2019\u2026]/.test(afterText)) { insert = insert + ' '; }
    var setter = Object.getOwnPropertyDescriptor(window.HTMLTextAreaElement.prototype, 'value').set;
    setter.call(box, beforeText + insert + afterText);
    window.lastInsertedLength = insert.length;
    window.lastInsertedText = insert;
    box.dispatchEvent(new Event('input', { bubbles: true }));
    box.focus();
    // the caret stays after the words, before a space added after them
    var caret = start + insert.replace(/ $/, '').length;
    box.setSelectionRange(caret, caret);
    if (isFinal) { finish(); }
})();)JS")
                               .arg(jsonLiteral(text), jsBool(isFinal));
    // Evaluation is asynchronous and happens once; on failure, the error is logged and nothing is
    // retried.
    assistantPage->evaluateJavaScript(script, [](const ScriptResult &r) {
        if (!r.ok)
            consoleLog(QStringLiteral("❌ Error injecting transcript: ") + r.error, QStringLiteral("ContentView"));
    });
}

void endTranscriptInsertion(WebView *assistantPage)
{
    if (!assistantPage)
        return;
    // Deletes the same three globals as the script's own finish, so the next result is placed at
    // the caret; manualEditingOccurred is left as it is.
    assistantPage->evaluateJavaScript(QStringLiteral("(function() { delete window.dictationStartPosition;"
                                                     " delete window.lastInsertedLength; delete window.lastInsertedText; })();"));
}
