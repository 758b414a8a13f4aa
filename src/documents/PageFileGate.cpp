#include "documents/PageFileGate.h"

#include "documents/DiagramDocumentPath.h"
#include "documents/MSDDocument.h"
#include "documents/NewFileName.h"

#include <QDir>
#include <QFileInfo>

namespace {

QStringList reachableOnly(QStringList paths)
{
    paths.removeIf([](const QString &path) { return !pageMayReach(path); });
    return paths;
}

} // namespace

PageFileGate::PageFileGate(const QStringList &recentFiles, const QStringList &virtualFolderFiles,
                           const std::optional<QString> &currentFile)
    : m_recentFiles(recentFiles),
      m_virtualFolderFiles(virtualFolderFiles),
      m_current(currentFile),
      m_known(reachableOnly(recentFiles), reachableOnly(virtualFolderFiles),
              currentFile && pageMayReach(*currentFile) ? currentFile : std::nullopt)
{
}

bool PageFileGate::mayReach(const QString &path) const
{
    return pageMayReach(path) && m_known.contains(path);
}

std::optional<QString> PageFileGate::shownFile() const
{
    return m_current && mayReach(*m_current) ? m_current : std::nullopt;
}

std::optional<QString> PageFileGate::shownFileRefusal() const
{
    if (!m_current)
        return QStringLiteral("No file currently selected");
    if (!shownFile())
        return closedShownFile();
    return std::nullopt;
}

std::optional<QString> PageFileGate::findInRecentFiles(const QString &pathOrName) const
{
    const std::optional<QString> found = m_known.findInRecentFiles(pathOrName);
    return found && mayReach(*found) ? found : std::nullopt;
}

std::optional<QString> PageFileGate::findInVirtualFolders(const QString &pathOrName) const
{
    const std::optional<QString> found = m_known.findInVirtualFolders(pathOrName);
    return found && mayReach(*found) ? found : std::nullopt;
}

QStringList PageFileGate::reachable(const QStringList &paths) const
{
    QStringList kept;
    for (const QString &path : paths)
        if (mayReach(path))
            kept << path;
    return kept;
}

std::optional<QString> PageFileGate::newFileProblem(const QString &folder, const QString &name) const
{
    const auto invalid = [](const QString &why) { return QStringLiteral("Invalid file name: ") + why; };
    if (const std::optional<QString> problem = newFileNameProblem(name))
        return invalid(*problem);
    if (!MSDDocument::canRead(name))
        return invalid(QStringLiteral("a new file must have a diagram document's ending (.msd, .sequence, .txt, .text, "
                                      ".puml, .plantuml, .pu, .iuml, .wsd, .mmd or .mermaid)"));
    const QString base = QFileInfo(name).completeBaseName();
    if (base.trimmed().isEmpty() || name.front().isSpace() || base.back().isSpace())
        return invalid(QStringLiteral("a name cannot be blank, nor begin or end with a blank"));
    // Every diagram document the lists name, there or not.
    if (KnownFiles(m_recentFiles, m_virtualFolderFiles, m_current).contains(QDir(folder).filePath(name)))
        return QStringLiteral("A file named '") + name + QStringLiteral("' is already in the application's lists");
    return std::nullopt;
}

QString PageFileGate::closedShownFile()
{
    return QStringLiteral("No diagram document is shown");
}
