#include "documents/FileDiskState.h"
#include "platform/OutsideText.h"

#include "documents/DocumentFileReader.h"

#include <QCryptographicHash>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

qint64 nanoseconds(const struct timespec &time)
{
    return qint64(time.tv_sec) * 1000000000LL + qint64(time.tv_nsec);
}

// The SHA-256 of a regular file of sane size, read without blocking; none otherwise.
std::optional<QByteArray> hashOfFile(const QString &path)
{
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0)
        return std::nullopt;
    struct stat info{};
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) || info.st_size > DocumentFileReader::maximumBytes) {
        ::close(fd);
        return std::nullopt;
    }
    QCryptographicHash hash(QCryptographicHash::Sha256);
    char buffer[65536];
    qint64 total = 0;
    for (;;) {
        const ssize_t got = ::read(fd, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            break;
        total += got;
        if (total > DocumentFileReader::maximumBytes) {
            ::close(fd);
            return std::nullopt;
        }
        hash.addData(QByteArrayView(buffer, got));
    }
    ::close(fd);
    return hash.result();
}

std::optional<FileDiskState> statOf(const QString &path)
{
    const QByteArray encoded = QFile::encodeName(path);
    struct stat link{};
    if (path.isEmpty() || ::lstat(encoded.constData(), &link) != 0)
        return std::nullopt;
    FileDiskState state;
    state.isSymLink = S_ISLNK(link.st_mode);
    struct stat info = link;
    if (state.isSymLink && ::stat(encoded.constData(), &info) != 0) {
        // A dangling link: there is no file behind it.
        state.isRegular = false;
        return state;
    }
    state.isRegular = S_ISREG(info.st_mode);
    state.device = quint64(info.st_dev);
    state.inode = quint64(info.st_ino);
    state.size = qint64(info.st_size);
    state.modifiedNs = nanoseconds(info.st_mtim);
    return state;
}

} // namespace

std::optional<FileDiskState> FileDiskState::capture(const QString &path)
{
    std::optional<FileDiskState> state = statOf(path);
    if (state && state->isRegular)
        state->sha256 = hashOfFile(path).value_or(QByteArray());
    return state;
}

std::optional<FileDiskState> FileDiskState::captureWithContents(const QString &path, const QByteArray &bytes)
{
    std::optional<FileDiskState> state = statOf(path);
    if (state && state->isRegular)
        state->sha256 = QCryptographicHash::hash(bytes, QCryptographicHash::Sha256);
    return state;
}

FileDiskState::Change FileDiskState::changeTo(const FileDiskState &now) const
{
    if (isSymLink != now.isSymLink || isRegular != now.isRegular || device != now.device || inode != now.inode)
        return Change::replaced;
    if (size != now.size)
        return Change::contents;
    // The bytes decide: a rewrite of the same length can keep the time, as the clock of the
    // file system is coarse.
    if (!sha256.isEmpty() && !now.sha256.isEmpty())
        return sha256 == now.sha256 ? Change::none : Change::contents;
    return modifiedNs == now.modifiedNs ? Change::none : Change::contents;
}

QJsonObject FileDiskState::toJson() const
{
    return QJsonObject{{QStringLiteral("symlink"), isSymLink},
                       {QStringLiteral("regular"), isRegular},
                       {QStringLiteral("device"), QString::number(device)},
                       {QStringLiteral("inode"), QString::number(inode)},
                       {QStringLiteral("size"), QString::number(size)},
                       {QStringLiteral("modifiedNs"), QString::number(modifiedNs)},
                       {QStringLiteral("sha256"), QString::fromLatin1(sha256.toHex())}};
}

std::optional<FileDiskState> FileDiskState::fromJson(const QJsonObject &object)
{
    bool ok = true;
    auto number = [&](const char *key) {
        bool good = false;
        const qint64 value = object.value(QLatin1String(key)).toString().toLongLong(&good);
        ok = ok && good;
        return value;
    };
    FileDiskState state;
    state.isSymLink = object.value(QStringLiteral("symlink")).toBool();
    state.isRegular = object.value(QStringLiteral("regular")).toBool(true);
    state.device = quint64(number("device"));
    state.inode = quint64(number("inode"));
    state.size = number("size");
    state.modifiedNs = number("modifiedNs");
    state.sha256 = QByteArray::fromHex(object.value(QStringLiteral("sha256")).toString().toLatin1());
    if (!ok)
        return std::nullopt;
    return state;
}

// ---------------------------------------------------------------------------------------------

QHash<QString, FileDiskState> &KnownDiskStates::states()
{
    static QHash<QString, FileDiskState> map;
    return map;
}

void KnownDiskStates::record(const QString &path, const FileDiskState &state)
{
    states().insert(path, state);
}

void KnownDiskStates::recordUnlessKnown(const QString &path, const FileDiskState &state)
{
    if (!states().contains(path))
        record(path, state);
}

void KnownDiskStates::recordCurrent(const QString &path)
{
    if (const std::optional<FileDiskState> state = FileDiskState::capture(path))
        record(path, *state);
    else
        forget(path);
}

void KnownDiskStates::recordContents(const QString &path, const QByteArray &bytes)
{
    if (const std::optional<FileDiskState> state = FileDiskState::captureWithContents(path, bytes))
        record(path, *state);
    else
        forget(path);
}

std::optional<FileDiskState> KnownDiskStates::recorded(const QString &path)
{
    const auto it = states().constFind(path);
    return it == states().constEnd() ? std::nullopt : std::optional<FileDiskState>(*it);
}

void KnownDiskStates::forget(const QString &path)
{
    states().remove(path);
}

void KnownDiskStates::rename(const QString &from, const QString &to)
{
    if (const std::optional<FileDiskState> state = recorded(from)) {
        forget(from);
        record(to, *state);
    }
}

std::optional<QString> KnownDiskStates::reasonToAskBeforeWriting(const QString &path)
{
    const std::optional<FileDiskState> known = recorded(path);
    if (!known)
        return std::nullopt;
    const std::optional<FileDiskState> now = FileDiskState::capture(path);
    if (!now)
        return std::nullopt; // nothing is there to write over
    const QString name = QStringLiteral("“") + OutsideText::oneLine(QFileInfo(path).fileName()) + QStringLiteral("”");
    switch (known->changeTo(*now)) {
    case FileDiskState::Change::none:
        return std::nullopt;
    case FileDiskState::Change::replaced:
        // Where it points, so the user sees what an overwrite would reach.
        if (now->isSymLink && !known->isSymLink)
            return name + QStringLiteral(" is now a symbolic link to “")
                   + OutsideText::oneLine(QFileInfo(path).symLinkTarget()) + QStringLiteral("”.");
        if (now->isSymLink)
            return name + QStringLiteral(" now leads to “") + OutsideText::oneLine(QFileInfo(path).symLinkTarget())
                   + QStringLiteral("”, another file than Orvinta last read or saved there.");
        if (!now->isRegular)
            return name + QStringLiteral(" is no longer a regular file.");
        return name + QStringLiteral(" was replaced by another file since Orvinta last read or saved it.");
    case FileDiskState::Change::contents:
        break;
    }
    return name + QStringLiteral(" changed on disk since Orvinta last read or saved it.");
}
