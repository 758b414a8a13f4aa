#include "documents/DocumentFileReader.h"
#include "documents/DiagramDocumentPath.h"
#include "platform/FileKind.h"

#include <QFileInfo>
#include <QLocale>
#include <QStringDecoder>

#include <algorithm>
#include <array>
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

// Bytes that read as text byte by byte: UTF-8 (ASCII included; a sequence cut by the end of
// the bytes looked at counts), with no control character but tab, line feed, vertical tab, form
// feed, carriage return and escape (colour codes pasted from a terminal). With `windows1252`, a
// byte that starts no UTF-8 sequence may also be any character Windows-1252 gives a byte from
// 0x80 (all but the five bytes it leaves undefined), as such a file is read.
bool readsAsText(QByteArrayView bytes, bool cut, bool windows1252)
{
    const auto isWindows1252 = [windows1252](uchar byte) {
        return windows1252 && byte >= 0x80 && byte != 0x81 && byte != 0x8D && byte != 0x8F && byte != 0x90
               && byte != 0x9D;
    };
    for (qsizetype at = 0; at < bytes.size();) {
        const uchar byte = uchar(bytes[at]);
        if (byte < 0x80) {
            if (byte < 0x20 && (byte < 0x09 || byte > 0x0D) && byte != 0x1B)
                return false;
            ++at;
            continue;
        }
        qsizetype length = 0;
        uchar low = 0x80, high = 0xBF;
        if (byte >= 0xC2 && byte <= 0xDF) {
            length = 2;
        } else if (byte >= 0xE0 && byte <= 0xEF) {
            length = 3;
            low = byte == 0xE0 ? 0xA0 : 0x80;
            high = byte == 0xED ? 0x9F : 0xBF;
        } else if (byte >= 0xF0 && byte <= 0xF4) {
            length = 4;
            low = byte == 0xF0 ? 0x90 : 0x80;
            high = byte == 0xF4 ? 0x8F : 0xBF;
        }
        bool whole = length > 0;
        for (qsizetype i = 1; whole && i < length; ++i) {
            if (at + i >= bytes.size()) {
                if (cut)
                    return true;
                whole = false;
                break;
            }
            const uchar next = uchar(bytes[at + i]);
            whole = next >= (i == 1 ? low : 0x80) && next <= (i == 1 ? high : 0xBF);
        }
        if (whole) {
            at += length;
        } else if (isWindows1252(byte)) {
            ++at;
        } else {
            return false;
        }
    }
    return true;
}

// The pattern UTF-16 text in a script of U+0100 to U+1FFF (Greek, Cyrillic, Hebrew, Arabic, the
// scripts of India, ...) has without ASCII: every character's high byte is the same byte below
// 0x20, so one of every two bytes is that byte (tab, line feed, form feed or carriage return for
// the scripts of India). Text read byte by byte never has one such byte at almost every other
// place.
bool hasScriptHighBytes(QByteArrayView bytes)
{
    for (const qsizetype parity : {0, 1}) {
        std::array<qsizetype, 0x20> counts{};
        qsizetype places = 0;
        for (qsizetype at = parity; at < bytes.size(); at += 2) {
            ++places;
            if (const uchar byte = uchar(bytes[at]); byte < 0x20)
                ++counts[byte];
        }
        if (places > 0 && *std::max_element(counts.begin(), counts.end()) * 16 >= places * 15)
            return true;
    }
    return false;
}

// Where characters of text written without ASCII lie: U+0100 to U+1FFF (Greek, Cyrillic,
// Hebrew, Arabic, the scripts of India and South-East Asia, ...), and from U+2E80 the CJK
// radicals and punctuation, kana, Hangul, the ideographs, Yi, and the full-width forms.
bool inScriptWithoutAscii(char16_t c)
{
    return (c >= 0x0100 && c < 0x2000) || (c >= 0x2E80 && c < 0xD800) || (c >= 0xF900 && c < 0xFB00)
           || (c >= 0xFE30 && c < 0xFFF0);
}

// UTF-16 text: its byte-order mark, or without one, bytes that do not read as text byte by byte
// (see readsAsText) and that, read as UTF-16 in either order, are valid text in the first few
// kilobytes: letters, marks, digits, punctuation, symbols and spaces. Without NUL bytes, so
// without a single ASCII character, almost every character must also lie in a script written
// without ASCII; and bytes that read as Windows-1252 (or UTF-8 with stray bytes) are that text,
// however their pairs read (two ASCII letters make an ideograph), unless they show the pattern of
// a script's high bytes (see hasScriptHighBytes). With NUL bytes (ASCII, line ends, or characters
// such as U+4E00 and U+AC00), a looser share tells UTF-16 from a binary file. A text that holds a
// stray NUL byte or two is no UTF-16.
bool looksLikeUtf16(const QByteArray &bytes)
{
    if (bytes.startsWith("\xFF\xFE") || bytes.startsWith("\xFE\xFF"))
        return true;
    // Whole characters, and enough of them to tell.
    if (bytes.size() % 2 != 0)
        return false;
    const qsizetype checked = qMin<qsizetype>(bytes.size(), 4096);
    const QByteArrayView sample = QByteArrayView(bytes).first(checked);
    const bool cut = checked < bytes.size();
    if (readsAsText(sample, cut, false))
        return false;
    const qsizetype nuls = sample.count('\0');
    if (nuls == 0 && readsAsText(sample, cut, true) && !hasScriptHighBytes(sample))
        return false;
    const qsizetype pairs = checked / 2;
    if (pairs < (nuls > 0 ? 1 : 8))
        return false;
    if (nuls > 0 && nuls * 4 < checked) {
        QByteArray rest = sample.toByteArray();
        rest.replace('\0', QByteArray());
        if (readsAsText(rest, cut, false))
            return false;
    }
    for (const bool littleEndian : {true, false}) {
        QStringDecoder decoder(littleEndian ? QStringDecoder::Utf16LE : QStringDecoder::Utf16BE,
                               QStringDecoder::Flag::Stateless);
        QString text = decoder.decode(sample);
        // A pair cut by the end of what is looked at is whole in the file.
        if (cut && !text.isEmpty() && text.back().isHighSurrogate())
            text.chop(1);
        if (decoder.hasError() || text.isEmpty())
            continue;
        qsizetype readable = 0, inScript = 0;
        for (qsizetype i = 0; i < text.size(); ++i) {
            const QChar c = text.at(i);
            if (c.isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate()) {
                const char32_t code = QChar::surrogateToUcs4(c, text.at(i + 1));
                switch (QChar::category(code)) {
                case QChar::Other_PrivateUse:
                case QChar::Other_NotAssigned:
                    break;
                default:
                    readable += 2;
                    inScript += 2;
                }
                ++i;
                continue;
            }
            if (inScriptWithoutAscii(c.unicode()))
                ++inScript;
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
        if (nuls > 0 ? readable * 8 >= text.size() * 7
                     : readable * 16 >= text.size() * 15 && inScript * 16 >= text.size() * 15)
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
