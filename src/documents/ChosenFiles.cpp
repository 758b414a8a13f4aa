/*
 * Decides whether a path still reaches the file the user chose, from the bookmarks
 * FilePathResolver keeps. isChosen checks the path's own bookmark, then the folders above it; the
 * other methods rest on its answer. One process-wide set holds the paths whose held text came from
 * another file.
 */
#include "documents/ChosenFiles.h"

#include "documents/FilePathResolver.h"
#include "platform/ConsoleLog.h"
#include "platform/OutsideText.h"

#include <QDir>
#include <QFileInfo>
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
    // An own bookmark that decodes settles the answer alone; one that does not decode leaves the
    // folders to decide.
    if (const auto own = bookmarks.constFind(path); own != bookmarks.constEnd())
        if (const std::optional<Bookmark> bookmark = Bookmark::fromData(own.value()))
            return bookmark->stillLeadsToChosenFile(identity);
    // The folders the user chose above it: one of them must hold what it leads to.
    const QString clean = QDir::cleanPath(path);
    bool listedByFolder = false;
    for (const QString &above : FilePathResolver::ancestorCandidates(clean)) {
        if (above == clean)
            continue;
        const auto folder = bookmarks.constFind(above);
        if (folder == bookmarks.constEnd())
            continue;
        const std::optional<Bookmark> chosen = Bookmark::fromData(folder.value());
        if (!chosen)
            continue;
        if (chosen->holdsFile(clean, identity))
            return true;
        listedByFolder = true;
    }
    // With no folder bookmark above it, the path counts as chosen; folders that list it but never
    // hold it make it not chosen.
    return !listedByFolder;
}

void ChosenFiles::bookmarkReadFile(const QString &path, const FileIdentity &identity)
{
    if (!isChosen(path, identity)) {
        consoleLog(QStringLiteral("⚠️ No bookmark for ") + path
                   + QStringLiteral(": it leads out of the folder it was listed from"));
        return;
    }
    const std::optional<Bookmark> now = Bookmark::create(path);
    // The bookmark is made from what is at the path now; if that is no longer the file just read,
    // none is kept.
    if (!now || FileIdentity{now->device, now->inode} != identity)
        return;
    FilePathResolver::shared().keepBookmark(path, *now);
}

std::optional<QString> ChosenFiles::reasonToAsk(const QString &path)
{
    const std::optional<FileIdentity> there = FileIdentity::of(path);
    if (!there || isChosen(path, *there))
        return std::nullopt;
    return QStringLiteral("“") + OutsideText::oneLine(QFileInfo(path).fileName()) + QStringLiteral("” now leads to “")
           + OutsideText::oneLine(QFileInfo(path).canonicalFilePath())
           + QStringLiteral("”, another file than the one chosen there.");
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
