#pragma once

#include "platform/FileIdentity.h"

#include <QByteArray>
#include <QString>

// Writes the whole file or nothing: the bytes go to a temporary file beside the target that
// replaces it only once everything was written and synced (its name, the target's with a dot
// and six characters, is cut to stay within the longest name a folder takes). A link at the path
// is followed (the file it leads to gets the text) unless `atLink` says to replace it. A followed
// name that is not a regular file (a pipe, a device, a folder, or a link to one) is refused and
// left as it is.
// On failure `error` (when given) holds the reason in words for a message ("the disk is full",
// "Permission denied", "File name too long", ...).
//
// A writable file in a folder where no temporary file may be made is written in place: the
// space for the new text is reserved first, the old text is kept in a copy under the user's
// cache folder while the file is rewritten, and it is put back when the writing fails.
enum class AtLink {
    follow,  // a document of the user's: the file the link leads to is written
    replace, // a store of the application's: the link itself is replaced by the file
};
bool writeFileAtomically(const QString &path, const QByteArray &bytes, QString *error = nullptr,
                         AtLink atLink = AtLink::follow);

// Writes a document as writeFileAtomically does (a link at `path` is followed), but only into
// the file `only` identifies: where the path leads now, its last component not followed again,
// must be that very regular file. Otherwise nothing is written and `error` says where the path
// leads now. The file is then replaced as a store is (AtLink::replace): a link put in its place
// meanwhile is itself replaced, and what it leads to is never written.
bool writeOnlyToFile(const QString &path, const QByteArray &bytes, const FileIdentity &only, QString *error = nullptr);

// The folder where the old text of a file being rewritten in place is kept until the new text
// is complete (a copy left there after a crash holds the file's previous text).
QString unfinishedWritesFolder();
