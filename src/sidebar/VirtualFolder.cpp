#include "sidebar/VirtualFolder.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace {

bool sameText(const QString &a, const QString &b)
{
    return a.normalized(QString::NormalizationForm_C) == b.normalized(QString::NormalizationForm_C);
}

QJsonObject encodeFolder(const VirtualFolder &folder);

QJsonObject encodeItem(const FileTreeItem &item)
{
    if (item.isFile())
        return QJsonObject{{QStringLiteral("file"), QJsonObject{{QStringLiteral("_0"), item.path()}}}};
    return QJsonObject{{QStringLiteral("folder"), QJsonObject{{QStringLiteral("_0"), encodeFolder(item.folderRef())}}}};
}

QJsonObject encodeFolder(const VirtualFolder &folder)
{
    QJsonArray children;
    for (const FileTreeItem &item : folder.children)
        children.append(encodeItem(item));
    return QJsonObject{{QStringLiteral("id"), uuidText(folder.id)},
                       {QStringLiteral("name"), folder.name},
                       {QStringLiteral("children"), children},
                       {QStringLiteral("isExpanded"), folder.isExpanded}};
}

struct DecodeError
{
    QString message;
};

VirtualFolder decodeFolder(const QJsonValue &value);

FileTreeItem decodeItem(const QJsonValue &value)
{
    if (!value.isObject())
        throw DecodeError{QStringLiteral("Expected an item object.")};
    const QJsonObject obj = value.toObject();
    const bool hasFolder = obj.contains(QStringLiteral("folder"));
    const bool hasFile = obj.contains(QStringLiteral("file"));
    if (hasFolder == hasFile)
        throw DecodeError{QStringLiteral("Invalid number of keys found, expected one.")};
    const QJsonValue inner = obj.value(hasFile ? QStringLiteral("file") : QStringLiteral("folder"));
    if (!inner.isObject() || !inner.toObject().contains(QStringLiteral("_0")))
        throw DecodeError{QStringLiteral("Missing payload \"_0\".")};
    const QJsonValue payload = inner.toObject().value(QStringLiteral("_0"));
    if (hasFile) {
        if (!payload.isString())
            throw DecodeError{QStringLiteral("A file path must be a string.")};
        return FileTreeItem::file(payload.toString());
    }
    return FileTreeItem::folder(decodeFolder(payload));
}

VirtualFolder decodeFolder(const QJsonValue &value)
{
    if (!value.isObject())
        throw DecodeError{QStringLiteral("Expected a folder object.")};
    const QJsonObject obj = value.toObject();
    const QJsonValue id = obj.value(QStringLiteral("id"));
    const QJsonValue name = obj.value(QStringLiteral("name"));
    const QJsonValue children = obj.value(QStringLiteral("children"));
    const QJsonValue expanded = obj.value(QStringLiteral("isExpanded"));
    if (!id.isString() || !name.isString() || !children.isArray() || !expanded.isBool())
        throw DecodeError{QStringLiteral("A folder needs id, name, children and isExpanded.")};
    const QString idText = id.toString();
    const QUuid uuid = QUuid::fromString(idText);
    if (uuid.isNull() || idText.size() != 36)
        throw DecodeError{QStringLiteral("Invalid UUID string: ") + idText};
    VirtualFolder folder;
    folder.id = uuid;
    folder.name = name.toString();
    folder.isExpanded = expanded.toBool();
    for (const QJsonValue &child : children.toArray())
        folder.children.append(decodeItem(child));
    return folder;
}

} // namespace

QString uuidText(const QUuid &id)
{
    return id.toString(QUuid::WithoutBraces).toUpper();
}

FileTreeItem FileTreeItem::folder(const VirtualFolder &folder)
{
    return FileTreeItem{std::make_shared<VirtualFolder>(folder.clone())};
}

QString FileTreeItem::id() const
{
    return isFile() ? path() : uuidText(folderRef().id);
}

bool FileTreeItem::operator==(const FileTreeItem &other) const
{
    if (isFile() != other.isFile())
        return false;
    if (isFile())
        return sameText(path(), other.path());
    return folderRef() == other.folderRef();
}

bool VirtualFolder::operator==(const VirtualFolder &other) const
{
    return id == other.id && sameText(name, other.name) && isExpanded == other.isExpanded
           && children == other.children;
}

VirtualFolder VirtualFolder::clone() const
{
    VirtualFolder copy{id, name, {}, isExpanded};
    for (const FileTreeItem &item : children)
        copy.children.append(item.isFile() ? item : FileTreeItem::folder(item.folderRef()));
    return copy;
}

QByteArray encodeVirtualFolders(const QList<VirtualFolder> &folders)
{
    QJsonArray array;
    for (const VirtualFolder &folder : folders)
        array.append(encodeFolder(folder));
    // Escape "/" as "\/" like the original stored form; readers accept both.
    QByteArray json = QJsonDocument(array).toJson(QJsonDocument::Compact);
    json.replace("/", "\\/");
    return json;
}

std::optional<QList<VirtualFolder>> decodeVirtualFolders(const QByteArray &data, QString *error)
{
    QJsonParseError parseError;
    const QJsonDocument doc = QJsonDocument::fromJson(data, &parseError);
    if (!doc.isArray()) {
        if (error)
            *error = parseError.error != QJsonParseError::NoError ? parseError.errorString()
                                                                  : QStringLiteral("Expected an array.");
        return std::nullopt;
    }
    try {
        QList<VirtualFolder> folders;
        for (const QJsonValue &value : doc.array())
            folders.append(decodeFolder(value));
        return folders;
    } catch (const DecodeError &e) {
        if (error)
            *error = e.message;
        return std::nullopt;
    }
}
