#include "documents/AppOwnFolders.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>
#include <QStringList>

namespace {

// `folder` with every link resolved; for a folder not made yet, the nearest folder above it that
// is there, resolved, with the rest of the path.
QString resolvedFolder(const QString &folder)
{
    QString rest;
    for (QString at = folder; !at.isEmpty() && at != QLatin1String("/"); at = QFileInfo(at).path()) {
        if (const QString resolved = QFileInfo(at).canonicalFilePath(); !resolved.isEmpty())
            return QDir::cleanPath(resolved + rest);
        rest.prepend(QLatin1Char('/') + QFileInfo(at).fileName());
    }
    return QDir::cleanPath(folder);
}

// The application's own folders, as written and as resolved. What they resolve to is kept while
// they are written the same: it is asked for each file a page may be told of.
QStringList ownFolders()
{
    QStringList written;
    for (const QStandardPaths::StandardLocation location :
         {QStandardPaths::AppDataLocation, QStandardPaths::AppLocalDataLocation, QStandardPaths::AppConfigLocation,
          QStandardPaths::CacheLocation}) {
        const QString folder = QStandardPaths::writableLocation(location);
        if (!folder.isEmpty())
            written << QDir::cleanPath(folder);
    }
    thread_local QStringList lastWritten;
    thread_local QStringList lastFolders;
    if (written.isEmpty() || written != lastWritten) {
        lastFolders.clear();
        for (const QString &folder : written)
            lastFolders << folder << resolvedFolder(folder);
        lastWritten = written;
    }
    return lastFolders;
}

bool inside(const QStringList &folders, const QString &path)
{
    for (const QString &folder : folders)
        if (path == folder || path.startsWith(folder + QLatin1Char('/')))
            return true;
    return false;
}

} // namespace

bool insideAppOwnFolders(const QString &path)
{
    return insideAppOwnFolders(path, QFileInfo(path).canonicalFilePath());
}

bool insideAppOwnFolders(const QString &path, const QString &resolved)
{
    const QStringList folders = ownFolders();
    if (inside(folders, QDir::cleanPath(path)))
        return true;
    if (!resolved.isEmpty())
        return inside(folders, resolved);
    // Gone (or a link that leads nowhere): the folder it was in may be reached through a link.
    const QFileInfo file(path);
    const QString folder = QFileInfo(file.absolutePath()).canonicalFilePath();
    return !folder.isEmpty() && inside(folders, folder + QLatin1Char('/') + file.fileName());
}
