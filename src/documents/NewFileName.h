#pragma once

#include <QString>
#include <optional>

// The rule for a new file's name asked for by a page or the assistant: one plain file name
// inside the documents folder. Refused: a path separator, "." or "..", a control character
// (C0 including tab, newline and CR; DEL; C1; U+2028 and U+2029), a bidirectional control
// (U+202A–U+202E, U+2066–U+2069), a character that shows nothing (OutsideText::showsNothing:
// a name holding one looks like another), a leading "-" or ".", and more
// than 255 bytes in UTF-8. Gives why a name is refused, or none when it is fine.
std::optional<QString> newFileNameProblem(const QString &name);
