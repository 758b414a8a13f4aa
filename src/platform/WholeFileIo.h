#pragma once

#include <QByteArray>

// Whole reads and writes at the start of an open file, going on after an interrupted call; on
// failure `code` holds the errno (ENOSPC for a write the disk took nothing of).
bool writeAllAt(int fd, const QByteArray &bytes, int *code);
bool readAllAt(int fd, qint64 size, QByteArray *bytes, int *code);
