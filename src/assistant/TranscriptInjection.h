#pragma once

#include <QString>

class WebView;

// Puts dictated text into the assistant page's prompt box: each partial result replaces the
// span the previous one inserted; a final result ends the span. Nothing happens while the page
// says the user has been editing by hand. Only text the dictation inserted itself is ever
// replaced: when its span no longer holds that text, the result goes in at the caret instead.
void injectTranscript(WebView *assistantPage, const QString &text, bool isFinal);

// Ends the span of a dictation that ended without a final result (a stop, a cancel, a failure):
// its text stays, and the next dictation starts at the caret.
void endTranscriptInsertion(WebView *assistantPage);
