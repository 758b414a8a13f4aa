#pragma once

#include <QString>
#include <optional>

// What an act on a document (a save, an accept, a proposal, code handed to a page) needs to
// read the editor's text as the text of that document: which editor session shows which
// document, and the read that waits behind the keys handed to the page. Handed to
// FileOperationsManager when it is made, so no read can go without either.
class EditorTextSource
{
public:
    virtual ~EditorTextSource() = default;

    // The editor session showing the document at `path` now; none when it shows another.
    virtual std::optional<int> sessionShowing(const QString &path) const = 0;
    // The editor session of the document shown now, the untitled one included (none: no
    // document is shown yet).
    virtual std::optional<int> shownSession() const = 0;
    // The body of an async function that reads `expression` in the editor page once it has
    // handled the keys handed to it before.
    virtual QString readBehindKeys(const QString &expression) const = 0;
    // The latest editor text of `path` held on this side, with every key handed to the page
    // taken in: for a save whose page moved on to another document before it answered. None
    // when the file has no unsaved text.
    virtual std::optional<QString> heldText(const QString &path) const = 0;
    // The unsaved text of `path` is what was last written to it (or there is none): a save ends
    // the file's unsaved text only then.
    virtual bool holdsOnlyWrittenText(const QString &path) const = 0;
};
