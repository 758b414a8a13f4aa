#include "documents/RecoveryFileManager.h"
#include "documents/DocumentFileReader.h"
#include "documents/RecoverableDocumentPath.h"
#include "platform/PrivateFiles.h"

#include "platform/AtomicFile.h"

#include "platform/ConsoleLog.h"
#include "platform/OutsideText.h"
#include "platform/Preferences.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QCryptographicHash>
#include <QtEndian>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStandardPaths>
#include <QStringDecoder>

#include <utility>

namespace {

QMap<QString, QString> &fileMap()
{
    static QMap<QString, QString> map;
    return map;
}

bool &mappingsLoaded()
{
    static bool loaded = false;
    return loaded;
}

// The mapping and disk state files name paths only: far below this.
constexpr qint64 largestIndex = 16 * 1000 * 1000;

QString mappingFilePath(const QString &directory)
{
    return directory + QLatin1Char('/') + RecoveryFileManager::mappingFileName;
}

// The copies in the folder (".msd" in any case), in name order; none when the folder cannot be
// listed.
std::optional<QFileInfoList> listCopies(const QString &directory)
{
    QDir dir(directory);
    if (!dir.exists() || !dir.isReadable())
        return std::nullopt;
    QFileInfoList copies;
    const QFileInfoList entries = dir.entryInfoList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name);
    for (const QFileInfo &entry : entries) {
        if (entry.suffix().toLower() != QLatin1String("msd"))
            continue;
        // A link is none of our copies: what it leads to is never taken for unsaved text.
        if (entry.isSymLink()) {
            consoleLog(QStringLiteral("⚠️ Ignored a link among the recovery copies: ") + entry.fileName());
            continue;
        }
        copies << entry;
    }
    return copies;
}


// A name the mapping file may tie to a document: the plain name of a copy in the recovery folder
// (".msd", no folder part). Anything else would reach files outside the folder.
bool isCopyName(const QString &name)
{
    return !name.isEmpty() && name != QLatin1String(".") && name != QLatin1String("..")
           && !name.contains(QLatin1Char('/')) && !name.contains(QChar(0))
           && name.endsWith(QLatin1String(".msd"), Qt::CaseInsensitive);
}

// Reads the mapping file. A file that exists but cannot be used is renamed aside so it is kept;
// `usable` turns false only when that was impossible, and then nothing may write the mappings.
// Entries whose name is not a copy's are left out (and logged): nothing outside the recovery
// folder is ever read, written or deleted through the mapping file.
QMap<QString, QString> readMappings(bool *usable)
{
    *usable = true;
    const std::optional<QString> directory = RecoveryFileManager::recoveryDirectory();
    if (!directory)
        return {};
    const QString path = mappingFilePath(*directory);
    if (!QFileInfo::exists(path))
        return {};
    bool valid = false;
    QMap<QString, QString> result;
    if (const std::optional<QByteArray> bytes = PrivateFiles::read(path, largestIndex)) {
        QJsonParseError parseError{};
        const QJsonDocument document = QJsonDocument::fromJson(*bytes, &parseError);
        if (parseError.error == QJsonParseError::NoError && document.isObject()) {
            valid = true;
            const QJsonObject object = document.object();
            for (auto it = object.begin(); it != object.end(); ++it) {
                if (!it.value().isString()) {
                    valid = false;
                    break;
                }
                if (!isCopyName(it.key())) {
                    consoleLog(QStringLiteral("⚠️ Ignored a recovery mapping that names no copy in the recovery folder: ")
                               + it.key());
                    continue;
                }
                // The document must be a file the application could have kept text of: never a
                // folder, a device or one of the application's own stores.
                if (!namesRecoverableDocument(it.value().toString())) {
                    consoleLog(QStringLiteral("⚠️ Dropped a recovery mapping that names no document: ")
                               + it.key() + QStringLiteral(" -> ") + it.value().toString()
                               + QStringLiteral(" (the copy stays in the recovery folder)"));
                    continue;
                }
                result.insert(it.key(), it.value().toString());
            }
        }
    }
    if (valid)
        return result;
    // A link is none of our stores: it holds no mappings, and the next write replaces it.
    if (QFileInfo(path).isSymLink()) {
        consoleLog(QStringLiteral("⚠️ Ignored a link found where the recovery mappings are kept"));
        return {};
    }

    const QString aside = path + QStringLiteral(".unreadable-")
                          + QDateTime::currentDateTimeUtc().toString(QStringLiteral("yyyyMMdd-HHmmsszzz"));
    if (QFile::rename(path, aside)) {
        consoleLog(QStringLiteral("⚠️ Recovery mappings could not be read; kept the file as ")
                   + QFileInfo(aside).fileName());
    } else {
        *usable = false;
        consoleLog(QStringLiteral("❌ Recovery mappings could not be read and not be kept aside; leaving them untouched"));
    }
    return {};
}

// The copy holds what the document holds on disk.
bool copyHoldsDiskText(const QString &copy, const QString &documentPath)
{
    const std::optional<QByteArray> kept = PrivateFiles::read(copy, DocumentFileReader::maximumBytes);
    if (!kept)
        return false;
    // Through the documents' one reader: never a pipe, never past the limit.
    const DocumentFileReader::Result document = DocumentFileReader::read(documentPath);
    return document.diskState && document.diskState->size == kept->size()
           && document.diskState->sha256 == QCryptographicHash::hash(*kept, QCryptographicHash::Sha256);
}

QJsonObject readDiskStates()
{
    const std::optional<QString> directory = RecoveryFileManager::recoveryDirectory();
    if (!directory)
        return {};
    const std::optional<QByteArray> bytes =
        PrivateFiles::read(*directory + QLatin1Char('/') + RecoveryFileManager::diskStatesFileName, largestIndex);
    return bytes ? QJsonDocument::fromJson(*bytes).object() : QJsonObject();
}

void writeDiskStates(const QJsonObject &states)
{
    const std::optional<QString> directory = RecoveryFileManager::recoveryDirectory();
    if (!directory)
        return;
    QString error;
    if (!PrivateFiles::write(*directory + QLatin1Char('/') + RecoveryFileManager::diskStatesFileName,
                             QJsonDocument(states).toJson(QJsonDocument::Indented), &error))
        consoleLog(QStringLiteral("❌ Error saving recovery disk states: ") + error);
}

// Remembers (or, with none, forgets) the disk state a document's copy is based on.
void setBaseDiskState(const QString &documentPath, const std::optional<FileDiskState> &state)
{
    QJsonObject states = readDiskStates();
    if (!state && !states.contains(documentPath))
        return;
    // Steady typing saves a copy every few seconds on the same base: write only a change.
    if (state && states.value(documentPath) == QJsonValue(state->toJson()))
        return;
    if (state)
        states.insert(documentPath, state->toJson());
    else
        states.remove(documentPath);
    writeDiskStates(states);
}

} // namespace

std::optional<FileDiskState> RecoveryFileManager::baseDiskState(const QString &documentPath)
{
    const QJsonValue value = readDiskStates().value(documentPath);
    if (!value.isObject())
        return std::nullopt;
    return FileDiskState::fromJson(value.toObject());
}

int RecoveryFileManager::discardCopiesMatchingDisk()
{
    int discarded = 0;
    const QMap<QString, QString> snapshot = fileMap();
    for (auto it = snapshot.begin(); it != snapshot.end(); ++it) {
        if (!copyHoldsDiskText(it.value(), it.key()))
            continue;
        deleteRecoveryFile(it.key());
        ++discarded;
        consoleLog(QStringLiteral("🗑️ Removed recovery file holding the saved text of: ") + it.key());
    }
    return discarded;
}

std::optional<QString> RecoveryFileManager::recoveryDirectory()
{
    const QString base = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
    if (base.isEmpty())
        return std::nullopt;
    // Unsaved text is the user's alone: the folders are 0700, the copies 0600.
    const QString directory = base + QStringLiteral("/Recovery");
    PrivateFiles::ensureFolder(base);
    PrivateFiles::ensureFolder(directory);
    return directory;
}

std::optional<QString> RecoveryFileManager::recoveryFileName(const QString &documentPath)
{
    const std::optional<QString> directory = recoveryDirectory();
    if (!directory)
        return std::nullopt;
    // The first 64 bits of the path's SHA-256, unsigned: the same path gets the same name in
    // every run, so a copy can be found by name as well as through the mapping file.
    const QByteArray digest = QCryptographicHash::hash(documentPath.toUtf8(), QCryptographicHash::Sha256);
    const quint64 number = qFromBigEndian<quint64>(digest.constData());
    return *directory + QStringLiteral("/recovery_") + QString::number(number) + QStringLiteral(".msd");
}

std::optional<QString> RecoveryFileManager::getRecoveryFileURL(const QString &documentPath)
{
    const auto known = fileMap().constFind(documentPath);
    if (known != fileMap().constEnd() && QFileInfo::exists(known.value()))
        return known.value();
    return recoveryFileName(documentPath);
}

QMap<QString, QString> RecoveryFileManager::readMappingFile()
{
    bool usable = true;
    return readMappings(&usable);
}

bool RecoveryFileManager::writeMappingFile(const QMap<QString, QString> &mappings, QString *error)
{
    const std::optional<QString> directory = recoveryDirectory();
    if (!directory) {
        if (error)
            *error = QStringLiteral("there is no data folder");
        return false;
    }
    QJsonObject object;
    for (auto it = mappings.begin(); it != mappings.end(); ++it)
        object.insert(it.key(), it.value());
    QString reason;
    // QJsonObject keeps its keys sorted, so the indented form is also the sorted one.
    if (!PrivateFiles::write(mappingFilePath(*directory), QJsonDocument(object).toJson(QJsonDocument::Indented), &reason)) {
        consoleLog(QStringLiteral("❌ Error saving recovery mappings: ") + reason);
        if (error)
            *error = reason;
        return false;
    }
    return true;
}

bool RecoveryFileManager::updateMappingFile(const std::function<void(QMap<QString, QString> &)> &edit, QString *error)
{
    bool usable = true;
    QMap<QString, QString> mappings = readMappings(&usable);
    if (!usable) {
        if (error)
            *error = QStringLiteral("the recovery mappings could not be read");
        return false;
    }
    edit(mappings);
    return writeMappingFile(mappings, error);
}

void RecoveryFileManager::migrateLegacyMappings()
{
    const std::optional<QString> directory = recoveryDirectory();
    if (!directory || QFileInfo::exists(mappingFilePath(*directory)))
        return;
    consoleLog(QStringLiteral("🔄 Migrating recovery mappings from UserDefaults to JSON"));
    const std::optional<QFileInfoList> copies = listCopies(*directory);
    if (!copies)
        return;
    Preferences &prefs = Preferences::standard();
    QMap<QString, QString> migrated;
    for (const QFileInfo &copy : *copies) {
        const QString key = legacyKeyPrefix + copy.fileName();
        const QVariant value = prefs.value(key);
        if (!prefs.contains(key) || value.typeId() != QMetaType::QString)
            continue;
        migrated.insert(copy.fileName(), value.toString());
    }
    if (migrated.isEmpty())
        return;
    writeMappingFile(migrated);
    // The keys go only once the mappings are safely on disk.
    if (!QFileInfo::exists(mappingFilePath(*directory)))
        return;
    for (auto it = migrated.begin(); it != migrated.end(); ++it)
        prefs.remove(legacyKeyPrefix + it.key());
    consoleLog(QStringLiteral("✅ Migrated ") + QString::number(migrated.size())
               + QStringLiteral(" recovery mappings from UserDefaults to JSON"));
}

namespace {

// Moves a copy that restores nothing aside, whole, under a name no copy has (`why` names the
// kind: "too-large", "not-utf8"): where it went, or none when it could not be moved.
std::optional<QString> moveCopyAside(const QString &copy, const QString &why)
{
    const QString stamp = QDateTime::currentDateTimeUtc().toString(QStringLiteral("yyyyMMdd-HHmmsszzz"));
    const QString base = copy + QLatin1Char('.') + why + QLatin1Char('-') + stamp;
    QString aside = base;
    for (int n = 2; QFileInfo::exists(aside) || QFileInfo(aside).isSymLink(); ++n)
        aside = base + QLatin1Char('-') + QString::number(n);
    if (!QFile::rename(copy, aside)) {
        consoleLog(QStringLiteral("❌ Could not keep aside a recovery copy that restores nothing: ") + copy);
        return std::nullopt;
    }
    consoleLog(QStringLiteral("📦 Kept aside a recovery copy that restores nothing: ") + QFileInfo(aside).fileName());
    return aside;
}

std::optional<QString> moveOversizedCopyAside(const QString &copy)
{
    return moveCopyAside(copy, QStringLiteral("too-large"));
}

QStringList &unrestoredNotices()
{
    static QStringList notices;
    return notices;
}

} // namespace

QStringList RecoveryFileManager::takeUnrestoredNotices()
{
    return std::exchange(unrestoredNotices(), {});
}

void RecoveryFileManager::loadRecoveryMappings()
{
    if (mappingsLoaded()) {
        consoleLog(QStringLiteral("📁 Recovery file mappings already loaded - skipping"));
        return;
    }
    mappingsLoaded() = true;
    consoleLog(QStringLiteral("📁 Loading recovery file mappings"));
    migrateLegacyMappings();

    const std::optional<QString> directory = recoveryDirectory();
    if (!directory) {
        consoleLog(QStringLiteral("❌ Could not access recovery directory"));
        return;
    }
    // The untitled document's copy that restores nothing goes aside, and the window says so.
    keepUnrestoredUntitledCopyAside();
    const std::optional<QFileInfoList> copies = listCopies(*directory);
    if (!copies) {
        consoleLog(QStringLiteral("ℹ️ No recovery files found"));
        return;
    }
    consoleLog(QStringLiteral("📁 Found ") + QString::number(copies->size()) + QStringLiteral(" recovery files"));

    const QMap<QString, QString> mappings = readMappingFile();
    QMap<QString, QFileInfoList> groups;
    for (const QFileInfo &copy : *copies) {
        const auto mapped = mappings.constFind(copy.fileName());
        if (mapped != mappings.constEnd())
            groups[mapped.value()] << copy;
    }

    QFileInfoList toDelete;
    for (auto group = groups.begin(); group != groups.end(); ++group) {
        const QString documentPath = group.key();
        QFileInfoList &members = group.value();
        // A copy too large to read back (an earlier version wrote such copies) restores
        // nothing: it goes aside, whole, and the window says where.
        for (qsizetype i = members.size() - 1; i >= 0; --i) {
            if (members[i].size() <= DocumentFileReader::maximumBytes)
                continue;
            const QString copy = members[i].absoluteFilePath();
            const auto [size, allowed] = DocumentFileReader::sizeAndLimit(members[i].size());
            const std::optional<QString> aside = moveOversizedCopyAside(copy);
            if (aside) {
                const QString name = members[i].fileName();
                updateMappingFile([name](QMap<QString, QString> &m) { m.remove(name); });
            }
            unrestoredNotices() << QStringLiteral("The unsaved text of “%1” was not restored: its recovery copy is too large to "
                                                  "read back (%2; the limit is %3). The copy is kept, whole, in %4.")
                                       .arg(OutsideText::oneLine(QFileInfo(documentPath).fileName()), size, allowed,
                                            OutsideText::oneLine(aside.value_or(copy)));
            members.removeAt(i);
        }
        if (members.isEmpty())
            continue;
        if (members.size() == 1) {
            fileMap().insert(documentPath, members.first().absoluteFilePath());
            consoleLog(QStringLiteral("📁 Mapped recovery file: ") + members.first().fileName()
                       + QStringLiteral(" -> ") + documentPath);
            continue;
        }
        std::optional<QFileInfo> chosen;
        for (const QFileInfo &copy : members) {
            const QDateTime date = QFileInfo(copy.absoluteFilePath()).lastModified();
            if (!date.isValid())
                continue;
            if (!chosen) {
                chosen = copy;
            } else if (date > chosen->lastModified()) {
                toDelete << *chosen;
                chosen = copy;
            } else {
                toDelete << copy;
            }
        }
        if (chosen) {
            fileMap().insert(documentPath, chosen->absoluteFilePath());
            consoleLog(QStringLiteral("📁 Mapped recovery file: ") + chosen->fileName() + QStringLiteral(" -> ")
                       + documentPath + QStringLiteral(" (kept most recent of ")
                       + QString::number(members.size()) + QStringLiteral(" recovery files)"));
        }
    }

    for (const QFileInfo &copy : toDelete) {
        QFile::remove(copy.absoluteFilePath());
        const QString name = copy.fileName();
        updateMappingFile([name](QMap<QString, QString> &m) { m.remove(name); });
        consoleLog(QStringLiteral("🗑️ Removed duplicate/stale recovery file: ") + name);
    }
    consoleLog(QStringLiteral("📁 Loaded ") + QString::number(fileMap().size())
               + QStringLiteral(" recovery file mappings (removed ") + QString::number(toDelete.size())
               + QStringLiteral(" duplicates)"));
}

namespace {

// A copy is read back only up to the size of a document (readCopyText): a larger one is not
// written, as the next start could not restore it.
bool copyFits(const QByteArray &bytes, QString *error)
{
    if (bytes.size() <= DocumentFileReader::maximumBytes)
        return true;
    if (error) {
        const auto [size, allowed] = DocumentFileReader::sizeAndLimit(bytes.size());
        *error = QStringLiteral("its text is too large for a recovery copy (%1; the limit is %2)").arg(size, allowed);
    }
    return false;
}

// A copy larger than one is read back (written by an earlier version) holds text no start
// restores, and the launch leaves it alone on disk: nothing replaces or removes it. It goes
// aside, under a name no copy has, before its place is written or emptied; false when it stays
// where it is.
bool keepOversizedCopyAside(const QString &copy)
{
    const QFileInfo info(copy);
    if (!info.isFile() || info.isSymLink() || info.size() <= DocumentFileReader::maximumBytes)
        return true;
    return moveOversizedCopyAside(copy).has_value();
}

// A copy's text: UTF-8, as every copy is written.
std::optional<QString> readCopyText(const QString &copy, QString *error)
{
    const std::optional<QByteArray> bytes = PrivateFiles::read(copy, DocumentFileReader::maximumBytes, error);
    if (!bytes)
        return std::nullopt;
    QStringDecoder decoder(QStringDecoder::Utf8);
    QString text = decoder.decode(*bytes);
    if (decoder.hasError()) {
        if (error)
            *error = QStringLiteral("it is not UTF-8 text");
        return std::nullopt;
    }
    return text;
}

// The untitled document's copy, when it is one that restores nothing (a regular file too large
// to read back, or not UTF-8): it goes aside, whole, under a name no copy has, before its place
// is read, written or emptied. Answers what the window says of it (with where it is kept), none
// when there is no such copy. `stays` is set when it could not be moved.
std::optional<QString> keepUnreadableUntitledCopyAside(const QString &location, bool *stays = nullptr)
{
    const QFileInfo info(location);
    if (!info.isFile() || info.isSymLink())
        return std::nullopt;
    QString why;
    QString told;
    if (info.size() > DocumentFileReader::maximumBytes) {
        const auto [size, allowed] = DocumentFileReader::sizeAndLimit(info.size());
        why = QStringLiteral("too-large");
        told = QStringLiteral("its recovery copy is too large to read back (%1; the limit is %2)").arg(size, allowed);
    } else {
        const std::optional<QByteArray> bytes = PrivateFiles::read(location, DocumentFileReader::maximumBytes);
        if (!bytes)
            return std::nullopt; // refused for what stands there, not for its text: left alone
        QStringDecoder decoder(QStringDecoder::Utf8);
        const QString text = decoder.decode(*bytes);
        if (!decoder.hasError())
            return std::nullopt;
        why = QStringLiteral("not-utf8");
        told = QStringLiteral("its recovery copy is not UTF-8 text");
    }
    const std::optional<QString> aside = moveCopyAside(location, why);
    if (stays)
        *stays = !aside;
    return QStringLiteral("The unsaved text of the untitled document was not restored: %1. The copy is kept, whole, in %2.")
        .arg(told, OutsideText::oneLine(aside.value_or(location)));
}

} // namespace

bool RecoveryFileManager::saveRecoveryVersion(const QString &documentPath, const QString &text, QString *error)
{
    // The next start takes from the mappings only what names a document: a copy of anything
    // else would be kept in name only. The caller tells it, and a quit asks. (What stands at the
    // name now may change before then: a folder there now is no reason to keep nothing.)
    if (!namesRecoverableDocument(documentPath) && !QFileInfo(documentPath).isDir()) {
        consoleLog(QStringLiteral("❌ No recovery copy for a file the next start would not restore: ") + documentPath);
        if (error)
            *error = QStringLiteral("the next start restores only regular files outside the application's own folders");
        return false;
    }
    const std::optional<QString> location = recoveryFileName(documentPath);
    if (!location) {
        consoleLog(QStringLiteral("❌ Could not create recovery file path"));
        if (error)
            *error = QStringLiteral("there is no data folder");
        return false;
    }
    QString reason;
    const QByteArray bytes = text.toUtf8();
    if (copyFits(bytes, &reason) && !keepOversizedCopyAside(*location))
        reason = QStringLiteral("a recovery copy too large to read back stands at its place and could not be kept aside");
    if (!reason.isEmpty() || !PrivateFiles::write(*location, bytes, &reason)) {
        consoleLog(QStringLiteral("❌ Error saving recovery file: ") + reason);
        if (error)
            *error = reason;
        return false;
    }
    const QString name = QFileInfo(*location).fileName();
    // Copies of the same document under other names (made by earlier runs that named copies
    // another way) hold older text: the new copy replaces them.
    QStringList older;
    QString mappingError;
    const bool mapped = updateMappingFile(
        [&](QMap<QString, QString> &m) {
            for (auto it = m.begin(); it != m.end();) {
                if (it.value() == documentPath && it.key() != name) {
                    older << it.key();
                    it = m.erase(it);
                } else {
                    ++it;
                }
            }
            m.insert(name, documentPath);
        },
        &mappingError);
    // This run finds the copy either way; the next start finds it only through its mapping.
    fileMap().insert(documentPath, *location);
    setBaseDiskState(documentPath, KnownDiskStates::recorded(documentPath));
    if (!mapped) {
        // A copy the next start cannot find is not kept: the caller tells it, and a quit asks.
        consoleLog(QStringLiteral("❌ Recovery copy written but not mapped for: ") + documentPath);
        if (error)
            *error = QStringLiteral("its entry in the recovery mappings could not be written (") + mappingError
                     + QLatin1Char(')');
        return false;
    }
    for (const QString &stale : older) {
        const QString copy = QFileInfo(*location).dir().filePath(stale);
        if (keepOversizedCopyAside(copy))
            QFile::remove(copy);
    }
    consoleLog(QStringLiteral("✅ Saved recovery version for: ") + documentPath);
    return true;
}

void RecoveryFileManager::deleteRecoveryFile(const QString &documentPath)
{
    setBaseDiskState(documentPath, std::nullopt);
    const auto known = fileMap().constFind(documentPath);
    if (known != fileMap().constEnd()) {
        const QString location = known.value();
        if (keepOversizedCopyAside(location))
            QFile::remove(location);
        const QString name = QFileInfo(location).fileName();
        updateMappingFile([&](QMap<QString, QString> &m) { m.remove(name); });
        fileMap().remove(documentPath);
        consoleLog(QStringLiteral("🗑️ Deleted recovery file for deleted file: ") + documentPath);
    }
    const std::optional<QString> location = recoveryFileName(documentPath);
    if (location && QFileInfo::exists(*location)) {
        if (keepOversizedCopyAside(*location))
            QFile::remove(*location);
        const QString name = QFileInfo(*location).fileName();
        updateMappingFile([&](QMap<QString, QString> &m) { m.remove(name); });
        consoleLog(QStringLiteral("🗑️ Deleted recovery file (fallback check) for deleted file: ") + documentPath);
    }
    // Copies an earlier run named another way are found through the mapping file.
    const std::optional<QString> directory = recoveryDirectory();
    if (!directory)
        return;
    QStringList older;
    for (auto [name, path] : readMappingFile().asKeyValueRange())
        if (path == documentPath)
            older << name;
    if (older.isEmpty())
        return;
    for (const QString &name : older) {
        if (keepOversizedCopyAside(*directory + QLatin1Char('/') + name))
            QFile::remove(*directory + QLatin1Char('/') + name);
    }
    updateMappingFile([&](QMap<QString, QString> &m) {
        for (const QString &name : older)
            m.remove(name);
    });
    consoleLog(QStringLiteral("🗑️ Deleted earlier recovery files for: ") + documentPath);
}

std::optional<QString> RecoveryFileManager::untitledCopyPath()
{
    const std::optional<QString> directory = recoveryDirectory();
    if (!directory)
        return std::nullopt;
    return *directory + QLatin1Char('/') + untitledCopyName;
}

bool RecoveryFileManager::saveUntitledCopy(const QString &text, QString *error)
{
    const std::optional<QString> location = untitledCopyPath();
    if (!location) {
        if (error)
            *error = QStringLiteral("there is no data folder");
        return false;
    }
    const QByteArray bytes = text.toUtf8();
    // A copy there that restores nothing (put there since the start) is not written over.
    bool stays = false;
    keepUnreadableUntitledCopyAside(*location, &stays);
    if (stays && error)
        *error = QStringLiteral("a recovery copy that cannot be read back stands at its place and could not be kept aside");
    if (stays || !copyFits(bytes, error) || !PrivateFiles::write(*location, bytes, error)) {
        consoleLog(QStringLiteral("❌ Error saving the untitled recovery copy"));
        return false;
    }
    consoleLog(QStringLiteral("✅ Saved recovery version of the untitled document"));
    return true;
}


std::optional<QString> RecoveryFileManager::readRecoveryText(const QString &documentPath, QString *error)
{
    const std::optional<QString> copy = getRecoveryFileURL(documentPath);
    if (!copy)
        return std::nullopt;
    const QFileInfo info(*copy);
    if (!info.exists() && !info.isSymLink())
        return std::nullopt;
    QString reason;
    std::optional<QString> text = readCopyText(*copy, &reason);
    if (!text) {
        consoleLog(QStringLiteral("⚠️ Refused the recovery copy of ") + documentPath + QStringLiteral(": ") + reason);
        if (error)
            *error = reason;
    }
    return text;
}

bool RecoveryFileManager::hasRecoveryCopy(const QString &documentPath)
{
    // A copy larger than one is read back (an earlier version wrote such copies) keeps nothing.
    const std::optional<QString> copy = getRecoveryFileURL(documentPath);
    if (!copy)
        return false;
    const QFileInfo info(*copy);
    return info.isFile() && !info.isSymLink() && info.size() <= DocumentFileReader::maximumBytes;
}

std::optional<QString> RecoveryFileManager::readUntitledCopy(QString *error)
{
    const std::optional<QString> location = untitledCopyPath();
    if (!location || (!QFileInfo::exists(*location) && !QFileInfo(*location).isSymLink()))
        return std::nullopt;
    std::optional<QString> text = readCopyText(*location, error);
    if (!text)
        consoleLog(QStringLiteral("⚠️ Refused the untitled recovery copy"));
    return text;
}

void RecoveryFileManager::keepUnrestoredUntitledCopyAside()
{
    if (const std::optional<QString> location = untitledCopyPath())
        if (const std::optional<QString> told = keepUnreadableUntitledCopyAside(*location))
            unrestoredNotices() << *told;
}

void RecoveryFileManager::deleteUntitledCopy()
{
    if (const std::optional<QString> location = untitledCopyPath(); location && QFile::exists(*location)) {
        bool stays = false;
        keepUnreadableUntitledCopyAside(*location, &stays);
        if (!stays)
            QFile::remove(*location);
        consoleLog(QStringLiteral("🗑️ Deleted the untitled recovery copy"));
    }
}

QMap<QString, QString> RecoveryFileManager::processRecoveryFilesOnLaunch(const QStringList &pathsToSkip)
{
    consoleLog(QStringLiteral("📁 Processing recovery files on app launch"));
    QMap<QString, QString> toRestore;
    int stale = 0;
    const QMap<QString, QString> snapshot = fileMap();
    for (auto it = snapshot.begin(); it != snapshot.end(); ++it) {
        const QString documentPath = it.key();
        const QString copy = it.value();
        if (pathsToSkip.contains(documentPath))
            continue;
        if (!QFileInfo::exists(documentPath) || !QFileInfo::exists(copy))
            continue;
        if (!hasRecoveryCopy(documentPath)) {
            consoleLog(QStringLiteral("⚠️ Recovery copy that cannot be read back left alone: ") + copy);
            continue;
        }
        if (copyHoldsDiskText(copy, documentPath)) {
            // Nothing unsaved: the copy holds the text on disk, whatever its date.
            deleteRecoveryFile(documentPath);
            ++stale;
            consoleLog(QStringLiteral("🗑️ Removed stale recovery file: ") + copy);
        } else if (isRecoveryNewer(copy, documentPath)) {
            toRestore.insert(documentPath, copy);
            consoleLog(QStringLiteral("✅ File should be restored: ") + documentPath);
        } else {
            // The file changed on disk after the copy was written, but the copy holds text that
            // was never saved: it stays until a save of the file replaces it.
            toRestore.insert(documentPath, copy);
            consoleLog(QStringLiteral("✅ File should be restored (changed on disk since): ") + documentPath);
        }
    }
    consoleLog(QStringLiteral("📊 Recovery processing complete: ") + QString::number(toRestore.size())
               + QStringLiteral(" files to restore, ") + QString::number(stale)
               + QStringLiteral(" stale files removed"));
    return toRestore;
}

bool RecoveryFileManager::isRecoveryNewer(const QString &recoveryPath, const QString &documentPath)
{
    const QFileInfo copy(recoveryPath);
    if (!copy.exists())
        return false;
    const QDateTime copyDate = copy.lastModified();
    if (!copyDate.isValid())
        return false;
    const QFileInfo document(documentPath);
    if (!document.exists())
        return true;
    const QDateTime documentDate = document.lastModified();
    if (!documentDate.isValid())
        return false;
    return copyDate > documentDate;
}

QMap<QString, QString> RecoveryFileManager::recoveryFileMap()
{
    return fileMap();
}

void RecoveryFileManager::resetLoadedState()
{
    fileMap().clear();
    mappingsLoaded() = false;
}
