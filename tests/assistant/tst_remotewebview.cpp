// The assistant component: loading with the bypass cookie, the scripts it gives the page, the
// origin it keeps to, and the page's messages, all through the real bridge against the
// assistant test page on 127.0.0.1.

#include "assistant/AssistantFixture.h"
#include "StdoutCapture.h"

#include "assistant/AudioInput.h"
#include "assistant/SpeechManager.h"
#include "assistant/TranscriptInjection.h"
#include "documents/FileModificationTracker.h"
#include "documents/RecoveryFileManager.h"
#include "platform/NotificationCenter.h"

#include <QDir>
#include <csignal>
#include <QJsonArray>
#include <QLabel>
#include <QPushButton>
#include <QTemporaryFile>
#include <QTimer>
#include <unistd.h>

using Assistant::Fixture;

namespace {

// Audio that never ends: silence, block after block, until stopped.
class SilenceInput : public AudioInput
{
public:
    bool start(QString *) override
    {
        m_timer.setInterval(10);
        QObject::connect(&m_timer, &QTimer::timeout, this, [this]() { emit audioAvailable(QByteArray(2048, '\0')); });
        m_timer.start();
        return true;
    }
    void stop() override { m_timer.stop(); }

private:
    QTimer m_timer;
};

} // namespace

class TestRemoteWebView : public QObject
{
    Q_OBJECT

private slots:
    void bypassToken_data()
    {
        QTest::addColumn<QString>("address");
        QTest::addColumn<QString>("token"); // "-": none
        QTest::newRow("value then another parameter") << "https://a.example/?_vercel_share=abc&x=1" << "abc";
        QTest::newRow("last of several") << "https://a.example/?_vercel_share=one&_vercel_share=two" << "two";
        QTest::newRow("no query") << "https://a.example/" << "-";
        QTest::newRow("query without it") << "https://a.example/?x=1" << "-";
    }
    void bypassToken()
    {
        QFETCH(QString, address);
        QFETCH(QString, token);
        const std::optional<QString> found = RemoteWebView::bypassToken(QUrl(address));
        QCOMPARE(found.value_or(QStringLiteral("-")), token);
    }

    // The cookie is in place before the page is requested, and the token never reaches the log.
    void bypassCookieBeforeTheFirstRequest()
    {
        Fixture f;
        StdoutCapture capture;
        const bool opened = f.open({}, QStringLiteral("/?_vercel_share=Secr3tToken&lang=en"));
        const QByteArray log = capture.finish();
        QVERIFY(opened);
        QVERIFY(!f.server->seen().isEmpty());
        QCOMPARE(f.server->seen().first().path, QStringLiteral("/"));
        QVERIFY2(f.server->seen().first().cookie.contains("_vercel_protection_bypass=Secr3tToken"),
                 f.server->seen().first().cookie.constData());
        QVERIFY(log.contains("Bypass cookie set for 127.0.0.1"));
        QVERIFY(!log.contains("Secr3tToken"));
        QCOMPARE(f.published.data(), static_cast<WebView *>(f.view));
        QCOMPARE(f.pages.delegate->chatWebView(), static_cast<WebView *>(f.view));
        f.close();
    }

    void invalidAddressIsStillPublished()
    {
        PageTest::AppPages pages;
        pages.open(false);
        QPointer<WebView> published;
        AssistantServices services;
        services.host = AssistantServicesProvider::of(pages.delegate);
        auto *view = new RemoteWebView(QStringLiteral("not an address"), WebViewBinding::to(&published),
                                       WebViewBinding::to(&pages.index), services);
        QTRY_COMPARE(published.data(), static_cast<WebView *>(view));
        QCOMPARE(pages.delegate->chatWebView(), static_cast<WebView *>(view));
        delete view;
        pages.close();
    }

    // Pages of the assistant's origin get the scripts after every load. The page's script sends
    // nothing to the desktop, however it asks (an address, a new window, a link or a form of its
    // own, a redirect of the assistant's own server, windows in a flood, a window navigated
    // later), and the view stays where it was.
    void keepsToItsOrigin()
    {
        Fixture f;
        QVERIFY(f.open());
        AssistantPageServer other(Assistant::testPageFile());
        QVERIFY(other.isListening());

        PageTest::evaluate(f.view, QStringLiteral("location.href = '/second'"));
        QTRY_COMPARE(f.view->url().path(), QStringLiteral("/second"));
        QVERIFY(f.waitUntilInjected());

        const QString away = jsonLiteral(other.url(QStringLiteral("/?x=1")).toString());
        f.server->setRedirect(other.url(QStringLiteral("/?via=redirect")));
        const QStringList scripts{
            QStringLiteral("location.href = %1").arg(away),
            QStringLiteral("window.open(%1)").arg(away),
            QStringLiteral("var a = document.createElement('a'); a.href = %1; document.body.appendChild(a); a.click()").arg(away),
            QStringLiteral("var a = document.createElement('a'); a.href = %1; a.target = '_blank'; document.body.appendChild(a);"
                           " a.click()").arg(away),
            QStringLiteral("var form = document.createElement('form'); form.action = %1; form.method = 'get';"
                           " document.body.appendChild(form); form.submit()").arg(away),
            QStringLiteral("for (var i = 0; i < 10; ++i) { window.open(%1 + '&n=' + i); }").arg(away),
            QStringLiteral("window.later = window.open(); window.later && (window.later.location = %1)").arg(away),
            QStringLiteral("location.href = 'mailto:x@example.invalid?body=' + encodeURIComponent(document.title)"),
            QStringLiteral("location.href = '/leave'"),
        };
        for (const QString &script : scripts) {
            PageTest::evaluate(f.view, script + QStringLiteral("; true"));
            // The page answers a later script once the navigation has been dealt with.
            QTest::qWait(300);
            QVERIFY2(f.openedOutside.isEmpty(), qPrintable(script));
            QCOMPARE(RemoteWebView::originOf(f.view->url()), f.view->assistantOrigin());
        }
        // A window the page kept and navigates afterwards goes nowhere either.
        PageTest::evaluate(f.view, QStringLiteral("window.later && (window.later.location = %1); true").arg(away));
        QTest::qWait(300);
        QVERIFY(f.openedOutside.isEmpty());
        QVERIFY(other.seen().isEmpty());
        QVERIFY(f.waitUntilInjected());
        QVERIFY(PageTest::value(f.view, QStringLiteral("!!window.fileUtilityAPI")).toBool());
        f.close();
    }

    // An assistant page whose process ends (killed as the out-of-memory killer does) is loaded
    // again at the address it showed, and gets its interfaces again.
    void anEndedPageIsLoadedAgain()
    {
        Fixture f;
        QVERIFY(f.open());
        PageTest::evaluate(f.view, QStringLiteral("location.href = '/second'"));
        QTRY_COMPARE(f.view->url().path(), QStringLiteral("/second"));
        QVERIFY(f.waitUntilInjected());
        const pid_t ended = pid_t(f.view->page()->renderProcessPid());
        QVERIFY(ended > 0);
        QCOMPARE(::kill(ended, SIGKILL), 0);
        QTRY_VERIFY(f.view->isPageLoaded() && !f.view->isPageProcessGone()
                    && pid_t(f.view->page()->renderProcessPid()) > 0 && pid_t(f.view->page()->renderProcessPid()) != ended);
        QCOMPARE(f.view->url().path(), QStringLiteral("/second"));
        QVERIFY(f.waitUntilInjected());
        f.close();
    }

    // A link the user clicks (left or middle button, or Return on it) goes to the desktop
    // browser, once per click; a click that is not on that link sends nothing.
    void clickedLinksOpenOutside_data()
    {
        QTest::addColumn<QString>("target");
        QTest::addColumn<QString>("input");
        QTest::addColumn<QString>("handler"); // the page's own click handler on the link
        QTest::addColumn<bool>("opens");
        QTest::newRow("click") << "_self" << "left" << "" << true;
        QTest::newRow("click, new window") << "_blank" << "left" << "" << true;
        QTest::newRow("middle click") << "_self" << "middle" << "" << true;
        QTest::newRow("Return on the link") << "_self" << "return" << "" << true;
        QTest::newRow("handler opens the link too") << "_self" << "left" << "window.open(this.href);" << true;
        QTest::newRow("handler sends another address") << "_self" << "left"
            << "event.preventDefault(); location.href = this.href + '&other=1';" << false;
        QTest::newRow("handler opens another window") << "_self" << "left"
            << "event.preventDefault(); window.open(this.href + '&other=1');" << true;
        QTest::newRow("click beside the link") << "_self" << "beside" << "" << false;
    }

    void clickedLinksOpenOutside()
    {
        QFETCH(QString, target);
        QFETCH(QString, input);
        QFETCH(QString, handler);
        QFETCH(bool, opens);
        Fixture f;
        QVERIFY(f.open());
        AssistantPageServer other(Assistant::testPageFile());
        const QUrl link = other.url(QStringLiteral("/?docs=1"));
        PageTest::evaluate(f.view, QStringLiteral(
            "(function () { var a = document.createElement('a'); a.id = 'probe-link'; a.href = %1; a.target = %2;"
            " a.textContent = 'docs'; a.style.cssText = 'position:fixed;left:0;top:0;width:200px;height:60px;display:block;"
            "z-index:99999;background:#fff'; a.addEventListener('click', function (event) { %3 });"
            " document.body.appendChild(a); window.beside = 0; document.body.addEventListener('click', function (e) {"
            " if (e.target !== a) { window.beside++; window.open(a.href); } }); })(); true")
                                       .arg(jsonLiteral(link.toString()), jsonLiteral(target), handler));
        QVERIFY(Assistant::waitUntil(f.view, QStringLiteral("document.elementFromPoint(20, 20) === document.getElementById('probe-link')")));
        QWidget *in = f.view->focusProxy() ? f.view->focusProxy() : f.view;
        if (input == QLatin1String("return")) {
            PageTest::evaluate(f.view, QStringLiteral("document.getElementById('probe-link').focus(); true"));
            QVERIFY(Assistant::waitUntil(f.view, QStringLiteral("document.activeElement.id === 'probe-link'")));
            QTest::keyClick(in, Qt::Key_Return);
        } else if (input == QLatin1String("beside")) {
            QTest::mouseClick(in, Qt::LeftButton, {}, QPoint(300, 400));
            QVERIFY(Assistant::waitUntil(f.view, QStringLiteral("window.beside === 1")));
        } else {
            QTest::mouseClick(in, input == QLatin1String("middle") ? Qt::MiddleButton : Qt::LeftButton, {}, QPoint(20, 20));
        }
        if (opens)
            QTRY_COMPARE_WITH_TIMEOUT(f.openedOutside, QList<QUrl>{link}, 30000);
        // One click sends one link: what the page's script does afterwards sends nothing more.
        PageTest::evaluate(f.view, QStringLiteral("location.href = %1; window.open(%1); true").arg(jsonLiteral(link.toString())));
        QTest::qWait(500);
        if (opens) {
            QCOMPARE(f.openedOutside, QList<QUrl>{link});
        } else {
            // Never another address. A script that runs before the click's handling has ended
            // may still send the link the user clicked, once.
            QVERIFY2(f.openedOutside.isEmpty() || f.openedOutside == QList<QUrl>{link},
                     qPrintable(QUrl::toStringList(f.openedOutside).join(QLatin1Char(' '))));
        }
        QCOMPARE(RemoteWebView::originOf(f.view->url()), f.view->assistantOrigin());
        QVERIFY(other.seen().isEmpty());
        f.close();
    }

    // The engine's clicks on the user's input are no click on a link, though each link's
    // handler opens a window for it: a label in one link forwarding its click to a control in
    // another lets only the first out, once; a question typed and sent with Return through a
    // button inside a link, and Space on a button inside a link, let nothing out.
    void engineClicksLetNoLinkOut_data()
    {
        QTest::addColumn<QString>("input");
        QTest::addColumn<QStringList>("seen");
        QTest::addColumn<QStringList>("opened");
        QTest::newRow("a label in one link forwards into another") << "click" << QStringList{"a", "b"} << QStringList{"a"};
        QTest::newRow("Return sends the typed question") << "return" << QStringList{"submit", "send"} << QStringList{};
        QTest::newRow("Space on a button in a link") << "space" << QStringList{"button"} << QStringList{};
    }

    void engineClicksLetNoLinkOut()
    {
        QFETCH(QString, input);
        QFETCH(QStringList, seen);
        QFETCH(QStringList, opened);
        Fixture f;
        QVERIFY(f.open());
        AssistantPageServer other(Assistant::testPageFile());
        PageTest::evaluate(f.view, QStringLiteral(
            "(function () { var away = %1; var box = document.createElement('div');"
            " box.style.cssText = 'position:fixed;left:0;top:0;width:480px;height:300px;z-index:99999;background:#fff';"
            " box.innerHTML = '<a href=\"' + away + 'a\"><label id=\"in-a\" for=\"c\" style=\"display:block;height:40px\">in a</label></a>'"
            "  + '<a href=\"' + away + 'b\"><input id=\"c\" type=\"checkbox\"></a>'"
            "  + '<form id=\"ask\"><input id=\"question\" type=\"text\"><a href=\"' + away + 'send\"><button type=\"submit\">Send</button></a></form>'"
            "  + '<a href=\"' + away + 'button\"><button id=\"button\" type=\"button\">B</button></a>';"
            " document.body.appendChild(box); window.seen = [];"
            " box.querySelectorAll('a').forEach(function (a) { a.addEventListener('click', function () {"
            "  window.seen.push(a.search.slice(1)); window.open(a.href); }); });"
            " document.getElementById('ask').addEventListener('submit', function (e) { e.preventDefault(); window.seen.push('submit'); });"
            " })(); true")
                                       .arg(jsonLiteral(other.url(QStringLiteral("/?")).toString())));
        QWidget *in = f.view->focusProxy() ? f.view->focusProxy() : f.view;
        if (input == QLatin1String("click")) {
            QVERIFY(Assistant::waitUntil(f.view, QStringLiteral("document.elementFromPoint(20, 20) === document.getElementById('in-a')")));
            QTest::mouseClick(in, Qt::LeftButton, {}, QPoint(20, 20));
        } else {
            const QString id = input == QLatin1String("return") ? QStringLiteral("question") : QStringLiteral("button");
            PageTest::evaluate(f.view, QStringLiteral("document.getElementById('%1').focus(); true").arg(id));
            QVERIFY(Assistant::waitUntil(f.view, QStringLiteral("document.activeElement.id === '%1'").arg(id)));
            if (input == QLatin1String("return"))
                QTest::keyClicks(in, QStringLiteral("Draw a login"));
            QTest::keyClick(in, input == QLatin1String("return") ? Qt::Key_Return : Qt::Key_Space);
        }
        const QString seenList = QString::fromUtf8(QJsonDocument(QJsonArray::fromStringList(seen)).toJson(QJsonDocument::Compact));
        QVERIFY2(Assistant::waitUntil(f.view, QStringLiteral("%1.every(function (s) { return window.seen.indexOf(s) >= 0; })").arg(seenList)),
                 qPrintable(PageTest::value(f.view, QStringLiteral("JSON.stringify(window.seen)")).toString()));
        // What the clicks opened has come through; a moment more shows that nothing else follows.
        QTRY_VERIFY(f.openedOutside.size() >= opened.size());
        QTest::qWait(500);
        QStringList sent;
        for (const QUrl &url : std::as_const(f.openedOutside))
            sent << url.query();
        QCOMPARE(sent, opened);
        QCOMPARE(RemoteWebView::originOf(f.view->url()), f.view->assistantOrigin());
        QVERIFY(other.seen().isEmpty());
        f.close();
    }

    // A link the user clicks goes to the desktop's opener, the first on the PATH: a mail link
    // without its attachments; a launch that fails is said in the assistant's window, never
    // logged as opened, and no log line carries the address whole.
    void linksGoToTheDesktopOpener_data()
    {
        QTest::addColumn<QString>("link");
        QTest::addColumn<QString>("opened"); // what the opener was given; empty: a failure
        QTest::newRow("a mail link with attachments") << "mailto:ann@example.invalid?attach=%2Fetc%2Fpasswd&subject=Hi"
                                                      << "mailto:ann@example.invalid?subject=Hi";
        QTest::newRow("an address of 300 KB") << QStringLiteral("https://example.invalid/?q=") + QString(300000, QLatin1Char('x'))
                                              << "";
    }

    void linksGoToTheDesktopOpener()
    {
        QFETCH(QString, link);
        QFETCH(QString, opened);
        QTemporaryDir bin;
        QVERIFY(bin.isValid());
        const QString record = bin.filePath(QStringLiteral("opened.txt"));
        QFile opener(bin.filePath(QStringLiteral("xdg-open")));
        QVERIFY(opener.open(QIODevice::WriteOnly));
        opener.write(QStringLiteral("#!/bin/sh\nprintf '%s\\n' \"$1\" >> '%1'\n").arg(record).toUtf8());
        opener.close();
        QVERIFY(opener.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner));
        PageTest::AppPages pages;
        pages.open(true);
        Assistant::DictationWindow assistant;
        QVERIFY(assistant.open(pages));
        auto *notice = assistant.window->findChild<QWidget *>(QStringLiteral("failureNotice"));
        QVERIFY(notice && !notice->isVisible());
        PageTest::evaluate(assistant.page, QStringLiteral("document.getElementById('docs').href = %1; true").arg(jsonLiteral(link)));
        const QByteArray path = qgetenv("PATH");
        qputenv("PATH", QFile::encodeName(bin.path()));
        // Nothing is checked while the output is captured, so that a failure is still reported.
        QByteArray out, err;
        bool clicked = false;
        bool answered = false;
        {
            StdoutCapture outCapture(STDOUT_FILENO);
            StdoutCapture errCapture(STDERR_FILENO);
            clicked = Assistant::clickElement(assistant.page, QStringLiteral("docs"));
            if (clicked) {
                answered = QTest::qWaitFor([&]() { return opened.isEmpty() ? notice->isVisible() : QFileInfo(record).size() > 0; }, 10000);
                QTest::qWait(200);
            }
            out = outCapture.finish();
            err = errCapture.finish();
        }
        qputenv("PATH", path);
        QVERIFY(clicked);
        QVERIFY2(answered, opened.isEmpty() ? "no notice in the window" : "nothing reached the opener");
        QFile recorded(record);
        if (opened.isEmpty()) {
            QVERIFY(!recorded.exists());
            const QString message = assistant.window->findChild<QLabel *>(QStringLiteral("failureText"))->text();
            QVERIFY2(message.contains(QLatin1String("example.invalid could not be opened")), qPrintable(message));
            QVERIFY(!out.contains("opened outside"));
        } else {
            QVERIFY(recorded.open(QIODevice::ReadOnly));
            QCOMPARE(QString::fromUtf8(recorded.readAll()), opened + QLatin1Char('\n'));
            QVERIFY(!notice->isVisible());
            QVERIFY(out.contains("opened outside"));
        }
        for (const QByteArray &lines : {out, err})
            for (const QByteArray &line : lines.split('\n'))
                QVERIFY2(line.size() < 4000, line.left(200).constData());
        assistant.window.reset();
        pages.close();
    }

    // A link of the assistant's own origin that the user clicks and that its server sends to
    // another address goes there in the desktop browser.
    void clickedLinkRedirectedAwayOpensOutside()
    {
        Fixture f;
        QVERIFY(f.open());
        AssistantPageServer other(Assistant::testPageFile());
        f.server->setRedirect(other.url(QStringLiteral("/?via=redirect")));
        PageTest::evaluate(f.view, QStringLiteral(
            "(function () { var a = document.createElement('a'); a.id = 'probe-link'; a.href = '/leave'; a.textContent = 'leave';"
            " a.style.cssText = 'position:fixed;left:0;top:0;width:200px;height:60px;display:block;z-index:99999;background:#fff';"
            " document.body.appendChild(a); })(); true"));
        QVERIFY(Assistant::waitUntil(f.view, QStringLiteral("document.elementFromPoint(20, 20) === document.getElementById('probe-link')")));
        QTest::mouseClick(f.view->focusProxy() ? f.view->focusProxy() : f.view, Qt::LeftButton, {}, QPoint(20, 20));
        QTRY_COMPARE_WITH_TIMEOUT(f.openedOutside, QList<QUrl>{other.url(QStringLiteral("/?via=redirect"))}, 30000);
        QTest::qWait(300);
        QCOMPARE(RemoteWebView::originOf(f.view->url()), f.view->assistantOrigin());
        QVERIFY(other.seen().isEmpty());
        f.close();
    }

    // A frame of another origin inside the assistant page cannot reach the bridge.
    void framesOfOtherOriginsHaveNoBridge()
    {
        Fixture f;
        QVERIFY(f.open());
        AssistantPageServer other(Assistant::testPageFile());
        PageTest::evaluate(f.view, QStringLiteral(
            "window.probes = []; window.addEventListener('message', function (e) { if (e.data && e.data.probe) window.probes.push(e.data); });"
            " var frame = document.createElement('iframe'); frame.src = %1; document.body.appendChild(frame); true")
                                       .arg(jsonLiteral(other.url(QStringLiteral("/probe")).toString())));
        QVERIFY(Assistant::waitUntil(f.view, QStringLiteral("window.probes.length === 1")));
        QCOMPARE(PageTest::value(f.view, QStringLiteral("JSON.stringify(window.probes[0])")).toString(),
                 QStringLiteral("{\"probe\":true,\"transport\":false,\"handlers\":false}"));
        QVERIFY(f.openedOutside.isEmpty());
        f.close();
    }

    // Dictated text replaces its own earlier partial text in the prompt and nothing else.
    void transcriptGoesIntoThePrompt()
    {
        Fixture f;
        QVERIFY(f.open());
        PageTest::evaluate(f.view, QStringLiteral(
            "var box = document.getElementById('prompt'); box.value = 'Draw'; box.setSelectionRange(4, 4);"
            " window.inputs = 0; box.addEventListener('input', function () { window.inputs++; }); true"));
        injectTranscript(f.view, QStringLiteral("a login"), false);
        QVERIFY(Assistant::waitUntil(f.view, QStringLiteral("window.inputs === 1")));
        injectTranscript(f.view, QStringLiteral("a login \"flow\" \\ please"), true);
        QVERIFY(Assistant::waitUntil(f.view, QStringLiteral("window.inputs === 2")));
        QCOMPARE(PageTest::value(f.view, QStringLiteral("document.getElementById('prompt').value")).toString(),
                 QStringLiteral("Draw a login \"flow\" \\ please"));
        QVERIFY(PageTest::value(f.view, QStringLiteral("typeof window.dictationStartPosition === 'undefined'")).toBool());

        // A final result that heard nothing keeps what the partial results put there.
        PageTest::evaluate(f.view, QStringLiteral("box.value = 'Draw'; box.setSelectionRange(4, 4); true"));
        injectTranscript(f.view, QStringLiteral("hello world"), false);
        injectTranscript(f.view, QString(), true);
        QVERIFY(Assistant::waitUntil(f.view, QStringLiteral("window.inputs === 3 && window.dictationStartPosition === undefined")));
        QCOMPARE(PageTest::value(f.view, QStringLiteral("box.value")).toString(), QStringLiteral("Draw hello world"));
        // Text the dictation did not insert is never replaced: once the user changed its span,
        // the next result goes in at the caret.
        injectTranscript(f.view, QStringLiteral("one"), false);
        QVERIFY(Assistant::waitUntil(f.view, QStringLiteral("window.inputs === 4")));
        PageTest::evaluate(f.view, QStringLiteral("box.value = box.value.replace('one', 'ONE!'); box.setSelectionRange(box.value.length,"
                                                  " box.value.length); true"));
        injectTranscript(f.view, QStringLiteral("one two"), true);
        QVERIFY(Assistant::waitUntil(f.view, QStringLiteral("window.inputs === 5")));
        QCOMPARE(PageTest::value(f.view, QStringLiteral("box.value")).toString(), QStringLiteral("Draw hello world ONE! one two"));

        PageTest::evaluate(f.view, QStringLiteral("window.manualEditingOccurred = true"));
        injectTranscript(f.view, QStringLiteral("ignored"), true);
        QTest::qWait(200);
        QCOMPARE(PageTest::value(f.view, QStringLiteral("window.inputs")).toInt(), 5);
        f.close();
    }

    // Dictated text goes in with one space on each side where a word would touch it, never two,
    // and none before punctuation or at the ends of the prompt; partial results change nothing
    // of that.
    void transcriptIsSpacedFromTheWordsAroundIt()
    {
        Fixture f;
        QVERIFY(f.open());
        PageTest::evaluate(f.view, QStringLiteral(
            "var box = document.getElementById('prompt'); window.inputs = 0;"
            " box.addEventListener('input', function () { window.inputs++; }); true"));
        struct Case { const char *name; QString before; QString after; QStringList partials; QString final; QString expected; };
        const QList<Case> cases = {
            {"inside a line", "AAA ", "BBB", {}, "what are you", "AAA what are you BBB"},
            {"inside a word", "AAA", "BBB", {}, "what", "AAA what BBB"},
            {"before a space", "AAA", " BBB", {}, "what", "AAA what BBB"},
            {"between two spaces", "AAA ", " BBB", {}, "what", "AAA what BBB"},
            {"before punctuation", "AAA", ", BBB", {}, "what", "AAA what, BBB"},
            {"after an opening bracket", "AAA (", "BBB)", {}, "what", "AAA (what BBB)"},
            {"at the start", "", "BBB", {}, "what", "what BBB"},
            {"into an empty prompt", "", "", {}, "what", "what"},
            {"spoken with blanks around", "AAA ", "BBB", {}, " what ", "AAA what BBB"},
            {"partial results first", "AAA ", "BBB", {"what", "what are"}, "what are you", "AAA what are you BBB"},
        };
        int inputs = 0;
        for (const Case &c : cases) {
            PageTest::evaluate(f.view, QStringLiteral("box.value = %1; box.setSelectionRange(%2, %2); true")
                                           .arg(jsonLiteral(c.before + c.after)).arg(c.before.size()));
            for (const QString &partial : c.partials)
                injectTranscript(f.view, partial, false);
            injectTranscript(f.view, c.final, true);
            inputs += int(c.partials.size()) + 1;
            QVERIFY2(Assistant::waitUntil(f.view, QStringLiteral("window.inputs === %1").arg(inputs)), c.name);
            QCOMPARE(PageTest::value(f.view, QStringLiteral("box.value")).toString(), c.expected);
            // the caret follows the dictated words
            const QString words = c.final.trimmed();
            const int caret = int(c.expected.indexOf(words)) + int(words.size());
            QCOMPARE(PageTest::value(f.view, QStringLiteral("box.selectionStart")).toInt(), caret);
        }
        f.close();
    }

    void sequenceCodeRequests()
    {
        Fixture f;
        QVERIFY(f.open());
        PageTest::evaluate(f.pages.editor, QStringLiteral("window.codeEditor.setValue('sequenceDiagram\\n  A->>B: hi')"));
        const QVariantList both =
            Assistant::await(f.view, QStringLiteral("Promise.all([window.getSequenceCode(), window.getSequenceCode()])")).toList();
        QCOMPARE(both, (QVariantList{QStringLiteral("sequenceDiagram\n  A->>B: hi"), QStringLiteral("sequenceDiagram\n  A->>B: hi")}));

        // A request id that is not text gets no answer at all.
        PageTest::evaluate(f.view, QStringLiteral(
            "window.answers = []; var keep = window.handleSequenceCodeResponse;"
            " window.handleSequenceCodeResponse = function (r) { window.answers.push(r); keep(r); };"
            " window.webkit.messageHandlers.getSequenceCodeHandler.postMessage({ requestId: 7 });"
            " window.webkit.messageHandlers.getSequenceCodeHandler.postMessage({ requestId: 'x\\'y' }); true"));
        QVERIFY(Assistant::waitUntil(f.view, QStringLiteral("window.answers.length === 1")));
        QTest::qWait(200);
        const QVariantList answers = PageTest::value(f.view, QStringLiteral("window.answers")).toList();
        QCOMPARE(answers.size(), 1);
        QCOMPARE(answers.first().toMap().value(QStringLiteral("requestId")).toString(), QStringLiteral("x'y"));

        PageTest::evaluate(f.pages.editor, QStringLiteral("window.__keptEditor = window.codeEditor; delete window.codeEditor; true"));
        QCOMPARE(Assistant::await(f.view, QStringLiteral("window.getSequenceCode()")).toString(),
                 QStringLiteral("<rejected: No code available>"));
        PageTest::evaluate(f.pages.editor, QStringLiteral("window.codeEditor = window.__keptEditor; true"));
        f.close();
    }

    // Code sent to the editor is a proposal like the others: it arrives unchanged and is shown
    // as a review of the current file; Reject All gives the user's text back, Accept All saves
    // it. Proposals through the file interface behave the same.
    void proposeAcceptReject()
    {
        Fixture f;
        QVERIFY(f.open());
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("flow.msd"));
        const QByteArray original = "sequenceDiagram\n    A->>B: one\n";
        QVERIFY(f.showFile(path, original));

        const QString odd = QStringLiteral("sequenceDiagram\n    A->>B: it's \"quoted\" \\ back\n");
        PageTest::evaluate(f.view, QStringLiteral("window.webViewAPI.sendAICode(%1)").arg(jsonLiteral(odd)));
        QTRY_COMPARE(f.editorText(), odd);
        QTRY_VERIFY(f.diffShown());
        QTRY_VERIFY(f.pages.delegate->modifiedFiles().contains(path));
        PageTest::evaluate(f.view, QStringLiteral("window.webViewAPI.rejectAllChanges()"));
        QTRY_VERIFY(!f.diffShown());
        QTRY_COMPARE(f.editorText().toUtf8(), original);
        QVERIFY(!f.pages.delegate->lookupFileModification(path));
        QTRY_VERIFY(!f.pages.delegate->modifiedFiles().contains(path));
        QCOMPARE(Assistant::readFile(path), original);

        PageTest::evaluate(f.view, QStringLiteral("window.webViewAPI.sendAICode(%1)").arg(jsonLiteral(odd)));
        QTRY_VERIFY(f.diffShown());
        QVERIFY(f.acceptAll());
        QTRY_COMPARE(QString::fromUtf8(Assistant::readFile(path)), odd);
        QTRY_VERIFY(!f.pages.delegate->modifiedFiles().contains(path));

        // A proposed change, rejected: the editor's text comes back, the file is untouched.
        const QByteArray saved = odd.toUtf8();
        const QString proposed = odd + QStringLiteral("    B-->>A: two\n");
        const QString propose = jsonLiteral(path) + QStringLiteral(", ") + jsonLiteral(proposed);
        QVERIFY(f.ask(QStringLiteral("setFileContent"), propose).value(QStringLiteral("success")).toBool());
        QTRY_VERIFY(f.diffShown());
        PageTest::evaluate(f.view, QStringLiteral("window.webViewAPI.rejectAllChanges()"));
        QTRY_VERIFY(!f.diffShown());
        QCOMPARE(f.editorText().toUtf8(), saved);
        QCOMPARE(Assistant::readFile(path), saved);
        QTRY_VERIFY(!f.pages.delegate->lookupFileModification(path));
        QCOMPARE(f.ask(QStringLiteral("getFileContent"), jsonLiteral(path)).value(QStringLiteral("data")).toString().toUtf8(), saved);

        // Proposed again and accepted: the file is saved.
        QVERIFY(f.ask(QStringLiteral("setFileContent"), propose).value(QStringLiteral("success")).toBool());
        QTRY_VERIFY(f.diffShown());
        QVERIFY(f.acceptAll());
        QTRY_COMPARE(QString::fromUtf8(Assistant::readFile(path)), proposed);
        QVERIFY(!f.diffShown());
        QVERIFY(f.pages.delegate->lookupFileModification(path)->applied);
        QTRY_VERIFY(!f.pages.delegate->modifiedFiles().contains(path));

        // Accept All with no current file accepts in the editor and saves nothing.
        f.pages.delegate->setCurrentFilePath(std::nullopt);
        PageTest::evaluate(f.view, QStringLiteral("window.webViewAPI.sendAICode('sequenceDiagram\\n  X->>Y: z\\n')"));
        QTRY_VERIFY(f.editorText().contains(QStringLiteral("X->>Y")));
        QVERIFY(f.acceptAll());
        QTRY_VERIFY(!f.diffShown());
        QTest::qWait(200);
        QCOMPARE(QString::fromUtf8(Assistant::readFile(path)), proposed);
        f.close();
        // The untitled text accepted here is not the next test's (a file opened over it asks).
        RecoveryFileManager::deleteUntitledCopy();
    }

    // The page's own Accept All saves nothing: not from its script alone, not in the next frame
    // or a message after a user's click it stopped on its way up (the second time at once), not
    // on a timer. The proposal stays under review until the user clicks the page's Accept All.
    void aPagesAcceptAllIsNotTheUsers()
    {
        Fixture f;
        QVERIFY(f.open());
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("b.msd"));
        const QByteArray original = "sequenceDiagram\n    A->>B: one\n";
        QVERIFY(f.showFile(path, original));
        const QString proposed = QString::fromUtf8(original) + QStringLiteral("    B->>A: the page's\n");
        QVERIFY(f.propose(path, proposed));

        StdoutCapture capture;
        const QString accept = QStringLiteral("window.webViewAPI.acceptAllChanges();");
        PageTest::evaluate(f.view, QStringLiteral(
            "window.clicks = 0; var channel = new MessageChannel(); channel.port1.onmessage = function () { %1 };"
            " document.getElementById('user').addEventListener('click', function (event) {"
            " if (++window.clicks === 1) { event.stopPropagation(); } else { event.stopImmediatePropagation(); }"
            " requestAnimationFrame(function () { %1 }); channel.port2.postMessage(0); setTimeout(function () { %1 }, 0); });"
            " %1 true").arg(accept));
        for (int i = 0; i < 2; ++i) {
            QVERIFY(Assistant::clickElement(f.view, QStringLiteral("user")));
            QVERIFY(Assistant::waitUntil(f.view, QStringLiteral("window.clicks === %1").arg(i + 1)));
        }
        // A request the page sends later is answered after the page's Accept All were handled.
        QVERIFY(Assistant::await(f.view, QStringLiteral("new Promise(function (done) { requestAnimationFrame(function () {"
                                                        " setTimeout(done, 0); }); }).then(window.getSequenceCode)")).isValid());
        QTest::qWait(300);
        const QByteArray log = capture.finish();
        QCOMPARE(Assistant::readFile(path), original);
        QVERIFY(f.diffShown());
        QVERIFY(!f.pages.delegate->lookupFileModification(path)->applied);
        QCOMPARE(log.count("Refused Accept All"), 1);

        QVERIFY(f.acceptAll());
        QTRY_COMPARE(QString::fromUtf8(Assistant::readFile(path)), proposed);
        QTRY_VERIFY(!f.diffShown());
        f.close();
    }

    // The user's own Accept All, Reject All and Dictate are the user's, not requests of the page:
    // taken while the page keeps asking far past its allowance.
    void theUsersClicksAreTakenDuringAFlood_data()
    {
        QTest::addColumn<QString>("button");
        QTest::newRow("Accept All") << QStringLiteral("accept");
        QTest::newRow("Reject All") << QStringLiteral("reject");
        QTest::newRow("Dictate") << QStringLiteral("mic");
    }
    void theUsersClicksAreTakenDuringAFlood()
    {
        QFETCH(QString, button);
        SpeechManager speech([]() -> AudioInput * { return new SilenceInput; });
        Fixture f;
        AssistantServices services;
        services.speech = &speech;
        QVERIFY(f.open(services));
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("flood.msd"));
        const QByteArray original = "sequenceDiagram\n    A->>B: one\n";
        QVERIFY(f.showFile(path, original));
        const QString proposed = QString::fromUtf8(original) + QStringLiteral("    B->>A: two\n");
        QVERIFY(f.propose(path, proposed));

        // The page asks without end, in runs of a few hundred, until it is told to stop.
        PageTest::evaluate(f.view, QStringLiteral(
            "window.flooding = true; window.refused = 0;"
            " (function flood() { if (!window.flooding) return;"
            "   for (var i = 0; i < 300; ++i) window.fileUtilityAPI.getCurrentSelectedFile(function (r) {"
            "     if (!r.success && /^Too many requests/.test(r.error)) window.refused++; });"
            "   setTimeout(flood, 0); })(); true"));
        QVERIFY(Assistant::waitUntil(f.view, QStringLiteral("window.refused > 1000")));
        QVERIFY(Assistant::clickElement(f.view, button));
        if (button == QLatin1String("accept")) {
            QTRY_COMPARE(QString::fromUtf8(Assistant::readFile(path)), proposed);
        } else if (button == QLatin1String("reject")) {
            QTRY_VERIFY(!f.diffShown());
            QTRY_COMPARE(f.editorText().toUtf8(), original);
            QCOMPARE(Assistant::readFile(path), original);
        } else {
            QTRY_VERIFY(speech.isRecording());
            speech.stopRecording();
        }
        PageTest::evaluate(f.view, QStringLiteral("window.flooding = false; true"));
        QTRY_VERIFY(!speech.isRecording());
        f.close();
    }

    void fileListOfRecentFiles()
    {
        Fixture f;
        QVERIFY(f.open());
        QTemporaryDir dir;
        QDir(dir.path()).mkpath(QStringLiteral("a/b"));
        const QString x = dir.filePath(QStringLiteral("a/x.msd"));
        QVERIFY(Assistant::writeFile(x, "x"));
        const QString gone = dir.filePath(QStringLiteral("c/gone.msd"));
        // Only the files the page may reach are named to it, with their folders: not files of
        // other kinds, a folder the store names, a file gone.
        QDir(dir.path()).mkpath(QStringLiteral("keys"));
        const QString key = dir.filePath(QStringLiteral("keys/id_rsa"));
        const QString conf = dir.filePath(QStringLiteral("a/victim.conf"));
        QVERIFY(Assistant::writeFile(key, "secret"));
        QVERIFY(Assistant::writeFile(conf, "secret=1"));
        f.pages.delegate->setRecentFiles({x, key, dir.filePath(QStringLiteral("a/b")), conf, gone});
        const QVariantList list = Assistant::await(f.view, QStringLiteral("window.webViewAPI.requestFileList()")).toList();
        QStringList seen;
        for (const QVariant &entry : list) {
            const QVariantMap e = entry.toMap();
            seen << e.value(QStringLiteral("type")).toString() + QLatin1Char(':') + e.value(QStringLiteral("fileName")).toString()
                        + QLatin1Char(':') + e.value(QStringLiteral("filePath")).toString();
        }
        QCOMPARE(seen, (QStringList{"file:x.msd:" + x, "folder:a:" + dir.filePath("a")}));
        f.close();
    }

    void credentials()
    {
        {
            Fixture f;
            QVERIFY(f.open());
            QVERIFY(Assistant::waitUntil(f.view, QStringLiteral("!!window.lastCredentials")));
            QCOMPARE(PageTest::value(f.view, QStringLiteral("JSON.stringify(window.lastCredentials)")).toString(),
                     QStringLiteral("{\"isAuthenticated\":false}"));
            f.close();
        }
        Fixture f;
        AssistantServices services;
        services.signedInUser = []() { return std::optional<SignedInUser>(SignedInUser{QStringLiteral("u-42"), QStringLiteral("ann@example.com")}); };
        QVERIFY(f.open(services));
        QVERIFY(Assistant::waitUntil(f.view, QStringLiteral("!!window.lastCredentials")));
        const QVariantMap c = PageTest::value(f.view, QStringLiteral("window.lastCredentials")).toMap();
        QCOMPARE(c.value(QStringLiteral("userId")).toString(), QStringLiteral("u-42"));
        QCOMPARE(c.value(QStringLiteral("customerId")).toString(), QStringLiteral("u-42"));
        QCOMPARE(c.value(QStringLiteral("email")).toString(), QStringLiteral("ann@example.com"));
        QCOMPARE(c.value(QStringLiteral("isAuthenticated")).toBool(), true);
        f.close();
    }

    // The page's alert, confirm and prompt open nothing over the window: an alert is ignored, a
    // confirm is "no", a prompt has no answer; the first of them is logged.
    void pageDialogsOpenNoWindow()
    {
        Fixture f;
        QVERIFY(f.open());
        PageTest::DialogWatch dialogs;
        StdoutCapture capture;
        const ScriptResult answers = PageTest::evaluate(
            f.view, QStringLiteral("alert('one'); alert('two'); JSON.stringify([confirm('sure?'), prompt('name?', 'default')])"), 60000);
        const QByteArray log = capture.finish();
        QCOMPARE(dialogs.seen(), 0);
        QVERIFY2(answers.ok, qPrintable(answers.error));
        QCOMPARE(answers.value.toString(), QStringLiteral("[false,null]"));
        QCOMPARE(log.count("answered without a window"), 1);
        f.close();
    }

    // The engine's own question before the page is left is answered "leave", known by its kind:
    // the page's own confirm in the engine's words is the page's, answered "no". A navigation
    // the view does not ask about (to "about:blank") is refused in the page, which stays as it
    // was, and said in the log.
    void leavingThePage()
    {
        Fixture f;
        QVERIFY(f.open());
        PageTest::DialogWatch dialogs;
        const ScriptResult own = PageTest::evaluate(f.view, QStringLiteral(
            "confirm('Are you sure you want to leave this page? Changes that you made may not be saved.')"));
        QVERIFY2(own.ok, qPrintable(own.error));
        QCOMPARE(own.value.toBool(), false);

        StdoutCapture capture;
        PageTest::evaluate(f.view, QStringLiteral("window.kept = 'still here'; location = 'about:blank'; true"));
        QTRY_VERIFY(capture.soFar().contains("Refused an assistant navigation to another address (about:)"));
        PageTest::evaluate(f.view, QStringLiteral("window.open('about:blank', '_self'); true"));
        // A request the page sends later is answered once the navigation was refused.
        QVERIFY(Assistant::await(f.view, QStringLiteral("new Promise(function (done) { setTimeout(done, 0); }).then(window.getSequenceCode)"))
                    .isValid());
        capture.finish();
        QCOMPARE(f.view->page()->url().scheme(), QStringLiteral("http"));
        QCOMPARE(PageTest::value(f.view, QStringLiteral("window.kept")).toString(), QStringLiteral("still here"));

        // A page that asks to be kept, once the user has clicked in it (the engine asks only
        // then), is left when the application loads another page.
        PageTest::evaluate(f.view, QStringLiteral("window.addEventListener('beforeunload', function (event) {"
                                                  " event.preventDefault(); event.returnValue = 'stay'; }); true"));
        QVERIFY(Assistant::clickElement(f.view, QStringLiteral("user")));
        QVERIFY(Assistant::waitUntil(f.view, QStringLiteral("navigator.userActivation.hasBeenActive")));
        f.view->page()->load(f.server->url(QStringLiteral("/?next")));
        QTRY_VERIFY_WITH_TIMEOUT(f.view->page()->url().query() == QLatin1String("next"), 60000);
        QVERIFY(Assistant::waitUntil(f.view, QStringLiteral("window.kept === undefined && document.readyState === 'complete'")));
        QCOMPARE(dialogs.seen(), 0);
        f.close();
    }

    // The page's script cannot turn the microphone on: not on its own, not by clicking its own
    // Dictate button, not on a timer after the user's click, not while the user types.
    void pageScriptsStartNoMicrophone_data()
    {
        QTest::addColumn<QString>("input");  // "click:<id>", "clicks:<id>", "keys:<id>", "type", "page keys" or none
        QTest::addColumn<QString>("script"); // run by the page at once, or on the user's input
        const QString post = QStringLiteral("window.webkit.messageHandlers.toggleSpeechRecording.postMessage({});");
        QTest::newRow("a message of the page") << "" << post;
        QTest::newRow("a click of the page's own on Dictate") << "" << "document.getElementById('mic').click();";
        QTest::newRow("on a timer after the user's click") << "click:user"
            << QStringLiteral("document.addEventListener('click', function () { setTimeout(function () { %1 window.asked = true; }, 300); });")
                   .arg(post);
        QTest::newRow("by a click of its own on Dictate during the user's click") << "click:user"
            << QStringLiteral("document.addEventListener('click', function (event) {"
                              " if (event.isTrusted) { document.getElementById('mic').click(); window.asked = true; } });");
        // What runs after the click's own handling but may come before the task that follows
        // it: the next frame, a message to itself, and a loop that keeps asking.
        const QString rightAfter = QStringLiteral(
            "var channel = new MessageChannel(); channel.port1.onmessage = function () { %1 };"
            " document.addEventListener('click', function () {"
            " requestAnimationFrame(function () { %1 }); channel.port2.postMessage(0); });"
            " window.clicks = 0; document.addEventListener('click', function () { ++window.clicks; });"
            " (function spin(after) { %1 if (window.clicks === 3 && after > 50) { window.asked = true; return; }"
            " setTimeout(spin, 0, window.clicks === 3 ? after + 1 : 0); })(0);").arg(post);
        QTest::newRow("right after the user's click") << "clicks:user" << rightAfter;
        // The same around the user's Space and Return on a button of the page: the key's
        // handling ends with the click it makes, not with the tasks the page queued before.
        QTest::newRow("right after the user's keys on a button") << "keys:files" << rightAfter;
        // The same after a click the page stopped on its way up, in its capture or at once.
        const QString stopped = QStringLiteral(
            "var channel = new MessageChannel(); channel.port1.onmessage = function () { %1 }; window.clicks = 0;"
            " %2.addEventListener('click', function (event) { ++window.clicks; event.%3();"
            " requestAnimationFrame(function () { %1 }); channel.port2.postMessage(0); }, %4);"
            " (function spin(after) { %1 if (window.clicks === 3 && after > 50) { window.asked = true; return; }"
            " setTimeout(spin, 0, window.clicks === 3 ? after + 1 : 0); })(0);");
        QTest::newRow("after a click stopped on its way up") << "clicks:user"
            << stopped.arg(post, QStringLiteral("document.getElementById('user')"), QStringLiteral("stopPropagation"),
                           QStringLiteral("false"));
        QTest::newRow("after a click stopped on its way down") << "clicks:user"
            << stopped.arg(post, QStringLiteral("document.body"), QStringLiteral("stopPropagation"), QStringLiteral("true"));
        QTest::newRow("after a click stopped at once") << "clicks:user"
            << stopped.arg(post, QStringLiteral("document.getElementById('user')"), QStringLiteral("stopImmediatePropagation"),
                           QStringLiteral("false"));
        QTest::newRow("on each key the user types") << "type"
            << QStringLiteral("document.addEventListener('keydown', function () { %1 window.asked = true; });").arg(post);
        QTest::newRow("on Return and Space in the page itself") << "page keys"
            << QStringLiteral("['keypress', 'keyup'].forEach(function (kind) { document.addEventListener(kind, function () {"
                              " %1 window.asked = true; }); });").arg(post);
    }

    void pageScriptsStartNoMicrophone()
    {
        QFETCH(QString, input);
        QFETCH(QString, script);
        SpeechManager speech([]() -> AudioInput * { return new SilenceInput; });
        PageTest::AppPages pages;
        pages.open(true);
        AssistantServices services = AssistantServicesProvider::servicesFor(pages.delegate);
        services.speech = &speech;
        Assistant::DictationWindow assistant;
        QVERIFY(assistant.open(pages, services));
        QSignalSpy recording(&speech, &SpeechManager::isRecordingChanged);
        StdoutCapture capture;
        PageTest::evaluate(assistant.page, QStringLiteral("window.asked = false; %1 true").arg(script));
        QWidget *in = assistant.page->focusProxy() ? assistant.page->focusProxy() : assistant.page;
        if (input.startsWith(QLatin1String("click:"))) {
            QVERIFY(Assistant::clickElement(assistant.page, input.mid(6)));
        } else if (input.startsWith(QLatin1String("clicks:"))) {
            for (int i = 0; i < 3; ++i) {
                QVERIFY(Assistant::clickElement(assistant.page, input.mid(7)));
                // each click handled before the next
                QVERIFY(Assistant::waitUntil(assistant.page, QStringLiteral("window.clicks === %1").arg(i + 1)));
            }
        } else if (input.startsWith(QLatin1String("keys:"))) {
            PageTest::evaluate(assistant.page, QStringLiteral("document.getElementById('%1').focus(); true").arg(input.mid(5)));
            QVERIFY(Assistant::waitUntil(assistant.page, QStringLiteral("document.activeElement.id === '%1'").arg(input.mid(5))));
            for (int i = 0; i < 3; ++i) {
                QTest::keyClick(in, i == 1 ? Qt::Key_Return : Qt::Key_Space);
                QVERIFY(Assistant::waitUntil(assistant.page, QStringLiteral("window.clicks === %1").arg(i + 1)));
            }
        } else if (input == QLatin1String("type")) {
            PageTest::evaluate(assistant.page, QStringLiteral("document.getElementById('prompt').focus(); true"));
            QVERIFY(Assistant::waitUntil(assistant.page, QStringLiteral("document.activeElement.id === 'prompt'")));
            QTest::keyClicks(in, QStringLiteral("hi"));
            QTest::keyClick(in, Qt::Key_Return);
            QTest::keyClick(in, Qt::Key_Space);
        } else if (input == QLatin1String("page keys")) {
            PageTest::evaluate(assistant.page, QStringLiteral("document.activeElement.blur(); true"));
            QVERIFY(Assistant::waitUntil(assistant.page, QStringLiteral("document.activeElement === document.body")));
            QTest::keyClick(in, Qt::Key_Return);
            QTest::keyClick(in, Qt::Key_Space);
        }
        if (!input.isEmpty())
            QVERIFY(Assistant::waitUntil(assistant.page, QStringLiteral("window.asked === true")));
        // A request the page sends after it is answered after the page's message was handled.
        QVERIFY(Assistant::await(assistant.page, QStringLiteral("window.getSequenceCode()")).isValid());
        QTest::qWait(300);
        const QByteArray log = capture.finish();
        QCOMPARE(recording.size(), 0);
        QVERIFY(!speech.isRecording());
        QVERIFY(!assistant.window->findChild<QWidget *>(QStringLiteral("recordingIndicator"))->isVisible());
        QCOMPARE(log.count("Refused to start dictation"), 1);
        assistant.window.reset();
        pages.close();
    }

    // A page that stops the user's click on Dictate during its own handling still starts
    // dictation with it: on the way up, or at once where it asks (then the end of the click's
    // handling is out of sight, and nothing starts).
    void dictationAskedDuringAStoppedClick_data()
    {
        QTest::addColumn<QString>("stop");
        QTest::addColumn<bool>("starts");
        QTest::newRow("stopped on its way up") << "stopPropagation" << true;
        QTest::newRow("stopped at once") << "stopImmediatePropagation" << false;
    }
    void dictationAskedDuringAStoppedClick()
    {
        QFETCH(QString, stop);
        QFETCH(bool, starts);
        SpeechManager speech([]() -> AudioInput * { return new SilenceInput; });
        PageTest::AppPages pages;
        pages.open(true);
        AssistantServices services = AssistantServicesProvider::servicesFor(pages.delegate);
        services.speech = &speech;
        Assistant::DictationWindow assistant;
        QVERIFY(assistant.open(pages, services));
        // The page's own Dictate handling, first on the button: it asks, then stops the click.
        PageTest::evaluate(assistant.page, QStringLiteral(
            "var mic = document.getElementById('mic'), fresh = mic.cloneNode(true); mic.replaceWith(fresh);"
            " fresh.addEventListener('click', function (event) {"
            " window.webkit.messageHandlers.toggleSpeechRecording.postMessage({}); event.%1(); window.asked = true; }); true")
                                                 .arg(stop));
        QVERIFY(assistant.pressDictate());
        QVERIFY(Assistant::waitUntil(assistant.page, QStringLiteral("window.asked === true")));
        if (starts) {
            QTRY_VERIFY(speech.isRecording());
        } else {
            QVERIFY(Assistant::await(assistant.page, QStringLiteral("window.getSequenceCode()")).isValid());
            QTest::qWait(300);
            QVERIFY(!speech.isRecording());
        }
        assistant.window.reset();
        pages.close();
    }

    // The user's click on Dictate, or Space on it, starts it; the window shows it is recording
    // until the bar's Stop, or the window's close, ends it.
    void dictationShowsInTheWindow()
    {
        PageTest::AppPages pages;
        pages.open(true);
        SpeechManager speech([]() -> AudioInput * { return new SilenceInput; }, {}, {},
                             [&pages]() -> WebView * { return pages.delegate->chatWebView(); });
        AssistantServices services = AssistantServicesProvider::servicesFor(pages.delegate);
        services.speech = &speech;
        Assistant::DictationWindow assistant;
        QVERIFY(assistant.open(pages, services));
        auto *bar = assistant.window->findChild<QWidget *>(QStringLiteral("recordingIndicator"));
        auto *stop = assistant.window->findChild<QPushButton *>(QStringLiteral("stopRecording"));
        QVERIFY(bar && stop);
        QVERIFY(!bar->isVisible());
        QVERIFY(assistant.pressDictate());
        QTRY_VERIFY(speech.isRecording());
        QVERIFY(Assistant::waitUntil(assistant.page, QStringLiteral("window.isRecording === true")));
        QTRY_VERIFY(bar->isVisible());
        QVERIFY(assistant.window->windowTitle().contains(QLatin1String("Recording")));

        QTest::mouseClick(stop, Qt::LeftButton);
        QTRY_VERIFY(!speech.isRecording());
        QTRY_VERIFY(!bar->isVisible());
        QVERIFY(Assistant::waitUntil(assistant.page, QStringLiteral("window.isRecording === false")));

        // Space on the focused Dictate button is the user's input too; closing the window leaves
        // no microphone on.
        PageTest::evaluate(assistant.page, QStringLiteral("document.getElementById('mic').focus(); true"));
        QVERIFY(Assistant::waitUntil(assistant.page, QStringLiteral("document.activeElement.id === 'mic'")));
        QTest::keyClick(assistant.page->focusProxy() ? assistant.page->focusProxy() : assistant.page, Qt::Key_Space);
        QTRY_VERIFY(speech.isRecording());
        QVERIFY(assistant.window->close());
        QTRY_VERIFY(!speech.isRecording());
        assistant.window.reset();
        pages.close();
    }

    // A page loaded again during dictation is told that the microphone is on: its Dictate
    // button shows it, and the user's click on it stops the dictation. A page loaded while
    // nothing records is told nothing.
    void aPageLoadedAgainHearsTheRecording()
    {
        PageTest::AppPages pages;
        pages.open(true);
        SpeechManager speech([]() -> AudioInput * { return new SilenceInput; }, {}, {},
                             [&pages]() -> WebView * { return pages.delegate->chatWebView(); });
        AssistantServices services = AssistantServicesProvider::servicesFor(pages.delegate);
        services.speech = &speech;
        Assistant::DictationWindow assistant;
        QVERIFY(assistant.open(pages, services));
        WebView *page = assistant.page;
        const QString micShows = QStringLiteral("document.getElementById('mic').classList.contains('recording')");
        const auto loadAgain = [page]() {
            PageTest::evaluate(page, QStringLiteral("window.loadedBefore = true; true"));
            page->reload();
            return Assistant::waitUntil(page, QStringLiteral("window.loadedBefore === undefined"
                                                             " && window.pageLog.indexOf('native interfaces ready') >= 0"),
                                        60000);
        };
        QVERIFY(assistant.pressDictate());
        QTRY_VERIFY(speech.isRecording());
        QVERIFY(Assistant::waitUntil(page, micShows));

        QVERIFY(loadAgain());
        QVERIFY(Assistant::waitUntil(page, QStringLiteral("window.isRecording === true && ") + micShows));
        QCOMPARE(PageTest::value(page, QStringLiteral("JSON.stringify(window.speechEvents)")).toString(),
                 QStringLiteral("[true]"));
        QVERIFY(assistant.pressDictate());
        QTRY_VERIFY(!speech.isRecording());
        QVERIFY(Assistant::waitUntil(page, QStringLiteral("window.isRecording === false && !") + micShows));

        QVERIFY(loadAgain());
        QVERIFY(Assistant::await(page, QStringLiteral("window.getSequenceCode()")).isValid());
        // Never told it records. The recogniser's own end may still be told after the stop (its
        // worker answers when it likes): that says "not recording", which is true.
        const QString told = PageTest::value(page, QStringLiteral("JSON.stringify(window.speechEvents)")).toString();
        QVERIFY2(told == QLatin1String("[]") || told == QLatin1String("[false]"), qPrintable(told));
        QVERIFY(!speech.isRecording());
        assistant.window.reset();
        pages.close();
    }

    // The page's console lines, sign-in requests and dictation messages.
    void consoleSignInAndDictation()
    {
        Fixture f;
        // Dictation tells the assistant page the application holds.
        SpeechManager speech([]() -> AudioInput * { return new SilenceInput; }, {}, {}, [&f]() -> WebView * {
            AssistantHost *host = AssistantServicesProvider::of(f.pages.delegate);
            return host ? host->assistantWebView() : nullptr;
        });
        AssistantServices services;
        services.speech = &speech;
        QVERIFY(f.open(services));

        StdoutCapture capture;
        PageTest::evaluate(f.view, QStringLiteral("console.log('hello from the page', { n: 1 })"));
        // The page's line breaks arrive escaped: one console line per page message.
        QTRY_VERIFY(capture.soFar().contains("[chatbot] : hello from the page"));
        const QByteArray log = capture.finish();
        QVERIFY2(log.contains("[chatbot] : hello from the page {\\n  \"n\": 1\\n}\n"), log.constData());

        int signIns = 0;
        QObject context;
        NotificationCenter::defaultCenter().observe(QStringLiteral("ShowSignInSheet"), &context,
                                                    [&signIns](const QVariant &, const QVariantMap &) { ++signIns; });
        PageTest::evaluate(f.view, QStringLiteral(
            "window.received = []; window.addEventListener('message', function (e) { window.received.push(e.data.type); });"
            " window.parent.postMessage({ type: 'open-sign-in' }, '*');"
            " window.parent.postMessage({ event: 'login' }, '*');"
            " window.parent.postMessage({ type: 'other' }, '*'); true"));
        QTRY_COMPARE(signIns, 2);
        QVERIFY(Assistant::waitUntil(f.view, QStringLiteral("window.received.length === 1")));
        QCOMPARE(PageTest::value(f.view, QStringLiteral("window.received[0]")).toString(), QStringLiteral("other"));

        PageTest::evaluate(f.view, QStringLiteral("window.manualEditingOccurred = true"));
        QVERIFY(Assistant::clickElement(f.view, QStringLiteral("mic")));
        QTRY_VERIFY(speech.isRecording());
        QVERIFY(Assistant::waitUntil(f.view, QStringLiteral("window.isRecording === true && window.manualEditingOccurred === false")));
        PageTest::evaluate(f.view, QStringLiteral("window.webkit.messageHandlers.stopSpeechRecording.postMessage({})"));
        QTRY_VERIFY(!speech.isRecording());
        QVERIFY(Assistant::waitUntil(f.view, QStringLiteral("window.isRecording === false")));
        QCOMPARE(PageTest::value(f.view, QStringLiteral("JSON.stringify(window.speechEvents)")).toString(),
                 QStringLiteral("[true,false]"));
        f.close();
    }
};

ORVINTA_WEBENGINE_TEST_MAIN(TestRemoteWebView)
#include "tst_remotewebview.moc"
