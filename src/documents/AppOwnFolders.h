#pragma once

#include <QString>

// Whether `path` lies inside the application's own folders (its data, settings and cache): the
// path as written, the file a link on it leads to, and for a file that is gone the folder it
// was in, resolved. The files there are the application's stores (recovery copies, preferences,
// mappings), never a document, whatever store names them.
bool insideAppOwnFolders(const QString &path);
// The same, for a path whose resolved form (QFileInfo::canonicalFilePath, empty for a file that
// is gone) the caller has at hand.
bool insideAppOwnFolders(const QString &path, const QString &resolved);
