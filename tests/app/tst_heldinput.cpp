// What the application puts into the editor (another file's text, a proposal, a new file, an
// Edit menu command) and what the user does with the mouse take their turn with the keys, however
// long the editor page is held up. The page's process is held (SIGSTOP) at the moment that
// matters and let go (SIGCONT) once the step under test has gone ahead, so what the suite sees
// does not depend on the machine's speed.
#include "TypingWindowSuite.h"
#include "HeldPage.h"
#include "PageTestSupport.h"
#include "app/AssistantServicesProvider.h"
#include "app/QuitGuard.h"
#include "assistant/FileUtilityRequest.h"
#include "assistant/ProposalReview.h"
#include "documents/CurrentFileKeeper.h"
#include "documents/FileOperationsManager.h"
#include "documents/RecoveryFileManager.h"
#include "documents/SavePanelHelper.h"
#include "platform/WebViewJavaScriptHelper.h"
#include "settings/AppLayoutManager.h"
#include "webbridge/EditorKeyLedger.h"

#include <QAbstractButton>
#include <QClipboard>
#include <QGuiApplication>
#include <QDragEnterEvent>
#include <QMimeData>
#include <QMessageBox>
#include <QScopeGuard>
#include <QTimer>
#include <memory>

using PageTest::centreOf;
using PageTest::value;
using TestFiles::readBytes;

class TestHeldInput : public TypingWindowSuite
{
    Q_OBJECT

    std::unique_ptr<ProposalReview> m_review;

    EditorKeyLedger *keys() const { return m_delegate->editorKeyLedger(); }
    QString diskText(const QString &path) { return QString::fromUtf8(readBytes(path)); }
    void click(QPoint at) { QTest::mouseClick(editor()->focusProxy(), Qt::LeftButton, {}, at); }

    // A file with unsaved text typed into it, shown with the caret at its end.
    void openWithUnsavedText(const QString &path, const QString &text, const QString &typed)
    {
        openForTyping(path, text);
        pressKeys(typed);
        QTRY_COMPARE(keeper()->latestEditorText(path), std::optional<QString>(text + typed));
    }

private slots:
    void initTestCase()
    {
        // A quit's window closes and opens again within the suite.
        qApp->setQuitOnLastWindowClosed(false);
        QVERIFY(openWindow());
        // The editor is on the screen: the suite clicks into it.
        AppLayoutManager::shared().setSelectedLayout(AppLayout::leftAndMain);
        QTRY_VERIFY(!m_window->isAnimating());
        m_window->setLeftSidebarMode(LeftSidebarMode::codeEditor);
        QTRY_VERIFY(!m_window->isAnimating());
        QTRY_VERIFY2(editor()->isVisible() && editor()->width() > 200 && editor()->height() > 200,
                     qPrintable(QStringLiteral("%1x%2").arg(editor()->width()).arg(editor()->height())));
        m_review = std::make_unique<ProposalReview>(AssistantServicesProvider::of(m_delegate),
                                                    WebViewBinding{[this]() { return diagram(); }, {}});
    }
    void cleanupTestCase()
    {
        m_review.reset();
        closeWindow();
    }
    void init()
    {
        m_notices.clear();
        keys()->setTimeoutMs(EditorKeyLedger::defaultTimeoutMs);
    }

    // A text the application gives the editor for another file (a proposal for that file, a new
    // file) comes after the keys typed into the file left: they stay that file's, and the other
    // file's text arrives whole, its own.
    void anotherFilesTextWaitsForTheKeysBeforeIt_data()
    {
        QTest::addColumn<QString>("road");
        QTest::newRow("proposal for another file") << QStringLiteral("proposal");
        QTest::newRow("new file") << QStringLiteral("new");
    }
    void anotherFilesTextWaitsForTheKeysBeforeIt()
    {
        QFETCH(QString, road);
        const QString aText = QStringLiteral("sequenceDiagram\n  A->>B: file a\n");
        const QString cText = QStringLiteral("sequenceDiagram\n  C->>D: file c\n");
        const QString proposed = QStringLiteral("sequenceDiagram\n  C->>D: file c PROPOSED\n");
        const QString a = file(QStringLiteral("other-a-%1.msd").arg(road), aText);
        const QString c = road == QLatin1String("proposal") ? file(QStringLiteral("other-c-%1.msd").arg(road), cText)
                                                            : m_dir.filePath(QStringLiteral("other-new.msd"));
        const QString shownText = road == QLatin1String("proposal") ? proposed : FileOperationsManager::newDocumentText;
        openWithUnsavedText(a, aText, QStringLiteral(" t1"));
        const QString typed = aText + QStringLiteral(" t1 KHELD");

        SavePanelHelper::setPresenter([c](const SavePanelHelper::SavePanelConfig &, QWidget *, SavePanelHelper::Completion done) {
            done(c);
        });
        const auto unset = qScopeGuard([] { SavePanelHelper::setPresenter({}); });
        {
            HeldPage held(editor());
            QVERIFY(held.holding());
            pressKeys(QStringLiteral(" KHELD"));
            // The step does not wait for the held page long: it goes on, its text behind the keys.
            keys()->setTimeoutMs(300);
            if (road == QLatin1String("proposal")) {
                // A page proposes only to a file the application lists.
                m_delegate->setRecentFiles(m_delegate->recentFiles() << c);
                m_review->propose(FileUtilityRequest{{}, QStringLiteral("p"), {}, false}, c, proposed);
            }
            else
                m_delegate->newFromTemplate(FileOperationsManager::newDocumentText, QStringLiteral("other-new.msd"));
            QCOMPARE(m_delegate->currentFilePath(), std::optional<QString>(c));
        }
        QTRY_COMPARE(keeper()->latestEditorText(a), std::optional<QString>(typed));
        QTRY_COMPARE(recoveryText(a), typed);
        QVERIFY(shows(shownText));
        QVERIFY(!keeper()->latestEditorText(c).value_or(QString()).contains(QStringLiteral("KHELD")));
        QVERIFY(!recoveryText(c).contains(QStringLiteral("KHELD")));
        if (road == QLatin1String("new")) {
            QCOMPARE(diskText(c), FileOperationsManager::newDocumentText);
            QVERIFY(!m_delegate->modifiedFiles().contains(c));
        }
    }

    // An Edit menu command acts on the text the keys typed before it made: Select All selects
    // them too, and nothing typed before it replaces the selection.
    void anEditCommandActsAfterTheKeysBeforeIt()
    {
        const QString text = QStringLiteral("sequenceDiagram\n  S->>A: select all\n");
        const QString path = file(QStringLiteral("select-all.msd"), text);
        openForTypingInActiveWindow(path, text);
        {
            HeldPage held(editor());
            QVERIFY(held.holding());
            pressKeys(QStringLiteral(" xyz"));
            m_delegate->selectAll();
        }
        QVERIFY(shows(text + QStringLiteral(" xyz")));
        QTRY_VERIFY(value(editor(), QStringLiteral("window.codeEditor.editor.getSelection().equalsRange("
                                                   "window.codeEditor.getModel().getFullModelRange())"))
                        .toBool());
        QTRY_COMPARE(keeper()->latestEditorText(path), std::optional<QString>(text + QStringLiteral(" xyz")));
    }

    // What the application hands the editor runs there in the order it was handed, whichever way
    // it goes: a hand-off whose answer is awaited (a read of the text left, a proposal's question)
    // is never overtaken by a plain one made right after it (the text of the file opened next),
    // nor the other way round.
    void handOffsRunInTheOrderTheyWereMade_data()
    {
        QTest::addColumn<QString>("pair");
        QTest::newRow("answering, then plain") << QStringLiteral("AP");
        QTest::newRow("plain, then answering") << QStringLiteral("PA");
        QTest::newRow("read, then plain") << QStringLiteral("RP");
        QTest::newRow("plain, then read") << QStringLiteral("PR");
    }
    void handOffsRunInTheOrderTheyWereMade()
    {
        QFETCH(QString, pair);
        const QString text = QStringLiteral("sequenceDiagram\n  O->>R: in order\n");
        openForTyping(file(QStringLiteral("order-%1.msd").arg(pair), text), text);
        PageTest::evaluate(editor(), QStringLiteral("window.handOffsRun = []"));
        const int rounds = 25;
        // Counted where an answer that comes after a failed check still finds it.
        const auto answered = std::make_shared<int>(0);
        const auto log = [](QChar kind, int round) {
            return QStringLiteral("window.handOffsRun.push('%1%2')").arg(kind).arg(round);
        };
        QStringList made;
        for (int round = 0; round < rounds; ++round) {
            for (QChar kind : pair) {
                made << QStringLiteral("%1%2").arg(kind).arg(round);
                if (kind == QLatin1Char('P'))
                    keys()->putInEditor(log(kind, round));
                else if (kind == QLatin1Char('A'))
                    keys()->putInEditorAnswering(QStringLiteral("(%1, null)").arg(log(kind, round)),
                                                 [answered](const ScriptResult &) { ++*answered; });
                else
                    WebViewJavaScriptHelper::getEditorTextAndSession(
                        editor(), keys()->readBehindKeys(QStringLiteral("(%1, null)").arg(log(kind, round))),
                        [answered](std::optional<QString>, std::optional<int>) { ++*answered; });
            }
        }
        QTRY_COMPARE_WITH_TIMEOUT(*answered, rounds, 20000);
        QTRY_COMPARE_WITH_TIMEOUT(value(editor(), QStringLiteral("window.handOffsRun.length")).toInt(), made.size(), 20000);
        QCOMPARE(value(editor(), QStringLiteral("window.handOffsRun.join(' ')")).toString(), made.join(QLatin1Char(' ')));
        QTRY_VERIFY(!keys()->holdsInput());
        QCOMPARE(editorText(), text);
    }

    // Keys typed after the application handed the editor another file's text go into that text,
    // however long the page takes to put it in place: the input is held until it is there.
    void keysTypedAfterAHandOffGoIntoTheNewText_data()
    {
        QTest::addColumn<QString>("road");
        QTest::newRow("row clicked") << QStringLiteral("open");
        QTest::newRow("handed over") << QStringLiteral("hand-over");
        QTest::newRow("proposal for another file") << QStringLiteral("proposal");
        QTest::newRow("new file") << QStringLiteral("new");
    }
    void keysTypedAfterAHandOffGoIntoTheNewText()
    {
        QFETCH(QString, road);
        const QString aText = QStringLiteral("sequenceDiagram\n  A->>B: left\n");
        const QString bText = QStringLiteral("sequenceDiagram\n  B->>C: shown\n");
        const QString proposed = QStringLiteral("sequenceDiagram\n  B->>C: shown PROPOSED\n");
        const QString a = file(QStringLiteral("after-a-%1.msd").arg(road), aText);
        const bool isNew = road == QLatin1String("new");
        const QString b = isNew ? m_dir.filePath(QStringLiteral("after-new.msd"))
                                : file(QStringLiteral("after-b-%1.msd").arg(road), bText);
        SavePanelHelper::setPresenter([b](const SavePanelHelper::SavePanelConfig &, QWidget *, SavePanelHelper::Completion done) {
            done(b);
        });
        const auto unset = qScopeGuard([] { SavePanelHelper::setPresenter({}); });
        openForTyping(a, aText);
        {
            HeldPage held(editor());
            QVERIFY(held.holding());
            keys()->setTimeoutMs(300);
            if (road == QLatin1String("open"))
                QVERIFY(m_delegate->openDocumentAtPath(b));
            else if (road == QLatin1String("hand-over"))
                m_delegate->readFileFromURL(QUrl::fromLocalFile(b));
            else if (road == QLatin1String("proposal")) {
                // A page proposes only to a file the application lists.
                m_delegate->setRecentFiles(m_delegate->recentFiles() << b);
                m_review->propose(FileUtilityRequest{{}, QStringLiteral("p"), {}, false}, b, proposed);
            }
            else
                m_delegate->newFromTemplate(FileOperationsManager::newDocumentText, QStringLiteral("after-new.msd"));
            QTRY_COMPARE(m_delegate->currentFilePath(), std::optional<QString>(b));
            pressKeys(QStringLiteral(" BBB"));
        }
        QTRY_VERIFY(editorText().contains(QStringLiteral(" BBB")));
        const auto keptForB = [&]() {
            return (road == QLatin1String("proposal") ? keeper()->reviewedText(b) : keeper()->latestEditorText(b)).value_or(QString());
        };
        QTRY_VERIFY2(keptForB().contains(QStringLiteral(" BBB")), qPrintable(keptForB()));
        QVERIFY(!keeper()->latestEditorText(a).value_or(QString()).contains(QStringLiteral("BBB")));
        QVERIFY(!recoveryText(a).contains(QStringLiteral("BBB")));
        QCOMPARE(diskText(a), aText);
        QVERIFY(!m_delegate->modifiedFiles().contains(a));
        QVERIFY(!keeper()->unsavedTextOf(a));
    }

    // An Edit menu command takes its turn with the keys typed after it, too: Select All then a
    // key replaces everything; Paste then a key types it after the pasted text.
    void keysTypedAfterAnEditCommandComeAfterIt_data()
    {
        QTest::addColumn<QString>("command");
        QTest::addColumn<QString>("expected");
        QTest::newRow("select all") << QStringLiteral("select all") << QStringLiteral("Z");
        QTest::newRow("paste") << QStringLiteral("paste")
                               << QStringLiteral("sequenceDiagram\n  S->>A: edit command PASTEDZ\n");
    }
    void keysTypedAfterAnEditCommandComeAfterIt()
    {
        QFETCH(QString, command);
        QFETCH(QString, expected);
        const QString text = QStringLiteral("sequenceDiagram\n  S->>A: edit command\n");
        const QString path = file(QStringLiteral("command-%1.msd").arg(command), text);
        QGuiApplication::clipboard()->setText(QStringLiteral(" PASTED"));
        openForTypingInActiveWindow(path, text);
        PageTest::evaluate(editor(), QStringLiteral("window.codeEditor.editor.setPosition({ lineNumber: 2, column: 22 })"));
        {
            HeldPage held(editor());
            QVERIFY(held.holding());
            if (command == QLatin1String("paste"))
                m_delegate->paste();
            else
                m_delegate->selectAll();
            pressKeys(QStringLiteral("Z"));
        }
        QTRY_COMPARE(keeper()->latestEditorText(path), std::optional<QString>(expected));
        QCOMPARE(editorText(), expected);
    }

    // An Edit menu command (not a key) made while the page lags behind, then many other files
    // opened: by the time its edit comes, which document it was made in is no longer remembered.
    // It goes into none of them, and the window says so.
    void anEditOfAForgottenSessionGoesIntoNoOtherDocument()
    {
        const QString aText = QStringLiteral("sequenceDiagram\n  A->>B: forgotten\n");
        const QString a = file(QStringLiteral("forgotten-a.msd"), aText);
        QStringList others, otherTexts;
        for (int i = 0; i < 17; ++i) {
            otherTexts << QStringLiteral("sequenceDiagram\n  F->>G: f%1\n").arg(i);
            others << file(QStringLiteral("forgotten-f%1.msd").arg(i), otherTexts.last());
        }
        QGuiApplication::clipboard()->setText(QStringLiteral(" PASTE5"));
        openForTypingInActiveWindow(a, aText);
        pressKeys(QStringLiteral(" KA"));
        QTRY_COMPARE(keeper()->latestEditorText(a), std::optional<QString>(aText + QStringLiteral(" KA")));
        m_notices.clear();
        {
            HeldPage held(editor());
            QVERIFY(held.holding());
            m_delegate->paste();
            keys()->setTimeoutMs(300);
            for (const QString &other : std::as_const(others))
                QVERIFY(m_delegate->openDocumentAtPath(other));
            SKIP_IF_ENDED_WHILE_HELD(held);
        }
        QVERIFY(shows(otherTexts.last()));
        QTRY_VERIFY2(failures().join(QLatin1Char('\n')).contains(QStringLiteral("could not be kept")),
                     qPrintable(failures().join(QLatin1Char('\n'))));
        for (const QString &other : std::as_const(others)) {
            QVERIFY2(!keeper()->latestEditorText(other).value_or(QString()).contains(QStringLiteral("PASTE5")),
                     qPrintable(other));
            QVERIFY2(!recoveryText(other).contains(QStringLiteral("PASTE5")), qPrintable(other));
            QVERIFY2(!m_delegate->modifiedFiles().contains(other), qPrintable(other));
        }
        QCOMPARE(editorText(), otherTexts.last());
        QCOMPARE(keeper()->latestEditorText(a), std::optional<QString>(aText + QStringLiteral(" KA")));
    }

    // Keys held up across many switches stay the file's they were typed into: its session is
    // remembered while they are on their way, however many documents were shown since.
    void keysHeldAcrossManySwitchesStayWithTheirFile()
    {
        const QString aText = QStringLiteral("sequenceDiagram\n  A->>B: many switches\n");
        const QString a = file(QStringLiteral("many-a.msd"), aText);
        QStringList others;
        QStringList otherTexts;
        for (int i = 0; i < 3; ++i) {
            otherTexts << QStringLiteral("sequenceDiagram\n  O->>P: other %1\n").arg(i);
            others << file(QStringLiteral("many-%1.msd").arg(i), otherTexts.last());
        }
        openForTyping(a, aText);
        {
            HeldPage held(editor());
            QVERIFY(held.holding());
            pressKeys(QStringLiteral(" KMANY"));
            keys()->setTimeoutMs(300);
            for (int i = 0; i < 20; ++i)
                QVERIFY(m_delegate->openDocumentAtPath(others.at(i % 3)));
        }
        QTRY_COMPARE(keeper()->latestEditorText(a), std::optional<QString>(aText + QStringLiteral(" KMANY")));
        QTRY_COMPARE(recoveryText(a), aText + QStringLiteral(" KMANY"));
        QVERIFY(shows(otherTexts.at(19 % 3)));
        for (int i = 0; i < 3; ++i) {
            QVERIFY2(!keeper()->unsavedTextOf(others.at(i)), qPrintable(others.at(i)));
            QVERIFY(!m_delegate->modifiedFiles().contains(others.at(i)));
            QCOMPARE(diskText(others.at(i)), otherTexts.at(i));
        }
    }

    // A quit asked while the window's closing waits (for the keys, or for the user's answer)
    // joins that closing: the application does not end under it, and the keys are kept.
    void aQuitDuringAQuitJoinsIt_data()
    {
        QTest::addColumn<bool>("pageAnswers");
        QTest::newRow("while the keys are awaited") << true;
        QTest::newRow("while the question is open") << false;
    }
    void aQuitDuringAQuitJoinsIt()
    {
        QFETCH(bool, pageAnswers);
        const QString text = QStringLiteral("sequenceDiagram\n  Q->>R: quit twice\n");
        const QString path = file(QStringLiteral("quit-twice-%1.msd").arg(int(pageAnswers)), text);
        const QString typed = text + QStringLiteral(" KQUIT");
        openForTyping(path, text);
        const std::unique_ptr<QuitGuard> guard(new QuitGuard(m_delegate, m_window));

        bool secondQuitSent = false;
        bool secondQuitTaken = true;
        bool questionStayed = false;
        const auto quitAgain = [&]() {
            QEvent quit(QEvent::Quit);
            QCoreApplication::sendEvent(qApp, &quit);
            secondQuitSent = true;
            secondQuitTaken = quit.isAccepted();
        };
        HeldPage held(editor());
        QVERIFY(held.holding());
        pressKeys(QStringLiteral(" KQUIT"));
        QTimer poll;
        if (pageAnswers) {
            // The second quit comes while the first waits for the page, which answers after it.
            QTimer::singleShot(100, &poll, quitAgain);
            held.releaseOnceWaited(keys());
            QVERIFY(m_window->close());
            QVERIFY(secondQuitSent);
            QVERIFY(!secondQuitTaken);
            QCOMPARE(recoveryText(path), typed);
            m_window->show();
            return;
        }
        keys()->setTimeoutMs(300);
        connect(&poll, &QTimer::timeout, &poll, [&]() {
            auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
            if (!box)
                return;
            poll.stop();
            quitAgain();
            questionStayed = box->isVisible() && QApplication::activeModalWidget() == box;
            for (QAbstractButton *button : box->buttons())
                if (button->text() == QuitGuard::cancelText)
                    button->click();
        });
        poll.start(20);
        QVERIFY(!m_window->close());
        QVERIFY(secondQuitSent);
        QVERIFY(!secondQuitTaken);
        QVERIFY(questionStayed);
        QVERIFY(m_window->isVisible());
        held.release();
        QTRY_COMPARE(keeper()->latestEditorText(path), std::optional<QString>(typed));
        QVERIFY(m_window->close());
        QCOMPARE(recoveryText(path), typed);
        m_window->show();
    }

    // Accept clicked in a file's review while the page lags behind acts on that review: the click
    // is the user's input like a key, so the other file's text waits for it, and the Accept that
    // comes in after the other file opened is still that review's.
    void anAcceptClickedBeforeASwitchAcceptsItsReview()
    {
        const QString aText = QStringLiteral("sequenceDiagram\n  A->>B: under review\n");
        const QString proposed = QStringLiteral("sequenceDiagram\n  A->>B: under review ACCEPTED\n");
        const QString bText = QStringLiteral("sequenceDiagram\n  B->>A: opened meanwhile\n");
        const QString a = file(QStringLiteral("accept-a.msd"), aText);
        const QString b = file(QStringLiteral("accept-b.msd"), bText);
        m_delegate->openDocumentAtPath(a);
        QVERIFY(shows(aText));
        m_review->propose(FileUtilityRequest{{}, QStringLiteral("r"), {}, false}, a, proposed);
        QVERIFY(shows(proposed));
        const std::optional<QPoint> accept = centreOf(editor(), QStringLiteral("#accept-all"));
        QVERIFY(accept);
        {
            HeldPage held(editor());
            QVERIFY(held.holding());
            click(*accept);
            keys()->setTimeoutMs(300);
            QVERIFY(m_delegate->openDocumentAtPath(b));
        }
        QTRY_COMPARE(diskText(a), proposed);
        QTRY_VERIFY(!m_delegate->modifiedFiles().contains(a));
        QVERIFY(!m_delegate->pendingProposalPaths().contains(a));
        QVERIFY(shows(bText));
        QCOMPARE(diskText(b), bText);
        QVERIFY(!keeper()->unsavedTextOf(b));
        for (const auto &notice : std::as_const(m_notices))
            QVERIFY2(!notice.second, qPrintable(notice.first));
        // Back in the file, no review comes back.
        m_delegate->openDocumentAtPath(a);
        QVERIFY(shows(proposed));
        QVERIFY(!value(editor(), QStringLiteral("document.getElementById('accept-all').getClientRects().length > 0")).toBool());
    }

    // The drawing follows the file shown: edits of the file left that wait to be drawn (the
    // diagram page was held while they were typed) are not drawn over the file opened after
    // them, also while the editor page is held and has not said what it shows; an edit made in
    // that file then is drawn as it is.
    void theDrawingShowsTheFileOpenedNotEditsOfTheFileLeft()
    {
        const QString aText = QStringLiteral("sequenceDiagram\n  A->>B: left\n");
        const QString bText = QStringLiteral("sequenceDiagram\n  B->>A: opened\n");
        const QString a = file(QStringLiteral("drawn-left.msd"), aText);
        const QString b = file(QStringLiteral("drawn-opened.msd"), bText);
        openForTyping(a, aText);
        const QString drawn = QStringLiteral("window.previousContent");
        QTRY_COMPARE(value(diagram(), drawn).toString(), aText);
        if (diagram()->page()->renderProcessPid() == editor()->page()->renderProcessPid())
            QSKIP("The editor and the diagram share a process here: the diagram cannot be held alone");
        {
            HeldPage heldDiagram(diagram());
            QVERIFY(heldDiagram.holding());
            // Each key's edit goes to the diagram: the first is sent to the held page, the
            // later ones wait for it.
            QString typed;
            for (const QChar key : QStringLiteral("xyz")) {
                pressKeys(QString(key));
                typed += key;
                QTRY_COMPARE(keeper()->latestEditorText(a), std::optional<QString>(aText + typed));
            }
            HeldPage heldEditor(editor());
            QVERIFY(heldEditor.holding());
            QVERIFY(m_delegate->openDocumentAtPath(b));
            heldDiagram.release();
            SKIP_IF_ENDED_WHILE_HELD(heldEditor);
            SKIP_IF_ENDED_WHILE_HELD(heldDiagram);
            // Every script the page was sent before the second of these has run once it
            // answers, and so has what an answer to an earlier one sent on.
            value(diagram(), QStringLiteral("1"));
            value(diagram(), QStringLiteral("1"));
            QCOMPARE(value(diagram(), drawn).toString(), bText);
        }
        QVERIFY(shows(bText));
        QCOMPARE(value(diagram(), drawn).toString(), bText);
        caretToEnd();
        pressKeys(QStringLiteral("w"));
        QTRY_COMPARE(value(diagram(), drawn).toString(), bText + QStringLiteral("w"));
    }

    void textDroppedOnTheEditorChangesNoFile()
    {
        const QString aText = QStringLiteral("sequenceDiagram\n  A->>B: drop target\n");
        const QString bText = QStringLiteral("sequenceDiagram\n  B->>A: opened after the drop\n");
        const QString a = file(QStringLiteral("drop-a.msd"), aText);
        const QString b = file(QStringLiteral("drop-b.msd"), bText);
        openWithUnsavedText(a, aText, QStringLiteral(" t1"));
        PageTest::evaluate(editor(), QStringLiteral("(function () { window.dragEventsSeen = 0; for (const kind of"
                                                    " ['dragenter', 'dragover', 'dragleave', 'drop'])"
                                                    " window.addEventListener(kind, () => { window.dragEventsSeen++; }, true); })()"));
        QMimeData dragged;
        dragged.setText(QStringLiteral(" KDROPPED"));
        QWidget *target = editor()->focusProxy();
        QVERIFY(target);
        const QPoint at = target->rect().center();
        {
            HeldPage held(editor());
            QVERIFY(held.holding());
            // Handed where the window hands a drag over the page: to the widget under it.
            QDragEnterEvent enter(at, Qt::CopyAction, &dragged, Qt::LeftButton, Qt::NoModifier);
            QCoreApplication::sendEvent(target, &enter);
            QVERIFY(!enter.isAccepted());
            QDragMoveEvent move(at, Qt::CopyAction, &dragged, Qt::LeftButton, Qt::NoModifier);
            QCoreApplication::sendEvent(target, &move);
            QVERIFY(!move.isAccepted());
            for (QWidget *receiver : {target, static_cast<QWidget *>(editor())}) {
                QDropEvent drop(QPointF(at), Qt::CopyAction, &dragged, Qt::LeftButton, Qt::NoModifier);
                QCoreApplication::sendEvent(receiver, &drop);
                QVERIFY(!drop.isAccepted());
            }
            QCOMPARE(keys()->keysInFlight(), qint64(0));
            // Nothing to wait for: the switch goes on at once, though the page is held.
            keys()->setTimeoutMs(300);
            QVERIFY(m_delegate->openDocumentAtPath(b));
        }
        QVERIFY(shows(bText));
        QVERIFY(value(editor(), QStringLiteral("window.dragEventsSeen === 0")).toBool());
        QCOMPARE(keeper()->latestEditorText(a), std::optional<QString>(aText + QStringLiteral(" t1")));
        QVERIFY(!recoveryText(a).contains(QStringLiteral("KDROPPED")));
        QVERIFY(!keeper()->latestEditorText(b).value_or(QString()).contains(QStringLiteral("KDROPPED")));
        QCOMPARE(diskText(b), bText);
    }
};

ORVINTA_WEBENGINE_TEST_MAIN(TestHeldInput)
#include "tst_heldinput.moc"
