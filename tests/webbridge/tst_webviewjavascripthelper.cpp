// Reading, replacing and clearing the editor text, and awaiting page functions, in real pages.
#include "documents/EditorPageFixture.h"
#include "platform/WebEngineSetup.h"
#include "platform/WebViewJavaScriptHelper.h"

#include <QApplication>

using namespace EditorPage;

class TestWebViewJavaScriptHelper : public QObject
{
    Q_OBJECT

    AppDelegate *m_delegate = nullptr;
    Fixture m_page;
    WebView *m_blank = nullptr;

    std::optional<QString> read(WebView *view)
    {
        bool done = false;
        std::optional<QString> text;
        WebViewJavaScriptHelper::getEditorContent(view, [&](std::optional<QString> t) {
            text = t;
            done = true;
        });
        QElapsedTimer timer;
        timer.start();
        while (!done && timer.elapsed() < 10000)
            QTest::qWait(10);
        return done ? text : std::optional<QString>(QStringLiteral("<no answer>"));
    }

private slots:
    void initTestCase()
    {
        m_delegate = new AppDelegate(this);
        QVERIFY(m_page.open(m_delegate->pageBridge()));
        m_blank = new WebView;
        m_blank->setMessageHandlerNames({}); // the bridge that carries awaited results back
        m_blank->setHtml(QStringLiteral("<html><body><script>window.later = async function (x) {"
                                        " await new Promise(r => setTimeout(r, 50)); return 'done'; };</script></body></html>"));
        QVERIFY(waitUntil(m_blank, QStringLiteral("typeof window.later === 'function'")));
    }
    void cleanupTestCase() { delete m_blank; }

    void textsReachTheEditorIntact()
    {
        const QString text = QStringLiteral("A->B: \"quoted\" \\ back\\slash\nline two ✓ äöü 💡 </script>");
        bool ok = false;
        WebViewJavaScriptHelper::setEditorContent(text, m_page.editor, [&](bool success) { ok = success; });
        QTRY_VERIFY(ok);
        QCOMPARE(read(m_page.editor), text);

        ok = false;
        WebViewJavaScriptHelper::clearEditor(m_page.editor, [&](bool success) { ok = success; });
        QTRY_VERIFY(ok);
        QCOMPARE(read(m_page.editor), QString()); // an empty editor reads as the empty text
    }

    void aPageWithoutAnEditorGivesNoText()
    {
        // Never the empty text: a caller would save it over the file.
        QCOMPARE(read(m_blank), std::nullopt);
        bool answered = false;
        bool ok = true;
        WebViewJavaScriptHelper::setEditorContent(QStringLiteral("x"), m_blank, [&](bool success) {
            ok = success;
            answered = true;
        });
        QTRY_VERIFY(answered);
        QVERIFY(!ok); // the page has no setEditorContentForRegularFile
    }

    void awaitingPageFunctions()
    {
        bool done = false;
        std::optional<QVariant> value;
        std::optional<QString> error;
        auto capture = [&](std::optional<QVariant> v, std::optional<QString> e) {
            value = v;
            error = e;
            done = true;
        };
        WebViewJavaScriptHelper::callAsyncJavaScript(QStringLiteral("later"), QString(), m_blank, capture);
        QTRY_VERIFY(done);
        QVERIFY2(value, qPrintable(error.value_or(QString())));
        QCOMPARE(value->toString(), QStringLiteral("done"));
        QVERIFY(!error);

        done = false;
        WebViewJavaScriptHelper::callAsyncJavaScript(QStringLiteral("notThere"), QString(), m_blank, capture);
        QTRY_VERIFY(done);
        QVERIFY(value && value->isNull());
        QVERIFY(!error);
    }
};

int main(int argc, char **argv)
{
    WebEngineSetup::prepare();
    QApplication app(argc, argv);
    TestWebViewJavaScriptHelper test;
    return QTest::qExec(&test, argc, argv);
}
#include "tst_webviewjavascripthelper.moc"
