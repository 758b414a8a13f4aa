#include "platform/AtomicFile.h"
#include "platform/FileKind.h"
#include "platform/OutsideText.h"
#include "platform/PrivateFiles.h"
#include "platform/TemporaryNames.h"
#include "platform/UnfinishedWrites.h"
#include "platform/WholeFileIo.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QStandardPaths>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

const QString changedWhileSavingReason = QStringLiteral("the file changed on disk while it was being saved");

namespace {

std::function<void(const char *)> &stepObserver()
{
    static std::function<void(const char *)> observer;
    return observer;
}

// A named step of a write, for a test that stops the write there.
void reachStep(const char *step)
{
    if (const std::function<void(const char *)> &observer = stepObserver())
        observer(step);
}

// The reason of a failed write in words. A full disk is named as such: the system's own text
// for a short write is only "Unknown error".
QString describeFailure(int code, const QString &reason)
{
    if (code == ENOSPC)
        return QStringLiteral("the disk is full");
#ifdef EDQUOT
    if (code == EDQUOT)
        return QStringLiteral("the disk quota is exceeded");
#endif
    if (!reason.isEmpty() && reason != QLatin1String("Unknown error"))
        return reason;
    if (code != 0)
        return QString::fromLocal8Bit(std::strerror(code));
    return QStringLiteral("the file could not be written completely");
}

// Errors of fsync that only say the file cannot be synced (a pipe, a special file system).
bool isSyncUnsupported(int code)
{
    return code == EINVAL || code == EROFS || code == ENOTSUP;
}

// Makes the temporary file a write goes to before it replaces `target`: beside it, named after
// it with a dot and six random characters, the name cut (never inside a character) so that it
// stays within the longest name a folder takes. `mode` is the new file's (a replaced file's own,
// else 0666 less the umask). Answers the descriptor, or -1 with the reason in `code`.
int createTemporaryBeside(const QString &target, mode_t mode, bool replacing, QByteArray *temporary, int *code,
                          UnfinishedWrites::Replacing *note)
{
    const QFileInfo info(target);
    const QByteArray stem = QFile::encodeName(info.absolutePath()) + '/' + temporaryStemOf(target);
    static const char letters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    for (int attempt = 0; attempt < 100; ++attempt) {
        QByteArray candidate = stem;
        for (int i = 0; i < 6; ++i)
            candidate += letters[QRandomGenerator::global()->bounded(int(sizeof letters - 1))];
        // Noted before it exists, so no temporary file is ever left that the next start does
        // not know of.
        if (note)
            note->willCreate(candidate);
        const int fd = ::open(candidate.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
        if (fd >= 0) {
            struct stat made{};
            if (note && ::fstat(fd, &made) == 0)
                note->created(made.st_dev, made.st_ino);
            // The umask may have narrowed a replaced file's rights: it keeps its own.
            if (replacing && ::fchmod(fd, mode) != 0) {
                // Rights that cannot be given keep the umask's: the text is still written.
            }
            *temporary = candidate;
            return fd;
        }
        if (errno != EEXIST) {
            *code = errno;
            return -1;
        }
    }
    *code = EEXIST;
    return -1;
}

// The one file a write may reach, when the caller checked which file that is: `elsewhere` is
// set when the file found is another one, and nothing was written.
struct OnlyFile
{
    FileIdentity identity;
    bool *elsewhere = nullptr;
};

// Rewrites a file through its own descriptor, keeping its old text safe until the new one is
// complete: space is reserved first (a full disk fails before anything changed), the old text
// waits in a copy outside the folder, and it is written back when the new text cannot be.
bool writeInPlace(const QString &path, const QByteArray &bytes, QString *error, const ReplaceCheck &mayReplace,
                  const OnlyFile *only, WrittenFile *written)
{
    const auto fail = [error](int code, const QString &detail = {}) {
        if (error)
            *error = describeFailure(code, QString()) + detail;
        return false;
    };
    reachStep("opening");
    // Never through a link: the caller names the file itself.
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDWR | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0)
        return fail(errno);
    struct Closer
    {
        int fd;
        ~Closer() { ::close(fd); }
    } closer{fd};
    struct stat info{};
    if (::fstat(fd, &info) != 0)
        return fail(errno);
    if (!S_ISREG(info.st_mode)) {
        if (error)
            *error = QStringLiteral("it is not a regular file");
        return false;
    }
    // What was opened is the file checked, or nothing of it is read or written: another file
    // put at the name since the check is left alone.
    if (only && FileIdentity::of(info) != only->identity) {
        if (only->elsewhere)
            *only->elsewhere = true;
        return false;
    }
    int code = 0;
    QByteArray old;
    if (!readAllAt(fd, info.st_size, &old, &code))
        return fail(code);

    // The old text waits outside the folder until the new text is complete, with a note that
    // lets the next start undo a rewrite cut off by the application's end.
    UnfinishedWrites::Rewriting kept(path, info.st_dev, info.st_ino, old, bytes);
    reachStep("kept");

    // The file is still what the save was decided on, right before it is rewritten.
    if (mayReplace && !mayReplace()) {
        if (error)
            *error = changedWhileSavingReason;
        return false;
    }

    const qint64 needed = qMax<qint64>(old.size(), bytes.size());
    if (const int reserved = ::posix_fallocate(fd, 0, off_t(needed)); reserved != 0) {
        const bool noSpace = reserved == ENOSPC
#ifdef EDQUOT
                             || reserved == EDQUOT
#endif
            ;
        if (noSpace) {
            // Whatever the attempt added is given back; the text is untouched.
            [[maybe_unused]] const int trimmed = ::ftruncate(fd, off_t(old.size()));
            return fail(reserved);
        }
        // Reserving is not supported here: the write below tells when space runs out.
    }

    const auto complete = [fd](const QByteArray &text, int *why) {
        reachStep("rewriting");
        if (!writeAllAt(fd, text, why))
            return false;
        reachStep("truncating");
        if (::ftruncate(fd, off_t(text.size())) != 0) {
            *why = errno;
            return false;
        }
        if (::fsync(fd) != 0 && !isSyncUnsupported(errno)) {
            *why = errno;
            return false;
        }
        return true;
    };
    if (complete(bytes, &code)) {
        if (written)
            *written = WrittenFile{path, FileIdentity::of(info)};
        return true;
    }
    int restoreCode = 0;
    if (complete(old, &restoreCode))
        return fail(code, QStringLiteral("; the file keeps its previous text"));
    const bool keptPrevious = kept.noted();
    kept.finished(true);
    return fail(code, keptPrevious ? QStringLiteral("; its previous text is kept in ") + kept.previousCopy() : QString());
}

// Writes as writeFileAtomically describes; with `only`, into that very file or nowhere.
bool writeReplacing(const QString &path, const QByteArray &bytes, QString *error, AtLink atLink,
                    const ReplaceCheck &mayReplace, const OnlyFile *only, WrittenFile *written)
{
    const auto fail = [error](int code) {
        if (error)
            *error = describeFailure(code, QString());
        return false;
    };
    // A link is followed (the file it points to gets the text, and the link stays a link), or
    // replaced: the new file takes the link's place, and what it led to is left alone.
    const QFileInfo given(path);
    const bool follow = atLink == AtLink::follow && given.isSymLink();
    const QString target = follow ? (given.exists() ? given.canonicalFilePath() : given.symLinkTarget())
                                  : given.absoluteFilePath();
    struct stat existing{};
    const QByteArray encodedTarget = QFile::encodeName(target);
    const bool exists = (atLink == AtLink::follow ? ::stat(encodedTarget.constData(), &existing)
                                                  : ::lstat(encodedTarget.constData(), &existing))
                            == 0
                        && !S_ISLNK(existing.st_mode);
    // Only a regular file is replaced: a pipe, a device or a folder at the name (or where its link
    // leads) stays what it is, and the write says why it did not happen.
    if (exists && atLink == AtLink::follow) {
        if (const std::optional<QString> kind = notRegularFileReason(existing.st_mode)) {
            if (error)
                *error = *kind;
            return false;
        }
    }

    int code = 0;
    QByteArray temporary;
    // A temporary file in a user's folder is noted until it is gone, so a write cut off by the
    // application's end leaves nothing there that the next start does not remove or name. (The
    // application's own stores are written without a note: the note itself is one.)
    std::optional<UnfinishedWrites::Replacing> note;
    if (atLink != AtLink::replace)
        note.emplace(target);
    const int fd = createTemporaryBeside(target, exists ? mode_t(existing.st_mode & 07777) : mode_t(0666), exists,
                                         &temporary, &code, note ? &*note : nullptr);
    if (fd < 0) {
        note.reset();
        // No temporary file may be made beside an existing file: it is rewritten in place.
        if ((code == EACCES || code == EPERM) && exists && S_ISREG(existing.st_mode))
            return writeInPlace(target, bytes, error, mayReplace, only, written);
        return fail(code);
    }
    // The file that takes the target's place, as it is known by its own descriptor.
    struct stat made{};
    bool ok = ::fstat(fd, &made) == 0;
    if (!ok)
        code = errno;
    ok = ok && writeAllAt(fd, bytes, &code);
    if (ok && ::fsync(fd) != 0 && !isSyncUnsupported(errno)) {
        code = errno;
        ok = false;
    }
    if (::close(fd) != 0 && ok) {
        code = errno;
        ok = false;
    }
    // (A write of the application's own stores is named apart: the notes and the texts a
    // rewrite in place keeps are written so.)
    reachStep(note ? "synced" : "storing");
    // What the save was decided on is compared once more, right before the file is replaced:
    // a change made while the new text was written and synced is never replaced unasked.
    bool changedMeanwhile = false;
    if (ok && mayReplace && !mayReplace()) {
        changedMeanwhile = true;
        ok = false;
    }
    if (note)
        reachStep("replacing");
    if (ok && ::rename(temporary.constData(), QFile::encodeName(target).constData()) != 0) {
        code = errno;
        ok = false;
    }
    if (ok) {
        if (written)
            *written = WrittenFile{target, FileIdentity::of(made)};
        return true;
    }
    ::unlink(temporary.constData());
    if (changedMeanwhile) {
        if (error)
            *error = changedWhileSavingReason;
        return false;
    }
    return fail(code);
}

} // namespace

QString unfinishedWritesFolder()
{
    return UnfinishedWrites::folder();
}

void setAtomicWriteStepObserverForTesting(std::function<void(const char *step)> observer)
{
    stepObserver() = std::move(observer);
}

bool writeFileAtomically(const QString &path, const QByteArray &bytes, QString *error, AtLink atLink,
                         const ReplaceCheck &mayReplace, WrittenFile *written)
{
    return writeReplacing(path, bytes, error, atLink, mayReplace, nullptr, written);
}

bool writeOnlyToFile(const QString &path, const QByteArray &bytes, const FileIdentity &only, QString *error,
                     const ReplaceCheck &mayReplace, WrittenFile *written)
{
    const QFileInfo given(path);
    // The file the path leads to now, every link resolved, so the last component is no link.
    const QString target = given.isSymLink() ? given.canonicalFilePath() : given.absoluteFilePath();
    const QString notThatFile =
        target == given.absoluteFilePath()
            ? QStringLiteral("it is not the file that was checked (another file was put in its place); nothing was written")
            : QStringLiteral("it now leads to “%1”, not the file that was checked; nothing was written")
                  .arg(OutsideText::oneLine(target));
    const auto stillThatFile = [&target, &only]() {
        struct stat there{};
        return !target.isEmpty() && ::lstat(QFile::encodeName(target).constData(), &there) == 0
               && S_ISREG(there.st_mode) && FileIdentity::of(there) == only;
    };
    if (target.isEmpty() || !QFileInfo::exists(target)) {
        if (error)
            *error = describeFailure(ENOENT, QString());
        return false;
    }
    if (!stillThatFile()) {
        if (error)
            *error = notThatFile;
        return false;
    }
    // Right before the file is replaced, it must still be that very file, and then whatever the
    // caller compares.
    bool movedMeanwhile = false;
    const ReplaceCheck check = [&stillThatFile, &movedMeanwhile, &mayReplace]() {
        if (!stillThatFile()) {
            movedMeanwhile = true;
            return false;
        }
        return !mayReplace || mayReplace();
    };
    const OnlyFile opened{only, &movedMeanwhile};
    const bool ok = writeReplacing(target, bytes, error, AtLink::replaceDocument, check, &opened, written);
    if (!ok && movedMeanwhile && error)
        *error = notThatFile;
    return ok;
}
