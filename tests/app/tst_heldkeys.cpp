// Keys typed into a file while the editor page lags behind belong to that file. The page's
// process is held (SIGSTOP) while the keys are pressed and let go (SIGCONT) only once the step
// that must not run ahead of them (a switch, a quit, a save, an export, a folder's removal) has
// begun, so what the suite sees does not depend on the machine's speed.
#include "AnswerQuestion.h"
#include "TypingWindowSuite.h"
#include "HeldPage.h"
#include "app/QuitGuard.h"
#include "StdoutCapture.h"
#include "documents/CurrentFileKeeper.h"
#include "documents/CurrentFileWatcher.h"
#include "documents/RecoveryFileManager.h"
#include "documents/SavePanelHelper.h"
#include "documents/UntitledTextPrompt.h"
#include "sidebar/FileListView.h"
#include "sidebar/VirtualFolder.h"
#include "sidebar/VirtualFolderManager.h"
#include "webbridge/EditorKeyLedger.h"

#include <QScopeGuard>
#include <QTimer>
#include <csignal>
#include <memory>

using PageTest::value;
using TestFiles::readBytes;

class TestHeldKeys : public TypingWindowSuite
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        // The quit's window closes and opens again within the suite.
        qApp->setQuitOnLastWindowClosed(false);
        QVERIFY(openWindow());
    }
    void cleanupTestCase() { closeWindow(); }
    void init()
    {
        m_notices.clear();
        m_delegate->editorKeyLedger()->setTimeoutMs(EditorKeyLedger::defaultTimeoutMs);
    }

    // The keys reach the page only after the switch was asked for: they are the file's they were
    // typed in, taken in before the switch goes on, and the file opened gets none of them. Back
    // to the file left, the editor shows them, also when they came in only after the return.
    void keysTypedBeforeASwitchStayWithTheirFile_data()
    {
        QTest::addColumn<bool>("handOver");
        QTest::addColumn<bool>("backAgain");
        QTest::addColumn<bool>("pageAnswers");
        QTest::newRow("row click") << false << false << true;
        QTest::newRow("hand-over") << true << false << true;
        QTest::newRow("there and back") << false << true << true;
        QTest::newRow("there and back, the page answers late") << false << true << false;
    }
    void keysTypedBeforeASwitchStayWithTheirFile()
    {
        QFETCH(bool, handOver);
        QFETCH(bool, backAgain);
        QFETCH(bool, pageAnswers);
        static int round = 0;
        const QString tag = QString::number(++round);
        const QString aText = QStringLiteral("sequenceDiagram\n  A->>B: typed into a\n");
        const QString bText = QStringLiteral("sequenceDiagram\n  B->>A: file b text\n");
        const QString a = file(QStringLiteral("switch-a-%1.msd").arg(tag), aText);
        const QString b = file(QStringLiteral("switch-b-%1.msd").arg(tag), bText);
        openForTyping(a, aText);
        const QString typed = aText + QStringLiteral(" heldkeys");

        HeldPage held(editor());
        QVERIFY(held.holding());
        pressKeys(QStringLiteral(" heldkeys"));
        if (pageAnswers)
            held.releaseOnceWaited(m_delegate->editorKeyLedger());
        if (handOver)
            m_delegate->readFileFromURL(QUrl::fromLocalFile(b));
        else
            m_delegate->openDocumentAtPath(b);
        SKIP_IF_ENDED_WHILE_HELD(held);
        QCOMPARE(m_delegate->currentFilePath(), std::optional<QString>(b));
        if (pageAnswers) {
            // Taken in before the switch went on, and kept in a's recovery copy as it was left.
            QCOMPARE(keeper()->latestEditorText(a), std::optional<QString>(typed));
            QCOMPARE(recoveryText(a), typed);
            QVERIFY(shows(bText));
        }
        if (backAgain)
            m_delegate->openDocumentAtPath(a);
        held.release();
        SKIP_IF_ENDED_WHILE_HELD(held);
        QVERIFY(shows(backAgain ? typed : bText));
        QTRY_COMPARE(keeper()->latestEditorText(a), std::optional<QString>(typed));
        QCOMPARE(recoveryText(a), typed);
        QVERIFY(!keeper()->unsavedTextOf(b));
        QCOMPARE(QString::fromUtf8(readBytes(b)), bText);
        if (!backAgain)
            return;
        caretToEnd();
        pressKeys(QStringLiteral(" more"));
        QTRY_COMPARE(keeper()->latestEditorText(a), std::optional<QString>(typed + QStringLiteral(" more")));
        QVERIFY(shows(typed + QStringLiteral(" more")));
    }

    // The same for the untitled document: its keys stay its own, in its recovery copy.
    void keysTypedIntoTheUntitledDocumentStayWithIt_data()
    {
        QTest::addColumn<bool>("pageAnswers");
        QTest::newRow("the page answers") << true;
        QTest::newRow("the page answers late") << false;
    }
    void keysTypedIntoTheUntitledDocumentStayWithIt()
    {
        QFETCH(bool, pageAnswers);
        const QString bText = QStringLiteral("sequenceDiagram\n  B->>U: opened from untitled\n");
        const QString b = file(QStringLiteral("untitled-b-%1.msd").arg(int(pageAnswers)), bText);
        // Closing the file shows the untitled document as it was kept (an earlier row's keys).
        keeper()->closeCurrentFile();
        const QString kept = m_delegate->untitledText().value_or(QString());
        QVERIFY(shows(kept));
        caretToEnd();
        const QString typed = kept + QStringLiteral("untitledkeys");

        // Opening a file over it asks first: the question is about the text with the keys (those
        // on their way too), and Cancel keeps it shown.
        std::optional<QString> askedAbout;
        UntitledTextPrompt::setPresenter([this, &askedAbout](const QString &, QWidget *, UntitledTextPrompt::Completion done) {
            askedAbout = m_delegate->untitledText().value_or(QString());
            done(UntitledTextPrompt::Answer::cancel);
        });
        const auto unset = qScopeGuard([] { UntitledTextPrompt::setPresenter({}); });

        HeldPage held(editor());
        QVERIFY(held.holding());
        pressKeys(QStringLiteral("untitledkeys"));
        if (pageAnswers)
            held.releaseOnceWaited(m_delegate->editorKeyLedger());
        QVERIFY(!m_delegate->openDocumentAtPath(b));
        SKIP_IF_ENDED_WHILE_HELD(held);
        QVERIFY(askedAbout);
        if (pageAnswers)
            QCOMPARE(askedAbout, std::optional<QString>(typed));
        held.release();
        SKIP_IF_ENDED_WHILE_HELD(held);
        QCOMPARE(m_delegate->currentFilePath(), std::nullopt);
        QVERIFY(shows(typed));
        QTRY_COMPARE_WITH_TIMEOUT(m_delegate->untitledText(), std::optional<QString>(typed), 20000);
        QTRY_COMPARE_WITH_TIMEOUT(RecoveryFileManager::readUntitledCopy(), std::optional<QString>(typed), 20000);
        QVERIFY(!keeper()->unsavedTextOf(b));
        QCOMPARE(QString::fromUtf8(readBytes(b)), bText);
    }

    // A document that moved to another path (saved under a new name, or renamed after it was
    // left) is the new path's from then on: keys typed into it whose edit comes in only after
    // another file opened are kept for the new path (shown again by then: the editor gives
    // them back), never for the file or the untitled document it moved from, which keep what
    // they had.
    void keysTypedIntoAMovedDocumentStayWithItsNewPath_data()
    {
        QTest::addColumn<bool>("fromUntitled");
        QTest::addColumn<bool>("backAgain");
        QTest::addColumn<bool>("renamed");
        QTest::newRow("saved from a file") << false << false << false;
        QTest::newRow("saved from a file, there and back") << false << true << false;
        QTest::newRow("saved from the untitled document") << true << false << false;
        QTest::newRow("renamed after it was left") << false << false << true;
    }
    void keysTypedIntoAMovedDocumentStayWithItsNewPath()
    {
        QFETCH(bool, fromUntitled);
        QFETCH(bool, backAgain);
        QFETCH(bool, renamed);
        static int round = 0;
        const QString tag = QString::number(++round);
        const QString aText = QStringLiteral("sequenceDiagram\n  A->>B: moved to a new path\n");
        const QString bText = QStringLiteral("sequenceDiagram\n  B->>A: opened after the move\n");
        const QString a = file(QStringLiteral("moved-from-%1.msd").arg(tag), aText);
        const QString b = file(QStringLiteral("moved-other-%1.msd").arg(tag), bText);
        QString moved = m_dir.filePath(QStringLiteral("moved-to-%1.msd").arg(tag));
        QString before;
        if (fromUntitled) {
            keeper()->closeCurrentFile();
            before = m_delegate->untitledText().value_or(QString());
            QVERIFY(shows(before));
            caretToEnd();
            QTRY_VERIFY(!m_delegate->editorKeyLedger()->holdsInput());
        } else {
            openForTyping(a, aText);
            before = aText;
        }
        pressKeys(QStringLiteral(" unsaved"));
        const QString unsaved = before + QStringLiteral(" unsaved");
        if (fromUntitled)
            QTRY_COMPARE(m_delegate->untitledText(), std::optional<QString>(unsaved));
        else
            QTRY_COMPARE(keeper()->latestEditorText(a), std::optional<QString>(unsaved));

        if (!renamed) {
            SavePanelHelper::setPresenter([moved](const SavePanelHelper::SavePanelConfig &, QWidget *,
                                                  SavePanelHelper::Completion done) { done(moved); });
            const auto unset = qScopeGuard([] { SavePanelHelper::setPresenter({}); });
            QSignalSpy ended(m_delegate, &AppDelegate::currentFileSaveEnded);
            m_delegate->saveCurrentFileAs();
            QTRY_COMPARE_WITH_TIMEOUT(ended.count(), 1, 20000);
            QCOMPARE(ended.first().first().toBool(), true);
            QCOMPARE(m_delegate->currentFilePath(), std::optional<QString>(moved));
            QCOMPARE(QString::fromUtf8(readBytes(moved)), unsaved);
        }

        // The page answers the keys only after the switch has gone on without them.
        const QString typed = unsaved + QStringLiteral(" late");
        HeldPage held(editor());
        QVERIFY(held.holding());
        pressKeys(QStringLiteral(" late"));
        m_delegate->openDocumentAtPath(b);
        SKIP_IF_ENDED_WHILE_HELD(held);
        QCOMPARE(m_delegate->currentFilePath(), std::optional<QString>(b));
        if (renamed) {
            const std::optional<QString> to = m_delegate->renameFile(a, QStringLiteral("moved-to-%1").arg(tag));
            QVERIFY(to);
            moved = *to;
        }
        if (backAgain)
            m_delegate->openDocumentAtPath(moved);
        held.release();
        SKIP_IF_ENDED_WHILE_HELD(held);
        QTRY_COMPARE_WITH_TIMEOUT(keeper()->latestEditorText(moved), std::optional<QString>(typed), 20000);
        QTRY_COMPARE_WITH_TIMEOUT(recoveryText(moved), typed, 20000);
        QVERIFY(m_delegate->modifiedFiles().contains(moved));
        QVERIFY(shows(backAgain ? typed : bText));
        QCOMPARE(QString::fromUtf8(readBytes(moved)), renamed ? aText : unsaved);
        QVERIFY(!keeper()->unsavedTextOf(b));
        QCOMPARE(QString::fromUtf8(readBytes(b)), bText);
        if (fromUntitled) {
            QCOMPARE(m_delegate->untitledText(), std::nullopt);
            QCOMPARE(RecoveryFileManager::readUntitledCopy(), std::nullopt);
        } else {
            QVERIFY(!keeper()->unsavedTextOf(a));
            QCOMPARE(recoveryText(a), QString());
            if (!renamed)
                QCOMPARE(QString::fromUtf8(readBytes(a)), aText);
        }
    }

    // A second file handed over while a switch waits for the keys opens after that switch:
    // neither opening runs inside the other.
    void aFileHandedOverWhileKeysAreTakenInWaits()
    {
        const QString aText = QStringLiteral("sequenceDiagram\n  A->>B: first\n");
        const QString bText = QStringLiteral("sequenceDiagram\n  B->>C: second\n");
        const QString cText = QStringLiteral("sequenceDiagram\n  C->>A: handed over meanwhile\n");
        const QString a = file(QStringLiteral("wait-a.msd"), aText);
        const QString b = file(QStringLiteral("wait-b.msd"), bText);
        const QString c = file(QStringLiteral("wait-c.msd"), cText);
        openForTyping(a, aText);

        HeldPage held(editor());
        QVERIFY(held.holding());
        pressKeys(QStringLiteral(" akeys"));
        std::optional<QString> currentWhenHanded;
        QObject handing; // the hand-over comes only while this test is still there
        QTimer::singleShot(100, &handing, [&]() {
            currentWhenHanded = m_delegate->currentFilePath();
            m_delegate->readFileFromURL(QUrl::fromLocalFile(c));
        });
        held.releaseOnceWaited(m_delegate->editorKeyLedger());
        m_delegate->openDocumentAtPath(b);
        SKIP_IF_ENDED_WHILE_HELD(held);
        QVERIFY(currentWhenHanded.has_value());
        QCOMPARE(*currentWhenHanded, a);
        QCOMPARE(m_delegate->currentFilePath(), std::optional<QString>(b));
        QCOMPARE(keeper()->latestEditorText(a), std::optional<QString>(aText + QStringLiteral(" akeys")));

        QTRY_COMPARE_WITH_TIMEOUT(m_delegate->currentFilePath(), std::optional<QString>(c), 20000);
        QVERIFY(shows(cText));
        QVERIFY(!keeper()->unsavedTextOf(b));
        QVERIFY(!keeper()->unsavedTextOf(c));
    }

    // A quit takes the keys on their way into the recovery copy, also of a file not modified
    // before them; a page that does not hand them over in time makes the quit ask.
    void aQuitTakesTheKeysOnTheirWay_data()
    {
        QTest::addColumn<bool>("pageAnswers");
        QTest::newRow("the page answers") << true;
        QTest::newRow("the page does not answer") << false;
    }
    void aQuitTakesTheKeysOnTheirWay()
    {
        QFETCH(bool, pageAnswers);
        const QString text = QStringLiteral("sequenceDiagram\n  B->>C: quit with keys\n");
        const QString path = file(QStringLiteral("quit-%1.msd").arg(int(pageAnswers)), text);
        openForTyping(path, text);
        const std::unique_ptr<QuitGuard> guard(new QuitGuard(m_delegate, m_window));

        HeldPage held(editor());
        QVERIFY(held.holding());
        pressKeys(QStringLiteral(" quitB"));
        if (pageAnswers) {
            held.releaseOnceWaited(m_delegate->editorKeyLedger());
            QVERIFY(m_window->close());
            SKIP_IF_ENDED_WHILE_HELD(held);
            QCOMPARE(recoveryText(path), text + QStringLiteral(" quitB"));
            m_window->show();
            return;
        }
        // Asked again while the page still holds the keys.
        for (int attempt = 0; attempt < 2; ++attempt) {
            QString asked;
            answerNextQuestion(QuitGuard::cancelText, &asked);
            QVERIFY(!m_window->close());
            QVERIFY2(asked.contains(QStringLiteral("“quit-0.msd”: the editor did not hand over the last keys typed in time")),
                     qPrintable(asked));
            QVERIFY(m_window->isVisible());
        }
        held.release();
        SKIP_IF_ENDED_WHILE_HELD(held);
        // The keys are the file's once the page answers, and the next quit keeps them.
        QTRY_COMPARE_WITH_TIMEOUT(keeper()->latestEditorText(path), std::optional<QString>(text + QStringLiteral(" quitB")),
                                  20000);
        QVERIFY(m_window->close());
        QCOMPARE(recoveryText(path), text + QStringLiteral(" quitB"));
        m_window->show();
    }

    // A quit that asked because the page was held, then a Save once it goes again: the page has
    // caught up, so the next quit waits for the last keys instead of asking again about them
    // (the last key, a Shift, makes no edit of its own).
    void aQuitAfterThePageCaughtUpDoesNotAskAgain()
    {
        const QString text = QStringLiteral("sequenceDiagram\n  B->>C: asked once\n");
        const QString path = file(QStringLiteral("quit-again.msd"), text);
        openForTyping(path, text);
        const std::unique_ptr<QuitGuard> guard(new QuitGuard(m_delegate, m_window));

        HeldPage held(editor());
        QVERIFY(held.holding());
        pressKeys(QStringLiteral(" q1"));
        QTest::keyClick(editor()->focusProxy(), Qt::Key_Shift);
        QString asked;
        answerNextQuestion(QuitGuard::cancelText, &asked);
        QVERIFY(!m_window->close());
        QVERIFY2(asked.contains(QStringLiteral("“quit-again.msd”")), qPrintable(asked));
        held.release();
        SKIP_IF_ENDED_WHILE_HELD(held);
        // The page catches up: the edit of the keys held back comes in.
        QTRY_COMPARE(keeper()->latestEditorText(path), std::optional<QString>(text + QStringLiteral(" q1")));

        QSignalSpy ended(m_delegate, &AppDelegate::currentFileSaveEnded);
        m_delegate->saveCurrentFile();
        QTRY_COMPARE_WITH_TIMEOUT(ended.count(), 1, 20000);
        QCOMPARE(QString::fromUtf8(readBytes(path)), text + QStringLiteral(" q1"));
        const QMap<QString, QString> unkept = m_delegate->writeRecoveryCopyOnQuit();
        QVERIFY2(unkept.isEmpty(), qPrintable(QStringList(unkept.values()).join(QLatin1Char(';'))));
    }

    // A Save asked just before another document opens saves the file it was asked for, with
    // its own text.
    void aSaveBeforeASwitchSavesItsOwnFile()
    {
        const QString aText = QStringLiteral("sequenceDiagram\n  A->>B: saved before the switch\n");
        const QString bText = QStringLiteral("sequenceDiagram\n  B->>A: opened meanwhile\n");
        const QString a = file(QStringLiteral("save-a.msd"), aText);
        const QString b = file(QStringLiteral("save-b.msd"), bText);
        openForTyping(a, aText);
        pressKeys(QStringLiteral(" typed"));
        const QString typed = aText + QStringLiteral(" typed");
        QTRY_COMPARE(keeper()->latestEditorText(a), std::optional<QString>(typed));
        QVERIFY(m_delegate->isCurrentDocumentModified());

        QSignalSpy ended(m_delegate, &AppDelegate::currentFileSaveEnded);
        {
            HeldPage held(editor());
            QVERIFY(held.holding());
            m_delegate->saveCurrentFile();
            m_delegate->openDocumentAtPath(b);
            SKIP_IF_ENDED_WHILE_HELD(held);
        }
        QTRY_COMPARE_WITH_TIMEOUT(ended.count(), 1, 20000);
        QCOMPARE(QString::fromUtf8(readBytes(a)), typed);
        QCOMPARE(QString::fromUtf8(readBytes(b)), bText);
        for (const auto &notice : std::as_const(m_notices))
            QVERIFY2(!notice.second, qPrintable(notice.first));
        QTRY_VERIFY(!m_delegate->modifiedFiles().contains(a));
        QVERIFY(shows(bText));
        QVERIFY(!m_delegate->isCurrentDocumentModified());
    }

    // A file handed over while Save or Save As waits for the keys typed before it opens only
    // after that step: the save is of the file it was asked on, with those keys, and the file
    // handed over opens unchanged afterwards.
    void aFileHandedOverWhileASaveTakesInTheKeysWaits_data()
    {
        QTest::addColumn<bool>("saveAs");
        QTest::newRow("save") << false;
        QTest::newRow("save as") << true;
    }
    void aFileHandedOverWhileASaveTakesInTheKeysWaits()
    {
        QFETCH(bool, saveAs);
        const QString tag = QString::number(int(saveAs));
        const QString aText = QStringLiteral("sequenceDiagram\n  A->>B: saved with keys\n");
        const QString bText = QStringLiteral("sequenceDiagram\n  B->>A: handed over meanwhile\n");
        const QString a = file(QStringLiteral("handsave-a-%1.msd").arg(tag), aText);
        const QString b = file(QStringLiteral("handsave-b-%1.msd").arg(tag), bText);
        const QString copy = m_dir.filePath(QStringLiteral("handsave-copy-%1.msd").arg(tag));
        openForTyping(a, aText);
        const QString typed = aText + QStringLiteral(" skeys");

        QList<QString> proposed;
        SavePanelHelper::setPresenter([&proposed, copy](const SavePanelHelper::SavePanelConfig &config, QWidget *,
                                                        SavePanelHelper::Completion done) {
            proposed << config.defaultFileName;
            done(copy);
        });
        const auto unset = qScopeGuard([] { SavePanelHelper::setPresenter({}); });
        QSignalSpy ended(m_delegate, &AppDelegate::currentFileSaveEnded);

        HeldPage held(editor());
        QVERIFY(held.holding());
        pressKeys(QStringLiteral(" skeys"));
        // Handed over while the step waits for the page, which answers after that.
        QTimer::singleShot(100, this, [&]() { m_delegate->readFileFromURL(QUrl::fromLocalFile(b)); });
        held.releaseOnceWaited(m_delegate->editorKeyLedger());
        if (saveAs)
            m_delegate->saveCurrentFileAs();
        else
            m_delegate->saveCurrentFile();
        SKIP_IF_ENDED_WHILE_HELD(held);
        QTRY_COMPARE_WITH_TIMEOUT(ended.count(), 1, 20000);
        QCOMPARE(ended.first().first().toBool(), true);
        for (const auto &notice : std::as_const(m_notices))
            QVERIFY2(!notice.second, qPrintable(notice.first));
        if (saveAs) {
            QCOMPARE(proposed, QList<QString>{QFileInfo(a).fileName()});
            QCOMPARE(QString::fromUtf8(readBytes(copy)), typed);
            QCOMPARE(QString::fromUtf8(readBytes(a)), aText);
        } else {
            QCOMPARE(QString::fromUtf8(readBytes(a)), typed);
        }
        QTRY_COMPARE_WITH_TIMEOUT(m_delegate->currentFilePath(), std::optional<QString>(b), 20000);
        QVERIFY(shows(bText));
        QCOMPARE(QString::fromUtf8(readBytes(b)), bText);
        QVERIFY(!keeper()->unsavedTextOf(b));
        QVERIFY(!keeper()->unsavedTextOf(saveAs ? copy : a));
    }

    // An export asked for one document draws that one, or writes nothing when another opened
    // before the drawing was ready.
    void anExportNeverWritesAnotherDocumentsDrawing()
    {
        const QString cText = QStringLiteral("sequenceDiagram\n  C->>D: cee drawing\n");
        const QString bText = QStringLiteral("sequenceDiagram\n  B->>E: bee drawing\n");
        const QString c = file(QStringLiteral("export-c.msd"), cText);
        const QString b = file(QStringLiteral("export-b.msd"), bText);
        openForTyping(c, cText);
        QTRY_VERIFY(value(m_delegate->indexWebView(),
                          QStringLiteral("!!document.querySelector('.msd-container svg') && "
                                         "document.querySelector('.msd-container').textContent.includes('cee drawing')"))
                        .toBool());
        QList<QString> proposed;
        SavePanelHelper::setPresenter([&proposed](const SavePanelHelper::SavePanelConfig &config, QWidget *,
                                                  SavePanelHelper::Completion done) {
            proposed << config.defaultFileName;
            done(std::nullopt);
        });
        const auto unset = qScopeGuard([] { SavePanelHelper::setPresenter({}); });
        {
            HeldPage held(m_delegate->indexWebView());
            QVERIFY(held.holding());
            m_delegate->exportCurrentFile(QStringLiteral("svg"));
            m_delegate->openDocumentAtPath(b);
            SKIP_IF_ENDED_WHILE_HELD(held);
        }
        QTRY_VERIFY_WITH_TIMEOUT(!m_notices.isEmpty() || !proposed.isEmpty(), 20000);
        QVERIFY2(proposed.isEmpty(), qPrintable(proposed.join(QLatin1Char(','))));
        QVERIFY(m_notices.last().second);
        QVERIFY2(m_notices.last().first.contains(QStringLiteral("“export-c.msd” was not exported")),
                 qPrintable(m_notices.last().first));

        // Left alone, the export of the document shown asks where to write it.
        m_delegate->exportCurrentFile(QStringLiteral("svg"));
        QTRY_COMPARE_WITH_TIMEOUT(proposed, QList<QString>{QStringLiteral("export-b.svg")}, 20000);
    }

    // A folder removed while keys of its current file are on their way: the file keeps its
    // mark, its copy and a row, whether the keys come in while the removal waits or later.
    void aFolderRemovedWithKeysOnTheirWayKeepsTheFileInReach_data()
    {
        QTest::addColumn<bool>("pageAnswers");
        QTest::newRow("the page answers") << true;
        QTest::newRow("the page answers late") << false;
    }
    void aFolderRemovedWithKeysOnTheirWayKeepsTheFileInReach()
    {
        QFETCH(bool, pageAnswers);
        const QString text = QStringLiteral("sequenceDiagram\n  G->>H: in a folder\n");
        const QString g1 = file(QStringLiteral("g1-%1.msd").arg(int(pageAnswers)), text);
        VirtualFolderManager *folders = m_delegate->virtualFolderManager();
        const VirtualFolder folder{QUuid::createUuid(), QStringLiteral("fold2"), {FileTreeItem::file(g1)}, true};
        folders->virtualFolders = {folder};
        m_delegate->setVirtualFolders({folder});
        openForTyping(g1, text);
        QVERIFY(!m_delegate->modifiedFiles().contains(g1));

        HeldPage held(editor());
        QVERIFY(held.holding());
        pressKeys(QStringLiteral(" gkeys"));
        if (pageAnswers)
            held.releaseOnceWaited(m_delegate->editorKeyLedger());
        m_delegate->removeVirtualFolder(folder.id);
        held.release();
        SKIP_IF_ENDED_WHILE_HELD(held);
        QTRY_VERIFY_WITH_TIMEOUT(m_delegate->modifiedFiles().contains(g1), 20000);
        QTRY_COMPARE_WITH_TIMEOUT(recoveryText(g1), text + QStringLiteral(" gkeys"), 20000);
        QTRY_VERIFY_WITH_TIMEOUT(folders->rootFiles().contains(g1), 20000);
        QVERIFY(folders->allFilePaths().count(g1) == 1);
    }

    // Another program changes the file shown while the editor page lags behind. The page shows
    // the file's new text only over the saved text: keys on their way (held for the page, or
    // handed to it) edit the text they were typed into, which stays (the window says the edits are kept), also when another file is
    // opened meanwhile. Without edits the page takes the new text, however often the change is
    // told and however many changes come before it answers, and nothing claims unsaved edits.
    void anOutsideChangeWhileTheEditorLagsIsShownOnlyOverTheSavedText_data()
    {
        QTest::addColumn<QString>("meanwhile");
        QTest::newRow("keys on their way") << QStringLiteral("keys");
        QTest::newRow("keys on their way, another file opened") << QStringLiteral("switch");
        QTest::newRow("the same change told again") << QStringLiteral("told again");
        QTest::newRow("a second change") << QStringLiteral("second change");
    }
    void anOutsideChangeWhileTheEditorLagsIsShownOnlyOverTheSavedText()
    {
        QFETCH(QString, meanwhile);
        const QString tag = QString(meanwhile).replace(QLatin1Char(' '), QLatin1Char('-'));
        const QString saved = QStringLiteral("sequenceDiagram\n  O->>C: saved %1\n").arg(tag);
        const QString changed = QStringLiteral("sequenceDiagram\n  O->>C: changed elsewhere %1\n").arg(tag);
        const QString changedAgain = QStringLiteral("sequenceDiagram\n  O->>C: changed twice %1\n").arg(tag);
        const QString path = file(QStringLiteral("outside-%1.msd").arg(tag), saved);
        const QString other = file(QStringLiteral("outside-other-%1.msd").arg(tag), QStringLiteral("sequenceDiagram\n"));
        openForTyping(path, saved);
        auto *watcher = keeper()->findChild<CurrentFileWatcher *>();
        QVERIFY(watcher);
        QSignalSpy told(watcher, &CurrentFileWatcher::changedOnDisk);
        StdoutCapture log;
        const auto lines = [&log, &path](const char *saying) {
            return log.soFar().count((QByteArray(saying) + path.toUtf8()));
        };
        const bool typing = meanwhile == QLatin1String("keys") || meanwhile == QLatin1String("switch");

        HeldPage held(editor());
        QVERIFY(held.holding());
        if (typing) {
            // The page has yet to put in place what it was handed last: the keys wait for it.
            m_delegate->editorKeyLedger()->putInEditor(QStringLiteral("void 0"));
            pressKeys(QStringLiteral(" ONITSWAY"));
            QVERIFY(m_delegate->editorKeyLedger()->inputHeld() > 0);
        }
        TestFiles::writeBytes(path, changed.toUtf8());
        QTRY_VERIFY(lines("the editor is asked to show it: ") >= 1);
        if (meanwhile == QLatin1String("told again")) {
            // A file is made beside it: the watch tells of the file shown again.
            const qsizetype before = told.size();
            file(QStringLiteral("outside-beside-%1.msd").arg(tag), "sequenceDiagram\n  X->>Y: beside\n");
            QTRY_VERIFY(told.size() > before);
        } else if (meanwhile == QLatin1String("second change")) {
            TestFiles::writeBytes(path, changedAgain.toUtf8());
            QTRY_VERIFY(lines("the editor is asked to show it: ") >= 2);
        }
        if (meanwhile == QLatin1String("switch")) {
            held.releaseOnceWaited(m_delegate->editorKeyLedger());
            QVERIFY(m_delegate->openDocumentAtPath(other));
        } else {
            held.release();
        }
        SKIP_IF_ENDED_WHILE_HELD(held);
        // Every question the page was asked is answered.
        QTRY_VERIFY_WITH_TIMEOUT(lines("the editor is asked to show it: ")
                                     == lines("Reloaded after a change on disk: ") + lines("keeps its text over a change on disk: "),
                                 20000);
        QTRY_VERIFY(!m_delegate->editorKeyLedger()->holdsInput() && m_delegate->editorKeyLedger()->keysInFlight() == 0);
        const QStringList kept = messages().filter(QStringLiteral("Your unsaved edits are kept"));
        if (typing) {
            const QString typed = saved + QStringLiteral(" ONITSWAY");
            QTRY_COMPARE(keeper()->unsavedTextOf(path), std::optional<QString>(typed));
            if (meanwhile == QLatin1String("switch")) {
                QVERIFY(shows(QStringLiteral("sequenceDiagram\n")));
                QVERIFY(!m_delegate->modifiedFiles().contains(other));
                QVERIFY(m_delegate->openDocumentAtPath(path));
            } else {
                QCOMPARE(kept.size(), 1);
            }
            QVERIFY(shows(typed));
            QVERIFY(m_delegate->modifiedFiles().contains(path));
        } else {
            QVERIFY2(kept.isEmpty(), qPrintable(kept.join(QLatin1Char('\n'))));
            QVERIFY(shows(meanwhile == QLatin1String("second change") ? changedAgain : changed));
            QVERIFY(!m_delegate->modifiedFiles().contains(path));
        }
    }

    // A file's row closed while the keys typed into it are on their way (the page held through
    // a switch to another file, which gave up waiting, and the closing): the edit they make,
    // once the page goes again, is the file's, with its mark, its copy and a row back.
    void aRowClosedWithKeysOnTheirWayKeepsTheFileInReach()
    {
        const QString text = QStringLiteral("sequenceDiagram\n  L->>T: late\n");
        const QString a = file(QStringLiteral("late-a.msd"), text);
        const QString b = file(QStringLiteral("late-b.msd"), text);
        m_delegate->openDocumentAtPath(a);
        QVERIFY(shows(text));
        openForTyping(b, text);
        VirtualFolderManager *folders = m_delegate->virtualFolderManager();
        QVERIFY(m_delegate->recentFiles().contains(b));
        QVERIFY(!m_delegate->modifiedFiles().contains(b));

        HeldPage held(editor());
        QVERIFY(held.holding());
        pressKeys(QStringLiteral(" LATE"));
        m_delegate->editorKeyLedger()->setTimeoutMs(200);
        m_delegate->openDocumentAtPath(a);
        QCOMPARE(m_delegate->currentFilePath(), std::optional<QString>(a));
        m_window->fileList()->removeFile(b);
        QVERIFY(!m_delegate->recentFiles().contains(b));
        held.release();
        SKIP_IF_ENDED_WHILE_HELD(held);
        QTRY_VERIFY_WITH_TIMEOUT(m_delegate->modifiedFiles().contains(b), 20000);
        QTRY_COMPARE_WITH_TIMEOUT(recoveryText(b), text + QStringLiteral(" LATE"), 20000);
        QTRY_VERIFY_WITH_TIMEOUT(folders->allFilePaths().contains(b), 20000);
        QVERIFY(shows(text));
        m_delegate->openDocumentAtPath(b);
        QVERIFY(shows(text + QStringLiteral(" LATE")));
    }

    // The same with text in the untitled document (let go when the file opened over it): the
    // keys taken in before the removal keep the file a row at the top level, so the editor goes
    // on showing the file (not an emptied untitled document), and the next keys go on from its
    // text.
    void aFolderRemovedWithKeysTakenInKeepsTheFileShown()
    {
        UntitledTextPrompt::setPresenter([](const QString &, QWidget *, UntitledTextPrompt::Completion done) {
            done(UntitledTextPrompt::Answer::dontSave);
        });
        const auto unset = qScopeGuard([] { UntitledTextPrompt::setPresenter({}); });
        keeper()->closeCurrentFile();
        QVERIFY(shows(m_delegate->untitledText().value_or(QString())));
        caretToEnd();
        pressKeys(QStringLiteral("kept untitled"));
        QTRY_VERIFY(m_delegate->untitledText().value_or(QString()).endsWith(QStringLiteral("kept untitled")));
        const QString untitled = *m_delegate->untitledText();
        QVERIFY(shows(untitled));

        const QString text = QStringLiteral("sequenceDiagram\n  G->>U: folder and untitled\n");
        const QString g = file(QStringLiteral("g-untitled.msd"), text);
        VirtualFolderManager *folders = m_delegate->virtualFolderManager();
        const VirtualFolder folder{QUuid::createUuid(), QStringLiteral("fold3"), {FileTreeItem::file(g)}, true};
        folders->virtualFolders = {folder};
        m_delegate->setVirtualFolders({folder});
        openForTyping(g, text);

        HeldPage held(editor());
        QVERIFY(held.holding());
        pressKeys(QStringLiteral(" gkeys"));
        held.releaseOnceWaited(m_delegate->editorKeyLedger());
        m_delegate->removeVirtualFolder(folder.id);
        SKIP_IF_ENDED_WHILE_HELD(held);
        QVERIFY(m_delegate->modifiedFiles().contains(g));
        QVERIFY(folders->rootFiles().contains(g));
        QCOMPARE(m_delegate->currentFilePath(), std::optional<QString>(g));
        QVERIFY(shows(text + QStringLiteral(" gkeys")));

        caretToEnd();
        pressKeys(QStringLiteral(" NEW"));
        QVERIFY(shows(text + QStringLiteral(" gkeys NEW")));
        m_delegate->writeRecoveryCopyNow();
        QTRY_COMPARE_WITH_TIMEOUT(recoveryText(g), text + QStringLiteral(" gkeys NEW"), 20000);
        QCOMPARE(m_delegate->untitledText(), std::nullopt);
        QCOMPARE(RecoveryFileManager::readUntitledCopy(), std::nullopt);
    }
};

ORVINTA_WEBENGINE_TEST_MAIN(TestHeldKeys)
#include "tst_heldkeys.moc"
