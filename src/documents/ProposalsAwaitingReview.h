#pragma once

#include "documents/FileModificationTracker.h"

#include <QString>
#include <QStringList>
#include <memory>
#include <optional>

// The proposals that await the user's review, whichever page made them: those recorded (the
// shared modification history) and those taken but not recorded yet (the text they are
// reviewed against is still being read, their diff is on its way). A proposal awaits review
// from the moment it is taken: a page's save or Accept All asked for meanwhile is refused as
// it is once the diff shows. Main thread only.
class ProposalsAwaitingReview
{
public:
    // Held from the moment a proposal for `document` (its file; none: the untitled document) is
    // taken until it is recorded or refused (the last copy let go).
    using Taking = std::shared_ptr<void>;
    static Taking taking(const std::optional<QString> &document);
    static bool isBeingTaken(const std::optional<QString> &document);
    // The files with a proposal being taken, sorted.
    static QStringList pathsBeingTaken();
    // The files whose recorded proposals are not applied yet, sorted.
    static QStringList recordedPaths();

    // Why a page may not save or accept now: the names of the files whose proposals await
    // review; none when nothing does.
    static std::optional<QString> pageSaveRefusal();

    // A page's save of `path` as its start found it, once no proposal awaited review: the file's
    // last proposal then (settled, or none). The save's end settles only that: a proposal made
    // while the save went on (a question about a change on disk may take any time) is the
    // user's to review, and the save's end neither marks it applied nor the file saved.
    class SaveStart
    {
    public:
        explicit SaveStart(const QString &path);
        // No proposal of the file came since the start.
        bool settlesFile() const;

    private:
        QString m_path;
        FileModificationTracker::FileModificationRef m_record;
    };
};
