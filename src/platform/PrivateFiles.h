#pragma once

#include <QByteArray>
#include <QString>

// Files that hold the user's text or account (recovery copies, preferences, stores) are the
// user's alone: 0600 files in 0700 folders, whatever the umask.
namespace PrivateFiles {

// Makes `folder` and the folders above it that have to be made, each 0700; an existing
// `folder` loses the rights of group and others (the folders above one that exists are left
// as they are). False when the folder cannot be made or narrowed.
bool ensureFolder(const QString &folder);

// Writes the file atomically (writeFileAtomically) into its folder, made private first, and
// leaves it 0600.
bool write(const QString &path, const QByteArray &bytes, QString *error = nullptr);

// Takes the rights of group and others from an existing file (0600 for a file we write).
bool narrow(const QString &path);

} // namespace PrivateFiles
