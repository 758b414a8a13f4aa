#pragma once

#include "platform/FileIdentity.h"

#include <QByteArray>
#include <QString>

#include <functional>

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
//
// A write the application's end cuts off (killed, crashed) is undone at the next start
// (UnfinishedWrites): the temporary file beside a user's file, or the half-rewritten text of a
// file written in place, is noted while the write is under way.
//
// `mayReplace`, when given, is asked right before the new text takes the file's place (after it
// was written and synced; for a rewrite in place, before the file's first byte changes): false
// leaves the file as it is, and the write fails with `changedWhileSavingReason`. A save passes
// the check its question (or its lack of one) was decided on, so a change made meanwhile is
// never replaced unasked; what remains is the instant of the rename itself.
enum class AtLink {
    follow,  // a document of the user's: the file the link leads to is written
    replace, // a store of the application's: the link itself is replaced by the file
    replaceDocument, // a document of the user's already resolved and checked: replaced as a store
                     // is (a link put in its place is never followed), and noted as a document
};
using ReplaceCheck = std::function<bool()>;
extern const QString changedWhileSavingReason;

// The file a write put the text into, as the write itself knew it: where it placed it (every
// link the write followed resolved) and the very file that holds it (device and inode of what
// was written through its own descriptor). What the path leads to once the write is over may
// be another file: what is remembered of the save is taken from here, never from the path.
struct WrittenFile
{
    QString path;
    FileIdentity identity;
};

bool writeFileAtomically(const QString &path, const QByteArray &bytes, QString *error = nullptr,
                         AtLink atLink = AtLink::follow, const ReplaceCheck &mayReplace = {},
                         WrittenFile *written = nullptr);

// For tests only: `observer` is called with the name of each step a write reaches ("synced",
// "replacing"; in place "opening", "kept", "rewriting", "truncating"), so a test can stop a
// write there or change the file meanwhile. Only a test's own code sets it; the application
// never does.
void setAtomicWriteStepObserverForTesting(std::function<void(const char *step)> observer);

// Writes a document as writeFileAtomically does (a link at `path` is followed), but only into
// the file `only` identifies: where the path leads now, its last component not followed again,
// must be that very regular file. Otherwise nothing is written and `error` says where the path
// leads now. The file is then replaced as a store is (AtLink::replace): a link put in its place
// meanwhile is itself replaced, and what it leads to is never written.
// A file rewritten in place (its folder takes no new files) is written through a descriptor
// found to be that very file before a byte of it changes.
// `mayReplace` is asked as writeFileAtomically asks it, after the file was found to be still
// that very file once more.
bool writeOnlyToFile(const QString &path, const QByteArray &bytes, const FileIdentity &only, QString *error = nullptr,
                     const ReplaceCheck &mayReplace = {}, WrittenFile *written = nullptr);

// The folder where the old text of a file being rewritten in place is kept until the new text
// is complete, beside the notes of writes under way (UnfinishedWrites::folder).
QString unfinishedWritesFolder();
