#pragma once

#include <QHash>
#include <QString>
#include <QStringList>
#include <optional>

// The diagram documents the application already knows of: its recent files, the files of its
// virtual folders and the current file, where they name a diagram document
// (namesDiagramDocument). Pages reach these and no others (PageFileGate adds that the file is
// there now as a regular file); the lists come from stores another program may have written, so
// a file of any other name in them is not known.
//
// Paths are compared after resolving ".." and symbolic links, so a path that merely leads to a
// known file is known, while a link that leads elsewhere is not.
class KnownFiles
{
public:
    KnownFiles(const QStringList &recentFiles, const QStringList &virtualFolderFiles,
               const std::optional<QString> &currentFile);

    bool contains(const QString &path) const;

    // A file named by full path or by bare name, answered as the application lists it. A full
    // path is taken when it is known; a bare
    // name finds the first file of that name in the recent files (in list order)...
    std::optional<QString> findInRecentFiles(const QString &pathOrName) const;
    // ... or in the virtual folders (in tree order), then the current file: the file shown is
    // reached by its name also when no row lists it (opened by a hand-over or an argument).
    std::optional<QString> findInVirtualFolders(const QString &pathOrName) const;

private:
    static QString key(const QString &path);
    std::optional<QString> find(const QString &pathOrName, const QStringList &byName) const;

    QStringList m_recentFiles;
    QStringList m_virtualFolderFiles;
    std::optional<QString> m_currentFile;
    QHash<QString, QString> m_known; // comparison key -> the path as the application lists it
};
