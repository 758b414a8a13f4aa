#pragma once

#include <QByteArray>
#include <QString>
#include <optional>

// Files that hold the user's text or account (recovery copies, preferences, stores) are the
// user's alone: 0600 files in 0700 folders, whatever the umask.
namespace PrivateFiles {

// The application's own folders are outside input as well: another program of the user, or a
// home folder synced or restored from elsewhere, may have put a link where a store is kept.
// Nothing here follows one: no text goes through a link, and no rights change outside.

// Makes `folder` and the folders above it that have to be made, each 0700; an existing
// `folder` loses the rights of group and others (the folders above one that exists are left
// as they are, and so is a folder that is a link). False when the folder cannot be made or
// narrowed.
bool ensureFolder(const QString &folder);

// Writes the file atomically (writeFileAtomically) into its folder, made private first, and
// leaves it 0600. A link found at the path is replaced by the file (and logged); what it led
// to stays as it was.
bool write(const QString &path, const QByteArray &bytes, QString *error = nullptr);

// Reads one of the application's own files, as outside input: only a regular file at the path
// itself (never what a link there leads to, nor a pipe, a device or a folder) of at most
// `maximumBytes`. None when it is missing or refused, with the reason in `error`.
std::optional<QByteArray> read(const QString &path, qint64 maximumBytes, QString *error = nullptr);

// Takes the rights of group and others from an existing file (0600 for a file we write). A
// link is left alone (false).
bool narrow(const QString &path);

} // namespace PrivateFiles
