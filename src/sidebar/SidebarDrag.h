#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <QUuid>
#include <optional>

class QMimeData;

// What a drop onto a folder row delivers: a file's absolute path or a virtual folder's id. A
// file row dragged from the sidebar also says which folder it stood in (a null id: the root
// level), so the entry that moves is the dragged one even when the file stands in two folders.
struct DropItem
{
    enum class Kind { file, folder };
    Kind kind = Kind::file;
    QString path;
    QUuid folderId;
    std::optional<QUuid> fromFolder;

    static DropItem file(const QString &path, const std::optional<QUuid> &fromFolder = std::nullopt)
    {
        return DropItem{Kind::file, path, {}, fromFolder};
    }
    static DropItem folder(const QUuid &id) { return DropItem{Kind::folder, {}, id, std::nullopt}; }
    bool operator==(const DropItem &other) const = default;
};

// Drag payloads of the sidebar. A dragged row travels under a private type only, so text
// dragged from another application is never taken for a path; from outside, only file URLs of
// existing diagram files are accepted.
namespace SidebarDrag {

inline const QString rowMimeType = QStringLiteral("application/x-orvinta-sidebar-row");
// Beside a file row's path: the id's text of the folder the row stands in, empty at root level.
inline const QString rowFolderMimeType = QStringLiteral("application/x-orvinta-sidebar-row-folder");

// The drag data of a folder row (its id's text) and of a file row (its path, and the folder it
// stands in when known: a null id for the root level).
QMimeData *folderRowData(const QUuid &id);
QMimeData *fileRowData(const QString &path, const std::optional<QUuid> &fromFolder = std::nullopt);

// "txt", "msd" or "sequence", in any case.
bool hasDiagramExtension(const QString &path);
// Existing regular files with a diagram extension among the data's file URLs, in order.
QStringList droppedDiagramFiles(const QMimeData *data);
// The data holds at least one local file or folder (and is no sidebar row).
bool carriesLocalFiles(const QMimeData *data);

// Folder rows take dragged rows and file URLs; file rows only file URLs from outside.
bool folderRowAccepts(const QMimeData *data);
QList<DropItem> folderRowItems(const QMimeData *data);
// The local files and folders of a drop from outside that a folder row leaves out (all but
// existing diagram documents), in order.
QStringList folderRowLeftOut(const QMimeData *data);
// What the window says of them: each named (the first three), and why.
QString folderRowLeftOutNotice(const QStringList &paths);
// What a drop says of the paths it left out, grouped by why: not a regular file (a pipe, a
// device, a link that leads nowhere), another kind of file, and, on a folder row, a folder.
QString leftOutNotice(const QStringList &paths, bool onFolderRow);
// The files a drop leaves out, as a notice names them: the first three as their rows write
// them, then how many more, and " was" or " were".
QString leftOutNames(const QStringList &paths);
// The endings of diagram documents, as a notice lists them (".msd, .mmd, …").
QString documentEndings();
bool fileRowAccepts(const QMimeData *data);

} // namespace SidebarDrag
