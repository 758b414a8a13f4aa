// Measures the sidebar with a large folder tree, in one fresh process: start-up of the main
// window with the tree listed, one keystroke in the search field to the repainted list, and a
// click on a file to its 100-message diagram drawn. Run through scripts/bench-sidebar.sh.
// Usage: orvinta_sidebar_bench <folders> <files per folder> <dir for the files>

#include "BenchSupport.h"
#include "app/AppDelegate.h"
#include "app/OrvintaApp.h"
#include "platform/Preferences.h"
#include "platform/WebEngineSetup.h"
#include "platform/WebView.h"
#include "sidebar/FileListModel.h"
#include "sidebar/FileListView.h"
#include "sidebar/FileTreeView.h"
#include "sidebar/VirtualFolder.h"
#include "platform/PageLiteral.h"

#include <QApplication>
#include <QDateTime>
#include <QDeadlineTimer>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLineEdit>
#include <QTest>
#include <algorithm>
#include <cstdio>
#include <optional>

using Bench::evaluate;
using Bench::nowMs;

namespace {

// Builds a sequence diagram with two participants and `messages` lines. Each line carries the
// file's tag and the message number, so file 7's last line reads "file 7 message 100", the text
// the click measurement waits for.
QByteArray diagram(int tag, int messages)
{
    QByteArray text = "sequenceDiagram\n    participant Alice\n    participant Bob\n";
    for (int n = 1; n <= messages; ++n)
        text += "    Alice->>Bob: file " + QByteArray::number(tag) + " message " + QByteArray::number(n) + "\n";
    return text;
}

// Takes the list by value, so sorting leaves the caller's list untouched. For an even count it
// returns the upper middle: 4 values give the sorted element at index 2. An empty list gives -1,
// which the printout shows as no measure.
double median(QList<double> values)
{
    if (values.isEmpty())
        return -1;
    std::sort(values.begin(), values.end());
    return values.at(values.size() / 2);
}

} // namespace

int main(int argc, char *argv[])
{
    // Arguments are read by position. A missing one falls back to 200 folders, 25 files each and
    // the system temp folder; a non-number gives 0 from toInt.
    const int folders = argc > 1 ? QByteArray(argv[1]).toInt() : 200;
    const int perFolder = argc > 2 ? QByteArray(argv[2]).toInt() : 25;
    const QString dir = argc > 3 ? QString::fromLocal8Bit(argv[3]) : QDir::tempPath();
    WebEngineSetup::prepare();
    QApplication application(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Orvinta"));
    QApplication::setOrganizationName(QStringLiteral("Orvinta"));

    // The tree: folders of files, every file a real 100-message diagram.
    QList<VirtualFolder> tree;
    // Tags run across all folders, so every file name is unique: with 25 per folder, the second
    // folder's first file is file-25.
    int tag = 0;
    for (int f = 0; f < folders; ++f) {
        // The fourth field is true only for even-numbered folders; the click loop below calls
        // these the expanded folders.
        VirtualFolder folder{QUuid::createUuid(), QStringLiteral("Folder %1").arg(f), {}, f % 2 == 0};
        for (int i = 0; i < perFolder; ++i, ++tag) {
            const QString path = dir + QStringLiteral("/file-%1.msd").arg(tag);
            // Existing files are kept as they are, so a rerun in the same directory skips writing,
            // and their content is not checked.
            if (!QFile::exists(path)) {
                QFile file(path);
                file.open(QIODevice::WriteOnly);
                file.write(diagram(tag, 100));
            }
            folder.children.append(FileTreeItem::file(path));
        }
        tree.append(folder);
    }
    // The tree is stored before the app object is created, so the main window lists it from its
    // first showing.
    Preferences::standard().setData(QStringLiteral("com.orvinta.virtualFolders"), encodeVirtualFolders(tree));

    // Start-up time covers building the app, showing the window, waiting until it is exposed and
    // one forced paint of the tree.
    QElapsedTimer startup;
    startup.start();
    OrvintaApp app;
    app.showMainWindow();
    ContentView *window = app.mainWindow();
    FileListView *list = window->fileList();
    if (!QTest::qWaitForWindowExposed(window))
        return 1;
    // repaint paints at once, so the time includes the tree's first paint rather than a queued
    // update.
    list->treeView()->viewport()->repaint();
    const qint64 startupMs = startup.elapsed();

    // A click on a file to its diagram drawn.
    WebView *diagramView = nullptr;
    // Polls every 20 ms for up to 60 s until both web views exist and their pages define
    // receiveContent and codeEditor. On timeout it goes on regardless.
    QDeadlineTimer ready(60000);
    while (!ready.hasExpired()) {
        diagramView = app.appDelegate()->indexWebView();
        if (diagramView && app.appDelegate()->sidebarWebView()
            && evaluate(diagramView, QStringLiteral("typeof window.receiveContent === 'function'")).toBool()
            && evaluate(app.appDelegate()->sidebarWebView(), QStringLiteral("!!window.codeEditor")).toBool())
            break;
        QTest::qWait(20);
    }
    // Once the pages have loaded: one keystroke in the search field to the repainted list.
    QLineEdit *search = list->searchField();
    search->setFocus();
    QList<double> keystrokes;
    const QString typed = QStringLiteral("file 1234");
    // Three rounds of typing nine characters and deleting them one by one give 54 samples.
    for (int round = 0; round < 3; ++round) {
        for (const QChar c : typed) {
            QElapsedTimer t;
            t.start();
            QTest::keyClick(search, c.toLatin1());
            list->treeView()->viewport()->repaint();
            // Nanoseconds divided by 1e6 give milliseconds with fractions.
            keystrokes << t.nsecsElapsed() / 1e6;
        }
        for (int i = 0; i < typed.size(); ++i) {
            QElapsedTimer t;
            t.start();
            QTest::keyClick(search, Qt::Key_Backspace);
            list->treeView()->viewport()->repaint();
            keystrokes << t.nsecsElapsed() / 1e6;
        }
    }

    // Clearing the search brings back the full tree, so the target files have indices to click.
    search->clear();
    // Wraps the page's receiveContent so each delivery stores Date.now() and the text after the
    // original has returned. The stored time therefore marks the end of drawing.
    evaluate(diagramView, QStringLiteral("(function(){ var receive = window.receiveContent; window.__drawnAt = 0;"
                                         " window.receiveContent = function(t){ var r = receive(t); window.__drawnAt = Date.now();"
                                         " window.__drawnText = t; return r; }; })()"));
    QList<double> clicks;
    FileTreeView *treeView = list->treeView();
    for (int i = 0; i < 9; ++i) {
        // With 25 files per folder, the targets 0, 2, … 16 all lie in the first folder.
        const int target = i * 2; // files of the first, expanded folders
        const QString path = dir + QStringLiteral("/file-%1.msd").arg(target);
        const QModelIndex index = list->model()->indexForPath(path);
        treeView->scrollTo(index);
        QTest::qWait(50);
        const QString last = QStringLiteral("file %1 message 100").arg(target);
        // sent is compared with the page's Date.now(), so the measure relies on nowMs counting
        // milliseconds on that same clock.
        const qint64 sent = nowMs();
        QTest::mouseClick(treeView->viewport(), Qt::LeftButton, {}, treeView->visualRect(index).center());
        QDeadlineTimer wait(5000);
        while (!wait.hasExpired()) {
            const QVariantList state = evaluate(diagramView, QStringLiteral("[window.__drawnAt, window.__drawnText || '']")).toList();
            // A draw counts only if it happened at or after the click and its text holds the
            // target's last message, so a late draw of the previous file is not taken.
            if (state.size() == 2 && state.at(0).toLongLong() >= sent && state.at(1).toString().contains(last)) {
                // A click with no match within 5 s adds no sample, so the median covers only
                // clicks that drew.
                clicks << double(state.at(0).toLongLong() - sent);
                break;
            }
        }
        QTest::qWait(100);
    }
    // The maximum is printed as -1 when no keystroke was measured, matching median's empty case.
    std::printf("startup-ms %lld\nsearch-keystroke-median-ms %.2f\nsearch-keystroke-max-ms %.2f\nclick-to-drawn-median-ms %.1f\n",
                static_cast<long long>(startupMs), median(keystrokes),
                keystrokes.isEmpty() ? -1.0 : *std::max_element(keystrokes.begin(), keystrokes.end()), median(clicks));
    return 0;
}
