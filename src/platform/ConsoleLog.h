#pragma once

#include <QString>

// The default category of console lines that belong to no particular component.
inline const QString kDefaultLogCategory = QStringLiteral("Orvinta");

// Writes one numbered, time-stamped line to standard output:
// "N. [HH:MM:SS:ms] [category] : message". Safe to call from any thread.
void consoleLog(const QString &message, const QString &category = kDefaultLogCategory);

// Formats the time part of a console line ("%02d:%02d:%02d:%02d"); milliseconds are padded
// to two digits only.
QString consoleLogTimeText(int hour, int minute, int second, int millisecond);

// The line as it is printed, without the trailing line feed.
QString consoleLogLine(qint64 number, const QString &timeText, const QString &category,
                       const QString &message);
