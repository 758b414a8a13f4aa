#pragma once

#include <QString>
#include <optional>

// What the desktop knows about the programs that open files.
namespace DesktopApplications {

// Whether a default program is set up for the file type (asked of the desktop's MIME database
// through `xdg-mime`); none when that cannot be asked.
std::optional<bool> hasDefaultApplication(const QString &mimeType);

} // namespace DesktopApplications
