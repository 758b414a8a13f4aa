// The built pages in their real views are untrusted: they read no file of the machine, stay on
// their own address whatever asks them to leave, and send links to the desktop browser. The
// PDF and PNG exports still load what they need from the page's own bundle.

#include "PageTestSupport.h"
#include "StdoutCapture.h"
#include "platform/Preferences.h"
#include "webbridge/LocalWebPage.h"

#include <QClipboard>
#include <QFile>
#include <QGuiApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QTimer>

using namespace PageTest;

class PageTrustTest : public QObject
{
    Q_OBJECT

    AppPages m_pages;
    QTemporaryDir m_dir;
    QList<QUrl> m_openedOutside;

    LocalHTMLWebView *view(const QString &which) const
    {
        return which == QLatin1String("editor") ? m_pages.editor : m_pages.diagram;
    }
    static LocalWebPage *guard(LocalHTMLWebView *view) { return qobject_cast<LocalWebPage *>(view->page()); }

    // Both kinds of request a page could make for a file; each reports what it got.
    static QString readScript(const QUrl &url)
    {
        return QStringLiteral("(function () { window.__read = null; var out = [];"
                              " try { var x = new XMLHttpRequest(); x.open('GET', %1, false); x.send();"
                              "   out.push('xhr:' + x.responseText); } catch (e) { out.push('xhr refused'); }"
                              " fetch(%1).then(function (r) { return r.text(); })"
                              "   .then(function (t) { out.push('fetch:' + t); }, function () { out.push('fetch refused'); })"
                              "   .then(function () { window.__read = out; });"
                              " return true; })()")
            .arg(jsonLiteral(url.toString(QUrl::FullyEncoded)));
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        // ORVINTA_RESOURCE_DIR points at the build folder, which holds WebContent.
        m_pages.open(true);
        QTRY_VERIFY_WITH_TIMEOUT(value(m_pages.diagram, QStringLiteral("typeof window.receiveContent === 'function'")).toBool(), 20000);
        QTRY_VERIFY_WITH_TIMEOUT(value(m_pages.editor, QStringLiteral("!!(window.codeEditor && window.codeEditor.getValue)")).toBool(), 20000);
        for (LocalHTMLWebView *v : {m_pages.editor, m_pages.diagram})
            guard(v)->setOpenOutside([this](const QUrl &url) { m_openedOutside << url; });
    }

    void cleanupTestCase()
    {
        m_pages.close();
    }

    void pagesReadNoFile_data()
    {
        QTest::addColumn<QString>("which");
        QTest::addColumn<QString>("path");
        // The preferences file exists once a value is stored.
        Preferences::standard().setValue(QStringLiteral("com.orvinta.pageTrustProbe"), QStringLiteral("private"));
        for (const QString which : {QStringLiteral("diagram"), QStringLiteral("editor")}) {
            QTest::addRow("%s: /etc/passwd", qPrintable(which)) << which << QStringLiteral("/etc/passwd");
            QTest::addRow("%s: preferences", qPrintable(which)) << which << Preferences::standard().filePath();
        }
    }

    void pagesReadNoFile()
    {
        QFETCH(QString, which);
        QFETCH(QString, path);
        QVERIFY(QFileInfo(path).isReadable());
        LocalHTMLWebView *v = view(which);
        QCOMPARE(v->url().scheme(), QStringLiteral("orvinta-page"));
        QVERIFY(evaluate(v, readScript(QUrl::fromLocalFile(path))).ok);
        QVERIFY(waitFor(v, QStringLiteral("Array.isArray(window.__read)"), 10000));
        QCOMPARE(value(v, QStringLiteral("window.__read")).toStringList(),
                 QStringList({QStringLiteral("xhr refused"), QStringLiteral("fetch refused")}));
    }

    void navigationsAwayAreRefused_data()
    {
        QTest::addColumn<QString>("which");
        QTest::addColumn<QString>("how");
        QTest::addColumn<QString>("target");
        QFile foreign(m_dir.filePath(QStringLiteral("x.html")));
        QVERIFY(foreign.open(QIODevice::WriteOnly));
        foreign.write("<!doctype html><script>window.foreign = true</script>");
        foreign.close();
        const QString file = QUrl::fromLocalFile(foreign.fileName()).toString();
        for (const QString which : {QStringLiteral("diagram"), QStringLiteral("editor")}) {
            QTest::addRow("%s: script to a file page", qPrintable(which)) << which << "script" << file;
            QTest::addRow("%s: app loads a file page", qPrintable(which)) << which << "native" << file;
            QTest::addRow("%s: a data page", qPrintable(which)) << which << "native" << "data:text/html,<p>x</p>";
            QTest::addRow("%s: a missing page of its own scheme", qPrintable(which)) << which << "native"
                                                                             << "orvinta-page://index/missing.html";
            // Asked of no view by the engine (it needs no loading): refused in the page.
            QTest::addRow("%s: script to a blank page", qPrintable(which)) << which << "script" << "about:blank";
        }
        QTest::newRow("diagram: the editor's page") << "diagram" << "native" << "orvinta-page://sidebar/sidebar.html";
        QTest::newRow("editor: the diagram's page") << "editor" << "script" << "orvinta-page://index/index.html";
    }

    void navigationsAwayAreRefused()
    {
        QFETCH(QString, which);
        QFETCH(QString, how);
        QFETCH(QString, target);
        LocalHTMLWebView *v = view(which);
        const QUrl own = v->url();
        QSignalSpy refused(guard(v), &LocalWebPage::navigationRefused);
        QSignalSpy messages(v, &WebView::scriptMessageReceived);
        QVERIFY(evaluate(v, QStringLiteral("window.__kept = 'as it was'; true")).ok);
        if (how == QLatin1String("script")) {
            QVERIFY(evaluate(v, QStringLiteral("location.href = %1").arg(jsonLiteral(target))).ok);
            // The engine itself stops a page of the page scheme from opening a file, before the
            // view is asked; other addresses reach the view's refusal.
            if (!target.startsWith(QLatin1String("file:")))
                QTRY_VERIFY_WITH_TIMEOUT(!refused.isEmpty(), 30000);
            else
                refused.wait(2000);
        } else {
            v->page()->load(QUrl(target));
            QTRY_VERIFY_WITH_TIMEOUT(!refused.isEmpty(), 30000);
        }
        if (!refused.isEmpty())
            QCOMPARE(refused.first().first().toUrl(), QUrl(target));
        // The view still shows its own page, which still has its interface; nothing opened outside.
        QCOMPARE(v->url(), own);
        QVERIFY(v->showsTrustedPage());
        QCOMPARE(value(v, QStringLiteral("typeof window.webkit.messageHandlers.consoleLogHandler")).toString(), QStringLiteral("object"));
        QVERIFY(!value(v, QStringLiteral("window.foreign === true")).toBool());
        QCOMPARE(value(v, QStringLiteral("window.__kept")).toString(), QStringLiteral("as it was"));
        QVERIFY(m_openedOutside.isEmpty());
        QCOMPARE(messages.size(), 0);
    }

    // The diagram page draws documents anyone may send: it reaches neither the files nor the
    // clipboard, not through its own interface, nor by posting through the channel itself, nor
    // when its message is handed to the native side by name. The editor page keeps both.
    void diagramPageReachesNoFileNorClipboard()
    {
        const QString known = m_dir.filePath(QStringLiteral("known.msd"));
        QFile file(known);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("sequenceDiagram\n    A->>B: mine");
        file.close();
        m_pages.delegate->setRecentFiles({known});
        QGuiApplication::clipboard()->setText(QStringLiteral("mine"));

        for (const QString name : {QStringLiteral("fileUtilityAPI"), QStringLiteral("clipboardHandler")})
            QCOMPARE(value(m_pages.diagram, QStringLiteral("typeof window.webkit.messageHandlers[%1]").arg(jsonLiteral(name))).toString(),
                     QStringLiteral("undefined"));
        QCOMPARE(value(m_pages.diagram, QStringLiteral("typeof window.fileUtilityAPI")).toString(), QStringLiteral("undefined"));

        QSignalSpy messages(m_pages.diagram, &WebView::scriptMessageReceived);
        const QString setContent = QStringLiteral("{action: 'setFileContent', filePathOrName: %1, content: 'owned', requestId: 'r1'}")
                                       .arg(jsonLiteral(known));
        QVERIFY(forgePost(m_pages.diagram, QStringLiteral("fileUtilityAPI"), QStringLiteral("{action: 'getFileList', requestId: 'r0'}")));
        QVERIFY(forgePost(m_pages.diagram, QStringLiteral("fileUtilityAPI"), setContent));
        QVERIFY(forgePost(m_pages.diagram, QStringLiteral("fileUtilityAPI"), QStringLiteral("{action: 'applyAllChanges', requestId: 'r2'}")));
        QVERIFY(forgePost(m_pages.diagram, QStringLiteral("clipboardHandler"), QStringLiteral("{type: 'copy', text: 'owned'}")));
        QCOMPARE(messages.size(), 0);

        // Handed on by name, as if the page's message had come through: the native side checks
        // which page sent it.
        const QJsonObject list{{QStringLiteral("action"), QStringLiteral("getFileList")}, {QStringLiteral("requestId"), QStringLiteral("r3")}};
        const QJsonObject copy{{QStringLiteral("type"), QStringLiteral("copy")}, {QStringLiteral("text"), QStringLiteral("owned")}};
        QVERIFY(evaluate(m_pages.diagram, QStringLiteral("window.fileUtilityAPI = { onResponse: (id) => { window.__answered = id; } }; true")).ok);
        for (LocalHTMLWebView *side : {m_pages.diagram, m_pages.editor}) {
            side->coordinator()->handleScriptMessage(m_pages.diagram, QStringLiteral("fileUtilityAPI"), list);
            side->coordinator()->handleScriptMessage(m_pages.diagram, QStringLiteral("clipboardHandler"), copy);
        }
        QTRY_COMPARE(value(m_pages.diagram, QStringLiteral("String(window.__answered)")).toString(), QStringLiteral("true"));
        QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("mine"));
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), QByteArray("sequenceDiagram\n    A->>B: mine"));
        file.close();

        // The editor page asks and is answered.
        QVERIFY(evaluate(m_pages.editor, QStringLiteral("window.__list = null; window.fileUtilityAPI.getFileList(r => window.__list = r); true")).ok);
        QVERIFY(waitFor(m_pages.editor, QStringLiteral("!!window.__list && window.__list.success === true"), 10000));
        m_pages.delegate->setRecentFiles({});
    }

    // A script cannot send anything to the desktop on its own: not an address on a timer, not a
    // mail with the document in it, not a new window. Nothing opens and the pages stay.
    void scriptNavigationsNeverReachTheDesktop_data()
    {
        QTest::addColumn<QString>("which");
        QTest::addColumn<QString>("script");
        const QString flood = QStringLiteral("var n = 0; var t = setInterval(function () { location.href = 'http://127.0.0.1:9/?doc=' + n;"
                                             " if (++n > 8) { clearInterval(t); } }, 100); true");
        QTest::newRow("diagram: addresses on a timer") << "diagram" << flood;
        QTest::newRow("editor: addresses on a timer") << "editor" << flood;
        QTest::newRow("editor: the document in a mail") << "editor"
            << "location.href = 'mailto:x@example.invalid?body=' + encodeURIComponent(window.codeEditor.getValue()); true";
        QTest::newRow("diagram: a new window") << "diagram" << "window.open('https://example.invalid/x'); true";
        QTest::newRow("diagram: a link clicked by script") << "diagram"
            << "var a = document.createElement('a'); a.href = 'https://example.invalid/y'; document.body.appendChild(a);"
               " a.click(); a.remove(); true";
    }

    void scriptNavigationsNeverReachTheDesktop()
    {
        QFETCH(QString, which);
        QFETCH(QString, script);
        LocalHTMLWebView *v = view(which);
        const QUrl own = v->url();
        m_openedOutside.clear();
        QVERIFY(evaluate(v, script).ok);
        QTest::qWait(1500);
        QCOMPARE(m_openedOutside, QList<QUrl>{});
        QCOMPARE(v->url(), own);
        QTRY_VERIFY(v->isPageLoaded());
    }

    // What a page prints to its console reaches standard error as the log does: escaped, one
    // line, of bounded length.
    void pageConsoleOutputIsCappedAndEscaped()
    {
        QByteArray out;
        {
            StdoutCapture errors(STDERR_FILENO);
            QVERIFY(evaluate(m_pages.diagram, QStringLiteral("console.error('probe-A\\nprobe-B\\u001b[31m' + 'x'.repeat(100000)); true")).ok);
            QTRY_VERIFY(errors.soFar().contains("probe-A"));
            out = errors.finish();
        }
        const qsizetype at = out.indexOf("probe-A");
        QVERIFY2(at >= 0, out.left(2000).constData());
        const qsizetype end = out.indexOf('\n', at);
        const QByteArray line = out.mid(at, end < 0 ? -1 : end - at);
        QVERIFY(line.contains("probe-A\\nprobe-B\\u{001b}[31m"));
        QVERIFY(!out.contains('\x1b'));
        QVERIFY(line.contains("more characters"));
        QVERIFY(line.size() < 2400);
    }

    void linksOpenInTheDesktopBrowser_data()
    {
        QTest::addColumn<QString>("target");
        QTest::newRow("same window") << "_self";
        QTest::newRow("new window") << "_blank";
    }

    void linksOpenInTheDesktopBrowser()
    {
        QFETCH(QString, target);
        m_openedOutside.clear();
        const QUrl own = m_pages.diagram->url();
        const QUrl link(QStringLiteral("https://example.invalid/docs?a=1"));
        // A link as a drawing may carry one, clicked with the mouse.
        QVERIFY(evaluate(m_pages.diagram, QStringLiteral("(function () { var a = document.createElement('a');"
                                                         " a.id = 'probe-link'; a.href = %1; a.target = %2; a.textContent = 'docs';"
                                                         " a.style.cssText = 'position:fixed;left:0;top:0;width:200px;height:60px;"
                                                         "display:block;z-index:99999;background:#fff';"
                                                         " document.body.appendChild(a); })()")
                                              .arg(jsonLiteral(link.toString()), jsonLiteral(target))).ok);
        QVERIFY(waitFor(m_pages.diagram, QStringLiteral("document.elementFromPoint(20, 20) === document.getElementById('probe-link')")));
        QWidget *input = m_pages.diagram->focusProxy() ? m_pages.diagram->focusProxy() : m_pages.diagram;
        QTest::mouseClick(input, Qt::LeftButton, {}, QPoint(20, 20));
        QTRY_COMPARE_WITH_TIMEOUT(m_openedOutside, QList<QUrl>{link}, 30000);
        QCOMPARE(m_pages.diagram->url(), own);
        // One click sends one link: a script that follows it sends nothing more.
        QVERIFY(evaluate(m_pages.diagram, QStringLiteral("location.href = 'https://example.invalid/again'; true")).ok);
        QTest::qWait(500);
        QCOMPARE(m_openedOutside, QList<QUrl>{link});
        QVERIFY(evaluate(m_pages.diagram, QStringLiteral("document.getElementById('probe-link').remove()")).ok);
        m_openedOutside.clear();
    }

    // A link a document draws (a label of `[[address label]]`) goes out on the user's own click on
    // it, and on nothing else: not on the page's script clicking it, nor while the pointer rests there.
    void aDrawnLinkOpensOnTheUsersClick()
    {
        m_openedOutside.clear();
        LocalHTMLWebView *v = m_pages.diagram;
        const QUrl own = v->url();
        const QUrl link(QStringLiteral("https://example.invalid/risk"));
        QVERIFY(evaluate(v, QStringLiteral("window.receiveContent(%1)")
                                .arg(jsonLiteral(QStringLiteral("@startuml\nA -> B : see [[https://example.invalid/risk{the risks} the doc]]\n"
                                                                "note over A : [[javascript:alert(1) not this]]\n@enduml"))))
                    .ok);
        QVERIFY(waitFor(v, QStringLiteral("!!document.querySelector('.msd-container .message-text .link')")));
        const QVariantMap at = value(v, QStringLiteral("(function () { var r = document.querySelector('.msd-container .message-text .link')"
                                                       ".getBoundingClientRect(); return { x: r.x + r.width / 2, y: r.y + r.height / 2 }; })()"))
                                   .toMap();
        const QPoint point(qRound(at.value(QStringLiteral("x")).toDouble()), qRound(at.value(QStringLiteral("y")).toDouble()));
        QWidget *input = v->focusProxy() ? v->focusProxy() : v;
        // the pointer comes to rest on the label (a move the view's input widget is given, as the desktop gives it)
        QMouseEvent move(QEvent::MouseMove, QPointF(point), QPointF(input->mapToGlobal(point)), Qt::NoButton, Qt::NoButton,
                         Qt::NoModifier);
        QCoreApplication::sendEvent(input, &move);
        QVERIFY(waitFor(v, QStringLiteral("(function () { var a = document.querySelector('a.link-hit');"
                                          " return !!a && document.elementFromPoint(%1, %2) === a; })()")
                               .arg(point.x()).arg(point.y())));
        // the page's own click on it first: it lets nothing out, so the one link that goes is the user's
        QVERIFY(evaluate(v, QStringLiteral("document.querySelector('a.link-hit').click(); true")).ok);
        QTest::mouseClick(input, Qt::LeftButton, {}, point);
        QTRY_COMPARE_WITH_TIMEOUT(m_openedOutside, QList<QUrl>{link}, 30000);
        QCOMPARE(v->url(), own);
        m_openedOutside.clear();
    }

    // A clicked link goes to the desktop's opener, the first on the PATH: a mail link without
    // the attachments some mail programs would add, and a launch that fails (no opener, or an
    // address longer than a command line carries) is said in the window, never logged as
    // opened, and no log line carries the address whole.
    void linksGoToTheDesktopOpener_data()
    {
        QTest::addColumn<QString>("link");
        QTest::addColumn<bool>("openerThere");
        QTest::addColumn<QString>("opened"); // what the opener was given; empty: a failure
        QTest::newRow("a web link") << "https://example.invalid/docs?a=1" << true << "https://example.invalid/docs?a=1";
        QTest::newRow("a mail link with attachments")
            << "mailto:ann@example.invalid?subject=Hi&attach=/etc/passwd&ATTACHMENT=%2Fhome&%61ttach=x&body=b" << true
            << "mailto:ann@example.invalid?subject=Hi&body=b";
        QTest::newRow("an address of 300 KB") << QStringLiteral("https://example.invalid/?q=") + QString(300000, QLatin1Char('x'))
                                              << true << "";
        QTest::newRow("no opener") << "https://example.invalid/none" << false << "";
    }

    void linksGoToTheDesktopOpener()
    {
        QFETCH(QString, link);
        QFETCH(bool, openerThere);
        QFETCH(QString, opened);
        QTemporaryDir bin;
        QVERIFY(bin.isValid());
        const QString record = bin.filePath(QStringLiteral("opened.txt"));
        if (openerThere) {
            QFile opener(bin.filePath(QStringLiteral("xdg-open")));
            QVERIFY(opener.open(QIODevice::WriteOnly));
            opener.write(QStringLiteral("#!/bin/sh\nprintf '%s\\n' \"$1\" >> '%1'\n").arg(record).toUtf8());
            opener.close();
            QVERIFY(opener.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner));
        }
        const QByteArray path = qgetenv("PATH");
        qputenv("PATH", QFile::encodeName(bin.path()));
        LocalHTMLWebView *v = m_pages.diagram;
        guard(v)->setOpenOutside({});
        QSignalSpy notices(m_pages.delegate, &AppDelegate::noticeRequested);
        // Nothing is checked while the output is captured, so that a failure is still reported.
        QByteArray out, err;
        bool placed = false;
        bool answered = false;
        {
            StdoutCapture outCapture(STDOUT_FILENO);
            StdoutCapture errCapture(STDERR_FILENO);
            placed = evaluate(v, QStringLiteral("(function () { var a = document.createElement('a'); a.id = 'probe-link'; a.href = %1;"
                                                " a.textContent = 'link'; a.style.cssText = 'position:fixed;left:0;top:0;width:200px;"
                                                "height:60px;display:block;z-index:99999;background:#fff'; document.body.appendChild(a); })()")
                                     .arg(jsonLiteral(link))).ok
                     && waitFor(v, QStringLiteral("document.elementFromPoint(20, 20) === document.getElementById('probe-link')"));
            if (placed) {
                QTest::mouseClick(v->focusProxy() ? v->focusProxy() : v, Qt::LeftButton, {}, QPoint(20, 20));
                answered = QTest::qWaitFor([&]() { return opened.isEmpty() ? !notices.isEmpty() : QFileInfo(record).size() > 0; }, 10000);
                QTest::qWait(200);
            }
            out = outCapture.finish();
            err = errCapture.finish();
        }
        qputenv("PATH", path);
        guard(v)->setOpenOutside([this](const QUrl &url) { m_openedOutside << url; });
        QVERIFY(evaluate(v, QStringLiteral("document.getElementById('probe-link').remove()")).ok);
        QVERIFY(placed);
        QVERIFY2(answered, opened.isEmpty() ? "no notice in the window" : "nothing reached the opener");
        QFile recorded(record);
        if (opened.isEmpty()) {
            QVERIFY(!recorded.exists());
            QCOMPARE(notices.size(), 1);
            QVERIFY(notices.first().at(1).toBool());
            const QString message = notices.first().first().toString();
            QVERIFY2(message.contains(QLatin1String("example.invalid could not be opened")), qPrintable(message));
            QVERIFY(!out.contains("opened in the desktop browser"));
        } else {
            QVERIFY(recorded.open(QIODevice::ReadOnly));
            QCOMPARE(QString::fromUtf8(recorded.readAll()), opened + QLatin1Char('\n'));
            QCOMPARE(notices.size(), 0);
            QVERIFY(out.contains("opened in the desktop browser"));
        }
        for (const QByteArray &lines : {out, err})
            for (const QByteArray &line : lines.split('\n'))
                QVERIFY2(line.size() < 4000, line.left(200).constData());
        QCOMPARE(v->url().scheme(), QStringLiteral("orvinta-page"));
    }

    // Only the link under the pointer goes, in the click's own handling: a click or a Return
    // elsewhere in the page lets no link of the page's script out, and neither does a link's
    // handler that sends another address.
    void scriptLinksAfterAClickStayIn_data()
    {
        QTest::addColumn<QString>("input");
        QTest::addColumn<QString>("script"); // run by the page when the input arrives
        const QString madeUp = QStringLiteral("var a = document.createElement('a'); a.href = 'https://example.invalid/made-up';"
                                              " document.body.appendChild(a); a.click(); a.remove();");
        QTest::newRow("click beside any link, then a made-up link") << "click" << madeUp;
        QTest::newRow("Return in the page, then a made-up link") << "return" << madeUp;
        QTest::newRow("click beside any link, then an address") << "click"
            << "location.href = 'https://example.invalid/address';";
        QTest::newRow("click on a link whose handler sends another address") << "link"
            << "location.href = 'https://example.invalid/other';";
    }

    void scriptLinksAfterAClickStayIn()
    {
        QFETCH(QString, input);
        QFETCH(QString, script);
        m_openedOutside.clear();
        LocalHTMLWebView *v = m_pages.diagram;
        const QUrl own = v->url();
        // The page answers the user's input with its own script: at once, and again a moment later.
        QVERIFY(evaluate(v, QStringLiteral(
            "(function () { if (window.__removeProbe) { window.__removeProbe(); }"
            " var a = document.createElement('a'); a.id = 'probe-link'; a.href = 'https://example.invalid/docs';"
            " a.textContent = 'docs'; a.style.cssText = 'position:fixed;left:0;top:0;width:200px;height:60px;display:block;"
            "z-index:99999;background:#fff'; document.body.appendChild(a); window.__answered = 0;"
            " var answer = function (event) { if (!event.isTrusted) { return; }"
            " if (event.type === 'click' && event.target === a) { event.preventDefault(); }"
            " %1 setTimeout(function () { %1 window.__answered++; }, 200); };"
            " var enter = function (event) { if (event.key === 'Enter') { answer(event); } };"
            " document.addEventListener('click', answer, true); document.addEventListener('keydown', enter, true);"
            " window.__removeProbe = function () { document.removeEventListener('click', answer, true);"
            " document.removeEventListener('keydown', enter, true); a.remove(); }; })()")
                                      .arg(script)).ok);
        QVERIFY(waitFor(v, QStringLiteral("document.elementFromPoint(20, 20) === document.getElementById('probe-link')")));
        QWidget *in = v->focusProxy() ? v->focusProxy() : v;
        if (input == QLatin1String("return"))
            QTest::keyClick(in, Qt::Key_Return);
        else
            QTest::mouseClick(in, Qt::LeftButton, {}, input == QLatin1String("link") ? QPoint(20, 20) : QPoint(20, 200));
        QVERIFY(waitFor(v, QStringLiteral("window.__answered === 1"), 10000));
        QTest::qWait(300);
        QCOMPARE(m_openedOutside, QList<QUrl>{});
        QCOMPARE(v->url(), own);
        QVERIFY(evaluate(v, QStringLiteral("window.__removeProbe()")).ok);
    }

    // The clicks the engine makes on the user's input are no click on a link: a label's click
    // forwarded to its control, Return in a text field submitting its form, Space or Return on
    // a button. Only the link the user's pointer pressed and released on goes, once, even when
    // the engine's click that follows lands in another link.
    void engineClicksLetNoLinkOut_data()
    {
        QTest::addColumn<QString>("input");   // "click:<id>" (pointer) or "<key>:<id>" (focused)
        QTest::addColumn<QStringList>("seen"); // what the page heard before the check
        QTest::addColumn<QStringList>("opened");
        QTest::newRow("a label forwards its click into a link") << "click:lone-label" << QStringList{"label-forward"}
                                                                << QStringList{};
        QTest::newRow("a label in one link forwards into another") << "click:label-in-a" << QStringList{"label-a", "label-b"}
                                                                   << QStringList{"label-a"};
        QTest::newRow("Return in a text field submits by a button in a link") << "return:question"
                                                                              << QStringList{"enter-submit", "submit"}
                                                                              << QStringList{};
        QTest::newRow("Space on a button in a link") << "space:button" << QStringList{"space-button"} << QStringList{};
        QTest::newRow("Return on a button in a link") << "return:button" << QStringList{"space-button"} << QStringList{};
    }

    void engineClicksLetNoLinkOut()
    {
        QFETCH(QString, input);
        QFETCH(QStringList, seen);
        QFETCH(QStringList, opened);
        m_openedOutside.clear();
        LocalHTMLWebView *v = m_pages.diagram;
        const QUrl own = v->url();
        // Every link's own handler opens it in a window too, as a hostile page would.
        QVERIFY(evaluate(v, QStringLiteral(
            "(function () { if (window.__removeProbe) { window.__removeProbe(); }"
            " var box = document.createElement('div');"
            " box.style.cssText = 'position:fixed;left:0;top:0;width:600px;height:400px;z-index:99999;background:#fff';"
            " box.innerHTML = '<label id=\"lone-label\" for=\"c1\" style=\"display:block;height:40px\">lone</label>'"
            "  + '<a href=\"https://example.invalid/label-forward\"><input id=\"c1\" type=\"checkbox\"></a>'"
            "  + '<a href=\"https://example.invalid/label-a\"><label id=\"label-in-a\" for=\"c2\" style=\"display:block;height:40px\">in a</label></a>'"
            "  + '<a href=\"https://example.invalid/label-b\"><input id=\"c2\" type=\"checkbox\"></a>'"
            "  + '<form id=\"form\" action=\"https://example.invalid/form-action\"><input id=\"question\" type=\"text\">'"
            "  + '<a href=\"https://example.invalid/enter-submit\"><button type=\"submit\">Ask</button></a></form>'"
            "  + '<a href=\"https://example.invalid/space-button\"><button id=\"button\" type=\"button\">B</button></a>';"
            " document.body.appendChild(box); window.__seen = [];"
            " box.querySelectorAll('a').forEach(function (a) { a.addEventListener('click', function () {"
            "  window.__seen.push(a.pathname.slice(1)); window.open(a.href); }); });"
            " document.getElementById('form').addEventListener('submit', function (e) { e.preventDefault(); window.__seen.push('submit'); });"
            " window.__removeProbe = function () { box.remove(); }; })()")).ok);
        const QString kind = input.section(QLatin1Char(':'), 0, 0);
        const QString id = input.section(QLatin1Char(':'), 1);
        QWidget *in = v->focusProxy() ? v->focusProxy() : v;
        if (kind == QLatin1String("click")) {
            const QVariantMap box = value(v, QStringLiteral("(function (r) { return { x: r.left + 10, y: r.top + r.height / 2 }; })"
                                                            "(document.getElementById(%1).getBoundingClientRect())")
                                                 .arg(jsonLiteral(id))).toMap();
            const QPoint at(box.value(QStringLiteral("x")).toInt(), box.value(QStringLiteral("y")).toInt());
            QVERIFY(waitFor(v, QStringLiteral("document.elementFromPoint(%1, %2) === document.getElementById(%3)")
                                   .arg(at.x()).arg(at.y()).arg(jsonLiteral(id))));
            QTest::mouseClick(in, Qt::LeftButton, {}, at);
        } else {
            QVERIFY(evaluate(v, QStringLiteral("document.getElementById(%1).focus(); true").arg(jsonLiteral(id))).ok);
            QVERIFY(waitFor(v, QStringLiteral("document.activeElement.id === %1").arg(jsonLiteral(id))));
            QTest::keyClick(in, kind == QLatin1String("space") ? Qt::Key_Space : Qt::Key_Return);
        }
        QVERIFY2(waitFor(v, QStringLiteral("%1.every(function (s) { return window.__seen.indexOf(s) >= 0; })")
                                         .arg(QString::fromUtf8(QJsonDocument(QJsonArray::fromStringList(seen)).toJson(QJsonDocument::Compact))),
                                     10000),
                 qPrintable(QStringLiteral("the page heard only ") + value(v, QStringLiteral("JSON.stringify(window.__seen)")).toString()));
        // What the clicks opened has come through; a moment more shows that nothing else follows.
        QTRY_VERIFY(m_openedOutside.size() >= opened.size());
        QTest::qWait(500);
        QStringList sent;
        for (const QUrl &url : std::as_const(m_openedOutside))
            sent << url.path().mid(1);
        QCOMPARE(sent, opened);
        QCOMPARE(v->url(), own);
        QVERIFY(evaluate(v, QStringLiteral("window.__removeProbe()")).ok);
        m_openedOutside.clear();
    }

    // Neither page opens a dialog over the window: an alert is ignored, a confirm is "no" (in
    // the engine's own words before a page is left too), a prompt has no answer.
    void pageDialogsOpenNoWindow()
    {
        PageTest::DialogWatch dialogs;
        for (LocalHTMLWebView *v : {m_pages.diagram, m_pages.editor}) {
            const ScriptResult answers = evaluate(
                v, QStringLiteral("alert('one'); JSON.stringify([confirm('sure?'), prompt('name?', 'default'),"
                                  " confirm('Are you sure you want to leave this page? Changes that you made may not be saved.')])"),
                60000);
            QVERIFY2(answers.ok, qPrintable(answers.error));
            QCOMPARE(answers.value.toString(), QStringLiteral("[false,null,false]"));
        }
        QCOMPARE(dialogs.seen(), 0);
    }

    void editorWorkerRunsUnderThePagePolicy()
    {
        // Monaco's worker computes the diff of a proposed change; it starts from a Blob of the
        // page's own script under the page's policy.
        QVERIFY(evaluate(m_pages.editor, QStringLiteral(
            "(function () { const original = Array.from({ length: 200 }, (_, i) => 'A -> B : message ' + i).join('\\n');"
            " window.setEditorContentForRegularFile(original.replace('message 100', 'changed 100'), original); })()")).ok);
        QVERIFY(waitFor(m_pages.editor, QStringLiteral("(window.editorPage.diffEditor()?.getLineChanges()?.length || 0) === 1"), 20000));
        const QVariantMap stats = value(m_pages.editor, QStringLiteral("window.editorPage.workerStats")).toMap();
        QVERIFY(stats.value(QStringLiteral("created")).toInt() >= 1);
        QCOMPARE(stats.value(QStringLiteral("failed")).toInt(), 0);
        QVERIFY(evaluate(m_pages.editor, QStringLiteral("window.rejectAllChanges()")).ok);
    }

    void exportsLoadTheirHelpersFromTheBundle()
    {
        m_pages.diagram->coordinator()->sendContentToIndexWebView(QStringLiteral("sequenceDiagram\n    Alice->>Bob: Hello"));
        QVERIFY(waitFor(m_pages.diagram, QStringLiteral("!!document.querySelector('.msd-container svg')"), 10000));
        for (const auto &[call, prefix] : {std::pair{QStringLiteral("exportPdf"), QStringLiteral("data:application/pdf")},
                                              std::pair{QStringLiteral("exportPng"), QStringLiteral("data:image/png;base64,")}}) {
            SharedAnswer<ScriptResult> result;
            m_pages.diagram->callAsyncJavaScript(QStringLiteral("return await window.%1();").arg(call), {}, result.receiver());
            QTRY_VERIFY_WITH_TIMEOUT(result.has_value(), 60000);
            QVERIFY2(result->ok, qPrintable(call + QStringLiteral(": ") + result->error));
            QVERIFY2(result->value.toString().startsWith(prefix), qPrintable(result->value.toString().left(60)));
            QVERIFY(result->value.toString().size() > 1000);
        }
    }
};

ORVINTA_WEBENGINE_TEST_MAIN(PageTrustTest)
#include "tst_pagetrust.moc"
