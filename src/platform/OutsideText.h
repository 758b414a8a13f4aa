#pragma once

#include <QString>
#include <optional>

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
// some, so such a text goes in escaped; bidirectional controls show (see visibleControls).
QString toolTip(const QString &text);

// A bidirectional control (U+202A–U+202E, U+2066–U+2069): it changes the order in which the
// characters after it are shown.
constexpr bool isBidiControl(char16_t u)
{
    return (u >= 0x202a && u <= 0x202e) || (u >= 0x2066 && u <= 0x2069);
}

// A character that shows nothing where it stands, so that a name holding one looks like the
// name without it: a default-ignorable code point as Unicode defines it (the format characters,
// the variation selectors and the other default-ignorable code points such as the Hangul fillers,
// less the white space and the format characters that are drawn), the interlinear annotation
// marks (U+FFF9–U+FFFB), the object replacement character (U+FFFC), which the window's text
// draws as nothing where no object stands, and the blank braille pattern (U+2800), which is drawn
// empty.
bool showsNothing(char32_t u);
// The first such character of `text`, if any.
std::optional<char32_t> firstShowingNothing(const QString &text);
// `text` as a line of the window shows it, for telling names apart: without the characters that
// show nothing, and with each run of blanks of any kind (a no-break space, an ideographic space)
// one plain space. Two names that give the same look alike.
QString asSeen(const QString &text);

// The text with each bidirectional control (U+202A–U+202E, U+2066–U+2069) written out as
// "\u{202e}": a file name holding one cannot show its characters in another order
// ("safe\u{202e}dsm.sh" is never seen as "safehs.msd").
QString visibleControls(const QString &text);

// Text for a window title, shown as written: bidirectional controls visible, and a "[*]"
// doubled, so that Qt does not take it for the place of the modified mark.
QString windowTitle(const QString &text);

// A file's or folder's name as a line of the window shows it: control characters and
// bidirectional controls written as escapes, as the log writes them ("two\nlines.msd"), and
// at most `maxLength` characters.
QString name(const QString &text, qsizetype maxLength = 1000);

// A link as a message names it, from its text as it came (also one that is no valid link):
// without its query and fragment, and without a user name or password, also where it stands
// in a link without "//" ("orvinta:bob:hunter2@host" is "orvinta:host"); control characters
// and bidirectional controls written as escapes; at most `maxLength` characters.
QString link(const QString &text, qsizetype maxLength = 80);

// Makes the label show its text as plain text, whatever it holds, with its bidirectional
// controls visible.
void showPlain(QLabel *label);
// The same for a message box: its title, its text, its informative and detailed texts (once
// per box: the title's "[*]" is doubled each time).
void showPlain(QMessageBox *box);

} // namespace OutsideText
