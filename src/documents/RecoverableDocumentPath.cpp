#include "documents/RecoverableDocumentPath.h"

#include "documents/DiagramDocumentPath.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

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

bool insideOwnFolders(const QString &path)
{
    for (const QString &folder : ownFolders())
        if (path == folder || path.startsWith(folder + QLatin1Char('/')))
            return true;
    return false;
}

} // namespace

bool namesRecoverableDocument(const QString &path)
{
    if (!isPlainAbsolutePath(path) || insideOwnFolders(path))
        return false;
    const QFileInfo file(path);
    if (!file.exists()) {
        if (file.isSymLink())
            return false; // a link that leads nowhere names nothing
        // Gone: the folder it was in may still be reached through a link.
        const QString folder = QFileInfo(file.absolutePath()).canonicalFilePath();
        return folder.isEmpty() || !insideOwnFolders(folder + QLatin1Char('/') + file.fileName());
    }
    // The file itself, where the path (or a folder on it) is a link: it must be a document too.
    return file.isFile() && !insideOwnFolders(file.canonicalFilePath());
}
