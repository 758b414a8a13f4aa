#pragma once

#include <QColor>
#include <QString>
#include <optional>

// The text form of every stored colour. Reading takes six digits (red, green, blue) or eight
// (red, green, blue, opacity), with or without "#"; writing gives "#" and eight upper-case
// digits in sRGB.

// The colour a colour text describes, or none. Blanks and line breaks around the text and
// every "#" in it are ignored; what is left must be six or eight hexadecimal digits.
std::optional<QColor> colorFromHexString(const QString &text);

// "#RRGGBBAA" of a colour, or none when the colour has no sRGB form.
std::optional<QString> hexStringFromColor(const QColor &color);
