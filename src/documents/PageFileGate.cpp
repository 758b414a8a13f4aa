#include "documents/PageFileGate.h"

#include "documents/ChosenFiles.h"
#include "documents/DiagramDocumentPath.h"
#include "documents/MSDDocument.h"
#include "documents/NewFileName.h"

#include <QDir>
#include <QFileInfo>

PageFileGate::PageFileGate(const QStringList &recentFiles, const QStringList &virtualFolderFiles,
                           const std::optional<QString> &currentFile)
    : m_current(currentFile), m_known(recentFiles, virtualFolderFiles, currentFile)
{
}

std::optional<PassedFile> PageFileGate::pass(const QString &path) const
{
    // The file is taken first and must still be the same once every rule has looked: a link
    // re-pointed meanwhile passes nothing.
    const std::optional<FileIdentity> before = FileIdentity::of(path);
    if (!before || !pageMayReach(path) || !m_known.lists(path) || !ChosenFiles::isChosen(path, *before))
        return std::nullopt;
    if (FileIdentity::of(path) != before)
        return std::nullopt;
    return PassedFile{path, *before};
}

PageFileGate::Shown PageFileGate::shown() const
{
    if (!m_current)
        return {std::nullopt, QStringLiteral("No file currently selected"), true};
    // The editor's text of a file it took in through a link to another file is no page's to
    // read, nor to save into the file chosen.
    if (std::optional<PassedFile> file = pass(*m_current); file && !ChosenFiles::holdsAnotherFilesText(file->path))
        return {std::move(file), {}, false};
    return {std::nullopt, closedShownFile(), false};
}

std::optional<PassedFile> PageFileGate::firstPassing(const QStringList &paths) const
{
    for (const QString &path : paths)
        if (std::optional<PassedFile> file = pass(path))
            return file;
    return std::nullopt;
}

std::optional<PassedFile> PageFileGate::findInRecentFiles(const QString &pathOrName) const
{
    return firstPassing(m_known.recentFilesMeant(pathOrName));
}

std::optional<PassedFile> PageFileGate::findInVirtualFolders(const QString &pathOrName) const
{
    return firstPassing(m_known.virtualFolderFilesMeant(pathOrName));
}

QStringList PageFileGate::reachable(const QStringList &paths) const
{
    QStringList kept;
    for (const QString &path : paths)
        if (pass(path))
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
    const QString path = QDir(folder).filePath(name);
    if (m_known.contains(path))
        return QStringLiteral("A file named '") + name + QStringLiteral("' is already in the application's lists");
    // Nor a name that looks like one of them there: two rows the user cannot tell apart.
    if (m_known.listsLookalike(path))
        return QStringLiteral("A file whose name looks like '") + name
               + QStringLiteral("' is already in the application's lists in that folder");
    return std::nullopt;
}

QString PageFileGate::closedShownFile()
{
    return QStringLiteral("No diagram document is shown");
}
