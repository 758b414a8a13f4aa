#pragma once

#include <QString>

// The default category of console lines that belong to no particular component.
inline const QString kDefaultLogCategory = QStringLiteral("Orvinta");

// Longest message a console line copies; the rest is dropped and counted.
inline constexpr qsizetype kMaxLogMessageLength = 2000;

// Writes one numbered, time-stamped line to standard output:
// "N. [HH:MM:SS:ms] [category] : message". Safe to call from any thread. The message and the
// category go through logSafeText, so one call is always one line of bounded length.
void consoleLog(const QString &message, const QString &category = kDefaultLogCategory);

// Text as a log line may carry it: control characters (C0, DEL, C1, U+2028, U+2029) and the
// bidirectional controls (U+202A–U+202E, U+2066–U+2069), which would turn the rest of a line
// around, written as escapes ("\n", "\r", "\t", else "\u{XXXX}"), and at most `maxLength`
// characters kept, the rest replaced by "… (N more characters)".
QString logSafeText(const QString &text, qsizetype maxLength = kMaxLogMessageLength);

// Formats the time part of a console line ("%02d:%02d:%02d:%02d"); milliseconds are padded
// to two digits only.
QString consoleLogTimeText(int hour, int minute, int second, int millisecond);

// The line as it is printed, without the trailing line feed (category and message made safe).
QString consoleLogLine(qint64 number, const QString &timeText, const QString &category,
                       const QString &message);
