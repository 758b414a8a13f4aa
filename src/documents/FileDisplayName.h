#pragma once

#include <QString>
#include <QStringList>

// How a file is named to the user where two files of the same name may meet (the window title,
// the Open Recently menu): its file name, followed by its folder when another of the given
// paths has the same file name. The folder is the parent folder's name, or the parent's whole
// path (the home folder written as "~") when that name does not tell the two apart either.
namespace FileDisplayName {

QString of(const QString &path, const QStringList &otherPaths);

// The folder part alone, as `of` would add it.
QString folderOf(const QString &path, const QStringList &otherPaths);

} // namespace FileDisplayName
