#pragma once

#include <QString>

class QFileDialog;

// A file dialog names the files of its folder as the window names them elsewhere: with each
// bidirectional control written out, so that "safe\u{202e}dsm.sh.msd" is never seen as
// "safedsm.hs.msd" among the rows, in "Look in:" (the folders' paths) or in a question naming
// it. A row chosen is the file itself, a folder chosen in "Look in:" the folder itself.
namespace FileDialogNames {

void showVisibly(QFileDialog *dialog);

// The name a save dialog proposes for `name`, as it shows: with its bidirectional controls written
// out, so the file it writes is named as the user saw it.
QString proposedName(const QString &name);

} // namespace FileDialogNames
