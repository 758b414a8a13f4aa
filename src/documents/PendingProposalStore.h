#pragma once

#include "documents/FileModificationTracker.h"

#include <QHash>
#include <QString>
#include <optional>

// The assistant's proposals still under review, kept on disk beside the recovery copies so that
// a quit or a crash in the middle of a review brings each one back as a proposal: the user's own
// text (what the proposal is reviewed against) and the proposed text with every key typed into
// it during the review. The recovery copy of such a file holds the user's own text, never the
// proposal. One JSON file, written whole and atomically; main thread only.
class PendingProposalStore
{
public:
    struct Entry
    {
        QString before;   // the user's own text
        QString proposed; // the text as proposed
        QString reviewed; // the proposed text with the edits made in the review
    };

    static inline const QString storeFileName = QStringLiteral("pending_proposals.json");
    // The untitled document's entry (never a file path: those are absolute).
    static inline const QString untitledKey = QStringLiteral("untitled document");

    // Keeps exactly the unapplied records of `history`; an entry whose proposal is unchanged
    // keeps its reviewed text.
    static void keep(const FileModificationTracker::History &history);
    // The text the review of `path` shows now (kept only while its proposal is stored).
    static void setReviewedText(const QString &path, const QString &text);
    // The proposals of files stored by an earlier run, by file path.
    static QHash<QString, Entry> load();
    // The untitled document's proposal under review: kept (or dropped), and as stored.
    static void keepUntitled(const std::optional<Entry> &entry);
    static std::optional<Entry> untitled();

private:
    static QHash<QString, Entry> readAll();
    static void write(const QHash<QString, Entry> &entries);
};
