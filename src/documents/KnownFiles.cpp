#include "documents/KnownFiles.h"

#include <QDir>
#include <QFileInfo>

namespace {
QString normalised(const QString &path)
{
    return QFileInfo(path).isAbsolute() ? QDir::cleanPath(path) : QString();
}
} // namespace

KnownFiles::KnownFiles(const QStringList &folderTreeFiles, const QStringList &recentFiles,
                       const std::optional<QString> &currentFile)
    : m_treeFiles(folderTreeFiles)
{
    QStringList all = folderTreeFiles + recentFiles;
    if (currentFile)
        all << *currentFile;
    for (const QString &path : all) {
        const QString clean = normalised(path);
        if (!clean.isEmpty() && !m_known.contains(clean))
            m_known << clean;
    }
}

bool KnownFiles::contains(const QString &path) const
{
    const QString clean = normalised(path);
    return !clean.isEmpty() && m_known.contains(clean);
}

std::optional<QString> KnownFiles::resolve(const QString &pathOrName) const
{
    if (pathOrName.isEmpty())
        return std::nullopt;
    if (contains(pathOrName) && QFileInfo::exists(pathOrName))
        return QDir::cleanPath(pathOrName);
    if (!isPlainFileName(pathOrName))
        return std::nullopt;
    for (const QString &path : m_treeFiles)
        if (QFileInfo(path).fileName() == pathOrName)
            return path;
    return std::nullopt;
}

bool KnownFiles::isPlainFileName(const QString &name)
{
    return !name.isEmpty() && name != QLatin1String(".") && name != QLatin1String("..")
           && !name.contains(QLatin1Char('/')) && !name.contains(QLatin1Char('\\')) && !name.contains(QChar(0));
}
