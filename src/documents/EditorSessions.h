#pragma once

#include <QMap>
#include <QString>
#include <optional>

// Which document the editor page's edits belong to. Each time the editor is given another
// document's text a new session begins, and the page tags its edits with the session they were
// typed in. An edit still on its way when another document opens is then kept for the document
// it was typed in, never for the one that has just opened.
class EditorSessions
{
public:
    struct Owner
    {
        std::optional<QString> path; // none: the untitled document
        qint64 keysBefore = 0;       // the keys handed to the editor before the session began
    };

    // Starts the session of the document about to be shown; returns its number. `keysHanded`:
    // the keys handed to the editor so far; `keysHandled`: those of them whose edits came in.
    int begin(const std::optional<QString> &path, qint64 keysHanded = 0, qint64 keysHandled = 0);
    int current() const { return m_current; }
    // The document of an earlier session still remembered: a few are, and every session whose
    // keys are still on their way (the editor may be held up for any number of switches).
    std::optional<Owner> ownerOf(int session) const;
    // The document of the session key number `key` (in the count of keys handed) was typed in,
    // while that session is remembered.
    std::optional<Owner> ownerOfKey(qint64 key) const;
    // The document of `from` now lives at `to` (saved under a new name): its sessions up to
    // `upTo` are that document's, so a late edit typed in them is kept for it at its new path.
    void documentMoved(const std::optional<QString> &from, const QString &to, int upTo);

private:
    static constexpr int kRemembered = 16;
    int m_current = 0;
    QMap<int, Owner> m_owners;
};
