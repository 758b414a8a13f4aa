#include "documents/ChosenFiles.h"

#include "documents/FilePathResolver.h"

#include <QSet>

namespace {

QSet<QString> &heldFromElsewhere()
{
    static QSet<QString> paths;
    return paths;
}

} // namespace

bool ChosenFiles::isChosen(const QString &path, const FileIdentity &identity)
{
    const QMap<QString, QByteArray> bookmarks = FilePathResolver::shared().fileBookmarks();
    const auto own = bookmarks.constFind(path);
    if (own == bookmarks.constEnd())
        return true;
    const std::optional<Bookmark> bookmark = Bookmark::fromData(own.value());
    if (!bookmark)
        return true;
    return bookmark->stillLeadsToChosenFile(identity);
}

void ChosenFiles::noteTextReadFrom(const QString &path, const FileIdentity &identity)
{
    if (isChosen(path, identity))
        heldFromElsewhere().remove(path);
    else
        heldFromElsewhere().insert(path);
}

bool ChosenFiles::holdsAnotherFilesText(const QString &path)
{
    return heldFromElsewhere().contains(path);
}
