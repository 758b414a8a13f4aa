#pragma once

#include <QString>
#include <QUrl>

// A URL as it may appear in a log line: scheme, host and the names of its query items only.
// Codes, tokens and sign-in links never reach the log whole.
QString describeUrlForLog(const QUrl &url);
