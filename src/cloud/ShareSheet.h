#pragma once

#include <QString>

class FileSharingManager;
class QDialog;
class QWidget;

// What a file row shows when the user asks to share its file: the share dialog when the file
// holds a server copy of its own, else the "File Not Synced" panel whose "Sync Now" uploads the
// file and then opens the dialog once an id has been recorded. When another local file holds
// the file's server name, the panel says so and offers nothing that would share that file.
// Gives the dialog or panel it opened (the sharing client defaults to the application's).
// `unsavedEdits`: the file has edits that are not saved; the panel says that "Sync Now" sends
// the file as last saved, without them.
namespace ShareSheet {
QDialog *open(const QString &path, QWidget *window, FileSharingManager *sharing = nullptr, bool unsavedEdits = false);
// The text shown when `holder` already holds the server name of `path`.
QString heldByAnotherFileText(const QString &path, const QString &holder);
}
