// Measures, in one fresh process, the time from process start to a 100-message diagram drawn
// on screen, then the time from key presses in the editor page to the redrawn diagram.
// Run through scripts/bench.sh, which repeats it and prints medians.

#include "app/AppDelegate.h"
#include "app/OrvintaApp.h"
#include "platform/WebEngineSetup.h"
#include "platform/WebView.h"
#include "webbridge/LocalHTMLWebView.h"
#include "webbridge/PageLiteral.h"

#include <QApplication>
#include <QDateTime>
#include <QDeadlineTimer>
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
    std::printf("first-drawing-ms %lld\nedit-to-redraw-median-ms %lld\n", static_cast<long long>(firstDrawing),
                static_cast<long long>(editMedian));
    return 0;
}
