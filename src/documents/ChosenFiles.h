#pragma once

#include "platform/FileIdentity.h"

#include <QString>
#include <optional>

// Whether what a path leads to is still the file the user chose there, and whether the texts
// held for a path were read from that file. A page reaches only the file the user chose and
// only text read from it: a listed path that another program turned into a link to a private
// file passes no gate, and the text the editor took in through such a link (it follows the file
// shown, whatever that leads to) is no page's while it is held.
//
// A path the user opened has a bookmark of its own (Bookmark::stillLeadsToChosenFile). A path
// listed through a folder the user added (imported or dropped), which has none, is the file
// that folder's listing allowed: a regular file inside the folder as it was when added, every
// link resolved (Bookmark::holdsFile); a link leading out of it is no file the user chose. A
// path neither has is as the lists name it. Main thread only.
class ChosenFiles
{
public:
    // Whether the file with `identity`, reached through `path` now, is the file chosen there.
    static bool isChosen(const QString &path, const FileIdentity &identity);

    // `path`, which has no bookmark of its own, was just read and led to the file with
    // `identity`: it is given one, of that very file, when that file is the one chosen there
    // (isChosen) and still at the path. Opening a listed row a link now leads out of its
    // folder never makes where it leads the user's choice.
    static void bookmarkReadFile(const QString &path, const FileIdentity &identity);

    // Why a save or an opening of `path` asks first: it now leads to another file than the one
    // chosen there (a row another program turned into a link elsewhere), named in the question;
    // none when it leads to that file or nothing is there. Whatever the answer, opening or
    // writing through it makes that other file no file chosen (a save renews no bookmark to it),
    // so no page reaches it and no upload sends it.
    static std::optional<QString> reasonToAsk(const QString &path);

    // The texts held for `path` (the original, the editor's) were just read from the file with
    // `identity`: remembered when that is not the file chosen, forgotten when it is.
    static void noteTextReadFrom(const QString &path, const FileIdentity &identity);
    // The texts held for `path` were read from another file than the one chosen there.
    static bool holdsAnotherFilesText(const QString &path);
};
