#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QUuid>
#include <memory>
#include <optional>
#include <variant>

struct VirtualFolder;

// One node of the virtual folder tree: a nested folder or a file's absolute path.
struct FileTreeItem
{
    std::variant<std::shared_ptr<VirtualFolder>, QString> value;

    static FileTreeItem file(const QString &path) { return FileTreeItem{path}; }
    static FileTreeItem folder(const VirtualFolder &folder);

    bool isFile() const { return std::holds_alternative<QString>(value); }
    bool isFolder() const { return !isFile(); }
    QString path() const { return isFile() ? std::get<QString>(value) : QString(); }
    VirtualFolder &folderRef() const { return *std::get<std::shared_ptr<VirtualFolder>>(value); }
    // The folder's UUID text for folders, the path for files.
    QString id() const;

    bool operator==(const FileTreeItem &other) const;
};

// A user-defined folder; a top-level folder with an empty name holds the root files.
struct VirtualFolder
{
    QUuid id;
    QString name;
    QList<FileTreeItem> children;
    bool isExpanded = true;

    bool operator==(const VirtualFolder &other) const;
    // Deep copy (children of nested folders are shared pointers).
    VirtualFolder clone() const;
};

// The stored form under "com.orvinta.virtualFolders": compact UTF-8 JSON.
QByteArray encodeVirtualFolders(const QList<VirtualFolder> &folders);
// All or nothing: any error anywhere yields nullopt and `error` describes it.
std::optional<QList<VirtualFolder>> decodeVirtualFolders(const QByteArray &data, QString *error = nullptr);
QString uuidText(const QUuid &id);
