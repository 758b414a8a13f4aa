#pragma once

#include <QByteArray>
#include <QHash>
#include <QString>
#include <optional>

// How a document's bytes hold its text, so that a save changes only what the user changed:
// whether the file starts with the UTF-8 byte-order mark, whether it was read as Latin-1
// (it is written as UTF-8 then), and the line ends as read, line by line. The editor keeps one
// line-end style per document; writing puts each line's own end back where the line is still
// as read, and the file's most common end on lines the user added or changed.
class TextFileForm
{
public:
    // The UTF-8 byte-order mark.
    static inline const QByteArray byteOrderMark = QByteArrayLiteral("\xEF\xBB\xBF");

    // The form of `bytes` (a file as read) and, in `text`, their text without the byte-order
    // mark: UTF-8, or Latin-1 when the bytes are not valid UTF-8.
    static TextFileForm read(const QByteArray &bytes, QString *text);

    bool hasByteOrderMark() const { return m_byteOrderMark; }
    bool wasReadAsLatin1() const { return m_latin1; }

    // The bytes of `text` in this form: UTF-8, the byte-order mark when the file had one, and
    // the line ends as read (see above).
    QByteArray encode(const QString &text) const;
    // `text` with the line ends this form gives it.
    QString withLineEnds(const QString &text) const;
    // What the window says when a file was read as Latin-1 (saving changes its bytes).
    static QString latin1Notice(const QString &fileName);
    // The two texts have the same lines; their line ends may differ (the editor keeps one
    // style for a file read with several).
    static bool sameLines(QStringView one, QStringView other);

private:
    bool m_byteOrderMark = false;
    bool m_latin1 = false;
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
