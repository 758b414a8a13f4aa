#pragma once

#include "documents/FileDiskState.h"
#include "documents/PassedFile.h"
#include "documents/TextFileForm.h"

#include <QString>

#include <functional>
#include <optional>
#include <utility>

struct stat;

// Reads a diagram file for the editor without ever blocking or reading without end: only a
// regular file of at most `maximumBytes` is opened (a FIFO, a device or a folder is refused
// before anything is read). Text that is not clean UTF-8 but holds no NUL byte is read as
// TextFileForm says; UTF-16 text is refused as such, a file with NUL bytes as binary.
class DocumentFileReader
{
public:
    static constexpr qint64 maximumBytes = 20 * 1000 * 1000;

    struct Result
    {
        bool ok = false;
        QString text;
        // True when the bytes were not clean UTF-8 (see TextFileForm::Encoding).
        bool decodedAsLatin1 = false;
        // Why the file was refused, for a message that also names the file.
        QString reason;
        // What was read: the file's disk state with the hash of the bytes read.
        std::optional<FileDiskState> diskState;
        // How the bytes hold the text (byte-order mark, line ends), for writing it back alike.
        TextFileForm form;
    };

    // The one reader of documents, for every road (the editor, the pages, the cloud): the path
    // is opened once, the descriptor checked (fstat) and read.
    static Result read(const QString &path);
    // The same for a page's request, of the file the pages' gate passed: what was opened must
    // be that very file (same device and inode) and must itself pass the page's file rule (the
    // file the descriptor holds, as the system names it, is a diagram document a page may
    // reach), so a link swapped between the check and the open reaches nothing else.
    static Result readForPage(const PassedFile &file);

    // Why a text from elsewhere (a page's proposal) cannot be a document's text: it holds more
    // bytes of UTF-8 than a file may have when opened. None when it can.
    static std::optional<QString> textSizeProblem(const QString &text);

    // "“name”: reason" — the file named for a message in the window.
    static QString describeFailure(const QString &path, const QString &reason);
    // A size in bytes as people read it ("21.3 MB").
    static QString formatSize(qint64 bytes);
    // `bytes` and the limit as people read them, in bytes when the two would read alike
    // ("20,000,001 bytes", "20,000,000 bytes"), so a message never names the limit as too much.
    static std::pair<QString, QString> sizeAndLimit(qint64 bytes);

private:
    // Why the file opened (its descriptor and fstat) may not be read; none when it may.
    using OpenedCheck = std::function<std::optional<QString>(int fd, const struct stat &info)>;
    static Result readChecked(const QString &path, const OpenedCheck &check);
};
