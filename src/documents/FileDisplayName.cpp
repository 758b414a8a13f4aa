#include "documents/FileDisplayName.h"

#include <QDir>
#include <QFileInfo>

namespace {

QString parentPath(const QString &path)
{
    return QFileInfo(QDir::cleanPath(path)).absolutePath();
}

QString shownPath(const QString &folder)
{
    const QString home = QDir::homePath();
    if (folder == home)
        return QStringLiteral("~");
    if (folder.startsWith(home + QLatin1Char('/')))
        return QStringLiteral("~") + folder.mid(home.size());
    return folder;
}

} // namespace

namespace FileDisplayName {

QString folderOf(const QString &path, const QStringList &otherPaths)
{
    const QString clean = QDir::cleanPath(path);
    const QString name = QFileInfo(clean).fileName();
    const QString parent = parentPath(clean);
    const QString parentName = QFileInfo(parent).fileName();
    bool sameName = false;
    bool sameFolderName = false;
    for (const QString &other : otherPaths) {
        const QString otherClean = QDir::cleanPath(other);
        if (otherClean == clean || QFileInfo(otherClean).fileName() != name)
            continue;
        sameName = true;
        if (QFileInfo(parentPath(otherClean)).fileName() == parentName)
            sameFolderName = true;
    }
    if (!sameName)
        return {};
    return sameFolderName || parentName.isEmpty() ? shownPath(parent) : parentName;
}

QString of(const QString &path, const QStringList &otherPaths)
{
    const QString name = QFileInfo(QDir::cleanPath(path)).fileName();
    const QString folder = folderOf(path, otherPaths);
    return folder.isEmpty() ? name : name + QStringLiteral(" — ") + folder;
}

} // namespace FileDisplayName
