#pragma once

#include <QString>

// Whether the recovery copies may keep the unsaved text of the file at `path`, and a recovery
// mapping read at start may name it: every file the user types into is kept, whatever its name,
// so this asks for no ending. The path is absolute, written plainly (no "." or ".." parts); when
// something is there it is a regular file (a link leads to one), and neither the path nor the
// file a link leads to lies inside the application's own folders (its data, settings and cache),
// whose files are the application's stores, never a document. A file that is gone still
// qualifies: its unsaved text may be all that is left. (What a page may reach is a narrower rule.)
bool namesRecoverableDocument(const QString &path);
