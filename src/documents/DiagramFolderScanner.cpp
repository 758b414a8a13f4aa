#include "documents/DiagramFolderScanner.h"

#include <QDir>
#include <QFileInfo>

namespace {

void scanFolder(const QDir &dir, const QStringList &relative, int depth, int maximumDepth, int maximumCount,
                DiagramFolderScanner::Result &result)
{
    if (depth > maximumDepth)
        return;
    const QFileInfoList files = dir.entryInfoList(QDir::Files | QDir::Readable, QDir::Name);
    for (const QFileInfo &file : files) {
        if (result.files.size() >= maximumCount)
            return;
        if (!file.isFile() || !DiagramFolderScanner::isDiagramFile(file.fileName()))
            continue;
        result.files.append({file.absoluteFilePath(), relative + QStringList{file.fileName()}});
        for (qsizetype i = 1; i <= relative.size(); ++i) {
            const QString level = relative.mid(0, i).join(QLatin1Char('/'));
            if (!result.subfolders.contains(level))
                result.subfolders.append(level);
        }
    }
    if (depth == maximumDepth)
        return;
    const QFileInfoList folders = dir.entryInfoList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::NoSymLinks, QDir::Name);
    for (const QFileInfo &folder : folders) {
        if (result.files.size() >= maximumCount)
            return;
        scanFolder(QDir(folder.absoluteFilePath()), relative + QStringList{folder.fileName()}, depth + 1, maximumDepth,
                   maximumCount, result);
    }
}

} // namespace

bool DiagramFolderScanner::isDiagramFile(const QString &fileName)
{
    const QString extension = QFileInfo(fileName).suffix().toLower();
    return extension == QLatin1String("txt") || extension == QLatin1String("msd") || extension == QLatin1String("sequence");
}

DiagramFolderScanner::Result DiagramFolderScanner::scan(const QString &folder, int maximumDepth, int maximumCount)
{
    Result result;
    const QFileInfo info(folder);
    if (info.isDir() && maximumCount > 0)
        scanFolder(QDir(info.absoluteFilePath()), {}, 1, maximumDepth, maximumCount, result);
    return result;
}
