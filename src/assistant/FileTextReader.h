#pragma once

#include "documents/PassedFile.h"

#include <QString>
#include <optional>

// Reads a file the assistant asked for, as the pages' gate passed it, as the editor opens it
// (DocumentFileReader::readForPage: one open, the descriptor checked to be the file passed and
// against the page's rule, a regular file of sane size), inside
// the file's bookmarked access (a bookmark is kept for a file read without one). None, with the
// reason in `error`, when it cannot be read.
std::optional<QString> readFileText(const PassedFile &file, QString *error);
