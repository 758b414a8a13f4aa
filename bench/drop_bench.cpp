// Measures drops of many files into a sidebar that already lists some, in one fresh process:
// files dropped on the window (they go to the root level), then files dropped on a folder row.
// Each figure runs from the drop to the tree holding every dropped file. Run through
// scripts/bench-drops.sh.
// Usage: orvinta_drop_bench <files listed before> <files dropped> <dir for the files>

#include "BenchSupport.h"
#include "app/AppDelegate.h"
#include "app/OrvintaApp.h"
#include "mainwindow/ContentView.h"
#include "platform/Preferences.h"
#include "platform/WebEngineSetup.h"
#include "sidebar/FileListView.h"
#include "sidebar/FileTreeView.h"
#include "sidebar/SidebarDrag.h"
#include "sidebar/VirtualFolder.h"
#include "sidebar/VirtualFolderManager.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QMimeData>
#include <QSignalSpy>
#include <QTest>
#include <QUrl>
#include <cstdio>

namespace {

// Spins until every path is in the tree; false after ten minutes.
bool waitForAll(VirtualFolderManager *manager, const QStringList &paths)
{
    QDeadlineTimer deadline(600000);
    while (!deadline.hasExpired()) {
        const QStringList listed = manager->allFilePaths();
        const QSet<QString> set(listed.begin(), listed.end());
        bool all = true;
        for (const QString &path : paths)
            if (!set.contains(path)) {
                all = false;
                break;
            }
        if (all)
            return true;
        QTest::qWait(5);
    }
    return false;
}

} // namespace

int main(int argc, char *argv[])
{
    const int before = argc > 1 ? QByteArray(argv[1]).toInt() : 1000;
    const int dropped = argc > 2 ? QByteArray(argv[2]).toInt() : 500;
    const QString dir = argc > 3 ? QString::fromLocal8Bit(argv[3]) : QDir::tempPath();
    WebEngineSetup::prepare();
    QApplication application(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Orvinta"));
    QApplication::setOrganizationName(QStringLiteral("Orvinta"));

    // The tree before: a folder of files, and an empty folder the second drop goes to.
    VirtualFolder listed{QUuid::createUuid(), QStringLiteral("Listed"), {}, true};
    for (const QString &path : Bench::makeFiles(dir, QStringLiteral("listed"), before))
        listed.children.append(FileTreeItem::file(path));
    const VirtualFolder target{QUuid::createUuid(), QStringLiteral("Target"), {}, true};
    Preferences::standard().setData(QStringLiteral("com.orvinta.virtualFolders"), encodeVirtualFolders({listed, target}));

    OrvintaApp app;
    app.showMainWindow();
    ContentView *window = app.mainWindow();
    if (!QTest::qWaitForWindowExposed(window))
        return 1;
    VirtualFolderManager *manager = app.appDelegate()->virtualFolderManager();

    // Files dropped on the window.
    const QStringList onWindow = Bench::makeFiles(dir, QStringLiteral("window"), dropped);
    QMimeData windowDrop;
    QList<QUrl> urls;
    for (const QString &path : onWindow)
        urls << QUrl::fromLocalFile(path);
    windowDrop.setUrls(urls);
    QElapsedTimer timer;
    timer.start();
    window->handleWindowDrop(&windowDrop);
    if (!waitForAll(manager, onWindow))
        return 2;
    const qint64 windowMs = timer.elapsed();

    // Files dropped on a folder row.
    const QStringList onRow = Bench::makeFiles(dir, QStringLiteral("row"), dropped);
    QList<DropItem> items;
    for (const QString &path : onRow)
        items << DropItem::file(path);
    timer.restart();
    emit window->fileList()->treeView()->folderDrop(target.id, items);
    if (!waitForAll(manager, onRow))
        return 3;
    const qint64 rowMs = timer.elapsed();

    std::printf("window-drop-ms %lld\nfolder-row-drop-ms %lld\n", static_cast<long long>(windowMs),
                static_cast<long long>(rowMs));
    return 0;
}
