#include "documents/DiagramDocumentPath.h"

#include "documents/AppOwnFolders.h"
#include "documents/MSDDocument.h"

#include <QDir>
#include <QFileInfo>

bool isPlainAbsolutePath(const QString &path)
{
    return !path.isEmpty() && QDir::isAbsolutePath(path) && QDir::cleanPath(path) == path && !path.contains(QChar(0));
}

bool namesDiagramDocument(const QString &path)
{
    if (!isPlainAbsolutePath(path) || !MSDDocument::canRead(path))
        return false;
    const QFileInfo file(path);
    if (!file.exists())
        return !file.isSymLink(); // a link that leads nowhere names nothing
    return file.isFile() && MSDDocument::canRead(file.canonicalFilePath());
}

bool pageMayReach(const QString &path)
{
    // The application's own folders hold its stores, whatever store lists a file there.
    return QFileInfo(path).isFile() && namesDiagramDocument(path) && !insideAppOwnFolders(path);
}
