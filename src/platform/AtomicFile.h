#pragma once

#include <QByteArray>
#include <QString>

// Writes the whole file or nothing: the bytes go to a temporary file that replaces the target
// only once everything was written. On failure `error` (when given) holds the reason.
bool writeFileAtomically(const QString &path, const QByteArray &bytes, QString *error = nullptr);
