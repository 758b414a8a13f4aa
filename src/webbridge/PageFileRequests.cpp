#include "webbridge/PageFileRequests.h"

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
    std::optional<QString> path = gate.findInVirtualFolders(pathOrName);
    if (!path)
        path = gate.findInRecentFiles(pathOrName);
    if (!path)
        return {std::nullopt, failure(QStringLiteral("File not found: ") + pathOrName)};
    return {path, {}};
}

PageFileRequests::Target PageFileRequests::shown() const
{
    const PageFileGate gate = m_host.pageFiles();
    if (const std::optional<QString> refusal = gate.shownFileRefusal())
        return {std::nullopt, failure(*refusal)};
    return {gate.shownFile(), {}};
}

QJsonObject PageFileRequests::currentSelectedFile() const
{
    const Target file = shown();
    if (!file.path)
        return file.refusal;
    return success({{QStringLiteral("data"),
                     QJsonObject{{QStringLiteral("name"), fileNameOf(*file.path)}, {QStringLiteral("path"), *file.path}}}});
}

QJsonObject PageFileRequests::fileContent(const QString &path, bool withFileInfo, const ReadFile &read) const
{
    const QString name = fileNameOf(path);
    // Stored texts belong to the full path, never to a same-named file elsewhere.
    const FileModificationTracker::StoredContents stored = FileModificationTracker::getStoredContents(path);
    const FileModificationTracker::FileModificationRef pending = m_host.lookupFileModification(path);
    QString text;
    if (stored.updated) {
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
        const std::optional<QString> fromDisk = read(path, &error);
        if (!fromDisk)
            return failure(QStringLiteral("Failed to read file: ") + error);
        text = *fromDisk;
    }
    QJsonObject content = success({{QStringLiteral("data"), text}});
    if (withFileInfo) {
        content.insert(QStringLiteral("fileName"), name);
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

QJsonObject PageFileRequests::createNewFile(const QJsonValue &fileName)
{
    const QString name = fileName.isString() && !fileName.toString().isEmpty()
                             ? fileName.toString()
                             : QStringLiteral("untitled-")
                                   + QUuid::createUuid().toString(QUuid::WithoutBraces).left(8).toUpper()
                                   + QStringLiteral(".msd");
    const QString folder = m_documentsFolder;
    // A name is one plain diagram document's name inside the documents folder, never a path.
    if (const std::optional<QString> problem = m_host.pageFiles().newFileProblem(folder, name))
        return failure(*problem);
    if (folder.isEmpty() || !QDir().mkpath(folder))
        return failure(QStringLiteral("Could not create the documents folder: ") + folder);
    const QString path = QDir(folder).filePath(name);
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

QJsonObject PageFileRequests::openInTextEditor(const QString &path)
{
    // The editor shows the chosen file, the file being left keeps its unsaved text, and the
    // opening selects it in the sidebar.
    if (!m_host.openDocumentAtPath(path))
        return failure(QStringLiteral("Failed to open ") + fileNameOf(path));
    NotificationCenter::defaultCenter().post(QStringLiteral("ShowTextEditor"));
    return success();
}
