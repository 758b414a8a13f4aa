#pragma once

#include <QString>
#include <QUrl>

// The address an assistant window was asked for, compared as the web compares addresses rather
// than as text: the scheme and host in any case, the default port written or left out, an empty
// path and "/", "." and ".." segments and escapes of characters that need none name the same
// page. An escape that means something ("%2F", "%25", "%3F") keeps its meaning.
namespace AssistantAddress {

// The address in one form for each page it names.
QUrl normalised(const QString &address);
// Whether the two addresses name the same page.
bool same(const QString &a, const QString &b);
// The address as one line of plain text without what may be secret (user info, query,
// fragment): for notices, which are logged too.
QString shownWithoutSecrets(const QString &address);
// What the window says when it is open at `open` and another launch asks for `asked`, naming
// each without what may be secret (user info, query values, fragment), which is logged too.
QString otherPageNotice(const QString &open, const QString &asked);

} // namespace AssistantAddress
