#include "documents/KnownFiles.h"

#include "documents/DiagramDocumentPath.h"
#include "documents/MSDDocument.h"
#include "platform/OutsideText.h"

#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QSet>

struct KnownFiles::Index
{
    // the lists it was made from
    QStringList recentFiles;
    QStringList virtualFolderFiles;
    std::optional<QString> currentFile;
    // a listed path written plainly -> the path as the application lists it (the first listing)
    QHash<QString, QString> listed;
    // a file name -> the listed paths of that name, in the order a bare name finds them
    QHash<QString, QStringList> recentByName;
    QHash<QString, QStringList> virtualFolderByName;
    // every listed path as it is seen (seenPath)
    QSet<QString> seen;
};

namespace {

// A path as its row shows it: its folder, and its name as seen (OutsideText::asSeen).
QString seenPath(const QString &path)
{
    const QFileInfo file(QDir::cleanPath(path));
    return file.path() + QLatin1Char('/') + OutsideText::asSeen(file.fileName());
}

// Whether a listed path may name a diagram document, from its text alone.
bool mayNameDocument(const QString &path)
{
    return isPlainAbsolutePath(path) && MSDDocument::canRead(path);
}

} // namespace

std::shared_ptr<const KnownFiles::Index> KnownFiles::indexOver(const QStringList &recentFiles,
                                                              const QStringList &virtualFolderFiles,
                                                              const std::optional<QString> &currentFile)
{
    // Made again only when a list changed (comparing a list the application hands out unchanged
    // costs nothing: it is the same list).
    thread_local std::shared_ptr<const Index> last;
    if (last && last->recentFiles == recentFiles && last->virtualFolderFiles == virtualFolderFiles
        && last->currentFile == currentFile)
        return last;
    auto index = std::make_shared<Index>();
    index->recentFiles = recentFiles;
    index->virtualFolderFiles = virtualFolderFiles;
    index->currentFile = currentFile;
    const auto list = [&index](const QString &path, QHash<QString, QStringList> *byName) {
        if (!mayNameDocument(path))
            return;
        if (!index->listed.contains(path)) {
            index->listed.insert(path, path);
            index->seen.insert(seenPath(path));
        }
        if (byName)
            (*byName)[QFileInfo(path).fileName()].append(path);
    };
    if (currentFile)
        list(*currentFile, nullptr);
    for (const QString &path : recentFiles)
        list(path, &index->recentByName);
    for (const QString &path : virtualFolderFiles)
        list(path, &index->virtualFolderByName);
    if (currentFile)
        list(*currentFile, &index->virtualFolderByName);
    last = index;
    return index;
}

KnownFiles::KnownFiles(const QStringList &recentFiles, const QStringList &virtualFolderFiles,
                       const std::optional<QString> &currentFile)
    : m_index(indexOver(recentFiles, virtualFolderFiles, currentFile))
{
}

std::optional<QString> KnownFiles::listedPathOf(const QString &path) const
{
    if (path.isEmpty() || !QDir::isAbsolutePath(path))
        return std::nullopt;
    if (const auto found = m_index->listed.constFind(QDir::cleanPath(path)); found != m_index->listed.constEnd())
        return found.value();
    const QString canonical = QFileInfo(path).canonicalFilePath();
    if (const auto found = m_index->listed.constFind(canonical); !canonical.isEmpty() && found != m_index->listed.constEnd())
        return found.value();
    return std::nullopt;
}

bool KnownFiles::listsLookalike(const QString &path) const
{
    return QDir::isAbsolutePath(path) && m_index->seen.contains(seenPath(path));
}

std::optional<QString> KnownFiles::firstDocument(const QStringList &paths)
{
    for (const QString &path : paths)
        if (namesDiagramDocument(path))
            return path;
    return std::nullopt;
}

bool KnownFiles::contains(const QString &path) const
{
    const std::optional<QString> listed = listedPathOf(path);
    return listed && namesDiagramDocument(*listed);
}

QStringList KnownFiles::recentFilesMeant(const QString &pathOrName) const
{
    return filesMeant(pathOrName, m_index->recentByName);
}

QStringList KnownFiles::virtualFolderFilesMeant(const QString &pathOrName) const
{
    return filesMeant(pathOrName, m_index->virtualFolderByName);
}

QStringList KnownFiles::filesMeant(const QString &pathOrName, const QHash<QString, QStringList> &byName) const
{
    if (pathOrName.isEmpty())
        return {};
    if (const std::optional<QString> listed = listedPathOf(pathOrName))
        return {*listed};
    if (pathOrName.contains(QLatin1Char('/')))
        return {};
    return byName.value(pathOrName);
}

std::optional<QString> KnownFiles::findInRecentFiles(const QString &pathOrName) const
{
    return firstDocument(recentFilesMeant(pathOrName));
}

std::optional<QString> KnownFiles::findInVirtualFolders(const QString &pathOrName) const
{
    return firstDocument(virtualFolderFilesMeant(pathOrName));
}
