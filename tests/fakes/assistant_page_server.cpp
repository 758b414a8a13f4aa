// Serves the assistant test page on 127.0.0.1 at an ephemeral port and prints its address, for
// trying the assistant component by hand: orvinta --assistant=<printed address>.

#include "AssistantPageServer.h"

#include <QCoreApplication>
#include <cstdio>

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    AssistantPageServer server(QStringLiteral(ORVINTA_FAKES "/assistant/index.html"));
    if (!server.isListening())
        return 1;
    std::printf("%s\n", server.url().toString().toUtf8().constData());
    std::fflush(stdout);
    return app.exec();
}
