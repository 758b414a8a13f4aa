#include "documents/DocumentFileReader.h"
#include "documents/DiagramDocumentPath.h"
#include "platform/FileKind.h"

#include <QFileInfo>
#include <QLocale>
#include <QStringDecoder>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

QString systemReason(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

// "it is too large (21.3 MB; the limit is 20.0 MB)"; sizes that read alike when rounded are
// given in bytes, so the message never names the limit as what was too large.
QString tooLargeReason(qint64 bytes)
{
    const auto [size, allowed] = DocumentFileReader::sizeAndLimit(bytes);
    return QStringLiteral("it is too large (%1; the limit is %2)").arg(size, allowed);
}

// UTF-16 text: its byte-order mark, or without one, text whose every other byte (the high byte
// of each character, in either order) is below 0x21 in the first few kilobytes, while read as
// UTF-16 they are text: letters, marks, digits, punctuation, symbols and spaces. Characters
// below U+2100 have such high bytes: NUL for ASCII, 0x04 for Cyrillic, and tab, line feed, form
// feed and carriage return for Devanagari, Bengali, Gurmukhi, Telugu, Malayalam and their
// neighbours, which read byte by byte are ASCII. Text read byte by byte has no such bytes at
// almost every other place.
bool looksLikeUtf16(const QByteArray &bytes)
{
    if (bytes.startsWith("\xFF\xFE") || bytes.startsWith("\xFE\xFF"))
        return true;
    // Whole characters, and enough of them to tell.
    if (bytes.size() % 2 != 0)
        return false;
    const qsizetype checked = qMin<qsizetype>(bytes.size(), 4096);
    const qsizetype pairs = checked / 2;
    const bool hasNul = bytes.contains('\0');
    if (pairs < (hasNul ? 1 : 8))
        return false;
    for (const bool littleEndian : {true, false}) {
        const qsizetype high = littleEndian ? 1 : 0;
        qsizetype lowHigh = 0;
        for (qsizetype i = high; i < checked; i += 2)
            if (uchar(bytes[i]) < 0x21)
                ++lowHigh;
        if (lowHigh * 16 < pairs * 15)
            continue;
        QStringDecoder decoder(littleEndian ? QStringDecoder::Utf16LE : QStringDecoder::Utf16BE,
                               QStringDecoder::Flag::Stateless);
        const QString text = decoder.decode(QByteArrayView(bytes).first(checked));
        qsizetype readable = 0;
        for (const QChar c : text) {
            switch (c.category()) {
            case QChar::Other_Control:
                if (c == u'\t' || c == u'\n' || c == u'\r')
                    ++readable;
                break;
            case QChar::Other_Format:
            case QChar::Other_Surrogate:
            case QChar::Other_PrivateUse:
            case QChar::Other_NotAssigned:
                break;
            default:
                ++readable;
            }
        }
        // A file with NUL bytes is no text read byte by byte: a looser share tells it apart.
        if (!decoder.hasError() && readable * (hasNul ? 8 : 16) >= text.size() * (hasNul ? 7 : 15))
            return true;
    }
    return false;
}

} // namespace

QString DocumentFileReader::formatSize(qint64 bytes)
{
    return QLocale::c().formattedDataSize(bytes, 1, QLocale::DataSizeSIFormat);
}

std::pair<QString, QString> DocumentFileReader::sizeAndLimit(qint64 bytes)
{
    QString size = formatSize(bytes);
    QString allowed = formatSize(maximumBytes);
    if (size == allowed) {
        const QLocale english(QLocale::English);
        size = english.toString(bytes) + QStringLiteral(" bytes");
        allowed = english.toString(maximumBytes) + QStringLiteral(" bytes");
    }
    return {size, allowed};
}

std::optional<QString> DocumentFileReader::textSizeProblem(const QString &text)
{
    // Every character is at least one byte and at most three (a surrogate pair, two
    // characters, is four): the bytes are counted only when the length leaves it open.
    if (text.size() <= maximumBytes / 3)
        return std::nullopt;
    if (text.size() > maximumBytes)
        return QStringLiteral("it is too large (more than %1)").arg(formatSize(maximumBytes));
    const qint64 bytes = QStringView(text).toUtf8().size();
    if (bytes <= maximumBytes)
        return std::nullopt;
    return tooLargeReason(bytes);
}

QString DocumentFileReader::describeFailure(const QString &path, const QString &reason)
{
    return QStringLiteral("“%1” could not be opened: %2").arg(QFileInfo(path).fileName(), reason);
}

namespace {

// Why the file open at `fd` (whose fstat is `info`) is not one a page may reach; none when it is.
std::optional<QString> pageMayNotReachOpened(int fd, const struct stat &info)
{
    const QString refused = QStringLiteral("it is not a diagram document the page may reach");
    char target[4096];
    const QByteArray link = "/proc/self/fd/" + QByteArray::number(fd);
    const ssize_t length = ::readlink(link.constData(), target, sizeof target - 1);
    if (length <= 0 || length >= ssize_t(sizeof target - 1))
        return refused;
    const QString opened = QFile::decodeName(QByteArray(target, qsizetype(length)));
    struct stat there{};
    if (!pageMayReach(opened) || ::stat(QFile::encodeName(opened).constData(), &there) != 0 || there.st_dev != info.st_dev
        || there.st_ino != info.st_ino)
        return refused;
    return std::nullopt;
}

} // namespace

DocumentFileReader::Result DocumentFileReader::read(const QString &path)
{
    return readChecked(path, {});
}

DocumentFileReader::Result DocumentFileReader::readForPage(const PassedFile &file)
{
    const FileIdentity passed = file.identity;
    return readChecked(file.path, [passed](int fd, const struct stat &info) -> std::optional<QString> {
        if (FileIdentity::of(info) != passed)
            return QStringLiteral("it is no longer the file the page was given");
        return pageMayNotReachOpened(fd, info);
    });
}

DocumentFileReader::Result DocumentFileReader::readChecked(const QString &path, const OpenedCheck &check)
{
    Result result;
    const QByteArray encoded = QFile::encodeName(path);
    // O_NONBLOCK: opening a FIFO with no writer must not wait; the kind is checked on the open
    // descriptor, so what is read is what was checked.
    const int fd = ::open(encoded.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) {
        const int error = errno;
        result.reason = error == ENOENT ? QStringLiteral("there is no such file") : systemReason(error);
        return result;
    }
    struct stat info{};
    if (::fstat(fd, &info) != 0) {
        result.reason = systemReason(errno);
        ::close(fd);
        return result;
    }
    if (const std::optional<QString> kind = notRegularFileReason(info.st_mode)) {
        result.reason = *kind;
        ::close(fd);
        return result;
    }
    if (check) {
        if (const std::optional<QString> refused = check(fd, info)) {
            result.reason = *refused;
            ::close(fd);
            return result;
        }
    }
    if (info.st_size > maximumBytes) {
        result.reason = tooLargeReason(info.st_size);
        ::close(fd);
        return result;
    }
    QByteArray bytes;
    bytes.reserve(qsizetype(info.st_size));
    char buffer[65536];
    for (;;) {
        const ssize_t got = ::read(fd, buffer, sizeof buffer);
        if (got < 0) {
            if (errno == EINTR)
                continue;
            result.reason = systemReason(errno);
            ::close(fd);
            return result;
        }
        if (got == 0)
            break;
        bytes.append(buffer, qsizetype(got));
        // A file that grows while it is read is still held to the limit.
        if (bytes.size() > maximumBytes) {
            result.reason = QStringLiteral("it is too large (more than %1)").arg(formatSize(maximumBytes));
            ::close(fd);
            return result;
        }
    }
    ::close(fd);
    // The identity and times of what was read, not of what may be at the path by now.
    if (std::optional<FileDiskState> state = FileDiskState::captureWithContents(path, bytes)) {
        state->device = quint64(info.st_dev);
        state->inode = quint64(info.st_ino);
        state->size = qint64(info.st_size);
        state->modifiedNs = qint64(info.st_mtim.tv_sec) * 1000000000LL + qint64(info.st_mtim.tv_nsec);
        result.diskState = state;
    }

    if (looksLikeUtf16(bytes)) {
        result.reason = QStringLiteral("it is UTF-16 text, which Orvinta does not read (it reads UTF-8 and Windows-1252 "
                                       "or Latin-1 text)");
        return result;
    }
    if (bytes.contains('\0')) {
        result.reason = QStringLiteral("it is a binary file, not text");
        return result;
    }
    QString text;
    result.form = TextFileForm::read(bytes, &text);
    result.decodedAsLatin1 = result.form.wasReadAsLatin1();
    result.ok = true;
    result.text = text;
    return result;
}
