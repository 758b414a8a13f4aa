#include "documents/KnownFiles.h"

#include "documents/DiagramDocumentPath.h"

#include <QDir>
#include <QFileInfo>

KnownFiles::KnownFiles(const QStringList &recentFiles, const QStringList &virtualFolderFiles,
                       const std::optional<QString> &currentFile)
    : m_recentFiles(recentFiles), m_virtualFolderFiles(virtualFolderFiles)
{
    m_recentFiles.removeIf([](const QString &path) { return !namesDiagramDocument(path); });
    m_virtualFolderFiles.removeIf([](const QString &path) { return !namesDiagramDocument(path); });
    QStringList all = m_recentFiles + m_virtualFolderFiles;
    if (currentFile && namesDiagramDocument(*currentFile)) {
        m_currentFile = currentFile;
        all.prepend(*currentFile);
    }
    for (const QString &path : all) {
        const QString k = key(path);
        if (!k.isEmpty() && !m_known.contains(k))
            m_known.insert(k, path);
    }
}

QString KnownFiles::key(const QString &path)
{
    if (path.isEmpty() || !QDir::isAbsolutePath(path))
        return {};
    const QString canonical = QFileInfo(path).canonicalFilePath();
    return canonical.isEmpty() ? QDir::cleanPath(path) : canonical;
}

bool KnownFiles::contains(const QString &path) const
{
    const QString k = key(path);
    return !k.isEmpty() && m_known.contains(k);
}

std::optional<QString> KnownFiles::find(const QString &pathOrName, const QStringList &byName) const
{
    if (pathOrName.isEmpty())
        return std::nullopt;
    if (const QString k = key(pathOrName); !k.isEmpty() && m_known.contains(k))
        return m_known.value(k);
    if (pathOrName.contains(QLatin1Char('/')))
        return std::nullopt;
    for (const QString &path : byName)
        if (QFileInfo(path).fileName() == pathOrName)
            return path;
    return std::nullopt;
}

std::optional<QString> KnownFiles::findInRecentFiles(const QString &pathOrName) const
{
    return find(pathOrName, m_recentFiles);
}

std::optional<QString> KnownFiles::findInVirtualFolders(const QString &pathOrName) const
{
    return find(pathOrName, m_currentFile ? m_virtualFolderFiles + QStringList{*m_currentFile} : m_virtualFolderFiles);
}
