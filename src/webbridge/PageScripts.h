#pragma once

#include <QString>

// The fixed scripts evaluated in the pages after they load.
namespace PageScripts {
QString fileUtilityAPI();
QString webViewAPI();
QString consoleOverride();
// The chat page's request proxy for the given absolute chat endpoint.
QString apiProxy(const QString &chatEndpoint);
} // namespace PageScripts
