#pragma once

#include "documents/FilePathResolver.h"

#include <QSet>
#include <QString>
#include <QStringList>
#include <QList>
#include <atomic>

// Finds the diagram documents (MSDDocument::canRead) of a folder from disk, down to a
// maximum depth and up to a maximum number of files, in name order with a folder's files before
// its subfolders. Touches no shared state, so it can run on a
// worker thread.
//
// Symbolic links: a link whose target lies outside the scanned folder (where it led when the scan
// began, every link resolved) is passed over, and so is
// a link that leads nowhere; both are counted. A link to a folder inside it counts as a folder,
// but a folder already visited under another path is not entered again, so a loop of links ends.
// Hidden entries are skipped; hidden diagram files are counted. Only regular files are documents: a pipe, a device or a socket
// named like a document is counted and left out.
class FolderScanner
{
public:
    struct ScannedFile
    {
        QString path;             // as found, the link's own path for a link
        QStringList relativePath; // components below the scanned folder, the file name last
    };
    struct Result
    {
        // The scanned folder as the scan found it: its files were checked to lie inside the
        // place it led to then (its bookmark, kept when they are brought in).
        std::optional<Bookmark> folder;
        QList<ScannedFile> files;
        // Directories found, "/"-joined components below the scanned folder.
        QSet<QString> directories;
        // Diagram files within the depth that the limits left out (not counted after a cancel).
        // Counting looks at a bounded number of entries; past it, `leftOut` is a lower bound and
        // `leftOutAtLeast` is set.
        int leftOut = 0;
        bool leftOutAtLeast = false;
        // Files within the depth that are not diagram documents (counted as far as `leftOut`).
        int otherFiles = 0;
        // Diagram files below the maximum depth. Counting them looks at a bounded number of
        // entries too; past it, `tooDeep` is a lower bound and `tooDeepAtLeast` is set.
        int tooDeep = 0;
        bool tooDeepAtLeast = false;
        // Entries named like diagram documents that are no regular file (a pipe, a device, a
        // socket).
        int notRegular = 0;
        // Links passed over: those leading out of the scanned folder, and those leading nowhere.
        int linksOut = 0;
        int brokenLinks = 0;
        // Hidden diagram files (their names begin with a dot) within the depth, passed over.
        int hidden = 0;
    };

    static constexpr int defaultMaxDepth = 3;
    static constexpr int defaultMaxCount = 100;
    // Entries looked at to count what the limits left out.
    static constexpr int maxCountedEntries = 20000;

    static bool isDiagramFile(const QString &fileName);

    // `maxCount` bounds the files and, so that a folder of thousands of empty subfolders does
    // not flood the sidebar, the recorded directories too. `cancel`, when given and set,
    // ends the scan early with what was found.
    static Result scanFolderForDiagramFiles(const QString &folderPath, int maxDepth = defaultMaxDepth,
                                            int maxCount = defaultMaxCount,
                                            const std::atomic_bool *cancel = nullptr);
};
