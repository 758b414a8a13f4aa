// A page whose process ends (a crash, the out-of-memory killer: here a real `kill -9` of the
// page's renderer) is loaded again with the document's text as the application holds it, and
// the window says so once. Until the editor is back, the steps that need its text say that it
// cannot be read, the text held is in the recovery copy, and nothing waits for the page that is
// gone (a save under way, the keys handed to it, a file handed over meanwhile).
#include "UntitledAnswer.h"
#include "AppWindowSuite.h"
#include "SharedAnswer.h"
#include "StdoutCapture.h"
#include "documents/CurrentFileKeeper.h"
#include "documents/RecoveryFileManager.h"
#include "documents/SavePanelHelper.h"
#include "webbridge/EditorKeyLedger.h"
#include "webbridge/LocalHTMLWebView.h"
#include "webbridge/ZoomControlsToolbar.h"
#include "webbridge/ZoomManager.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QPointer>
#include <QScopeGuard>
#include <QTimer>
#include <QToolButton>
#include <QWebEngineScriptCollection>
#include <csignal>

#include <utility>

using PageTest::value;
using TestFiles::readBytes;

namespace {

pid_t pageProcess(WebView *view)
{
    return pid_t(view->page()->renderProcessPid());
}

// A page's process stopped (SIGSTOP) from construction until it is ended (SIGKILL), at the
// latest at the end of the scope; ended once, so no other process that takes its number later is
// ever hit.
class StoppedPage
{
public:
    explicit StoppedPage(WebView *view) : m_pid(pageProcess(view))
    {
        if (m_pid > 0 && ::kill(m_pid, SIGSTOP) != 0)
            m_pid = 0;
    }
    ~StoppedPage() { end(); }
    StoppedPage(const StoppedPage &) = delete;
    StoppedPage &operator=(const StoppedPage &) = delete;
    pid_t pid() const { return m_pid; }
    bool end()
    {
        return m_pid > 0 && !std::exchange(m_ended, true) && ::kill(m_pid, SIGKILL) == 0;
    }

private:
    pid_t m_pid;
    bool m_ended = false;
};

QString recoveryText(const QString &path)
{
    const std::optional<QString> copy = RecoveryFileManager::getRecoveryFileURL(path);
    return copy ? QString::fromUtf8(readBytes(*copy)) : QString();
}

} // namespace

class TestPageProcess : public AppWindowSuite
{
    Q_OBJECT

    bool shows(const QString &text) { return PageTest::editorShows(editor(), text, 60000); }
    CurrentFileKeeper *keeper() const { return m_delegate->currentFileKeeper(); }
    QString file(const QString &name, const QString &text) { return AppWindowSuite::file(name, text.toUtf8()); }

    // Ends the page's process as the out-of-memory killer does; answers the process ended.
    pid_t killPage(WebView *view)
    {
        const pid_t pid = pageProcess(view);
        if (pid <= 0 || ::kill(pid, SIGKILL) != 0)
            return 0;
        return pid;
    }
    // The page runs in another process than `ended` and has loaded to the end.
    static bool loadedAgain(WebView *view, pid_t ended)
    {
        return view->isPageLoaded() && !view->isPageProcessGone() && pageProcess(view) > 0 && pageProcess(view) != ended;
    }
    QStringList failuresSaying(const QString &part) const { return failures().filter(part); }
    // The editor is back and takes the user's input: its page has spoken (a page that came up
    // without its message channel is loaded once more first) and holds the text it was handed.
    // Typing by script goes past the app's hold on input, so it waits for this as keys would.
    bool editorTakesInput() const
    {
        return editor()->isPageLoaded() && editor()->isPageConnected() && !m_delegate->editorKeyLedger()->holdsInput();
    }

    // Opens a file with the caret at the end of its text; keys pressed next are handed to the
    // page, not held for it.
    void openWithCaretAtEnd(const QString &path, const QString &text)
    {
        m_delegate->openDocumentAtPath(path);
        QVERIFY(shows(text));
        PageTest::evaluate(editor(), QStringLiteral("(function () { const ed = window.codeEditor.editor;"
                                                    " const m = window.codeEditor.getModel(); ed.focus();"
                                                    " ed.setPosition(m.getFullModelRange().getEndPosition()); })()"));
        editor()->setFocus();
        QTRY_VERIFY(editor()->focusProxy());
        QTRY_VERIFY(editorTakesInput());
    }

    // The window has the keyboard; the editor page's process ends, and while `watching` lives
    // every document the page loads comes without its message channel (it is loaded again, then
    // made anew). Returns once the page is loading again, before it has loaded.
    void endEditorLoadingWithoutItsChannel(QObject *watching)
    {
        m_window->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(m_window));
        PageTest::leaveOutMessageChannelFromNextLoads(editor()->page(), watching);
        const pid_t ended = killPage(editor());
        QVERIFY(ended > 0);
        QTRY_VERIFY(pageProcess(editor()) > 0 && pageProcess(editor()) != ended && editor()->focusProxy()
                    && !editor()->isPageLoaded());
    }

    // Opens a file and types `typed` at its end as the keyboard does; answers the text made.
    QString openAndType(const QString &path, const QString &text, const QString &typed)
    {
        m_delegate->openDocumentAtPath(path);
        if (!shows(text) || !QTest::qWaitFor([this]() { return editorTakesInput(); }, ORVINTA_PATIENT_TIMEOUT_MS))
            return {};
        PageTest::typeAtEnd(editor(), typed);
        return text + typed;
    }

private slots:
    void initTestCase() { QVERIFY(openWindow()); }
    void cleanupTestCase() { closeWindow(); }
    void init()
    {
        m_notices.clear();
        m_delegate->editorKeyLedger()->setTimeoutMs(EditorKeyLedger::defaultTimeoutMs);
        // Untitled text an earlier test typed is not this test's: it is let go as a file opens
        // over it (which asks first).
        if (!m_delegate->currentFilePath() && keeper()->holdsUntitledText()) {
            UntitledAnswer letGo(UntitledTextPrompt::Answer::dontSave);
            QVERIFY(m_delegate->openDocumentAtPath(file(QStringLiteral("after-untitled.msd"), "sequenceDiagram\n")));
        }
    }

    // The editor is loaded again with the shown document's text as held here: a file's unsaved
    // text, the untitled document's, a file's review (shown as a review again). The window says
    // so once, naming the document; the recovery copy holds the unsaved text; keys typed after
    // are the same document's.
    void anEditorThatEndsIsLoadedAgainWithTheTextHeld_data()
    {
        QTest::addColumn<QString>("document");
        QTest::newRow("a file's unsaved text") << QStringLiteral("unsaved");
        QTest::newRow("the untitled document") << QStringLiteral("untitled");
        QTest::newRow("a file under review") << QStringLiteral("review");
    }
    void anEditorThatEndsIsLoadedAgainWithTheTextHeld()
    {
        QFETCH(QString, document);
        const QString disk = QStringLiteral("sequenceDiagram\n  A->>B: on disk %1\n").arg(document);
        const QString path = file(QStringLiteral("ended-%1.msd").arg(document), disk);
        QString held;
        QString named = QStringLiteral("“ended-%1.msd”").arg(document);
        if (document == QLatin1String("unsaved")) {
            held = openAndType(path, disk, QStringLiteral("  B->>A: typed before the end\n"));
            QTRY_COMPARE(keeper()->latestEditorText(path), std::optional<QString>(held));
        } else if (document == QLatin1String("untitled")) {
            named = QStringLiteral("the untitled document");
            keeper()->closeCurrentFile();
            const QString kept = m_delegate->untitledText().value_or(QString());
            QVERIFY(shows(kept));
            QTRY_VERIFY(editorTakesInput());
            PageTest::typeAtEnd(editor(), QStringLiteral("untitled typed before the end"));
            held = kept + QStringLiteral("untitled typed before the end");
            QTRY_COMPARE(m_delegate->untitledText(), std::optional<QString>(held));
        } else {
            held = disk + QStringLiteral("  B->>A: proposed\n");
            m_delegate->recordProposal(path, disk, held);
            QTRY_VERIFY(m_delegate->lookupFileModification(path));
            m_delegate->openDocumentAtPath(path);
            QVERIFY(shows(held));
            QVERIFY(PageTest::waitFor(editor(), QStringLiteral("document.body.classList.contains('reviewing')")));
        }
        m_notices.clear();

        const pid_t ended = killPage(editor());
        QVERIFY(ended > 0);
        QTRY_VERIFY_WITH_TIMEOUT(loadedAgain(editor(), ended), ORVINTA_PAGE_LOAD_TIMEOUT_MS);
        QVERIFY(shows(held));
        if (document == QLatin1String("review"))
            QVERIFY(PageTest::waitFor(editor(), QStringLiteral("document.body.classList.contains('reviewing')")));
        else if (document == QLatin1String("untitled"))
            QCOMPARE(RecoveryFileManager::readUntitledCopy(), std::optional<QString>(held));
        else
            QCOMPARE(recoveryText(path), held);
        const QStringList told = failuresSaying(QStringLiteral("stopped unexpectedly"));
        QCOMPARE(told.size(), 1);
        QVERIFY2(told.first().contains(named), qPrintable(told.first()));
        QCOMPARE(QString::fromUtf8(readBytes(path)), disk);

        // Typed into the page loaded again: the same document's.
        QTRY_VERIFY(editorTakesInput());
        QVERIFY(shows(held));
        PageTest::typeAtEnd(editor(), QStringLiteral(" after"));
        if (document == QLatin1String("untitled")) {
            QTRY_COMPARE(m_delegate->untitledText(), std::optional<QString>(held + QStringLiteral(" after")));
        } else {
            QTRY_COMPARE(keeper()->latestEditorText(path), std::optional<QString>(held + QStringLiteral(" after")));
            QCOMPARE(m_delegate->currentFilePath(), std::optional<QString>(path));
        }
        if (document == QLatin1String("review"))
            QVERIFY(m_delegate->rejectProposal(path));
    }

    // Save, Save As and export asked while the editor is gone (at the moment its process ended,
    // before it is loaded again) say that its text cannot be read, naming the file; nothing is
    // written, no dialog opens, and the recovery copy holds the text. Once it is back, Save
    // writes the text held.
    void stepsThatNeedTheEditorSayItIsGone_data()
    {
        QTest::addColumn<QString>("step");
        QTest::newRow("save") << QStringLiteral("save");
        QTest::newRow("save as") << QStringLiteral("save as");
        QTest::newRow("export") << QStringLiteral("export");
    }
    void stepsThatNeedTheEditorSayItIsGone()
    {
        QFETCH(QString, step);
        const QString disk = QStringLiteral("sequenceDiagram\n  A->>B: %1 on disk\n").arg(step);
        const QString name = QStringLiteral("gone-%1.msd").arg(QString(step).replace(QLatin1Char(' '), QLatin1Char('-')));
        const QString path = file(name, disk);
        const QString typed = openAndType(path, disk, QStringLiteral("  B->>A: typed\n"));
        QTRY_COMPARE(keeper()->latestEditorText(path), std::optional<QString>(typed));
        m_notices.clear();

        int dialogs = 0;
        SavePanelHelper::setPresenter([&dialogs](const SavePanelHelper::SavePanelConfig &, QWidget *,
                                                 SavePanelHelper::Completion done) {
            ++dialogs;
            done(std::nullopt);
        });
        const auto restore = qScopeGuard([] { SavePanelHelper::setPresenter({}); });
        QSignalSpy ended(m_delegate, &AppDelegate::currentFileSaveEnded);
        QObject stepTaken; // the step runs only while this test is there
        connect(editor(), &WebView::pageProcessEnded, &stepTaken, [this, step]() {
            if (step == QLatin1String("save"))
                m_delegate->saveCurrentFile();
            else if (step == QLatin1String("save as"))
                m_delegate->saveCurrentFileAs();
            else
                m_delegate->exportCurrentFile(QStringLiteral("png"));
        });
        const pid_t gone = killPage(editor());
        QVERIFY(gone > 0);
        QTRY_VERIFY(!failuresSaying(QStringLiteral("cannot be read")).isEmpty());
        const QString said = failuresSaying(QStringLiteral("cannot be read")).first();
        QVERIFY2(said.contains(QStringLiteral("“") + name + QStringLiteral("”")), qPrintable(said));
        QCOMPARE(dialogs, 0);
        if (step != QLatin1String("export")) {
            QCOMPARE(ended.size(), 1);
            QCOMPARE(ended.first().first().toBool(), false);
        }
        QCOMPARE(recoveryText(path), typed);
        QCOMPARE(QString::fromUtf8(readBytes(path)), disk);

        QTRY_VERIFY_WITH_TIMEOUT(loadedAgain(editor(), gone), ORVINTA_PAGE_LOAD_TIMEOUT_MS);
        QTRY_VERIFY(editorTakesInput());
        QVERIFY(shows(typed));
        ended.clear();
        m_delegate->saveCurrentFile();
        QTRY_COMPARE(ended.size(), 1);
        QCOMPARE(ended.first().first().toBool(), true);
        QCOMPARE(QString::fromUtf8(readBytes(path)), typed);
        QTRY_VERIFY(!m_delegate->modifiedFiles().contains(path));
    }

    // A save that waits for the editor's text when the editor's process ends stops waiting: it
    // says the text cannot be read, the text held is in the recovery copy, and a file handed
    // over while it waited opens (it waited for the save to end).
    void aSaveUnderWayWhenTheEditorEndsLetsAHandedOverFileOpen()
    {
        const QString aDisk = QStringLiteral("sequenceDiagram\n  A->>B: saved while it ends\n");
        const QString bText = QStringLiteral("sequenceDiagram\n  B->>A: handed over meanwhile\n");
        const QString a = file(QStringLiteral("underway-a.msd"), aDisk);
        const QString b = file(QStringLiteral("underway-b.msd"), bText);
        const QString typed = openAndType(a, aDisk, QStringLiteral("  A->>B: typed\n"));
        QTRY_COMPARE(keeper()->latestEditorText(a), std::optional<QString>(typed));
        m_notices.clear();

        QSignalSpy ended(m_delegate, &AppDelegate::currentFileSaveEnded);
        // Stopped, so the save's question to the page is never answered before the process ends.
        StoppedPage page(editor());
        QVERIFY(page.pid() > 0);
        m_delegate->saveCurrentFile();
        m_delegate->readFileFromURL(QUrl::fromLocalFile(b));
        QCOMPARE(m_delegate->currentFilePath(), std::optional<QString>(a));
        QVERIFY(ended.isEmpty());
        QVERIFY(page.end());

        QVERIFY(ended.wait(60000) || !ended.isEmpty());
        QCOMPARE(ended.first().first().toBool(), false);
        QTRY_VERIFY(!failuresSaying(QStringLiteral("“underway-a.msd” could not be saved")).isEmpty());
        QVERIFY(!failuresSaying(QStringLiteral("cannot be read")).isEmpty());
        QTRY_COMPARE(m_delegate->currentFilePath(), std::optional<QString>(b));
        QTRY_VERIFY_WITH_TIMEOUT(loadedAgain(editor(), page.pid()), ORVINTA_PAGE_LOAD_TIMEOUT_MS);
        QVERIFY(shows(bText));
        QCOMPARE(QString::fromUtf8(readBytes(a)), aDisk);
        QCOMPARE(recoveryText(a), typed);
        QCOMPARE(keeper()->unsavedTextOf(a), std::optional<QString>(typed));
        QVERIFY(!keeper()->unsavedTextOf(b));
    }

    // Keys handed to a page whose process then ends before it handled them are typed again into
    // the page loaded in its place: a step that waits for them (a switch, a file handed over, a
    // quit) waits for that page, and the keys go into the file they were typed in, before the
    // step goes on. The window tells of the end once, naming the file shown after the step.
    void keysHandedToAnEndedPageGoIntoTheirFileBeforeTheStep_data()
    {
        QTest::addColumn<QString>("step");
        QTest::newRow("switch") << QStringLiteral("switch");
        QTest::newRow("hand-over") << QStringLiteral("hand-over");
        QTest::newRow("quit") << QStringLiteral("quit");
    }
    void keysHandedToAnEndedPageGoIntoTheirFileBeforeTheStep()
    {
        QFETCH(QString, step);
        const QString aText = QStringLiteral("sequenceDiagram\n  A->>B: keys of %1\n").arg(step);
        const QString bText = QStringLiteral("sequenceDiagram\n  B->>A: opened after %1\n").arg(step);
        const QString a = file(QStringLiteral("keys-a-%1.msd").arg(step), aText);
        const QString b = file(QStringLiteral("keys-b-%1.msd").arg(step), bText);
        QVERIFY(!m_delegate->currentFilePath() || *m_delegate->currentFilePath() != b);
        openWithCaretAtEnd(a, aText);
        m_notices.clear();

        StoppedPage page(editor());
        QVERIFY(page.pid() > 0);
        QTest::keyClicks(editor()->focusProxy(), QStringLiteral(" lost"));
        QVERIFY(m_delegate->editorKeyLedger()->keysInFlight() > 0);
        // The step waits far longer than any machine needs; the process ends once it waits.
        m_delegate->editorKeyLedger()->setTimeoutMs(600000);
        QObject ending; // ends the page only while this test is there
        QTimer::singleShot(300, &ending, [&page]() { page.end(); });
        if (step == QLatin1String("switch")) {
            m_delegate->openDocumentAtPath(b);
            QCOMPARE(m_delegate->currentFilePath(), std::optional<QString>(b));
        } else if (step == QLatin1String("hand-over")) {
            m_delegate->readFileFromURL(QUrl::fromLocalFile(b));
            QTRY_COMPARE(m_delegate->currentFilePath(), std::optional<QString>(b));
        } else {
            const QMap<QString, QString> unkept = m_delegate->writeRecoveryCopyOnQuit();
            QVERIFY2(unkept.isEmpty(), qPrintable(QStringList(unkept.values()).join(QLatin1Char(';'))));
            m_delegate->openDocumentAtPath(b);
        }
        QCOMPARE(m_delegate->editorKeyLedger()->keysInFlight(), 0);
        const QString typed = aText + QStringLiteral(" lost");
        QCOMPARE(keeper()->unsavedTextOf(a), std::optional<QString>(typed));
        QCOMPARE(recoveryText(a), typed);
        QTRY_VERIFY_WITH_TIMEOUT(loadedAgain(editor(), page.pid()), ORVINTA_PAGE_LOAD_TIMEOUT_MS);
        QVERIFY(shows(bText));
        QVERIFY(!keeper()->unsavedTextOf(b));
        QCOMPARE(QString::fromUtf8(readBytes(a)), aText);
        // The window names the document shown after the step, not the one the step left.
        QTRY_VERIFY(!failuresSaying(QStringLiteral("stopped unexpectedly")).isEmpty());
        const QStringList told = failuresSaying(QStringLiteral("stopped unexpectedly"));
        QCOMPARE(told.size(), 1);
        QVERIFY2(told.first().contains(QStringLiteral("“keys-b-%1.msd”").arg(step)), qPrintable(told.first()));
    }

    // A switch that waited in vain for a page that lags behind hands it the other file's text;
    // the page's process then ends before it handled the keys of the file left. Those keys were
    // that file's: they never go into the file shown, and the keys typed after the switch do.
    void keysOfTheFileLeftNeverGoIntoTheFileShownAfterAnEnd()
    {
        const QString aText = QStringLiteral("sequenceDiagram\n  A->>B: left in vain\n");
        const QString bText = QStringLiteral("sequenceDiagram\n  B->>A: shown in vain\n");
        const QString a = file(QStringLiteral("vain-a.msd"), aText);
        const QString b = file(QStringLiteral("vain-b.msd"), bText);
        openWithCaretAtEnd(a, aText);

        StoppedPage page(editor());
        QVERIFY(page.pid() > 0);
        QTest::keyClicks(editor()->focusProxy(), QStringLiteral(" LEFT"));
        m_delegate->editorKeyLedger()->setTimeoutMs(100);
        m_delegate->openDocumentAtPath(b);
        m_delegate->editorKeyLedger()->setTimeoutMs(EditorKeyLedger::defaultTimeoutMs);
        QCOMPARE(m_delegate->currentFilePath(), std::optional<QString>(b));
        QTest::keyClicks(editor()->focusProxy(), QStringLiteral(" SHOWN"));
        QVERIFY(page.end());
        QTRY_VERIFY_WITH_TIMEOUT(loadedAgain(editor(), page.pid()), ORVINTA_PAGE_LOAD_TIMEOUT_MS);
        QTRY_VERIFY_WITH_TIMEOUT(!m_delegate->editorKeyLedger()->holdsInput() && m_delegate->editorKeyLedger()->keysInFlight() == 0,
                                 ORVINTA_PATIENT_TIMEOUT_MS);
        QTRY_COMPARE(editorText(), bText + QStringLiteral(" SHOWN"));
        QTRY_COMPARE(keeper()->latestEditorText(b), std::optional<QString>(bText + QStringLiteral(" SHOWN")));
        QVERIFY(!keeper()->unsavedTextOf(a) || !keeper()->unsavedTextOf(a)->contains(QStringLiteral("SHOWN")));
        QCOMPARE(QString::fromUtf8(readBytes(a)), aText);
    }

    // Another file's text the page never took (its script failed there, or the text could not be
    // put in): the page still shows the file left, and the keys typed for the file the window
    // names are not handed to it: they wait, and go into that file's text once a page holds it
    // (here the page loaded again after an end). The file left gets none of them.
    void keysTypedForATextThePageNeverTookWaitForIt_data()
    {
        QTest::addColumn<QString>("failing");
        QTest::newRow("the hand-over fails") << QStringLiteral("editorHandOff");
        QTest::newRow("the text fails to go in") << QStringLiteral("setEditorContentForRegularFile");
    }
    void keysTypedForATextThePageNeverTookWaitForIt()
    {
        QFETCH(QString, failing);
        const QString aText = QStringLiteral("sequenceDiagram\n  A->>B: left, still shown\n");
        const QString bText = QStringLiteral("sequenceDiagram\n  B->>A: named, never taken\n");
        const QString a = file(QStringLiteral("untaken-a-%1.msd").arg(failing), aText);
        const QString b = file(QStringLiteral("untaken-b-%1.msd").arg(failing), bText);
        openWithCaretAtEnd(a, aText);
        // Keys held for the page go in only while its window has the keyboard.
        m_window->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(m_window));
        PageTest::evaluate(editor(), QStringLiteral("window.%1 = function () { throw new Error('not taken'); }").arg(failing));

        StdoutCapture log;
        QVERIFY(m_delegate->openDocumentAtPath(b));
        QCOMPARE(m_delegate->currentFilePath(), std::optional<QString>(b));
        QTest::keyClicks(editor()->focusProxy(), QStringLiteral(" TYPED-FOR-B"));
        // The page answers once it has waited for that text in vain, and says what it holds (a
        // text taken as in place would let the keys into the text left).
        QTRY_VERIFY_WITH_TIMEOUT(log.soFar().contains("did not put in place what it was handed")
                                     || editorText().contains(QStringLiteral("TYPED")),
                                 ORVINTA_PATIENT_TIMEOUT_MS);
        QCOMPARE(editorText(), aText);
        QVERIFY(m_delegate->editorKeyLedger()->holdsInput());
        QCOMPARE(keeper()->latestEditorText(a).value_or(aText), aText);
        QVERIFY(!keeper()->unsavedTextOf(a));

        const pid_t ended = killPage(editor());
        QVERIFY(ended > 0);
        QTRY_VERIFY_WITH_TIMEOUT(loadedAgain(editor(), ended), ORVINTA_PAGE_LOAD_TIMEOUT_MS);
        QTRY_VERIFY_WITH_TIMEOUT(editorTakesInput(), ORVINTA_PATIENT_TIMEOUT_MS);
        QTRY_COMPARE(editorText(), bText + QStringLiteral(" TYPED-FOR-B"));
        QTRY_COMPARE(keeper()->latestEditorText(b), std::optional<QString>(bText + QStringLiteral(" TYPED-FOR-B")));
        QVERIFY(!keeper()->unsavedTextOf(a));
        QCOMPARE(QString::fromUtf8(readBytes(a)), aText);
    }

    // Keys pressed while the editor is being loaded again reach no empty page: they are held and
    // go in after the text it is loaded with, and once it is back nothing waits for any other.
    void keysPressedWhileTheEditorLoadsAgainGoInAfterItsText()
    {
        const QString disk = QStringLiteral("sequenceDiagram\n  A->>B: reloading\n");
        const QString path = file(QStringLiteral("keys-while-loading.msd"), disk);
        const QString typed = openAndType(path, disk, QStringLiteral("  B->>A: typed before the end\n"));
        QVERIFY(!typed.isEmpty());
        QTRY_COMPARE(keeper()->latestEditorText(path), std::optional<QString>(typed));

        // The user types in the editor; the new page's process is held before it has loaded, and
        // the keys are pressed then.
        m_window->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(m_window));
        editor()->setFocus();
        QTRY_VERIFY(QApplication::focusWidget() && (QApplication::focusWidget() == editor()
                                                    || editor()->isAncestorOf(QApplication::focusWidget())));
        const pid_t ended = killPage(editor());
        QVERIFY(ended > 0);
        QTRY_VERIFY(pageProcess(editor()) > 0 && pageProcess(editor()) != ended && editor()->focusProxy()
                    && !editor()->isPageLoaded());
        {
            const pid_t loading = pageProcess(editor());
            QVERIFY(::kill(loading, SIGSTOP) == 0);
            const auto resume = qScopeGuard([loading]() { ::kill(loading, SIGCONT); });
            QVERIFY(!editor()->isPageLoaded());
            QTest::keyClicks(editor()->focusProxy(), QStringLiteral(" gone"));
        }
        QTRY_VERIFY_WITH_TIMEOUT(loadedAgain(editor(), ended), ORVINTA_PAGE_LOAD_TIMEOUT_MS);
        QTRY_COMPARE_WITH_TIMEOUT(editorText(), typed + QStringLiteral(" gone"), 20000);
        QTRY_COMPARE(keeper()->latestEditorText(path), std::optional<QString>(typed + QStringLiteral(" gone")));
        QTRY_COMPARE(m_delegate->editorKeyLedger()->keysInFlight(), 0);
        const QMap<QString, QString> unkept = m_delegate->writeRecoveryCopyOnQuit();
        QVERIFY2(unkept.isEmpty(), qPrintable(QStringList(unkept.values()).join(QLatin1Char(';'))));
        QCOMPARE(recoveryText(path), typed + QStringLiteral(" gone"));
    }

    // Each time the editor comes back after its process ended, it talks to the application:
    // what is typed into it reaches the file's mark and recovery copy. So it does when the page
    // came up without its message channel (as the engine was seen to do when a new process
    // starts): it is loaded again.
    void theEditorLoadedAgainTalksToTheApplication_data()
    {
        QTest::addColumn<bool>("withoutChannel");
        QTest::newRow("process ended, several times") << false;
        QTest::newRow("loaded without its channel") << true;
    }
    void theEditorLoadedAgainTalksToTheApplication()
    {
        QFETCH(bool, withoutChannel);
        const QString disk = QStringLiteral("sequenceDiagram\n  A->>B: talks %1\n").arg(int(withoutChannel));
        const QString path = file(QStringLiteral("talks-%1.msd").arg(int(withoutChannel)), disk);
        m_delegate->openDocumentAtPath(path);
        QVERIFY(shows(disk));
        QString expected = disk;
        for (int round = 0; round < (withoutChannel ? 1 : 4); ++round) {
            if (withoutChannel) {
                PageTest::leaveOutMessageChannel(editor()->page());
                editor()->page()->triggerAction(QWebEnginePage::Reload);
                QTRY_VERIFY(!editor()->isPageLoaded());
            } else {
                const pid_t ended = killPage(editor());
                QVERIFY(ended > 0);
                QTRY_VERIFY_WITH_TIMEOUT(loadedAgain(editor(), ended), ORVINTA_PAGE_LOAD_TIMEOUT_MS);
            }
            QTRY_VERIFY(editorTakesInput());
            QVERIFY(shows(expected));
            const QString marker = QStringLiteral(" KROUND%1").arg(round);
            PageTest::typeAtEnd(editor(), marker);
            expected += marker;
            QTRY_COMPARE_WITH_TIMEOUT(keeper()->latestEditorText(path), std::optional<QString>(expected), 30000);
            QTRY_VERIFY(m_delegate->modifiedFiles().contains(path));
            QTRY_COMPARE_WITH_TIMEOUT(recoveryText(path), expected, 30000);
        }
        QVERIFY(m_delegate->openDocumentAtPath(file(QStringLiteral("talks-next-%1.msd").arg(int(withoutChannel)), disk)));
        QCOMPARE(recoveryText(path), expected);
        QCOMPARE(keeper()->unsavedTextOf(path), std::optional<QString>(expected));
    }

    // An editor that ends again before it is back is told of once, and a document with nothing
    // unsaved is not said to be kept in a recovery copy.
    void endingAgainBeforeItIsBackIsToldOnce()
    {
        const QString disk = QStringLiteral("sequenceDiagram\n  A->>B: saved\n");
        const QString path = file(QStringLiteral("ends-again.msd"), disk);
        m_delegate->openDocumentAtPath(path);
        QVERIFY(shows(disk));
        m_notices.clear();
        pid_t ended = 0;
        for (int i = 0; i < LocalHTMLWebView::maxReloadsWithoutLoad; ++i) {
            QTRY_VERIFY(pageProcess(editor()) > 0 && pageProcess(editor()) != ended);
            ended = killPage(editor());
            QVERIFY(ended > 0);
            QTRY_VERIFY(failuresSaying(QStringLiteral("stopped unexpectedly")).size() == 1);
        }
        QTRY_VERIFY_WITH_TIMEOUT(loadedAgain(editor(), ended), ORVINTA_PAGE_LOAD_TIMEOUT_MS);
        QVERIFY(shows(disk));
        const QStringList told = failuresSaying(QStringLiteral("stopped unexpectedly"));
        QCOMPARE(told.size(), 1);
        QVERIFY2(!told.first().contains(QStringLiteral("recovery copy")), qPrintable(told.first()));
    }

    // The diagram page that ends is loaded again and draws the document's text as held here
    // (unsaved edits included); the window says so once.
    void aDiagramThatEndsDrawsTheTextHeld()
    {
        const QString disk = QStringLiteral("sequenceDiagram\n  Alpha->>Beta: on disk\n");
        const QString path = file(QStringLiteral("drawn-again.msd"), disk);
        const QString typed = openAndType(path, disk, QStringLiteral("  Beta->>Zulu: typed before the end\n"));
        QTRY_COMPARE(keeper()->latestEditorText(path), std::optional<QString>(typed));
        const QString drawsZulu = QStringLiteral(
            "(function () { const c = document.querySelector('.msd-container');"
            " return !!(c && c.querySelector('svg') && c.textContent.includes('Zulu')); })()");
        QVERIFY(PageTest::waitFor(diagram(), drawsZulu, 60000));
        m_notices.clear();

        const bool shared = pageProcess(diagram()) == pageProcess(editor());
        const pid_t ended = killPage(diagram());
        QVERIFY(ended > 0);
        QTRY_VERIFY_WITH_TIMEOUT(loadedAgain(diagram(), ended), ORVINTA_PAGE_LOAD_TIMEOUT_MS);
        QVERIFY(PageTest::waitFor(diagram(), drawsZulu, 60000));
        const QStringList told = failuresSaying(QStringLiteral("stopped unexpectedly"));
        QCOMPARE(told.size(), 1);
        QVERIFY2(told.first().contains(QStringLiteral("diagram")) && told.first().contains(QStringLiteral("“drawn-again.msd”")),
                 qPrintable(told.first()));
        if (shared) {
            QTRY_VERIFY_WITH_TIMEOUT(loadedAgain(editor(), ended), ORVINTA_PAGE_LOAD_TIMEOUT_MS);
            QVERIFY(shows(typed));
        }
    }

    // Both pages ending at once are told in one notice, also when the engine reports their ends
    // a moment apart.
    void bothPagesEndingAtOnceAreToldOnce()
    {
        const QString disk = QStringLiteral("sequenceDiagram\n  A->>B: both end\n");
        const QString path = file(QStringLiteral("both-end.msd"), disk);
        m_delegate->openDocumentAtPath(path);
        QVERIFY(shows(disk));
        QTRY_VERIFY(pageProcess(diagram()) > 0 && pageProcess(editor()) > 0);
        m_notices.clear();
        // A notice the window revises counts as what it says now.
        const QMetaObject::Connection revised =
            connect(m_delegate, &AppDelegate::noticeRevised, this, [this](const QString &was, const QString &now) {
                for (auto &notice : m_notices)
                    if (notice.first == was)
                        notice.first = now;
            });
        const pid_t diagramProcess = pageProcess(diagram());
        const pid_t editorEnded = killPage(editor());
        const pid_t diagramEnded = diagramProcess == editorEnded ? editorEnded : killPage(diagram());
        QVERIFY(editorEnded > 0 && diagramEnded > 0);
        QTRY_VERIFY_WITH_TIMEOUT(loadedAgain(editor(), editorEnded), ORVINTA_PAGE_LOAD_TIMEOUT_MS);
        QTRY_VERIFY_WITH_TIMEOUT(loadedAgain(diagram(), diagramEnded), ORVINTA_PAGE_LOAD_TIMEOUT_MS);
        QVERIFY(shows(disk));
        disconnect(revised);
        const QStringList told = failuresSaying(QStringLiteral("stopped unexpectedly"));
        QCOMPARE(told.size(), 1);
        QVERIFY2(told.first().startsWith(QStringLiteral("The editor and the diagram are being loaded again"))
                     || told.first().startsWith(QStringLiteral("The editor and the diagram stopped unexpectedly")),
                 qPrintable(told.first()));
    }

    // The diagram page loaded again shows the drawing at the zoom the user chose.
    void aDiagramLoadedAgainKeepsItsZoom()
    {
        const QString disk = QStringLiteral("sequenceDiagram\n  Alpha->>Beta: zoomed\n");
        m_delegate->openDocumentAtPath(file(QStringLiteral("zoomed.msd"), disk));
        QVERIFY(shows(disk));
        const QString zoom = QStringLiteral("Math.round(window.getCurrentZoomLevel() * 100)");
        // The page in place for good: one that came up without its channel is loaded once more.
        const QString talks = QStringLiteral("typeof window.__orvintaAsyncResult === 'function'");
        QVERIFY(PageTest::waitFor(diagram(), talks));
        QVERIFY(PageTest::waitFor(diagram(), QStringLiteral("typeof window.getCurrentZoomLevel === 'function'")));
        const int before = value(diagram(), zoom).toInt();
        m_delegate->zoomManager()->zoomIn();
        m_delegate->zoomManager()->zoomIn();
        QTRY_VERIFY(value(diagram(), zoom).toInt() >= before + 20);
        const int chosen = value(diagram(), zoom).toInt();
        const pid_t ended = killPage(diagram());
        QVERIFY(ended > 0);
        QTRY_VERIFY_WITH_TIMEOUT(loadedAgain(diagram(), ended), ORVINTA_PAGE_LOAD_TIMEOUT_MS);
        QVERIFY(PageTest::waitFor(diagram(), talks));
        QTRY_COMPARE(value(diagram(), zoom).toInt(), chosen);
        m_delegate->zoomManager()->resetZoom();
        if (loadedAgain(editor(), ended) || editor()->isPageLoaded())
            QVERIFY(shows(disk));
    }

    // The zoom the toolbar set is the one a page loaded again comes back at; a navigation the
    // page is refused (a drawn link clicked) leaves its zoom alone.
    void aDiagramLoadedAgainKeepsTheToolbarsZoom()
    {
        const QString disk = QStringLiteral("sequenceDiagram\n  Alpha->>Beta: toolbar\n");
        m_delegate->openDocumentAtPath(file(QStringLiteral("toolbar.msd"), disk));
        QVERIFY(shows(disk));
        const QString zoom = QStringLiteral("Math.round(window.getCurrentZoomLevel() * 100)");
        const QString talks = QStringLiteral("typeof window.__orvintaAsyncResult === 'function'");
        QVERIFY(PageTest::waitFor(diagram(), talks));
        QVERIFY(PageTest::waitFor(diagram(), QStringLiteral("typeof window.getCurrentZoomLevel === 'function'")));
        m_delegate->zoomManager()->resetZoom();
        m_delegate->zoomManager()->zoomIn();
        m_delegate->zoomManager()->zoomIn();
        QTRY_COMPARE(value(diagram(), zoom).toInt(), 120);
        const pid_t ended = killPage(diagram());
        QVERIFY(ended > 0);
        QTRY_VERIFY_WITH_TIMEOUT(loadedAgain(diagram(), ended), ORVINTA_PAGE_LOAD_TIMEOUT_MS);
        QVERIFY(PageTest::waitFor(diagram(), talks));
        QTRY_COMPARE(value(diagram(), zoom).toInt(), 120);

        auto *toolbar = m_window->findChild<ZoomControlsToolbar *>();
        QVERIFY(toolbar);
        toolbar->resetButton()->click();
        QTRY_COMPARE(value(diagram(), zoom).toInt(), 100);
        // A drawn link clicked ends in a navigation the page refuses: the view reports a failed load
        // while the page it stayed on is still loaded.
        emit diagram()->loadFinished(false);
        QVERIFY(diagram()->isPageLoaded());
        QCOMPARE(value(diagram(), zoom).toInt(), 100);

        const pid_t again = killPage(diagram());
        QVERIFY(again > 0);
        QTRY_VERIFY_WITH_TIMEOUT(loadedAgain(diagram(), again), ORVINTA_PAGE_LOAD_TIMEOUT_MS);
        QVERIFY(PageTest::waitFor(diagram(), talks));
        QVERIFY(PageTest::waitFor(diagram(), QStringLiteral("document.querySelector('.msd-container svg') !== null")));
        QCOMPARE(value(diagram(), zoom).toInt(), 100);
    }

    // A page whose scripts the engine leaves out of every document it loads (as seen after its
    // process ended, however often it was loaded again) is made anew: the new page talks to
    // the app again and shows the text held here; nothing says it was left.
    void aPageThatKeepsLoadingWithoutItsChannelIsMadeAnew_data()
    {
        QTest::addColumn<bool>("isEditor");
        QTest::newRow("the editor") << true;
        QTest::newRow("the diagram") << false;
    }
    void aPageThatKeepsLoadingWithoutItsChannelIsMadeAnew()
    {
        QFETCH(bool, isEditor);
        const QString disk = QStringLiteral("sequenceDiagram\n  Renewed%1->>Beta: anew\n").arg(int(isEditor));
        const QString path = file(QStringLiteral("anew-%1.msd").arg(int(isEditor)), disk);
        m_delegate->openDocumentAtPath(path);
        QVERIFY(shows(disk));
        WebView *view = isEditor ? static_cast<WebView *>(editor()) : static_cast<WebView *>(diagram());
        const QString talks = QStringLiteral("typeof window.__orvintaAsyncResult === 'function'");
        QVERIFY(PageTest::waitFor(view, talks));
        m_notices.clear();

        // Each document this page loads from now on comes without the app's script.
        const QPointer<QWebEnginePage> old = view->page();
        QObject watching; // only while this test runs
        PageTest::leaveOutMessageChannelFromNextLoads(old, &watching);
        PageTest::leaveOutMessageChannel(old);
        old->triggerAction(QWebEnginePage::Reload);

        QTRY_VERIFY_WITH_TIMEOUT(view->page() != old.data(), ORVINTA_PAGE_LOAD_TIMEOUT_MS);
        QTRY_VERIFY(old.isNull());
        QTRY_VERIFY_WITH_TIMEOUT(view->isPageLoaded(), ORVINTA_PAGE_LOAD_TIMEOUT_MS);
        QVERIFY(PageTest::waitFor(view, talks));
        if (isEditor) {
            QTRY_VERIFY(editorTakesInput());
            QVERIFY(shows(disk));
            PageTest::typeAtEnd(editor(), QStringLiteral(" ANEW"));
            QTRY_COMPARE(keeper()->latestEditorText(path), std::optional<QString>(disk + QStringLiteral(" ANEW")));
        } else {
            QVERIFY(PageTest::waitFor(diagram(), QStringLiteral("(function () { const c = document.querySelector('.msd-container');"
                                                                " return !!(c && c.querySelector('svg') && c.textContent.includes('Renewed0')); })()")));
            // What the app asks the page is answered through the page's channel.
            SharedAnswer<ScriptResult> answer;
            diagram()->callAsyncJavaScript(QStringLiteral("return 6 * 7;"), {}, answer.receiver());
            QVERIFY(answer.wait("a question to the page made anew", 30000));
            QVERIFY2(answer->ok, qPrintable(answer->error));
            QCOMPARE(answer->value.toInt(), 42);
        }
        QVERIFY(failuresSaying(QStringLiteral("could not talk")).isEmpty());
    }

    // The editor's page ends and comes up without its message channel, twice, and is made anew
    // while keys typed into the file shown wait for it; another file's row is clicked as the new
    // page is put in place, before it has begun to load, and the wait for those keys has run
    // out. The new page takes the keys into the file they were typed into, then shows the file
    // opened.
    void aFileOpenedAsTheEditorIsMadeAnewIsShownOnceItIsBack()
    {
        const QString diskD = QStringLiteral("sequenceDiagram\n  D->>E: typed into\n");
        const QString diskA = QStringLiteral("sequenceDiagram\n  A->>B: opened meanwhile\n");
        const QString d = file(QStringLiteral("anew-typed.msd"), diskD);
        const QString a = file(QStringLiteral("anew-opened.msd"), diskA);
        openWithCaretAtEnd(d, diskD);
        QObject watching; // only while this test runs
        const QPointer<QWebEnginePage> old = editor()->page();
        endEditorLoadingWithoutItsChannel(&watching);
        if (QTest::currentTestFailed())
            return;
        const QString typed = QStringLiteral(" KEPT");
        QTest::keyClicks(editor()->focusProxy(), typed);
        QVERIFY(m_delegate->editorKeyLedger()->holdsKeys());
        bool opened = false;
        connect(editor(), &WebView::pageRenewed, &watching, [&]() {
            if (std::exchange(opened, true))
                return;
            m_delegate->editorKeyLedger()->setTimeoutMs(0);
            QVERIFY(m_delegate->openDocumentAtPath(a));
        });
        QTRY_VERIFY_WITH_TIMEOUT(opened && old.isNull(), ORVINTA_PAGE_LOAD_TIMEOUT_MS);
        QCOMPARE(m_delegate->currentFilePath(), std::optional<QString>(a));
        QTRY_VERIFY_WITH_TIMEOUT(editorTakesInput(), ORVINTA_PAGE_LOAD_TIMEOUT_MS);
        QVERIFY(shows(diskA));
        QTRY_COMPARE(keeper()->latestEditorText(d), std::optional<QString>(diskD + typed));
        QCOMPARE(keeper()->latestEditorText(a), std::nullopt);
        QVERIFY(m_delegate->openDocumentAtPath(d));
        QVERIFY(shows(diskD + typed));
    }

    // Edit ▸ Paste into a file while its editor page is loaded again; another file is opened
    // while the page shows nothing yet, and the page, without its message channel twice, is
    // made anew: the first text the new page is handed is the file opened. The paste was made
    // in the other file: it goes into no file, and the window says so, naming it.
    void aPasteMadeAsTheEditorComesBackGoesIntoNoOtherFile()
    {
        const QString diskP = QStringLiteral("sequenceDiagram\n  P->>Q: pasted into\n");
        const QString diskO = QStringLiteral("sequenceDiagram\n  O->>R: opened meanwhile\n");
        const QString pastedInto = file(QStringLiteral("paste-anew.msd"), diskP);
        const QString opened = file(QStringLiteral("paste-anew-opened.msd"), diskO);
        openWithCaretAtEnd(pastedInto, diskP);
        QObject watching; // only while this test runs
        endEditorLoadingWithoutItsChannel(&watching);
        if (QTest::currentTestFailed())
            return;
        bool openedThen = false;
        connect(editor(), &QWebEngineView::loadFinished, &watching, [&]() {
            if (openedThen || !editor()->isPageLoaded() || editor()->isPageConnected())
                return;
            openedThen = true;
            m_delegate->editorKeyLedger()->setTimeoutMs(0);
            QVERIFY(m_delegate->openDocumentAtPath(opened));
        });
        editor()->setFocus();
        QGuiApplication::clipboard()->setText(QStringLiteral(" PASTED"));
        m_delegate->paste();
        QTRY_VERIFY_WITH_TIMEOUT(openedThen, ORVINTA_PAGE_LOAD_TIMEOUT_MS);
        QTRY_VERIFY_WITH_TIMEOUT(editorTakesInput(), ORVINTA_PAGE_LOAD_TIMEOUT_MS);
        QVERIFY(shows(diskO));
        QTRY_COMPARE(failuresSaying(QStringLiteral("The paste into “paste-anew.msd” was lost")).size(), 1);
        QVERIFY(!editorText().contains(QStringLiteral("PASTED")));
        QCOMPARE(keeper()->latestEditorText(opened), std::nullopt);
        QVERIFY(!m_delegate->modifiedFiles().contains(opened));
        QVERIFY(!keeper()->latestEditorText(pastedInto).value_or(diskP).contains(QStringLiteral("PASTED")));
    }

    // A question put to the editor (behind the keys typed, as the review of a proposal asks
    // whether the text is still the one it read) while the page loaded again has not spoken
    // yet is answered once a page can answer, not failed: the page, without its message channel,
    // is made anew first.
    void aQuestionToTheEditorWaitsForAPageThatCanAnswer()
    {
        const QString disk = QStringLiteral("sequenceDiagram\n  Q->>A: asked\n");
        const QString path = file(QStringLiteral("asked-anew.msd"), disk);
        openWithCaretAtEnd(path, disk);
        QObject watching; // only while this test runs
        endEditorLoadingWithoutItsChannel(&watching);
        if (QTest::currentTestFailed())
            return;
        SharedAnswer<ScriptResult> answer;
        bool asked = false;
        connect(editor(), &QWebEngineView::loadFinished, &watching, [&]() {
            if (asked || !editor()->isPageLoaded() || editor()->isPageConnected())
                return;
            asked = true;
            m_delegate->editorKeyLedger()->putInEditorAnswering(QStringLiteral("window.codeEditor.getValue()"),
                                                                answer.receiver());
        });
        QTRY_VERIFY_WITH_TIMEOUT(asked, ORVINTA_PAGE_LOAD_TIMEOUT_MS);
        QVERIFY(answer.wait("the editor's answer", ORVINTA_PAGE_LOAD_TIMEOUT_MS));
        QVERIFY2(answer->ok, qPrintable(answer->error));
        QCOMPARE(answer->value.toString(), disk);
    }

    // A page that ends each time it is loaded again is left, and the window says so, after
    // telling once that it ended; it is not said to be loaded again after that. The recovery
    // copy is spoken of only for text of the user's own that no file holds: not for a saved
    // file, nor for one whose only change is a proposal under review. (Last: the editor stays
    // empty; each row begins with a window of its own.)
    void aPageLeftAfterEndingIsNotSaidToBeLoadedAgain_data()
    {
        QTest::addColumn<QString>("document");
        QTest::addColumn<bool>("copySpokenOf");
        QTest::newRow("a saved file") << QStringLiteral("saved") << false;
        QTest::newRow("a file with only a proposal") << QStringLiteral("proposal") << false;
        QTest::newRow("a file with unsaved text") << QStringLiteral("unsaved") << true;
    }
    void aPageLeftAfterEndingIsNotSaidToBeLoadedAgain()
    {
        QFETCH(QString, document);
        QFETCH(bool, copySpokenOf);
        if (const auto *page = qobject_cast<LocalHTMLWebView *>(editor()); page && page->isLeftAfterEnding()) {
            closeWindow();
            QVERIFY(openWindow());
        }
        const QString disk = QStringLiteral("sequenceDiagram\n  A->>B: left %1\n").arg(document);
        const QString path = file(QStringLiteral("left-after-ending-%1.msd").arg(document), disk);
        if (document == QLatin1String("unsaved")) {
            QVERIFY(!openAndType(path, disk, QStringLiteral(" TYPED")).isEmpty());
            QTRY_COMPARE(keeper()->latestEditorText(path), std::optional<QString>(disk + QStringLiteral(" TYPED")));
        } else {
            if (document == QLatin1String("proposal"))
                m_delegate->recordProposal(path, disk, disk + QStringLiteral("  B->>A: proposed\n"));
            m_delegate->openDocumentAtPath(path);
            QVERIFY(shows(document == QLatin1String("proposal") ? disk + QStringLiteral("  B->>A: proposed\n") : disk));
        }
        m_notices.clear();
        pid_t ended = 0;
        for (int i = 0; i <= LocalHTMLWebView::maxReloadsWithoutLoad; ++i) {
            QTRY_VERIFY(pageProcess(editor()) > 0 && pageProcess(editor()) != ended);
            ended = killPage(editor());
            QVERIFY(ended > 0);
            QTRY_VERIFY(!failures().isEmpty());
        }
        QTRY_VERIFY(!failuresSaying(QStringLiteral("left empty")).isEmpty());
        const QString left = failuresSaying(QStringLiteral("left empty")).first();
        QVERIFY2(left.contains(QStringLiteral("recovery copy")) == copySpokenOf, qPrintable(left));
        const QStringList ends = failuresSaying(QStringLiteral("stopped unexpectedly"));
        QCOMPARE(ends.size(), 1);
        QVERIFY2(ends.first().contains(QStringLiteral("recovery copy")) == copySpokenOf, qPrintable(ends.first()));
        QTest::qWait(200);
        const QStringList all = failures();
        for (qsizetype i = all.indexOf(left) + 1; i < all.size(); ++i)
            QVERIFY2(!all.at(i).contains(QStringLiteral("loaded again")), qPrintable(all.at(i)));
    }

};

ORVINTA_WEBENGINE_TEST_MAIN(TestPageProcess)
#include "tst_pageprocess.moc"
