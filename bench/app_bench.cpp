// Measures, in one fresh process, the time from process start to a diagram drawn on screen, then
// the time from key presses in the editor page to the redrawn diagram, stage by stage, and how
// the page catches up after a burst of typing.
// Run through scripts/bench.sh, which repeats it and prints medians.

#include "BenchSupport.h"
#include "app/AppDelegate.h"
#include "app/OrvintaApp.h"
#include "settings/AppLayoutManager.h"
#include "mainwindow/ContentView.h"
#include "platform/WebEngineSetup.h"
#include "platform/WebView.h"
#include "webbridge/DiagramContentRelay.h"
#include "webbridge/LocalHTMLWebView.h"
#include "platform/PageLiteral.h"

#include <QApplication>
#include <QDateTime>
#include <QDeadlineTimer>
#include <QMap>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QHash>
#include <QSet>
#include <QTest>
#include <algorithm>
#include <cstdio>
#include <optional>

using Bench::evaluate;
using Bench::nowMs;

namespace {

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
    // keys typed and drawn before the measured ones: the pages' code is compiled to fast code only
    // after it has run a few times, so the first keys of a fresh process are slower than later ones
    const int warmupKeys = argc > 2 ? QByteArray(argv[2]).toInt() : 0;
    // "top": the keys go into the first message rather than after the last line
    // "widest": the same, in a document whose first message has the widest label, so that every
    // key moves the lifelines and with them every message
    const bool atTop = argc > 3 && (QByteArray(argv[3]) == "top" || QByteArray(argv[3]) == "widest");
    WebEngineSetup::prepare();
    QApplication application(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Orvinta"));
    QApplication::setOrganizationName(QStringLiteral("Orvinta"));

    OrvintaApp app;
    app.showMainWindow();
    app.appDelegate()->applicationDidFinishLaunching();
    WebView *diagram = nullptr;
    WebView *editor = nullptr;
    // Drawn: the diagram page shows an SVG whose drawing holds the last message of the document.
    // the page draws the first 5,000 messages of a longer text
    const QString lastMessage = QStringLiteral("message %1").arg(std::min(messages, 5000));
    // (a tall drawing is on screen only around the view, so the layout is asked)
    const QString drawn = QStringLiteral("(function(){ var s = document.querySelector('.msd-container svg');"
                                         " var L = window.__diagram && window.__diagram.layout();"
                                         " return !!s && !!L && L.items.some(function(i) {"
                                         " return i.k === 'message' && i.m.text === %1; }); })()")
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
    // Edit to redraw: type at the end of the document and wait for the diagram to show it painted.
    // Each stage of the way is timed from marks the editor page, the relay and the diagram page
    // leave behind (all in ms since the epoch).
    editor->window()->activateWindow();
    editor->setFocus();
    QWidget *target = editor->focusProxy() ? editor->focusProxy() : editor;
    QTest::mouseClick(target, Qt::LeftButton, {}, QPoint(120, 40));
    // (on a busy machine the click may land before the editor has its place in the new layout)
    evaluate(editor, QStringLiteral("window.codeEditor.focus()"));
    QTest::qWait(200);
    DiagramContentRelay *relay = DiagramContentRelay::forView(diagram);
    const QString pageState = QStringLiteral(
        "(function(){ var t = window.__diagram.timings; var s = window.previousContent || '';"
        " return [t.startedAt, t.parse, t.layout, t.svg, t.mount, t.total, t.paintedAt, window.__diagramRelayAt || 0,"
        " s.length, s.charAt(s.length - 1), t.draws]; })()");
    const QStringList stageNames{QStringLiteral("key-to-editor"), QStringLiteral("editor-handling"),
                                 QStringLiteral("editor-to-native"), QStringLiteral("native-to-page"),
                                 QStringLiteral("style-push"), QStringLiteral("parse"), QStringLiteral("layout"),
                                 QStringLiteral("svg-build"), QStringLiteral("mount"), QStringLiteral("paint"),
                                 QStringLiteral("key-to-redrawn")};
    QMap<QString, QList<double>> stages;
    // The page's marks once it has drawn and painted a text of `length` characters, in a drawing
    // started no earlier than `since`; empty after 5 s. Polls every `pollMs`.
    auto waitForDrawn = [&](int length, qint64 since, int pollMs) {
        QDeadlineTimer wait(5000);
        while (!wait.hasExpired()) {
            const QVariantList st = evaluate(diagram, pageState).toList();
            if (st.size() == 11 && st.at(8).toInt() == length && st.at(6).toDouble() >= st.at(0).toDouble()
                && st.at(0).toDouble() >= since)
                return st;
            QTest::qWait(pollMs);
        }
        return QVariantList();
    };
    int length = evaluate(editor, QStringLiteral("window.codeEditor.getValue().length")).toInt();
    const QString caretPlaced = atTop
        ? QStringLiteral("(function(){ var e = window.codeEditor.editor, m = e.getModel(), p = e.getPosition();"
                         " return p.lineNumber === 5 && p.column === m.getLineMaxColumn(5); })()")
        : QStringLiteral("(function(){ var e = window.codeEditor.editor, m = e.getModel(), p = e.getPosition();"
                         " return p.lineNumber === m.getLineCount() && p.column === m.getLineMaxColumn(p.lineNumber); })()");
    auto waitForCaret = [&] {
        QDeadlineTimer wait(2000);
        while (!wait.hasExpired() && !evaluate(editor, caretPlaced).toBool())
            QTest::qWait(1);
        QTest::qWait(30);  // and has painted it
    };
    for (int i = 0; i < warmupKeys; ++i) {
        QTest::keyClick(target, Qt::Key_End, Qt::ControlModifier);
        QTest::keyClick(target, Qt::Key_Z);
        waitForDrawn(++length, 0, 5);
    }
    for (int i = 0; i < 15; ++i) {
        // The caret goes to the very end (or the end of the first message), then a character is typed.
        QTest::keyClick(target, atTop ? Qt::Key_Home : Qt::Key_End, Qt::ControlModifier);
        if (atTop) {
            for (int k = 0; k < 4; ++k)
                QTest::keyClick(target, Qt::Key_Down);
            QTest::keyClick(target, Qt::Key_End);
        }
        // The page handles the caret move before the key is pressed, so that its time (the editor
        // scrolls to the caret and repaints) is not counted as the key's.
        waitForCaret();
        const qint64 sent = nowMs();
        QTest::keyClick(target, Qt::Key_Z);
        const QVariantList st = waitForDrawn(++length, sent, 1);
        if (st.isEmpty())
            continue;
        const QVariantList ed = evaluate(editor, QStringLiteral("[window.__editorTimings.keyAt, window.__editorTimings.postedAt]")).toList();
        const DiagramContentRelay::Timings rt = relay->timings();
        const double keyAt = ed.value(0).toDouble(), postedAt = ed.value(1).toDouble();
        const double startedAt = st.at(0).toDouble(), relayAt = st.at(7).toDouble();
        const double drawEnd = startedAt + st.at(5).toDouble(), paintedAt = st.at(6).toDouble();
        const QList<double> values{keyAt - sent, postedAt - keyAt, double(rt.receivedAt) - postedAt,
                                   relayAt - double(rt.sentAt), startedAt - relayAt, st.at(1).toDouble(),
                                   st.at(2).toDouble(), st.at(3).toDouble(), st.at(4).toDouble(),
                                   paintedAt - drawEnd, paintedAt - sent};
        for (int k = 0; k < stageNames.size(); ++k)
            stages[stageNames.at(k)] << values.at(k);
        if (qEnvironmentVariableIsSet("BENCH_EACH_KEY")) {
            QStringList line;
            for (double v : values)
                line << QString::number(v, 'f', 1);
            std::fprintf(stderr, "key %d: %s\n", i + 1, qPrintable(line.join(QLatin1Char(' '))));
        }
        QTest::qWait(60);
        if (atTop) {
            // the first message is kept as it was, so that with "top" no key makes it the widest and
            // moves the lifelines (which redraws every message: the "widest" case)
            QTest::keyClick(target, Qt::Key_Backspace);
            waitForDrawn(--length, 0, 5);
            QTest::qWait(60);
        }
    }
    auto median = [](QList<double> v) {
        if (v.isEmpty())
            return -1.0;
        std::sort(v.begin(), v.end());
        return v.at(v.size() / 2);
    };

    // A burst: 20 keys as fast as they come, then the time until the newest text is drawn and
    // how many drawings the page made on the way.
    QTest::keyClick(target, Qt::Key_End, Qt::ControlModifier);
    const int drawsBefore = evaluate(diagram, QStringLiteral("window.__diagram.timings.draws")).toInt();
    for (int i = 0; i < 20; ++i)
        QTest::keyClick(target, Qt::Key_Y);
    const qint64 lastKey = nowMs();
    length += 20;
    QDeadlineTimer burstWait(20000);
    qint64 caughtUp = -1;
    double lastPostToPaint = -1;
    int burstDraws = 0;
    while (!burstWait.hasExpired()) {
        const QVariantList st = evaluate(diagram, pageState).toList();
        if (st.size() == 11 && st.at(8).toInt() == length && st.at(6).toDouble() >= st.at(0).toDouble()) {
            caughtUp = qint64(st.at(6).toDouble()) - lastKey;
            // the editor page works through the keys after they were sent; from its last text on
            lastPostToPaint = st.at(6).toDouble()
                              - evaluate(editor, QStringLiteral("window.__editorTimings.postedAt")).toDouble();
            burstDraws = st.at(10).toInt() - drawsBefore;
            break;
        }
        QTest::qWait(1);
    }

    // Steady typing: a key every 40 ms (faster than anyone types), and for each key how long
    // until a drawing holding it was painted. The diagram page's drawings are logged as they come
    // (when painted, and the length of the text drawn), so the keys are never held up by asking.
    constexpr int steadyKeys = 25;
    constexpr int keyGapMs = 40;
    evaluate(diagram, QStringLiteral(
        "(function(){ var log = window.__paintLog = [], seen = window.__diagram.timings.paintedAt;"
        " window.__paintLogTimer = setInterval(function() { var t = window.__diagram.timings;"
        " if (t.paintedAt !== seen) { seen = t.paintedAt; log.push([t.paintedAt, (window.previousContent || '').length]); }"
        " }, 5); })()"));
    QList<qint64> steadySent;
    for (int i = 0; i < steadyKeys; ++i) {
        const qint64 due = steadySent.isEmpty() ? nowMs() : steadySent.last() + keyGapMs;
        while (nowMs() < due)
            QTest::qWait(1);
        steadySent << nowMs();
        QTest::keyClick(target, Qt::Key_X);
    }
    const int steadyFrom = length;
    length += steadyKeys;
    waitForDrawn(length, 0, 5);
    QTest::qWait(50);
    const QVariantList paintLog = evaluate(diagram, QStringLiteral(
        "(function(){ clearInterval(window.__paintLogTimer); return window.__paintLog; })()")).toList();
    QList<double> steadyLags;
    for (int i = 0; i < steadyKeys; ++i) {
        double lag = -1;
        for (const QVariant &entry : paintLog) {
            const QVariantList e = entry.toList();
            if (e.value(1).toInt() >= steadyFrom + i + 1 && e.value(0).toDouble() >= double(steadySent.at(i))) {
                lag = e.value(0).toDouble() - double(steadySent.at(i));
                break;
            }
        }
        steadyLags << (lag < 0 ? 99999.0 : lag);
    }

    std::printf("first-drawing-ms %lld\n", static_cast<long long>(firstDrawing));
    std::printf("edit-to-redraw-median-ms %.1f\n", median(stages.value(QStringLiteral("key-to-redrawn"))));
    const QList<double> keyToRedrawn = stages.value(QStringLiteral("key-to-redrawn"));
    std::printf("edit-to-redraw-max-ms %.1f\n", keyToRedrawn.isEmpty() ? -1.0 : *std::max_element(keyToRedrawn.begin(), keyToRedrawn.end()));
    std::printf("steady-lag-median-ms %.1f\nsteady-lag-max-ms %.1f\n", median(steadyLags),
                *std::max_element(steadyLags.begin(), steadyLags.end()));
    for (const QString &name : stageNames)
        std::printf("stage %s %.1f\n", qPrintable(name), median(stages.value(name)));
    std::printf("burst-catch-up-ms %lld\nburst-last-text-to-drawn-ms %.1f\nburst-draws %d\n",
                static_cast<long long>(caughtUp), lastPostToPaint, burstDraws);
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
    return 0;
}
