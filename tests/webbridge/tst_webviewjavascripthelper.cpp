// Reading the editor text with its session, and awaiting page functions, in real pages.
#include "documents/EditorPageFixture.h"
#include "platform/WebEngineSetup.h"
#include "platform/WebViewJavaScriptHelper.h"
#include "platform/PageLiteral.h"

#include <QApplication>

using namespace EditorPage;

// Tests run against two real pages: the fixture's editor page and a blank page with no editor but
// one async page function. Both are made once in initTestCase and shared by every test.
class TestWebViewJavaScriptHelper : public QObject
{
    Q_OBJECT

    AppDelegate *m_delegate = nullptr;
    Fixture m_page;
    WebView *m_blank = nullptr;

    // Wraps the editor-text expression in a return statement, hands it to getEditorTextAndSession
    // and blocks until the callback answers. The callback's second, integer argument is dropped
    // because these tests check only the text.
    std::optional<QString> read(WebView *view)
    {
        SharedAnswer<std::optional<QString>> text;
        const auto receive = text.receiver();
        // No keys are on their way here: the read goes as it is.
        const QString read = QStringLiteral("return ") + WebViewJavaScriptHelper::editorTextAndSessionExpression()
                             + QLatin1Char(';');
        WebViewJavaScriptHelper::getEditorTextAndSession(view, read, [receive](std::optional<QString> read, std::optional<int>) {
            receive(read);
        });
        // When no answer comes in time, the result is the present text "<no answer>". It matches
        // neither an expected text nor nullopt, so a timeout fails the comparison instead of
        // passing as an empty read.
        return text.wait("the editor's text") ? *text : std::optional<QString>(QStringLiteral("<no answer>"));
    }

private slots:
    void initTestCase()
    {
        // Parented to the test object, so it goes with it; m_blank has no parent and is deleted in
        // cleanupTestCase.
        m_delegate = new AppDelegate(this);
        QVERIFY(m_page.open(m_delegate->pageBridge()));
        m_blank = new WebView;
        m_blank->setMessageHandlerNames({}); // the bridge that carries awaited results back
        m_blank->setHtml(QStringLiteral("<html><body><script>window.later = async function (x) {"
                                        " await new Promise(r => setTimeout(r, 50)); return 'done'; };</script></body></html>"));
        // setHtml returns before the inline script has run, so the tests wait until window.later
        // exists before calling it.
        QVERIFY(waitUntil(m_blank, QStringLiteral("typeof window.later === 'function'")));
    }
    void cleanupTestCase() { delete m_blank; }

    void theEditorTextIsReadIntact()
    {
        // Mixes quotes, backslashes, a newline, non-ASCII letters, an emoji outside the basic
        // plane and a closing script tag. Any escaping lost on the way into or out of the page
        // would change the text.
        const QString text = QStringLiteral("A->B: \"quoted\" \\ back\\slash\nline two ✓ äöü 💡 </script>");
        QVERIFY(evaluate(m_page.editor, QStringLiteral("window.codeEditor.setValue(") + jsonLiteral(text)
                                            + QStringLiteral("); true")).toBool());
        QCOMPARE(read(m_page.editor), text);

        QVERIFY(evaluate(m_page.editor, QStringLiteral("window.codeEditor.setValue(''); true")).toBool());
        // A present empty string, distinct from the nullopt expected from the blank page.
        QCOMPARE(read(m_page.editor), QString()); // an empty editor reads as the empty text
    }

    void aPageWithoutAnEditorGivesNoText()
    {
        // Never the empty text: a caller would save it over the file.
        QCOMPARE(read(m_blank), std::nullopt);
    }

    // later resolves only after a 50 ms timer, so the callback arrives asynchronously and
    // QTRY_VERIFY polls until it has.
    void awaitingPageFunctions()
    {
        using Outcome = std::pair<std::optional<QVariant>, std::optional<QString>>; // value, error
        SharedAnswer<Outcome> answer;
        WebViewJavaScriptHelper::callAsyncJavaScript(QStringLiteral("later"), QString(), m_blank,
                                                     [set = answer.receiver()](std::optional<QVariant> v, std::optional<QString> e) {
                                                         set(Outcome{v, e});
                                                     });
        QTRY_VERIFY(answer.has_value());
        QVERIFY2(answer->first, qPrintable(answer->second.value_or(QString())));
        QCOMPARE(answer->first->toString(), QStringLiteral("done"));
        QVERIFY(!answer->second);

        // Clearing the first answer keeps it from satisfying the next QTRY_VERIFY.
        answer.reset();
        WebViewJavaScriptHelper::callAsyncJavaScript(QStringLiteral("notThere"), QString(), m_blank,
                                                     [set = answer.receiver()](std::optional<QVariant> v, std::optional<QString> e) {
                                                         set(Outcome{v, e});
                                                     });
        QTRY_VERIFY(answer.has_value());
        // Calling a function the page lacks is expected to give a present null value and no error.
        QVERIFY(answer->first && answer->first->isNull());
        QVERIFY(!answer->second);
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
