#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QHash>
#include <QList>
#include <QString>
#include <optional>

// How a document's bytes hold its text, so that a save changes only what the user changed:
// whether the file starts with the UTF-8 byte-order mark, which bytes were not UTF-8 (see
// Encoding), and the line ends as read, line by line. The editor keeps one
// line-end style per document; writing puts each line's own end back where the line is still
// as read, and the file's most common end on lines the user added or changed.
class TextFileForm
{
public:
    // The UTF-8 byte-order mark.
    static inline const QByteArray byteOrderMark = QByteArrayLiteral("\xEF\xBB\xBF");

    // How the bytes were decoded.
    enum class Encoding {
        utf8,
        // UTF-8 but for some bytes that are not: every valid UTF-8 character is kept, and each
        // stray byte shows as the character Windows-1252 gives it (U+FFFD where it gives none).
        // A save writes the lines holding stray bytes back as they were while they are unchanged.
        utf8WithStrayBytes,
        // Not UTF-8 and no UTF-8 character beyond ASCII in it: every byte is read as
        // Windows-1252, which prints what Latin-1 leaves as invisible control characters (€,
        // curly quotes, dashes) and agrees with it otherwise. A save writes UTF-8.
        windows1252,
    };
    struct StrayByte
    {
        int line = 0; // from 1
        uchar byte = 0;
    };

    // The form of `bytes` (a file as read) and, in `text`, their text without the byte-order
    // mark (see Encoding).
    static TextFileForm read(const QByteArray &bytes, QString *text);

    bool hasByteOrderMark() const { return m_byteOrderMark; }
    Encoding encoding() const { return m_encoding; }
    // Not read as the bytes' own UTF-8 throughout: a save writes some of them otherwise.
    bool wasReadAsLatin1() const { return m_encoding != Encoding::utf8; }
    // What the window says about a file read in this form before a save rewrites its bytes;
    // none for clean UTF-8.
    std::optional<QString> readingNotice(const QString &fileName) const;

    // The bytes of `text` in this form: UTF-8, the byte-order mark when the file had one, and
    // the line ends as read (see above).
    QByteArray encode(const QString &text) const;
    // `text` with the line ends this form gives it.
    QString withLineEnds(const QString &text) const;
    // The two texts have the same lines; their line ends may differ (the editor keeps one
    // style for a file read with several).
    static bool sameLines(QStringView one, QStringView other);

private:
    void decodeNotCleanUtf8(QByteArrayView body);

    bool m_byteOrderMark = false;
    Encoding m_encoding = Encoding::utf8;
    // The first stray bytes of a file read as utf8WithStrayBytes, and how many there are.
    QList<StrayByte> m_strayBytes;
    qsizetype m_strayCount = 0;
    // For such a file: its text as read, and the bytes of each line holding stray bytes (by
    // line index, from 0, without the line end), written back while the line is unchanged.
    QString m_readText;
    QHash<int, QByteArray> m_strayLines;
    // The most common line end as read (empty: the file had none).
    QString m_commonEnd;
    // Lines end in more than one way: the text as read is kept to put each end back.
    bool m_mixed = false;
    QString m_text;
};

// The form of every document as the application last read or wrote it, keyed by full path,
// for this run. Main thread only.
class KnownTextForms
{
public:
    static void record(const QString &path, const TextFileForm &form);
    // Records the form of bytes just written to `path`.
    static void recordWritten(const QString &path, const QByteArray &bytes);
    static std::optional<TextFileForm> recorded(const QString &path);
    static void forget(const QString &path);
    static void rename(const QString &from, const QString &to);
    // `text` as bytes for `path`: in its recorded form, else plain UTF-8.
    static QByteArray encodeFor(const QString &path, const QString &text);

private:
    static QHash<QString, TextFileForm> &forms();
};
