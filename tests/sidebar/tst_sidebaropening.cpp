// Opening files from the sidebar in the real main window with its editor and diagram pages:
// which text each page shows (first open, reopened, recovery copy, this run's edits, a pending
// change, a file that cannot be read), and that switching keeps the text of the file left.

#include "UntitledAnswer.h"
#include "AppWindowSuite.h"

#include "documents/FileModificationTracker.h"
#include "documents/RecoveryFileManager.h"
#include "mainwindow/ContentView.h"
#include "sidebar/FileListModel.h"
#include "sidebar/FileListView.h"
#include "sidebar/FileTreeView.h"
#include "sidebar/VirtualFolderManager.h"

#include <QDir>
#include <QFile>
#include <QApplication>
#include <QDialog>
#include <sys/stat.h>

using PageTest::evaluate;
using PageTest::value;
using PageTest::waitFor;

class TestSidebarOpening : public AppWindowSuite
{
    Q_OBJECT

    FileListView *list() const { return m_window->fileList(); }
    bool diffShown() { return value(editor(), QStringLiteral("window.editorPage.diffVisible")).toBool(); }

    static QByteArray diagramText(const QString &message)
    {
        return "sequenceDiagram\n    Alice->>Bob: " + message.toUtf8() + "\n";
    }

    // Clicks the file's row in the sidebar, as a user does.
    void click(const QString &path)
    {
        const QModelIndex index = list()->model()->indexForPath(path);
        QVERIFY2(index.isValid(), qPrintable(path));
        FileTreeView *tree = list()->treeView();
        tree->scrollTo(index);
        QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, tree->visualRect(index).center());
    }

    bool editorShows(const QString &text) { return PageTest::editorShows(editor(), text); }

    bool diagramShows(const QString &label)
    {
        const QString probe = QStringLiteral("(function(){ const c = document.querySelector('.msd-container');"
                                             " return !!c && c.textContent.includes(%1); })()")
                                  .arg(jsonLiteral(label));
        QDeadlineTimer deadline(10000);
        while (!deadline.hasExpired()) {
            if (value(diagram(), probe).toBool())
                return true;
            QTest::qWait(20);
        }
        return false;
    }

    void type(const QString &text) { PageTest::typeAtEnd(editor(), text); }


    void putInSidebar(const QStringList &paths)
    {
        for (const QString &path : paths)
            m_delegate->addFileToSidebar(path);
    }

private slots:
    void initTestCase()
    {
        QVERIFY(openWindow(QSize(1200, 800)));
    }
    void cleanupTestCase() { closeWindow(); }

    void decisionTable()
    {
        const QString start = file(QStringLiteral("start.msd"), diagramText(QStringLiteral("start")));
        const QString fresh = file(QStringLiteral("fresh.msd"), diagramText(QStringLiteral("fresh on disk")));
        const QString reopened = file(QStringLiteral("reopened.msd"), diagramText(QStringLiteral("first read")));
        const QString recovered = file(QStringLiteral("recovered.msd"), diagramText(QStringLiteral("saved text")));
        const QString pending = file(QStringLiteral("pending.msd"), diagramText(QStringLiteral("before change")));
        const QString binary = file(QStringLiteral("binary.msd"), QByteArray("\x00\x01\x02 not text", 12));
        putInSidebar({start, fresh, reopened, recovered, pending, binary});

        click(start);
        QVERIFY(editorShows(QString::fromUtf8(diagramText(QStringLiteral("start")))));

        // No stored text: the file as it is on disk, in both pages.
        click(fresh);
        QVERIFY(editorShows(QString::fromUtf8(diagramText(QStringLiteral("fresh on disk")))));
        QVERIFY(diagramShows(QStringLiteral("fresh on disk")));
        QCOMPARE(m_delegate->currentFilePath(), std::optional<QString>(fresh));
        QCOMPARE(list()->selectedFilePath(), std::optional<QString>(fresh));

        // Opened before, then changed on disk by another program: the disk's text, not the
        // original kept from the first read.
        click(reopened);
        QVERIFY(editorShows(QString::fromUtf8(diagramText(QStringLiteral("first read")))));
        click(start);
        QVERIFY(editorShows(QString::fromUtf8(diagramText(QStringLiteral("start")))));
        file(QStringLiteral("reopened.msd"), diagramText(QStringLiteral("changed on disk")));
        click(reopened);
        QVERIFY(editorShows(QString::fromUtf8(diagramText(QStringLiteral("changed on disk")))));
        QVERIFY(diagramShows(QStringLiteral("changed on disk")));

        // A recovery copy of unsaved edits from an earlier run: shown without a diff.
        RecoveryFileManager::saveRecoveryVersion(recovered, QString::fromUtf8(diagramText(QStringLiteral("unsaved recovery"))));
        m_delegate->markFileModified(recovered);
        click(recovered);
        QVERIFY(editorShows(QString::fromUtf8(diagramText(QStringLiteral("unsaved recovery")))));
        QVERIFY(diagramShows(QStringLiteral("unsaved recovery")));
        QVERIFY(!diffShown());

        // This run's edits ("updated"): typed, left, and back again; leaving wrote the copy.
        type(QStringLiteral("    Bob->>Alice: typed now\n"));
        const QString edited = QString::fromUtf8(diagramText(QStringLiteral("unsaved recovery"))) + "    Bob->>Alice: typed now\n";
        QTRY_COMPARE(m_delegate->latestEditorText(recovered), std::optional<QString>(edited));
        click(fresh);
        QVERIFY(editorShows(QString::fromUtf8(diagramText(QStringLiteral("fresh on disk")))));
        QFile copy(RecoveryFileManager::recoveryFileMap().value(recovered));
        QVERIFY(copy.open(QIODevice::ReadOnly));
        QCOMPARE(QString::fromUtf8(copy.readAll()), edited);
        click(recovered);
        QVERIFY(editorShows(edited));
        QVERIFY(diagramShows(QStringLiteral("typed now")));

        // A proposed change not yet applied: the proposal, tracked against the file's text.
        const QString before = QString::fromUtf8(diagramText(QStringLiteral("before change")));
        const QString after = QString::fromUtf8(diagramText(QStringLiteral("after change")));
        m_delegate->fileModificationTracker()->recordModification(pending, QStringLiteral("pending.msd"), before, after);
        QTRY_VERIFY(m_delegate->lookupFileModification(pending));
        click(pending);
        QVERIFY(editorShows(after));
        QTRY_VERIFY(diffShown());

        // A file that cannot be read stays closed: the previous file remains current and shown,
        // the selection returns to it, and the window names the file.
        click(fresh);
        QVERIFY(editorShows(QString::fromUtf8(diagramText(QStringLiteral("fresh on disk")))));
        m_notices.clear();
        click(binary);
        QTRY_VERIFY(!failures().isEmpty());
        QVERIFY(failures().last().contains(QStringLiteral("binary.msd")));
        QCOMPARE(m_delegate->currentFilePath(), std::optional<QString>(fresh));
        QTRY_COMPARE(list()->selectedFilePath(), std::optional<QString>(fresh));
        QVERIFY(editorShows(QString::fromUtf8(diagramText(QStringLiteral("fresh on disk")))));
    }

    // A file that is gone, by itself or with its folder: the window says so, naming it on one
    // line as its row does; the current file stays, and the row stays in its folder.
    void missingFileIsToldAndLeavesTheCurrentFile_data()
    {
        QTest::addColumn<bool>("folderDeleted");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("written");
        QTest::newRow("file deleted") << false << QStringLiteral("gone-0.msd") << QStringLiteral("gone-0.msd");
        QTest::newRow("its folder deleted") << true << QStringLiteral("gone-1.msd") << QStringLiteral("gone-1.msd");
        QTest::newRow("a line break in its name") << false << QStringLiteral("gone\nnext.msd")
                                                  << QStringLiteral("gone\\nnext.msd");
    }
    void missingFileIsToldAndLeavesTheCurrentFile()
    {
        QFETCH(bool, folderDeleted);
        QFETCH(QString, name);
        QFETCH(QString, written);
        const QString tag = QString::fromLatin1(QTest::currentDataTag()).left(4);
        const QString folder = m_dir.filePath(QStringLiteral("folder-%1").arg(tag));
        QVERIFY(QDir().mkpath(folder));
        const QString gone = file(QStringLiteral("folder-%1/").arg(tag) + name, diagramText(QStringLiteral("soon gone")));
        putInSidebar({gone});
        m_delegate->setRecentFiles(m_delegate->recentFiles() << gone);
        if (folderDeleted)
            QVERIFY(QDir(folder).removeRecursively());
        else
            QVERIFY(QFile::remove(gone));
        const std::optional<QString> before = m_delegate->currentFilePath();
        m_notices.clear();
        click(gone);
        QTRY_VERIFY(!failures().isEmpty());
        QVERIFY2(failures().last().contains(QStringLiteral("“") + written + QStringLiteral("”"))
                     && failures().last().contains(QStringLiteral("no longer on disk"))
                     && !failures().last().contains(QLatin1Char('\n')),
                 qPrintable(failures().last()));
        QTRY_VERIFY(!list()->selectedFilePath() || list()->selectedFilePath() == before);
        QVERIFY(!m_delegate->recentFiles().contains(gone));
        QVERIFY(m_delegate->allVirtualFolderFilePaths().contains(gone));
        QCOMPARE(m_delegate->currentFilePath(), before);
    }

    // A row whose file is there but is no readable document says what the file is, as opening it
    // from the command line does, and asks for nothing.
    void unreadableRowSaysWhatTheFileIs()
    {
        const QString pipe = m_dir.filePath(QStringLiteral("row.fifo.msd"));
        QVERIFY(::mkfifo(QFile::encodeName(pipe).constData(), 0600) == 0);
        const QString locked = file(QStringLiteral("locked-row.msd"), diagramText(QStringLiteral("locked")));
        QFile::setPermissions(locked, QFileDevice::WriteOwner);
        const QString shown = file(QStringLiteral("shown-row.msd"), diagramText(QStringLiteral("shown")));
        putInSidebar({shown, pipe, locked});
        click(shown);
        QTRY_COMPARE(m_delegate->currentFilePath(), std::optional<QString>(shown));
        QTRY_VERIFY(!list()->isLoading());
        const std::optional<QString> before = m_delegate->currentFilePath();
        for (const auto &[path, reason] : {std::pair{pipe, QStringLiteral("it is a pipe, not a regular file")},
                                           std::pair{locked, QStringLiteral("ermission denied")}}) {
            if (path == locked && QFileInfo(locked).isReadable())
                continue; // root reads every file
            m_notices.clear();
            click(path);
            QTRY_VERIFY(!failures().isEmpty());
            QVERIFY2(failures().last().contains(QFileInfo(path).fileName()) && failures().last().contains(reason),
                     qPrintable(failures().last()));
            for (QWidget *w : QApplication::topLevelWidgets())
                QVERIFY(!(qobject_cast<QDialog *>(w) && w->isVisible()));
            QCOMPARE(m_delegate->currentFilePath(), before);
            // The row's selection goes back to the file shown.
            QTRY_COMPARE(list()->selectedFilePath(), before);
            QTRY_VERIFY(!list()->isLoading());
        }
    }

    // A file moved away while its edits wait (in this run, or only in a recovery copy after a
    // restart): its row opens it with those edits and says it is no longer on disk.
    void aMovedFileWithEditsOpensWithThem_data()
    {
        QTest::addColumn<bool>("onlyInRecoveryCopy");
        QTest::newRow("edits of this run") << false;
        QTest::newRow("edits only in the recovery copy") << true;
    }
    void aMovedFileWithEditsOpensWithThem()
    {
        QFETCH(bool, onlyInRecoveryCopy);
        const QString name = QStringLiteral("moved-%1.msd").arg(int(onlyInRecoveryCopy));
        const QString moved = file(name, diagramText(QStringLiteral("on disk")));
        const QString other = file(QStringLiteral("other-%1.msd").arg(int(onlyInRecoveryCopy)), diagramText(QStringLiteral("other")));
        putInSidebar({moved, other});
        click(moved);
        QVERIFY(editorShows(QString::fromUtf8(diagramText(QStringLiteral("on disk")))));
        type(QStringLiteral("    Bob->>Alice: unsaved\n"));
        const QString edited = QString::fromUtf8(diagramText(QStringLiteral("on disk"))) + QStringLiteral("    Bob->>Alice: unsaved\n");
        QTRY_COMPARE(m_delegate->latestEditorText(moved), std::optional<QString>(edited));
        click(other);
        QVERIFY(editorShows(QString::fromUtf8(diagramText(QStringLiteral("other")))));
        if (onlyInRecoveryCopy) {
            // As after a restart: no mark of this run, only the copy on disk.
            QVERIFY(QFileInfo::exists(RecoveryFileManager::recoveryFileMap().value(moved)));
            m_delegate->markFileUnmodified(moved);
            // The mark goes on a later turn: the row is clicked once it has.
            QTRY_VERIFY(!m_delegate->modifiedFiles().contains(moved));
        }
        QVERIFY(QFile::rename(moved, m_dir.filePath(QStringLiteral("elsewhere-") + name)));

        QList<QPair<QString, bool>> notices;
        QObject listening; // the notices are heard only while the list is there
        connect(m_delegate, &AppDelegate::noticeRequested, &listening,
                [&notices](const QString &message, bool error) { notices.append({message, error}); });
        click(moved);
        QVERIFY(editorShows(edited));
        QCOMPARE(m_delegate->currentFilePath(), std::optional<QString>(moved));
        QVERIFY(m_delegate->isCurrentDocumentModified());
        QVERIFY(m_delegate->recentFiles().contains(moved));
        QTRY_VERIFY(!notices.isEmpty());
        QVERIFY2(!notices.last().second && notices.last().first.contains(name)
                     && notices.last().first.contains(QStringLiteral("no longer on disk")),
                 qPrintable(notices.last().first));
        QVERIFY(!QFileInfo::exists(moved)); // nothing was written behind the user's back
    }

    // The list puts its selection back on the current file a moment after it is shown. A file
    // opened in that moment (a second launch handing one over) stays current: the list must not
    // reopen the file that was current before.
    void restoredSelectionFollowsAFileOpenedMeanwhile()
    {
        const QString before = file(QStringLiteral("shown-first.msd"), diagramText(QStringLiteral("shown first")));
        const QString handed = file(QStringLiteral("handed-over.msd"), diagramText(QStringLiteral("handed over")));
        putInSidebar({before, handed});
        QVERIFY(m_delegate->openDocumentAtPath(before));
        QVERIFY(editorShows(QString::fromUtf8(diagramText(QStringLiteral("shown first")))));

        list()->restoreSelectionAndExpandFolders();
        QVERIFY(m_delegate->openDocumentAtPath(handed));
        QTest::qWait(800);
        QCOMPARE(m_delegate->currentFilePath(), std::optional<QString>(handed));
        QCOMPARE(list()->selectedFilePath(), std::optional<QString>(handed));
        QVERIFY(editorShows(QString::fromUtf8(diagramText(QStringLiteral("handed over")))));
    }

    // Removing the folder that holds the current file brings back the untitled document as it
    // was kept (the draft typed before was let go when the file opened over it: emptied), and
    // no row stays selected: a click on the file's row opens it again, asking about the text
    // typed since.
    void removingTheCurrentFilesFolderShowsTheUntitledDocument()
    {
        UntitledAnswer letGo(UntitledTextPrompt::Answer::dontSave);
        m_delegate->setCurrentFilePath(std::nullopt);
        evaluate(editor(), QStringLiteral("window.setEditorContentWithoutChangeTracking(''); true"));
        QVERIFY(editorShows(QString()));
        const QString draft = QStringLiteral("title Kept draft\n");
        PageTest::typeAtEnd(editor(), draft);
        QTRY_COMPARE(m_delegate->untitledText(), std::optional<QString>(draft));

        const QString inFolder = file(QStringLiteral("in-removed-folder.msd"), diagramText(QStringLiteral("in a folder")));
        const VirtualFolder folder{QUuid::createUuid(), QStringLiteral("F1"), {FileTreeItem::file(inFolder)}, true};
        m_delegate->virtualFolderManager()->virtualFolders.append(folder);
        m_delegate->publishVirtualFolders();
        QVERIFY(m_delegate->openDocumentAtPath(inFolder));
        QCOMPARE(letGo.asked, QStringList{inFolder});
        QVERIFY(editorShows(QString::fromUtf8(diagramText(QStringLiteral("in a folder")))));
        QTRY_COMPARE(list()->selectedFilePath(), std::optional<QString>(inFolder));
        QCOMPARE(RecoveryFileManager::readUntitledCopy(), std::nullopt);

        m_delegate->removeVirtualFolder(folder.id);
        QVERIFY(!m_delegate->currentFilePath());
        QVERIFY(editorShows(QString()));
        PageTest::typeAtEnd(editor(), QStringLiteral("NEW\n"));
        QTRY_COMPARE(m_delegate->untitledText(), std::optional<QString>(QStringLiteral("NEW\n")));
        QTRY_COMPARE_WITH_TIMEOUT(RecoveryFileManager::readUntitledCopy(), std::optional<QString>(QStringLiteral("NEW\n")), 15000);

        QTRY_COMPARE(list()->selectedFilePath(), std::optional<QString>());
        putInSidebar({inFolder});
        click(inFolder);
        QTRY_COMPARE(m_delegate->currentFilePath(), std::optional<QString>(inFolder));
        QCOMPARE(letGo.asked, (QStringList{inFolder, inFolder}));
        QVERIFY(editorShows(QString::fromUtf8(diagramText(QStringLiteral("in a folder")))));
        QCOMPARE(RecoveryFileManager::readUntitledCopy(), std::nullopt);
    }

    // Removing a folder that holds the current file while the file also has a row elsewhere
    // (the top level, another folder) keeps it open, with its unsaved text, its row selected.
    void removingAFolderKeepsTheCurrentFileListedElsewhere_data()
    {
        QTest::addColumn<bool>("alsoInAnotherFolder");
        QTest::newRow("also at the top level") << false;
        QTest::newRow("also in another folder") << true;
    }
    void removingAFolderKeepsTheCurrentFileListedElsewhere()
    {
        QFETCH(bool, alsoInAnotherFolder);
        const QString name = alsoInAnotherFolder ? QStringLiteral("twice-in-folders.msd") : QStringLiteral("twice-listed.msd");
        const QString path = file(name, diagramText(QStringLiteral("listed twice")));
        if (!alsoInAnotherFolder)
            putInSidebar({path});
        const VirtualFolder removed{QUuid::createUuid(), QStringLiteral("Removed"), {FileTreeItem::file(path)}, true};
        m_delegate->virtualFolderManager()->virtualFolders.append(removed);
        if (alsoInAnotherFolder)
            m_delegate->virtualFolderManager()->virtualFolders.append(
                VirtualFolder{QUuid::createUuid(), QStringLiteral("Kept"), {FileTreeItem::file(path)}, true});
        m_delegate->publishVirtualFolders();
        QVERIFY(alsoInAnotherFolder || m_delegate->virtualFolderManager()->rootFiles().contains(path));
        QVERIFY(m_delegate->openDocumentAtPath(path));
        QVERIFY(editorShows(QString::fromUtf8(diagramText(QStringLiteral("listed twice")))));
        PageTest::typeAtEnd(editor(), QStringLiteral("  A->>B: unsaved\n"));
        const QString typed = QString::fromUtf8(diagramText(QStringLiteral("listed twice"))) + QStringLiteral("  A->>B: unsaved\n");
        QTRY_COMPARE(m_delegate->latestEditorText(path), std::optional<QString>(typed));

        m_delegate->removeVirtualFolder(removed.id);
        QCOMPARE(m_delegate->currentFilePath(), std::optional<QString>(path));
        QVERIFY(m_delegate->virtualFolderManager()->allFilePaths().contains(path));
        QVERIFY(editorShows(typed));
        QVERIFY(m_delegate->modifiedFiles().contains(path));
        QTRY_COMPARE(list()->selectedFilePath(), std::optional<QString>(path));
    }

    // A folder the user closed stays closed while it holds the current file, also when the list
    // is shown again (Ctrl+B twice, another layout).
    void aClosedFolderOfTheCurrentFileStaysClosedWhenTheListShowsAgain()
    {
        const QString inside = file(QStringLiteral("in-closed-folder.msd"), diagramText(QStringLiteral("inside")));
        const VirtualFolder folder{QUuid::createUuid(), QStringLiteral("Closed"), {FileTreeItem::file(inside)}, true};
        m_delegate->virtualFolderManager()->virtualFolders.append(folder);
        m_delegate->publishVirtualFolders();
        QVERIFY(m_delegate->openDocumentAtPath(inside));
        QVERIFY(editorShows(QString::fromUtf8(diagramText(QStringLiteral("inside")))));
        list()->restoreSelectionAndExpandFolders();
        m_delegate->virtualFolderManager()->setFolderExpanded(folder.id, false);
        m_delegate->publishVirtualFolders();
        const auto expanded = [this, &folder]() {
            for (const VirtualFolder &f : m_delegate->virtualFolders())
                if (f.id == folder.id)
                    return f.isExpanded;
            return true;
        };
        QVERIFY(!expanded());
        // What showing the list again runs.
        list()->restoreSelectionAndExpandFolders();
        QVERIFY(!expanded());
        QTest::qWait(400);
        QVERIFY(!expanded());
        QCOMPARE(m_delegate->currentFilePath(), std::optional<QString>(inside));
    }

    void arrowKeysOpenTheNextFile()
    {
        const QString one = file(QStringLiteral("key-one.msd"), diagramText(QStringLiteral("key one")));
        const QString two = file(QStringLiteral("key-two.msd"), diagramText(QStringLiteral("key two")));
        m_delegate->virtualFolderManager()->virtualFolders.clear();
        m_delegate->virtualFolderManager()->saveVirtualFolders();
        m_delegate->publishVirtualFolders();
        putInSidebar({one, two});
        click(one);
        QVERIFY(editorShows(QString::fromUtf8(diagramText(QStringLiteral("key one")))));
        list()->treeView()->setFocus();
        QTest::keyClick(list()->treeView(), Qt::Key_Down);
        QVERIFY(editorShows(QString::fromUtf8(diagramText(QStringLiteral("key two")))));
        QTRY_COMPARE(m_delegate->currentFilePath(), std::optional<QString>(two));
        QCOMPARE(m_delegate->recentFiles().value(0), two);
    }
};

ORVINTA_WEBENGINE_TEST_MAIN(TestSidebarOpening)
#include "tst_sidebaropening.moc"
