#pragma once

#include <QStringList>
#include <optional>

// The files the application knows: the folder tree's files, the recent files and the current
// file. Pages may only reach files through this set; a name given by a page is only ever looked
// up, never joined to a folder as a path.
class KnownFiles
{
public:
    KnownFiles(const QStringList &folderTreeFiles, const QStringList &recentFiles,
               const std::optional<QString> &currentFile);

    bool contains(const QString &path) const;
    // A known path of an existing item given whole, else the first file of the folder tree with exactly that name.
    std::optional<QString> resolve(const QString &pathOrName) const;

    // A name usable as one file name in a folder: not empty, no path separator, no NUL, not
    // "." or "..".
    static bool isPlainFileName(const QString &name);

private:
    QStringList m_treeFiles;
    QStringList m_known;
};
