#pragma once

#include <QString>
#include <QVariant>

// A text as a JSON string literal in double quotes, safe to place in a page script.
QString jsonLiteral(const QString &text);
// Any JSON-representable value as a script literal.
QString jsonValueLiteral(const QVariant &value);
// A number in its shortest round-trip form; whole numbers keep a fractional zero (12.0).
QString jsNumber(double value);
inline QString jsBool(bool value) { return value ? QStringLiteral("true") : QStringLiteral("false"); }
