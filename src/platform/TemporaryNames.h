#pragma once

#include <QByteArray>
#include <QString>

// The longest name a folder entry may have, in bytes.
constexpr qsizetype longestFileName = 255;

// A file name (as bytes) cut to at most `room` bytes, never inside a UTF-8 character.
QByteArray cutFileName(QByteArray name, qsizetype room);

// The start of the name of a temporary file written beside `target` before it replaces it: the
// target's name, cut so that six more characters still fit, and a dot.
QByteArray temporaryStemOf(const QString &target);
