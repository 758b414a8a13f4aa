#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QUuid>
#include <memory>
#include <optional>

struct VirtualFolder;

// One node of the virtual folder tree: a nested folder or a file's absolute path. A plain value:
// copying an item copies the folder's whole subtree.
class FileTreeItem
{
public:
    static FileTreeItem file(const QString &path);
    static FileTreeItem folder(const VirtualFolder &folder);

    FileTreeItem(const FileTreeItem &other);
    FileTreeItem(FileTreeItem &&other) noexcept;
    FileTreeItem &operator=(const FileTreeItem &other);
    FileTreeItem &operator=(FileTreeItem &&other) noexcept;
    ~FileTreeItem();

    bool isFile() const { return !m_folder; }
    bool isFolder() const { return bool(m_folder); }
    // The path of a file item; empty for a folder.
    const QString &path() const { return m_path; }
    VirtualFolder &folderRef() { return *m_folder; }
    const VirtualFolder &folderRef() const { return *m_folder; }
    // The folder's UUID text for folders, the path for files.
    QString id() const;

    // Same case and equal payloads: folders as folders compare, files when they name the same
    // file (samePath).
    bool operator==(const FileTreeItem &other) const;

private:
    FileTreeItem() = default;
    QString m_path;
    std::unique_ptr<VirtualFolder> m_folder;
};

// A user-defined folder; a top-level folder with an empty name holds the root files.
struct VirtualFolder
{
    QUuid id;
    QString name;
    QList<FileTreeItem> children;
    bool isExpanded = true;

    bool operator==(const VirtualFolder &other) const;
};

// The stored form under "com.orvinta.virtualFolders": compact UTF-8 JSON, members of a folder in
// the order id, name, children, isExpanded; "/" written as "\/".
QByteArray encodeVirtualFolders(const QList<VirtualFolder> &folders);
// All or nothing: any error anywhere yields nullopt and `error` describes it.
std::optional<QList<VirtualFolder>> decodeVirtualFolders(const QByteArray &data, QString *error = nullptr);
// Canonical text of an id: 36 characters, upper-case hexadecimal digits.
QString uuidText(const QUuid &id);
// Text equality by canonical equivalence (a precomposed and a decomposed letter are equal); for
// names, never for paths.
bool sameText(const QString &a, const QString &b);
// Two paths name the same file: the same text, or two spellings (letters composed or decomposed,
// capitals or not) that the file system takes for one existing file. Where it keeps them apart,
// as Linux file systems do, they are two files.
bool samePath(const QString &a, const QString &b);
// A key two paths share whenever samePath may hold for them (their spelling folded): paths with
// different keys are never one file.
QString samePathKey(const QString &path);
