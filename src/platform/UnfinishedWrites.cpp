#include "platform/UnfinishedWrites.h"

#include "platform/ConsoleLog.h"
#include "platform/OutsideText.h"
#include "platform/PrivateFiles.h"
#include "platform/TemporaryNames.h"
#include "platform/WholeFileIo.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QStandardPaths>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <optional>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace {

const QString replaceRoad = QStringLiteral("replace");
const QString inPlaceRoad = QStringLiteral("in place");

// The largest text a note's copies are read back at.
constexpr qint64 largestCopy = qint64(1) << 31;

// What every file of one target is named after in the folder.
QString keyOf(const QString &target)
{
    return QString::fromLatin1(
        QCryptographicHash::hash(QFile::encodeName(target), QCryptographicHash::Sha1).toHex().left(16));
}

QString notePath(const QString &target)
{
    return UnfinishedWrites::folder() + QLatin1Char('/') + keyOf(target) + QStringLiteral(".json");
}

QString previousCopyPath(const QString &target)
{
    return UnfinishedWrites::folder() + QLatin1Char('/') + keyOf(target) + QLatin1Char('-')
           + QFile::decodeName(cutFileName(QFile::encodeName(QFileInfo(target).fileName()), longestFileName - 24));
}

QString nextCopyPath(const QString &target)
{
    return UnfinishedWrites::folder() + QLatin1Char('/') + keyOf(target) + QStringLiteral(".new");
}

QString lockPathOfKey(const QString &key)
{
    return UnfinishedWrites::folder() + QLatin1Char('/') + key + QStringLiteral(".lock");
}

// The lock on a target's note: held by its writer for as long as the write lasts, and by a
// start's repair while it works on the note, so a repair never touches the note of a write
// still under way in another instance that shares this cache. The descriptor holding it, or -1
// when another holds it (or it cannot be had).
int lockKey(const QString &key)
{
    if (!PrivateFiles::ensureFolder(UnfinishedWrites::folder()))
        return -1;
    const QByteArray path = QFile::encodeName(lockPathOfKey(key));
    // A holder removes the file as it lets go: what was locked must still be the file there.
    for (int attempt = 0; attempt < 16; ++attempt) {
        const int fd = ::open(path.constData(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK, 0600);
        if (fd < 0)
            return -1;
        if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
            ::close(fd);
            return -1;
        }
        struct stat held{}, there{};
        if (::fstat(fd, &held) == 0 && ::lstat(path.constData(), &there) == 0 && held.st_dev == there.st_dev
            && held.st_ino == there.st_ino)
            return fd;
        ::close(fd);
    }
    return -1;
}

int lockNote(const QString &target)
{
    return lockKey(keyOf(target));
}

void unlockKey(const QString &key, int &fd)
{
    if (fd < 0)
        return;
    ::unlink(QFile::encodeName(lockPathOfKey(key)).constData());
    ::close(std::exchange(fd, -1));
}

void unlockNote(const QString &target, int &fd)
{
    unlockKey(keyOf(target), fd);
}


QString sha256(const QByteArray &bytes)
{
    return QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex());
}

QString quoted(const QString &path)
{
    return QStringLiteral("“") + OutsideText::oneLine(QFileInfo(path).fileName()) + QStringLiteral("”");
}

QString notFinished(const QString &target)
{
    return QStringLiteral("The save of ") + quoted(target) + QStringLiteral(" in ")
           + OutsideText::oneLine(QFileInfo(target).absolutePath())
           + QStringLiteral(" did not finish (Orvinta stopped during it)");
}

// The temporary file a write of `target` makes: beside it, its name the target's (cut) with a
// dot and six letters or digits.
bool isTemporaryOf(const QString &target, const QString &temporary)
{
    const QFileInfo info(temporary);
    if (info.absolutePath() != QFileInfo(target).absolutePath())
        return false;
    const QByteArray stem = temporaryStemOf(target);
    const QByteArray name = QFile::encodeName(info.fileName());
    if (name.size() != stem.size() + 6 || !name.startsWith(stem))
        return false;
    for (const char c : name.sliced(stem.size()))
        if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')))
            return false;
    return true;
}

// Removes the temporary files a write of `stored` (one of the folder's own files) left when it
// was cut off: its name's stem and six letters or digits.
void removeTemporariesOf(const QString &stored)
{
    const QDir here(QFileInfo(stored).absolutePath());
    for (const QString &name : here.entryList(QDir::Files | QDir::Hidden | QDir::System)) {
        if (!isTemporaryOf(stored, here.filePath(name)))
            continue;
        QFile::remove(here.filePath(name));
        consoleLog(QStringLiteral("🗑️ Removed an unfinished copy of an unfinished write: ") + name);
    }
}

// A rewrite in place cut off: the new text's start, then the previous text's rest at its own
// place (and the zeros of the space reserved past it).
bool isCutOffRewrite(const QByteArray &now, const QByteArray &previous, const QByteArray &next)
{
    if (now.size() < previous.size())
        return false;
    qsizetype written = 0;
    while (written < now.size() && written < next.size() && now[written] == next[written])
        ++written;
    for (qsizetype i = written; i < now.size(); ++i)
        if (now[i] != (i < previous.size() ? previous[i] : '\0'))
            return false;
    return true;
}

bool writeBack(int fd, const QByteArray &bytes, int *code)
{
    if (!writeAllAt(fd, bytes, code))
        return false;
    if (::ftruncate(fd, off_t(bytes.size())) != 0 || (::fsync(fd) != 0 && errno != EINVAL && errno != EROFS)) {
        *code = errno;
        return false;
    }
    return true;
}

// Undoes a write through a temporary file: only the temporary file is left of it.
QString settleReplacing(const QString &target, const QJsonObject &note)
{
    const QString temporary = note.value(QStringLiteral("temporary")).toString();
    if (!isTemporaryOf(target, temporary)) {
        consoleLog(QStringLiteral("⚠️ An unfinished write's note names no temporary file of its own; it is dropped"));
        return {};
    }
    struct stat info{};
    if (::lstat(QFile::encodeName(temporary).constData(), &info) != 0)
        return {}; // replaced the file before it stopped, or never made: nothing is left
    const bool ours = S_ISREG(info.st_mode) && note.value(QStringLiteral("identified")).toBool()
                      && note.value(QStringLiteral("device")).toString() == QString::number(quint64(info.st_dev))
                      && note.value(QStringLiteral("inode")).toString() == QString::number(quint64(info.st_ino));
    const QString left = quoted(temporary);
    if (ours && ::unlink(QFile::encodeName(temporary).constData()) == 0)
        return notFinished(target) + QStringLiteral(": the file keeps its previous text, and the unfinished copy ")
               + left + QStringLiteral(" beside it was removed.");
    return notFinished(target) + QStringLiteral(": the file keeps its previous text. The unfinished copy ") + left
           + QStringLiteral(" beside it was left as it is.");
}

// Undoes a rewrite in place: the previous text goes back while the file holds what the cut-off
// rewrite left.
QString settleRewriting(const QString &target, const QJsonObject &note, bool *keepPrevious)
{
    const QString previousPath = previousCopyPath(target);
    if (!note.contains(QStringLiteral("previous"))) {
        // Cut off while its texts were being kept: the file was not touched yet. What the
        // copies' writes left goes.
        *keepPrevious = false;
        for (const QString &stored : {previousPath, nextCopyPath(target), notePath(target)})
            removeTemporariesOf(stored);
        return notFinished(target) + QStringLiteral(": the file keeps its previous text.");
    }
    const std::optional<QByteArray> previous = PrivateFiles::read(previousPath, largestCopy);
    const std::optional<QByteArray> next = PrivateFiles::read(nextCopyPath(target), largestCopy);
    *keepPrevious = true;
    if (!previous || sha256(*previous) != note.value(QStringLiteral("previous")).toString() || !next
        || sha256(*next) != note.value(QStringLiteral("next")).toString())
        return notFinished(target) + QStringLiteral(", and the previous text kept for it could not be read back; the file "
                                                    "was left as it is.");
    const QString keptIn = QStringLiteral("; its previous text is kept in ") + OutsideText::oneLine(previousPath)
                           + QLatin1Char('.');
    const int fd = ::open(QFile::encodeName(target).constData(), O_RDWR | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
    struct stat info{};
    if (fd < 0 && errno == ELOOP)
        return notFinished(target) + QStringLiteral(", and a link has taken its place since, so it was left as it is")
               + keptIn;
    if (fd < 0)
        return notFinished(target) + QStringLiteral(", and the file can no longer be opened (")
               + QString::fromLocal8Bit(std::strerror(errno)) + QLatin1Char(')') + keptIn;
    struct Closer
    {
        int fd;
        ~Closer() { ::close(fd); }
    } closer{fd};
    QByteArray now;
    int unused = 0;
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)
        || note.value(QStringLiteral("device")).toString() != QString::number(quint64(info.st_dev))
        || note.value(QStringLiteral("inode")).toString() != QString::number(quint64(info.st_ino)))
        return notFinished(target) + QStringLiteral(", and another file has taken its place since") + keptIn;
    if (info.st_size > largestCopy || !readAllAt(fd, info.st_size, &now, &unused))
        return notFinished(target) + QStringLiteral(", and the file can no longer be read") + keptIn;
    if (now == *next) {
        *keepPrevious = false;
        return {}; // the rewrite had ended
    }
    if (now == *previous) {
        *keepPrevious = false;
        return notFinished(target) + QStringLiteral(": the file keeps its previous text.");
    }
    if (!isCutOffRewrite(now, *previous, *next))
        return notFinished(target) + QStringLiteral(", and the file was changed since, so it was left as it is") + keptIn;
    int code = 0;
    if (!writeBack(fd, *previous, &code))
        return notFinished(target) + QStringLiteral(", and its previous text could not be put back (")
               + QString::fromLocal8Bit(std::strerror(code)) + QLatin1Char(')') + keptIn;
    *keepPrevious = false;
    return notFinished(target) + QStringLiteral(": its previous text was put back in place of the half-written one.");
}

} // namespace

QString UnfinishedWrites::folder()
{
    const QString cache = QStandardPaths::writableLocation(QStandardPaths::CacheLocation);
    return cache.isEmpty() ? QString() : cache + QStringLiteral("/unfinished-writes");
}

// ---------------------------------------------------------------------------------------------

void UnfinishedWrites::Replacing::willCreate(const QByteArray &temporary)
{
    m_temporary = temporary;
    m_identified = false;
    write();
}

void UnfinishedWrites::Replacing::created(dev_t device, ino_t inode)
{
    m_device = quint64(device);
    m_inode = quint64(inode);
    m_identified = true;
    write();
}

void UnfinishedWrites::Replacing::write()
{
    if (folder().isEmpty())
        return;
    // Without the note's lock (another instance writes the same file) nothing is noted.
    if (m_lock < 0 && (m_lock = lockNote(m_target)) < 0)
        return;
    const QJsonObject note{{QStringLiteral("road"), replaceRoad},
                           {QStringLiteral("target"), m_target},
                           {QStringLiteral("temporary"), QFile::decodeName(m_temporary)},
                           {QStringLiteral("identified"), m_identified},
                           {QStringLiteral("device"), QString::number(m_device)},
                           {QStringLiteral("inode"), QString::number(m_inode)}};
    m_noted = PrivateFiles::write(notePath(m_target), QJsonDocument(note).toJson(QJsonDocument::Compact)) || m_noted;
}

void UnfinishedWrites::Replacing::finished()
{
    if (std::exchange(m_noted, false))
        QFile::remove(notePath(m_target));
    unlockNote(m_target, m_lock);
}

// ---------------------------------------------------------------------------------------------

UnfinishedWrites::Rewriting::Rewriting(const QString &target, dev_t device, ino_t inode, const QByteArray &previous,
                                       const QByteArray &next)
    : m_target(target)
{
    if (folder().isEmpty())
        return;
    m_lock = lockNote(target);
    QJsonObject note{{QStringLiteral("road"), inPlaceRoad},
                     {QStringLiteral("target"), target},
                     {QStringLiteral("device"), QString::number(quint64(device))},
                     {QStringLiteral("inode"), QString::number(quint64(inode))}};
    // A note first, that the texts are being kept (a start after a cut there removes what their
    // writes left), then the previous text: a copy of it is what a failed rewrite is undone with.
    if (m_lock < 0 || !PrivateFiles::write(notePath(target), QJsonDocument(note).toJson(QJsonDocument::Compact))) {
        unlockNote(target, m_lock);
        return;
    }
    if (!PrivateFiles::write(previousCopyPath(target), previous)) {
        QFile::remove(notePath(target));
        removeTemporariesOf(previousCopyPath(target));
        unlockNote(target, m_lock);
        return;
    }
    m_noted = true;
    note.insert(QStringLiteral("previous"), sha256(previous));
    note.insert(QStringLiteral("next"), sha256(next));
    if (!PrivateFiles::write(nextCopyPath(target), next)
        || !PrivateFiles::write(notePath(target), QJsonDocument(note).toJson(QJsonDocument::Compact)))
        consoleLog(QStringLiteral("⚠️ A rewrite in place goes on without its note: were it cut off, the next start would "
                                  "not undo it"));
}

QString UnfinishedWrites::Rewriting::previousCopy() const
{
    return previousCopyPath(m_target);
}

void UnfinishedWrites::Rewriting::finished(bool keepPrevious)
{
    if (!std::exchange(m_noted, false))
        return;
    QFile::remove(notePath(m_target));
    QFile::remove(nextCopyPath(m_target));
    if (!keepPrevious)
        QFile::remove(previousCopyPath(m_target));
    unlockNote(m_target, m_lock);
}

// ---------------------------------------------------------------------------------------------

QStringList UnfinishedWrites::settle()
{
    QStringList told;
    const QString here = folder();
    if (here.isEmpty())
        return told;
    // Notes only: the copies beside them keep the file's own name, which may end the same way.
    static const QRegularExpression noteName(QStringLiteral("^[0-9a-f]{16}\\.json$"));
    // A note cut off as it was written leaves only its unfinished copy: it goes, unless its
    // writer is still at work (another instance sharing this cache).
    static const QRegularExpression unfinishedNote(QStringLiteral("^([0-9a-f]{16})\\.json\\.[A-Za-z0-9]{6}$"));
    for (const QString &name : QDir(here).entryList(QDir::Files | QDir::Hidden | QDir::System)) {
        const QRegularExpressionMatch match = unfinishedNote.match(name);
        if (!match.hasMatch() || QFileInfo::exists(here + QLatin1Char('/') + match.captured(1) + QStringLiteral(".json")))
            continue;
        int lock = lockKey(match.captured(1));
        if (lock < 0)
            continue;
        QFile::remove(here + QLatin1Char('/') + name);
        consoleLog(QStringLiteral("🗑️ Removed the unfinished copy of a note: ") + name);
        unlockKey(match.captured(1), lock);
    }
    const QStringList notes = QDir(here).entryList({QStringLiteral("*.json")}, QDir::Files | QDir::Hidden | QDir::System);
    for (const QString &name : notes) {
        if (!noteName.match(name).hasMatch())
            continue;
        const QString path = here + QLatin1Char('/') + name;
        std::optional<QByteArray> bytes = PrivateFiles::read(path, 64 * 1024);
        QJsonObject note = bytes ? QJsonDocument::fromJson(*bytes).object() : QJsonObject();
        QString target = note.value(QStringLiteral("target")).toString();
        // A note is only ever about the file it is named after.
        if (target.isEmpty() || !QFileInfo(target).isAbsolute() || keyOf(target) + QStringLiteral(".json") != name) {
            consoleLog(QStringLiteral("⚠️ An unreadable note of an unfinished write was dropped: ") + name);
            QFile::remove(path);
            continue;
        }
        // A write whose writer still holds its note is under way in another instance that
        // shares this cache: it is its own to finish.
        int lock = lockNote(target);
        if (lock < 0) {
            consoleLog(QStringLiteral("🔒 A save of another running instance is under way; its note is left to it"));
            continue;
        }
        // What the note says now, under its lock (its writer may have ended or begun meanwhile).
        bytes = PrivateFiles::read(path, 64 * 1024);
        if (!bytes) {
            unlockNote(target, lock);
            continue;
        }
        note = QJsonDocument::fromJson(*bytes).object();
        if (note.value(QStringLiteral("target")).toString() != target) {
            consoleLog(QStringLiteral("⚠️ An unreadable note of an unfinished write was dropped: ") + name);
            QFile::remove(path);
            unlockNote(target, lock);
            continue;
        }
        const QString road = note.value(QStringLiteral("road")).toString();
        QString message;
        bool keepPrevious = false;
        if (road == replaceRoad)
            message = settleReplacing(target, note);
        else if (road == inPlaceRoad)
            message = settleRewriting(target, note, &keepPrevious);
        QFile::remove(path);
        QFile::remove(nextCopyPath(target));
        if (!keepPrevious)
            QFile::remove(previousCopyPath(target));
        unlockNote(target, lock);
        if (!message.isEmpty()) {
            consoleLog(QStringLiteral("🩹 ") + message);
            told << message;
        }
    }
    return told;
}
