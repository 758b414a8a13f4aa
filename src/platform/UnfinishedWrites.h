#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <sys/types.h>

// A note, kept while a write of a user's file is under way, of what that write leaves behind
// when the application stops in the middle of it (killed, crashed): the temporary file beside
// the file, or, for a file rewritten in place, its previous and its new text. The notes live in
// the private "unfinished-writes" folder of the user's cache, one per file, and go once the
// write has ended, whichever way it ended.
//
// At the next start, `settle` undoes every write a note is left of, so the file is as it was
// before the save began (its unsaved text is still in its recovery copy), and says what it did
// in words for the window. The notes are the application's own store and read as outside
// input: only a temporary file of the file's own name pattern, and the very file the note names
// (same device and inode), is removed; a file is written back only while it holds exactly the
// new text's start and the previous text's rest that a cut-off rewrite leaves. Each writer holds
// a lock on its note while its write lasts: a start leaves alone the notes of writes still under
// way in another instance that shares the cache.
class UnfinishedWrites
{
public:
    // The folder of the notes and of the texts kept for a rewrite in place.
    static QString folder();

    // A write of `target` through a temporary file beside it. Nothing is noted when the note
    // cannot be written (the write goes on as before).
    class Replacing
    {
    public:
        explicit Replacing(const QString &target) : m_target(target) {}
        Replacing(const Replacing &) = delete;
        Replacing &operator=(const Replacing &) = delete;
        ~Replacing() { finished(); }
        // Noted before the temporary file of that name is made...
        void willCreate(const QByteArray &temporary);
        // ...and once it is, which file it is.
        void created(dev_t device, ino_t inode);
        // The write has ended (replaced, or the temporary file removed).
        void finished();

    private:
        void write();
        QString m_target;
        QByteArray m_temporary;
        quint64 m_device = 0;
        quint64 m_inode = 0;
        bool m_identified = false;
        bool m_noted = false;
        int m_lock = -1; // the note's lock, held while the write lasts
    };

    // A file rewritten in place: its previous and new text are kept in the folder until the
    // rewrite has ended. `noted()` is false when they could not be kept.
    class Rewriting
    {
    public:
        Rewriting(const QString &target, dev_t device, ino_t inode, const QByteArray &previous, const QByteArray &next);
        Rewriting(const Rewriting &) = delete;
        Rewriting &operator=(const Rewriting &) = delete;
        ~Rewriting() { finished(); }
        bool noted() const { return m_noted; }
        // Where the previous text is kept (for a message when it cannot be put back).
        QString previousCopy() const;
        // The rewrite has ended; `keepPrevious` leaves the copy of the previous text (its place
        // was named to the user).
        void finished(bool keepPrevious = false);

    private:
        QString m_target;
        bool m_noted = false;
        int m_lock = -1; // the note's lock, held while the rewrite lasts
    };

    // Undoes what earlier runs left unfinished; answers what the window says about it, one
    // message per file (none when nothing was left, or a write had in fact ended).
    static QStringList settle();
};
