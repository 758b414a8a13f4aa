// Drives the page views with real QtWebEngine pages: handler registration per page kind, the
// start-up scripts, the after-load steps and every script message the bridge answers.

#include "PageTestSupport.h"
#include "UntitledAnswer.h"
#include "app/AppDelegate.h"
#include "platform/NotificationCenter.h"
#include "platform/Preferences.h"
#include "platform/WebEngineSetup.h"
#include "webbridge/LocalHTMLWebView.h"

#include <QApplication>
#include <QClipboard>
#include <QJsonArray>
#include <QScopeGuard>
#include <QTemporaryDir>

using namespace PageTest;

class PageBridgeTest : public QObject
{
    Q_OBJECT

    AppPages m_pages;

    // One notification as the observers received it: its name, the object sent with it and its
    // user-info map, kept in arrival order so a test can check them by position.
    struct Posted
    {
        QString name;
        QVariant object;
        QVariantMap userInfo;
    };
    // Filled by the observers set up in initTestCase; a test clears it before posting, so its
    // indices start at 0.
    QList<Posted> m_notifications;

    // Reads the page's window.__calls array, keeps the entries whose name matches, and returns
    // their args in recorded order; each result is itself an argument list, so callers take
    // .toList().first() for the first argument. The array grows over the whole run, so tests
    // compare against a count taken earlier or take the last entry. A page without the array gives
    // an empty list.
    QVariantList calls(WebView *view, const QString &name)
    {
        QVariantList out;
        for (const QVariant &call : value(view, QStringLiteral("window.__calls")).toList())
            if (call.toMap().value(QStringLiteral("name")).toString() == name)
                out << call.toMap().value(QStringLiteral("args"));
        return out;
    }

    // The body is spliced in as JavaScript source, not as data: callers pass a literal such as "{
    // zoomLevel: 150 }" or "'My diagram'", and plain text must go through jsonLiteral first. A
    // failed evaluation records a failure and returns from this helper only.
    void post(WebView *view, const QString &name, const QString &bodyLiteral)
    {
        QVERIFY(evaluate(view, QStringLiteral("window.post('%1', %2)").arg(name, bodyLiteral)).ok);
    }

private slots:
    // The order matters: the resource folder and the stored zoom must be in place before the pages
    // open, and the observers must exist before any test posts.
    void initTestCase()
    {
        // Points resource lookup at the fixture pages; the pages open only after this.
        qputenv("ORVINTA_RESOURCE_DIR", QByteArray(ORVINTA_FIXTURES) + "");
        // The value is in tenths of a percent, so the diagram page's start-up script should set
        // 125.0, which startupScriptsOnDiagramPageOnly checks.
        Preferences::standard().setValue(LocalHTMLWebView::defaultZoomLevelKey, 12.5);
        m_pages.open(false);
        // Each lambda tags what it records with its own notification name, since the observer
        // callback receives only the object and user info.
        NotificationCenter::defaultCenter().observe(QStringLiteral("MSDTitleDidChange"), this,
            [this](const QVariant &o, const QVariantMap &u) { m_notifications << Posted{QStringLiteral("MSDTitleDidChange"), o, u}; });
        NotificationCenter::defaultCenter().observe(QStringLiteral("ZoomLevelDidChange"), this,
            [this](const QVariant &o, const QVariantMap &u) { m_notifications << Posted{QStringLiteral("ZoomLevelDidChange"), o, u}; });
        NotificationCenter::defaultCenter().observe(QStringLiteral("MSDDocumentContentShouldUpdate"), this,
            [this](const QVariant &o, const QVariantMap &u) { m_notifications << Posted{QStringLiteral("MSDDocumentContentShouldUpdate"), o, u}; });

        // The diagram view only needs a valid URL here; the flag wait below covers both pages.
        QVERIFY(waitForLoad(m_pages.editor));
        QTRY_VERIFY(m_pages.diagram->url().isValid());
        // The after-load steps finish 0.5 s after the load.
        QTRY_VERIFY_WITH_TIMEOUT(value(m_pages.editor, QStringLiteral("window._consoleLogOverridden === true")).toBool(), 30000);
        QTRY_VERIFY_WITH_TIMEOUT(value(m_pages.diagram, QStringLiteral("window._consoleLogOverridden === true")).toBool(), 30000);
    }

    void cleanupTestCase()
    {
        m_pages.close();
    }

    // Compares the static per-kind lists with what each live page actually exposes.
    void handlerNamesPerPageKind()
    {
        using Kind = LocalHTMLWebView::PageKind;
        // Each page has the names its own code posts: the diagram page reaches neither the
        // file interface nor the clipboard, the chat page neither.
        QCOMPARE(LocalHTMLWebView::handlerNamesFor(Kind::Editor).size(), 10);
        // Compared as an ordered list: the diagram page gets exactly these three names in this
        // order.
        QCOMPARE(LocalHTMLWebView::handlerNamesFor(Kind::Diagram),
                 QStringList({QStringLiteral("lineHighlightHandler"), QStringLiteral("zoomLevelHandler"),
                              QStringLiteral("consoleLogHandler")}));
        // The file interface and the clipboard are editor-only; neither the chat kind nor the
        // other kind gets them.
        for (const QString name : {QStringLiteral("fileUtilityAPI"), QStringLiteral("clipboardHandler")}) {
            QVERIFY(LocalHTMLWebView::handlerNamesFor(Kind::Editor).contains(name));
            QVERIFY(!LocalHTMLWebView::handlerNamesFor(Kind::Chat).contains(name));
            QVERIFY(!LocalHTMLWebView::handlerNamesFor(Kind::Other).contains(name));
        }
        // The chat kind is chosen from the folder "WebContent/chat" even though the page name is
        // "index".
        QCOMPARE(LocalHTMLWebView::kindFor(QStringLiteral("index"), QStringLiteral("WebContent/chat")), Kind::Chat);

        // The pages see exactly the registered names, and nothing else.
        const QStringList editorNames = value(m_pages.editor, QStringLiteral("Object.keys(window.webkit.messageHandlers)")).toStringList();
        QCOMPARE(editorNames, LocalHTMLWebView::handlerNamesFor(Kind::Editor));
        const QStringList diagramNames = value(m_pages.diagram, QStringLiteral("Object.keys(window.webkit.messageHandlers)")).toStringList();
        QCOMPARE(diagramNames, LocalHTMLWebView::handlerNamesFor(Kind::Diagram));
        QVERIFY(!diagramNames.contains(QStringLiteral("requestFileList")));
        QVERIFY(!editorNames.contains(QStringLiteral("zoomLevelHandler")));
    }

    void startupScriptsOnDiagramPageOnly()
    {
        // 12.5 stored in initTestCase, times ten, gives 125.0.
        QCOMPARE(value(m_pages.diagram, QStringLiteral("window.defaultZoomLevel")).toDouble(), 125.0);
        QCOMPARE(value(m_pages.diagram, QStringLiteral("window.__startup.showNumberedSignals")).toBool(), true);
        QCOMPARE(value(m_pages.diagram, QStringLiteral("window.__startup.numberedSignalsStyle")).toString(), QStringLiteral("periods"));
        // The start-up scripts go to the diagram page only, so the editor never defines the zoom
        // variable.
        QVERIFY(value(m_pages.editor, QStringLiteral("typeof window.defaultZoomLevel")).toString() == QLatin1String("undefined"));

        // With the key removed the script falls back to 100.0 percent.
        Preferences::standard().remove(LocalHTMLWebView::defaultZoomLevelKey);
        QVERIFY(LocalHTMLWebView::defaultZoomScript().contains(QStringLiteral("window.defaultZoomLevel = 100.0;")));
        // A stored text that names no style goes in as the style the settings window shows.
        Preferences::standard().setValue(LocalHTMLWebView::numberedSignalsStyleKey, QStringLiteral("x\"); alert(1); (\""));
        QVERIFY(!LocalHTMLWebView::numberedSignalsStartScript().contains(QStringLiteral("alert")));
        QVERIFY(LocalHTMLWebView::numberedSignalsStartScript().contains(QStringLiteral("window.numberedSignalsStyle = \"periods\";")));
        // A style the window knows, such as "dashes", passes through unchanged.
        Preferences::standard().setValue(LocalHTMLWebView::numberedSignalsStyleKey, QStringLiteral("dashes"));
        QVERIFY(LocalHTMLWebView::numberedSignalsStartScript().contains(QStringLiteral("window.numberedSignalsStyle = \"dashes\";")));
        // Removes the key so later readers see the default style again.
        Preferences::standard().remove(LocalHTMLWebView::numberedSignalsStyleKey);
    }

    // The start zoom is stored in tenths of a percent; one written by hand starts within the
    // bounds the zoom controls keep (50 to 300 %), and a value the settings window does not read
    // as a number starts at 100 %.
    void startZoomIsHeldToTheZoomBounds_data()
    {
        // The stored preference value and the percent text expected in the generated script.
        QTest::addColumn<QVariant>("stored");
        QTest::addColumn<QString>("percent");
        QTest::newRow("absent") << QVariant() << QStringLiteral("100.0");
        // Tenths times ten: 12.5 becomes 125.0.
        QTest::newRow("12.5") << QVariant(12.5) << QStringLiteral("125.0");
        // 5.0 times ten is exactly the lower bound, 50.
        QTest::newRow("lowest") << QVariant(5.0) << QStringLiteral("50.0");
        // An integer is read as a number too: 30 becomes 300, the upper bound.
        QTest::newRow("highest") << QVariant(30) << QStringLiteral("300.0");
        // 0.1 gives 1 percent, raised to 50.
        QTest::newRow("too small") << QVariant(0.1) << QStringLiteral("50.0");
        QTest::newRow("zero") << QVariant(0) << QStringLiteral("50.0");
        QTest::newRow("negative") << QVariant(-4.0) << QStringLiteral("50.0");
        // 100 gives 1000 percent, cut down to 300.
        QTest::newRow("too large") << QVariant(100) << QStringLiteral("300.0");
        // A string is not read as a number whatever it holds, so "1e309", which would overflow a
        // double, and "20" both give 100.
        QTest::newRow("text of a huge number") << QVariant(QStringLiteral("1e309")) << QStringLiteral("100.0");
        QTest::newRow("text of a number") << QVariant(QStringLiteral("20")) << QStringLiteral("100.0");
        // A boolean is not read as a number either.
        QTest::newRow("a switch") << QVariant(true) << QStringLiteral("100.0");
    }
    void startZoomIsHeldToTheZoomBounds()
    {
        QFETCH(QVariant, stored);
        QFETCH(QString, percent);
        // Restores the 12.5 every other test expects, even when a check below fails and leaves the
        // function early.
        const auto restore = qScopeGuard([] { Preferences::standard().setValue(LocalHTMLWebView::defaultZoomLevelKey, 12.5); });
        // The invalid QVariant stands for the "absent" row: the key is removed instead of stored.
        if (stored.isValid())
            Preferences::standard().setValue(LocalHTMLWebView::defaultZoomLevelKey, stored);
        else
            Preferences::standard().remove(LocalHTMLWebView::defaultZoomLevelKey);
        const QString script = LocalHTMLWebView::defaultZoomScript();
        // The assignment and the log line must carry the same percent text; on failure the whole
        // script is printed.
        QVERIFY2(script.contains(QStringLiteral("window.defaultZoomLevel = ") + percent + QLatin1Char(';')), qPrintable(script));
        QVERIFY2(script.contains(QStringLiteral("Default zoom level set to: ") + percent + QLatin1Char('%')), qPrintable(script));
    }

    void afterLoadStepsInstallInterfacesAndTheme()
    {
        // The file interface goes into the editor page only; neither page uses the message wrappers.
        QCOMPARE(value(m_pages.editor, QStringLiteral("typeof window.fileUtilityAPI.getFileList")).toString(), QStringLiteral("function"));
        QCOMPARE(value(m_pages.diagram, QStringLiteral("typeof window.fileUtilityAPI")).toString(), QStringLiteral("undefined"));
        // The casts give the initializer list one element type.
        for (WebView *view : {static_cast<WebView *>(m_pages.editor), static_cast<WebView *>(m_pages.diagram)}) {
            QCOMPARE(value(view, QStringLiteral("typeof window.webViewAPI")).toString(), QStringLiteral("undefined"));
            // Exactly one theme push per page; either value is accepted because it follows the
            // system appearance at run time.
            const QVariantList theme = calls(view, QStringLiteral("setMacOSTheme"));
            QCOMPARE(theme.size(), 1);
            QVERIFY(QStringList({QStringLiteral("dark"), QStringLiteral("light")}).contains(theme.first().toList().first().toString()));
        }
        // The diagram page got the numbered-message push after loading.
        QCOMPARE(calls(m_pages.diagram, QStringLiteral("setShowNumberedSignals")).size(), 1);
        QCOMPARE(calls(m_pages.diagram, QStringLiteral("setNumberedSignalsStyle")).first().toList().first().toString(),
                 QStringLiteral("periods"));
        // Delegate and bindings know both views.
        QCOMPARE(m_pages.delegate->sidebarWebView(), m_pages.editor);
        QCOMPARE(m_pages.delegate->indexWebView(), m_pages.diagram);
        QCOMPARE(m_pages.index.data(), m_pages.diagram);
    }

    void contentHandlerRelaysTextUnchanged()
    {
        // Quotes, backslashes, a closing script tag and a non-ASCII character: the text must
        // arrive in the diagram page identical to what was sent.
        const QString text = QStringLiteral("sequenceDiagram\n  A->>B: \"quotes\" and \\backslash\\ </script>\n  B-->>A: ok ✅");
        post(m_pages.editor, QStringLiteral("contentHandler"), jsonLiteral(text));
        // Delivery is asynchronous, so wait first, then read the last call, since earlier tests
        // may have pushed content too.
        QTRY_VERIFY(!calls(m_pages.diagram, QStringLiteral("receiveContent")).isEmpty());
        QCOMPARE(calls(m_pages.diagram, QStringLiteral("receiveContent")).last().toList().first().toString(), text);

        // A body that is not text is dropped.
        const int before = calls(m_pages.diagram, QStringLiteral("receiveContent")).size();
        post(m_pages.editor, QStringLiteral("contentHandler"), QStringLiteral("{ text: 'x' }"));
        QTest::qWait(200);
        QCOMPARE(calls(m_pages.diagram, QStringLiteral("receiveContent")).size(), before);
    }

    void lineHighlightOnlyForWholeIndexes()
    {
        // As the editor page does when it loads: it asks for its document first. Until it holds
        // one, whatever the app puts into it waits for that text.
        post(m_pages.editor, QStringLiteral("getCurrentFileHandler"), QStringLiteral("{}"));
        post(m_pages.diagram, QStringLiteral("lineHighlightHandler"), QStringLiteral("{ type: 'highlightLine', lineIndex: 4 }"));
        // Exactly one call, carrying 4 unchanged.
        QTRY_COMPARE(calls(m_pages.editor, QStringLiteral("highlightLineInEditor")).size(), 1);
        QCOMPARE(calls(m_pages.editor, QStringLiteral("highlightLineInEditor")).first().toList().first().toInt(), 4);
        // A fractional index and a message of another type are both ignored: after the wait the
        // count is still one.
        post(m_pages.diagram, QStringLiteral("lineHighlightHandler"), QStringLiteral("{ type: 'highlightLine', lineIndex: 1.5 }"));
        post(m_pages.diagram, QStringLiteral("lineHighlightHandler"), QStringLiteral("{ type: 'other', lineIndex: 2 }"));
        QTest::qWait(300);
        QCOMPARE(calls(m_pages.editor, QStringLiteral("highlightLineInEditor")).size(), 1);
    }

    // The message type is "cut", not "copy"; the text still reaches the system clipboard.
    void clipboardTakesTextOfAnyType()
    {
        post(m_pages.editor, QStringLiteral("clipboardHandler"), QStringLiteral("{ type: 'cut', text: 'Alice->Bob' }"));
        // Waits, because the clipboard is written only when the posted message is handled.
        QTRY_COMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("Alice->Bob"));
    }

    void titleAndZoomNotifications()
    {
        m_notifications.clear();
        // Four posts give three notifications: a text title, a number title that is sent with a
        // null title, zoom 150, and a zoom of 'big' that is dropped; the indices below assume
        // arrival in posting order.
        post(m_pages.editor, QStringLiteral("titleHandler"), QStringLiteral("'My diagram'"));
        post(m_pages.editor, QStringLiteral("titleHandler"), QStringLiteral("42"));
        post(m_pages.diagram, QStringLiteral("zoomLevelHandler"), QStringLiteral("{ zoomLevel: 150 }"));
        post(m_pages.diagram, QStringLiteral("zoomLevelHandler"), QStringLiteral("{ zoomLevel: 'big' }"));
        QTRY_COMPARE(m_notifications.size(), 3);
        QCOMPARE(m_notifications[0].userInfo.value(QStringLiteral("title")).toString(), QStringLiteral("My diagram"));
        // The key is present but null, not missing.
        QVERIFY(m_notifications[1].userInfo.contains(QStringLiteral("title")));
        QVERIFY(m_notifications[1].userInfo.value(QStringLiteral("title")).isNull());
        QCOMPARE(m_notifications[2].name, QStringLiteral("ZoomLevelDidChange"));
        QCOMPARE(m_notifications[2].userInfo.value(QStringLiteral("zoomLevel")).toDouble(), 150.0);
    }

    void modifiedMarkFollowsThePage()
    {
        // Only the path is used; no file is created at it.
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("a.msd"));
        // The page's modified flags apply to whichever file is current.
        m_pages.delegate->setCurrentFilePath(path);
        m_notifications.clear();

        // true marks the path modified and sends exactly one MSDDocumentContentShouldUpdate.
        post(m_pages.editor, QStringLiteral("fileContentChangedHandler"), QStringLiteral("{ isModified: true }"));
        QTRY_VERIFY(m_pages.delegate->modifiedFiles().contains(path));
        QCOMPARE(m_notifications.size(), 1);
        QCOMPARE(m_notifications[0].name, QStringLiteral("MSDDocumentContentShouldUpdate"));

        // false clears the mark and sends no further notification, so the count stays at one.
        post(m_pages.editor, QStringLiteral("fileContentChangedHandler"), QStringLiteral("{ isModified: false }"));
        QTRY_VERIFY(!m_pages.delegate->modifiedFiles().contains(path));
        QCOMPARE(m_notifications.size(), 1);

        // An unreadable flag counts as modified.
        post(m_pages.editor, QStringLiteral("fileContentChangedHandler"), QStringLiteral("'yes'"));
        QTRY_VERIFY(m_pages.delegate->modifiedFiles().contains(path));
        // Leaves no modified file and no current file, which the next test's first check needs.
        m_pages.delegate->markFileUnmodified(path);
        m_pages.delegate->setCurrentFilePath(std::nullopt);
    }

    void contentChangeMarksCurrentFile()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("b.msd"));
        // Without a current file nothing is recorded.
        post(m_pages.editor, QStringLiteral("contentChangeHandler"), QStringLiteral("{ content: 'x' }"));
        QTest::qWait(200);
        QVERIFY(m_pages.delegate->modifiedFiles().isEmpty());

        m_pages.delegate->setCurrentFilePath(path);
        post(m_pages.editor, QStringLiteral("contentChangeHandler"), QStringLiteral("{ content: 'sequenceDiagram' }"));
        // Either outcome is accepted: the change may still sit in a pending recovery save or may
        // already have marked the file.
        QTRY_VERIFY(m_pages.delegate->hasPendingRecoverySave() || m_pages.delegate->modifiedFiles().contains(path));
        // Dropping the current file also drops any pending recovery save.
        m_pages.delegate->setCurrentFilePath(std::nullopt);
        QVERIFY(!m_pages.delegate->hasPendingRecoverySave());
    }

    void currentFileAnswerWithoutFile()
    {
        m_pages.delegate->setCurrentFilePath(std::nullopt);
        post(m_pages.editor, QStringLiteral("getCurrentFileHandler"), QStringLiteral("{}"));
        QTRY_VERIFY(!calls(m_pages.editor, QStringLiteral("handleGetCurrentFileResponse")).isEmpty());
        // The last answer is the one for this request; an earlier test also asked for the current
        // file.
        const QVariantMap answer = calls(m_pages.editor, QStringLiteral("handleGetCurrentFileResponse")).last().toList().first().toMap();
        // Without a file, path and content are null, hasChanges is false, and originalContent is
        // left out entirely.
        QVERIFY(answer.value(QStringLiteral("filePath")).isNull());
        QVERIFY(answer.value(QStringLiteral("content")).isNull());
        QCOMPARE(answer.value(QStringLiteral("hasChanges")).toBool(), false);
        QVERIFY(!answer.contains(QStringLiteral("originalContent")));
    }

    void unregisteredNamesAreNotDelivered()
    {
        // The editor page has no chat names: the page cannot even reach them.
        QCOMPARE(value(m_pages.editor, QStringLiteral("typeof window.webkit.messageHandlers.aiCodeHandler")).toString(),
                 QStringLiteral("undefined"));
        // Posting straight through the transport with a name the page lacks does nothing.
        const int before = calls(m_pages.editor, QStringLiteral("setEditorContentForRegularFile")).size();
        // The diagram page's list has no contentHandler, so this call has nothing to post through;
        // its result is ignored and only the editor's content count is checked.
        m_pages.diagram->evaluateJavaScript(QStringLiteral("window.webkit.messageHandlers.contentHandler.postMessage('a')"));
        QTest::qWait(200);
        QCOMPARE(calls(m_pages.editor, QStringLiteral("setEditorContentForRegularFile")).size(), before);
    }

    void injectedInterfacesPostTheExpectedMessages()
    {
        // A file the page makes over the untitled document's text asks first; the user keeps the
        // text shown, and the page is answered.
        UntitledAnswer keepShown(UntitledTextPrompt::Answer::cancel);
        // Each signal carries the handler name at index 0 and the body as a QJsonValue at index 1.
        QSignalSpy spy(m_pages.editor, &WebView::scriptMessageReceived);
        // Seven interface calls and one console.error give eight messages.
        QVERIFY(evaluate(m_pages.editor, QStringLiteral(
            "window.__replies = [];"
            "const cb = r => window.__replies.push(r);"
            "window.fileUtilityAPI.getFileList(cb); window.fileUtilityAPI.getFileList(cb);"
            "window.fileUtilityAPI.selectFileAndShowCodeEditor('a.msd', cb);"
            "window.fileUtilityAPI.createNewFile(cb); window.fileUtilityAPI.createNewFile('', cb);"
            "window.fileUtilityAPI.createNewFile('x', cb); window.fileUtilityAPI.saveFileAs(undefined, cb);"
            "console.error('boom', { a: 1 });")).ok);
        QTRY_COMPARE(spy.size(), 8);
        auto body = [&](int i) { return spy.at(i).at(1).value<QJsonValue>().toObject(); };
        // Request ids count up per call on this page: the two list requests get req_1 and req_2,
        // the file selection req_3.
        QCOMPARE(body(0).value(QStringLiteral("requestId")).toString(), QStringLiteral("req_1"));
        QCOMPARE(body(1).value(QStringLiteral("requestId")).toString(), QStringLiteral("req_2"));
        QCOMPARE(body(2).value(QStringLiteral("requestId")).toString(), QStringLiteral("req_3"));
        // QJsonObject keeps its keys sorted, so this checks that the body holds exactly these
        // three keys.
        QCOMPARE(body(2).keys(), QStringList({QStringLiteral("action"), QStringLiteral("filePathOrName"), QStringLiteral("requestId")}));
        // A missing or empty name leaves fileName out; only 'x' is sent.
        QVERIFY(!body(3).contains(QStringLiteral("fileName")));
        QVERIFY(!body(4).contains(QStringLiteral("fileName")));
        QCOMPARE(body(5).value(QStringLiteral("fileName")).toString(), QStringLiteral("x"));
        // With no format given, saveFileAs asks for "msd".
        QCOMPARE(body(6).value(QStringLiteral("format")).toString(), QStringLiteral("msd"));
        QCOMPARE(spy.at(7).at(0).toString(), QStringLiteral("consoleLogHandler"));
        // console.error is sent with an ERROR: prefix, its arguments joined by spaces and an
        // object printed as JSON indented by two spaces.
        QCOMPARE(spy.at(7).at(1).value<QJsonValue>().toString(), QStringLiteral("ERROR: boom {\n  \"a\": 1\n}"));
        // Every request is answered, and each callback runs once.
        QTRY_COMPARE(value(m_pages.editor, QStringLiteral("window.__replies.length")).toInt(), 7);
        // A second answer for req_1 and an answer for an unknown id both leave the count at 7:
        // each callback runs once and is then forgotten.
        QVERIFY(evaluate(m_pages.editor, QStringLiteral("window.fileUtilityAPI.onResponse('req_1', {}); window.fileUtilityAPI.onResponse('nope', {})")).ok);
        QCOMPARE(value(m_pages.editor, QStringLiteral("window.__replies.length")).toInt(), 7);
    }

    void consoleCategoryFollowsThePageName()
    {
        using C = LocalHTMLWebView::Coordinator;
        // An empty URL gives "unknown"; otherwise the file name decides, except that the chat
        // folder and the app scheme both give "chatbot" even for index.html.
        QCOMPARE(C::consoleCategoryFor(QUrl()), QStringLiteral("unknown"));
        QCOMPARE(C::consoleCategoryFor(QUrl(QStringLiteral("file:///x/WebContent/sidebar.html"))), QStringLiteral("sidebar"));
        QCOMPARE(C::consoleCategoryFor(QUrl(QStringLiteral("file:///x/WebContent/index.html"))), QStringLiteral("index"));
        QCOMPARE(C::consoleCategoryFor(QUrl(QStringLiteral("file:///x/WebContent/chat/index.html"))), QStringLiteral("chatbot"));
        QCOMPARE(C::consoleCategoryFor(QUrl(QStringLiteral("app://index.html"))), QStringLiteral("chatbot"));
        QCOMPARE(C::consoleCategoryFor(QUrl(QStringLiteral("file:///x/guide.html"))), QStringLiteral("guide"));
        // The pages as the views serve them.
        QCOMPARE(C::consoleCategoryFor(m_pages.editor->url()), QStringLiteral("sidebar"));
        QCOMPARE(C::consoleCategoryFor(m_pages.diagram->url()), QStringLiteral("index"));
    }

    void evaluationReportsErrorsAndAsyncResults()
    {
        // A thrown error comes back with ok false and an error text naming the missing function.
        const ScriptResult bad = evaluate(m_pages.editor, QStringLiteral("undefinedFunction()"));
        QVERIFY(!bad.ok);
        QVERIFY(bad.error.contains(QStringLiteral("undefinedFunction")));
        QCOMPARE(evaluate(m_pages.editor, QStringLiteral("1 + 2")).value.toInt(), 3);

        SharedAnswer<ScriptResult> async;
        // The body runs as an async function with x bound to 21; after a 50 ms timer it resolves
        // to 21 * 2 = 42.
        m_pages.editor->callAsyncJavaScript(QStringLiteral("return await new Promise(r => setTimeout(() => r(x * 2), 50));"),
                                      {{QStringLiteral("x"), 21}}, async.receiver());
        QTRY_VERIFY(async.has_value());
        QVERIFY(async->ok);
        QCOMPARE(async->value.toInt(), 42);

        // Cleared so that the wait below sees only the second answer.
        async.reset();
        m_pages.editor->callAsyncJavaScript(QStringLiteral("throw new Error('nope');"), {}, async.receiver());
        QTRY_VERIFY(async.has_value());
        QVERIFY(!async->ok);
        // Only the Error's message comes back, not its type name.
        QCOMPARE(async->error, QStringLiteral("nope"));
    }

    void missingPageShowsNotFound()
    {
        QPointer<WebView> a, b;
        // No missing.html exists under WebContent, so the view shows a notice instead; b is bound
        // twice.
        LocalHTMLWebView view(m_pages.delegate->pageBridge(), QStringLiteral("missing"), QStringLiteral("WebContent"), WebViewBinding::to(&a),
                              WebViewBinding::to(&b), WebViewBinding::to(&b));
        QVERIFY(waitForLoad(&view));
        QVERIFY(value(&view, QStringLiteral("document.body.innerText")).toString().contains(QStringLiteral("missing.html not found")));
        // The notice is not the view's page: it gets no native interface.
        QCOMPARE(value(&view, QStringLiteral("typeof window.webkit")).toString(), QStringLiteral("undefined"));
    }

    void pagesWithoutAPolicyStillReadNoFile()
    {
        // These pages carry no Content-Security-Policy: the scheme they are served under alone
        // keeps every file of the machine out of reach.
        for (WebView *view : {static_cast<WebView *>(m_pages.editor), static_cast<WebView *>(m_pages.diagram)}) {
            QCOMPARE(view->url().scheme(), QStringLiteral("orvinta-page"));
            // A refused read sets 'refused' and a successful one sets 'read' followed by the
            // length; the trailing 0 makes the evaluation return a plain number instead of the
            // promise.
            QVERIFY(evaluate(view, QStringLiteral(
                "window.__read = null; fetch('file:///etc/passwd').then(r => r.text())"
                ".then(t => { window.__read = 'read ' + t.length; }, () => { window.__read = 'refused'; }); 0")).ok);
            QTRY_COMPARE(value(view, QStringLiteral("window.__read")).toString(), QStringLiteral("refused"));
            // A synchronous request for the same file has to throw, which evaluate reports as not
            // ok.
            const ScriptResult xhr = evaluate(view, QStringLiteral(
                "var x = new XMLHttpRequest(); x.open('GET', 'file:///etc/passwd', false); x.send(); x.responseText"));
            QVERIFY(!xhr.ok);
        }
    }
};

ORVINTA_WEBENGINE_TEST_MAIN(PageBridgeTest)
#include "tst_pagebridge.moc"
