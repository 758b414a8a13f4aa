// Measures what one request of the assistant page's file interface costs the window, with the
// sidebar listing a given number of files: the file shown with its text (getCurrentFile) and the
// list of files (getFileList), each the median over many requests, handled as the page's
// messages are. Then a burst of requests that make or open files, as a looping page asks them
// within 0.2 s, taken through the page's allowance one message a turn as they come: how long
// the window takes to get through them (the last answer), the longest turn (what a key typed
// meanwhile waits at most) and how many files were made or opened. Run through
// scripts/bench-page-requests.sh.
// Usage: orvinta_page_request_bench <files listed> <dir for the files> [requests]

#include "BenchSupport.h"
#include "app/AppDelegate.h"
#include "app/AssistantServicesProvider.h"
#include "app/OrvintaApp.h"
#include "assistant/RemoteFileUtilityHandler.h"
#include "assistant/RemoteWebView.h"
#include "mainwindow/ContentView.h"
#include "platform/Preferences.h"
#include "platform/WebEngineSetup.h"
#include "platform/WebView.h"
#include "sidebar/VirtualFolder.h"

#include <QApplication>
#include <QDateTime>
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

// A burst of `count` requests made by `bodyOf`, said to be asked evenly within `askedMs` before
// the first is taken; prints the time to take them all, the longest turn and the files changed.
void burst(RemoteWebView::Coordinator &coordinator, WebView *sender, const char *label, int count, int askedMs,
           const std::function<QJsonObject(int)> &bodyOf, const std::function<int()> &changed)
{
    const int before = changed();
    const qint64 start = QDateTime::currentMSecsSinceEpoch() - askedMs;
    QElapsedTimer all;
    all.start();
    double longest = 0;
    for (int i = 0; i < count; ++i) {
        QElapsedTimer turn;
        turn.start();
        QJsonObject body = bodyOf(i);
        body.insert(QStringLiteral("requestId"), QString::number(i));
        const double askedAt = double(start + qint64(i) * askedMs / count);
        if (coordinator.admit(sender, QStringLiteral("fileUtilityAPI"), body, askedAt))
            coordinator.handleScriptMessage(sender, QStringLiteral("fileUtilityAPI"), body);
        QCoreApplication::processEvents();
        longest = std::max(longest, turn.nsecsElapsed() / 1e6);
    }
    std::printf("%s asked %d changed %d taken-ms %.0f longest-turn-ms %.1f\n", label, count, changed() - before,
                all.nsecsElapsed() / 1e6, longest);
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

    // A looping page: 840 files asked to be made in 0.2 s, then the shown file switched between
    // two files 2,000 times in 0.5 s.
    AssistantServices services;
    services.host = AssistantServicesProvider::of(delegate);
    services.documentsFolder = QDir(dir).filePath(QStringLiteral("made"));
    RemoteWebView::Coordinator coordinator(WebViewBinding{}, services);
    int switches = 0;
    QObject::connect(delegate, &AppDelegate::currentFilePathChanged, [&switches]() { ++switches; });
    burst(coordinator, &sender, "burst-createNewFile", 840, 200,
          [](int i) {
              return QJsonObject{{QStringLiteral("action"), QStringLiteral("createNewFile")},
                                 {QStringLiteral("fileName"), QStringLiteral("burst-%1.msd").arg(i)}};
          },
          [&services]() { return int(QDir(services.documentsFolder).entryList(QDir::Files).size()); });
    QTest::qWait(1500); // the allowance is whole again
    burst(coordinator, &sender, "burst-selectFileAndShowCodeEditor", 2000, 500,
          [&paths](int i) {
              return QJsonObject{{QStringLiteral("action"), QStringLiteral("selectFileAndShowCodeEditor")},
                                 {QStringLiteral("filePathOrName"), paths.at(i % 2 ? 0 : paths.size() - 1)}};
          },
          [&switches]() { return switches; });
    return 0;
}
