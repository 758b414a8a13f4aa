/*
 * Counts the proposals taken but not yet recorded, per file path and separately for the untitled
 * document, in counters shared by every caller on the main thread. taking() raises a count and
 * returns a handle whose release lowers it again. isBeingTaken() and pathsBeingTaken() read these
 * counts. pageSaveRefusal() joins them with the history's unapplied records. SaveStart captures
 * the history's record for a path at construction, and settlesFile() later compares against it.
 */
#include "documents/ProposalsAwaitingReview.h"

#include "documents/FileModificationTracker.h"

#include <QFileInfo>
#include <QHash>

namespace {

// The proposals taken and not settled yet, by path (how many of each).
QHash<QString, int> &beingTaken()
{
    static QHash<QString, int> paths;
    return paths;
}

// The untitled document's proposals taken and not settled yet.
int &untitledBeingTaken()
{
    static int count = 0;
    return count;
}

} // namespace

ProposalsAwaitingReview::Taking ProposalsAwaitingReview::taking(const std::optional<QString> &document)
{
    if (!document) {
        ++untitledBeingTaken();
        // The handle holds no pointer; only its deleter matters. It runs once, when the last copy
        // of the handle is let go, so copies of one taking share a single count.
        return std::shared_ptr<void>(nullptr, [](void *) { --untitledBeingTaken(); });
    }
    const QString path = *document;
    ++beingTaken()[path];
    return std::shared_ptr<void>(nullptr, [path](void *) {
        QHash<QString, int> &paths = beingTaken();
        // At zero the path is removed, so contains() means a count above zero. Example: two
        // takings of one path give 2; releasing the first leaves 1 and the entry stays; releasing
        // the second gives 0 and removes it.
        if (--paths[path] <= 0)
            paths.remove(path);
    });
}

bool ProposalsAwaitingReview::isBeingTaken(const std::optional<QString> &document)
{
    return document ? beingTaken().contains(*document) : untitledBeingTaken() > 0;
}

QStringList ProposalsAwaitingReview::pathsBeingTaken()
{
    QStringList paths = beingTaken().keys();
    paths.sort();
    return paths;
}

QStringList ProposalsAwaitingReview::recordedPaths()
{
    QStringList paths;
    const FileModificationTracker::History history = FileModificationTracker::sharedModificationHistory();
    for (auto it = history.constBegin(); it != history.constEnd(); ++it)
        if (it.value() && !it.value()->applied)
            paths << it.key();
    paths.sort();
    return paths;
}

std::optional<QString> ProposalsAwaitingReview::pageSaveRefusal()
{
    QStringList paths = recordedPaths();
    paths += pathsBeingTaken();
    QStringList names;
    for (const QString &path : std::as_const(paths)) {
        // Only the file name is kept, so two paths in different folders with the same name appear
        // once in the refusal.
        const QString name = QStringLiteral("“") + QFileInfo(path).fileName() + QStringLiteral("”");
        if (!names.contains(name))
            names << name;
    }
    if (names.isEmpty())
        return std::nullopt;
    return QStringLiteral("The proposed change of ") + names.join(QStringLiteral(", "))
           + QStringLiteral(" awaits the user's review");
}

ProposalsAwaitingReview::SaveStart::SaveStart(const QString &path)
    : m_path(path), m_record(FileModificationTracker::sharedModificationHistory().value(path))
{
}

bool ProposalsAwaitingReview::SaveStart::settlesFile() const
{
    // A record replaced since the start, or a proposal still being taken, means the save's end
    // does not settle the file.
    return FileModificationTracker::sharedModificationHistory().value(m_path) == m_record
           && !beingTaken().contains(m_path);
}
