// Measures what one request of the assistant page's file interface costs the window, with the
// sidebar listing a given number of files: the file shown with its text (getCurrentFile) and the
// list of files (getFileList), each the median over many requests, handled as the page's
// messages are. Run through scripts/bench-page-requests.sh.
// Usage: orvinta_page_request_bench <files listed> <dir for the files> [requests]

#include "BenchSupport.h"
#include "app/AppDelegate.h"
#include "app/AssistantServicesProvider.h"
#include "app/OrvintaApp.h"
#include "assistant/RemoteFileUtilityHandler.h"
#include "mainwindow/ContentView.h"
#include "platform/Preferences.h"
#include "platform/WebEngineSetup.h"
#include "platform/WebView.h"
#include "sidebar/VirtualFolder.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonObject>
#include <QTest>
#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

// Median microseconds of `count` requests of `action`, each handled to its answer's sending.
double medianMicroseconds(RemoteFileUtilityHandler &handler, WebView *sender, const QString &action, int count)
{
    std::vector<double> times;
    for (int i = 0; i < count; ++i) {
        const QJsonObject body{{QStringLiteral("action"), action}, {QStringLiteral("requestId"), QString::number(i)}};
        QElapsedTimer timer;
        timer.start();
        handler.handle(sender, body);
        times.push_back(timer.nsecsElapsed() / 1000.0);
        // the answers sent go out between requests, as they do between a page's messages
        QCoreApplication::processEvents();
    }
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}

} // namespace

int main(int argc, char *argv[])
{
    const int listed = argc > 1 ? QByteArray(argv[1]).toInt() : 1000;
    const QString dir = argc > 2 ? QString::fromLocal8Bit(argv[2]) : QDir::tempPath();
    const int requests = argc > 3 ? QByteArray(argv[3]).toInt() : 200;
    WebEngineSetup::prepare();
    QApplication application(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Orvinta"));
    QApplication::setOrganizationName(QStringLiteral("Orvinta"));

    const QStringList paths = Bench::makeFiles(dir, QStringLiteral("listed"), listed);
    VirtualFolder folder{QUuid::createUuid(), QStringLiteral("Listed"), {}, true};
    for (const QString &path : paths)
        folder.children.append(FileTreeItem::file(path));
    Preferences::standard().setData(QStringLiteral("com.orvinta.virtualFolders"), encodeVirtualFolders({folder}));

    OrvintaApp app;
    app.showMainWindow();
    if (!QTest::qWaitForWindowExposed(app.mainWindow()))
        return 1;
    AppDelegate *delegate = app.appDelegate();
    if (paths.isEmpty() || !delegate->openDocumentAtPath(paths.last()))
        return 2;

    WebView sender;
    RemoteFileUtilityHandler handler(AssistantServicesProvider::of(delegate), WebViewBinding{}, dir);
    const double current = medianMicroseconds(handler, &sender, QStringLiteral("getCurrentFile"), requests);
    const double list = medianMicroseconds(handler, &sender, QStringLiteral("getFileList"), requests);
    std::printf("rows %d\ngetCurrentFile-us %.0f\ngetFileList-us %.0f\n", listed, current, list);
    return 0;
}
