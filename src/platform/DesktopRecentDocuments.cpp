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

struct DateTimeUnref
{
    void operator()(GDateTime *time) const { g_date_time_unref(time); }
};
using DateTime = std::unique_ptr<GDateTime, DateTimeUnref>;

// Apart in time far enough to survive the list's stored precision.
constexpr GTimeSpan registrationStep = G_TIME_SPAN_MILLISECOND;

DateTime later(GDateTime *time, GTimeSpan span)
{
    return DateTime(g_date_time_add(time, span));
}

bool isRegisteredOnlyBy(GBookmarkFile *file, const char *uri, const QByteArray &name)
{
    gsize count = 0;
    gchar **applications = g_bookmark_file_get_applications(file, uri, &count, nullptr);
    const bool only = count == 1 && applications && name == applications[0];
    g_strfreev(applications);
    return only;
}

// Gives this application's registration of `uri` the date `stamp` (`used`: one more use). The
// entry's own dates follow when only this application registered it; an entry other
// applications share never has its dates moved back.
void stampRegistration(GBookmarkFile *file, const char *uri, const QByteArray &name, const QByteArray &command,
                       GDateTime *stamp, bool used)
{
    GDateTime *before = g_bookmark_file_has_item(file, uri) ? g_bookmark_file_get_modified_date_time(file, uri, nullptr)
                                                            : nullptr;
    DateTime modifiedBefore(before ? g_date_time_ref(before) : nullptr);
    guint count = 0;
    const bool registered = g_bookmark_file_get_application_info(file, uri, name.constData(), nullptr, &count,
                                                                 nullptr, nullptr);
    // Setting the registration dates the entry as modified now; its dates are set after it.
    g_bookmark_file_set_application_info(file, uri, name.constData(), command.constData(),
                                         used || !registered ? -1 : int(count), stamp, nullptr);
    const bool own = isRegisteredOnlyBy(file, uri, name);
    GDateTime *modified = stamp;
    if (!own && modifiedBefore && g_date_time_compare(modifiedBefore.get(), stamp) > 0)
        modified = modifiedBefore.get();
    g_bookmark_file_set_modified_date_time(file, uri, modified);
    if (used) {
        GDateTime *visited = g_bookmark_file_get_visited_date_time(file, uri, nullptr);
        if (own || !visited || g_date_time_compare(visited, stamp) < 0)
            g_bookmark_file_set_visited_date_time(file, uri, stamp);
    }
}

// Takes the application's registration off every entry whose address is not in `keep`; an entry
// no other application registered goes. True when anything was taken.
bool dropRegistrations(GBookmarkFile *file, const QByteArray &name, const QStringList &keep)
{
    bool changed = false;
    gsize count = 0;
    gchar **uris = g_bookmark_file_get_uris(file, &count);
    for (gsize i = 0; i < count; ++i) {
        if (keep.contains(QString::fromUtf8(uris[i])) || !g_bookmark_file_has_application(file, uris[i], name.constData(), nullptr))
            continue;
        g_bookmark_file_remove_application(file, uris[i], name.constData(), nullptr);
        gsize others = 0;
        g_strfreev(g_bookmark_file_get_applications(file, uris[i], &others, nullptr));
        if (others == 0)
            g_bookmark_file_remove_item(file, uris[i], nullptr);
        changed = true;
    }
    g_strfreev(uris);
    return changed;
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

std::optional<QString> DesktopRecentDocuments::removeApplicationEntries()
{
    if (!QFileInfo::exists(m_filePath))
        return std::nullopt;
    QString failure;
    BookmarkFile file = load(m_filePath, &failure);
    if (!file)
        return described(m_filePath, failure);
    if (!dropRegistrations(file.get(), m_applicationName.toUtf8(), {}))
        return std::nullopt;
    if (const std::optional<QString> failed = save(file.get(), m_filePath))
        return described(m_filePath, *failed);
    return std::nullopt;
}

namespace {
// The entry has a type and another application registered it too.
bool typedByAnotherApplication(GBookmarkFile *file, const char *uri, const QByteArray &ownName)
{
    gchar *type = g_bookmark_file_get_mime_type(file, uri, nullptr);
    const bool typed = type && *type;
    g_free(type);
    if (!typed)
        return false;
    gsize count = 0;
    gchar **names = g_bookmark_file_get_applications(file, uri, &count, nullptr);
    bool other = false;
    for (gsize i = 0; i < count && !other; ++i)
        other = ownName != names[i];
    g_strfreev(names);
    return other;
}
} // namespace

std::optional<QString> DesktopRecentDocuments::keepInStep(const QList<Document> &newestFirst, const QStringList &usedNow)
{
    QString failure;
    BookmarkFile file = load(m_filePath, &failure);
    if (!file)
        return described(m_filePath, failure);
    const QByteArray name = m_applicationName.toUtf8();
    const QByteArray command = exec().toUtf8();

    // Each document's address (none for a path that has none), and the listed addresses.
    QList<std::optional<QByteArray>> addresses;
    QStringList listed;
    for (const Document &document : newestFirst) {
        const std::optional<QString> uri = uriOf(document.path);
        addresses << (uri ? std::optional<QByteArray>(uri->toUtf8()) : std::nullopt);
        if (uri)
            listed << *uri;
    }

    // Documents that fell off the recent files.
    bool changed = dropRegistrations(file.get(), name, listed);

    // From the oldest to the newest, each registration dated after the one before it.
    QStringList used;
    for (const QString &path : usedNow)
        if (const std::optional<QString> uri = uriOf(path))
            used << *uri;
    const DateTime now(g_date_time_new_now_utc());
    DateTime floor;
    for (qsizetype i = newestFirst.size() - 1; i >= 0; --i) {
        if (!addresses.at(i))
            continue;
        const char *uri = addresses.at(i)->constData();
        const bool isUsed = used.contains(QString::fromUtf8(*addresses.at(i)));
        GDateTime *stamp = nullptr;
        const bool registered = g_bookmark_file_get_application_info(file.get(), uri, name.constData(), nullptr,
                                                                     nullptr, &stamp, nullptr);
        if (registered && !isUsed && stamp && (!floor || g_date_time_compare(stamp, floor.get()) > 0)) {
            floor.reset(g_date_time_ref(stamp));
            continue;
        }
        DateTime next = floor ? later(floor.get(), registrationStep) : DateTime(g_date_time_ref(now.get()));
        if ((isUsed || !registered) && g_date_time_compare(now.get(), next.get()) > 0)
            next.reset(g_date_time_ref(now.get()));
        stampRegistration(file.get(), uri, name, command, next.get(), isUsed);
        // The type another application gave an entry it shares with this one stays.
        if (!newestFirst.at(i).mimeType.isEmpty() && !typedByAnotherApplication(file.get(), uri, name))
            g_bookmark_file_set_mime_type(file.get(), uri, newestFirst.at(i).mimeType.toUtf8().constData());
        floor = std::move(next);
        changed = true;
    }

    if (!changed)
        return std::nullopt;
    if (const std::optional<QString> failed = save(file.get(), m_filePath))
        return described(m_filePath, *failed);
    return std::nullopt;
}

std::optional<QDateTime> DesktopRecentDocuments::registeredAt(const QString &path) const
{
    QString failure;
    const BookmarkFile file = load(m_filePath, &failure);
    const std::optional<QString> uri = uriOf(path);
    if (!file || !uri)
        return std::nullopt;
    GDateTime *stamp = nullptr;
    if (!g_bookmark_file_get_application_info(file.get(), uri->toUtf8().constData(), m_applicationName.toUtf8().constData(),
                                              nullptr, nullptr, &stamp, nullptr)
        || !stamp)
        return std::nullopt;
    return QDateTime::fromMSecsSinceEpoch(g_date_time_to_unix(stamp) * 1000 + g_date_time_get_microsecond(stamp) / 1000,
                                          Qt::UTC);
}
