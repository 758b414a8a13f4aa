#include "webbridge/PageFileRequests.h"

#include "documents/AppOwnFolders.h"
#include "documents/ChosenFiles.h"
#include "documents/DocumentFileReader.h"
#include "platform/ConsoleLog.h"
#include "platform/NotificationCenter.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonValue>
#include <QUuid>

namespace {

QString fileNameOf(const QString &path)
{
    return QFileInfo(path).fileName();
}

} // namespace

PageFileRequests::PageFileRequests(Host &host, QString documentsFolder)
    : m_host(host), m_documentsFolder(std::move(documentsFolder))
{
}

QJsonObject PageFileRequests::success(QJsonObject more)
{
    more.insert(QStringLiteral("success"), true);
    return more;
}

QJsonObject PageFileRequests::failure(const QString &error)
{
    return {{QStringLiteral("success"), false}, {QStringLiteral("error"), error}};
}

PageFileRequests::Target PageFileRequests::named(const QString &pathOrName) const
{
    const PageFileGate gate = m_host.pageFiles();
    std::optional<PassedFile> file = gate.findInVirtualFolders(pathOrName);
    if (!file)
        file = gate.findInRecentFiles(pathOrName);
    if (!file)
        return {std::nullopt, failure(QStringLiteral("File not found: ") + pathOrName)};
    return {std::move(file), {}};
}

PageFileRequests::Target PageFileRequests::shown() const
{
    PageFileGate::Shown shown = m_host.pageFiles().shown();
    if (!shown.file)
        return {std::nullopt, failure(shown.refusal)};
    return {std::move(shown.file), {}};
}

QJsonObject PageFileRequests::currentSelectedFile() const
{
    const Target shownFile = shown();
    if (!shownFile.file)
        return shownFile.refusal;
    const QString &path = shownFile.file->path;
    return success({{QStringLiteral("data"),
                     QJsonObject{{QStringLiteral("name"), fileNameOf(path)}, {QStringLiteral("path"), path}}}});
}

QJsonObject PageFileRequests::fileContent(const PassedFile &file, bool withFileInfo, const ReadFile &read) const
{
    const QString &path = file.path;
    const QString name = fileNameOf(path);
    // Text taken in through a link to another file is not the file's: only the file is read.
    const bool heldTextsAreItsOwn = !ChosenFiles::holdsAnotherFilesText(path);
    // Stored texts belong to the full path, never to a same-named file elsewhere.
    const FileModificationTracker::StoredContents stored = FileModificationTracker::getStoredContents(path);
    const FileModificationTracker::FileModificationRef pending = m_host.lookupFileModification(path);
    QString text;
    if (!heldTextsAreItsOwn) {
        consoleLog(QStringLiteral("📂 The texts held for '") + name
                   + QStringLiteral("' were read from another file: reading it from the file system"));
        QString error;
        const std::optional<QString> fromDisk = read(file, &error);
        if (!fromDisk)
            return failure(QStringLiteral("Failed to read file: ") + error);
        text = *fromDisk;
    } else if (stored.updated) {
        consoleLog(QStringLiteral("⚡ Using cached updated content for '") + name
                   + QStringLiteral("' (includes unsaved changes, length: ") + QString::number(stored.updated->size())
                   + QStringLiteral(" chars)"));
        text = *stored.updated;
    } else if (pending && !pending->applied) {
        consoleLog(QStringLiteral("⚡ Using pending modification content for '") + name + QStringLiteral("' (length: ")
                   + QString::number(pending->after.size()) + QStringLiteral(" chars)"));
        text = pending->after;
    } else if (const std::optional<QString> own = m_host.usersOwnText(path)) {
        // The user's own unsaved text, also when it was restored from a recovery copy: the text
        // a proposal is made against.
        consoleLog(QStringLiteral("⚡ Using the unsaved text of '") + name + QStringLiteral("' (length: ")
                   + QString::number(own->size()) + QStringLiteral(" chars)"));
        text = *own;
    } else if (stored.original) {
        consoleLog(QStringLiteral("⚡ Using cached original content for '") + name + QStringLiteral("' (length: ")
                   + QString::number(stored.original->size()) + QStringLiteral(" chars)"));
        text = *stored.original;
    } else {
        consoleLog(QStringLiteral("📂 No cache found for '") + name + QStringLiteral("', reading from file system"));
        QString error;
        const std::optional<QString> fromDisk = read(file, &error);
        if (!fromDisk)
            return failure(QStringLiteral("Failed to read file: ") + error);
        text = *fromDisk;
    }
    return contentAnswer(path, text, withFileInfo);
}

QJsonObject PageFileRequests::contentAnswer(const QString &path, const QString &text, bool withFileInfo)
{
    QJsonObject content = success({{QStringLiteral("data"), text}});
    if (withFileInfo) {
        content.insert(QStringLiteral("fileName"), fileNameOf(path));
        content.insert(QStringLiteral("filePath"), path);
    }
    return content;
}

std::optional<QJsonObject> PageFileRequests::proposalRefusal(const QString &content)
{
    // No larger than a file the editor opens: a larger one would stall the window and fill the
    // stores.
    const std::optional<QString> problem = DocumentFileReader::textSizeProblem(content);
    if (!problem)
        return std::nullopt;
    consoleLog(QStringLiteral("🚫 Refused a proposed change: ") + *problem);
    return failure(QStringLiteral("The proposed text was refused: ") + *problem);
}

QString PageFileRequests::proposalTooLargeError()
{
    return QStringLiteral("The proposed text was refused: it is too large (more than %1)")
        .arg(DocumentFileReader::formatSize(DocumentFileReader::maximumBytes));
}

void PageFileRequests::createNewFile(const QJsonValue &fileName, Answer answer)
{
    const QString name = fileName.isString() && !fileName.toString().isEmpty()
                             ? fileName.toString()
                             : QStringLiteral("untitled-")
                                   + QUuid::createUuid().toString(QUuid::WithoutBraces).left(8).toUpper()
                                   + QStringLiteral(".msd");
    // Made and opened in the line of openings: a new file opened under a quit's question or a
    // Save As would take the place of the document they are about.
    Host *host = &m_host;
    m_host.whenFilesMayOpen([host, folder = m_documentsFolder, name, answer = std::move(answer)]() {
        answer(PageFileRequests(*host, folder).createNewFileNow(name));
    });
}

QJsonObject PageFileRequests::createNewFileNow(const QString &name)
{
    const QString folder = m_documentsFolder;
    // A name is one plain diagram document's name inside the documents folder, never a path.
    if (const std::optional<QString> problem = m_host.pageFiles().newFileProblem(folder, name))
        return failure(*problem);
    // The folder keeps the rule of every other road: never inside the application's own folders
    // (a documents folder that is a link there included), before and once it is there.
    const auto ownFolder = [&folder]() {
        return failure(QStringLiteral("New files are not made in the application's own folders: ") + folder);
    };
    if (!folder.isEmpty() && insideAppOwnFolders(folder))
        return ownFolder();
    if (folder.isEmpty() || !QDir().mkpath(folder))
        return failure(QStringLiteral("Could not create the documents folder: ") + folder);
    const QString path = QDir(folder).filePath(name);
    if (insideAppOwnFolders(folder) || insideAppOwnFolders(path))
        return ownFolder();
    QFile file(path);
    // Creating never replaces what is there, nor writes through a link left there.
    if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly)) {
        if (QFileInfo::exists(path) || QFileInfo(path).isSymLink())
            return failure(QStringLiteral("A file named '") + name + QStringLiteral("' already exists"));
        return failure(QStringLiteral("Could not create ") + name + QStringLiteral(": ") + file.errorString());
    }
    file.close();
    // The new file joins the sidebar at root level, then becomes current.
    m_host.addFileToSidebar(path);
    if (!m_host.openDocumentAtPath(path))
        return failure(QStringLiteral("Failed to open ") + name);
    return success({{QStringLiteral("data"), QJsonObject{{QStringLiteral("name"), name}, {QStringLiteral("path"), path}}}});
}

void PageFileRequests::openInTextEditor(const QString &path, Answer answer)
{
    Host *host = &m_host;
    m_host.whenFilesMayOpen([host, folder = m_documentsFolder, path, answer = std::move(answer)]() {
        answer(PageFileRequests(*host, folder).openInTextEditorNow(path));
    });
}

QJsonObject PageFileRequests::openInTextEditorNow(const QString &path)
{
    // The file passed when it was asked for; in its turn it passes again, as it is then.
    const Target file = named(path);
    if (!file.file)
        return file.refusal;
    // The editor shows the chosen file, the file being left keeps its unsaved text, and the
    // opening selects it in the sidebar.
    if (!m_host.openDocumentAtPath(path))
        return failure(QStringLiteral("Failed to open ") + fileNameOf(path));
    NotificationCenter::defaultCenter().post(QStringLiteral("ShowTextEditor"));
    return success();
}
