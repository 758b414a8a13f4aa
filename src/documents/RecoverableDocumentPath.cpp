#include "documents/RecoverableDocumentPath.h"

#include "documents/AppOwnFolders.h"
#include "documents/DiagramDocumentPath.h"

#include <QDir>
#include <QFileInfo>

bool namesRecoverableDocument(const QString &path)
{
    if (!isPlainAbsolutePath(path) || insideAppOwnFolders(path))
        return false;
    const QFileInfo file(path);
    if (!file.exists())
        return !file.isSymLink(); // a link that leads nowhere names nothing
    // The file itself, where the path (or a folder on it) is a link: it must be a document too.
    return file.isFile();
}
