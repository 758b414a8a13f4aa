#pragma once

#include <QString>

class QLabel;
class QMessageBox;

// Text that came from outside (files, documents, links, servers) as a native widget shows it:
// as plain text, never as markup, and of a sane length.
namespace OutsideText {

// Longest outside text a line of a label or message carries.
inline constexpr qsizetype kMaxShownLength = 200;

// One line: runs of white space and control characters become one blank, and text past
// `maxLength` characters is cut with an ellipsis (never half a character).
QString oneLine(const QString &text, qsizetype maxLength = kMaxShownLength);

// A tool tip that shows the text as it stands: tool tips take markup when the text looks like
// some, so such a text goes in escaped.
QString toolTip(const QString &text);

// Makes the label show its text as plain text, whatever it holds.
void showPlain(QLabel *label);
// The same for a message box: its text and its informative text.
void showPlain(QMessageBox *box);

} // namespace OutsideText
