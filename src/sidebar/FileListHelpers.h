#pragma once

#include <QString>
#include <functional>

class FileListHost;
class QObject;

// Opening files from the sidebar and from the pages' request to show a file.
namespace FileListHelpers {

// Makes the file current and shows it in both pages (its recovery copy, stored edits or pending
// change when it has them); the file being left keeps its unsaved text. A file that cannot be
// read stays closed and the window says why.
void openFromSidebar(FileListHost *host, const QString &path);
// The pages' request to show a file in the code editor: the same road.
void openFileDirectly(FileListHost *host, const QString &path);

// Asks the user to pick the file, so it can be opened: a panel titled "Permission Required" that
// names the file and opens in its folder. The picked file (whichever it is) gets a bookmark and
// goes to `granted`; a cancel runs `refused`. Exactly one of the actions runs later.
void requestFileAccess(const QString &path, QObject *context, std::function<void(const QString &)> granted,
                       std::function<void()> refused);

} // namespace FileListHelpers
