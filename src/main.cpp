#include "app/OrvintaApp.h"
#include "platform/WebEngineSetup.h"

#include <QApplication>

int main(int argc, char *argv[])
{
    WebEngineSetup::prepare();
    QApplication application(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Orvinta"));
    QApplication::setOrganizationName(QStringLiteral("Orvinta"));
    QApplication::setDesktopFileName(QStringLiteral("orvinta"));

    OrvintaApp app;
    app.showMainWindow();
    return application.exec();
}
