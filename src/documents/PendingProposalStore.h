#pragma once

#include "documents/FileDiskState.h"
#include "documents/FileModificationTracker.h"

#include <QHash>
#include <QString>
#include <QStringList>
#include <optional>

// The assistant's proposals still under review, kept on disk beside the recovery copies so that
// a quit or a crash in the middle of a review brings each one back as a proposal: the user's own
// text (what the proposal is reviewed against) and the proposed text with every key typed into
// it during the review. The recovery copy of such a file holds the user's own text, never the
// proposal. Each proposal keeps the disk state of its file it was based on, so an Accept after a
// restart asks before it writes over a change made meanwhile, as it does in the same run. One
// JSON file, written whole and atomically; main thread only.
//
// A write that fails (a folder that takes no files, a full disk) is not taken for done: what
// the store should hold is kept and written again at the next change or retry(), and
// "PendingProposalsUnstored" (userInfo "reason") is posted; "PendingProposalsStored" follows
// once it is written.
class PendingProposalStore
{
public:
    struct Entry
    {
        QString before;   // the user's own text
        QString proposed; // the text as proposed
        QString reviewed; // the proposed text with the edits made in the review
        std::optional<FileDiskState> base; // the file as last read or written when it was kept
    };

    static inline const QString storeFileName = QStringLiteral("pending_proposals.json");
    // The untitled document's entry (never a file path: those are absolute).
    static inline const QString untitledKey = QStringLiteral("untitled document");
    static inline const QString unstoredNotification = QStringLiteral("PendingProposalsUnstored");
    static inline const QString storedNotification = QStringLiteral("PendingProposalsStored");

    // Keeps exactly the unapplied records of `history`; an entry whose proposal is unchanged
    // keeps its reviewed text.
    static void keep(const FileModificationTracker::History &history);
    // The text the review of `path` shows now (kept only while its proposal is stored).
    static void setReviewedText(const QString &path, const QString &text);
    // The file of a review was written here (the user's own text saved during the review): the
    // review is based on the file as written, as an Accept in this run finds it.
    static void keepWrittenBase(const QString &path);
    // The proposals of files stored by an earlier run, by file path.
    static QHash<QString, Entry> load();
    // The untitled document's proposal under review: kept (or dropped), and as stored.
    static void keepUntitled(const std::optional<Entry> &entry);
    static std::optional<Entry> untitled();

    // Why the store does not hold what this run has (the last write failed); none when it does.
    static std::optional<QString> unwrittenReason();
    // The entries (file paths, or untitledKey) that the store on disk holds otherwise than this
    // run has them: added, changed or gone since the last write that succeeded.
    static QStringList unwrittenKeys();
    // Writes what is owed after a failed write; true when the store holds what this run has.
    static bool retry();

private:
    static QHash<QString, Entry> readAll();
    static bool write(const QHash<QString, Entry> &entries);
};
