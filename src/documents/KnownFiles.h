#pragma once

#include <QHash>
#include <QString>
#include <QStringList>
#include <memory>
#include <optional>

// The diagram documents the application already knows of: its recent files, the files of its
// virtual folders and the current file, where they name a diagram document
// (namesDiagramDocument). Pages reach these and no others (PageFileGate adds that the file is
// there now as a regular file); the lists come from stores another program may have written, so
// a file of any other name in them is not known.
//
// A path is known when the lists name it, once "." and ".." parts are resolved, or when what it
// leads to, every symbolic link resolved, is a path the lists name: a path that merely leads to
// a known file is known, while a link that leads elsewhere is not. What is asked of the disk is
// asked of the paths asked about only: the index over the lists is made from the lists alone,
// and kept while they stay the same, so that an answer costs the same however many files are
// listed.
class KnownFiles
{
public:
    KnownFiles(const QStringList &recentFiles, const QStringList &virtualFolderFiles,
               const std::optional<QString> &currentFile);

    bool contains(const QString &path) const;
    // Whether the lists name `path` or what it leads to, asking the disk nothing of the listed
    // file: for a caller that has just found the file at `path` a diagram document itself.
    bool lists(const QString &path) const { return listedPathOf(path).has_value(); }
    // Whether the lists name a file in the folder of `path` whose name looks like its name
    // (OutsideText::asSeen: the same once what shows nothing is left out and blanks folded), the
    // path itself included, asking the disk nothing.
    bool listsLookalike(const QString &path) const;

    // A file named by full path or by bare name, answered as the application lists it. A full
    // path is taken when it is known; a bare
    // name finds the first file of that name in the recent files (in list order)...
    std::optional<QString> findInRecentFiles(const QString &pathOrName) const;
    // ... or in the virtual folders (in tree order), then the current file: the file shown is
    // reached by its name also when no row lists it (opened by a hand-over or an argument).
    std::optional<QString> findInVirtualFolders(const QString &pathOrName) const;

    // The listed paths a request naming `pathOrName` may mean, in the order the finds above try
    // them (each still to be checked: the finds take the first that names a diagram document).
    QStringList recentFilesMeant(const QString &pathOrName) const;
    QStringList virtualFolderFilesMeant(const QString &pathOrName) const;

private:
    struct Index;
    static std::shared_ptr<const Index> indexOver(const QStringList &recentFiles, const QStringList &virtualFolderFiles,
                                                  const std::optional<QString> &currentFile);
    // The listed path `path` names or leads to, if any.
    std::optional<QString> listedPathOf(const QString &path) const;
    // The listed path `pathOrName` is, or the files of that name in `byName` (a bare name only).
    QStringList filesMeant(const QString &pathOrName, const QHash<QString, QStringList> &byName) const;
    static std::optional<QString> firstDocument(const QStringList &paths);

    std::shared_ptr<const Index> m_index;
};
