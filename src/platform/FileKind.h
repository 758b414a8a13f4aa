#pragma once

#include <QString>
#include <optional>

#include <sys/types.h>

// What is not a regular file, in words for a message that names the file ("it is a pipe, not a
// regular file"); none for a regular file. `mode` is a stat's st_mode.
std::optional<QString> notRegularFileReason(mode_t mode);
