#pragma once

#include <QString>
#include <optional>

// Reads a document's text for a page: only a regular file of sane size, decoded as strict UTF-8,
// inside the file's bookmarked access; a first read records a bookmark for the file.
class TextFileReader
{
public:
    static constexpr qint64 maxBytes = 16 * 1024 * 1024;

    // The text, or none with `error` describing why not.
    static std::optional<QString> read(const QString &path, QString *error);
};
