// The one road to the current file, without a web view: a small stand-in for the window, real
// files in a temporary folder and the real recovery copies in a temporary data folder.
#include "documents/CurrentFileHost.h"
#include "documents/CurrentFileKeeper.h"
#include "documents/FileModificationTracker.h"
#include "documents/PendingProposalStore.h"
#include "documents/RecoveryFileManager.h"
#include "documents/UntitledTextPrompt.h"
#include "platform/Preferences.h"

#include "TestFiles.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

namespace {

using EditorText = CurrentFileHost::EditorText;

// The window as the keeper sees it: what it was asked to show is recorded; the editor page's
// text is whatever the test says.
class FakeHost : public CurrentFileHost
{
public:
    // Answers hasEditor; no test here sets it to false, so the keeper is never told the editor is
    // absent.
    bool editorExists = true;
    // Answers isEditorPageLoaded. The load test sets it to false so that an opening holds back the
    // editor text until editorPageLoadFinished or answerEditorPageRequest delivers it.
    bool editorLoaded = true;
    // Answers isDialogOpen; while true, a file passed to openHandedOverFile is not opened.
    bool dialogOpen = false;
    // Every EditorText given to showInEditor, in order. Tests read last() for the kind, text, path
    // and session of the latest delivery, and compare size() with an earlier count to prove
    // nothing new was shown.
    QList<EditorText> editor;
    // Every text passed to showInDiagram, in order; last() is the most recent drawing.
    QStringList diagram;
    // Each showNotice call as message and error flag; second is true for an error, as the
    // unreadable-file test requires.
    QList<QPair<QString, bool>> notices;
    QStringList recent;
    QStringList selected;
    QStringList listed;
    // Reads of the editor text wait here until the test answers them.
    QList<std::function<void(std::optional<QString>)>> pendingReads;

    bool hasEditor() const override { return editorExists; }
    bool isEditorPageLoaded() const override { return editorLoaded; }
    void showInEditor(const EditorText &text) override { editor.append(text); }
    // Reports success through done at once and records nothing, so a reload never adds to the
    // editor list.
    void reloadEditorFromDisk(const QString &, const std::optional<QString> &, int,
                              std::function<void(std::optional<bool>)> done) override
    {
        // Called synchronously, so whatever the keeper does after a reload runs before
        // reloadEditorFromDisk returns.
        done(true);
    }
    // The callback is parked rather than answered. The keeper's read stays open until a test calls
    // pendingReads.takeFirst() with a text, so an answer can be made to arrive after a switch.
    void readEditorText(const QString &, std::function<void(std::optional<QString>)> done) override { pendingReads.append(done); }
    void showInDiagram(const QString &text) override { diagram.append(text); }
    void attachDocument(MSDDocument *) override {}
    void showNotice(const QString &message, bool error) override { notices.append({message, error}); }
    // Messages passed to showLastingNotice, in order; a repeated notice appears once per call.
    QStringList lasting;
    // Messages passed to withdrawNotice; the stray-bytes test compares them with the lasting ones.
    QStringList withdrawn;
    void showLastingNotice(const QString &message) override { lasting.append(message); }
    void withdrawNotice(const QString &message) override { withdrawn.append(message); }
    void addToRecentFiles(const QString &path) override
    {
        // Keeps each path once, so a repeated opening of a file already listed leaves the list
        // unchanged.
        if (!recent.contains(path))
            recent.append(path);
    }
    void listInSidebar(const QString &path) override { listed.append(path); }
    void selectInSidebar(const QString &path) override { selected.append(path); }
    // Read by the keeper before it opens a handed-over file.
    bool isDialogOpen() const override { return dialogOpen; }
};

// The same key is given to every keeper built here, so a second keeper finds the path the first
// one stored, and tests can read it back through Preferences::standard().
const QString pathKey = QStringLiteral("test.currentFilePath");

// Returns an empty string when the manager gives no copy path for the file, or when that path is
// not a regular file. A QString() comparison therefore means there is no copy, but it cannot tell
// no copy from an empty one.
QString recoveryText(const QString &path)
{
    const std::optional<QString> copy = RecoveryFileManager::getRecoveryFileURL(path);
    // The copy's path can be given before any file exists there, so the file itself is checked.
    if (!copy || !QFileInfo(*copy).isFile())
        return QString();
    return QString::fromUtf8(TestFiles::readBytes(*copy));
}

} // namespace

// Each test slot gets a new document folder, tracker, host and keeper from init(), and cleanup()
// frees them. m_data lives for the whole run and holds the data and config folders.
class TestCurrentFileKeeper : public QObject
{
    Q_OBJECT

    QTemporaryDir m_data;
    // Created in init and deleted in cleanup, so each test's files vanish with their folder, and
    // the same names can be used again in every test.
    QTemporaryDir *m_docs = nullptr;
    // Handed to each keeper. Its lists are also read through static calls such as
    // sharedModifiedFiles, so their contents outlive one tracker.
    FileModificationTracker *m_tracker = nullptr;
    FakeHost *m_host = nullptr;
    // Holds pointers to m_tracker and m_host, so it is deleted before them.
    CurrentFileKeeper *m_keeper = nullptr;

    // Writes the bytes under the test's own folder and returns the full path, for use with
    // openDocumentAtPath.
    QString file(const QString &name, const QByteArray &bytes)
    {
        const QString path = QDir(m_docs->path()).filePath(name);
        TestFiles::writeBytes(path, bytes);
        return path;
    }

    // An edit the editor page reports for the current file, once the tracker has taken it.
    void typeInto(const QString &path, const QString &text)
    {
        // The keeper passes the edit on to the tracker for the given path.
        m_keeper->recordEditorContentChange(text, path);
        // QTRY_COMPARE spins the event loop until the tracker's stored updated text equals the
        // typed text, so later steps never run before the tracker has stored it.
        QTRY_COMPARE(FileModificationTracker::getStoredContents(path).updated.value_or(QString()), text);
    }

private slots:
    // Runs once before any test, so the environment is set before preferences or recovery paths
    // are first looked up.
    void initTestCase()
    {
        // Recovery copies and preferences live in folders of this run only.
        QVERIFY(m_data.isValid());
        // QStandardPaths takes the data location from XDG_DATA_HOME on Linux, so recovery copies
        // land inside m_data.
        qputenv("XDG_DATA_HOME", m_data.filePath(QStringLiteral("data")).toUtf8());
        // Preferences likewise go under m_data through XDG_CONFIG_HOME.
        qputenv("XDG_CONFIG_HOME", m_data.filePath(QStringLiteral("config")).toUtf8());
    }

    void init()
    {
        m_docs = new QTemporaryDir;
        QVERIFY(m_docs->isValid());
        // The recovery folder lives for the whole run, so each test starts by deleting what the
        // previous test wrote there.
        QDir(*RecoveryFileManager::recoveryDirectory()).removeRecursively();
        // Reset after the folder is removed, so the manager does not keep copies it read before.
        RecoveryFileManager::resetLoadedState();
        // Clears the stored current path and any other preference a test left behind.
        Preferences::standard().clear();
        m_tracker = new FileModificationTracker;
        // Empties the tracker's marks, stored contents and history, which the static readers would
        // otherwise carry from one test into the next.
        m_tracker->setModifiedFiles({});
        m_tracker->setFileContentStorage({});
        m_tracker->setFileModificationHistory({});
        m_host = new FakeHost;
        // Built last, from the tracker and host just made.
        m_keeper = new CurrentFileKeeper(pathKey, m_tracker, m_host);
    }

    void cleanup()
    {
        // The prompt lambdas of some tests capture a local by reference. Resetting the presenter
        // keeps a dangling one from answering in a later test.
        UntitledTextPrompt::setPresenter({});
        // Deleted in the reverse order of use: the keeper first, then the host and tracker it
        // points to.
        delete m_keeper;
        delete m_host;
        delete m_tracker;
        delete m_docs;
    }

    // What the window says of a file's stray bytes (or of a file read as Windows-1252) is about
    // that file: it goes once another document is shown, whichever road showed it, and comes
    // again with the file.
    void aFilesReadingNoticeGoesWhenAnotherDocumentIsShown_data()
    {
        // Two ways to leave the stray file: opening another file, or closing to the untitled
        // document.
        QTest::addColumn<QString>("next");
        QTest::newRow("another file opened") << QStringLiteral("file");
        QTest::newRow("the untitled document shown") << QStringLiteral("untitled");
    }
    void aFilesReadingNoticeGoesWhenAnotherDocumentIsShown()
    {
        QFETCH(QString, next);
        // Valid UTF-8 with one 0xFF byte that is not valid UTF-8, matching the notice's "but for 1
        // byte".
        const QString stray = file(QStringLiteral("stray.msd"), "sequenceDiagram\n  A->>B: caf\xc3\xa9 \xff\n");
        const QString clean = file(QStringLiteral("clean.msd"), "sequenceDiagram\n");
        QVERIFY(m_keeper->openDocumentAtPath(stray));
        // Opening the file shows exactly one lasting notice about its bytes.
        QCOMPARE(m_host->lasting.size(), 1);
        const QString notice = m_host->lasting.first();
        // QVERIFY2 prints the actual notice when the start does not match.
        QVERIFY2(notice.startsWith(QStringLiteral("“stray.msd” is UTF-8 text but for 1 byte")), qPrintable(notice));
        QVERIFY(m_host->withdrawn.isEmpty());
        if (next == QLatin1String("file"))
            QVERIFY(m_keeper->openDocumentAtPath(clean));
        else
            m_keeper->closeCurrentFile();
        // Exactly that notice was withdrawn, once, on either road.
        QCOMPARE(m_host->withdrawn, QStringList{notice});
        QVERIFY(m_keeper->openDocumentAtPath(stray));
        // Opening the stray file again shows the same notice again, so the list now holds it
        // twice.
        QCOMPARE(m_host->lasting, (QStringList{notice, notice}));
    }

    void switchingAwayKeepsTheUnsavedTextAndSwitchingBackShowsIt()
    {
        const QString a = file(QStringLiteral("a.msd"), "A on disk");
        const QString b = file(QStringLiteral("b.msd"), "B on disk");
        QVERIFY(m_keeper->openDocumentAtPath(a));
        // A first opening with no unsaved text shows the disk text.
        QCOMPARE(m_host->editor.last().kind, EditorText::Kind::diskText);
        typeInto(a, QStringLiteral("A typed"));

        // The switch itself writes a's recovery copy, as the next check shows.
        QVERIFY(m_keeper->openDocumentAtPath(b));
        // Written at once, not after the quiet delay; the file itself is untouched.
        QCOMPARE(recoveryText(a), QStringLiteral("A typed"));
        QCOMPARE(TestFiles::readBytes(a), QByteArray("A on disk"));
        QCOMPARE(m_host->editor.last().text, QStringLiteral("B on disk"));
        QCOMPARE(m_host->diagram.last(), QStringLiteral("B on disk"));
        QCOMPARE(m_keeper->currentFilePath().value_or(QString()), b);
        // The stored path follows the current file.
        QCOMPARE(Preferences::standard().stringValue(pathKey), b);

        // Cleared so the count below holds only the notices of reopening a.
        m_host->notices.clear();
        QVERIFY(m_keeper->openDocumentAtPath(a));
        // Reopening a shows the kept text marked as unsaved, not the disk text.
        QCOMPARE(m_host->editor.last().kind, EditorText::Kind::unsavedText);
        QCOMPARE(m_host->editor.last().text, QStringLiteral("A typed"));
        QCOMPARE(m_host->diagram.last(), QStringLiteral("A typed"));
        QCOMPARE(m_keeper->currentDocument()->content(), QStringLiteral("A typed"));
        QVERIFY(m_keeper->isCurrentDocumentModified());
        QCOMPARE(m_host->notices.size(), 1);
        // Exactly one notice, naming the file whose changes were restored.
        QVERIFY(m_host->notices.first().first.contains(QStringLiteral("“a.msd” were restored")));

        // A new keeper (the next start) finds the same text through the copy alone.
        delete m_keeper;
        // Same key and tracker as before, like the next start of the application.
        m_keeper = new CurrentFileKeeper(pathKey, m_tracker, m_host);
        // The stored path is the last file shown, a.
        QCOMPARE(m_keeper->loadCurrentFilePath().value_or(QString()), a);
        QVERIFY(m_keeper->openDocumentAtPath(b));
        QVERIFY(m_keeper->openDocumentAtPath(a));
        QCOMPARE(m_host->editor.last().text, QStringLiteral("A typed"));
    }

    void aFileThatCannotBeReadChangesNothing_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("kind");
        QTest::newRow("missing") << QStringLiteral("gone.msd") << QStringLiteral("missing");
        QTest::newRow("binary") << QStringLiteral("picture.msd") << QStringLiteral("binary");
        QTest::newRow("folder") << QStringLiteral("folder.msd") << QStringLiteral("folder");
        QTest::newRow("too big") << QStringLiteral("huge.msd") << QStringLiteral("huge");
    }

    // Each row builds its bad path in a different way; the missing row creates nothing at all.
    void aFileThatCannotBeReadChangesNothing()
    {
        QFETCH(QString, name);
        QFETCH(QString, kind);
        const QString a = file(QStringLiteral("a.msd"), "A on disk");
        const QString bad = QDir(m_docs->path()).filePath(name);
        // Contains NUL bytes, so the length is passed explicitly; without it QByteArray would stop
        // at the first NUL.
        if (kind == QLatin1String("binary"))
            TestFiles::writeBytes(bad, QByteArray("PNG\0\0\x01\x02", 7));
        else if (kind == QLatin1String("folder"))
            QVERIFY(QDir().mkpath(bad));
        else if (kind == QLatin1String("huge")) {
            QFile big(bad);
            QVERIFY(big.open(QIODevice::WriteOnly));
            // Grows the file to 21 × 1024 × 1024 = 22,020,096 zero bytes without writing data; the
            // row expects this size to be refused.
            QVERIFY(big.resize(21 * 1024 * 1024));
        }
        // Opens and edits a first, so the checks below can prove the failed opening left a as it
        // was.
        QVERIFY(m_keeper->openDocumentAtPath(a));
        typeInto(a, QStringLiteral("A typed"));
        MSDDocument *document = m_keeper->currentDocument();
        // Counts and copies taken before the failed opening, to compare with after it.
        const qsizetype shown = m_host->editor.size();
        const qsizetype drawn = m_host->diagram.size();
        const QStringList recent = m_host->recent;
        m_host->notices.clear();

        // The opening reports failure.
        QVERIFY(!m_keeper->openDocumentAtPath(bad));
        QCOMPARE(m_keeper->currentFilePath().value_or(QString()), a);
        QCOMPARE(Preferences::standard().stringValue(pathKey), a);
        // The same document object is still current, not a new one.
        QCOMPARE(m_keeper->currentDocument(), document);
        // a's unsaved text survives the failed opening.
        QCOMPARE(m_keeper->latestEditorText(a).value_or(QString()), QStringLiteral("A typed"));
        QCOMPARE(m_host->editor.size(), shown);
        QCOMPARE(m_host->diagram.size(), drawn);
        QCOMPARE(m_host->recent, recent);
        // One notice, flagged as an error, naming the bad file.
        QCOMPARE(m_host->notices.size(), 1);
        QVERIFY(m_host->notices.first().second);
        QVERIFY2(m_host->notices.first().first.contains(name), qPrintable(m_host->notices.first().first));
    }

    void anEditOfAnEarlierSessionIsKeptForItsOwnDocument_data()
    {
        // The earlier session belongs either to a file or to the untitled document.
        QTest::addColumn<bool>("untitled");
        QTest::newRow("file") << false;
        QTest::newRow("untitled document") << true;
    }

    void anEditOfAnEarlierSessionIsKeptForItsOwnDocument()
    {
        QFETCH(bool, untitled);
        const QString a = file(QStringLiteral("a.msd"), "A on disk");
        const QString b = file(QStringLiteral("b.msd"), "B on disk");
        if (untitled)
            m_keeper->closeCurrentFile();
        else
            QVERIFY(m_keeper->openDocumentAtPath(a));
        // The session number that came with the last editor delivery, before the switch to b.
        const int earlier = m_host->editor.last().session;
        QVERIFY(m_keeper->openDocumentAtPath(b));
        // b's own session does not count as earlier.
        QVERIFY(!m_keeper->isEarlierSession(m_keeper->currentEditorSession()));

        // Typed before the switch, reported after it.
        QVERIFY(m_keeper->keepEditOfEarlierSession(earlier, QStringLiteral("typed late")));
        if (untitled) {
            // For the untitled document, the late text becomes its text and its recovery copy.
            QCOMPARE(m_keeper->untitledText().value_or(QString()), QStringLiteral("typed late"));
            QCOMPARE(RecoveryFileManager::readUntitledCopy().value_or(QString()), QStringLiteral("typed late"));
        } else {
            // For a file, the late text becomes a's latest text and recovery copy, and the tracker
            // marks a as modified.
            QCOMPARE(m_keeper->latestEditorText(a).value_or(QString()), QStringLiteral("typed late"));
            QCOMPARE(recoveryText(a), QStringLiteral("typed late"));
            // The mark reaches the tracker's shared list only after the event loop runs, so
            // QTRY_VERIFY waits for it.
            QTRY_VERIFY(FileModificationTracker::sharedModifiedFiles().contains(a));
        }
        // The document shown now is untouched by it.
        QCOMPARE(m_keeper->currentFilePath().value_or(QString()), b);
        // b gained no unsaved text and no copy from it.
        QVERIFY(!m_keeper->latestEditorText(b));
        QCOMPARE(recoveryText(b), QString());
        QVERIFY(!m_keeper->isCurrentDocumentModified());
        // The current session's edits are the current document's.
        QVERIFY(!m_keeper->keepEditOfEarlierSession(m_keeper->currentEditorSession(), QStringLiteral("B typed")));
        QVERIFY(!m_keeper->keepEditOfEarlierSession(std::nullopt, QStringLiteral("B typed")));
    }

    void aDelayedRecoveryWriteNeverLandsOnTheNextFile()
    {
        const QString a = file(QStringLiteral("a.msd"), "A on disk");
        const QString b = file(QStringLiteral("b.msd"), "B on disk");
        QVERIFY(m_keeper->openDocumentAtPath(a));
        typeInto(a, QStringLiteral("A typed"));
        // Starts the quiet-delay save.
        m_keeper->scheduleDebouncedRecoverySave();
        QVERIFY(m_keeper->hasPendingRecoverySave());
        // Asks the host for the editor text, which parks one read.
        m_keeper->saveRecoveryForCurrentFile(a);
        QCOMPARE(m_host->pendingReads.size(), 1);

        QVERIFY(m_keeper->openDocumentAtPath(b));
        // The switch cancelled the delayed save.
        QVERIFY(!m_keeper->hasPendingRecoverySave());
        // The editor answers with what it shows by now: b's text.
        m_host->pendingReads.takeFirst()(QStringLiteral("B on disk"));
        // a's copy still holds the text written at the switch. The late answer touched neither a's
        // copy nor b's.
        QCOMPARE(recoveryText(a), QStringLiteral("A typed"));
        QCOMPARE(recoveryText(b), QString());
    }

    // A file opened over the untitled document's text asks first: while it asks, the text is
    // in its recovery copy and stays shown; after Cancel nothing changed. After Don't Save the
    // file opens and the text goes, its copy too: closing the file shows an emptied editor.
    void theUntitledTextIsNeverLeftUnasked()
    {
        const QString a = file(QStringLiteral("a.msd"), "A on disk");
        // Counts untitledTextChanged emissions.
        QSignalSpy untitledChanged(m_keeper, &CurrentFileKeeper::untitledTextChanged);
        m_keeper->recordUntitledEdit(QStringLiteral("a draft"));
        // One emission for one edit.
        QCOMPARE(untitledChanged.size(), 1);
        QVERIFY(m_keeper->isCurrentDocumentModified());
        // Taken before the prompt, to prove Cancel shows nothing new.
        const qsizetype shown = m_host->editor.size();

        UntitledTextPrompt::Completion answer;
        // Keeps the completion without calling it, so the prompt stays open until the test
        // answers.
        UntitledTextPrompt::setPresenter([&answer](const QString &, QWidget *, UntitledTextPrompt::Completion done) {
            answer = std::move(done);
        });
        // The opening returns false at once while the question is open.
        QVERIFY(!m_keeper->openDocumentAtPath(a));
        QVERIFY(answer);
        // The draft is in its recovery copy while the prompt is open.
        QCOMPARE(RecoveryFileManager::readUntitledCopy().value_or(QString()), QStringLiteral("a draft"));
        // std::exchange moves the completion out and leaves answer empty, so the next prompt must
        // store a fresh one before it can be answered.
        std::exchange(answer, {})(UntitledTextPrompt::Answer::cancel);
        // After Cancel no file is current and the editor got nothing.
        QVERIFY(!m_keeper->currentFilePath());
        QCOMPARE(m_host->editor.size(), shown);
        QCOMPARE(m_keeper->untitledText().value_or(QString()), QStringLiteral("a draft"));

        QVERIFY(!m_keeper->openDocumentAtPath(a));
        // Don't Save lets the waiting opening go ahead, so a becomes current with its disk text.
        std::exchange(answer, {})(UntitledTextPrompt::Answer::dontSave);
        QCOMPARE(m_keeper->currentFilePath().value_or(QString()), a);
        QCOMPARE(m_host->editor.last().text, QStringLiteral("A on disk"));
        // The draft and its copy are both gone.
        QVERIFY(!RecoveryFileManager::readUntitledCopy());
        QVERIFY(!m_keeper->untitledText());

        m_keeper->closeCurrentFile();
        QVERIFY(!m_keeper->currentFilePath());
        // Closing the file shows the emptied kind, and there is no untitled document to restore.
        QCOMPARE(m_host->editor.last().kind, EditorText::Kind::emptied);
        QVERIFY(!m_keeper->restoreUntitledDocument());
    }

    void anOpeningBeforeTheEditorPageLoadedIsDeliveredOnceItHas()
    {
        const QString a = file(QStringLiteral("a.msd"), "A on disk");
        const QString b = file(QStringLiteral("b.msd"), "B on disk");
        // The page counts as not loaded, so text meant for the editor is held back.
        m_host->editorLoaded = false;
        // The opening still succeeds and draws the diagram.
        QVERIFY(m_keeper->openDocumentAtPath(a));
        QVERIFY(m_host->editor.isEmpty());
        QCOMPARE(m_host->diagram.last(), QStringLiteral("A on disk"));

        // A failed load delivers nothing; the text keeps waiting.
        m_keeper->editorPageLoadFinished(false);
        QVERIFY(m_host->editor.isEmpty());
        // A newer opening replaces the waiting text: only the current file's text arrives.
        QVERIFY(m_keeper->openDocumentAtPath(b));
        m_host->editorLoaded = true;
        // Delivered once the page has loaded.
        m_keeper->editorPageLoadFinished(true);
        QCOMPARE(m_host->editor.size(), 1);
        // Only b arrives, with the keeper's current session; a, opened earlier, is never
        // delivered.
        QCOMPARE(m_host->editor.first().path.value_or(QString()), b);
        QCOMPARE(m_host->editor.first().text, QStringLiteral("B on disk"));
        QCOMPARE(m_host->editor.first().session, m_keeper->currentEditorSession());
        // The page's own request, on its way, was answered by that, once.
        QVERIFY(m_keeper->answerEditorPageRequest());
        // A second request finds nothing waiting: it returns false and shows nothing.
        QVERIFY(!m_keeper->answerEditorPageRequest());
        QCOMPARE(m_host->editor.size(), 1);

        // Asked for before the end of the load is seen: the request itself delivers it.
        m_keeper->editorPageLoadStarted();
        m_host->editorLoaded = false;
        QVERIFY(m_keeper->openDocumentAtPath(a));
        m_host->editorLoaded = true;
        // The page's request arrives first and delivers a itself.
        QVERIFY(m_keeper->answerEditorPageRequest());
        QCOMPARE(m_host->editor.last().text, QStringLiteral("A on disk"));
        // The finished load that follows adds nothing, so there are still only two deliveries.
        m_keeper->editorPageLoadFinished(true);
        QCOMPARE(m_host->editor.size(), 2);
    }

    void textUndoneBackToTheSavedTextDropsTheRecoveryCopy()
    {
        const QString a = file(QStringLiteral("a.msd"), "A on disk");
        const QString b = file(QStringLiteral("b.msd"), "B on disk");
        QVERIFY(m_keeper->openDocumentAtPath(a));
        typeInto(a, QStringLiteral("A typed"));
        // Writes the copy without waiting for the quiet delay.
        m_keeper->writeRecoveryCopyNow();
        QCOMPARE(recoveryText(a), QStringLiteral("A typed"));

        // A delayed save is pending when the text goes back.
        m_keeper->scheduleDebouncedRecoverySave();
        QVERIFY(m_keeper->hasPendingRecoverySave());
        // The editor reports text equal to the disk text.
        m_keeper->recordEditorContentChange(QStringLiteral("A on disk"), a);
        // The tracker drops a's mark once the loop runs.
        QTRY_VERIFY(!FileModificationTracker::sharedModifiedFiles().contains(a));
        // The copy, the latest text and the pending save are all gone.
        QCOMPARE(recoveryText(a), QString());
        QVERIFY(!m_keeper->latestEditorText(a));
        QVERIFY(!m_keeper->hasPendingRecoverySave());

        // Nothing comes back on a switch away and back.
        QVERIFY(m_keeper->openDocumentAtPath(b));
        m_host->notices.clear();
        QVERIFY(m_keeper->openDocumentAtPath(a));
        // Reopening shows the disk text, with no restore notice.
        QCOMPARE(m_host->editor.last().kind, EditorText::Kind::diskText);
        QCOMPARE(m_host->editor.last().text, QStringLiteral("A on disk"));
        QVERIFY(m_host->notices.isEmpty());
    }

    // A file written over by the user's choice (a new document, or Save As from another file)
    // starts clean: the proposal under review, its history and the old unsaved text are gone.
    void aFileWrittenOverStartsWithoutTheOldReview_data()
    {
        QTest::addColumn<bool>("saveAs");
        QTest::newRow("new document") << false;
        QTest::newRow("save as") << true;
    }
    void aFileWrittenOverStartsWithoutTheOldReview()
    {
        QFETCH(bool, saveAs);
        // Opened and edited, with a proposal recorded, before it is written over.
        const QString sa2 = file(QStringLiteral("sa2.msd"), "on disk");
        const QString other = file(QStringLiteral("other.msd"), "other on disk");
        QVERIFY(m_keeper->openDocumentAtPath(sa2));
        typeInto(sa2, QStringLiteral("typed"));
        // Records a proposal for sa2; the check at 508 waits until it shows in the shared history.
        m_tracker->recordModification(sa2, QStringLiteral("sa2.msd"), QStringLiteral("typed"), QStringLiteral("proposed"));
        QTRY_VERIFY(FileModificationTracker::sharedModificationHistory().contains(sa2));
        QVERIFY(m_keeper->openDocumentAtPath(other));
        // The switch kept sa2's unsaved text in its copy.
        QCOMPARE(recoveryText(sa2), QStringLiteral("typed"));

        const QString written = QStringLiteral("the new document");
        // The new contents are on disk before the keeper is told.
        TestFiles::writeBytes(sa2, written.toUtf8());
        if (saveAs) {
            typeInto(other, written);
            // Taken while other is shown, for the Save As that writes its text to sa2.
            const CurrentFileKeeper::Document shown = m_keeper->shownDocument();
            // Returns the path it saved to.
            QCOMPARE(m_keeper->currentFileSavedAs(shown, CurrentFileKeeper::SavedAs{sa2, written, std::nullopt}).value_or(QString()), sa2);
        } else {
            // The new-document road for the same path.
            m_keeper->openNewlyCreatedFile(sa2);
        }
        // Both roads drop sa2's history and its pending proposal.
        QVERIFY(!FileModificationTracker::sharedModificationHistory().contains(sa2));
        QVERIFY(!PendingProposalStore::load().contains(sa2));

        QVERIFY(m_keeper->openDocumentAtPath(other));
        QVERIFY(m_keeper->openDocumentAtPath(sa2));
        // Reopening shows the new disk text, with no copy and no mark.
        QCOMPARE(m_host->editor.last().kind, EditorText::Kind::diskText);
        QCOMPARE(m_host->editor.last().text, written);
        QCOMPARE(recoveryText(sa2), QString());
        QTRY_VERIFY(!FileModificationTracker::sharedModifiedFiles().contains(sa2));
    }

    // A Save As that ends after another document was shown acts on the document it began for
    // alone: that one's unsaved text went to the new file, and the document shown now keeps
    // its own unsaved text, its mark and its copy, and stays current.
    void aSaveAsEndingAfterASwitchActsOnItsOwnDocument_data()
    {
        QTest::addColumn<bool>("untitled");
        QTest::newRow("begun for a file") << false;
        QTest::newRow("begun for the untitled document") << true;
    }
    void aSaveAsEndingAfterASwitchActsOnItsOwnDocument()
    {
        QFETCH(bool, untitled);
        const QString a = file(QStringLiteral("a.msd"), "A on disk");
        const QString b = file(QStringLiteral("b.msd"), "B on disk");
        // Already holds the text, as the Save As would have written it.
        const QString copy = file(QStringLiteral("a-copy.msd"), "A typed");
        if (untitled) {
            m_keeper->recordUntitledEdit(QStringLiteral("A typed"));
        } else {
            QVERIFY(m_keeper->openDocumentAtPath(a));
            typeInto(a, QStringLiteral("A typed"));
        }
        // Taken before the switch; the Save As below is tied to it.
        const CurrentFileKeeper::Document begunFor = m_keeper->shownDocument();
        // (The untitled document's text is let go when asked: its Save As still ends as its own.)
        UntitledTextPrompt::setPresenter([](const QString &, QWidget *, UntitledTextPrompt::Completion done) {
            done(UntitledTextPrompt::Answer::dontSave);
        });
        QVERIFY(m_keeper->openDocumentAtPath(b));
        typeInto(b, QStringLiteral("B typed"));
        // b has unsaved text and a copy when the Save As ends.
        m_keeper->writeRecoveryCopyNow();
        // The document the Save As began for is no longer shown.
        QVERIFY(!m_keeper->isShown(begunFor));

        // Ends the Save As for begunFor, although b is shown.
        const std::optional<QString> saved =
            m_keeper->currentFileSavedAs(begunFor, CurrentFileKeeper::SavedAs{copy, QStringLiteral("A typed"), std::nullopt});
        QCOMPARE(saved.value_or(QString()), copy);
        // b stays current, with its text, copy and mark.
        QCOMPARE(m_keeper->currentFilePath().value_or(QString()), b);
        QCOMPARE(m_keeper->latestEditorText(b).value_or(QString()), QStringLiteral("B typed"));
        QCOMPARE(recoveryText(b), QStringLiteral("B typed"));
        QVERIFY(FileModificationTracker::sharedModifiedFiles().contains(b));
        QVERIFY(m_keeper->isCurrentDocumentModified());
        // The new file is not marked as modified.
        QTRY_VERIFY(!FileModificationTracker::sharedModifiedFiles().contains(copy));
        if (untitled) {
            // The untitled text and its copy are gone.
            QVERIFY(!m_keeper->untitledText());
            QVERIFY(!RecoveryFileManager::readUntitledCopy());
        } else {
            // a loses its mark, copy and latest text.
            QTRY_VERIFY(!FileModificationTracker::sharedModifiedFiles().contains(a));
            QCOMPARE(recoveryText(a), QString());
            QVERIFY(!m_keeper->latestEditorText(a));
        }
    }

    // Another program writes the current file: without unsaved edits it is read again quietly;
    // with them they stay and the window is told once, naming the file.
    void anOutsideChangeNeverReplacesUnsavedEdits_data()
    {
        QTest::addColumn<bool>("edited");
        QTest::newRow("no unsaved edits") << false;
        QTest::newRow("unsaved edits") << true;
    }

    void anOutsideChangeNeverReplacesUnsavedEdits()
    {
        QFETCH(bool, edited);
        const QString a = file(QStringLiteral("a.msd"), "A on disk");
        QVERIFY(m_keeper->openDocumentAtPath(a));
        if (edited)
            typeInto(a, QStringLiteral("A typed"));
        m_host->notices.clear();
        // A text that differs from both the disk text and the typed text.
        TestFiles::writeBytes(a, "A from elsewhere, longer");
        m_keeper->currentFileChangedOnDisk(a);
        m_keeper->currentFileChangedOnDisk(a); // the watch may report one change twice

        if (edited) {
            QCOMPARE(m_keeper->latestEditorText(a).value_or(QString()), QStringLiteral("A typed"));
            // The diagram is not redrawn from the new bytes; its last drawing is still the
            // opening's.
            QCOMPARE(m_host->diagram.last(), QStringLiteral("A on disk"));
            // One notice despite two reports.
            QCOMPARE(m_host->notices.size(), 1);
            QVERIFY(m_host->notices.first().first.contains(QStringLiteral("“a.msd” changed on disk")));
        } else {
            // Without edits the new bytes are drawn and become the document's content and the
            // tracker's original text.
            QCOMPARE(m_host->diagram.last(), QStringLiteral("A from elsewhere, longer"));
            QCOMPARE(m_keeper->currentDocument()->content(), QStringLiteral("A from elsewhere, longer"));
            QTRY_COMPARE(FileModificationTracker::getStoredContents(a).original.value_or(QString()),
                         QStringLiteral("A from elsewhere, longer"));
            QVERIFY(m_host->notices.isEmpty());
        }
        // Neither case writes the file back.
        QCOMPARE(TestFiles::readBytes(a), QByteArray("A from elsewhere, longer"));
    }

    void aFileHandedOverWhileADialogIsOpenWaitsForIt()
    {
        const QString a = file(QStringLiteral("a.msd"), "A on disk");
        // A dialog is reported open, so the handed-over file must wait.
        m_host->dialogOpen = true;
        m_keeper->openHandedOverFile(a);
        // Runs the event loop for 300 ms; the file stays unopened the whole time.
        QTest::qWait(300);
        QVERIFY(!m_keeper->currentFilePath());
        QVERIFY(m_host->editor.isEmpty());
        m_host->dialogOpen = false;
        // Nothing here tells the keeper that the dialog closed, so the file opens only if the
        // keeper checks again by itself; QTRY_COMPARE waits for that.
        QTRY_COMPARE(m_keeper->currentFilePath().value_or(QString()), a);
        QCOMPARE(m_host->editor.last().text, QStringLiteral("A on disk"));
    }
};

// Creates the application object and runs each private slot, with init before and cleanup after
// every test.
QTEST_MAIN(TestCurrentFileKeeper)
#include "tst_currentfilekeeper.moc"
