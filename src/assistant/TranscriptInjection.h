#pragma once

#include <QString>

class WebView;

// Puts dictated text into the assistant page's prompt box: each partial result replaces the
// span the previous one inserted; a final result ends the span. Nothing happens while the page
// says the user has been editing by hand.
void injectTranscript(WebView *assistantPage, const QString &text, bool isFinal);
