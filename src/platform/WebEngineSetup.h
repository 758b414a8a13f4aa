#pragma once

#include <QByteArray>

// Prepares Qt WebEngine before the application object exists: shared GL contexts, the scheme
// the application's own pages are served under and, only when running as root (where
// Chromium's sandbox cannot run), a disabled sandbox.
namespace WebEngineSetup {

// The scheme of the application's own pages ("orvinta-page://<page>/<file>"): a secure
// scheme whose pages reach nothing of the local file system.
inline const QByteArray pageScheme = QByteArrayLiteral("orvinta-page");

void prepare();

} // namespace WebEngineSetup
