#pragma once

#include <QByteArray>
#include <QDateTime>
#include <optional>

// Dates in HTTP headers, in the three forms a recipient must read (the last two are obsolete
// but still sent): "Sun, 06 Nov 1994 08:49:37 GMT", "Sunday, 06-Nov-94 08:49:37 GMT" and
// "Sun Nov  6 08:49:37 1994" (always UTC).
namespace HttpDate {

// The moment in UTC, or none when the text is in none of the forms. A two-digit year is the
// one of this century unless that lies more than 50 years ahead of `now`, then the last one's.
std::optional<QDateTime> parse(const QByteArray &text, const QDateTime &now = QDateTime::currentDateTimeUtc());

} // namespace HttpDate
