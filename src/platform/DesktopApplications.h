#pragma once

#include <QString>
#include <optional>

// What the desktop knows about the programs that open files.
namespace DesktopApplications {

// Whether a program is set up for the file type, found the way the desktop's opener finds one
// outside a desktop of its own (the XDG lists of default applications, then the applications
// that declare the type), by reading those files here: no program is run, so the answer does not
// wait on a busy machine. None when the type is not a MIME type.
std::optional<bool> hasDefaultApplication(const QString &mimeType);

} // namespace DesktopApplications
