// The delegate's edit tracking with the real editor page: edits reach the tracker, the recovery
// copy follows 3 s after the last edit, and the edit commands reach the right target.
#include "documents/EditorPageFixture.h"
#include "documents/FileModificationTracker.h"
#include "documents/RecoveryFileManager.h"
#include "platform/WebEngineSetup.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QVBoxLayout>

using namespace EditorPage;

namespace {

// QVERIFY inside this void helper only returns from the helper, so a failed open is recorded as a
// test failure and nothing is written.
void writeFile(const QString &path, const QString &text)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(text.toUtf8());
}

// Returns an empty string when the file cannot be opened, so a missing recovery copy reads the
// same as an empty one.
QString readFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

} // namespace

class TestEditTracking : public QObject
{
    Q_OBJECT

    AppDelegate *m_delegate = nullptr;
    Fixture m_page;
    QTemporaryDir m_dir;

    // Types in the editor as the page reports it: the text is in the editor and the page posts
    // its content-change message through the bridge.
    void type(const QString &text)
    {
        // QJsonDocument encodes the text as a one-element array, and mid(1).chopped(1) strips the
        // brackets to leave an escaped JavaScript string literal; for example, A->B: hello "you" ✓
        // becomes "A->B: hello \"you\" ✓". The same literal fills both %1 places, so the editor
        // and the posted message hold identical text. The trailing true gives the script a plain
        // value to return.
        evaluate(m_page.editor, QStringLiteral("window.codeEditor.setValue(%1); "
                                               "window.webkit.messageHandlers.contentChangeHandler.postMessage({ content: %1 }); true")
                                    .arg(QString::fromUtf8(QJsonDocument(QJsonArray{text}).toJson(QJsonDocument::Compact)).mid(1).chopped(1)));
    }

    QString newFile(const QString &name, const QString &text)
    {
        const QString path = m_dir.filePath(name);
        writeFile(path, text);
        return path;
    }

    // Looks up the recovery map for the path and gives an empty string when no copy has been
    // recorded for it.
    QString copyOf(const QString &path) { return RecoveryFileManager::recoveryFileMap().value(path); }

private slots:
    // One delegate and one editor page are shared by every test. The delegate is parented to the
    // test object, and the page is opened on the delegate's bridge so its messages reach that
    // delegate.
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        m_delegate = new AppDelegate(this);
        QVERIFY(m_page.open(m_delegate->pageBridge()));
    }

    void editsReachTheTrackerAndARecoveryCopyFollowsThreeSecondsAfterTheLast()
    {
        const QString path = newFile(QStringLiteral("steady.msd"), QStringLiteral("A->B: hi"));
        m_delegate->setCurrentFilePath(path);
        // Starts before the first edit, because the copy is timed from the first edit of a run.
        QElapsedTimer sinceFirst;
        sinceFirst.start();
        type(QStringLiteral("A->B: h"));
        // Waits half the delay so that the second edit lands inside the same run.
        QTest::qWait(1500);
        type(QStringLiteral("A->B: hello \"you\" ✓"));
        // The bridge message is handled asynchronously, so this polls until the tracker holds the
        // latest text.
        QTRY_COMPARE(FileModificationTracker::getStoredContents(path).updated, QStringLiteral("A->B: hello \"you\" ✓"));
        QVERIFY(m_delegate->modifiedFiles().contains(path));
        QVERIFY(m_delegate->hasPendingRecoverySave());

        // Edits that keep coming do not put the copy off: it follows 3 s after the first edit
        // of the run, with the latest text.
        if (sinceFirst.elapsed() < 2800)
            QVERIFY(copyOf(path).isEmpty());
        // The generous timeout covers slow page loads; the earlier check already guards against a
        // copy that comes too soon.
        QTRY_VERIFY_WITH_TIMEOUT(!copyOf(path).isEmpty(), 30000);
        QCOMPARE(readFile(copyOf(path)), QStringLiteral("A->B: hello \"you\" ✓"));
        QTRY_COMPARE(FileModificationTracker::getStoredContents(path).recovery, QStringLiteral("A->B: hello \"you\" ✓"));
        // The pending flag clears once the copy has been written.
        QVERIFY(!m_delegate->hasPendingRecoverySave());

        // One edit after a pause: 2.5 s after it nothing is written yet, 3 s after it the copy.
        QFile::remove(copyOf(path));
        QElapsedTimer sinceLast;
        sinceLast.start();
        type(QStringLiteral("A->B: later"));
        QTRY_COMPARE(FileModificationTracker::getStoredContents(path).updated, QStringLiteral("A->B: later"));
        // qMax keeps the wait from going negative when 2.5 s have already passed since the edit.
        // The check below runs only if less than 2.8 s have passed, so a slow machine cannot fail
        // it.
        QTest::qWait(qMax<qint64>(0, 2500 - sinceLast.elapsed()));
        if (sinceLast.elapsed() < 2800)
            QVERIFY(!QFileInfo::exists(copyOf(path)));
        QTRY_VERIFY_WITH_TIMEOUT(QFileInfo::exists(copyOf(path)), 30000);
        QCOMPARE(readFile(copyOf(path)), QStringLiteral("A->B: later"));
    }

    void switchingFilesBeforeTheDelayWritesTheLeftFilesCopyAtOnce()
    {
        // The last seconds of edits survive a crash right after the switch.
        const QString first = newFile(QStringLiteral("first.msd"), QStringLiteral("one"));
        const QString second = newFile(QStringLiteral("second.msd"), QStringLiteral("two"));
        QVERIFY(m_delegate->openDocumentAtPath(first));
        type(QStringLiteral("one, edited"));
        QTRY_VERIFY(m_delegate->modifiedFiles().contains(first));
        // Waits 0.5 s, well inside the 3 s delay, so that only the switch itself can explain a
        // copy.
        QTest::qWait(500);
        QVERIFY(m_delegate->openDocumentAtPath(second));
        // Compared with no wait at all, so the copy must be written during openDocumentAtPath.
        QCOMPARE(readFile(copyOf(first)), QStringLiteral("one, edited"));
        QVERIFY(!m_delegate->hasPendingRecoverySave());
        // Waits past the full delay; the second file was never edited, so it gets no copy.
        QTest::qWait(3500);
        QVERIFY(copyOf(second).isEmpty());
    }

    void typingBackToTheOriginalUnmarksAndSavesNothing()
    {
        const QString path = newFile(QStringLiteral("back.msd"), QStringLiteral("same"));
        // Registers "same" as the original, so typing that same text compares equal to it.
        m_delegate->fileModificationTracker()->storeOriginalContent(QStringLiteral("same"), path);
        m_delegate->setCurrentFilePath(path);
        type(QStringLiteral("same"));
        QTRY_VERIFY(!m_delegate->modifiedFiles().contains(path));
        QTest::qWait(3500);
        QVERIFY(copyOf(path).isEmpty());
    }

    void aPageWithoutAnEditorNeverWritesAnEmptyCopy()
    {
        // The empty answer of a missing editor would otherwise become the recovery copy.
        const QString path = newFile(QStringLiteral("noeditor.msd"), QStringLiteral("precious text"));
        m_delegate->setCurrentFilePath(path);
        // Marked by hand so that the save below has a modified file to act on.
        m_delegate->markFileModified(path);
        WebView blank;
        blank.setHtml(QStringLiteral("<html><body>no editor here</body></html>"));
        QVERIFY(waitUntil(&blank, QStringLiteral("document.readyState === 'complete'")));
        // The blank page has no window.codeEditor, so asking it for the text yields an empty
        // answer.
        m_delegate->setSidebarWebView(&blank);
        m_delegate->saveRecoveryForCurrentFile(path);
        // Allows time for the asynchronous script answer to come back.
        QTest::qWait(500);
        // Puts the real editor back before any check, so a failing QVERIFY cannot return while the
        // delegate still points at this local view, which is about to be destroyed.
        m_delegate->setSidebarWebView(m_page.editor);
        QVERIFY(copyOf(path).isEmpty());
        QVERIFY(!FileModificationTracker::getStoredContents(path).recovery);
    }

    void undoAndRedoInANativeTextFieldActOnTheField()
    {
        QWidget window;
        auto *layout = new QVBoxLayout(&window);
        auto *field = new QLineEdit(&window);
        layout->addWidget(field);
        window.show();
        window.activateWindow();
        // Focus and key clicks only reach the field once the window is active.
        QVERIFY(QTest::qWaitForWindowActive(&window, 30000));
        field->setFocus();
        QTest::keyClicks(field, QStringLiteral("abc"));
        QCOMPARE(field->text(), QStringLiteral("abc"));
        // Gives the editor its own text, so the checks below show that the commands went to the
        // focused field and not to the editor.
        evaluate(m_page.editor, QStringLiteral("window.codeEditor.setValue('editor text'); true"));

        m_delegate->undo();
        QCOMPARE(field->text(), QString());
        m_delegate->redo();
        QCOMPARE(field->text(), QStringLiteral("abc"));
        m_delegate->selectAll();
        QCOMPARE(field->selectedText(), QStringLiteral("abc"));
        QCOMPARE(evaluate(m_page.editor, QStringLiteral("window.codeEditor.getValue()")).toString(), QStringLiteral("editor text"));
    }

    // Rejecting proposals writes nothing to disk: each file gets back the text it had when its
    // proposal came, as unsaved text when that differs from the disk; the count says how many.
    void undoingProposalsCountsRestoredFiles()
    {
        const QString typed = newFile(QStringLiteral("proposal.msd"), QStringLiteral("on disk"));
        const QString clean = newFile(QStringLiteral("later.msd"), QStringLiteral("saved"));
        FileModificationTracker *tracker = m_delegate->fileModificationTracker();
        // The first file's text before the proposal differs from its disk contents, while the
        // second file's matches its disk.
        tracker->recordModification(typed, QStringLiteral("proposal.msd"), QStringLiteral("typed, unsaved"), QStringLiteral("proposed text"));
        tracker->recordModification(clean, QStringLiteral("later.msd"), QStringLiteral("saved"), QStringLiteral("proposed"));
        QTRY_COMPARE(m_delegate->fileModificationHistory().size(), 2);
        QVERIFY(m_delegate->lookupFileModification(typed));
        SharedAnswer<int> restored;
        // The callback stores its count in the shared answer; the list of files is ignored here.
        m_delegate->undoAllModifications([set = restored.receiver()](int count, const QStringList &) { set(count); });
        QTRY_VERIFY(restored.has_value());
        QCOMPARE(*restored, 2);
        QVERIFY(m_delegate->fileModificationHistory().isEmpty());
        QCOMPARE(readFile(typed), QStringLiteral("on disk"));
        QCOMPARE(readFile(clean), QStringLiteral("saved"));
        // The restored text is kept as unsaved editor text, not written to the file.
        QCOMPARE(m_delegate->latestEditorText(typed), std::optional<QString>(QStringLiteral("typed, unsaved")));
        QTRY_VERIFY(m_delegate->modifiedFiles().contains(typed));
        QTRY_VERIFY(!m_delegate->modifiedFiles().contains(clean));
        // Removes the recovery copy left for the typed file, so that nothing from this test stays
        // behind.
        RecoveryFileManager::deleteRecoveryFile(typed);
    }
};

int main(int argc, char **argv)
{
    // Called before QApplication is constructed. A widget application is built by hand here,
    // instead of using QTEST_GUILESS_MAIN, because the tests need web views and a QLineEdit
    // window.
    WebEngineSetup::prepare();
    QApplication app(argc, argv);
    TestEditTracking test;
    return QTest::qExec(&test, argc, argv);
}
#include "tst_edittracking.moc"
