#pragma once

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
    // Held from the moment a proposal for `path` is taken until it is recorded or refused (the
    // last copy let go).
    using Taking = std::shared_ptr<void>;
    static Taking taking(const QString &path);
    static QStringList pathsBeingTaken();
    // The files whose recorded proposals are not applied yet, sorted.
    static QStringList recordedPaths();

    // Why a page may not save or accept now: the names of the files whose proposals await
    // review; none when nothing does.
    static std::optional<QString> pageSaveRefusal();
};
