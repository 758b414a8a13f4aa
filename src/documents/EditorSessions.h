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
    };

    // Starts the session of the document about to be shown; returns its number.
    int begin(const std::optional<QString> &path);
    int current() const { return m_current; }
    // The document of an earlier session still remembered (a few are; an edit is on its way for
    // milliseconds, not sessions).
    std::optional<Owner> ownerOf(int session) const;

private:
    static constexpr int kRemembered = 16;
    int m_current = 0;
    QMap<int, Owner> m_owners;
};
