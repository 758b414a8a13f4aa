#include "platform/DesktopRecentDocuments.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <memory>

// GLib names a struct member `signals`, which Qt defines as a keyword.
#pragma push_macro("signals")
#undef signals
#include <glib.h>
#pragma pop_macro("signals")

namespace {

// The desktops' lists stay small; anything far larger is not read.
constexpr qint64 largestReadableFile = 32 * 1024 * 1024;

struct BookmarkFileFree
{
    void operator()(GBookmarkFile *file) const { g_bookmark_file_free(file); }
};
using BookmarkFile = std::unique_ptr<GBookmarkFile, BookmarkFileFree>;

QString takeError(GError *error)
{
    const QString text = error ? QString::fromUtf8(error->message) : QStringLiteral("unknown error");
    if (error)
        g_error_free(error);
    return text;
}

QString glibString(gchar *text)
{
    const QString result = QString::fromUtf8(text);
    g_free(text);
    return result;
}

// The list as stored, or the reason it cannot be used. A missing or empty file is an empty list.
BookmarkFile load(const QString &path, QString *failure)
{
    BookmarkFile file(g_bookmark_file_new());
    const QFileInfo info(path);
    if (!info.exists() || (info.isFile() && info.size() == 0))
        return file;
    if (!info.isFile()) {
        *failure = QStringLiteral("it is not a regular file");
        return nullptr;
    }
    if (info.size() > largestReadableFile) {
        *failure = QStringLiteral("it is larger than %1 MB").arg(largestReadableFile / (1024 * 1024));
        return nullptr;
    }
    GError *error = nullptr;
    if (!g_bookmark_file_load_from_file(file.get(), QFile::encodeName(path).constData(), &error)) {
        *failure = takeError(error);
        return nullptr;
    }
    return file;
}

// Writes the whole list in one step (a new file renamed over the old one), readable by the
// user only: the list names the user's documents.
std::optional<QString> save(GBookmarkFile *file, const QString &path)
{
    if (!QDir().mkpath(QFileInfo(path).absolutePath()))
        return QStringLiteral("its folder cannot be made");
    GError *error = nullptr;
    gsize length = 0;
    gchar *data = g_bookmark_file_to_data(file, &length, &error);
    if (!data)
        return takeError(error);
    const gboolean written =
        g_file_set_contents_full(QFile::encodeName(path).constData(), data, gssize(length),
                                 G_FILE_SET_CONTENTS_CONSISTENT, 0600, &error);
    g_free(data);
    if (!written)
        return takeError(error);
    return std::nullopt;
}

std::optional<QString> uriOf(const QString &path)
{
    GError *error = nullptr;
    gchar *uri = g_filename_to_uri(QFile::encodeName(QFileInfo(path).absoluteFilePath()).constData(), nullptr, &error);
    if (!uri) {
        g_clear_error(&error);
        return std::nullopt;
    }
    return glibString(uri);
}

QString described(const QString &path, const QString &reason)
{
    return QStringLiteral("The desktop's recent documents list “") + path
           + QStringLiteral("” was left as it is: ") + reason;
}

} // namespace

DesktopRecentDocuments::DesktopRecentDocuments(const QString &filePath, const QString &applicationName,
                                               const QString &program)
    : m_filePath(filePath), m_applicationName(applicationName), m_program(program)
{
}

QString DesktopRecentDocuments::defaultFilePath()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation)
           + QStringLiteral("/recently-used.xbel");
}

QString DesktopRecentDocuments::exec() const
{
    // "%u" is replaced by the document's address when the desktop opens it.
    return glibString(g_shell_quote(QFile::encodeName(m_program).constData())) + QStringLiteral(" %u");
}

std::optional<QString> DesktopRecentDocuments::add(const QList<Document> &documents)
{
    if (documents.isEmpty())
        return std::nullopt;
    QString failure;
    BookmarkFile file = load(m_filePath, &failure);
    if (!file)
        return described(m_filePath, failure);
    const QByteArray name = m_applicationName.toUtf8();
    const QByteArray command = exec().toUtf8();
    bool changed = false;
    for (const Document &document : documents) {
        const std::optional<QString> uri = uriOf(document.path);
        if (!uri)
            continue;
        const QByteArray address = uri->toUtf8();
        g_bookmark_file_add_application(file.get(), address.constData(), name.constData(), command.constData());
        if (!document.mimeType.isEmpty())
            g_bookmark_file_set_mime_type(file.get(), address.constData(), document.mimeType.toUtf8().constData());
        changed = true;
    }
    if (!changed)
        return std::nullopt;
    if (const std::optional<QString> failed = save(file.get(), m_filePath))
        return described(m_filePath, *failed);
    return std::nullopt;
}

std::optional<QString> DesktopRecentDocuments::removeApplicationEntries()
{
    if (!QFileInfo::exists(m_filePath))
        return std::nullopt;
    QString failure;
    BookmarkFile file = load(m_filePath, &failure);
    if (!file)
        return described(m_filePath, failure);
    const QByteArray name = m_applicationName.toUtf8();
    bool changed = false;
    gsize count = 0;
    gchar **uris = g_bookmark_file_get_uris(file.get(), &count);
    for (gsize i = 0; i < count; ++i) {
        if (!g_bookmark_file_has_application(file.get(), uris[i], name.constData(), nullptr))
            continue;
        g_bookmark_file_remove_application(file.get(), uris[i], name.constData(), nullptr);
        gsize others = 0;
        gchar **applications = g_bookmark_file_get_applications(file.get(), uris[i], &others, nullptr);
        g_strfreev(applications);
        if (others == 0)
            g_bookmark_file_remove_item(file.get(), uris[i], nullptr);
        changed = true;
    }
    g_strfreev(uris);
    if (!changed)
        return std::nullopt;
    if (const std::optional<QString> failed = save(file.get(), m_filePath))
        return described(m_filePath, *failed);
    return std::nullopt;
}
