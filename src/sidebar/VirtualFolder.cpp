/*
 * Stores the virtual folder tree as JSON and compares its names and file paths. Encoding writes
 * the text by hand, with folder keys in a fixed order and each item wrapped as {"file":{"_0":…}}
 * or {"folder":{"_0":…}}. Decoding parses with QJsonDocument and walks decodeFolder and
 * decodeItem, which call each other and throw DecodeError on the first malformed value; that error
 * is caught once, in decodeVirtualFolders. FileTreeItem holds either a path or an owned
 * VirtualFolder. Items compare with samePath, which can ask the file system, and names compare
 * with sameText.
 */
#include "sidebar/VirtualFolder.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <cctype>
#include <cstdio>
#include <sys/stat.h>

namespace {

void writeString(QByteArray &out, const QString &text)
{
    out.append('"');
    const QByteArray utf8 = text.toUtf8();
    // Works on UTF-8 bytes. Every byte of a multibyte sequence is at least 0x80, so it falls to
    // the default case and is copied unchanged; only ASCII quotes, backslashes, slashes and
    // control characters are escaped.
    for (const char c : utf8) {
        const auto u = static_cast<unsigned char>(c);
        switch (c) {
        case '"': out.append("\\\""); break;
        case '\\': out.append("\\\\"); break;
        case '/': out.append("\\/"); break;
        case '\b': out.append("\\b"); break;
        case '\f': out.append("\\f"); break;
        case '\n': out.append("\\n"); break;
        case '\r': out.append("\\r"); break;
        case '\t': out.append("\\t"); break;
        default:
            if (u < 0x20) {
                char escaped[8];
                std::snprintf(escaped, sizeof escaped, "\\u%04x", u);
                out.append(escaped);
            } else {
                out.append(c);
            }
        }
    }
    out.append('"');
}

// writeFolder and writeItem call each other, one level for each nested folder.
void writeFolder(QByteArray &out, const VirtualFolder &folder);

void writeItem(QByteArray &out, const FileTreeItem &item)
{
    if (item.isFile()) {
        out.append("{\"file\":{\"_0\":");
        writeString(out, item.path());
    } else {
        out.append("{\"folder\":{\"_0\":");
        writeFolder(out, item.folderRef());
    }
    out.append("}}");
}

void writeFolder(QByteArray &out, const VirtualFolder &folder)
{
    out.append("{\"id\":");
    writeString(out, uuidText(folder.id));
    out.append(",\"name\":");
    writeString(out, folder.name);
    out.append(",\"children\":[");
    bool first = true;
    for (const FileTreeItem &item : folder.children) {
        if (!first)
            out.append(',');
        first = false;
        writeItem(out, item);
    }
    out.append("],\"isExpanded\":");
    out.append(folder.isExpanded ? "true" : "false");
    out.append('}');
}

struct DecodeError
{
    QString message;
};

VirtualFolder decodeFolder(const QJsonValue &value);

// 8-4-4-4-12 hexadecimal digits of either case, joined by hyphens.
bool isUuidText(const QString &text)
{
    if (text.size() != 36)
        return false;
    for (int i = 0; i < 36; ++i) {
        const QChar c = text.at(i);
        if (i == 8 || i == 13 || i == 18 || i == 23) {
            if (c != QLatin1Char('-'))
                return false;
        } else if (!std::isxdigit(c.unicode() < 128 ? c.toLatin1() : 'g')) {
            return false;
        }
    }
    return true;
}

FileTreeItem decodeItem(const QJsonValue &value)
{
    if (!value.isObject())
        throw DecodeError{QStringLiteral("Expected an item object.")};
    const QJsonObject obj = value.toObject();
    const bool hasFolder = obj.contains(QStringLiteral("folder"));
    const bool hasFile = obj.contains(QStringLiteral("file"));
    // Both keys or neither is an error; other keys beside one of them are ignored.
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
    // All four keys must be present with these JSON types; other keys are ignored.
    if (!id.isString() || !name.isString() || !children.isArray() || !expanded.isBool())
        throw DecodeError{QStringLiteral("A folder needs id, name, children and isExpanded.")};
    const QString idText = id.toString();
    // Checked here because QUuid::fromString alone would also read the braced form, and would give
    // a null id for bad text instead of failing.
    if (!isUuidText(idText))
        throw DecodeError{QStringLiteral("Invalid UUID string: ") + idText};
    VirtualFolder folder;
    folder.id = QUuid::fromString(idText);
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

bool sameText(const QString &a, const QString &b)
{
    if (a == b)
        return true;
    // Two different texts of plain ASCII are never equivalent; only others need normalising.
    auto ascii = [](const QString &t) {
        for (const QChar c : t)
            if (c.unicode() >= 0x80)
                return false;
        return true;
    };
    if (ascii(a) && ascii(b))
        return false;
    // For example, é as one code point and é as e plus a combining accent are equal after
    // decomposition; case still counts.
    return a.normalized(QString::NormalizationForm_D) == b.normalized(QString::NormalizationForm_D);
}

bool samePath(const QString &a, const QString &b)
{
    if (a == b)
        return true;
    // Only spellings that differ in composition or case can be one file to a file system that
    // normalises names or ignores case; anything else names another file.
    const auto folded = [](const QString &path) {
        return path.normalized(QString::NormalizationForm_D).toCaseFolded();
    };
    // Plain ASCII needs no normalising, and folds as it compares without case: a tree of
    // thousands of files compares its paths without making folded copies of them.
    const auto ascii = [](const QString &t) {
        for (const QChar c : t)
            if (c.unicode() >= 0x80)
                return false;
        return true;
    };
    // The text test lets through only spellings that could name one file, and lstat then decides.
    // Both paths must exist, and lstat does not follow a final link, so a link and its target
    // differ. For example, /Docs/a.msd and /docs/a.msd are equal on a case-insensitive volume (one
    // inode) and differ where they are two files.
    if (ascii(a) && ascii(b)) {
        if (a.compare(b, Qt::CaseInsensitive) != 0)
            return false;
    } else if (folded(a) != folded(b)) {
        return false;
    }
    struct stat first {};
    struct stat second {};
    return ::lstat(QFile::encodeName(a).constData(), &first) == 0
           && ::lstat(QFile::encodeName(b).constData(), &second) == 0 && first.st_dev == second.st_dev
           && first.st_ino == second.st_ino;
}

QString samePathKey(const QString &path)
{
    // Any two paths that pass samePath's text test get equal keys. ASCII is lowered, which matches
    // case folding for it, and any other text is decomposed and folded the same way. Equal keys do
    // not mean the same file.
    for (const QChar c : path)
        if (c.unicode() >= 0x80)
            return path.normalized(QString::NormalizationForm_D).toCaseFolded();
    return path.toLower();
}

FileTreeItem FileTreeItem::file(const QString &path)
{
    FileTreeItem item;
    item.m_path = path;
    return item;
}

FileTreeItem FileTreeItem::folder(const VirtualFolder &folder)
{
    FileTreeItem item;
    item.m_folder = std::make_unique<VirtualFolder>(folder);
    return item;
}

// The copy is deep: it owns its own VirtualFolder, so changing it leaves the original's children
// untouched.
FileTreeItem::FileTreeItem(const FileTreeItem &other)
    : m_path(other.m_path), m_folder(other.m_folder ? std::make_unique<VirtualFolder>(*other.m_folder) : nullptr)
{
}

FileTreeItem::FileTreeItem(FileTreeItem &&other) noexcept = default;

FileTreeItem &FileTreeItem::operator=(const FileTreeItem &other)
{
    if (this != &other) {
        // Copies first, then moves in, so a throwing copy leaves *this unchanged.
        FileTreeItem copy(other);
        *this = std::move(copy);
    }
    return *this;
}

FileTreeItem &FileTreeItem::operator=(FileTreeItem &&other) noexcept = default;
FileTreeItem::~FileTreeItem() = default;

QString FileTreeItem::id() const
{
    // For a folder item the id is its uuid's upper-case text, as it is written in JSON.
    return isFile() ? m_path : uuidText(m_folder->id);
}

bool FileTreeItem::operator==(const FileTreeItem &other) const
{
    if (isFile() != other.isFile())
        return false;
    if (isFile())
        return samePath(m_path, other.m_path);
    return *m_folder == *other.m_folder;
}

bool VirtualFolder::operator==(const VirtualFolder &other) const
{
    // children compares item by item and in order, so moving a child makes two folders differ.
    return id == other.id && isExpanded == other.isExpanded && sameText(name, other.name)
           && children == other.children;
}

QByteArray encodeVirtualFolders(const QList<VirtualFolder> &folders)
{
    QByteArray out;
    out.append('[');
    bool first = true;
    for (const VirtualFolder &folder : folders) {
        if (!first)
            out.append(',');
        first = false;
        writeFolder(out, folder);
    }
    out.append(']');
    return out;
}

std::optional<QList<VirtualFolder>> decodeVirtualFolders(const QByteArray &data, QString *error)
{
    QJsonParseError parseError;
    const QJsonDocument doc = QJsonDocument::fromJson(data, &parseError);
    // Any parse failure, or a top level that is not an array, ends here, with the parser's message
    // when it has one.
    if (!doc.isArray()) {
        if (error)
            *error = parseError.error != QJsonParseError::NoError ? parseError.errorString()
                                                                  : QStringLiteral("Expected an array.");
        return std::nullopt;
    }
    // All or nothing: the first malformed folder or item anywhere in the tree throws, and no
    // partial list is returned. `error` may be null.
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
