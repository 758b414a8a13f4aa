#pragma once

#include <QString>

// Whether `path` is absolute and written plainly: no "." or ".." parts, no doubled separators,
// no NUL. Paths read from the application's stores must be, before anything else is asked.
bool isPlainAbsolutePath(const QString &path);

// Whether a path read from one of the application's stores (the recovery map, the proposals
// under review, the cloud's record of unsent saves) names a diagram document: an absolute path
// written plainly (no "." or ".." parts) with a document's extension (MSDDocument::canRead).
// When something is there, it is a regular file, and the file a link leads to has such an
// extension too. A file that is gone still qualifies: its unsaved text may be all that is left.
bool namesDiagramDocument(const QString &path);

// Whether a page may read or change the file at `path`: a diagram document (as above) that is
// there now, as a regular file, outside the application's own folders (insideAppOwnFolders).
bool pageMayReach(const QString &path);
