#include "app/AppDelegate.h"
#include "app/ConsoleLog.h"
#include "app/OrvintaApp.h"
#include "app/SingleInstance.h"
#include "platform/WebEngineSetup.h"

#include <QApplication>
#include <QDir>
#include <QTimer>

int main(int argc, char *argv[])
{
    WebEngineSetup::prepare();
    QApplication application(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Orvinta"));
    QApplication::setOrganizationName(QStringLiteral("Orvinta"));
    QApplication::setDesktopFileName(QStringLiteral("orvinta"));

    // One instance per user: a later launch hands its files and links over and ends before it
    // touches any store or shows a window.
    consoleLog(QStringLiteral("🚀 applicationWillFinishLaunching called"));
    const SingleInstance::Request request =
        SingleInstance::parseArguments(QApplication::arguments(), QDir::currentPath());
    SingleInstance instance;
    bool first = false;
    for (int attempt = 0; attempt < 2 && !first; ++attempt) {
        if (instance.handOverToRunningInstance(request)) {
            consoleLog(QStringLiteral("⚠️ Another instance detected during launch. This instance will terminate."));
            return 0;
        }
        first = instance.listen();
    }
    if (first)
        consoleLog(QStringLiteral("✅ No other instances found - this is the first instance"));

    OrvintaApp app;
    QObject::connect(&instance, &SingleInstance::requestReceived, &app, &OrvintaApp::handleHandOver);
    app.showMainWindow();
    app.appDelegate()->applicationDidFinishLaunching();
    if (!request.isEmpty())
        QTimer::singleShot(0, &app, [&app, request]() { app.handleHandOver(request); });
    return application.exec();
}
