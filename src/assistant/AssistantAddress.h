#pragma once

#include <QString>
#include <QUrl>

// The address an assistant window was asked for, compared as the web compares addresses rather
// than as text: the scheme and host in any case, the default port written or left out, an empty
// path and "/", "." and ".." segments and needless percent-escapes name the same page.
namespace AssistantAddress {

// The address in one form for each page it names.
QUrl normalised(const QString &address);
// Whether the two addresses name the same page.
bool same(const QString &a, const QString &b);

} // namespace AssistantAddress
