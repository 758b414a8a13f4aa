// Keys typed on the X server's keyboard around a page that is loaded again, a Reject and a step
// that waits for the editor page go where they were typed, in order, and the text the
// application keeps is the text the editor shows.
#include "TypingWindowSuite.h"
#include "AnswerQuestion.h"
#include "HeldPage.h"
#include "XTypist.h"
#include "app/AssistantServicesProvider.h"
#include "app/QuitGuard.h"
#include "assistant/RemoteWebView.h"
#include "documents/PendingProposalStore.h"
#include "documents/RecoveryFileManager.h"
#include "documents/SavePanelHelper.h"
#include "mainwindow/ToastView.h"
#include "settings/AppLayoutManager.h"
#include "sidebar/FileListModel.h"
#include "sidebar/FileListView.h"
#include "sidebar/FileTreeView.h"
#include "webbridge/EditorKeyLedger.h"
#include "webbridge/LocalWebPage.h"

#include <QClipboard>
#include <QDialog>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QJsonObject>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QPointer>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTimer>
#include <QWebEnginePage>
#include <QWebEngineScriptCollection>
#include <csignal>
#include <functional>
#include <memory>
#include <optional>

namespace {

pid_t pageProcess(WebView *view)
{
    return pid_t(view->page()->renderProcessPid());
}

// Ends a page's process as the out-of-memory killer does; answers the process ended.
pid_t killPage(WebView *view)
{
    const pid_t pid = pageProcess(view);
    return pid > 0 && ::kill(pid, SIGKILL) == 0 ? pid : 0;
}

bool loadedAgain(WebView *view, pid_t ended)
{
    return view->isPageLoaded() && !view->isPageProcessGone() && pageProcess(view) > 0 && pageProcess(view) != ended;
}

// Stands behind the quit guard at the window's closing (installed before it, so it sees only a
// closing the guard lets through): notes it, runs `atClose` to read what is kept at that moment,
// and refuses it, so the suite's window stays.
class ClosingRefused : public QObject
{
public:
    ClosingRefused(QWidget *window, std::function<void()> atClose) : m_atClose(std::move(atClose))
    {
        window->installEventFilter(this);
    }
    bool letThrough() const { return m_letThrough; }

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() != QEvent::Close)
            return false;
        m_letThrough = true;
        m_atClose();
        event->ignore();
        return true;
    }

private:
    std::function<void()> m_atClose;
    bool m_letThrough = false;
};

// The assistant's page as far as proposing a change goes: its file interface's request to set a
// file's content, handled by the application's own coordinator.
class AssistantProposer
{
public:
    AssistantProposer(AppDelegate *delegate, const QString &folder, WebView *diagram) : m_index(diagram)
    {
        m_requester.setMessageHandlerNames({});
        m_requester.setHtml(QStringLiteral("<html><body><script>window.fileUtilityAPI = { onResponse: function () {} };"
                                           "</script></body></html>"));
        AssistantServices services;
        services.host = AssistantServicesProvider::of(delegate);
        services.documentsFolder = folder;
        m_coordinator = std::make_unique<RemoteWebView::Coordinator>(WebViewBinding::to(&m_index), services);
    }
    // The requesting page has loaded.
    bool ready()
    {
        return QTest::qWaitFor([this]() {
            return PageTest::value(&m_requester, QStringLiteral("typeof window.fileUtilityAPI === 'object'")).toBool();
        }, ORVINTA_PATIENT_TIMEOUT_MS);
    }
    void propose(const QString &path, const QString &content)
    {
        m_coordinator->handleScriptMessage(&m_requester, QStringLiteral("fileUtilityAPI"),
                                           QJsonObject{{QStringLiteral("action"), QStringLiteral("setFileContent")},
                                                       {QStringLiteral("requestId"), QStringLiteral("proposal")},
                                                       {QStringLiteral("filePathOrName"), path},
                                                       {QStringLiteral("content"), content}});
    }
    // The assistant page's Accept All.
    void acceptAll() { m_coordinator->handleScriptMessage(&m_requester, QStringLiteral("hideDiffEditor"), QJsonObject{}); }

private:
    WebView m_requester;
    QPointer<WebView> m_index;
    std::unique_ptr<RemoteWebView::Coordinator> m_coordinator;
};

} // namespace

class TestPageReloadDesktop : public TypingWindowSuite
{
    Q_OBJECT

    EditorKeyLedger *keys() const { return m_delegate->editorKeyLedger(); }
    // The file list and the editor both on screen, so rows are clicked while the editor is seen;
    // the returned guard puts the usual layout back.
    auto showListBesideEditor()
    {
        AppLayoutManager::shared().setSelectedLayout(AppLayout::codeEditorLeftMainAndFileListRight);
        return qScopeGuard([this]() {
            AppLayoutManager::shared().setSelectedLayout(AppLayout::leftAndMain);
            QTest::qWaitFor([this]() { return !m_window->isAnimating(); }, ORVINTA_PATIENT_TIMEOUT_MS);
            m_window->setLeftSidebarMode(LeftSidebarMode::codeEditor);
            QTest::qWaitFor([this]() { return !m_window->isAnimating(); }, ORVINTA_PATIENT_TIMEOUT_MS);
        });
    }
    bool editorHasFocus() const
    {
        QWidget *focus = QApplication::focusWidget();
        return focus && (focus == editor() || editor()->isAncestorOf(focus));
    }
    // Types `text` on the X keyboard and waits until the application has received all of it.
    bool typeOnX(const QString &text)
    {
        XTypist typist({QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("40"), text});
        return QTest::qWaitFor([&typist, &text]() { return typist.received() >= text.size(); }, ORVINTA_PATIENT_TIMEOUT_MS);
    }
    // Shows `path` with the unsaved text `user`, then ends the editor page's process; answers
    // the process that ended once the page is loading again.
    pid_t typeThenEndTheEditor(const QString &path, const QString &disk, const QString &user)
    {
        openForTypingInActiveWindow(path, disk);
        pressKeys(user.mid(disk.size()));
        if (!QTest::qWaitFor([&]() { return keeper()->latestEditorText(path) == std::optional<QString>(user); }, ORVINTA_PATIENT_TIMEOUT_MS))
            return 0;
        return endTheEditor();
    }
    // Ends the editor page's process; answers the process that ended once the page is loading
    // again.
    pid_t endTheEditor()
    {
        const pid_t ended = killPage(editor());
        if (ended <= 0 || !QTest::qWaitFor([&]() { return pageProcess(editor()) > 0 && pageProcess(editor()) != ended && !editor()->isPageLoaded(); },
                                           ORVINTA_PATIENT_TIMEOUT_MS))
            return 0;
        return ended;
    }

    // After `pause` seconds, types `text` on the X keyboard, then presses Ctrl+Q.
    static std::unique_ptr<XTypist> typeThenQuit(const QString &text, const QString &pause)
    {
        return std::make_unique<XTypist>(QStringLiteral("sh"),
                                         QStringList{QStringLiteral("-c"),
                                                     QStringLiteral("sleep \"$1\" && xdotool type --delay 40 \"$2\" && xdotool key ctrl+q"),
                                                     QStringLiteral("typist"), pause, text});
    }
    // Shows `user` as unsaved text, of a file named `name` (its path into `path`) or of the
    // untitled document, the caret at its end and the window active.
    void showUnsavedText(const QString &user, bool untitled, const QString &name, std::optional<QString> &path)
    {
        const QString head = QStringLiteral("sequenceDiagram\n");
        if (untitled) {
            path.reset();
            QVERIFY(RecoveryFileManager::saveUntitledCopy(user));
            m_delegate->setCurrentFilePath(std::nullopt);
            QVERIFY(m_delegate->restoreUntitledDocument());
            QVERIFY(shows(user));
            m_window->activateWindow();
            QVERIFY(QTest::qWaitForWindowActive(m_window));
            caretToEnd();
            return;
        }
        path = file(name, head);
        openForTypingInActiveWindow(*path, head);
        pressKeys(user.mid(head.size()));
        QTRY_COMPARE(keeper()->latestEditorText(*path), std::optional<QString>(user));
    }
    // What the document's recovery copy holds (the untitled document's for none).
    static QString keptCopy(const std::optional<QString> &path)
    {
        return path ? recoveryText(*path) : RecoveryFileManager::readUntitledCopy().value_or(QString());
    }
    // Runs the application's own loop, as the application runs it (a quit asked by a key ends
    // only that), until `over` holds and nothing waits inside it any more; false when that took
    // longer than a loaded machine may need.
    bool runApplicationUntil(const std::function<bool()> &over)
    {
        QElapsedTimer since;
        since.start();
        bool done = false;
        QTimer poll;
        connect(&poll, &QTimer::timeout, &poll, [&]() {
            const bool late = since.hasExpired(2 * ORVINTA_PATIENT_TIMEOUT_MS);
            if (!late && !(over() && !keys()->isWaiting() && !QApplication::activeModalWidget()))
                return;
            done = !late;
            poll.stop();
            QCoreApplication::exit(0);
        });
        poll.start(20);
        QCoreApplication::exec();
        return done;
    }

private slots:
    void initTestCase()
    {
        QCOMPARE(QGuiApplication::platformName(), QStringLiteral("xcb"));
        QVERIFY2(xdotool({QStringLiteral("version")}), "xdotool is needed");
        QVERIFY(openWindow());
        AppLayoutManager::shared().setSelectedLayout(AppLayout::leftAndMain);
        QTRY_VERIFY(!m_window->isAnimating());
        m_window->setLeftSidebarMode(LeftSidebarMode::codeEditor);
        QTRY_VERIFY(!m_window->isAnimating());
        QTRY_VERIFY(editor()->isVisible() && editor()->width() > 200 && editor()->height() > 200);
    }
    void cleanupTestCase() { closeWindow(); }
    void init() { keys()->setTimeoutMs(EditorKeyLedger::defaultTimeoutMs); }

    // The editor page's process ends while a file's unsaved text is shown; the user types on
    // while the page is loaded again (held before it has loaded, as on a loaded machine). The
    // page takes no key before it holds the file's text: the keys go in after it, in order, and
    // the text kept (latest text, recovery copy, the text shown when the file is opened again)
    // is the user's text with them. A quit meanwhile waits for the page to take the keys held
    // for it: the copy it writes holds them, never keys typed into an empty page.
    void keysTypedWhileTheEditorIsLoadedAgainFollowItsText_data()
    {
        QTest::addColumn<QString>("meanwhile");
        QTest::newRow("switch away and back") << QString();
        QTest::newRow("quit meanwhile") << QStringLiteral("quit");
        QTest::newRow("another file opened meanwhile") << QStringLiteral("switch");
    }
    void keysTypedWhileTheEditorIsLoadedAgainFollowItsText()
    {
        QFETCH(QString, meanwhile);
        const bool quitMeanwhile = meanwhile == QLatin1String("quit");
        const QString disk = QStringLiteral("sequenceDiagram\n  A->>B: saved %1\n").arg(meanwhile);
        const QString a = file(QStringLiteral("reload-a-%1.msd").arg(meanwhile), disk);
        const QString b = file(QStringLiteral("reload-b-%1.msd").arg(meanwhile), disk);
        openForTypingInActiveWindow(b, disk);
        pressKeys(QStringLiteral(" USERWORK-B-TEXT"));
        const QString user = disk + QStringLiteral(" USERWORK-B-TEXT");
        QTRY_COMPARE(keeper()->latestEditorText(b), std::optional<QString>(user));

        const pid_t ended = killPage(editor());
        QVERIFY(ended > 0);
        QTRY_VERIFY(pageProcess(editor()) > 0 && pageProcess(editor()) != ended && !editor()->isPageLoaded());
        const QString typed = QStringLiteral("mnopqrstuvwxyz0123456789ABCD");
        {
            HeldPage loading(editor());
            QVERIFY(loading.holding());
            // The view has the keyboard (its new page's widget, or the view itself until the engine
            // has made that widget), as the user's typing finds it.
            QTRY_VERIFY(editorHasFocus());
            QVERIFY(typeOnX(typed));
            if (quitMeanwhile) {
                loading.releaseOnceWaited(keys());
                const QMap<QString, QString> unkept = m_delegate->writeRecoveryCopyOnQuit();
                QVERIFY2(unkept.isEmpty(), qPrintable(QStringList(unkept.values()).join(QLatin1Char(';'))));
                QCOMPARE(recoveryText(b), user + typed);
            }
            if (meanwhile == QLatin1String("switch")) {
                // The opening waits for the page to take the keys into the file they were typed in.
                loading.releaseOnceWaited(keys());
                QVERIFY(m_delegate->openDocumentAtPath(a));
                QCOMPARE(recoveryText(b), user + typed);
            }
        }
        if (meanwhile == QLatin1String("switch")) {
            QVERIFY(shows(disk));
            QTRY_VERIFY(!keys()->holdsInput() && keys()->keysInFlight() == 0);
            QCOMPARE(editorText(), disk);
            QVERIFY(!m_delegate->modifiedFiles().contains(a));
            QVERIFY(m_delegate->openDocumentAtPath(b));
            QVERIFY(shows(user + typed));
            return;
        }
        QTRY_VERIFY_WITH_TIMEOUT(loadedAgain(editor(), ended), ORVINTA_PAGE_LOAD_TIMEOUT_MS);
        QTRY_COMPARE_WITH_TIMEOUT(editorText(), user + typed, ORVINTA_PATIENT_TIMEOUT_MS);
        QTRY_COMPARE(keeper()->latestEditorText(b), std::optional<QString>(user + typed));
        QVERIFY(m_delegate->openDocumentAtPath(a));
        QVERIFY(shows(disk));
        QCOMPARE(recoveryText(b), user + typed);
        QVERIFY(m_delegate->openDocumentAtPath(b));
        QVERIFY(shows(user + typed));
        QTRY_VERIFY(!keys()->holdsInput());
        QCOMPARE(editorText(), user + typed);
    }

    // Both pages' processes end while the user types into a file's unsaved text, and the editor
    // page comes back without its message channel (the engine leaving the app's script out of
    // each document it loads): it is loaded again, then made anew. The typing goes on all along;
    // every key goes in after the file's text, in order, none into a page that could not say
    // what it holds.
    void keysTypedWhileTheEditorIsMadeAnewFollowItsText()
    {
        const QString disk = QStringLiteral("sequenceDiagram\n  A->>N: made anew\n");
        const QString path = file(QStringLiteral("made-anew.msd"), disk);
        openForTypingInActiveWindow(path, disk);
        pressKeys(QStringLiteral(" UNSAVED"));
        const QString user = disk + QStringLiteral(" UNSAVED");
        QTRY_COMPARE(keeper()->latestEditorText(path), std::optional<QString>(user));

        const QPointer<QWebEnginePage> old = editor()->page();
        QObject watching; // only while this test runs
        PageTest::leaveOutMessageChannelFromNextLoads(old, &watching);
        QTemporaryDir stop;
        const QString stopFile = stop.filePath(QStringLiteral("stop"));
        const QString chunk = QStringLiteral("klmnopqrst");
        bool told = false; // keys typed before the app knows of the end go with the page
        connect(editor(), &WebView::pageProcessEnded, &watching, [&told]() { told = true; });
        const pid_t ended = killPage(editor());
        QVERIFY(ended > 0);
        killPage(diagram());
        QTRY_VERIFY(told);
        XTypist typist(QStringLiteral("sh"), {QStringLiteral("-c"), QStringLiteral("while [ ! -e \"$1\" ]; do xdotool type --delay 100 %1 || exit 1; done").arg(chunk),
                                              QStringLiteral("typist"), stopFile});
        QTRY_VERIFY_WITH_TIMEOUT(editor()->page() != old.data(), ORVINTA_PAGE_LOAD_TIMEOUT_MS);
        QTRY_VERIFY_WITH_TIMEOUT(editor()->isPageLoaded() && editor()->isPageConnected(), ORVINTA_PAGE_LOAD_TIMEOUT_MS);
        const int back = typist.received();
        QTRY_VERIFY(typist.received() >= back + 10);
        TestFiles::writeBytes(stopFile, "");
        QTRY_VERIFY_WITH_TIMEOUT(typist.done(), ORVINTA_PATIENT_TIMEOUT_MS);
        QVERIFY2(typist.succeeded(), qPrintable(typist.errors()));
        QCOMPARE(typist.received() % 10, 0);
        const QString typed = chunk.repeated(typist.received() / 10);
        QTRY_COMPARE_WITH_TIMEOUT(editorText(), user + typed, ORVINTA_PATIENT_TIMEOUT_MS);
        QTRY_COMPARE(keeper()->latestEditorText(path), std::optional<QString>(user + typed));
    }

    // The editor page's process ends while the user types on, also while it lags behind (held):
    // the keys it had not handled when it ended are typed again into the page loaded in its
    // place, and every key goes in once, in order, where it was typed: at the end of the text,
    // or inside it where the caret was (after a word of the second line, its end further on).
    void everyKeyTypedAsTheEditorEndsIsKept_data()
    {
        QTest::addColumn<bool>("heldFirst");
        QTest::addColumn<bool>("inside");
        QTest::newRow("typing on") << false << false;
        QTest::newRow("held, keys handed to it") << true << false;
        QTest::newRow("typing on inside the text") << false << true;
        QTest::newRow("held, keys handed to it, inside the text") << true << true;
    }
    void everyKeyTypedAsTheEditorEndsIsKept()
    {
        QFETCH(bool, heldFirst);
        QFETCH(bool, inside);
        const int row = int(heldFirst) + 2 * int(inside);
        const QString head = QStringLiteral("@startuml\nA -> B: hello");
        const QString tail = QStringLiteral(" d %1\n@enduml\n").arg(row);
        const QString disk = inside ? head + tail : QStringLiteral("sequenceDiagram\n  T->>E: typed on %1\n").arg(row);
        const QString path = file(QStringLiteral("typed-on-%1.%2").arg(row).arg(inside ? QStringLiteral("puml") : QStringLiteral("msd")), disk);
        openForTypingInActiveWindow(path, disk);
        if (inside)
            PageTest::evaluate(editor(), QStringLiteral("window.codeEditor.editor.setPosition({ lineNumber: 2, column: 14 })"));
        QTemporaryDir stop;
        const QString stopFile = stop.filePath(QStringLiteral("stop"));
        const QString chunk = QStringLiteral("uvwxyzabcd");
        XTypist typist(QStringLiteral("sh"), {QStringLiteral("-c"), QStringLiteral("while [ ! -e \"$1\" ]; do xdotool type --delay 60 %1 || exit 1; done").arg(chunk),
                                              QStringLiteral("typist"), stopFile});
        QTRY_VERIFY(typist.received() >= 5);
        std::optional<HeldPage> held;
        if (heldFirst) {
            // The page lags behind: the keys are handed to it and it handles none.
            held.emplace(editor());
            QVERIFY(held->holding());
            const qint64 before = keys()->keysInFlight();
            QTRY_VERIFY(keys()->keysInFlight() >= before + 8);
        }
        int atEnd = -1;
        QObject watching;
        connect(editor(), &WebView::pageProcessEnded, &watching, [&atEnd, &typist]() { atEnd = typist.received(); });
        const pid_t ended = killPage(editor());
        QVERIFY(ended > 0);
        QTRY_VERIFY(atEnd >= 0);
        QTRY_VERIFY_WITH_TIMEOUT(loadedAgain(editor(), ended) && !keys()->holdsInput(), ORVINTA_PAGE_LOAD_TIMEOUT_MS);
        const int back = typist.received();
        QTRY_VERIFY(typist.received() >= back + 10);
        TestFiles::writeBytes(stopFile, "");
        QTRY_VERIFY_WITH_TIMEOUT(typist.done(), ORVINTA_PATIENT_TIMEOUT_MS);
        QVERIFY2(typist.succeeded(), qPrintable(typist.errors()));
        const QString typed = chunk.repeated(typist.received() / 10 + 1).left(typist.received());
        QTRY_VERIFY_WITH_TIMEOUT(keys()->keysInFlight() == 0 && !keys()->holdsInput(), ORVINTA_PATIENT_TIMEOUT_MS);
        // Keys typed once the application knew of the end go on after those typed again, where
        // they lead (the page loaded again has the caret there).
        const QString expected = inside ? head + typed + tail : disk + typed;
        QTRY_COMPARE_WITH_TIMEOUT(editorText(), expected, ORVINTA_PATIENT_TIMEOUT_MS);
        QTRY_COMPARE(keeper()->latestEditorText(path), std::optional<QString>(expected));
    }

    // A switch waits in vain for an editor page that lags behind (held) and hands it the other
    // file's text; the page's process then ends before it handled the keys typed into the file
    // left. Those keys never go into the file shown, and the window says they are lost, naming
    // the file they were typed into; it says as well that undo does not go back past the end.
    void keysGoneWithAnEndedPageAreSaid()
    {
        const QString aText = QStringLiteral("sequenceDiagram\n  A->>B: said left\n");
        const QString bText = QStringLiteral("sequenceDiagram\n  B->>A: said shown\n");
        const QString a = file(QStringLiteral("said-left.msd"), aText);
        const QString b = file(QStringLiteral("said-shown.msd"), bText);
        openForTypingInActiveWindow(a, aText);
        m_notices.clear();
        pid_t ended = 0;
        {
            HeldPage held(editor());
            QVERIFY(held.holding());
            QVERIFY(typeOnX(QStringLiteral(" LOST")));
            QTRY_VERIFY(keys()->keysInFlight() >= 5);
            keys()->setTimeoutMs(100);
            QVERIFY(m_delegate->openDocumentAtPath(b));
            keys()->setTimeoutMs(EditorKeyLedger::defaultTimeoutMs);
            QCOMPARE(m_delegate->currentFilePath(), std::optional<QString>(b));
            SKIP_IF_ENDED_WHILE_HELD(held);
            ended = killPage(editor());
            QVERIFY(ended > 0);
        }
        QTRY_VERIFY_WITH_TIMEOUT(loadedAgain(editor(), ended) && !keys()->holdsInput() && keys()->keysInFlight() == 0,
                                 ORVINTA_PAGE_LOAD_TIMEOUT_MS);
        QVERIFY(shows(bText));
        QVERIFY(!keeper()->latestEditorText(b));
        QTRY_VERIFY(!failures().filter(QStringLiteral("were lost")).isEmpty());
        const QStringList lost = failures().filter(QStringLiteral("were lost"));
        QCOMPARE(lost.size(), 1);
        QVERIFY2(lost.first().startsWith(QStringLiteral("5 key(s) typed into “said-left.msd”")), qPrintable(lost.first()));
        const QStringList ends = failures().filter(QStringLiteral("stopped unexpectedly"));
        QCOMPARE(ends.size(), 1);
        QVERIFY2(ends.first().contains(QStringLiteral("Undo does not go back past this point")), qPrintable(ends.first()));
    }

    // The diagram page's process ends while the user types, in the editor or in a dialog's
    // field over the window (a Save As name): the typing goes on across the page's end and its
    // loading again, and every key goes where the user types, none to the diagram loaded again.
    void typingGoesOnWhereTheUserTypesWhileTheDiagramIsLoadedAgain_data()
    {
        QTest::addColumn<bool>("inDialog");
        QTest::newRow("the editor") << false;
        QTest::newRow("a dialog's field") << true;
    }
    void typingGoesOnWhereTheUserTypesWhileTheDiagramIsLoadedAgain()
    {
        QFETCH(bool, inDialog);
        const QString text = QStringLiteral("sequenceDiagram\n  D->>E: diagram ends %1\n").arg(int(inDialog));
        const QString path = file(QStringLiteral("diagram-ends-%1.msd").arg(int(inDialog)), text);
        openForTypingInActiveWindow(path, text);
        QPointer<QDialog> dialog;
        QPointer<QLineEdit> field;
        const auto closeDialog = qScopeGuard([&dialog]() {
            if (dialog)
                dialog->reject();
        });
        if (inDialog) {
            dialog = new QDialog(m_window);
            dialog->setAttribute(Qt::WA_DeleteOnClose);
            dialog->setWindowModality(Qt::WindowModal);
            field = new QLineEdit(dialog);
            dialog->open();
            QVERIFY(QTest::qWaitForWindowActive(dialog));
            field->setFocus();
            QTRY_VERIFY(field->hasFocus());
        }
        // Ten letters at a time, one every 80 ms, until the diagram is back.
        QTemporaryDir stop;
        const QString stopFile = stop.filePath(QStringLiteral("stop"));
        const QString chunk = QStringLiteral("abcdefghij");
        XTypist typist(QStringLiteral("sh"), {QStringLiteral("-c"), QStringLiteral("while [ ! -e \"$1\" ]; do xdotool type --delay 80 %1 || exit 1; done").arg(chunk),
                                              QStringLiteral("typist"), stopFile});
        QTRY_VERIFY(typist.received() >= 5);
        const pid_t ended = killPage(diagram());
        QVERIFY(ended > 0);
        QTRY_VERIFY_WITH_TIMEOUT(loadedAgain(diagram(), ended), ORVINTA_PAGE_LOAD_TIMEOUT_MS);
        // Some keys more once it is back, then the typing ends after its round.
        const int back = typist.received();
        QTRY_VERIFY(typist.received() >= back + 10);
        TestFiles::writeBytes(stopFile, "");
        QTRY_VERIFY_WITH_TIMEOUT(typist.done(), ORVINTA_PATIENT_TIMEOUT_MS);
        QVERIFY2(typist.succeeded(), qPrintable(typist.errors()));
        // Every key the application received goes where the user types (a key the window
        // system hands to a window the dialog blocks never reaches the application).
        const QString typed = typist.receivedText();
        if (inDialog) {
            QTRY_COMPARE(field->text(), typed);
            QCOMPARE(editorText(), text);
            dialog->reject();
            QTRY_VERIFY(!dialog);
        } else {
            QTRY_COMPARE(editorText(), text + typed);
            QVERIFY(editorHasFocus());
            QTRY_COMPARE(keeper()->latestEditorText(path), std::optional<QString>(text + typed));
        }
    }

    // The editor page's process ends while the user types a name into Save As's dialog over
    // the window: the typing goes on across the page's end, its loading again and after, and
    // every key goes into the dialog's field, none into the editor loaded again, which shows
    // the file's text as it was.
    void typingInSaveAsGoesOnWhileTheEditorIsLoadedAgain()
    {
        const QString disk = QStringLiteral("sequenceDiagram\n  S->>A: named while it ends\n");
        const QString path = file(QStringLiteral("save-as-while-it-ends.msd"), disk);
        openForTypingInActiveWindow(path, disk);
        pressKeys(QStringLiteral(" MINE"));
        const QString user = disk + QStringLiteral(" MINE");
        QTRY_COMPARE(keeper()->latestEditorText(path), std::optional<QString>(user));

        m_delegate->saveCurrentFileAs();
        QPointer<QFileDialog> dialog;
        QTRY_VERIFY((dialog = qobject_cast<QFileDialog *>(QApplication::activeModalWidget())));
        const auto closeDialog = qScopeGuard([&dialog]() {
            if (dialog)
                dialog->reject();
        });
        QVERIFY(QTest::qWaitForWindowActive(dialog));
        auto *field = dialog->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"));
        QVERIFY(field);
        // The user types on after the name the dialog proposes.
        const QString proposed = QFileInfo(path).fileName();
        QTRY_COMPARE(field->text(), proposed);
        field->setFocus();
        QTRY_VERIFY(field->hasFocus());
        field->end(false);

        // Ten letters at a time, one every 80 ms, until the editor is back (no name in the
        // folder begins with what the field holds then: no completion shows).
        QTemporaryDir stop;
        const QString stopFile = stop.filePath(QStringLiteral("stop"));
        const QString chunk = QStringLiteral("bbbbbbbbbb");
        XTypist typist(QStringLiteral("sh"), {QStringLiteral("-c"), QStringLiteral("while [ ! -e \"$1\" ]; do xdotool type --delay 80 %1 || exit 1; done").arg(chunk),
                                              QStringLiteral("typist"), stopFile});
        QTRY_VERIFY(typist.received() >= 5);
        const pid_t ended = killPage(editor());
        QVERIFY(ended > 0);
        QTRY_VERIFY_WITH_TIMEOUT(loadedAgain(editor(), ended) && !keys()->holdsInput(), ORVINTA_PATIENT_TIMEOUT_MS);
        const int back = typist.received();
        QTRY_VERIFY(typist.received() >= back + 10);
        TestFiles::writeBytes(stopFile, "");
        QTRY_VERIFY_WITH_TIMEOUT(typist.done(), ORVINTA_PATIENT_TIMEOUT_MS);
        QVERIFY2(typist.succeeded(), qPrintable(typist.errors()));
        // Every key typed reached the application (none went to the window the dialog blocks)
        // and went into the field.
        QCOMPARE(typist.received() % 10, 0);
        QTRY_COMPARE(field->text(), proposed + typist.receivedText());
        QVERIFY(shows(user));
        QVERIFY(!keys()->holdsInput());
        QCOMPARE(keeper()->latestEditorText(path), std::optional<QString>(user));
        dialog->reject();
        QTRY_VERIFY(!dialog);
    }

    // A proposal under review of a file with unsaved text; the editor page is slow when Reject
    // comes (the review bar's button clicked on the X server, or a Reject the application makes,
    // as the assistant's Reject All does), and the user types right after. The user's text
    // comes back with the keys typed after it, the text kept is the one shown, and a proposal's
    // text never comes back as unsaved text.
    void keysTypedRightAfterARejectGoIntoTheUsersText_data()
    {
        QTest::addColumn<QString>("road");
        QTest::newRow("the review bar's Reject All") << QStringLiteral("bar");
        QTest::newRow("the application's Reject") << QStringLiteral("app");
        QTest::newRow("a Reject from another window") << QStringLiteral("elsewhere");
    }
    void keysTypedRightAfterARejectGoIntoTheUsersText()
    {
        QFETCH(QString, road);
        const QString disk = QStringLiteral("sequenceDiagram\n  R->>J: %1\n").arg(road);
        const QString path = file(QStringLiteral("reject-%1.msd").arg(road), disk);
        const QString other = file(QStringLiteral("reject-other-%1.msd").arg(road), disk);
        openForTypingInActiveWindow(path, disk);
        pressKeys(QStringLiteral("USERTEXTB"));
        const QString user = disk + QStringLiteral("USERTEXTB");
        QTRY_COMPARE(keeper()->latestEditorText(path), std::optional<QString>(user));
        const QString proposal = user + QStringLiteral("\nPROPOSAL4");
        m_delegate->recordProposal(path, user, proposal);
        QVERIFY(m_delegate->openDocumentAtPath(other));
        QVERIFY(shows(disk));
        QVERIFY(m_delegate->openDocumentAtPath(path));
        QVERIFY(shows(proposal));
        QVERIFY(PageTest::waitFor(editor(), QStringLiteral("document.body.classList.contains('reviewing')")));
        QTRY_VERIFY(!keys()->holdsInput());
        m_window->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(m_window));
        // Where the review bar's Reject All is on the screen.
        const QVariantList box = PageTest::value(editor(), QStringLiteral("(function () { const r = document.getElementById("
                                                                          "'reject-all').getBoundingClientRect();"
                                                                          " return [r.left + r.width / 2, r.top + r.height / 2]; })()"))
                                     .toList();
        QCOMPARE(box.size(), 2);
        const QPoint button = editor()->mapToGlobal(QPoint(int(box[0].toDouble()), int(box[1].toDouble())));
        // The user clicks into the review's text: in its second line, which the user's own text
        // has as well, after "R->>".
        const QVariantList at = PageTest::value(editor(), QStringLiteral(
            "(function () { const ed = window.editorPage.diffEditor().getModifiedEditor();"
            " const p = ed.getScrolledVisiblePosition({ lineNumber: 2, column: 7 });"
            " const r = ed.getDomNode().getBoundingClientRect();"
            " return [r.left + p.left + 1, r.top + p.top + p.height / 2]; })()")).toList();
        QCOMPARE(at.size(), 2);
        const QPoint inText = editor()->mapToGlobal(QPoint(int(at[0].toDouble()), int(at[1].toDouble())));
        QVERIFY(xdotool({QStringLiteral("mousemove"), QString::number(inText.x()), QString::number(inText.y()),
                         QStringLiteral("click"), QStringLiteral("1")}));
        const QString caretScript = QStringLiteral("(function () { const p = window.editorPage.diffEditor().getModifiedEditor()"
                                                   ".getPosition(); return p ? [p.lineNumber, p.column] : []; })()");
        QTRY_COMPARE(PageTest::value(editor(), caretScript).toList().value(0).toInt(), 2);
        const int column = PageTest::value(editor(), caretScript).toList().value(1).toInt();
        QVERIFY(column > 1);
        {
            HeldPage held(editor());
            QVERIFY(held.holding());
            if (road == QLatin1String("bar")) {
                const qint64 before = keys()->keysHanded() + keys()->inputHeld();
                QVERIFY(xdotool({QStringLiteral("mousemove"), QString::number(button.x()), QString::number(button.y()),
                                 QStringLiteral("click"), QStringLiteral("1")}));
                QTRY_VERIFY(keys()->keysHanded() + keys()->inputHeld() >= before + 2);
            } else if (road == QLatin1String("elsewhere")) {
                // Rejected from another window (the assistant's), then back to the editor.
                QWidget elsewhere;
                elsewhere.resize(200, 100);
                elsewhere.show();
                elsewhere.activateWindow();
                QVERIFY(QTest::qWaitForWindowActive(&elsewhere));
                QVERIFY(m_delegate->rejectProposal(path));
                m_window->activateWindow();
                QVERIFY(QTest::qWaitForWindowActive(m_window));
            } else {
                QVERIFY(m_delegate->rejectProposal(path));
            }
            QVERIFY(typeOnX(QStringLiteral("KREJ3")));
            SKIP_IF_ENDED_WHILE_HELD(held);
        }
        QTRY_VERIFY_WITH_TIMEOUT(editorText().contains(QStringLiteral("KREJ3")), ORVINTA_PATIENT_TIMEOUT_MS);
        QTRY_VERIFY(!keys()->holdsInput() && keys()->keysInFlight() == 0);
        QTRY_COMPARE(keeper()->latestEditorText(path), std::optional<QString>(editorText()));
        // The user's own text, with the keys where the caret was.
        QStringList lines = user.split(QLatin1Char('\n'));
        lines[1].insert(column - 1, QStringLiteral("KREJ3"));
        const QString shown = editorText();
        QCOMPARE(shown, lines.join(QLatin1Char('\n')));
        QVERIFY(!PageTest::value(editor(), QStringLiteral("document.body.classList.contains('reviewing')")).toBool());
        QVERIFY(!m_delegate->lookupFileModification(path));
        // Left and opened again: the same text.
        QVERIFY(m_delegate->openDocumentAtPath(other));
        QCOMPARE(recoveryText(path), shown);
        QVERIFY(m_delegate->openDocumentAtPath(path));
        QVERIFY(shows(shown));
    }

    // Keys typed while a step waits for a slow editor page, with the pointer moved over the
    // diagram between them, all reach the editor, also when a dialog stands there by the time
    // the step has gone on (Save As's own, a quit's question): they are in the editor once the
    // dialog is cancelled.
    void keysTypedWhileAStepWaitsReachTheEditorWhateverCameBetween_data()
    {
        QTest::addColumn<QString>("step");
        QTest::newRow("Save As") << QStringLiteral("save as");
        QTest::newRow("quit, then its question") << QStringLiteral("quit");
    }
    void keysTypedWhileAStepWaitsReachTheEditorWhateverCameBetween()
    {
        QFETCH(QString, step);
        const QString text = QStringLiteral("sequenceDiagram\n  S->>W: %1\n").arg(step);
        const QString path = file(QStringLiteral("waits-%1.msd").arg(step), text);
        openForTypingInActiveWindow(path, text);
        QPointer<QDialog> dialog;
        const auto unset = saveAsAsksWithADialog(dialog);
        QObject stepOwner;
        const QPoint overDiagram = diagram()->mapToGlobal(diagram()->rect().center());

        HeldPage held(editor());
        QVERIFY(held.holding());
        pressKeys(QStringLiteral(" SAVEBEFORE"));
        // Typed on the X keyboard once the step waits: letters, the pointer over the diagram,
        // letters; the page goes on once the typing has ended.
        auto typist = std::make_shared<std::unique_ptr<XTypist>>();
        QTimer::singleShot(0, &stepOwner, [typist, overDiagram]() {
            *typist = std::make_unique<XTypist>(
                QStringLiteral("sh"),
                QStringList{QStringLiteral("-c"), QStringLiteral("xdotool type --delay 40 SAVE && xdotool mousemove %1 %2 && "
                                                                 "xdotool type --delay 40 DURING")
                                                      .arg(overDiagram.x())
                                                      .arg(overDiagram.y())});
        });
        QTimer release;
        connect(&release, &QTimer::timeout, &stepOwner, [typist, &held]() {
            // Once the application has taken in every letter (or the typing has failed).
            if (*typist && ((*typist)->received() >= 10 || ((*typist)->done() && !(*typist)->succeeded())))
                held.release();
        });
        release.start(50);
        keys()->setTimeoutMs(ORVINTA_PATIENT_TIMEOUT_MS);
        if (step == QLatin1String("save as")) {
            m_delegate->saveCurrentFileAs();
        } else {
            // A quit takes in the keys on their way, then asks about what is unsaved.
            m_delegate->settleEditorKeys();
            auto *question = new QDialog(m_window);
            question->setAttribute(Qt::WA_DeleteOnClose);
            question->setWindowModality(Qt::WindowModal);
            question->open();
            dialog = question;
        }
        QTRY_VERIFY(*typist && (*typist)->done());
        QTRY_COMPARE((*typist)->received(), 10);
        release.stop();
        held.release();
        QVERIFY2((*typist)->succeeded(), qPrintable((*typist)->errors()));
        SKIP_IF_ENDED_WHILE_HELD(held);
        QTRY_VERIFY(dialog);
        const QString typedIn = text + QStringLiteral(" SAVEBEFORESAVEDURING");
        QTRY_COMPARE_WITH_TIMEOUT(keeper()->latestEditorText(path).value_or(QString()), typedIn, ORVINTA_PATIENT_TIMEOUT_MS);
        dialog->reject();
        QTRY_VERIFY(!dialog);
        QTRY_VERIFY(!keys()->holdsInput());
        QCOMPARE(editorText(), typedIn);
    }

    // Keys typed while the editor page is loaded again, then another file opened while the page
    // still loads (held longer than a switch waits for it; then let go, or its process ended as
    // well, and maybe loaded without its message channel next): the keys go into the file they
    // were typed into, kept in its unsaved text and recovery copy, and none into the file opened.
    // Also when the user clicked elsewhere in the window (another file's row, which takes the
    // keyboard), after the keys or before them and then back into the editor: the page loads
    // without the keyboard, or with the view clicked before it has its widget, and the keys
    // still go into its text. The first file opened again before the page is back shows its
    // text with those keys, and the keys typed into it then go after them.
    void keysTypedWhileTheEditorLoadsStayTheirFilesWhenAnotherOpens_data()
    {
        QTest::addColumn<bool>("endedAgain");
        QTest::addColumn<bool>("withoutChannel");
        QTest::addColumn<QString>("clickedElsewhere");
        QTest::addColumn<bool>("firstAgain");
        QTest::newRow("page let go") << false << false << QString() << false;
        QTest::newRow("page's process ended again") << true << false << QString() << false;
        QTest::newRow("ended again, then loaded without its channel") << true << true << QString() << false;
        QTest::newRow("clicked elsewhere after the keys, page let go") << false << false << QStringLiteral("after") << false;
        QTest::newRow("clicked elsewhere, then into the editor, page let go") << false << false << QStringLiteral("before") << false;
        QTest::newRow("then the first again, typed into, page let go") << false << false << QString() << true;
    }
    void keysTypedWhileTheEditorLoadsStayTheirFilesWhenAnotherOpens()
    {
        QFETCH(bool, endedAgain);
        QFETCH(bool, withoutChannel);
        QFETCH(QString, clickedElsewhere);
        QFETCH(bool, firstAgain);
        const int row = int(endedAgain) + int(withoutChannel) + (clickedElsewhere.isEmpty() ? 0 : clickedElsewhere == QLatin1String("after") ? 3 : 4)
                        + (firstAgain ? 5 : 0);
        const QString disk = QStringLiteral("sequenceDiagram\n  L->>O: left %1\n").arg(row);
        const QString left = file(QStringLiteral("typed-left-%1.msd").arg(row), disk);
        const QString opened = file(QStringLiteral("typed-opened-%1.msd").arg(row), disk);
        const QString user = disk + QStringLiteral(" MYWORK");
        const pid_t ended = typeThenEndTheEditor(left, disk, user);
        QVERIFY(ended > 0);
        QObject watching; // only while this test runs
        const QString typed = QStringLiteral("KEYSFORLEFT");
        // A field of the window the user clicks with the real pointer, as the other file's row
        // in the list: it takes the keyboard before the page has loaded, and keeps it.
        QLineEdit elsewhere(m_window);
        elsewhere.hide();
        const auto clickAt = [](QWidget *widget) {
            const QPoint centre = widget->mapToGlobal(widget->rect().center());
            return xdotool({QStringLiteral("mousemove"), QString::number(centre.x()), QString::number(centre.y()),
                            QStringLiteral("click"), QStringLiteral("1")});
        };
        const auto clickElsewhere = [&]() {
            elsewhere.setGeometry(m_window->width() - 180, m_window->height() - 50, 160, 30);
            elsewhere.show();
            elsewhere.raise();
            return QTest::qWaitFor([&]() { return elsewhere.isVisible(); }) && clickAt(&elsewhere)
                   && QTest::qWaitFor([&]() { return elsewhere.hasFocus(); });
        };
        {
            HeldPage loading(editor());
            QVERIFY(loading.holding());
            if (clickedElsewhere == QLatin1String("before")) {
                // Back into the editor, whose page has no widget of its own yet; low in it, clear
                // of the notice of the page's end over the middle of the window.
                QVERIFY(clickElsewhere());
                const QPoint low = editor()->mapToGlobal(QPoint(editor()->width() / 3, editor()->height() - 40));
                QVERIFY(xdotool({QStringLiteral("mousemove"), QString::number(low.x()), QString::number(low.y()),
                                 QStringLiteral("click"), QStringLiteral("1")}));
            } else {
                QTRY_VERIFY(editorHasFocus());
            }
            QVERIFY(typeOnX(typed));
            if (clickedElsewhere == QLatin1String("after"))
                QVERIFY(clickElsewhere());
            if (!clickedElsewhere.isEmpty()) {
                // The page loads while the switch waits for it.
                loading.releaseOnceWaited(keys());
            }
            // The switch waits for the page as long as it does, then goes on without it.
            QVERIFY(m_delegate->openDocumentAtPath(opened));
            QCOMPARE(m_delegate->currentFilePath(), std::optional<QString>(opened));
            if (withoutChannel) {
                // The engine leaves the app's script out of the documents this page loads next.
                PageTest::leaveOutMessageChannelFromNextLoads(editor()->page(), &watching);
            }
            if (firstAgain) {
                QVERIFY(m_delegate->openDocumentAtPath(left));
                QTRY_VERIFY(editorHasFocus());
                QVERIFY(typeOnX(QStringLiteral("MORE")));
            }
            if (endedAgain)
                QVERIFY(killPage(editor()) > 0);
            else
                SKIP_IF_ENDED_WHILE_HELD(loading);
        }
        QTRY_VERIFY_WITH_TIMEOUT(loadedAgain(editor(), ended) && !keys()->holdsInput() && keys()->keysInFlight() == 0,
                                 ORVINTA_PATIENT_TIMEOUT_MS);
        if (firstAgain) {
            // Its text with the keys of both times, in the order they were typed.
            const QString typedIn = user + typed + QStringLiteral("MORE");
            QTRY_COMPARE_WITH_TIMEOUT(editorText(), typedIn, ORVINTA_PATIENT_TIMEOUT_MS);
            QTRY_COMPARE(keeper()->latestEditorText(left), std::optional<QString>(typedIn));
            QVERIFY(!m_delegate->modifiedFiles().contains(opened));
            QVERIFY(m_delegate->openDocumentAtPath(opened));
            QCOMPARE(recoveryText(left), typedIn);
            QVERIFY(shows(disk));
            QVERIFY(m_delegate->openDocumentAtPath(left));
            QVERIFY(shows(typedIn));
            return;
        }
        QVERIFY(shows(disk));
        QCOMPARE(editorText(), disk);
        QVERIFY(!m_delegate->modifiedFiles().contains(opened));
        QTRY_COMPARE(keeper()->latestEditorText(left), std::optional<QString>(user + typed));
        QTRY_COMPARE(recoveryText(left), user + typed);
        QVERIFY(m_delegate->openDocumentAtPath(left));
        QVERIFY(shows(user + typed));
    }

    // The editor page's process ends; while it is loaded again (held, as on a loaded machine)
    // the user clicks into it, opens a file, then another, and types into the one shown, the
    // page let go while the keys come. The keys are the file's shown when they were pressed: they
    // go in after its text, never into the text of the file left, nor into the one between.
    void keysTypedRightAfterSwitchesWhileTheEditorLoadsAreTheShownFiles_data()
    {
        QTest::addColumn<QString>("heldFrom");
        QTest::addColumn<bool>("letGoAmidKeys");
        QTest::newRow("held while loading") << QString() << false;
        QTest::newRow("held while loading, let go amid the keys") << QString() << true;
        QTest::newRow("held once it asked for its text") << QStringLiteral("handed") << false;
        QTest::newRow("held once it asked for its text, let go amid the keys") << QStringLiteral("handed") << true;
        QTest::newRow("held once loaded") << QStringLiteral("loaded") << false;
        QTest::newRow("held once loaded, let go amid the keys") << QStringLiteral("loaded") << true;
    }
    void keysTypedRightAfterSwitchesWhileTheEditorLoadsAreTheShownFiles()
    {
        QFETCH(QString, heldFrom);
        QFETCH(bool, letGoAmidKeys);
        const int row = (heldFrom.isEmpty() ? 0 : heldFrom == QLatin1String("handed") ? 2 : 4) + int(letGoAmidKeys);
        const QString disk = QStringLiteral("sequenceDiagram\n  S->>W: switched %1\n").arg(row);
        const QString left = file(QStringLiteral("switch-left-%1.msd").arg(row), disk);
        const QString between = file(QStringLiteral("switch-between-%1.msd").arg(row), disk + QStringLiteral("%% between\n"));
        const QString shown = file(QStringLiteral("switch-shown-%1.msd").arg(row), disk + QStringLiteral("%% shown\n"));
        const QString user = disk + QStringLiteral(" MINE");
        const pid_t ended = typeThenEndTheEditor(left, disk, user);
        QVERIFY(ended > 0);
        // The page asks for its text before it has loaded; held then, it has been handed that
        // text and has not loaded yet.
        if (heldFrom == QLatin1String("handed"))
            QVERIFY(QTest::qWaitFor([this]() { return keys()->documentHanded() || editor()->isPageLoaded(); }, ORVINTA_PATIENT_TIMEOUT_MS));
        else if (heldFrom == QLatin1String("loaded"))
            QTRY_VERIFY_WITH_TIMEOUT(editor()->isPageLoaded(), ORVINTA_PATIENT_TIMEOUT_MS);
        {
            HeldPage loading(editor());
            QVERIFY(loading.holding());
            QTRY_VERIFY(editorHasFocus());
            const QPoint inside = editor()->mapToGlobal(QPoint(editor()->width() * 3 / 5, editor()->height() - 40));
            QVERIFY(xdotool({QStringLiteral("mousemove"), QString::number(inside.x()), QString::number(inside.y()),
                             QStringLiteral("click"), QStringLiteral("1")}));
            QVERIFY(m_delegate->openDocumentAtPath(between));
            QVERIFY(m_delegate->openDocumentAtPath(shown));
            QCOMPARE(m_delegate->currentFilePath(), std::optional<QString>(shown));
            QVERIFY(xdotool({QStringLiteral("mousemove"), QString::number(inside.x()), QString::number(inside.y()),
                             QStringLiteral("click"), QStringLiteral("1")}));
            QTRY_VERIFY(editorHasFocus());
            QVERIFY(xdotool({QStringLiteral("key"), QStringLiteral("ctrl+End")}));
            QVERIFY(typeOnX(QStringLiteral("SHOWN")));
            SKIP_IF_ENDED_WHILE_HELD(loading);
            if (letGoAmidKeys)
                loading.release();
            QVERIFY(typeOnX(QStringLiteral("KEYS")));
        }
        QTRY_VERIFY_WITH_TIMEOUT(loadedAgain(editor(), ended) && !keys()->holdsInput() && keys()->keysInFlight() == 0,
                                 ORVINTA_PATIENT_TIMEOUT_MS);
        const QString typedShown = disk + QStringLiteral("%% shown\nSHOWNKEYS");
        QTRY_COMPARE_WITH_TIMEOUT(editorText(), typedShown, ORVINTA_PATIENT_TIMEOUT_MS);
        QTRY_COMPARE(keeper()->latestEditorText(shown), std::optional<QString>(typedShown));
        QCOMPARE(keeper()->latestEditorText(left), std::optional<QString>(user));
        QVERIFY(!m_delegate->modifiedFiles().contains(between));
        QVERIFY(m_delegate->openDocumentAtPath(left));
        QVERIFY(shows(user));
    }

    // Both pages' processes end while a file is shown; a moment later the user clicks into the
    // editor, types, and clicks another file's row in the list (then, in a row, the first file's
    // row again), all before the editor is back, as a hurried user on a loaded machine does; the
    // page may come back without its message channel (loaded again, then made anew). The keys are
    // the file's they were typed into: its unsaved text holds them once the page is back (or the
    // window says they were lost, naming it), the file clicked shows its own text, and nothing
    // is doubled.
    void keysTypedAsTheEditorComesBackThenAnotherRowStayTheirFile_data()
    {
        QTest::addColumn<QString>("comesBack");
        QTest::addColumn<bool>("backToFirst");
        QTest::newRow("comes back") << QString() << false;
        QTest::newRow("without its channel, made anew") << QStringLiteral("made anew") << false;
        QTest::newRow("without its channel, made anew, first row again") << QStringLiteral("made anew") << true;
        QTest::newRow("without its channel once, held as it loads again") << QStringLiteral("held") << false;
        QTest::newRow("without its channel once, held as it loads again, first row again") << QStringLiteral("held") << true;
    }
    void keysTypedAsTheEditorComesBackThenAnotherRowStayTheirFile()
    {
        QFETCH(QString, comesBack);
        QFETCH(bool, backToFirst);
        const bool held = comesBack == QLatin1String("held");
        const int row = (comesBack.isEmpty() ? 0 : held ? 3 : 1) + int(backToFirst);
        const auto layoutBack = showListBesideEditor();
        QTRY_VERIFY(!m_window->isAnimating());
        FileListView *list = m_window->fileList();
        QTRY_VERIFY(list->isVisible() && list->height() > 200 && editor()->isVisible() && editor()->width() > 200);
        const QString diskD = QStringLiteral("@startuml\nA -> B: hello d %1\n@enduml\n").arg(row);
        const QString diskA = QStringLiteral("sequenceDiagram\n  A->>B: hello a %1\n").arg(row);
        const QString d = file(QStringLiteral("back-d-%1.puml").arg(row), diskD);
        const QString a = file(QStringLiteral("back-a-%1.msd").arg(row), diskA);
        QVERIFY(m_delegate->openDocumentAtPath(a));
        openForTypingInActiveWindow(d, diskD);
        const auto rowOf = [list](const QString &path) {
            FileTreeView *tree = list->treeView();
            const QModelIndex index = list->model()->indexForPath(path, QUuid());
            return index.isValid() ? tree->viewport()->mapToGlobal(tree->visualRect(index).center()) : QPoint();
        };
        const QPoint rowA = rowOf(a);
        const QPoint rowD = rowOf(d);
        QVERIFY(!rowA.isNull() && !rowD.isNull());
        // Low in the editor, clear of the notice of the page's end over the middle of the window.
        const QPoint inEditor = editor()->mapToGlobal(QPoint(editor()->width() / 3, editor()->height() - 40));

        QObject watching; // only while this test runs
        if (comesBack == QLatin1String("made anew"))
            PageTest::leaveOutMessageChannelFromNextLoads(editor()->page(), &watching);
        // Held: the page is loaded without its channel once, and held as it is loaded again,
        // until the click on the row has gone on without it.
        int loads = 0;
        if (held)
            connect(editor(), &QWebEngineView::loadStarted, &watching, [this, &loads]() {
                if (++loads == 1)
                    PageTest::leaveOutMessageChannel(editor()->page());
            });
        bool told = false;
        bool diagramTold = false;
        connect(editor(), &WebView::pageProcessEnded, &watching, [&told]() { told = true; });
        connect(diagram(), &WebView::pageProcessEnded, &watching, [&diagramTold]() { diagramTold = true; });
        const pid_t ended = killPage(editor());
        QVERIFY(ended > 0);
        QVERIFY(killPage(diagram()) > 0);
        QTRY_VERIFY(told && diagramTold);
        // The notice of the pages' end covers the middle of the window, where the rows clicked
        // below may be (each row of this table lists two more files): the user taps it away
        // first, and the notices still waiting behind it.
        ToastView *notice = m_window->toasts();
        QTRY_VERIFY(notice->isVisible());
        for (int taps = 0; notice->isVisible() && taps < 40; ++taps) {
            const QString shown = notice->currentNotice().value_or(ToastView::Notice()).title;
            const QPoint centre = notice->mapToGlobal(notice->rect().center());
            QVERIFY(xdotool({QStringLiteral("mousemove"), QString::number(centre.x()), QString::number(centre.y()),
                             QStringLiteral("click"), QStringLiteral("1")}));
            QTRY_VERIFY(!notice->isVisible() || notice->currentNotice().value_or(ToastView::Notice()).title != shown);
        }
        QVERIFY(!notice->isVisible());
        const QString typed = QStringLiteral(" RK2X");
        const auto clickAt = [](QPoint point) {
            return QStringLiteral("xdotool mousemove %1 %2 click 1").arg(point.x()).arg(point.y());
        };
        QString steps = QStringLiteral("sleep 0.3 && ") + clickAt(inEditor) + QStringLiteral(" && xdotool type --delay 40 \"$1\" && ")
                        + clickAt(rowA);
        if (backToFirst)
            steps += QStringLiteral(" && sleep 0.3 && ") + clickAt(rowD);
        std::optional<HeldPage> loading;
        if (held) {
            QTRY_VERIFY_WITH_TIMEOUT(loads >= 2, ORVINTA_PAGE_LOAD_TIMEOUT_MS);
            loading.emplace(editor());
            QVERIFY(loading->holding());
        }
        XTypist user(QStringLiteral("sh"), {QStringLiteral("-c"), steps, QStringLiteral("user"), typed});
        QTRY_VERIFY_WITH_TIMEOUT(user.done(), ORVINTA_PATIENT_TIMEOUT_MS);
        QVERIFY2(user.succeeded(), qPrintable(user.errors()));
        QCOMPARE(user.receivedText(), typed);
        const QString shown = backToFirst ? d : a;
        QTRY_COMPARE_WITH_TIMEOUT(m_delegate->currentFilePath(), std::optional<QString>(shown), ORVINTA_PATIENT_TIMEOUT_MS);
        if (loading) {
            QTRY_VERIFY(!keys()->isWaiting());
            SKIP_IF_ENDED_WHILE_HELD((*loading));
            loading.reset();
        }
        QTRY_VERIFY_WITH_TIMEOUT(editor()->isPageLoaded() && editor()->isPageConnected() && !editor()->isPageProcessGone()
                                     && !keys()->holdsInput() && keys()->keysInFlight() == 0,
                                 ORVINTA_PAGE_LOAD_TIMEOUT_MS);
        // The keys are the text's of d, or, when the page came back without its message channel
        // after the click on the other row had gone on without it (d's text then no longer the
        // first the page is handed), the window says they were lost, naming d: never a's.
        const auto lostSaid = [&]() {
            return failures().filter(QStringLiteral("typed into “") + QFileInfo(d).fileName() + QStringLiteral("” were lost")).size() == 1;
        };
        QTRY_VERIFY_WITH_TIMEOUT(keeper()->latestEditorText(d) == std::optional<QString>(diskD + typed) || lostSaid(),
                                 ORVINTA_PATIENT_TIMEOUT_MS);
        const bool kept = !lostSaid();
        const QString textOfD = kept ? diskD + typed : diskD;
        QCOMPARE(keeper()->latestEditorText(d).value_or(diskD), textOfD);
        QVERIFY(!m_delegate->modifiedFiles().contains(a));
        QCOMPARE(keeper()->latestEditorText(a), std::nullopt);
        QVERIFY(shows(backToFirst ? textOfD : diskA));
        QVERIFY(m_delegate->openDocumentAtPath(backToFirst ? a : d));
        QVERIFY(shows(backToFirst ? diskA : textOfD));
        if (kept)
            QCOMPARE(recoveryText(d), diskD + typed);
    }

    // A file's review is shown and the user has typed into it; the editor page's process ends
    // and the user goes on typing (a click into the text, Ctrl+End, letters) while it is loaded
    // again; then, the page held as it comes back (a loaded machine), another file's row is
    // clicked. The text the page loaded again is handed is never typed into it as keys: the
    // review kept for the file holds the text reviewed with the keys typed since, once.
    void aReviewedTextIsNotTypedAgainAfterTheEditorEnds_data()
    {
        QTest::addColumn<bool>("otherRow");
        QTest::newRow("typed as it loads") << false;
        QTest::newRow("typed as it loads, then held, another row") << true;
    }
    void aReviewedTextIsNotTypedAgainAfterTheEditorEnds()
    {
        QFETCH(bool, otherRow);
        const QString tag = QString::number(int(otherRow));
        const auto layoutBack = showListBesideEditor();
        QTRY_VERIFY(!m_window->isAnimating());
        FileListView *list = m_window->fileList();
        QTRY_VERIFY(list->isVisible() && list->height() > 200 && editor()->isVisible() && editor()->width() > 200);
        const QString diskC = QStringLiteral("@startuml\nA -> B: hello c %1\n@enduml\n").arg(tag);
        const QString diskB = QStringLiteral("sequenceDiagram\n  A->>B: hello b %1\n").arg(tag);
        const QString c = file(QStringLiteral("typed-review-c%1.puml").arg(tag), diskC);
        const QString b = file(QStringLiteral("typed-review-b%1.msd").arg(tag), diskB);
        AssistantProposer assistant(m_delegate, m_dir.path(), diagram());
        QVERIFY(assistant.ready());
        QVERIFY(m_delegate->openDocumentAtPath(b));
        openForTypingInActiveWindow(c, diskC);
        const QPoint inEditor = editor()->mapToGlobal(QPoint(editor()->width() * 3 / 5, editor()->height() - 40));
        const auto clickInEditor = [&inEditor]() {
            return xdotool({QStringLiteral("mousemove"), QString::number(inEditor.x()), QString::number(inEditor.y()),
                            QStringLiteral("click"), QStringLiteral("1")})
                   && xdotool({QStringLiteral("key"), QStringLiteral("ctrl+End")});
        };
        // Two proposals, the second while the first is under review, and keys typed into it.
        const QString first = diskC + QStringLiteral("    Assistant->>User: Here is a suggested step\n");
        assistant.propose(c, first);
        QVERIFY(PageTest::waitFor(editor(), QStringLiteral("document.body.classList.contains('reviewing')"), ORVINTA_PATIENT_TIMEOUT_MS));
        QTRY_VERIFY_WITH_TIMEOUT(m_delegate->lookupFileModification(c), ORVINTA_PATIENT_TIMEOUT_MS);
        const QString second = first + QStringLiteral("    Assistant->>User: Here is a suggested step\n");
        assistant.propose(c, second);
        QVERIFY(shows(second));
        QVERIFY(clickInEditor());
        const QString inReview = QStringLiteral(" KMREVIEW");
        QVERIFY(typeOnX(inReview));
        const QString reviewed = second + inReview;
        QTRY_COMPARE_WITH_TIMEOUT(keeper()->latestEditorText(c), std::optional<QString>(reviewed), ORVINTA_PATIENT_TIMEOUT_MS);

        const pid_t ended = endTheEditor();
        QVERIFY(ended > 0);
        QVERIFY(clickInEditor());
        const QString whileLoading = QStringLiteral(" KMLOADING");
        QVERIFY(typeOnX(whileLoading));
        QTRY_VERIFY_WITH_TIMEOUT(editor()->isPageLoaded() && editor()->isPageConnected() && !editor()->isPageProcessGone()
                                     && !keys()->holdsInput() && keys()->keysInFlight() == 0,
                                 ORVINTA_PAGE_LOAD_TIMEOUT_MS);
        QString kept = reviewed + whileLoading;
        QTRY_COMPARE_WITH_TIMEOUT(keeper()->latestEditorText(c).value_or(QString()), kept, ORVINTA_PATIENT_TIMEOUT_MS);
        if (otherRow) {
            // The caret at the start of the review; then the page loaded again is held (a loaded
            // machine) as it is handed an Edit menu command: the keys typed next (Ctrl+End,
            // letters) are held for it until it has put the command in place, and it does so only
            // once the user has clicked the other row.
            QVERIFY(xdotool({QStringLiteral("key"), QStringLiteral("ctrl+Home")}));
            QVERIFY(PageTest::waitFor(editor(),
                                      QStringLiteral("(function () { const p = window.editorPage.diffEditor().getModifiedEditor()"
                                                     ".getPosition(); return p.lineNumber === 1 && p.column === 1; })()"),
                                      ORVINTA_PATIENT_TIMEOUT_MS));
            HeldPage held(editor());
            QVERIFY(held.holding());
            m_delegate->copy();
            QVERIFY(keys()->holdsInput());
            QVERIFY(xdotool({QStringLiteral("key"), QStringLiteral("ctrl+End")}));
            const QString whileHeld = QStringLiteral(" KMHELD");
            QVERIFY(typeOnX(whileHeld));
            kept += whileHeld;
            FileTreeView *tree = list->treeView();
            const QModelIndex index = list->model()->indexForPath(b, QUuid());
            QVERIFY(index.isValid());
            const QPoint rowB = tree->viewport()->mapToGlobal(tree->visualRect(index).center());
            // Let go while the click on the row waits for the keys held for the page.
            held.releaseOnceWaited(keys());
            QVERIFY(xdotool({QStringLiteral("mousemove"), QString::number(rowB.x()), QString::number(rowB.y()),
                             QStringLiteral("click"), QStringLiteral("1")}));
            QTRY_COMPARE_WITH_TIMEOUT(m_delegate->currentFilePath(), std::optional<QString>(b), ORVINTA_PATIENT_TIMEOUT_MS);
            QTRY_VERIFY(!keys()->isWaiting());
            SKIP_IF_ENDED_WHILE_HELD(held);
            QTRY_VERIFY_WITH_TIMEOUT(!keys()->holdsInput() && keys()->keysInFlight() == 0, ORVINTA_PATIENT_TIMEOUT_MS);
            QTRY_COMPARE_WITH_TIMEOUT(keeper()->latestEditorText(c).value_or(QString()), kept, ORVINTA_PATIENT_TIMEOUT_MS);
            // The list the user clicked into has the keyboard after those keys.
            QVERIFY2(QApplication::focusWidget() == tree, QApplication::focusWidget() ? QApplication::focusWidget()->metaObject()->className() : "none");
        }
        QVERIFY(m_delegate->writeRecoveryCopyOnQuit().isEmpty());
        QCOMPARE(PendingProposalStore::load().value(c).reviewed, kept);
        if (otherRow) {
            QVERIFY(shows(diskB));
            QVERIFY(m_delegate->openDocumentAtPath(c));
        }
        QVERIFY(shows(kept));
    }

    // Edit menu commands given while the editor page is loaded again take their turn with the
    // keys typed around them, once the page holds its text: Paste pastes the clipboard at the
    // caret, Select All then Delete deletes the text.
    void editCommandsWhileTheEditorLoadsGoInOrderWithTheKeys_data()
    {
        QTest::addColumn<QString>("command");
        QTest::newRow("Paste") << QStringLiteral("paste");
        QTest::newRow("Select All, then Delete") << QStringLiteral("select all");
    }
    void editCommandsWhileTheEditorLoadsGoInOrderWithTheKeys()
    {
        QFETCH(QString, command);
        const bool paste = command == QLatin1String("paste");
        const QString disk = QStringLiteral("sequenceDiagram\n  E->>M: %1\n").arg(command);
        const QString path = file(QStringLiteral("edit-command-%1.msd").arg(int(paste)), disk);
        const QString user = disk + QStringLiteral(" OWN");
        const pid_t ended = typeThenEndTheEditor(path, disk, user);
        QVERIFY(ended > 0);
        QGuiApplication::clipboard()->setText(QStringLiteral("<CLIP>"));
        {
            HeldPage loading(editor());
            QVERIFY(loading.holding());
            QTRY_VERIFY(editorHasFocus());
            QVERIFY(typeOnX(QStringLiteral("ab")));
            if (paste) {
                m_delegate->paste();
                QVERIFY(typeOnX(QStringLiteral("cd")));
            } else {
                m_delegate->selectAll();
                const int held = keys()->inputHeld();
                QVERIFY(xdotool({QStringLiteral("key"), QStringLiteral("Delete")}));
                QTRY_VERIFY(keys()->inputHeld() >= held + 2);
            }
            SKIP_IF_ENDED_WHILE_HELD(loading);
        }
        const QString expected = paste ? user + QStringLiteral("ab<CLIP>cd") : QString();
        QTRY_VERIFY_WITH_TIMEOUT(loadedAgain(editor(), ended) && !keys()->holdsInput() && keys()->keysInFlight() == 0,
                                 ORVINTA_PATIENT_TIMEOUT_MS);
        QTRY_COMPARE(editorText(), expected);
        QTRY_COMPARE(keeper()->latestEditorText(path), std::optional<QString>(expected));
    }

    // The assistant proposes a change to the file shown while the editor page is loaded again,
    // and the user types before and after it. Once the page is back the proposal is shown as a
    // review of the user's text with every key typed, and Reject gives that text back.
    void aProposalTakenWhileTheEditorLoadsIsReviewedOnceItIsBack()
    {
        const QString disk = QStringLiteral("sequenceDiagram\n  P->>R: proposed while loading\n");
        const QString path = file(QStringLiteral("proposed-while-loading.msd"), disk);
        const QString user = disk + QStringLiteral(" OWN");
        AssistantProposer assistant(m_delegate, m_dir.path(), diagram());
        QVERIFY(assistant.ready());
        const pid_t ended = typeThenEndTheEditor(path, disk, user);
        QVERIFY(ended > 0);
        const QString proposed = disk + QStringLiteral("  R->>P: PROPOSED\n");
        {
            HeldPage loading(editor());
            QVERIFY(loading.holding());
            QTRY_VERIFY(editorHasFocus());
            QVERIFY(typeOnX(QStringLiteral("before")));
            assistant.propose(path, proposed);
            QVERIFY(typeOnX(QStringLiteral("after")));
            SKIP_IF_ENDED_WHILE_HELD(loading);
        }
        const QString own = user + QStringLiteral("beforeafter");
        QTRY_VERIFY_WITH_TIMEOUT(loadedAgain(editor(), ended), ORVINTA_PATIENT_TIMEOUT_MS);
        QVERIFY(PageTest::waitFor(editor(), QStringLiteral("document.body.classList.contains('reviewing')"), ORVINTA_PATIENT_TIMEOUT_MS));
        QTRY_VERIFY_WITH_TIMEOUT(m_delegate->lookupFileModification(path), ORVINTA_PATIENT_TIMEOUT_MS);
        QCOMPARE(m_delegate->lookupFileModification(path)->before, own);
        QVERIFY(shows(proposed));
        QVERIFY(m_delegate->rejectProposal(path));
        QVERIFY(shows(own));
        QTRY_COMPARE(keeper()->latestEditorText(path), std::optional<QString>(own));
        QTRY_COMPARE(recoveryText(path), own);
    }

    // A file's unsaved text is under review of a proposal when the editor page's process ends;
    // while the page is loaded again (held), the assistant's Accept All saves the review, and the
    // user opens another file and the first again, typing into it meanwhile and after, the page
    // let go. The edit the page reports for the review accepted comes only after the file was
    // opened again: the keys go into the accepted text at its end, in order, each once, and no
    // text the application shows replaces the editor's under them.
    void keysTypedAfterAnAcceptWhileTheEditorLoadsGoIntoTheAcceptedText()
    {
        const QString disk = QStringLiteral("sequenceDiagram\n  A->>B: accepted while loading\n");
        const QString path = file(QStringLiteral("accepted-while-loading.msd"), disk);
        const QString other = file(QStringLiteral("opened-after-accept.msd"), disk + QStringLiteral("%% the other file\n"));
        const QString user = disk + QStringLiteral(" OWN");
        AssistantProposer assistant(m_delegate, m_dir.path(), diagram());
        QVERIFY(assistant.ready());
        openForTypingInActiveWindow(path, disk);
        pressKeys(user.mid(disk.size()));
        QTRY_COMPARE(keeper()->latestEditorText(path), std::optional<QString>(user));
        const QString proposed = user + QStringLiteral("\n  B->>A: PROPOSED\n");
        assistant.propose(path, proposed);
        QVERIFY(PageTest::waitFor(editor(), QStringLiteral("document.body.classList.contains('reviewing')"), ORVINTA_PATIENT_TIMEOUT_MS));
        const pid_t ended = endTheEditor();
        QVERIFY(ended > 0);
        const QString first = QStringLiteral(" KM0027Z");
        const QString second = QStringLiteral(" KM0028Z");
        {
            HeldPage loading(editor());
            QVERIFY(loading.holding());
            QTRY_VERIFY(editorHasFocus());
            assistant.acceptAll();
            // Typed while the opening of the other file waits for the page, and on after the
            // first file is shown again, slower.
            XTypist typist(QStringLiteral("sh"),
                           {QStringLiteral("-c"),
                            QStringLiteral("sleep 0.2 && xdotool key ctrl+End && xdotool type --delay 40 \"$1\" && "
                                           "xdotool type --delay 100 \"$2\""),
                            QStringLiteral("typist"), first, second});
            loading.releaseOnceWaited(keys());
            QVERIFY(m_delegate->openDocumentAtPath(other));
            QVERIFY(m_delegate->openDocumentAtPath(path));
            QCOMPARE(m_delegate->currentFilePath(), std::optional<QString>(path));
            QVERIFY(QTest::qWaitFor([&]() { return typist.received() >= first.size() + second.size(); }, ORVINTA_PATIENT_TIMEOUT_MS));
            SKIP_IF_ENDED_WHILE_HELD(loading);
        }
        QTRY_VERIFY_WITH_TIMEOUT(loadedAgain(editor(), ended) && !keys()->holdsInput() && keys()->keysInFlight() == 0,
                                 ORVINTA_PATIENT_TIMEOUT_MS);
        QTRY_COMPARE_WITH_TIMEOUT(QString::fromUtf8(TestFiles::readBytes(path)), proposed, ORVINTA_PATIENT_TIMEOUT_MS);
        const QString typedIn = proposed + first + second;
        QTRY_COMPARE_WITH_TIMEOUT(editorText(), typedIn, ORVINTA_PATIENT_TIMEOUT_MS);
        QTRY_COMPARE(keeper()->latestEditorText(path), std::optional<QString>(typedIn));
        QVERIFY(m_delegate->modifiedFiles().contains(path));
        QVERIFY(!m_delegate->modifiedFiles().contains(other));
        QVERIFY(m_delegate->openDocumentAtPath(other));
        QCOMPARE(recoveryText(path), typedIn);
        QVERIFY(m_delegate->openDocumentAtPath(path));
        QVERIFY(shows(typedIn));
    }

    // The editor page's process ends; the user opens another file while it loads again and types
    // into it (a click into the text, Ctrl+End, letters), goes to a third file and back, the
    // assistant proposes a change to it and the user types into the review; then, the page held,
    // Ctrl+Q. The keys typed while the page loaded are in the user's own text behind the review,
    // those typed into the review in the review kept for the next start, or the quit asks.
    void keysTypedWhileTheEditorLoadsThenIntoAReviewAreKeptByAQuit_data()
    {
        QTest::addColumn<bool>("widgetMade");
        QTest::newRow("clicked before the page's widget is made") << false;
        QTest::newRow("clicked once the page's widget is made") << true;
    }
    void keysTypedWhileTheEditorLoadsThenIntoAReviewAreKeptByAQuit()
    {
        QFETCH(bool, widgetMade);
        const QString tag = QString::number(int(widgetMade));
        const QString diskB = QStringLiteral("sequenceDiagram\n  B->>C: left\n");
        const QString diskC = QStringLiteral("@startuml\nA -> B: hello c\n@enduml\n");
        const QString diskD = QStringLiteral("@startuml\nA -> B: hello d\n@enduml\n");
        const QString b = file(QStringLiteral("review-quit-b%1.msd").arg(tag), diskB);
        const QString c = file(QStringLiteral("review-quit-c%1.puml").arg(tag), diskC);
        const QString d = file(QStringLiteral("review-quit-d%1.puml").arg(tag), diskD);
        AssistantProposer assistant(m_delegate, m_dir.path(), diagram());
        QVERIFY(assistant.ready());
        openForTypingInActiveWindow(b, diskB);
        // The user was elsewhere in the window (a row of the file list clicked) when the page ended.
        QLineEdit elsewhere(m_window);
        elsewhere.setGeometry(m_window->width() - 160, m_window->height() - 30, 150, 24);
        elsewhere.show();
        elsewhere.raise();
        elsewhere.setFocus();
        QTRY_VERIFY(elsewhere.hasFocus());
        bool told = false;
        QObject watching;
        connect(editor(), &WebView::pageProcessEnded, &watching, [&told]() { told = true; });
        const pid_t ended = killPage(editor());
        QVERIFY(ended > 0);
        QTRY_VERIFY(told);
        QVERIFY(m_delegate->openDocumentAtPath(c));
        if (widgetMade)
            QTRY_VERIFY_WITH_TIMEOUT(editor()->focusProxy(), ORVINTA_PAGE_LOAD_TIMEOUT_MS);
        // Each marker as the user types it: a click into the text below its end, Ctrl+End, then
        // the letters.
        const QPoint below = editor()->mapToGlobal(QPoint(editor()->width() * 3 / 5, editor()->height() - 40));
        const QString first = QStringLiteral(" KMLOADA");
        const QString second = QStringLiteral(" KMLOADB");
        for (const QString &marker : {first, second}) {
            QVERIFY(xdotool({QStringLiteral("mousemove"), QString::number(below.x()), QString::number(below.y()),
                             QStringLiteral("click"), QStringLiteral("1")}));
            QVERIFY(xdotool({QStringLiteral("key"), QStringLiteral("ctrl+End")}));
            QVERIFY(typeOnX(marker));
        }
        QCOMPARE(elsewhere.text(), QString());
        const QString loading = first + second;
        QVERIFY(m_delegate->openDocumentAtPath(d));
        QVERIFY(m_delegate->openDocumentAtPath(c));
        const QString own = diskC + loading;
        QVERIFY(shows(own));
        QTRY_COMPARE_WITH_TIMEOUT(keeper()->latestEditorText(c), std::optional<QString>(own), ORVINTA_PATIENT_TIMEOUT_MS);
        const QString proposed = own + QStringLiteral("\nC -> A: PROPOSED\n");
        assistant.propose(c, proposed);
        QVERIFY(PageTest::waitFor(editor(), QStringLiteral("document.body.classList.contains('reviewing')"), ORVINTA_PATIENT_TIMEOUT_MS));
        QTRY_VERIFY_WITH_TIMEOUT(m_delegate->lookupFileModification(c), ORVINTA_PATIENT_TIMEOUT_MS);
        QCOMPARE(m_delegate->lookupFileModification(c)->before, own);
        caretToEnd();
        const QString inReview = QStringLiteral("KMREVIEW");
        QVERIFY(typeOnX(inReview));
        QTRY_VERIFY_WITH_TIMEOUT(keeper()->latestEditorText(c).value_or(QString()).contains(inReview), ORVINTA_PATIENT_TIMEOUT_MS);

        auto held = std::make_unique<HeldPage>(editor());
        QVERIFY(held->holding());
        keys()->setTimeoutMs(500);
        QString copyAtQuit;
        std::optional<PendingProposalStore::Entry> storedAtQuit;
        ClosingRefused refused(m_window, [&]() {
            copyAtQuit = recoveryText(c);
            storedAtQuit = PendingProposalStore::load().value(c);
        });
        auto guard = std::make_unique<QuitGuard>(m_delegate, m_window);
        QString asked;
        answerNextQuestion(QuitGuard::cancelText, &asked);
        const QString whileHeld = QStringLiteral("KMHELD");
        const std::unique_ptr<XTypist> typist = typeThenQuit(whileHeld, QStringLiteral("0"));
        QVERIFY(runApplicationUntil([&]() { return !asked.isEmpty() || refused.letThrough(); }));
        guard.reset();
        QTRY_VERIFY_WITH_TIMEOUT(typist->done(), ORVINTA_PATIENT_TIMEOUT_MS);
        SKIP_IF_ENDED_WHILE_HELD(*held);
        held.reset();
        // The keys typed while the page was held go in at the caret of the review.
        QTRY_VERIFY_WITH_TIMEOUT(!keys()->holdsInput() && keys()->keysInFlight() == 0, ORVINTA_PATIENT_TIMEOUT_MS);
        QTRY_VERIFY_WITH_TIMEOUT(keeper()->latestEditorText(c).value_or(QString()).contains(inReview + whileHeld),
                                 ORVINTA_PATIENT_TIMEOUT_MS);
        const QString last = *keeper()->latestEditorText(c);
        if (refused.letThrough()) {
            QVERIFY2(asked.isEmpty(), qPrintable(asked));
            QCOMPARE(copyAtQuit, own);
            QVERIFY(storedAtQuit);
            QCOMPARE(storedAtQuit->before, own);
            QCOMPARE(storedAtQuit->reviewed, last);
        } else {
            QVERIFY2(asked.contains(QStringLiteral("did not hand over the last keys")), qPrintable(asked));
        }
        QVERIFY(m_delegate->writeRecoveryCopyOnQuit().isEmpty());
        QCOMPARE(recoveryText(c), own);
        QCOMPARE(PendingProposalStore::load().value(c).reviewed, last);
    }

    // A navigation the editor page is refused (a link it follows, an address its script sets)
    // loads nothing: the page keeps its document, and keys typed on the X keyboard after it go
    // into that text at once, as before, with no other file opened first.
    void keysAfterARefusedNavigationGoIntoTheText()
    {
        const QString text = QStringLiteral("sequenceDiagram\n  N->>R: refused\n");
        const QString path = file(QStringLiteral("refused-nav.msd"), text);
        openForTypingInActiveWindow(path, text);
        auto *page = qobject_cast<LocalWebPage *>(editor()->page());
        QVERIFY(page);
        QSignalSpy refused(page, &LocalWebPage::navigationRefused);
        QSignalSpy finished(editor(), &QWebEngineView::loadFinished);
        PageTest::evaluate(editor(), QStringLiteral("window.location.href = 'http://127.0.0.1:9/?elsewhere=1'"));
        QTRY_VERIFY_WITH_TIMEOUT(!refused.isEmpty(), ORVINTA_PATIENT_TIMEOUT_MS);
        QTRY_VERIFY_WITH_TIMEOUT(!finished.isEmpty(), ORVINTA_PATIENT_TIMEOUT_MS);
        QVERIFY(editor()->isPageLoaded());
        QTRY_VERIFY(editorHasFocus());
        const QString typed = QStringLiteral("AFTERNAV");
        QVERIFY(typeOnX(typed));
        QTRY_COMPARE_WITH_TIMEOUT(keeper()->latestEditorText(path), std::optional<QString>(text + typed),
                                  ORVINTA_PATIENT_TIMEOUT_MS);
        QCOMPARE(editorText(), text + typed);
        QVERIFY(!keys()->holdsInput());
    }

    // While a navigation the editor page is refused is under way (the page's script sets
    // another address; the application refuses it), another file is opened and keys are typed
    // on the X keyboard into it. Keys typed before it were handed to the page, which was held
    // and is busy: the page stays, the keys handed before go into the file left, the file
    // opened follows them and the keys typed after it go into that, once, in order; a step
    // asked next waits for the keys the page had not handled.
    void keysAndTextsHandedDuringARefusedNavigationGoWhereTheyWereTyped_data()
    {
        QTest::addColumn<QString>("before"); // typed into the file left, before the navigation
        QTest::addColumn<QString>("during"); // typed into the file opened while it is under way
        QTest::newRow("keys on their way") << QStringLiteral("xyz") << QString();
        QTest::newRow("keys on their way, keys typed meanwhile") << QStringLiteral("xyz") << QStringLiteral("qrs");
        QTest::newRow("keys typed meanwhile") << QString() << QStringLiteral("qrs");
    }
    void keysAndTextsHandedDuringARefusedNavigationGoWhereTheyWereTyped()
    {
        QFETCH(QString, before);
        QFETCH(QString, during);
        const QString row = QString::number(before.size() + 2 * during.size());
        const QString aText = QStringLiteral("sequenceDiagram\n  A->>B: left %1\n").arg(row);
        const QString bText = QStringLiteral("sequenceDiagram\n  B->>A: opened %1\n").arg(row);
        const QString a = file(QStringLiteral("nav-left-%1.msd").arg(row), aText);
        const QString b = file(QStringLiteral("nav-opened-%1.msd").arg(row), bText);
        openForTypingInActiveWindow(a, aText);
        keys()->setTimeoutMs(120000);
        auto *page = qobject_cast<LocalWebPage *>(editor()->page());
        QVERIFY(page);
        QSignalSpy refused(page, &LocalWebPage::navigationRefused);
        QSignalSpy finished(editor(), &QWebEngineView::loadFinished);
        const auto typedDuring = std::make_shared<bool>(during.isEmpty());
        QMetaObject::Connection underWay;
        underWay = connect(editor(), &QWebEngineView::loadStarted, this, [this, b, during, typedDuring, &underWay]() {
            disconnect(underWay);
            m_delegate->openDocumentAtPath(b);
            if (!during.isEmpty())
                *typedDuring = xdotool({QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("40"), during});
        });
        const auto cleanup = qScopeGuard([&underWay]() { disconnect(underWay); });
        // The page sets another address, then stays busy a while: as it handles the first key
        // held for it, or at once.
        const QString navigate = QStringLiteral("window.location.href = 'http://127.0.0.1:9/?elsewhere=%1';"
                                                " { const t = Date.now(); while (Date.now() - t < 3000) {} }").arg(row);
        if (before.isEmpty()) {
            editor()->page()->runJavaScript(navigate);
        } else {
            PageTest::evaluate(editor(), QStringLiteral("window.addEventListener('keydown', function once(e) {"
                                                        " if (!e.isTrusted) return; window.removeEventListener('keydown', once, true); %1 }, true)")
                                             .arg(navigate));
            HeldPage held(editor());
            QVERIFY(held.holding());
            QVERIFY(typeOnX(before));
            SKIP_IF_ENDED_WHILE_HELD(held);
        }
        QTRY_VERIFY_WITH_TIMEOUT(!finished.isEmpty(), ORVINTA_PATIENT_TIMEOUT_MS);
        QVERIFY(!refused.isEmpty());
        QVERIFY(*typedDuring);
        QVERIFY(editor()->isPageLoaded());
        // A step asked now waits for the keys the page had not handled: the file left has them.
        QVERIFY(keys()->settle());
        QCOMPARE(keeper()->latestEditorText(a).value_or(aText), aText + before);
        // The file opened opens at its start, whatever line the caret was on in the file left.
        QTRY_COMPARE_WITH_TIMEOUT(keeper()->latestEditorText(b).value_or(bText), during + bText, ORVINTA_PATIENT_TIMEOUT_MS);
        QTRY_COMPARE(editorText(), during + bText);
        QCOMPARE(keeper()->latestEditorText(a).value_or(aText), aText + before);
        QTRY_VERIFY(!keys()->holdsInput());
        // Keys typed now go on into the file shown, at once.
        QVERIFY(typeOnX(QStringLiteral("end")));
        QTRY_COMPARE_WITH_TIMEOUT(keeper()->latestEditorText(b), std::optional<QString>(during + QStringLiteral("end") + bText),
                                  ORVINTA_PATIENT_TIMEOUT_MS);
        QCOMPARE(editorText(), during + QStringLiteral("end") + bText);
    }

    // The editor page's process ends and the page loaded again stays held (a loaded machine);
    // the user types, then quits (the window's closing, as the Quit command asks it). The quit
    // does not end the application under the keys held for the page: it waits for them, then
    // asks as for text no copy holds; Cancel keeps the window, and the keys go in once the page
    // is back and the window has the keyboard again, and the quit after that keeps them without
    // asking.
    void aQuitWhileTheEditorIsLoadedAgainKeepsTheKeysTypedIntoIt_data()
    {
        QTest::addColumn<bool>("untitled");
        QTest::newRow("a file") << false;
        QTest::newRow("the untitled document") << true;
    }
    void aQuitWhileTheEditorIsLoadedAgainKeepsTheKeysTypedIntoIt()
    {
        QFETCH(bool, untitled);
        const QString user = QStringLiteral("sequenceDiagram\n unsaved %1").arg(int(untitled));
        std::optional<QString> path;
        showUnsavedText(user, untitled, QStringLiteral("quit-held-keys.msd"), path);
        if (QTest::currentTestFailed())
            return;
        const pid_t ended = killPage(editor());
        QVERIFY(ended > 0);
        QTRY_VERIFY(pageProcess(editor()) > 0 && pageProcess(editor()) != ended && !editor()->isPageLoaded());
        const QString typed = QStringLiteral("QUITNOSTOP");
        auto guard = std::make_unique<QuitGuard>(m_delegate, m_window);
        {
            HeldPage loading(editor());
            QVERIFY(loading.holding());
            QTRY_VERIFY(editorHasFocus());
            QVERIFY(typeOnX(typed));
            // The page stays held for all of the wait: how long it lasts changes nothing.
            keys()->setTimeoutMs(500);
            QString asked;
            answerNextQuestion(QuitGuard::cancelText, &asked);
            QVERIFY(!m_window->close());
            QVERIFY2(asked.contains(QStringLiteral("did not hand over the last keys")), qPrintable(asked));
            QVERIFY(m_window->isVisible());
            SKIP_IF_ENDED_WHILE_HELD(loading);
        }
        guard.reset();
        QTRY_VERIFY_WITH_TIMEOUT(loadedAgain(editor(), ended), ORVINTA_PAGE_LOAD_TIMEOUT_MS);
        // The window has the keyboard back once the question is gone (no window manager gives
        // it back here: the suite does), whether before or after the page has come back.
        m_window->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(m_window, ORVINTA_PATIENT_TIMEOUT_MS));
        QTRY_COMPARE_WITH_TIMEOUT(editorText(), user + typed, ORVINTA_PATIENT_TIMEOUT_MS);
        QTRY_VERIFY(!keys()->holdsInput() && keys()->keysInFlight() == 0);
        if (untitled)
            QTRY_COMPARE(m_delegate->untitledText(), std::optional<QString>(user + typed));
        // The quit that goes on now writes them.
        QVERIFY(m_delegate->writeRecoveryCopyOnQuit().isEmpty());
        QCOMPARE(keptCopy(path), user + typed);
    }

    // Ctrl+Q on the X keyboard right after keys the editor page has not taken: its process
    // ended a moment before (the keys typed once the application knows, while it is loaded
    // again), it is held (a loaded machine), or a file handed over by another start, or opened,
    // waited for it (the keys typed during that wait, Ctrl+Q once the file is shown). The quit
    // keeps the keys in their document's copy or asks; it never ends the application without
    // them. Cancelled, the keys go into their document once the page takes them and the window
    // has the keyboard again.
    void ctrlQRightAfterKeysThePageHasNotTakenKeepsThemOrAsks_data()
    {
        QTest::addColumn<QString>("page");
        QTest::addColumn<bool>("untitled");
        QTest::newRow("ended, a file") << QStringLiteral("ended") << false;
        QTest::newRow("ended, the untitled document") << QStringLiteral("ended") << true;
        QTest::newRow("held, a file") << QStringLiteral("held") << false;
        QTest::newRow("held, the untitled document") << QStringLiteral("held") << true;
        QTest::newRow("a hand-over waited for it") << QStringLiteral("hand-over") << false;
        QTest::newRow("an opening waited for it") << QStringLiteral("open") << false;
    }
    void ctrlQRightAfterKeysThePageHasNotTakenKeepsThemOrAsks()
    {
        QFETCH(QString, page);
        QFETCH(bool, untitled);
        static int round = 0;
        const QString tag = QString::number(++round);
        const QString user = QStringLiteral("sequenceDiagram\n ctrlq %1").arg(tag);
        const QString typed = QStringLiteral("QUITNOSTOP");
        std::optional<QString> path;
        showUnsavedText(user, untitled, QStringLiteral("ctrlq-%1.msd").arg(tag), path);
        if (QTest::currentTestFailed())
            return;
        const bool switching = page == QLatin1String("hand-over") || page == QLatin1String("open");
        const QString otherText = QStringLiteral("sequenceDiagram\n  O->>Q: opened %1\n").arg(tag);
        const QString other = file(QStringLiteral("ctrlq-other-%1.msd").arg(tag), otherText);
        // Where the keys belong: the document shown, or the file the switch opened.
        const std::optional<QString> keysDocument = switching ? std::optional<QString>(other) : path;

        std::unique_ptr<HeldPage> held;
        pid_t ended = 0;
        std::unique_ptr<XTypist> typist;
        if (page == QLatin1String("ended")) {
            bool told = false;
            QObject watching;
            connect(editor(), &WebView::pageProcessEnded, &watching, [&told]() { told = true; });
            ended = killPage(editor());
            QVERIFY(ended > 0);
            QTRY_VERIFY(told);
            QTRY_VERIFY(editorHasFocus());
            typist = typeThenQuit(typed, QStringLiteral("0.6"));
        } else {
            held = std::make_unique<HeldPage>(editor());
            QVERIFY(held->holding());
        }
        if (page == QLatin1String("held")) {
            typist = typeThenQuit(typed, QStringLiteral("0"));
        }
        if (switching) {
            // Keys on their way into the file left, then the switch waits for them; the user
            // types on once it waits, and presses Ctrl+Q once the other file is shown.
            pressKeys(QStringLiteral(" akeys"));
            keys()->setTimeoutMs(3000);
            QTimer typeOnceWaiting;
            connect(&typeOnceWaiting, &QTimer::timeout, &typeOnceWaiting, [&]() {
                if (!keys()->isWaiting())
                    return;
                typeOnceWaiting.stop();
                typist.reset(XTypist::typing(typed));
            });
            typeOnceWaiting.start(5);
            if (page == QLatin1String("hand-over"))
                m_delegate->readFileFromURL(QUrl::fromLocalFile(other));
            else
                QVERIFY(m_delegate->openDocumentAtPath(other));
            typeOnceWaiting.stop();
            QVERIFY2(typist, "the switch did not wait for the page");
            QCOMPARE(m_delegate->currentFilePath(), std::optional<QString>(other));
            QTRY_VERIFY_WITH_TIMEOUT(typist->done(), ORVINTA_PATIENT_TIMEOUT_MS);
            QVERIFY2(typist->succeeded(), qPrintable(typist->errors()));
            QTRY_COMPARE(typist->received(), typed.size());
            typist = std::make_unique<XTypist>(QStringList{QStringLiteral("key"), QStringLiteral("ctrl+q")});
        }
        // A page held stays held for all of the quit's wait: how long it lasts changes nothing.
        if (held)
            keys()->setTimeoutMs(500);

        QString keptAtQuit;
        QString leftKeptAtQuit;
        ClosingRefused refused(m_window, [&]() {
            keptAtQuit = keptCopy(keysDocument);
            if (path)
                leftKeptAtQuit = keptCopy(path);
        });
        auto guard = std::make_unique<QuitGuard>(m_delegate, m_window);
        QString asked;
        answerNextQuestion(QuitGuard::cancelText, &asked);
        QVERIFY(runApplicationUntil([&]() { return !asked.isEmpty() || refused.letThrough(); }));
        guard.reset();
        QTRY_VERIFY_WITH_TIMEOUT(typist->done(), ORVINTA_PATIENT_TIMEOUT_MS);
        QVERIFY2(typist->succeeded(), qPrintable(typist->errors()));
        QVERIFY(m_window->isVisible());
        if (held)
            SKIP_IF_ENDED_WHILE_HELD(*held);
        if (refused.letThrough()) {
            // Let through only with the keys in their document's copy.
            QVERIFY2(asked.isEmpty(), qPrintable(asked));
            if (switching) {
                QVERIFY2(keptAtQuit.contains(typed), qPrintable(keptAtQuit));
                QCOMPARE(leftKeptAtQuit, user + QStringLiteral(" akeys"));
            } else {
                QCOMPARE(keptAtQuit, user + typed);
            }
        } else {
            QVERIFY2(asked.contains(QStringLiteral("did not hand over the last keys")), qPrintable(asked));
        }
        // The user is in another window while the page catches up: keys held for the page wait
        // until the window has the keyboard again (a page without it drops them), then go in.
        QWidget elsewhere;
        elsewhere.resize(200, 100);
        elsewhere.show();
        elsewhere.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&elsewhere, ORVINTA_PATIENT_TIMEOUT_MS));
        held.reset();
        if (ended)
            QTRY_VERIFY_WITH_TIMEOUT(loadedAgain(editor(), ended), ORVINTA_PATIENT_TIMEOUT_MS);
        if (switching)
            QTRY_COMPARE_WITH_TIMEOUT(editorText(), otherText, ORVINTA_PATIENT_TIMEOUT_MS);
        elsewhere.hide();
        m_window->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(m_window, ORVINTA_PATIENT_TIMEOUT_MS));
        // (The Ctrl key of the quit, handed to the page behind the letters, makes no edit to
        // report.)
        QTRY_VERIFY_WITH_TIMEOUT(!keys()->holdsInput(), ORVINTA_PATIENT_TIMEOUT_MS);
        // A page let go after a long hold takes a while to catch up on a loaded machine.
        if (switching) {
            QTRY_COMPARE_WITH_TIMEOUT(keeper()->latestEditorText(*path), std::optional<QString>(user + QStringLiteral(" akeys")),
                                      ORVINTA_PATIENT_TIMEOUT_MS);
            QTRY_VERIFY_WITH_TIMEOUT(editorText().contains(typed), ORVINTA_PATIENT_TIMEOUT_MS);
            QCOMPARE(editorText().count(typed), 1);
            QCOMPARE(QString(editorText()).remove(typed), otherText);
            QTRY_COMPARE_WITH_TIMEOUT(keeper()->latestEditorText(other), std::optional<QString>(editorText()),
                                      ORVINTA_PATIENT_TIMEOUT_MS);
        } else {
            QTRY_COMPARE_WITH_TIMEOUT(editorText(), user + typed, ORVINTA_PATIENT_TIMEOUT_MS);
            if (untitled)
                QTRY_COMPARE_WITH_TIMEOUT(m_delegate->untitledText(), std::optional<QString>(user + typed), ORVINTA_PATIENT_TIMEOUT_MS);
            else
                QTRY_COMPARE_WITH_TIMEOUT(keeper()->latestEditorText(*path), std::optional<QString>(user + typed),
                                          ORVINTA_PATIENT_TIMEOUT_MS);
        }
        // The quit that goes on now keeps them without asking.
        QVERIFY(m_delegate->writeRecoveryCopyOnQuit().isEmpty());
        QCOMPARE(keptCopy(keysDocument), switching ? editorText() : user + typed);
    }
};

ORVINTA_WEBENGINE_TEST_MAIN(TestPageReloadDesktop)
#include "tst_pagereloaddesktop.moc"
