#pragma once

#include <QString>

// Where the application's bundled resources live: next to the executable in the build tree
// and in the installed layout. ORVINTA_RESOURCE_DIR overrides it (tests).
namespace ResourceLocator {
QString resourcePath();
QString webContentPath();
} // namespace ResourceLocator
