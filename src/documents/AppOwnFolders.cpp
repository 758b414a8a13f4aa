#include "documents/AppOwnFolders.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>
#include <QStringList>

namespace {

// The application's own folders, as written and as resolved.
QStringList ownFolders()
{
    QStringList folders;
    for (const QStandardPaths::StandardLocation location :
         {QStandardPaths::AppDataLocation, QStandardPaths::AppLocalDataLocation, QStandardPaths::AppConfigLocation,
          QStandardPaths::CacheLocation}) {
        const QString folder = QStandardPaths::writableLocation(location);
        if (folder.isEmpty())
            continue;
        folders << QDir::cleanPath(folder);
        const QString resolved = QFileInfo(folder).canonicalFilePath();
        if (!resolved.isEmpty())
            folders << resolved;
    }
    return folders;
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
    const QStringList folders = ownFolders();
    if (inside(folders, QDir::cleanPath(path)))
        return true;
    const QFileInfo file(path);
    if (const QString resolved = file.canonicalFilePath(); !resolved.isEmpty())
        return inside(folders, resolved);
    // Gone (or a link that leads nowhere): the folder it was in may be reached through a link.
    const QString folder = QFileInfo(file.absolutePath()).canonicalFilePath();
    return !folder.isEmpty() && inside(folders, folder + QLatin1Char('/') + file.fileName());
}
