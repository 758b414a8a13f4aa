#pragma once

#include <QString>

class QWidget;

// What a file row shows when the user asks to share its file: the share dialog when the file
// has a server id, else the "File Not Synced" panel whose "Sync Now" uploads the file and then
// opens the dialog once an id has been recorded.
namespace ShareSheet {
void open(const QString &path, QWidget *window);
}
