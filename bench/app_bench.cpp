// Measures, in one fresh process, the time from process start to a 100-message diagram drawn
// on screen, then the time from key presses in the editor page to the redrawn diagram.
// Run through scripts/bench.sh, which repeats it and prints medians.

#include "app/AppDelegate.h"
#include "app/OrvintaApp.h"
#include "mainwindow/AppLayoutManager.h"
#include "mainwindow/ContentView.h"
#include "platform/WebEngineSetup.h"
#include "platform/WebView.h"
#include "webbridge/LocalHTMLWebView.h"
#include "webbridge/PageLiteral.h"

#include <QApplication>
#include <QDateTime>
#include <QDeadlineTimer>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QHash>
#include <QSet>
#include <QTest>
#include <algorithm>
#include <cstdio>
#include <optional>

namespace {

qint64 nowMs()
{
    return QDateTime::currentMSecsSinceEpoch();
}

QVariant evaluate(WebView *view, const QString &script)
{
    std::optional<ScriptResult> result;
    view->evaluateJavaScript(script, [&](const ScriptResult &r) { result = r; });
    QDeadlineTimer deadline(10000);
    while (!result && !deadline.hasExpired())
        QTest::qWait(1);
    return result ? result->value : QVariant();
}

// Proportional set size of this process and every process below it (the page processes), in kB.
qint64 pssOfProcessTree()
{
    QHash<qint64, QList<qint64>> children;
    for (const QString &entry : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
        bool isPid = false;
        const qint64 pid = entry.toLongLong(&isPid);
        if (!isPid)
            continue;
        QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
        if (!stat.open(QIODevice::ReadOnly))
            continue;
        const QByteArray text = stat.readAll();
        const QList<QByteArray> fields = text.mid(text.lastIndexOf(')') + 2).split(' ');
        if (fields.size() > 1)
            children[fields.at(1).toLongLong()].append(pid);
    }
    qint64 total = 0;
    QList<qint64> queue{QCoreApplication::applicationPid()};
    QSet<qint64> seen;
    while (!queue.isEmpty()) {
        const qint64 pid = queue.takeFirst();
        if (seen.contains(pid))
            continue;
        seen.insert(pid);
        queue += children.value(pid);
        QFile rollup(QStringLiteral("/proc/%1/smaps_rollup").arg(pid));
        if (!rollup.open(QIODevice::ReadOnly))
            continue;
        for (const QByteArray &line : rollup.readAll().split('\n'))
            if (line.startsWith("Pss:"))
                total += line.simplified().split(' ').value(1).toLongLong();
    }
    return total;
}

} // namespace

int main(int argc, char *argv[])
{
    const qint64 processStart = nowMs();
    const int messages = argc > 1 ? QByteArray(argv[1]).toInt() : 100;
    WebEngineSetup::prepare();
    QApplication application(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Orvinta"));
    QApplication::setOrganizationName(QStringLiteral("Orvinta"));

    OrvintaApp app;
    app.showMainWindow();
    app.appDelegate()->applicationDidFinishLaunching();
    WebView *diagram = nullptr;
    WebView *editor = nullptr;
    // Drawn: the diagram page holds an SVG with the last message of the document.
    const QString lastMessage = QStringLiteral("message %1").arg(messages);
    const QString drawn = QStringLiteral("(function(){ var s = document.querySelector('.msd-container svg');"
                                         " return !!s && s.textContent.indexOf(%1) >= 0; })()")
                              .arg(jsonLiteral(lastMessage));
    QDeadlineTimer deadline(60000);
    bool ready = false;
    while (!ready && !deadline.hasExpired()) {
        QTest::qWait(5);
        diagram = app.appDelegate()->indexWebView();
        editor = app.appDelegate()->sidebarWebView();
        if (diagram && editor)
            ready = evaluate(diagram, drawn).toBool();
    }
    if (!ready) {
        std::fprintf(stderr, "the diagram was never drawn\n");
        return 1;
    }
    const qint64 firstDrawing = nowMs() - processStart;

    // The editor shows in the left column in this layout (the default one shows the file list).
    AppLayoutManager::shared().setSelectedLayout(AppLayout::codeEditorLeftMainAndFileListRight);
    QTest::qWait(500);
    // Edit to redraw: type at the end of the document and wait for the diagram to show it.
    evaluate(diagram, QStringLiteral("(function(){ var receive = window.receiveContent; window.__drawnAt = 0;"
                                     " window.receiveContent = function(t){ var r = receive(t); window.__drawnAt = Date.now(); window.__drawnText = t; return r; }; })()"));
    editor->window()->activateWindow();
    editor->setFocus();
    QWidget *target = editor->focusProxy() ? editor->focusProxy() : editor;
    QTest::mouseClick(target, Qt::LeftButton, {}, QPoint(120, 40));
    QTest::qWait(200);
    QList<qint64> edits;
    for (int i = 0; i < 15; ++i) {
        // The caret goes to the very end, then a character is typed.
        QTest::keyClick(target, Qt::Key_End, Qt::ControlModifier);
        QCoreApplication::processEvents();
        const qint64 sent = nowMs();
        QTest::keyClick(target, Qt::Key_Z);
        QDeadlineTimer wait(5000);
        qint64 drawnAt = 0;
        while (!wait.hasExpired()) {
            const QVariantList state = evaluate(diagram, QStringLiteral("[window.__drawnAt, window.__drawnText || '']")).toList();
            if (state.size() == 2 && state.at(0).toLongLong() >= sent && state.at(1).toString().endsWith(QStringLiteral("z"))) {
                drawnAt = state.at(0).toLongLong();
                break;
            }
        }
        if (drawnAt)
            edits << drawnAt - sent;
        QTest::qWait(60);
    }
    std::sort(edits.begin(), edits.end());
    const qint64 editMedian = edits.isEmpty() ? -1 : edits.at(edits.size() / 2);
    // Layout switches: from each layout to each other one, the time until the window has its
    // panes in place and has painted; once with the pane animation, once without.
    ContentView *window = app.mainWindow();
    QList<qint64> switches;
    QList<qint64> animatedSwitches;
    for (int animated = 0; animated < 2; ++animated) {
        ContentView::animationDurationMs = animated ? 150 : 0;
        for (AppLayout from : AppLayouts::allCases()) {
            for (AppLayout to : AppLayouts::allCases()) {
                if (from == to)
                    continue;
                AppLayoutManager::shared().setSelectedLayout(from);
                while (window->isAnimating())
                    QTest::qWait(1);
                QElapsedTimer clock;
                clock.start();
                AppLayoutManager::shared().setSelectedLayout(to);
                while (window->isAnimating())
                    QTest::qWait(1);
                window->repaint();
                QCoreApplication::processEvents();
                (animated ? animatedSwitches : switches) << clock.elapsed();
            }
        }
    }
    std::sort(switches.begin(), switches.end());
    std::sort(animatedSwitches.begin(), animatedSwitches.end());
    AppLayoutManager::shared().setSelectedLayout(AppLayout::leftSplitVertical);
    QTest::qWait(500);
    std::printf("layout-switch-median-ms %lld\nlayout-switch-max-ms %lld\nlayout-switch-animated-max-ms %lld\n",
                static_cast<long long>(switches.at(switches.size() / 2)), static_cast<long long>(switches.last()),
                static_cast<long long>(animatedSwitches.last()));
    std::printf("pss-kb %lld\n", static_cast<long long>(pssOfProcessTree()));
    std::printf("first-drawing-ms %lld\nedit-to-redraw-median-ms %lld\n", static_cast<long long>(firstDrawing),
                static_cast<long long>(editMedian));
    return 0;
}
