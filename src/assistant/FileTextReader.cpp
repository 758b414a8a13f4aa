#include "assistant/FileTextReader.h"

#include "documents/FilePathResolver.h"

#include <QFile>
#include <QFileInfo>
#include <QStringDecoder>

namespace {
constexpr qint64 kMaxFileBytes = 16 * 1024 * 1024;
}

std::optional<QString> readFileText(const QString &path, QString *error)
{
    FilePathResolver &resolver = FilePathResolver::shared();
    const bool bookmarked = resolver.resolveBookmark(path).has_value();
    std::optional<QString> text = resolver.withSecurityScopedAccess<std::optional<QString>>(
        path, [error](const QString &location) -> std::optional<QString> {
            const QFileInfo info(location);
            if (!info.isFile()) {
                *error = QStringLiteral("The item is not a regular file.");
                return std::nullopt;
            }
            if (info.size() > kMaxFileBytes) {
                *error = QStringLiteral("The file is too large to open.");
                return std::nullopt;
            }
            QFile file(location);
            if (!file.open(QIODevice::ReadOnly)) {
                *error = file.errorString();
                return std::nullopt;
            }
            QStringDecoder decoder(QStringDecoder::Utf8);
            QString decoded = decoder.decode(file.readAll());
            if (decoder.hasError()) {
                *error = QStringLiteral("The file couldn’t be opened because it isn’t in the correct format.");
                return std::nullopt;
            }
            return decoded;
        });
    if (text && !bookmarked)
        resolver.saveBookmark(path, path);
    return text;
}
