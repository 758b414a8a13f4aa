// The script-message bridge of a web view trusts one page: another document gets no handlers,
// and whatever it sends through the raw transport is dropped and logged once, without its
// contents. Real pages in QtWebEngine, loaded from files in a temporary folder.

#include "PageTestSupport.h"
#include "SharedAnswer.h"
#include "StdoutCapture.h"
#include "platform/WebView.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTemporaryFile>
#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <unistd.h>

using namespace PageTest;

namespace {

} // namespace

class WebViewTest : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;
    QUrl m_own;
    QUrl m_foreign;

    QUrl writePage(const QString &name)
    {
        QFile file(m_dir.filePath(name));
        if (!file.open(QIODevice::WriteOnly))
            return {};
        file.write("<!doctype html><html><body>page</body></html>");
        return QUrl::fromLocalFile(file.fileName());
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        m_own = writePage(QStringLiteral("own.html"));
        m_foreign = writePage(QStringLiteral("x.html"));
    }

    void onlyTheTrustedPageIsAnswered()
    {
        WebView view;
        view.setMessageHandlerNames({QStringLiteral("fileUtilityAPI"), QStringLiteral("contentHandler")});
        view.setTrustedPageUrl(m_own);
        QSignalSpy messages(&view, &WebView::scriptMessageReceived);

        view.load(m_foreign);
        QVERIFY(waitForLoad(&view));
        QVERIFY(!view.showsTrustedPage());
        QCOMPARE(value(&view, QStringLiteral("typeof window.webkit")).toString(), QStringLiteral("undefined"));

        const QString secret = QStringLiteral("req-secret-4711");
        const QString body = QStringLiteral("{ action: 'createNewFile', requestId: '%1', fileName: 'x' }").arg(secret);
        QString log;
        {
            StdoutCapture capture;
            QVERIFY(forgePost(&view, QStringLiteral("fileUtilityAPI"), body));
            QVERIFY(forgePost(&view, QStringLiteral("contentHandler"), jsonLiteral(secret)));
            log = capture.text();
        }
        QCOMPARE(messages.size(), 0);
        QCOMPARE(log.count(QStringLiteral("Dropped script messages")), 1);
        QVERIFY(!log.contains(secret));
        QVERIFY(!log.contains(QStringLiteral("x.html")));

        // Its own page gets the handlers and is answered.
        view.load(m_own);
        QVERIFY(waitForLoad(&view));
        QVERIFY(view.showsTrustedPage());
        QVERIFY(evaluate(&view, QStringLiteral("window.webkit.messageHandlers.contentHandler.postMessage('drawn')")).ok);
        QTRY_COMPARE(messages.size(), 1);
        QCOMPARE(messages.first().at(1).value<QJsonValue>().toString(), QStringLiteral("drawn"));
    }

    void withoutATrustedPageEveryPageIsServed()
    {
        // Views that check their pages themselves (the assistant's) keep the plain bridge.
        WebView view;
        view.setMessageHandlerNames({QStringLiteral("contentHandler")});
        QSignalSpy messages(&view, &WebView::scriptMessageReceived);
        view.load(m_foreign);
        QVERIFY(waitForLoad(&view));
        QVERIFY(evaluate(&view, QStringLiteral("window.webkit.messageHandlers.contentHandler.postMessage('x')")).ok);
        QTRY_COMPARE(messages.size(), 1);
    }

    void samePageIgnoresOnlyTheFragment_data()
    {
        QTest::addColumn<QString>("a");
        QTest::addColumn<QString>("b");
        QTest::addColumn<bool>("same");
        QTest::newRow("host-only address") << "app://index.html" << "app://index.html/" << true;
        QTest::newRow("fragment") << "orvinta-page://index/index.html#top" << "orvinta-page://index/index.html" << true;
        QTest::newRow("other page") << "orvinta-page://sidebar/sidebar.html" << "orvinta-page://index/index.html" << false;
        QTest::newRow("other host, same file") << "orvinta-page://sidebar/index.html" << "orvinta-page://index/index.html" << false;
        QTest::newRow("query") << "orvinta-page://index/index.html?x=1" << "orvinta-page://index/index.html" << false;
        QTest::newRow("dot segments") << "orvinta-page://index/a/../index.html" << "orvinta-page://index/index.html" << true;
        QTest::newRow("file of the same name") << "file:///index/index.html" << "orvinta-page://index/index.html" << false;
        QTest::newRow("empty") << "" << "" << false;
    }

    void samePageIgnoresOnlyTheFragment()
    {
        QFETCH(QString, a);
        QFETCH(QString, b);
        QFETCH(bool, same);
        QCOMPARE(WebView::samePage(QUrl(a), QUrl(b)), same);
    }

    // A page whose process ends owes answers it will never give: every script still awaited
    // (evaluated, called, batched) is answered as failed, so is every script asked of it until a
    // page has loaded again (from the loop, never inside the call), and a page loaded again
    // answers as before.
    void scriptsOwedByAnEndedProcessAreAnswered()
    {
        SharedAnswer<ScriptResult> evaluated, called, askedWhileGone;
        SharedAnswer<QVariant> batched;
        WebView view;
        view.load(m_own);
        QVERIFY(waitForLoad(&view));
        const pid_t pid = pid_t(view.page()->renderProcessPid());
        QVERIFY(pid > 0);
        QSignalSpy ended(&view, &WebView::pageProcessEnded);

        // Held, so that none of them is answered before the process ends.
        QCOMPARE(::kill(pid, SIGSTOP), 0);
        view.evaluateJavaScript(QStringLiteral("1 + 1"), evaluated.receiver());
        view.callAsyncJavaScript(QStringLiteral("return 2;"), {}, called.receiver());
        view.beginScriptBatch();
        view.endScriptBatch(QStringLiteral("3"), batched.receiver());
        QCOMPARE(::kill(pid, SIGKILL), 0);

        QVERIFY(ended.wait(60000) || !ended.isEmpty());
        QVERIFY(view.isPageProcessGone());
        QVERIFY(!view.isPageLoaded());
        QVERIFY(evaluated.wait("the evaluation owed") && called.wait("the call owed") && batched.wait("the batch owed"));
        QVERIFY(!evaluated->ok);
        QCOMPARE(evaluated->error, WebView::pageGoneError);
        QVERIFY(!called->ok);
        QCOMPARE(called->error, WebView::pageGoneError);
        QVERIFY(!batched->isValid());

        view.evaluateJavaScript(QStringLiteral("4"), askedWhileGone.receiver());
        QVERIFY(!askedWhileGone);
        QVERIFY(askedWhileGone.wait("the evaluation asked while the page is gone"));
        QVERIFY(!askedWhileGone->ok);
        QCOMPARE(askedWhileGone->error, WebView::pageGoneError);
        QCOMPARE(ended.count(), 1);

        view.load(m_own);
        QVERIFY(waitForLoad(&view));
        QVERIFY(!view.isPageProcessGone());
        QVERIFY(view.isPageLoaded());
        QCOMPARE(evaluate(&view, QStringLiteral("5")).value.toInt(), 5);
        QVERIFY(pid_t(view.page()->renderProcessPid()) != pid);
    }
};

ORVINTA_WEBENGINE_TEST_MAIN(WebViewTest)
#include "tst_webview.moc"
