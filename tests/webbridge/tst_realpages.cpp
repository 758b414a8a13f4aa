// The built pages in the application's own engine: the diagram page draws what the bridge
// relays, and the editor page keeps its text and reviews a proposed change.

#include "PageTestSupport.h"
#include "StdoutCapture.h"
#include "app/AppDelegate.h"
#include "platform/Preferences.h"
#include "webbridge/DiagramContentRelay.h"
#include "webbridge/IndexWebViewManager.h"
#include "webbridge/LocalHTMLWebView.h"

#include <QTemporaryDir>

using namespace PageTest;

class RealPagesTest : public QObject
{
    Q_OBJECT

    AppPages m_pages;

private slots:
    void initTestCase()
    {
        // ORVINTA_RESOURCE_DIR points at the build folder, which holds WebContent.
        m_pages.open(true);
        QTRY_VERIFY_WITH_TIMEOUT(value(m_pages.diagram, QStringLiteral("typeof window.receiveContent === 'function'")).toBool(), 20000);
        QTRY_VERIFY_WITH_TIMEOUT(value(m_pages.editor, QStringLiteral("!!(window.codeEditor && window.codeEditor.getValue)")).toBool(), 20000);
    }

    void cleanupTestCase()
    {
        m_pages.close();
    }

    void diagramPageDrawsRelayedText()
    {
        m_pages.diagram->coordinator()->sendContentToIndexWebView(
            QStringLiteral("sequenceDiagram\n    participant Alice\n    participant Bob\n    Alice->>Bob: Hello <b>there</b>\n    Bob-->>Alice: Fine"));
        QTRY_VERIFY_WITH_TIMEOUT(value(m_pages.diagram, QStringLiteral("!!document.querySelector('.msd-container svg')")).toBool(), 30000);
        const QString text = value(m_pages.diagram, QStringLiteral("document.querySelector('.msd-container svg').textContent")).toString();
        QVERIFY(text.contains(QStringLiteral("Alice")));
        QVERIFY(text.contains(QStringLiteral("Hello")));

        m_pages.diagram->coordinator()->sendContentToIndexWebView(QStringLiteral("@startuml\nBob -> Carol : ping\n@enduml"));
        QTRY_VERIFY_WITH_TIMEOUT(value(m_pages.diagram, QStringLiteral("document.querySelector('.msd-container svg').textContent"))
                                     .toString().contains(QStringLiteral("Carol")), 10000);

        SharedAnswer<ScriptResult> svg;
        m_pages.diagram->callAsyncJavaScript(QStringLiteral("return await window.exportSvg();"), {}, svg.receiver());
        QTRY_VERIFY(svg.has_value());
        QVERIFY(svg->ok);
        QVERIFY(svg->value.toString().startsWith(QStringLiteral("<svg")) || svg->value.toString().startsWith(QStringLiteral("<?xml")));
    }

    void aBurstOfTextsDrawsOnlyTheNewest()
    {
        QString base = QStringLiteral("sequenceDiagram\n");
        for (int i = 0; i < 1000; ++i)
            base += QStringLiteral("    A->>B: message %1\n").arg(i);
        QVERIFY(evaluate(m_pages.diagram, QStringLiteral(
            "window.__received = []; var receive = window.receiveContent;"
            " window.receiveContent = function(t){ window.__received.push(t.slice(-9)); return receive(t); };")).ok);
        const int drawsBefore = value(m_pages.diagram, QStringLiteral("window.__diagram.timings.draws")).toInt();
        // typed faster than the page draws: every text arrives before the first one is drawn
        for (int i = 0; i < 20; ++i)
            m_pages.diagram->coordinator()->sendContentToIndexWebView(base + QStringLiteral("%% key %1").arg(i, 2, 10, QLatin1Char('0')));
        QTRY_COMPARE_WITH_TIMEOUT(value(m_pages.diagram, QStringLiteral("window.previousContent.slice(-9)")).toString(),
                                  QStringLiteral("%% key 19"), 10000);
        QTest::qWait(200);
        const QStringList received = value(m_pages.diagram, QStringLiteral("window.__received")).toStringList();
        for (int i = 1; i < 19; ++i)
            QVERIFY2(!received.contains(QStringLiteral("%% key %1").arg(i, 2, 10, QLatin1Char('0'))), qPrintable(received.join(QLatin1Char(','))));
        QCOMPARE(value(m_pages.diagram, QStringLiteral("window.__diagram.timings.draws")).toInt() - drawsBefore, 2);
        QVERIFY(evaluate(m_pages.diagram, QStringLiteral("window.receiveContent = receive;")).ok);
    }

    // After the first text the relay sends only what an edit changed; the page must end up with
    // exactly the text, and the drawing, that sending the whole text gives. A page that lost the
    // text the change was made against (reloaded, or handed another one) must get it whole.
    void relayedChangesDrawWhatTheWholeTextDraws_data()
    {
        QTest::addColumn<QString>("before");
        QTest::addColumn<QString>("after");
        QTest::addColumn<QString>("between"); // what happens to the page between the two texts
        QTest::addColumn<QStringList>("calls"); // how the second text reached the page

        const QString base = QStringLiteral("sequenceDiagram\n    Alice->>Bob: hello\n    Bob-->>Alice: fine\n");
        const QString withEmoji = QStringLiteral("sequenceDiagram\n    Alice->>Bob: hi 😀 there\n");
        const QStringList change{QStringLiteral("change")};
        const auto row = [&](const char *name, const QString &before, const QString &after) {
            QTest::newRow(name) << before << after << QString() << change;
        };
        row("insert at the start", base, QStringLiteral("%% first\n") + base);
        row("insert in the middle", base, QString(base).insert(base.indexOf(QStringLiteral("    Bob")), QStringLiteral("    Alice->>Carol: new\n")));
        row("insert at the end", base, base + QStringLiteral("    Carol->>Alice: last"));
        row("delete a line", base, QString(base).remove(base.indexOf(QStringLiteral("    Bob")), 22));
        row("delete the first characters", base, base.mid(3));
        row("replace a word", base, QString(base).replace(QStringLiteral("hello"), QStringLiteral("good morning")));
        row("grow a run of one character", QStringLiteral("sequenceDiagram\n    A->>B: aaaa\n"), QStringLiteral("sequenceDiagram\n    A->>B: aaaaaa\n"));
        row("shrink a run of one character", QStringLiteral("sequenceDiagram\n    A->>B: aaaaaa\n"), QStringLiteral("sequenceDiagram\n    A->>B: aaa\n"));
        row("everything deleted", base, QString());
        row("text into an empty page", QString(), base);
        row("replace everything", base, QStringLiteral("@startuml\nBob -> Carol : ping\n@enduml"));
        row("identical text", base, base);
        // U+1F600 and U+1F601 share their high surrogate, U+1F600 and U+1F200 their low one
        row("pair changed in its second half", withEmoji, QString(withEmoji).replace(QStringLiteral("😀"), QStringLiteral("😁")));
        row("pair changed in its first half", withEmoji, QString(withEmoji).replace(QStringLiteral("😀"), QStringLiteral("🈀")));
        row("pair inserted beside a pair", withEmoji, QString(withEmoji).replace(QStringLiteral("😀"), QStringLiteral("😀😀")));
        row("pair deleted beside a pair", QString(withEmoji).replace(QStringLiteral("😀"), QStringLiteral("😀😀")), withEmoji);
        row("pair replaced by a letter", withEmoji, QString(withEmoji).replace(QStringLiteral("😀"), QStringLiteral("x")));
        QTest::newRow("page handed another text") << base << base + QStringLiteral("    Bob->>Bob: think\n") << QStringLiteral("other")
                                                  << QStringList{QStringLiteral("change refused"), QStringLiteral("text")};
        QTest::newRow("page reloaded") << base << base + QStringLiteral("    Bob->>Bob: think\n") << QStringLiteral("reload")
                                       << QStringList{QStringLiteral("text")};
    }

    void relayedChangesDrawWhatTheWholeTextDraws()
    {
        QFETCH(QString, before);
        QFETCH(QString, after);
        QFETCH(QString, between);
        QFETCH(QStringList, calls);
        // the change never cuts a surrogate pair in two, at either end
        const DiagramContentRelay::Change change = DiagramContentRelay::changeBetween(before, after);
        const qsizetype end = change.start + change.removed;
        QVERIFY(change.start == 0 || !before.at(change.start - 1).isHighSurrogate());
        QVERIFY(end == before.size() || !before.at(end).isLowSurrogate());
        QCOMPARE(QString(before).replace(change.start, change.removed, change.inserted), after);

        WebView *page = m_pages.diagram;
        const auto send = [this](const QString &text) { m_pages.diagram->coordinator()->sendContentToIndexWebView(text); };
        // reading the page's text also waits out the relay's answer, which came back before it
        const QString held = QStringLiteral("window.previousContent");
        send(before);
        QTRY_COMPARE_WITH_TIMEOUT(value(page, held).toString(), before, 30000);

        if (between == QLatin1String("reload")) {
            {
                // The settings a loaded page is given a moment after its load reach it before
                // this test goes on (none lands in the next test): the numbered signals are
                // told first, the styles right after, and a later script runs after both.
                StdoutCapture told;
                page->reload();
                QVERIFY(waitForLoad(page));
                QTRY_VERIFY(told.soFar().contains("Injected showNumberedSignals"));
                QVERIFY(evaluate(page, QStringLiteral("true")).ok);
            }
            QVERIFY(waitFor(page, QStringLiteral("typeof window.receiveRelayedChange === 'function'")));
        } else if (between == QLatin1String("other")) {
            QVERIFY(evaluate(page, QStringLiteral("window.receiveRelayedText(-1, 'sequenceDiagram\\n    X->>Y: other')")).ok);
        }
        QVERIFY(evaluate(page, QStringLiteral(R"((function() {
            window.__relayCalls = [];
            if (window.__relayFunctions) [window.receiveRelayedText, window.receiveRelayedChange] = window.__relayFunctions;
            const text = window.receiveRelayedText, change = window.receiveRelayedChange;
            window.receiveRelayedText = function(...a) { window.__relayCalls.push('text'); return text(...a); };
            window.receiveRelayedChange = function(...a) {
                const r = change(...a); window.__relayCalls.push(r === null ? 'change refused' : 'change'); return r; };
            window.__relayFunctions = [text, change];
        })())")).ok);
        send(after);
        QTRY_COMPARE_WITH_TIMEOUT(value(page, QStringLiteral("window.__relayCalls")).toStringList(), calls, 30000);
        QCOMPARE(value(page, held).toString(), after);

        // the same text drawn afresh, as a whole-text send into a new document draws it (a page
        // just reloaded may still be settling its fonts: there the text alone is compared)
        if (between == QLatin1String("reload"))
            return;
        const QString svg = QStringLiteral("(document.querySelector('.msd-container svg') || {}).outerHTML || ''");
        const QString drawn = value(page, svg).toString();
        QCOMPARE(drawn.isEmpty(), after.trimmed().isEmpty());
        QVERIFY(evaluate(page, QStringLiteral("window.beginDocument(); window.receiveContent(%1);").arg(jsonLiteral(after))).ok);
        QCOMPARE(value(page, svg).toString(), drawn);
    }

    // The styles go with a change only when they differ from the last push: a setting stored
    // since (with nothing pushed when it changed) still reaches the page with the next change.
    void aStoredSettingReachesThePageWithTheNextChange()
    {
        WebView *page = m_pages.diagram;
        const auto send = [this](const QString &text) { m_pages.diagram->coordinator()->sendContentToIndexWebView(text); };
        const QString base = QStringLiteral("sequenceDiagram\n    Alice->>Bob: hello\n");
        send(base);
        QTRY_COMPARE_WITH_TIMEOUT(value(page, QStringLiteral("window.previousContent")).toString(), base, 30000);
        QVERIFY(evaluate(page, QStringLiteral(
            "window.__fontPushes = 0; window.__applyFont = window.__applyFont || window.applyDescriptionFontSettings;"
            " window.applyDescriptionFontSettings = function(o) { window.__fontPushes++; return window.__applyFont(o); };")).ok);
        const QString mono = QStringLiteral("window.renderMonochrome === true"
                                            " && !!document.querySelector('.msd-container svg.mono')");

        send(base + QStringLiteral("    Bob-->>Alice: one\n"));
        QTRY_VERIFY_WITH_TIMEOUT(value(page, QStringLiteral("window.previousContent")).toString().endsWith(QStringLiteral("one\n")), 30000);
        QCOMPARE(value(page, QStringLiteral("window.__fontPushes")).toInt(), 0);
        QVERIFY(!value(page, mono).toBool());

        Preferences::standard().setValue(IndexWebViewManager::keyPrefix + QStringLiteral("renderBlackAndWhite"), true);
        send(base + QStringLiteral("    Bob-->>Alice: two\n"));
        QTRY_VERIFY_WITH_TIMEOUT(value(page, mono).toBool(), 30000);
        QCOMPARE(value(page, QStringLiteral("window.__fontPushes")).toInt(), 1);

        Preferences::standard().remove(IndexWebViewManager::keyPrefix + QStringLiteral("renderBlackAndWhite"));
        send(base);
        QTRY_VERIFY_WITH_TIMEOUT(value(page, QStringLiteral("window.renderMonochrome === false"
                                                            " && !document.querySelector('.msd-container svg.mono')")).toBool(), 10000);
        QVERIFY(evaluate(page, QStringLiteral("window.applyDescriptionFontSettings = window.__applyFont;")).ok);
    }

    // The editor page posts the change of each edit; the document and the drawing get the text the
    // editor holds, also after a change that did not fit (the page then sends its text whole).
    void editsReachTheDocumentAndTheDrawingAsTheEditorHoldsThem()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("long.msd"));
        m_pages.delegate->setCurrentFilePath(path);
        QString text = QStringLiteral("sequenceDiagram\r\n");
        for (int i = 0; i < 400; ++i)
            text += QStringLiteral("    A->>B: message %1 😀\r\n").arg(i);
        QVERIFY(evaluate(m_pages.editor, QStringLiteral("window.setEditorContentForRegularFile(%1)").arg(jsonLiteral(text))).ok);
        const QString editorText = QStringLiteral("window.codeEditor.getValue()");
        const QString drawnText = QStringLiteral("window.previousContent");
        QTRY_COMPARE_WITH_TIMEOUT(value(m_pages.diagram, drawnText).toString(), text, 30000);
        const QStringList edits{
            QStringLiteral("e.executeEdits('t', [{ range: R(3, 5, 3, 5), text: 'x' }])"),
            QStringLiteral("e.executeEdits('t', [{ range: R(300, 1, 302, 4), text: 'one\\ntwo' }])"),
            QStringLiteral("e.executeEdits('t', [{ range: R(10, 23, 10, 24), text: '' }])"),
            QStringLiteral("window.codeEditor.trigger('t', 'undo')"),
            QStringLiteral("e.setSelections([S(5, 1), S(350, 1)]); e.trigger('keyboard', 'type', { text: '%' })"),
            // a change made against a text the native side does not hold
            QStringLiteral("window.webkit.messageHandlers.contentHandler.postMessage({ text: 1e6, base: 999999, length: 1, start: 0,"
                           " removed: 0, inserted: 'lost' })"),
            QStringLiteral("e.executeEdits('t', [{ range: R(1, 1, 1, 1), text: '%% after\\n' }])"),
        };
        for (const QString &edit : edits) {
            QVERIFY2(evaluate(m_pages.editor, QStringLiteral("(function(){ var e = window.codeEditor.editor;"
                " var R = function(a, b, c, d) { return { startLineNumber: a, startColumn: b, endLineNumber: c, endColumn: d }; };"
                " var S = function(l, c) { return { selectionStartLineNumber: l, selectionStartColumn: c, positionLineNumber: l,"
                " positionColumn: c }; }; %1; })()").arg(edit)).ok,
                     qPrintable(edit));
            const QString shown = value(m_pages.editor, editorText).toString();
            QTRY_COMPARE_WITH_TIMEOUT(value(m_pages.diagram, drawnText).toString(), shown, 30000);
            QTRY_COMPARE_WITH_TIMEOUT(m_pages.delegate->latestEditorText(path).value_or(QString()), shown, 30000);
        }
        QVERIFY(!value(m_pages.editor, editorText).toString().contains(QStringLiteral("lost")));
        m_pages.delegate->setCurrentFilePath(std::nullopt);
    }

    void editorPageKeepsTextAndReviewsAChange()
    {
        QVERIFY(evaluate(m_pages.editor, QStringLiteral("window.codeEditor.setValue('sequenceDiagram\\n  A->>B: hi')")).ok);
        QCOMPARE(value(m_pages.editor, QStringLiteral("window.codeEditor.getValue()")).toString(), QStringLiteral("sequenceDiagram\n  A->>B: hi"));

        QVERIFY(evaluate(m_pages.editor, QStringLiteral("window.showDiffEditor('sequenceDiagram\\n  A->>B: hi', 'sequenceDiagram\\n  A->>B: hello')")).ok);
        QVERIFY(evaluate(m_pages.editor, QStringLiteral("window.acceptAllChanges()")).ok);
        QTRY_COMPARE(value(m_pages.editor, QStringLiteral("window.codeEditor.getValue()")).toString(),
                     QStringLiteral("sequenceDiagram\n  A->>B: hello"));
    }

    // Last, as it takes the diagram view down: a view closed while the page is still on one text
    // and the next one waits (as at a quit in the middle of typing) answers its waiting script
    // from its destructor; nothing may be sent into the half-destroyed view then.
    void aDiagramViewClosedWithATextWaitingGoesQuietly()
    {
        QString base = QStringLiteral("sequenceDiagram\n");
        for (int i = 0; i < 3000; ++i)
            base += QStringLiteral("    A->>B: message %1\n").arg(i);
        for (int round = 0; round < 3; ++round) {
            m_pages.diagram->coordinator()->sendContentToIndexWebView(base + QStringLiteral("%% round %1").arg(round));
            m_pages.diagram->coordinator()->sendContentToIndexWebView(base + QStringLiteral("%% waiting %1").arg(round));
        }
        delete m_pages.diagram;
        m_pages.diagram = nullptr;
        QTest::qWait(300);
        QVERIFY(m_pages.index.isNull());
    }
};

ORVINTA_WEBENGINE_TEST_MAIN(RealPagesTest)
#include "tst_realpages.moc"
