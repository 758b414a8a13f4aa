#include "platform/WebEngineSetup.h"

#include "platform/ConsoleLog.h"

#include <QCoreApplication>
#include <QWebEngineUrlScheme>
#include <QtGlobal>
#include <unistd.h>

namespace WebEngineSetup {

namespace {

// Registered before the application object exists, as the engine requires. Pages under it are
// secure contexts, may load their own fonts and workers (CORS), and get no local file access.
void registerPageScheme()
{
    if (QWebEngineUrlScheme::schemeByName(pageScheme).name() == pageScheme)
        return;
    QWebEngineUrlScheme scheme(pageScheme);
    scheme.setSyntax(QWebEngineUrlScheme::Syntax::Host);
    scheme.setFlags(QWebEngineUrlScheme::SecureScheme | QWebEngineUrlScheme::CorsEnabled);
    QWebEngineUrlScheme::registerScheme(scheme);
}

} // namespace

void prepare()
{
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    registerPageScheme();
    if (geteuid() == 0 && qgetenv("QTWEBENGINE_DISABLE_SANDBOX") != "1") {
        qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
        consoleLog(QStringLiteral("⚠️ Running as root: the web engine's sandbox cannot run and is disabled"));
    }
    QByteArray flags = qgetenv("QTWEBENGINE_CHROMIUM_FLAGS");
    if (!flags.contains("--disable-background-networking")) {
        // Pages work offline; nothing should reach out on its own.
        flags += " --disable-background-networking --disable-component-update";
        qputenv("QTWEBENGINE_CHROMIUM_FLAGS", flags.trimmed());
    }
}

} // namespace WebEngineSetup
