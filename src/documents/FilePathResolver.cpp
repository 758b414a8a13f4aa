#include "documents/FilePathResolver.h"

#include "documents/DiagramDocumentPath.h"
#include "platform/AtomicFile.h"
#include "platform/ConsoleLog.h"
#include "platform/Preferences.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <cerrno>
#include <sys/stat.h>

// ---------------------------------------------------------------------------------------------
// Bookmark

std::optional<Bookmark> Bookmark::create(const QString &path, QString *error)
{
    // The place the path leads to, every link resolved, and the identity of what is at that
    // place (not following it again): both name one file, even when a link is re-pointed while
    // they are taken.
    const QString leadsTo = path.isEmpty() ? QString() : QFileInfo(path).canonicalFilePath();
    struct stat info{};
    if (leadsTo.isEmpty() || ::lstat(QFile::encodeName(leadsTo).constData(), &info) != 0 || S_ISLNK(info.st_mode)) {
        if (error)
            *error = QStringLiteral("The file “%1” couldn’t be opened because there is no such file.")
                         .arg(QFileInfo(path).fileName());
        return std::nullopt;
    }
    return Bookmark{QDir::cleanPath(path), quint64(info.st_dev), quint64(info.st_ino), leadsTo};
}

Bookmark Bookmark::ofWritten(const QString &path, const WrittenFile &written)
{
    return Bookmark{QDir::cleanPath(path), written.identity.device, written.identity.inode, written.path};
}

std::optional<Bookmark> Bookmark::fromData(const QByteArray &data)
{
    const QJsonObject object = QJsonDocument::fromJson(data).object();
    const QString path = object.value(QStringLiteral("path")).toString();
    if (path.isEmpty())
        return std::nullopt;
    return Bookmark{path, object.value(QStringLiteral("device")).toString().toULongLong(),
                    object.value(QStringLiteral("inode")).toString().toULongLong(),
                    object.value(QStringLiteral("leadsTo")).toString()};
}

QByteArray Bookmark::toData() const
{
    QJsonObject object{{QStringLiteral("path"), path},
                       {QStringLiteral("device"), QString::number(device)},
                       {QStringLiteral("inode"), QString::number(inode)}};
    if (!leadsTo.isEmpty())
        object.insert(QStringLiteral("leadsTo"), leadsTo);
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

std::optional<Bookmark::Resolution> Bookmark::resolve(QString *) const
{
    const std::optional<Bookmark> now = create(path);
    const bool stale = !now || now->device != device || now->inode != inode;
    return Resolution{path, stale};
}

bool Bookmark::standsFor(const QString &key) const
{
    if (key.isEmpty())
        return false;
    if (path == QDir::cleanPath(key))
        return true;
    // Followed elsewhere only to the file it recorded, still the same one, and only when that is
    // a diagram document: never to whatever another program wrote into the store.
    const std::optional<Bookmark> there = create(path);
    if (!there || there->device != device || there->inode != inode)
        return false;
    if (!namesDiagramDocument(path) || !QFileInfo(path).isFile())
        return false;
    // The file the window names is gone from `key` (moved) or is that very file.
    struct stat info{};
    if (::lstat(QFile::encodeName(key).constData(), &info) != 0)
        return errno == ENOENT;
    return ::stat(QFile::encodeName(key).constData(), &info) == 0 && quint64(info.st_dev) == device
           && quint64(info.st_ino) == inode;
}

bool Bookmark::stillLeadsToChosenFile(const FileIdentity &identity) const
{
    // Only the regular file at the place counts (the very file recorded, or one saved anew
    // there): elsewhere the recorded device and inode may be another file's, one made after the
    // chosen file was deleted (a write through the link another program put in its place).
    const QString place = leadsTo.isEmpty() ? path : leadsTo;
    struct stat there{};
    return ::lstat(QFile::encodeName(place).constData(), &there) == 0 && S_ISREG(there.st_mode)
           && FileIdentity::of(there) == identity;
}

bool Bookmark::holdsFile(const QString &path, const FileIdentity &identity) const
{
    const QString place = leadsTo.isEmpty() ? QDir::cleanPath(this->path) : leadsTo;
    const QString resolved = QFileInfo(path).canonicalFilePath();
    const QString inside = place.endsWith(QLatin1Char('/')) ? place : place + QLatin1Char('/');
    if (resolved.isEmpty() || !resolved.startsWith(inside))
        return false;
    // The file found there is the one the gate took: a link re-pointed in between holds nothing.
    struct stat there{};
    return ::lstat(QFile::encodeName(resolved).constData(), &there) == 0 && S_ISREG(there.st_mode)
           && FileIdentity::of(there) == identity;
}

// ---------------------------------------------------------------------------------------------
// FilePathResolver

FilePathResolver::FilePathResolver()
{
    consoleLog(QStringLiteral("🛠️ FilePathResolver initialized"));
}

FilePathResolver &FilePathResolver::shared()
{
    static FilePathResolver resolver;
    return resolver;
}

FilePathResolver::Batch::Batch()
{
    ++shared().m_batches;
}

FilePathResolver::Batch::~Batch()
{
    FilePathResolver &resolver = shared();
    if (--resolver.m_batches == 0 && resolver.m_unwritten) {
        resolver.m_unwritten = false;
        writeStoredBookmarks(resolver.m_fileBookmarks);
    }
}

void FilePathResolver::persist()
{
    if (m_batches > 0) {
        m_unwritten = true;
        return;
    }
    m_unwritten = false;
    writeStoredBookmarks(m_fileBookmarks);
}

void FilePathResolver::writeStoredBookmarks(const QMap<QString, QByteArray> &bookmarks)
{
    QVariantMap stored;
    for (auto it = bookmarks.begin(); it != bookmarks.end(); ++it)
        stored.insert(it.key(), QString::fromLatin1(it.value().toBase64()));
    Preferences::standard().setValue(preferenceKey, stored);
}

std::optional<QMap<QString, QByteArray>> FilePathResolver::readStoredBookmarks()
{
    const QVariant value = Preferences::standard().value(preferenceKey);
    if (value.typeId() != QMetaType::QVariantMap)
        return std::nullopt;
    QMap<QString, QByteArray> result;
    const QVariantMap stored = value.toMap();
    for (auto it = stored.begin(); it != stored.end(); ++it) {
        // Bookmark data is kept as base64 text.
        if (it.value().typeId() != QMetaType::QString)
            return std::nullopt;
        result.insert(it.key(), QByteArray::fromBase64(it.value().toString().toLatin1()));
    }
    return result;
}

QMap<QString, QByteArray> FilePathResolver::storedBookmarks()
{
    return readStoredBookmarks().value_or(QMap<QString, QByteArray>());
}

bool FilePathResolver::isStale(const QString &path) const
{
    const std::optional<Bookmark> bookmark = Bookmark::fromData(m_fileBookmarks.value(path));
    return !bookmark || bookmark->resolve()->stale;
}

void FilePathResolver::saveBookmark(const QString &fileUrlPath, const QString &path)
{
    const bool started = startAccessing(fileUrlPath);
    QString error;
    const std::optional<Bookmark> bookmark = Bookmark::create(fileUrlPath, &error);
    if (!bookmark) {
        consoleLog(QStringLiteral("❌ Failed to create bookmark for ") + path + QStringLiteral(": ") + error);
        if (started)
            stopAccessing(fileUrlPath);
        return;
    }
    keepBookmark(path, *bookmark);
    if (started)
        stopAccessing(fileUrlPath);
}

void FilePathResolver::keepBookmark(const QString &path, const Bookmark &bookmark)
{
    m_fileBookmarks.insert(path, bookmark.toData());
    persist();
    consoleLog(QStringLiteral("✅ Saved and persisted bookmark for: ") + path);
}

std::optional<QString> FilePathResolver::resolveBookmarkData(const QByteArray &data, const QString &path)
{
    const std::optional<Bookmark> bookmark = Bookmark::fromData(data);
    if (!bookmark) {
        consoleLog(QStringLiteral("❌ Failed to resolve bookmark for ") + path
                   + QStringLiteral(": The bookmark data isn’t in the correct format."));
        return std::nullopt;
    }
    if (!bookmark->standsFor(path)) {
        dropBookmark(path, data, bookmark->path);
        return std::nullopt;
    }
    const std::optional<Bookmark::Resolution> resolved = bookmark->resolve();
    if (resolved->stale) {
        consoleLog(QStringLiteral("⚠️ Bookmark is stale for: ") + path + QStringLiteral(", attempting to recreate..."));
        // Something new at the same place (a file replaced by an atomic save): remember it. The
        // whole map is written, as always. A path another program turned into a link elsewhere
        // is not renewed: the bookmark keeps the file the user chose, and pages reach no other.
        if (m_fileBookmarks.value(path) == data) {
            const std::optional<Bookmark> fresh = Bookmark::create(bookmark->path);
            if (fresh && bookmark->stillLeadsToChosenFile(FileIdentity{fresh->device, fresh->inode})) {
                m_fileBookmarks.insert(path, fresh->toData());
                persist();
            } else if (fresh) {
                consoleLog(QStringLiteral("⚠️ Not renewed: ") + path
                           + QStringLiteral(" now leads to another file than the one chosen"));
            }
        }
    }
    return resolved->path;
}

QStringList FilePathResolver::ancestorCandidates(const QString &path)
{
    const QString clean = QDir::cleanPath(path);
    if (!clean.startsWith(QLatin1Char('/')))
        return {};
    QStringList parts = clean.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    QStringList candidates;
    while (!parts.isEmpty()) {
        candidates << QLatin1Char('/') + parts.join(QLatin1Char('/'));
        parts.removeLast();
    }
    return candidates;
}

std::optional<QString> FilePathResolver::resolveBookmark(const QString &path)
{
    const auto own = m_fileBookmarks.constFind(path);
    if (own != m_fileBookmarks.constEnd())
        return resolveBookmarkData(own.value(), path);

    for (const QString &candidate : ancestorCandidates(path)) {
        const auto found = m_fileBookmarks.constFind(candidate);
        if (found == m_fileBookmarks.constEnd())
            continue;
        consoleLog(QStringLiteral("🔖 Found parent bookmark for '") + path + QStringLiteral("' at '") + candidate
                   + QLatin1Char('\''));
        // A folder's bookmark grants access but never stands for the file itself.
        if (resolveBookmarkData(found.value(), candidate))
            return std::nullopt;
    }
    consoleLog(QStringLiteral("⚠️ No bookmark found for resolveBookmark: ") + path);
    return std::nullopt;
}

void FilePathResolver::dropBookmark(const QString &path, const QByteArray &data, const QString &leadsTo)
{
    consoleLog(QStringLiteral("🚫 Dropped the bookmark of ") + path + QStringLiteral(": it leads to ") + leadsTo
               + QStringLiteral(", which is not that file"));
    const auto entry = m_fileBookmarks.constFind(path);
    if (entry == m_fileBookmarks.constEnd() || entry.value() != data)
        return;
    m_fileBookmarks.remove(path);
    persist();
}

std::optional<QString> FilePathResolver::accessLocationFor(const QString &path)
{
    // The file's own bookmark grants access only where it leads to the file itself.
    const auto own = m_fileBookmarks.constFind(path);
    if (own != m_fileBookmarks.constEnd())
        if (std::optional<QString> location = resolveBookmarkData(own.value(), path);
            location && *location == QDir::cleanPath(path))
            return location;

    for (const QString &candidate : ancestorCandidates(path)) {
        const auto found = m_fileBookmarks.constFind(candidate);
        if (found == m_fileBookmarks.constEnd())
            continue;
        const std::optional<QString> location = resolveBookmarkData(found.value(), candidate);
        if (!location)
            continue;
        consoleLog(QStringLiteral("🔖 Using parent bookmark at '") + candidate + QStringLiteral("' for file '") + path
                   + QLatin1Char('\''));
        return location;
    }
    return std::nullopt;
}

void FilePathResolver::loadBookmarks(const QMap<QString, QByteArray> &bookmarks)
{
    consoleLog(QStringLiteral("📥 Loading ") + QString::number(bookmarks.size())
               + QStringLiteral(" bookmarks into FilePathResolver"));
    m_fileBookmarks = bookmarks;
}

bool FilePathResolver::startAccessing(const QString &location)
{
    ++m_activeAccess[location];
    return true;
}

void FilePathResolver::stopAccessing(const QString &location)
{
    if (--m_activeAccess[location] <= 0)
        m_activeAccess.remove(location);
}

QStringList FilePathResolver::activeAccess() const
{
    return m_activeAccess.keys();
}
