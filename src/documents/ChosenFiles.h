#pragma once

#include "platform/FileIdentity.h"

#include <QString>

// Whether what a path leads to is still the file the user chose there (its bookmark, see
// Bookmark::stillLeadsToChosenFile), and whether the texts held for a path were read from that
// file. A page reaches only the file the user chose and only text read from it: a listed path
// that another program turned into a link to a private file passes no gate, and the text the
// editor took in through such a link (it follows the file shown, whatever that leads to) is no
// page's while it is held. A path with no bookmark of its own (a file of a folder the user
// added) is as its folder lists it. Main thread only.
class ChosenFiles
{
public:
    // Whether the file with `identity`, reached through `path` now, is the file chosen there.
    static bool isChosen(const QString &path, const FileIdentity &identity);

    // The texts held for `path` (the original, the editor's) were just read from the file with
    // `identity`: remembered when that is not the file chosen, forgotten when it is.
    static void noteTextReadFrom(const QString &path, const FileIdentity &identity);
    // The texts held for `path` were read from another file than the one chosen there.
    static bool holdsAnotherFilesText(const QString &path);
};
