// The built pages in the application's own engine: the diagram page draws what the bridge
// relays, and the editor page keeps its text and reviews a proposed change.

#include "PageTestSupport.h"
#include "app/AppDelegate.h"
#include "webbridge/LocalHTMLWebView.h"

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
        QTRY_VERIFY_WITH_TIMEOUT(value(m_pages.diagram, QStringLiteral("!!document.querySelector('.msd-container svg')")).toBool(), 10000);
        const QString text = value(m_pages.diagram, QStringLiteral("document.querySelector('.msd-container svg').textContent")).toString();
        QVERIFY(text.contains(QStringLiteral("Alice")));
        QVERIFY(text.contains(QStringLiteral("Hello")));

        m_pages.diagram->coordinator()->sendContentToIndexWebView(QStringLiteral("@startuml\nBob -> Carol : ping\n@enduml"));
        QTRY_VERIFY_WITH_TIMEOUT(value(m_pages.diagram, QStringLiteral("document.querySelector('.msd-container svg').textContent"))
                                     .toString().contains(QStringLiteral("Carol")), 10000);

        std::optional<ScriptResult> svg;
        m_pages.diagram->callAsyncJavaScript(QStringLiteral("return await window.exportSvg();"), {}, [&](const ScriptResult &r) { svg = r; });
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

    void editorPageKeepsTextAndReviewsAChange()
    {
        QVERIFY(evaluate(m_pages.editor, QStringLiteral("window.codeEditor.setValue('sequenceDiagram\\n  A->>B: hi')")).ok);
        QCOMPARE(value(m_pages.editor, QStringLiteral("window.codeEditor.getValue()")).toString(), QStringLiteral("sequenceDiagram\n  A->>B: hi"));

        QVERIFY(evaluate(m_pages.editor, QStringLiteral("window.showDiffEditor('sequenceDiagram\\n  A->>B: hi', 'sequenceDiagram\\n  A->>B: hello')")).ok);
        QVERIFY(evaluate(m_pages.editor, QStringLiteral("window.acceptAllChanges()")).ok);
        QTRY_COMPARE(value(m_pages.editor, QStringLiteral("window.codeEditor.getValue()")).toString(),
                     QStringLiteral("sequenceDiagram\n  A->>B: hello"));
    }
};

ORVINTA_WEBENGINE_TEST_MAIN(RealPagesTest)
#include "tst_realpages.moc"
