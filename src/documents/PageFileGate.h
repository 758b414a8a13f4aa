#pragma once

#include "documents/KnownFiles.h"
#include "documents/PassedFile.h"

#include <QString>
#include <QStringList>
#include <optional>

// The one rule for which files a page may reach, on every road: reading, listing, proposing a
// change, saving, opening, sharing, creating, and sending a save to the cloud. A page reaches a
// diagram document (pageMayReach: a regular file there now, with a diagram document's name, as
// is the file a link leads to) that the application knows (KnownFiles); it is told of no other
// file. A file the page names and a file its request implies (the file shown, the file a
// proposal is for) pass the same rule, and the file at a listed path must still be the one the
// user chose there (ChosenFiles). Built over the application's lists as they are at the moment
// of the request, at a cost that does not grow with the files listed. The gate is asked once
// per file and hands back the file it passed, with its identity: what the request then does
// reaches that file or nothing.
class PageFileGate
{
public:
    PageFileGate(const QStringList &recentFiles, const QStringList &virtualFolderFiles,
                 const std::optional<QString> &currentFile);

    // The file at `path` as it passes now, when a page may reach it.
    std::optional<PassedFile> pass(const QString &path) const;
    // Whether a page may reach the file at `path` (for lists: a request that acts on the file
    // takes what pass() hands back).
    bool mayReach(const QString &path) const { return pass(path).has_value(); }

    // The file shown, looked at once: the file passed, or why a request that acts on it is
    // refused (none is shown: "No file currently selected"; no page may reach the one shown, or
    // the editor holds text it took in through a link to another file).
    struct Shown
    {
        std::optional<PassedFile> file;
        QString refusal; // empty when a file passed
        // The untitled document is shown: it is not a file; its text is the page's to read and
        // to propose to.
        bool untitled = false;
    };
    Shown shown() const;
    // Whether a file is shown that no page may reach.
    bool shownFileIsClosed() const
    {
        const Shown now = shown();
        return !now.file && !now.untitled;
    }

    // A file named by full path or bare name, found as KnownFiles finds it among the files a
    // page may reach (by name, the first of the recent files or of the folder tree that
    // passes), as it passes.
    std::optional<PassedFile> findInRecentFiles(const QString &pathOrName) const;
    std::optional<PassedFile> findInVirtualFolders(const QString &pathOrName) const;

    // The paths of `paths` a page may be told of, in their order.
    QStringList reachable(const QStringList &paths) const;

    // Why a page may not create a file named `name` in `folder`, or none when it may: one plain
    // file name (newFileNameProblem) with a diagram document's ending, around a name that is
    // more than blanks and neither begins nor ends with one ("Invalid file name: …"); and not
    // the path of a file the application lists or shows, gone or not (its unsaved text may be
    // all that is left of it), nor a name that looks like one of theirs in the same folder
    // (KnownFiles::listsLookalike). Creating never replaces what is there: that is the creation's.
    std::optional<QString> newFileProblem(const QString &folder, const QString &name) const;

    // What a request that implies the file shown is answered when no page may reach that file;
    // the file is not named.
    static QString closedShownFile();

private:
    std::optional<PassedFile> firstPassing(const QStringList &paths) const;

    std::optional<QString> m_current;
    // The files the lists name; a page reaches those of them that pass. Made without asking the
    // disk, and kept while the lists stay the same: what the disk says is asked of the file a
    // request acts on, as it acts.
    KnownFiles m_known;
};
