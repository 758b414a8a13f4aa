#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <QUuid>

class QMimeData;

// What a drop onto a folder row delivers: a file's absolute path or a virtual folder's id.
struct DropItem
{
    enum class Kind { file, folder };
    Kind kind = Kind::file;
    QString path;
    QUuid folderId;

    static DropItem file(const QString &path) { return DropItem{Kind::file, path, {}}; }
    static DropItem folder(const QUuid &id) { return DropItem{Kind::folder, {}, id}; }
    bool operator==(const DropItem &other) const = default;
};

// Drag payloads of the sidebar. A dragged row travels under a private type only, so text
// dragged from another application is never taken for a path; from outside, only file URLs of
// existing diagram files are accepted.
namespace SidebarDrag {

inline const QString rowMimeType = QStringLiteral("application/x-orvinta-sidebar-row");

// The drag data of a folder row (its id's text) and of a file row (its path).
QMimeData *folderRowData(const QUuid &id);
QMimeData *fileRowData(const QString &path);

// "txt", "msd" or "sequence", in any case.
bool hasDiagramExtension(const QString &path);
// Existing regular files with a diagram extension among the data's file URLs, in order.
QStringList droppedDiagramFiles(const QMimeData *data);

// Folder rows take dragged rows and file URLs; file rows only file URLs from outside.
bool folderRowAccepts(const QMimeData *data);
QList<DropItem> folderRowItems(const QMimeData *data);
bool fileRowAccepts(const QMimeData *data);

} // namespace SidebarDrag
