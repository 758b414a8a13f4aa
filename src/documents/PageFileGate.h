#pragma once

#include "documents/KnownFiles.h"

#include <QString>
#include <QStringList>
#include <optional>

// The one rule for which files a page may reach, on every road: reading, listing, proposing a
// change, saving, opening, sharing, creating, and sending a save to the cloud. A page reaches a
// diagram document (pageMayReach: a regular file there now, with a diagram document's name, as
// is the file a link leads to) that the application knows (KnownFiles); it is told of no other
// file. A file the page names and a file its request implies (the file shown, the file a
// proposal is for) pass the same rule. Built over the application's lists as they are at the
// moment of the request.
class PageFileGate
{
public:
    PageFileGate(const QStringList &recentFiles, const QStringList &virtualFolderFiles,
                 const std::optional<QString> &currentFile);

    // Whether a page may reach the file at `path`.
    bool mayReach(const QString &path) const;

    // The file shown, when a page may reach it.
    std::optional<QString> shownFile() const;
    // Whether a file is shown that no page may reach. The untitled document is not a file: its
    // text is the page's to read and to propose to.
    bool shownFileIsClosed() const { return m_current && !shownFile(); }
    // Why a request that acts on the file shown is refused: none is shown ("No file currently
    // selected"), or no page may reach the one shown; none when it may go on with shownFile().
    std::optional<QString> shownFileRefusal() const;

    // A file named by full path or bare name, found as KnownFiles finds it among the files a
    // page may reach: by name, the first of the recent files or of the folder tree.
    std::optional<QString> findInRecentFiles(const QString &pathOrName) const;
    std::optional<QString> findInVirtualFolders(const QString &pathOrName) const;

    // The paths of `paths` a page may be told of, in their order.
    QStringList reachable(const QStringList &paths) const;

    // Why a page may not create a file named `name` in `folder`, or none when it may: one plain
    // file name (newFileNameProblem) with a diagram document's ending, around a name that is
    // more than blanks and neither begins nor ends with one ("Invalid file name: …"); and not
    // the path of a file the application lists or shows, gone or not (its unsaved text may be
    // all that is left of it). Creating never replaces what is there: that is the creation's.
    std::optional<QString> newFileProblem(const QString &folder, const QString &name) const;

    // What a request that implies the file shown is answered when no page may reach that file;
    // the file is not named.
    static QString closedShownFile();

private:
    QStringList m_recentFiles;
    QStringList m_virtualFolderFiles;
    std::optional<QString> m_current;
    KnownFiles m_known; // the files a page may reach
};
