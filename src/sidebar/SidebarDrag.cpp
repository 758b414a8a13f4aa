/*
 * Builds and reads the drag data of the sidebar's rows and sorts what a drop from outside brings.
 * A dragged row carries its text under rowMimeType: a folder's id in upper case, or a file's path
 * with, under rowFolderMimeType, the folder it stood in. folderRowItems turns that data back into
 * DropItems, reading only the private type when it is present and otherwise the file URLs, which
 * droppedDiagramFiles filters to existing diagram files. What a drop leaves out is gathered by
 * folderRowLeftOut and worded by leftOutNotice, which groups it by reason.
 */
#include "sidebar/SidebarDrag.h"

#include "documents/MSDDocument.h"
#include "platform/OutsideText.h"

#include <QFileInfo>
#include <QMimeData>
#include <QUrl>

namespace SidebarDrag {

namespace {

QMimeData *rowData(const QString &text)
{
    auto *data = new QMimeData;
    data->setData(rowMimeType, text.toUtf8());
    return data;
}

// Accepts only text that is exactly an id's own text, in any case. For example, the braced form
// has 38 characters and fails the size test, and a 36-character text that QUuid cannot read gives
// a null id. The round trip through toString rules out any other spelling QUuid would still read.
bool isRowText(const QString &text, QUuid &id)
{
    // The canonical 36-character form; a path always starts with a slash.
    if (text.size() != 36)
        return false;
    id = QUuid::fromString(text);
    return !id.isNull() && id.toString(QUuid::WithoutBraces).compare(text, Qt::CaseInsensitive) == 0;
}

} // namespace

QMimeData *folderRowData(const QUuid &id)
{
    return rowData(id.toString(QUuid::WithoutBraces).toUpper());
}

QMimeData *fileRowData(const QString &path, const std::optional<QUuid> &fromFolder)
{
    QMimeData *data = rowData(path);
    // An empty value marks the root level (a null id), which folderRowItems reads back as QUuid();
    // leaving the type out means the folder is unknown.
    if (fromFolder)
        data->setData(rowFolderMimeType, fromFolder->isNull() ? QByteArray()
                                                              : fromFolder->toString(QUuid::WithoutBraces).toUpper().toUtf8());
    return data;
}

bool hasDiagramExtension(const QString &path)
{
    return MSDDocument::canRead(path);
}

QStringList droppedDiagramFiles(const QMimeData *data)
{
    QStringList paths;
    if (!data || !data->hasUrls())
        return paths;
    for (const QUrl &url : data->urls()) {
        if (!url.isLocalFile())
            continue;
        const QFileInfo info(url.toLocalFile());
        // QFileInfo follows links, so a link to an existing diagram file is taken, under the
        // link's own path made absolute.
        if (info.exists() && info.isFile() && hasDiagramExtension(info.filePath()))
            paths.append(info.absoluteFilePath());
    }
    return paths;
}

bool carriesLocalFiles(const QMimeData *data)
{
    if (!data || data->hasFormat(rowMimeType) || !data->hasUrls())
        return false;
    for (const QUrl &url : data->urls())
        if (url.isLocalFile())
            return true;
    return false;
}

bool folderRowAccepts(const QMimeData *data)
{
    return data && (data->hasFormat(rowMimeType) || data->hasUrls());
}

QList<DropItem> folderRowItems(const QMimeData *data)
{
    QList<DropItem> items;
    if (!data)
        return items;
    if (data->hasFormat(rowMimeType)) {
        // A dragged sidebar row: only that is read.
        const QString text = QString::fromUtf8(data->data(rowMimeType));
        QUuid id;
        // Text in an id's form is a folder row, and any other non-empty text is a file path. The
        // source folder stays unknown when the second type is missing or its text is neither empty
        // nor an id.
        if (isRowText(text, id)) {
            items.append(DropItem::folder(id));
        } else if (!text.isEmpty()) {
            std::optional<QUuid> from;
            if (data->hasFormat(rowFolderMimeType)) {
                const QString folder = QString::fromUtf8(data->data(rowFolderMimeType));
                QUuid folderId;
                if (folder.isEmpty())
                    from = QUuid();
                else if (isRowText(folder, folderId))
                    from = folderId;
            }
            items.append(DropItem::file(text, from));
        }
        return items;
    }
    for (const QString &path : droppedDiagramFiles(data))
        items.append(DropItem::file(path));
    return items;
}

QStringList folderRowLeftOut(const QMimeData *data)
{
    QStringList paths;
    if (!data || data->hasFormat(rowMimeType) || !data->hasUrls())
        return paths;
    for (const QUrl &url : data->urls()) {
        if (!url.isLocalFile())
            continue;
        const QFileInfo info(url.toLocalFile());
        // A link that leads nowhere does not exist to QFileInfo, but isSymLink still sees it, so
        // it is named as left out. Existing diagram files are not named, since folderRowItems
        // takes them.
        if ((info.exists() || info.isSymLink()) && !(info.isFile() && hasDiagramExtension(info.filePath())))
            paths.append(info.absoluteFilePath());
    }
    return paths;
}

QString leftOutNames(const QStringList &paths)
{
    QStringList names;
    // For example, five paths give “a”, “b”, “c”, 2 more were, and one path gives “a” was.
    for (const QString &path : paths.mid(0, 3))
        names << QStringLiteral("“") + OutsideText::name(QFileInfo(path).fileName(), 80) + QStringLiteral("”");
    if (paths.size() > 3)
        names << QStringLiteral("%1 more").arg(paths.size() - 3);
    return names.join(QStringLiteral(", ")) + (paths.size() == 1 ? QStringLiteral(" was") : QStringLiteral(" were"));
}

QString documentEndings()
{
    QStringList endings;
    for (const QString &suffix : MSDDocument::documentSuffixes())
        endings << QStringLiteral(".") + suffix;
    return endings.join(QStringLiteral(", "));
}

QString leftOutNotice(const QStringList &paths, bool onFolderRow)
{
    // Each group of what was left out with its own reason, in the order of the drop.
    QStringList notRegular, folders, others;
    for (const QString &path : paths) {
        const QFileInfo info(path);
        // On a file row a folder gets the same reason as other files; on a folder row it gets its
        // own sentence, which points to Open Folder.
        if (info.isDir())
            (onFolderRow ? folders : others) << path;
        else if (!info.isFile())
            notRegular << path; // a pipe, a device, a socket, a link that leads nowhere
        else
            others << path;
    }
    QStringList said;
    // The sentences come in a fixed order (not regular, other files, folders), each in the
    // singular or plural form of its group.
    if (!notRegular.isEmpty())
        said << leftOutNames(notRegular)
                    + (notRegular.size() == 1 ? QStringLiteral(" left out: it is not a regular file.")
                                              : QStringLiteral(" left out: they are not regular files."));
    if (!others.isEmpty())
        said << leftOutNames(others)
                    + (onFolderRow ? QStringLiteral(" left out: a folder of the file list takes only diagram documents (")
                                         + documentEndings() + QStringLiteral(").")
                                   : QStringLiteral(" left out: only diagram documents (") + documentEndings()
                                         + QStringLiteral(") and folders go into the file list."));
    if (!folders.isEmpty())
        said << leftOutNames(folders) + QStringLiteral(" left out: a folder of the file list takes only diagram documents (")
                    + documentEndings()
                    + QStringLiteral("); drop a folder on the window or use Open Folder to bring in its documents.");
    return said.join(QLatin1Char(' '));
}

QString folderRowLeftOutNotice(const QStringList &paths)
{
    return leftOutNotice(paths, true);
}

bool fileRowAccepts(const QMimeData *data)
{
    // Only diagram documents are placed beside a file's row; anything else (a folder, another
    // kind of file) is the window's drop, which imports or names it.
    if (!data || data->hasFormat(rowMimeType) || !data->hasUrls())
        return false;
    qsizetype local = 0;
    // Non-local URLs are ignored, and every local one must be an existing diagram file. For
    // example, with two local files where one is a folder, 1 ≠ 2, so the drop goes to the window.
    for (const QUrl &url : data->urls())
        local += url.isLocalFile() ? 1 : 0;
    return local > 0 && droppedDiagramFiles(data).size() == local;
}

} // namespace SidebarDrag
