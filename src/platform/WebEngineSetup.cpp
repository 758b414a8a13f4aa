#include "platform/WebEngineSetup.h"

#include "platform/ConsoleLog.h"

#include <QCoreApplication>
#include <QtGlobal>
#include <unistd.h>

namespace WebEngineSetup {

void prepare()
{
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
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
