#pragma once

#include <QString>
#include <QUrl>

// Hands web and mail addresses to the desktop's opener (`xdg-open` on the PATH), which passes
// each to the user's browser or mail program. Nothing here logs an address.
namespace DesktopOpener {

// Starts the opener for a web or mail address, detached; false for any other address and when
// the opener could not be started (none on the PATH, not runnable, or an address longer than a
// command line may carry).
bool open(const QUrl &url);

// A mail link without its `attach` and `attachment` parameters (in any case), which some mail
// programs act on by attaching a file of the machine; any other address as it is.
QUrl withoutAttachments(const QUrl &url);

// The address as a log line or a message may name it: its scheme and host, escaped and capped.
QString describe(const QUrl &url);

// What the window says when the opener could not be started for `url`.
QString failureMessage(const QUrl &url);

} // namespace DesktopOpener
