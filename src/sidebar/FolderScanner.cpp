#include "sidebar/FolderScanner.h"

#include "documents/MSDDocument.h"

#include <QDir>
#include <QFileInfo>

bool FolderScanner::isDiagramFile(const QString &fileName)
{
    return MSDDocument::canRead(fileName);
}

namespace {

struct Walk
{
    QString rootCanonical;
    int maxDepth;
    int maxCount;
    const std::atomic_bool *cancel;
    QSet<QString> visited; // canonical paths of entered folders
    FolderScanner::Result result;
    bool stopped = false;
    int counted = 0;
    int deepCounted = 0;

    bool inside(const QString &canonical) const
    {
        return canonical == rootCanonical || canonical.startsWith(rootCanonical + QLatin1Char('/'));
    }

    // A folder not entered before, by its canonical path; it is entered once.
    bool enterOnce(const QFileInfo &info, QString canonical)
    {
        if (canonical.isEmpty())
            canonical = info.canonicalFilePath();
        if (canonical.isEmpty() || visited.contains(canonical))
            return false;
        visited.insert(canonical);
        return true;
    }

    // Below the maximum depth the diagram files are only counted, as left out for their depth;
    // that walk ends after a bounded number of entries (the rest of the scan goes on).
    void countDeeper(const QString &dirPath)
    {
        const QFileInfoList entries =
            QDir(dirPath).entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System, QDir::Name | QDir::DirsLast);
        for (const QFileInfo &info : entries) {
            if (stopped || result.tooDeepAtLeast)
                return;
            if (cancel && cancel->load()) {
                stopped = true;
                return;
            }
            if (info.fileName().startsWith(QLatin1Char('.')))
                continue;
            if (++deepCounted > FolderScanner::maxCountedEntries) {
                result.tooDeepAtLeast = true;
                return;
            }
            // Links are not followed down there: without them no folder comes twice.
            if (info.isSymLink())
                continue;
            if (info.isDir()) {
                countDeeper(info.filePath());
            } else if (info.isFile() && FolderScanner::isDiagramFile(info.fileName())) {
                ++result.tooDeep;
            }
        }
    }

    // `countOnly`: past a limit, the files are only counted as left out.
    void visit(const QString &dirPath, const QStringList &components, bool countOnly = false)
    {
        // In name order, a folder's files before its subfolders, so a limited scan takes the
        // same files every time. Hidden entries are listed to be counted.
        const QFileInfoList entries = QDir(dirPath).entryInfoList(
            QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System | QDir::Hidden, QDir::Name | QDir::DirsLast);
        const int depth = int(components.size()) + 1;
        for (const QFileInfo &info : entries) {
            if (stopped)
                return;
            if (cancel && cancel->load()) {
                stopped = true;
                return;
            }
            const QString name = info.fileName();
            if (name.startsWith(QLatin1Char('.'))) {
                // Hidden: passed over, and a hidden diagram file within the depth is counted.
                if (depth <= maxDepth && info.isFile() && FolderScanner::isDiagramFile(name))
                    ++result.hidden;
                continue;
            }
            if (result.files.size() >= maxCount)
                countOnly = true;
            if (countOnly && ++counted > FolderScanner::maxCountedEntries) {
                result.leftOutAtLeast = true;
                stopped = true;
                return;
            }
            if (depth > maxDepth) // only with a maximum depth below one
                continue;
            QString canonical;
            if (info.isSymLink()) {
                canonical = info.canonicalFilePath();
                // Links that lead nowhere and links that lead out of the scanned folder are
                // passed over, and said.
                if (canonical.isEmpty()) {
                    ++result.brokenLinks;
                    continue;
                }
                if (!inside(canonical)) {
                    ++result.linksOut;
                    continue;
                }
            }
            if (!info.exists())
                continue;
            QStringList relative = components;
            relative.append(name);
            if (info.isDir()) {
                bool counting = countOnly;
                if (!counting && result.directories.size() >= maxCount)
                    counting = true;
                if (!counting)
                    result.directories.insert(relative.join(QLatin1Char('/')));
                if (depth >= maxDepth) {
                    if (!info.isSymLink())
                        countDeeper(info.filePath());
                    continue;
                }
                if (enterOnce(info, canonical))
                    visit(info.filePath(), relative, counting);
            } else if (!info.isFile()) {
                // A pipe, a device or a socket: never opened, whatever its name.
                if (FolderScanner::isDiagramFile(name))
                    ++result.notRegular;
            } else if (FolderScanner::isDiagramFile(name)) {
                if (countOnly)
                    ++result.leftOut;
                else
                    result.files.append({info.filePath(), relative});
            } else {
                ++result.otherFiles;
            }
        }
    }
};

} // namespace

FolderScanner::Result FolderScanner::scanFolderForDiagramFiles(const QString &folderPath, int maxDepth, int maxCount,
                                                               const std::atomic_bool *cancel)
{
    const QFileInfo root(folderPath);
    const QString path = QDir::cleanPath(root.absoluteFilePath());
    const std::optional<Bookmark> folder = Bookmark::create(path);
    if (!folder || folder->leadsTo.isEmpty() || !root.isDir() || maxCount <= 0)
        return {};
    const QString canonical = folder->leadsTo;
    Walk walk{canonical, maxDepth, maxCount, cancel, {canonical}, {}, false, 0};
    walk.result.folder = folder;
    walk.visit(path, {});
    return walk.result;
}
