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
    // As namesDiagramDocument has it for a file that is there, resolving the path once.
    const QFileInfo file(path);
    if (!file.isFile() || !isPlainAbsolutePath(path) || !MSDDocument::canRead(path))
        return false;
    const QString resolved = file.canonicalFilePath();
    // The application's own folders hold its stores, whatever store lists a file there.
    return !resolved.isEmpty() && MSDDocument::canRead(resolved) && !insideAppOwnFolders(path, resolved);
}
