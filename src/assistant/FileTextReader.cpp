#include "assistant/FileTextReader.h"

#include "documents/ChosenFiles.h"
#include "documents/DocumentFileReader.h"
#include "documents/FilePathResolver.h"

std::optional<QString> readFileText(const PassedFile &file, QString *error)
{
    const QString &path = file.path;
    FilePathResolver &resolver = FilePathResolver::shared();
    const bool bookmarked = resolver.resolveBookmark(path).has_value();
    // The documents' one reader, as the editor opens them (Windows-1252 text, the size limit),
    // and what it opened is checked against the page's rule.
    std::optional<QString> text = resolver.withSecurityScopedAccess<std::optional<QString>>(
        path, [error, &file](const QString &location) -> std::optional<QString> {
            DocumentFileReader::Result read = DocumentFileReader::readForPage(PassedFile{location, file.identity});
            if (!read.ok) {
                if (error)
                    *error = DocumentFileReader::describeFailure(location, read.reason);
                return std::nullopt;
            }
            return std::move(read.text);
        });
    if (text && !bookmarked)
        ChosenFiles::bookmarkReadFile(path, file.identity);
    return text;
}
