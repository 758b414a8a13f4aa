// The sidebar file list on a real delegate and a real tree view: what it shows, search, arrow
// keys, renaming in place, drops, the modified marker, the dialogs and the row actions.

#include "TestFiles.h"
#include "app/AppDelegate.h"
#include "app/FileListServices.h"
#include "documents/FileModificationTracker.h"
#include "documents/RecoveryFileManager.h"
#include "documents/FilePathResolver.h"
#include "platform/Preferences.h"
#include "sidebar/FileListHelpers.h"
#include "sidebar/FileListModel.h"
#include "sidebar/FileListRowDelegate.h"
#include "sidebar/FileListView.h"
#include "sidebar/FileTreeView.h"
#include "sidebar/SidebarDrag.h"
#include "sidebar/VirtualFolderManager.h"

#include "StdoutCapture.h"

#include "platform/NotificationCenter.h"
#include <sys/stat.h>
#include <QTextDocument>
#include <QApplication>
#include <QContextMenuEvent>
#include <QMenu>
#include <QDialog>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QDir>
#include <QMimeData>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>

namespace {

using Dir = FileListState::Direction;

// Builds a top-level folder with a fresh random id on every call, so two calls with the same name
// give two distinct folders; the tests find a folder's row by that id, never by its name. A folder
// starts open unless `expanded` is false.
VirtualFolder folder(const QString &name, QList<FileTreeItem> children = {}, bool expanded = true)
{
    return VirtualFolder{QUuid::createUuid(), name, std::move(children), expanded};
}

// Wraps a path as a file entry; the path need not exist on disk, as the made-up paths in
// derivedLists show.
FileTreeItem file(const QString &path)
{
    return FileTreeItem::file(path);
}

// Flattens one level of items into strings: a file gives its path, a folder gives its name, and a
// folder's children are not visited. For example, folder "Open" followed by file "/r/root.MSD"
// gives {"Open", "/r/root.MSD"}.
QStringList topLevelIds(const QList<FileTreeItem> &items)
{
    QStringList ids;
    for (const FileTreeItem &item : items)
        ids << (item.isFile() ? item.path() : item.folderRef().name);
    return ids;
}

} // namespace

// Every slot shares one delegate, one services object and one temporary folder. init() clears the
// current file, the modified files and the tree before each slot and each data row, so earlier
// slots cannot leave rows behind. Recent files are not cleared there: slots that rely on them set
// them first.
class FileListViewTest : public QObject
{
    Q_OBJECT

    AppDelegate *delegate = nullptr;
    // The services every view is built on, except in slots that build a subclass of their own with
    // the same delegate.
    FileListServices *host = nullptr;
    // A single folder for the whole run, so slots and data rows give their files different names
    // (for example "chosen-left-0.msd" and "chosen-left-1.msd") to keep one row's files apart from
    // another's.
    QTemporaryDir dir;

    // Writes `text` (by default a one-message sequence diagram) to a file in the temporary folder
    // and returns its path. Opening with WriteOnly replaces any earlier content. No parent folder
    // is created, so a name with a subfolder needs that folder made first, as
    // accessRequestNamesTheFileAndGrantsThePick does.
    QString make(const QString &name, const QByteArray &text = "sequenceDiagram\n    A->>B: hi\n")
    {
        const QString path = dir.filePath(name);
        QFile f(path);
        f.open(QIODevice::WriteOnly);
        f.write(text);
        return path;
    }

    // Replaces the manager's folders, stores them, then publishes them through the delegate. A
    // view built afterwards, or one already showing, reads the tree that was published.
    void setTree(const QList<VirtualFolder> &tree)
    {
        delegate->virtualFolderManager()->virtualFolders = tree;
        delegate->virtualFolderManager()->saveVirtualFolders();
        delegate->publishVirtualFolders();
    }

private slots:
    // Created once for the whole run. cleanupTestCase deletes it at the end.
    void initTestCase()
    {
        delegate = new AppDelegate;
        host = new FileListServices(delegate, delegate);
    }
    void cleanupTestCase() { delete delegate; }
    // Resetting the tree to empty also removes the rows of every file made by earlier slots.
    void init()
    {
        delegate->setCurrentFilePath(std::nullopt);
        delegate->setModifiedFiles({});
        setTree({});
    }

    // A document's title line, and a file name in a row's tip, are shown as the text they are.
    void outsideTextIsShownPlain()
    {
        // The file name holds markup characters: a row tip read as rich text would show them as
        // bold text rather than as the name.
        const QString path = make(QStringLiteral("<b>bold</b>.msd"));
        setTree({folder(QString(), {file(path)})});
        FileListView view(host);
        // A link and an image tag followed by 300 letters: the label must show the tags as text,
        // and must not show the whole length.
        const QString title = QStringLiteral("<a href=\"http://x\"><img src=\"y\">Title</a>") + QString(300, QLatin1Char('t'));
        // The title label listens for this notification and reads its "title" entry.
        NotificationCenter::defaultCenter().post(QStringLiteral("MSDTitleDidChange"), {}, {{QStringLiteral("title"), title}});
        auto *label = view.findChild<QLabel *>(QStringLiteral("fileListTitle"));
        QVERIFY(label);
        QCOMPARE(label->textFormat(), Qt::PlainText);
        QVERIFY(label->text().startsWith(QStringLiteral("<a href=\"http://x\"><img")));
        // The text is cut to at most 201 characters. The posted title is more than 300 characters
        // long, so an uncut label fails here.
        QVERIFY(label->text().size() <= 201);
        const QModelIndex row = view.model()->index(0, 0);
        QCOMPARE(row.data(FileListModel::PathRole).toString(), path);
        // Either the tip is plain text, or it is rich text with the name's angle brackets escaped;
        // in both cases the tags show as written.
        QVERIFY(!Qt::mightBeRichText(row.data(Qt::ToolTipRole).toString())
                || row.data(Qt::ToolTipRole).toString().contains(QLatin1String("&lt;b&gt;bold&lt;/b&gt;")));
        // The notification center is shared by every slot, so the title is cleared again before
        // the next slot runs.
        NotificationCenter::defaultCenter().post(QStringLiteral("MSDTitleDidChange"), {}, {{QStringLiteral("title"), QVariant()}});
    }

    // Named folders are listed in their stored order. The first nameless folder's files follow
    // them at the top level, while "/r2/lost.msd" from the second nameless folder appears nowhere.
    // The visible paths run through open folders, including Deep nested in Open, skip the closed
    // folder, and end with the top-level files.
    void derivedLists()
    {
        VirtualFolder collapsed = folder(QStringLiteral("Closed"), {file(QStringLiteral("/c/hidden.msd"))}, false);
        VirtualFolder deep = folder(QStringLiteral("Deep"), {file(QStringLiteral("/d/Needle.txt")), file(QStringLiteral("/d/other.msd"))});
        VirtualFolder open = folder(QStringLiteral("Open"), {file(QStringLiteral("/o/one.msd")), FileTreeItem::folder(deep)});
        VirtualFolder root = folder(QString(), {file(QStringLiteral("/r/root.MSD")), file(QStringLiteral("/r/notes.sequence"))});
        VirtualFolder secondRoot = folder(QString(), {file(QStringLiteral("/r2/lost.msd"))});
        // A name made of one space still counts as a folder name and is listed as " ".
        VirtualFolder blank = folder(QStringLiteral(" "));
        setTree({root, open, collapsed, secondRoot, blank});
        FileListView view(host);
        QCOMPARE(topLevelIds(view.treeItems()),
                 (QStringList{"Open", "Closed", " ", "/r/root.MSD", "/r/notes.sequence"}));
        QCOMPARE(view.visibleFilePaths(),
                 (QStringList{"/o/one.msd", "/d/Needle.txt", "/d/other.msd", "/r/root.MSD", "/r/notes.sequence"}));

        struct Case
        {
            QString search;
            QStringList shown;
        };
        // Search ignores case ("needle" finds "Needle.txt", "MSD" finds ".msd"), also looks inside
        // closed folders ("hidden" keeps Closed), and keeps a folder when its name or anything
        // below it matches. "notes.sequence" contains no "msd" and drops out.
        const QList<Case> cases{
            {QString(), {"Open", "Closed", " ", "/r/root.MSD", "/r/notes.sequence"}},
            {QStringLiteral("MSD"), {"Open", "Closed", "/r/root.MSD"}},
            {QStringLiteral("needle"), {"Open"}},
            {QStringLiteral("hidden"), {"Closed"}},
            {QStringLiteral(" "), {" "}},
            {QStringLiteral("zzz"), {}},
        };
        for (const Case &c : cases) {
            view.setSearchText(c.search);
            QCOMPARE(topLevelIds(view.filteredItems()), c.shown);
        }
        // A kept folder shows its whole subtree, matching or not.
        view.setSearchText(QStringLiteral("needle"));
        // With "needle", Open is the only top row and keeps both of its children, one.msd and the
        // nested Deep, although only Needle.txt matches.
        QCOMPARE(view.model()->rowCount(), 1);
        QCOMPARE(view.model()->rowCount(view.model()->index(0, 0)), 2);
    }

    // Rows are written "path" at the top level and "path@folder" in a folder; the selected row
    // likewise, with "path@?" for a file whose row is not known.
    void moveSelectionTable_data()
    {
        // Each visible entry is one row. The selection is a row written the same way, or empty for
        // none.
        QTest::addColumn<QStringList>("visible");
        QTest::addColumn<QString>("selected");
        QTest::addColumn<bool>("up");
        QTest::addColumn<QString>("expected"); // empty: no move
        // "/b" is listed twice, once in docs and once at the top level; "/a" also has a second
        // row, "/a2", in docs.
        const QStringList v{"/a", "/b@docs", "/a2@docs", "/b"};
        QTest::newRow("none, down") << v << QString() << false << "/a";
        QTest::newRow("none, up") << v << QString() << true << "/b";
        QTest::newRow("first, up stays") << v << "/a" << true << QString();
        QTest::newRow("last, down stays") << QStringList{"/a", "/z"} << "/z" << false << QString();
        // Going down from the folder row of "/b" (the second row) reaches the third row,
        // "/a2@docs". Starting from the first "/b" row in the list would give the same answer
        // here, so the next two rows are the ones that tell the rows apart.
        QTest::newRow("twice listed, down from the row in the folder") << v << "/b@docs" << false << "/a2@docs";
        QTest::newRow("twice listed, up from the row at the top level") << v << "/b" << true << "/a2@docs";
        QTest::newRow("twice listed, down from the last row stays") << v << "/b" << false << QString();
        // With the folder unknown, the move starts from the first row of the path: "/b@docs" at
        // the second row, so Down gives "/a2@docs".
        QTest::newRow("twice listed, row not known: from the first") << v << "/b@?" << false << "/a2@docs";
        // Folder "closed" has no visible row. The move starts from the path's visible row "/a" at
        // the top, so Down gives "/b@docs".
        QTest::newRow("hidden row of a file listed elsewhere") << v << "/a@closed" << false << "/b@docs";
        // A path with no visible row at all: Down goes to the first row and Up goes to the last
        // row.
        QTest::newRow("hidden selection, down") << v << "/collapsed" << false << "/a";
        QTest::newRow("hidden selection, up") << v << "/collapsed" << true << "/b";
        QTest::newRow("empty list") << QStringList{} << QString() << false << QString();
    }
    void moveSelectionTable()
    {
        QFETCH(QStringList, visible);
        QFETCH(QString, selected);
        QFETCH(bool, up);
        QFETCH(QString, expected);
        // Folder names map to ids, and the empty name maps to the null id that stands for the top
        // level. folderOf gives each new name a fresh id and returns the same id for the same
        // name, so a selection and a row that name the same folder match.
        QHash<QString, QUuid> folders{{QString(), QUuid()}};
        const auto folderOf = [&folders](const QString &name) {
            if (!folders.contains(name))
                folders.insert(name, QUuid::createUuid());
            return folders.value(name);
        };
        QList<FileListState::Row> rows;
        // For "/a", section 1 is empty, which gives the null id, that is, a top-level row.
        for (const QString &row : std::as_const(visible))
            rows.append({row.section(QLatin1Char('@'), 0, 0), folderOf(row.section(QLatin1Char('@'), 1))});
        std::optional<QString> path;
        std::optional<QUuid> folder;
        if (!selected.isEmpty()) {
            path = selected.section(QLatin1Char('@'), 0, 0);
            // "?" leaves the folder unset: the selected file's row is not known.
            if (selected.section(QLatin1Char('@'), 1) != QLatin1String("?"))
                folder = folderOf(selected.section(QLatin1Char('@'), 1));
        }
        // An empty result means no move, which the table writes as an empty string.
        const auto moved = FileListState::moveSelection(rows, path, folder, up ? Dir::up : Dir::down);
        QString written;
        if (moved) {
            written = moved->path;
            // Looks up the moved row's folder id to find its name again. The top level (empty
            // name) adds nothing, so a top-level row is written as its path alone.
            for (auto it = folders.cbegin(); it != folders.cend(); ++it)
                if (it.value() == moved->folder && !it.key().isEmpty())
                    written += QLatin1Char('@') + it.key();
        }
        QCOMPARE(written, expected);
    }

    void searchFieldAndArrowKeys()
    {
        const QString a = make(QStringLiteral("apple.msd"));
        const QString b = make(QStringLiteral("banana.msd"));
        const QString c = make(QStringLiteral("cherry.msd"));
        setTree({folder(QString(), {file(a), file(b)}), folder(QStringLiteral("F"), {file(c)}, false)});
        FileListView view(host);
        view.resize(320, 400);
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view, 30000));
        QLineEdit *search = view.searchField();
        search->setFocus();
        // The text reads "No recent files" before any search. Whether the label shows is only
        // checked once a search leaves no rows.
        QCOMPARE(view.emptyLabel()->text(), QStringLiteral("No recent files"));

        // Typed in capitals, it still matches "banana" because search ignores case.
        QTest::keyClicks(search, QStringLiteral("NAN"));
        QCOMPARE(view.model()->rowCount(), 1);
        QCOMPARE(view.model()->index(0, 0).data(FileListModel::PathRole).toString(), b);
        // "NANx" matches nothing, so the text changes to "No matches found".
        QTest::keyClicks(search, QStringLiteral("x"));
        QCOMPARE(view.model()->rowCount(), 0);
        QVERIFY(view.emptyLabel()->isVisible());
        QCOMPARE(view.emptyLabel()->text(), QStringLiteral("No matches found"));
        search->clear();
        // Three top rows: folder F (closed, holding cherry), apple and banana.
        QCOMPARE(view.model()->rowCount(), 3);

        // Arrow keys walk the unfiltered, visible order from the search field; the collapsed
        // folder's file is skipped.
        QTest::keyClicks(search, QStringLiteral("apple"));
        // Down starts from no selection and takes the first visible file, apple, which the search
        // also shows.
        QTest::keyClick(search, Qt::Key_Down);
        QCOMPARE(view.selectedFilePath(), std::optional<QString>(a));
        QTest::keyClick(search, Qt::Key_Down); // banana is hidden by the search, still next
        QCOMPARE(view.selectedFilePath(), std::optional<QString>(b));
        // banana is the last reachable file because cherry sits in the closed folder, so Down
        // stays on banana.
        QTest::keyClick(search, Qt::Key_Down);
        QCOMPARE(view.selectedFilePath(), std::optional<QString>(b));
        search->clear();
        view.treeView()->setFocus();
        // From banana, Up goes to apple; the second Up stays, because apple is the first row.
        QTest::keyClick(view.treeView(), Qt::Key_Up);
        QCOMPARE(view.selectedFilePath(), std::optional<QString>(a));
        QTest::keyClick(view.treeView(), Qt::Key_Up);
        QCOMPARE(view.selectedFilePath(), std::optional<QString>(a));
        // The tree's current index follows the selection and is not left on an older row.
        QCOMPARE(view.treeView()->currentIndex().data(FileListModel::PathRole).toString(), a);
    }

    // Focus alone chooses no row, whatever brings it (a menu or a dialog closing, the window
    // coming forward, the Tab key): with the current file outside the list nothing opens.
    void focusChoosesNoRow()
    {
        const QString listed = make(QStringLiteral("listed.msd"));
        const QString outside = make(QStringLiteral("outside.msd"));
        setTree({folder(QString(), {file(listed)})});
        FileListView view(host);
        view.resize(320, 400);
        view.show();
        view.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&view, 30000));
        // A current file with no row: selectedFilePath still reports it while no row is current.
        delegate->setCurrentFilePath(outside);
        QCOMPARE(view.selectedFilePath(), std::optional<QString>(outside));
        // A click below the rows gives the list focus and chooses nothing.
        QTest::mouseClick(view.treeView()->viewport(), Qt::LeftButton, {}, QPoint(50, view.treeView()->viewport()->height() - 10));
        // Focus moves to the search field first, so that each setFocus on the tree is a real focus
        // change that carries `reason`.
        for (Qt::FocusReason reason : {Qt::PopupFocusReason, Qt::ActiveWindowFocusReason, Qt::TabFocusReason}) {
            view.searchField()->setFocus();
            view.treeView()->setFocus(reason);
            QVERIFY(view.treeView()->hasFocus());
            // Gives any queued reaction to the focus time to run before the checks.
            QTest::qWait(20);
            QCOMPARE(view.selectedFilePath(), std::optional<QString>(outside));
            QVERIFY(!view.treeView()->currentIndex().isValid());
        }
        // A key of the tree's own that moves to a row is a choice.
        QTest::keyClick(view.treeView(), Qt::Key_End);
        // End moves to the last row, the only one, so the listed file becomes the selection.
        QCOMPARE(view.selectedFilePath(), std::optional<QString>(listed));
    }

    // A second arrow key that comes while the first one's file is being opened (the opening's
    // last step still waits its turn, as under a busy event loop) takes its step: the selection
    // does not snap back, and the file reached is the one open.
    void arrowKeyDuringAnOpeningTakesItsStep()
    {
        // The only change from the shared services is that an editor page is reported as present.
        struct OpeningServices : FileListServices
        {
            using FileListServices::FileListServices;
            bool hasEditorPage() const override { return true; }
        } opening(delegate);
        QStringList paths;
        QList<FileTreeItem> files;
        for (const QString &name : {QStringLiteral("step1.msd"), QStringLiteral("step2.msd"), QStringLiteral("step3.msd")}) {
            paths << make(name);
            files << file(paths.last());
        }
        setTree({folder(QString(), files)});
        FileListView view(&opening);
        view.resize(320, 400);
        view.show();
        view.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&view, 30000));
        QVERIFY(delegate->openDocumentAtPath(paths.first()));
        QCOMPARE(view.selectedFilePath(), std::optional<QString>(paths.first()));
        view.treeView()->setFocus();
        QTest::keyClick(view.treeView(), Qt::Key_Down);
        QCoreApplication::sendPostedEvents(); // the opening of the second file, not its last step
        // The first Down has already made the second file current, before its last step has run.
        QCOMPARE(delegate->currentFilePath(), std::optional<QString>(paths.at(1)));
        QTest::keyClick(view.treeView(), Qt::Key_Down);
        // Waited for, because the second key's opening may still have steps queued.
        QTRY_COMPARE(delegate->currentFilePath(), std::optional<QString>(paths.at(2)));
        // Leaves time for a late step of an earlier opening to run, which could move the selection
        // back if it still applied.
        QTest::qWait(50);
        QCOMPARE(view.selectedFilePath(), std::optional<QString>(paths.at(2)));
        QCOMPARE(delegate->currentFilePath(), std::optional<QString>(paths.at(2)));
    }

    // A row the user clicks or reaches with a key opens before the next input is handled: input
    // already waiting behind the click (a busy application) goes to the file chosen, not to the
    // file left.
    void aChosenRowOpensBeforeTheNextInput_data()
    {
        QTest::addColumn<bool>("byKey");
        QTest::newRow("click") << false;
        QTest::newRow("arrow key") << true;
    }
    void aChosenRowOpensBeforeTheNextInput()
    {
        QFETCH(bool, byKey);
        struct OpeningServices : FileListServices
        {
            using FileListServices::FileListServices;
            bool hasEditorPage() const override { return true; }
        } opening(delegate);
        // The data row goes into the file names, so the two runs do not share files.
        const QString left = make(QStringLiteral("chosen-left-%1.msd").arg(int(byKey)));
        const QString chosen = make(QStringLiteral("chosen-row-%1.msd").arg(int(byKey)));
        setTree({folder(QString(), {file(left), file(chosen)})});
        FileListView view(&opening);
        view.resize(320, 400);
        view.show();
        view.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&view, 30000));
        QVERIFY(delegate->openDocumentAtPath(left));
        // Waits until the chosen file has a row, because opening `left` may publish the list
        // again.
        QTRY_VERIFY(view.model()->indexForPath(chosen).isValid());
        if (byKey) {
            view.treeView()->setFocus();
            // Down from `left`, the first row, reaches `chosen`, the second.
            QTest::keyClick(view.treeView(), Qt::Key_Down);
        } else {
            QTest::mouseClick(view.treeView()->viewport(), Qt::LeftButton, {},
                              view.treeView()->visualRect(view.model()->indexForPath(chosen)).center());
        }
        // Nothing else has been handled since the click or the key.
        QCOMPARE(delegate->currentFilePath(), std::optional<QString>(chosen));
    }

    // Two spellings of a name that the file system keeps apart are two files: two rows, each
    // choosing its own file.
    void spellingsTheFileSystemKeepsApartAreTwoRows()
    {
        // "é" as one character, and "e" followed by a combining accent. On a file system that
        // keeps the two spellings apart, these are two files.
        const QString composed = make(QStringLiteral("caf\u00e9.msd"));
        const QString decomposed = make(QStringLiteral("cafe\u0301.msd"));
        setTree({});
        QStringList recent;
        // Added one after the other into the stored tree, with a scratch list for the recent
        // files.
        delegate->virtualFolderManager()->addFile(composed, recent, {}, {});
        delegate->virtualFolderManager()->addFile(decomposed, recent, {}, {});
        delegate->publishVirtualFolders();
        FileListView view(host);
        view.resize(320, 400);
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view, 30000));
        QCOMPARE(view.model()->rowCount(), 2);
        // Each click must choose the file clicked, not the first file whose name reads the same.
        for (const QString &path : {decomposed, composed}) {
            const QModelIndex index = view.model()->indexForPath(path);
            QVERIFY(index.isValid());
            QTest::mouseClick(view.treeView()->viewport(), Qt::LeftButton, {}, view.treeView()->visualRect(index).center());
            QCOMPARE(view.selectedFilePath(), std::optional<QString>(path));
        }
    }

    // An empty tree takes the recent files as they come: the list never says it has none while
    // files were opened recently.
    void emptyTreeTakesTheRecentFiles()
    {
        // init() left the tree empty, so the empty label shows at first.
        FileListView view(host);
        view.resize(320, 400);
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view, 30000));
        QVERIFY(view.emptyLabel()->isVisible());
        const QString opened = make(QStringLiteral("opened.msd"));
        // Kept so it can be restored at the end, since init() does not reset the recent files.
        const QStringList before = delegate->recentFiles();
        // The second path is never created: only the existing file becomes a top-level row.
        delegate->setRecentFiles({opened, dir.filePath(QStringLiteral("gone.msd"))});
        QCOMPARE(delegate->virtualFolderManager()->rootFiles(), QStringList{opened});
        QVERIFY(!view.emptyLabel()->isVisible());
        QCOMPARE(view.model()->rowCount(), 1);
        // A tree that holds a file is left alone.
        const QString other = make(QStringLiteral("other.msd"));
        // Once the tree holds a file, a new recent list adds nothing: "other" stays out.
        delegate->setRecentFiles({other, opened});
        QCOMPARE(delegate->virtualFolderManager()->allFilePaths(), QStringList{opened});
        delegate->setRecentFiles(before);
    }

    void renameInPlace_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<int>("key");
        QTest::addColumn<QString>("expected");
        // Leading spaces and a trailing tab are trimmed from the name before it is stored.
        QTest::newRow("Return commits, trimmed") << "  Plans \t" << int(Qt::Key_Return) << "Plans";
        QTest::newRow("Escape cancels") << "Plans" << int(Qt::Key_Escape) << "Work";
        // A name of spaces only trims to nothing, and the folder keeps "Work".
        QTest::newRow("blank name renames nothing") << "   " << int(Qt::Key_Return) << "Work";
    }
    void renameInPlace()
    {
        QFETCH(QString, typed);
        QFETCH(int, key);
        QFETCH(QString, expected);
        VirtualFolder work = folder(QStringLiteral("Work"));
        setTree({work});
        FileListView view(host);
        view.resize(320, 400);
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view, 30000));
        const QModelIndex index = view.model()->indexForFolder(work.id);
        const QPoint centre = view.treeView()->visualRect(index).center();
        // A double click on a folder row opens its name field in place. The tests find that field
        // by its object name.
        QTest::mouseDClick(view.treeView()->viewport(), Qt::LeftButton, {}, centre);
        auto *field = view.treeView()->findChild<QLineEdit *>(QStringLiteral("folderNameField"));
        QVERIFY(field);
        QCOMPARE(field->text(), QStringLiteral("Work"));
        QCOMPARE(field->placeholderText(), QStringLiteral("Folder Name"));
        // Selecting all first makes the typed text replace "Work" instead of adding to it.
        field->selectAll();
        QTest::keyClicks(field, typed);
        QTest::keyClick(field, Qt::Key(key));
        // Waits until the editor has closed. The short wait after it lets the change reach the
        // delegate before the name is compared.
        QTRY_VERIFY(!view.treeView()->isEditing());
        QTest::qWait(20);
        QCOMPARE(delegate->virtualFolders().first().name, expected);
        QCOMPARE(view.model()->indexForFolder(work.id).data().toString(), expected);
    }

    void dropsBuiltAsMimeData()
    {
        const QString msd = make(QStringLiteral("Upper.MSD"));
        const QString txt = make(QStringLiteral("notes.txt"));
        const QString pdf = make(QStringLiteral("paper.pdf"));
        const QString md = make(QStringLiteral("readme.md"));
        const QUuid id = QUuid::createUuid();

        // Rows of the sidebar travel under the private type only.
        std::unique_ptr<QMimeData> folderRow(SidebarDrag::folderRowData(id));
        // A sidebar folder row carries no text, so a text field cannot take it as a path.
        QVERIFY(!folderRow->hasText());
        QCOMPARE(SidebarDrag::folderRowItems(folderRow.get()), QList<DropItem>{DropItem::folder(id)});
        // A file's row refuses a folder row.
        QVERIFY(!SidebarDrag::fileRowAccepts(folderRow.get()));
        std::unique_ptr<QMimeData> fileRow(SidebarDrag::fileRowData(txt));
        QCOMPARE(SidebarDrag::folderRowItems(fileRow.get()), QList<DropItem>{DropItem::file(txt)});
        // A file row says which folder it stands in, the root level as a null id.
        std::unique_ptr<QMimeData> inFolder(SidebarDrag::fileRowData(txt, id));
        QCOMPARE(SidebarDrag::folderRowItems(inFolder.get()), QList<DropItem>{DropItem::file(txt, id)});
        std::unique_ptr<QMimeData> atRoot(SidebarDrag::fileRowData(txt, QUuid()));
        QCOMPARE(SidebarDrag::folderRowItems(atRoot.get()), QList<DropItem>{DropItem::file(txt, QUuid())});
        // Sidebar row data carries no local file URLs, so it is not mistaken for files dragged in
        // from outside.
        QVERIFY(!SidebarDrag::carriesLocalFiles(atRoot.get()));

        // From outside: only file URLs of existing diagram files; text is never a path.
        QMimeData outside;
        // Seven URLs: a diagram file with an upper-case extension, a text file, a PDF, a Markdown
        // file, a folder, a missing file and a remote URL. Only the first two come through.
        outside.setUrls({QUrl::fromLocalFile(msd), QUrl::fromLocalFile(txt), QUrl::fromLocalFile(pdf),
                         QUrl::fromLocalFile(md), QUrl::fromLocalFile(dir.path()),
                         QUrl::fromLocalFile(dir.filePath(QStringLiteral("gone.msd"))),
                         QUrl(QStringLiteral("https://example.org/x.msd"))});
        QCOMPARE(SidebarDrag::folderRowItems(&outside), (QList<DropItem>{DropItem::file(msd), DropItem::file(txt)}));
        // A file's row takes diagram documents only; a drop holding anything else (a folder,
        // another kind of file) is the window's, which imports or names it.
        QVERIFY(!SidebarDrag::fileRowAccepts(&outside));
        QMimeData documents;
        const QString puml = make(QStringLiteral("flow.puml"));
        const QString mmd = make(QStringLiteral("flow.mmd"));
        // ".puml" and ".mmd" files count as diagram documents, and they come back in the order
        // they were given.
        documents.setUrls({QUrl::fromLocalFile(msd), QUrl::fromLocalFile(puml), QUrl::fromLocalFile(mmd)});
        QVERIFY(SidebarDrag::fileRowAccepts(&documents));
        QCOMPARE(SidebarDrag::droppedDiagramFiles(&documents), (QStringList{msd, puml, mmd}));
        QMimeData text;
        text.setText(txt);
        // Plain text naming an existing file is refused everywhere and yields no items.
        QVERIFY(!SidebarDrag::folderRowAccepts(&text));
        QVERIFY(SidebarDrag::folderRowItems(&text).isEmpty());
        QVERIFY(!SidebarDrag::fileRowAccepts(&text));
    }

    void dropsOnRowsMoveFilesAndFolders()
    {
        const QString a = make(QStringLiteral("a.msd"));
        const QString b = make(QStringLiteral("b.msd"));
        const QString outsider = make(QStringLiteral("new.sequence"));
        VirtualFolder source = folder(QStringLiteral("Source"), {file(a)});
        VirtualFolder target = folder(QStringLiteral("Target"));
        setTree({folder(QString(), {file(b)}), source, target});
        // Listed as recent, so the move below can be seen taking it out of the recent files.
        delegate->setRecentFiles({a});
        FileListView view(host);
        view.resize(320, 500);
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view, 30000));
        FileTreeView *tree = view.treeView();
        // Sends enter, move and drop events straight to the viewport at the row's centre.
        // Acceptance is read from the move event, and the drop is sent whether or not the move was
        // accepted. The short wait lets queued work finish.
        const auto dropOn = [&](const QModelIndex &index, QMimeData *data) {
            const QPoint at = tree->visualRect(index).center();
            QDragEnterEvent enter(at, Qt::MoveAction | Qt::CopyAction, data, Qt::LeftButton, {});
            QApplication::sendEvent(tree->viewport(), &enter);
            QDragMoveEvent move(at, Qt::MoveAction | Qt::CopyAction, data, Qt::LeftButton, {});
            QApplication::sendEvent(tree->viewport(), &move);
            const bool accepted = move.isAccepted();
            QDropEvent drop(at, Qt::MoveAction | Qt::CopyAction, data, Qt::LeftButton, {});
            QApplication::sendEvent(tree->viewport(), &drop);
            QTest::qWait(10);
            return accepted;
        };
        // A file row dragged onto another folder leaves its folder and the recent files.
        std::unique_ptr<QMimeData> row(SidebarDrag::fileRowData(a));
        // Target had no files, so a's row there is now its only one.
        QVERIFY(dropOn(view.model()->indexForFolder(target.id), row.get()));
        QCOMPARE(delegate->virtualFolderManager()->filesInFolder(target.id), QStringList{a});
        QVERIFY(delegate->virtualFolderManager()->filesInFolder(source.id).isEmpty());
        QVERIFY(!delegate->recentFiles().contains(a));
        // While a drop goes in (thousands of files take a while), the pointer is busy; after, it
        // is as it was.
        QList<Qt::CursorShape> pointerDuringDrops;
        // Records the pointer shape at the moment a drop signal fires, using the normal arrow when
        // nothing overrides it.
        const auto notePointer = [&pointerDuringDrops]() {
            const QCursor *c = QGuiApplication::overrideCursor();
            pointerDuringDrops << (c ? c->shape() : Qt::ArrowCursor);
        };
        // Both kinds of drop are recorded, and two busy entries are expected: one for the file row
        // drop and one for the folder drop below.
        connect(tree, &FileTreeView::folderDrop, this, notePointer);
        connect(tree, &FileTreeView::fileRowDrop, this, notePointer);
        // A sidebar row is not taken by a file row; a file from outside is, into its folder.
        std::unique_ptr<QMimeData> again(SidebarDrag::fileRowData(a));
        // A sidebar file row dropped on another file row is refused and sends no drop signal.
        QVERIFY(!dropOn(view.model()->indexForPath(b), again.get()));
        QMimeData files;
        files.setUrls({QUrl::fromLocalFile(outsider)});
        // A file from outside dropped on a's row (now in Target) is accepted. This is the first of
        // the two busy entries.
        QVERIFY(dropOn(view.model()->indexForPath(a), &files));
        std::unique_ptr<QMimeData> toFolder(SidebarDrag::fileRowData(outsider));
        // The file row dragged onto Source moves it there. This is the second busy entry, and it
        // is moved back below.
        QVERIFY(dropOn(view.model()->indexForFolder(source.id), toFolder.get()));
        QCOMPARE(pointerDuringDrops, (QList<Qt::CursorShape>{Qt::BusyCursor, Qt::BusyCursor}));
        QVERIFY(!QGuiApplication::overrideCursor());
        // the file goes back where the rest of this test expects it
        std::unique_ptr<QMimeData> back(SidebarDrag::fileRowData(outsider));
        // The recorders stay connected, so this drop is also recorded, after the two-entry list
        // has been checked.
        QVERIFY(dropOn(view.model()->indexForFolder(target.id), back.get()));
        QCOMPARE(delegate->virtualFolderManager()->filesInFolder(target.id), (QStringList{a, outsider}));
        // A folder dropped on a file's row is the window's drop (below the rows alike).
        QList<QString> windowDrops;
        // Stands in for the window's drop handling: it records the first URL and claims the drop.
        tree->setEmptyAreaDropHandler([&windowDrops](const QMimeData *data) {
            windowDrops << data->urls().value(0).toLocalFile();
            return true;
        });
        QMimeData folderFromOutside;
        folderFromOutside.setUrls({QUrl::fromLocalFile(dir.path())});
        QVERIFY(dropOn(view.model()->indexForPath(a), &folderFromOutside));
        QCOMPARE(windowDrops, QList<QString>{dir.path()});
        // Target is unchanged, which shows the file row itself did nothing with the folder.
        QCOMPARE(delegate->virtualFolderManager()->filesInFolder(target.id), (QStringList{a, outsider}));
        tree->setEmptyAreaDropHandler({});
        // A folder onto itself changes nothing; onto another folder it moves inside.
        std::unique_ptr<QMimeData> self(SidebarDrag::folderRowData(source.id));
        // The tree starts with three folders: the nameless one, Source and Target. Dropping Source
        // on itself keeps all three.
        dropOn(view.model()->indexForFolder(source.id), self.get());
        QCOMPARE(delegate->virtualFolders().size(), 3);
        std::unique_ptr<QMimeData> moving(SidebarDrag::folderRowData(source.id));
        QVERIFY(dropOn(view.model()->indexForFolder(target.id), moving.get()));
        QCOMPARE(delegate->virtualFolders().size(), 2);
        // Source becomes the last child of Target, the last top-level folder.
        QCOMPARE(delegate->virtualFolders().last().children.last().folderRef().id, source.id);
        // Plain text dropped from another application is refused.
        QMimeData text;
        text.setText(b);
        QVERIFY(!dropOn(view.model()->indexForFolder(target.id), &text));

        // What a folder row leaves out of a drop from outside is said, alone or beside documents
        // it takes: another kind of file, a folder.
        QStringList said;
        QObject listening;
        // Every notice is collected, whether or not it is marked as an error.
        connect(delegate, &AppDelegate::noticeRequested, &listening,
                [&said](const QString &message, bool) { said << message; });
        const QString png = make(QStringLiteral("picture.png"));
        const QString loose = make(QStringLiteral("loose.msd"));
        QDir(dir.path()).mkpath(QStringLiteral("dropped-folder"));
        const QString droppedFolder = dir.filePath(QStringLiteral("dropped-folder"));
        // Each with its own reason: only a folder is sent to the window; a pipe is no regular file.
        const QString pipe = dir.filePath(QStringLiteral("pipe.msd"));
        // A named pipe with a diagram extension: it exists, but it is not a regular file.
        QVERIFY(::mkfifo(QFile::encodeName(pipe).constData(), 0600) == 0);
        const QString toWindow = QStringLiteral("drop a folder on the window");
        const QString documentsOnly = QStringLiteral(" was left out: a folder of the file list takes only diagram documents (");
        // Each case gives the dropped paths, how the single notice must begin, and text that must
        // not appear. An empty third entry means the window's name must appear instead, which only
        // the folder case asks for.
        const QList<std::tuple<QList<QString>, QString, QString>> cases{
            {{png}, QStringLiteral("“picture.png”") + documentsOnly, toWindow},
            {{loose, png}, QStringLiteral("“picture.png”") + documentsOnly, toWindow},
            {{droppedFolder}, QStringLiteral("“dropped-folder”") + documentsOnly, QString()},
            {{pipe}, QStringLiteral("“pipe.msd” was left out: it is not a regular file."), toWindow},
        };
        for (const auto &[paths, expected, unsaid] : cases) {
            said.clear();
            QMimeData mixed;
            QList<QUrl> urls;
            for (const QString &path : paths)
                urls << QUrl::fromLocalFile(path);
            mixed.setUrls(urls);
            dropOn(view.model()->indexForFolder(target.id), &mixed);
            // Each drop gives exactly one notice, even when a document is taken alongside it.
            QTRY_COMPARE(said.size(), 1);
            // Every notice also mentions ".msd", whatever was left out.
            QVERIFY2(said.first().startsWith(expected) && said.first().contains(QStringLiteral(".msd")), qPrintable(said.first()));
            if (!unsaid.isEmpty())
                QVERIFY2(!said.first().contains(unsaid), qPrintable(said.first()));
            else
                QVERIFY2(said.first().contains(toWindow), qPrintable(said.first()));
        }
        // The diagram file dropped beside the picture joins Target; the picture is never listed.
        QTRY_VERIFY(delegate->virtualFolderManager()->filesInFolder(target.id).contains(loose));
        QVERIFY(!delegate->virtualFolderManager()->allFilePaths().contains(png));
    }

    void modifiedMarkerFollowsTheDelegate()
    {
        const QString a = make(QStringLiteral("marked.msd"));
        VirtualFolder other = folder(QStringLiteral("Other"), {file(a)});
        setTree({folder(QString(), {file(a)}), other});
        FileListView view(host);
        view.resize(320, 300);
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view, 30000));
        // Grabs the viewport and counts pixels near red 178 and green 102 with blue under 70, each
        // within the tolerances written here.
        const auto markerPixels = [&]() {
            const QImage image = view.treeView()->viewport()->grab().toImage();
            int count = 0;
            for (int y = 0; y < image.height(); ++y)
                for (int x = 0; x < image.width(); ++x) {
                    const QColor c = image.pixelColor(x, y);
                    if (qAbs(c.red() - 178) < 30 && qAbs(c.green() - 102) < 30 && c.blue() < 70)
                        ++count;
                }
            return count;
        };
        // No file is modified yet, so no pixel matches.
        QCOMPARE(markerPixels(), 0);
        delegate->markFileModified(a);
        // Both rows of the same file, the one in Other and the one at the top level, report the
        // mark.
        QTRY_VERIFY(view.model()->index(0, 0, view.model()->indexForFolder(other.id)).data(FileListModel::ModifiedRole).toBool());
        QVERIFY(view.model()->indexForPath(a).data(FileListModel::ModifiedRole).toBool());
        // More than ten matching pixels counts as the marker being drawn.
        QTRY_VERIFY(markerPixels() > 10);
        delegate->markFileUnmodified(a);
        QTRY_COMPARE(markerPixels(), 0);
    }

    void newFolderDialog()
    {
        VirtualFolder parent = folder(QStringLiteral("Parent"));
        setTree({parent});
        FileListView view(host);
        view.show();
        // From a folder's menu, cancelled: nothing, and the next one starts at top level.
        view.showNewFolderDialog(parent.id);
        QCOMPARE(view.folderToCreateIn(), std::optional<QUuid>(parent.id));
        view.newFolderDialog()->findChild<QPushButton *>(QStringLiteral("cancelButton"))->click();
        QVERIFY(!view.folderToCreateIn());
        // A blank name creates nothing and keeps the target.
        view.showNewFolderDialog(parent.id);
        auto *field = view.newFolderDialog()->findChild<QLineEdit *>(QStringLiteral("newFolderName"));
        QCOMPARE(field->text(), QStringLiteral("New Folder"));
        field->setText(QStringLiteral("   "));
        view.newFolderDialog()->findChild<QPushButton *>(QStringLiteral("createButton"))->click();
        // The name of spaces creates nothing inside Parent, and the dialog is left as it was.
        QCOMPARE(delegate->virtualFolders().first().children.size(), 0);
        // From the list's menu the folder lands at top level, trimmed.
        view.showNewFolderDialog(std::nullopt);
        field = view.newFolderDialog()->findChild<QLineEdit *>(QStringLiteral("newFolderName"));
        field->setText(QStringLiteral("  Top  "));
        view.newFolderDialog()->findChild<QPushButton *>(QStringLiteral("createButton"))->click();
        // Created at the top level beside Parent, with the surrounding spaces trimmed.
        QCOMPARE(delegate->virtualFolders().size(), 2);
        QCOMPARE(delegate->virtualFolders().last().name, QStringLiteral("Top"));
        view.showNewFolderDialog(parent.id);
        // Accepting the default name creates "New Folder" as Parent's first child.
        view.newFolderDialog()->findChild<QPushButton *>(QStringLiteral("createButton"))->click();
        QCOMPARE(delegate->virtualFolders().first().children.first().folderRef().name, QStringLiteral("New Folder"));
    }

    void removeFolderAsksOnlyWhenItHoldsFiles()
    {
        const QString a = make(QStringLiteral("held.msd"));
        VirtualFolder empty = folder(QStringLiteral("Empty"));
        VirtualFolder full = folder(QStringLiteral("Full"), {FileTreeItem::folder(folder(QStringLiteral("in"), {file(a)}))});
        setTree({empty, full});
        FileListView view(host);
        view.show();
        // A folder with no files anywhere below it is removed at once, without a dialog.
        view.confirmFolderRemoval(empty.id);
        QVERIFY(!view.removeFolderDialog());
        QCOMPARE(delegate->virtualFolders().size(), 1);
        view.confirmFolderRemoval(full.id);
        // Full holds a file only through its nested folder "in", and that is enough for the
        // question to be asked.
        QVERIFY(view.removeFolderDialog());
        QCOMPARE(view.removeFolderDialog()->text(),
                 QStringLiteral("The folder will be removed from the sidebar; its files remain on disk. Files with unsaved "
                                "changes keep them, and stay in the sidebar: where another folder lists them, or else at "
                                "its top level."));
        // Nothing is deleted: the button says what it does.
        QCOMPARE(view.removeFolderDialog()->findChild<QPushButton *>(QStringLiteral("removeFolderButton"))->text(),
                 QStringLiteral("Remove Folder"));
        // Cancel leaves Full in place.
        view.removeFolderDialog()->findChild<QPushButton *>(QStringLiteral("cancelButton"))->click();
        QCOMPARE(delegate->virtualFolders().size(), 1);
    }

    void removingAFileKeepsEditsWhileListedElsewhere()
    {
        const QString a = make(QStringLiteral("twice.msd"));
        VirtualFolder one = folder(QStringLiteral("One"), {file(a)});
        VirtualFolder two = folder(QStringLiteral("Two"), {file(a)});
        setTree({one, two});
        delegate->setRecentFiles({});
        // Both marked as modified and given a recovery copy, so the file has unsaved edits.
        delegate->markFileModified(a);
        RecoveryFileManager::saveRecoveryVersion(a, QStringLiteral("unsaved edits"));
        FileListView view(host);
        // One row is removed and the row in One remains; the edits and the recovery file stay.
        view.removeFile(a);
        QCOMPARE(delegate->virtualFolderManager()->filesInFolder(one.id), QStringList{a});
        QTRY_VERIFY(delegate->modifiedFiles().contains(a));
        QVERIFY(QFile::exists(*RecoveryFileManager::getRecoveryFileURL(a)));
        // Its last row closed, the edits still stay, with a row at the top level to reach them,
        // as for the files of a removed folder; closing that row again changes nothing.
        for (int round = 0; round < 2; ++round) {
            view.removeFile(a);
            QCOMPARE(delegate->allVirtualFolderFilePaths(), QStringList{a});
            QCOMPARE(delegate->virtualFolderManager()->rootFiles(), QStringList{a});
            QTest::qWait(50);
            QVERIFY(delegate->modifiedFiles().contains(a));
            QCOMPARE(QString::fromUtf8(TestFiles::readBytes(*RecoveryFileManager::getRecoveryFileURL(a))),
                     QStringLiteral("unsaved edits"));
        }
        // A file without unsaved edits goes, with its leftovers.
        delegate->markFileUnmodified(a);
        QTRY_VERIFY(!delegate->modifiedFiles().contains(a));
        view.removeFile(a);
        QVERIFY(delegate->allVirtualFolderFilePaths().isEmpty());
        QVERIFY(!RecoveryFileManager::recoveryFileMap().contains(a));
    }

    // The row of the file open in the editor: closed while it has unsaved text, a row at the
    // top level stays; closed without, the file stays open and its first edit brings the row
    // back, so its unsaved text is in reach once another file is shown.
    void closingTheOpenFilesRowKeepsItsUnsavedTextInReach_data()
    {
        QTest::addColumn<bool>("editedBefore");
        QTest::newRow("edited before the row is closed") << true;
        QTest::newRow("edited after the row is closed") << false;
    }
    void closingTheOpenFilesRowKeepsItsUnsavedTextInReach()
    {
        QFETCH(bool, editedBefore);
        // The data row goes into the file name, and the file holds only the diagram header.
        const QString a = make(QStringLiteral("open-%1.msd").arg(int(editedBefore)), "sequenceDiagram\n");
        setTree({});
        delegate->setRecentFiles({a});
        QVERIFY(delegate->openDocumentAtPath(a));
        const QString typed = QStringLiteral("sequenceDiagram\n  A->>B: typed\n");
        if (editedBefore)
            delegate->recordEditorContentChange(typed, a);
        FileListView view(host);
        view.removeFile(a);
        // Closing the row leaves the file open in either case.
        QCOMPARE(delegate->currentFilePath(), std::optional<QString>(a));
        if (!editedBefore) {
            QVERIFY(!delegate->allVirtualFolderFilePaths().contains(a));
            delegate->recordEditorContentChange(typed, a);
        }
        // Whether the edit came before or after the closing, the file ends with one top-level row.
        QTRY_COMPARE(delegate->virtualFolderManager()->rootFiles(), QStringList{a});
        QVERIFY(delegate->modifiedFiles().contains(a));
        // Clears the edits, the recovery copy and the current file, none of which init() removes.
        delegate->markFileUnmodified(a);
        RecoveryFileManager::deleteRecoveryFile(a);
        delegate->setCurrentFilePath(std::nullopt);
    }

    // One file at the top level and in a folder is two rows: a click highlights the row
    // clicked, and its close button or its menu's Remove takes out that row's entry only.
    void aRowsActionsActOnThatRow_data()
    {
        QTest::addColumn<bool>("topLevel");
        QTest::addColumn<bool>("byMenu");
        QTest::newRow("top-level row, close button") << true << false;
        QTest::newRow("top-level row, Remove") << true << true;
        QTest::newRow("folder's row, close button") << false << false;
        QTest::newRow("folder's row, Remove") << false << true;
    }
    void aRowsActionsActOnThatRow()
    {
        QFETCH(bool, topLevel);
        QFETCH(bool, byMenu);
        // The data row goes into the file name, so the four runs use four files.
        const QString a = make(QStringLiteral("twice-%1%2.msd").arg(int(topLevel)).arg(int(byMenu)));
        const VirtualFolder f = folder(QStringLiteral("F"), {file(a)});
        // Folder F comes first and the nameless folder second, so the model's top rows are F and
        // a's top-level row.
        setTree({f, folder(QString(), {file(a)})});
        delegate->setRecentFiles({a});
        FileListView view(host);
        view.resize(320, 400);
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view, 30000));
        FileTreeView *tree = view.treeView();
        QModelIndex top, inFolder;
        // Scans the top rows: the folder row's first child is the folder's entry, and the other
        // row is the top-level one.
        for (int row = 0; row < view.model()->rowCount(); ++row) {
            const QModelIndex index = view.model()->index(row, 0);
            if (index.data(FileListModel::IsFolderRole).toBool())
                inFolder = view.model()->index(0, 0, index);
            else
                top = index;
        }
        QCOMPARE(top.data(FileListModel::PathRole).toString(), a);
        QCOMPARE(inFolder.data(FileListModel::PathRole).toString(), a);
        // Persistent indexes stay valid while the click and the removal change the model.
        const QPersistentModelIndex chosen = topLevel ? top : inFolder, other = topLevel ? inFolder : top;

        QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, tree->visualRect(chosen).center());
        QTRY_COMPARE(view.selectedFilePath(), std::optional<QString>(a));
        QCOMPARE(QModelIndex(tree->currentIndex()), QModelIndex(chosen));
        QVERIFY(tree->selectionModel()->isSelected(chosen));
        QVERIFY(!tree->selectionModel()->isSelected(other));

        // The row's full viewport width, from which the close button's place is worked out.
        const QRect row(0, tree->visualRect(chosen).top(), tree->viewport()->width(), tree->visualRect(chosen).height());
        if (byMenu) {
            QTest::mouseClick(tree->viewport(), Qt::RightButton, {}, row.center());
            QMenu *menu = nullptr;
            // Invoked at once on each retry; it finds a visible menu among the top-level widgets.
            QTRY_VERIFY((menu = [] {
                for (QWidget *widget : QApplication::topLevelWidgets())
                    if (auto *open = qobject_cast<QMenu *>(widget); open && open->isVisible())
                        return open;
                return static_cast<QMenu *>(nullptr);
            }()));
            const QList<QAction *> actions = menu->actions();
            // Remove is expected as the menu's last action.
            QAction *remove = actions.last();
            QCOMPARE(remove->text(), QStringLiteral("Remove"));
            remove->trigger();
            menu->close();
        } else {
            QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, FileListRowDelegate::closeButtonRect(row).center());
        }
        const QStringList kept{a};
        // Removing the top-level row leaves only F's entry; removing the folder's row leaves only
        // the top-level one.
        QTRY_COMPARE(delegate->virtualFolderManager()->rootFiles(), topLevel ? QStringList() : kept);
        QTRY_COMPARE(delegate->virtualFolderManager()->filesInFolder(f.id), topLevel ? kept : QStringList());
        QCOMPARE(delegate->virtualFolderManager()->rootFiles(), topLevel ? QStringList() : kept);
        // Either way, the file is still listed exactly once.
        QCOMPARE(delegate->allVirtualFolderFilePaths(), kept);
        delegate->setCurrentFilePath(std::nullopt);
    }

    void removingAFolderKeepsUnsavedEdits()
    {
        const QString edited = make(QStringLiteral("edited.msd"));
        const QString clean = make(QStringLiteral("clean.msd"));
        VirtualFolder gone = folder(QStringLiteral("Gone"), {file(edited), file(clean)});
        setTree({gone});
        delegate->setRecentFiles({});
        delegate->markFileModified(edited);
        QTRY_VERIFY(delegate->modifiedFiles().contains(edited));
        RecoveryFileManager::saveRecoveryVersion(edited, QStringLiteral("unsaved edits"));
        RecoveryFileManager::saveRecoveryVersion(clean, QStringLiteral("left over"));
        // Removed through the delegate directly, with no dialog involved.
        delegate->removeVirtualFolder(gone.id);
        // The unsaved edits stay, with a row at top level to reach them; the leftover goes.
        QCOMPARE(delegate->allVirtualFolderFilePaths(), QStringList{edited});
        // The edited file moves to the top level; the clean file goes with the folder.
        QCOMPARE(delegate->virtualFolderManager()->rootFiles(), QStringList{edited});
        QCOMPARE(delegate->recentFiles(), QStringList{});
        QVERIFY(delegate->modifiedFiles().contains(edited));
        QVERIFY(QFile::exists(*RecoveryFileManager::getRecoveryFileURL(edited)));
        QVERIFY(!RecoveryFileManager::recoveryFileMap().contains(clean));
    }

    // Removing a folder that holds the file shown: the file stays shown while a row lists it
    // (another folder's, or the top-level row its unsaved changes keep), else it closes.
    void removingAFolderKeepsItsShownFileWhileARowListsIt_data()
    {
        QTest::addColumn<bool>("edited");
        QTest::addColumn<bool>("elsewhere");
        QTest::addColumn<bool>("staysShown");
        QTest::newRow("unsaved changes") << true << false << true;
        QTest::newRow("in another folder too") << false << true << true;
        QTest::newRow("listed nowhere else") << false << false << false;
    }
    void removingAFolderKeepsItsShownFileWhileARowListsIt()
    {
        QFETCH(bool, edited);
        QFETCH(bool, elsewhere);
        QFETCH(bool, staysShown);
        // The data row goes into the name, and the content is only the header, so the typed text
        // below counts as a change.
        const QString shown = make(QStringLiteral("shown-%1%2.msd").arg(int(edited)).arg(int(elsewhere)), "sequenceDiagram\n");
        const VirtualFolder gone = folder(QStringLiteral("Gone"), {file(shown)});
        QList<VirtualFolder> tree{gone};
        if (elsewhere)
            tree << folder(QStringLiteral("Other"), {file(shown)});
        setTree(tree);
        delegate->setRecentFiles({});
        QVERIFY(delegate->openDocumentAtPath(shown));
        if (edited) {
            delegate->recordEditorContentChange(QStringLiteral("sequenceDiagram\n  A->>B: typed\n"), shown);
            QTRY_VERIFY(delegate->modifiedFiles().contains(shown));
        }
        delegate->removeVirtualFolder(gone.id);
        // staysShown decides both whether the file is still listed and whether it stays the
        // current file.
        QCOMPARE(delegate->allVirtualFolderFilePaths().contains(shown), staysShown);
        QCOMPARE(delegate->currentFilePath(), staysShown ? std::optional<QString>(shown) : std::nullopt);
        // Clears the edits and the recovery copy, which init() does not clear.
        if (edited) {
            QVERIFY(delegate->modifiedFiles().contains(shown));
            delegate->markFileUnmodified(shown);
            RecoveryFileManager::deleteRecoveryFile(shown);
        }
        delegate->setCurrentFilePath(std::nullopt);
    }

    void rowSaveWritesThatRowsOwnText()
    {
        const QString current = make(QStringLiteral("current.msd"), "current on disk");
        const QString other = make(QStringLiteral("other.msd"), "other on disk");
        setTree({folder(QString(), {file(current), file(other)})});
        // Both files have edits recorded, and "current" is the one shown.
        delegate->setCurrentFilePath(current);
        delegate->recordEditorContentChange(QStringLiteral("current edited"), current);
        delegate->recordEditorContentChange(QStringLiteral("other edited"), other);
        QTRY_VERIFY(delegate->modifiedFiles().contains(other));
        FileListView view(host);
        // Saves `other` with the text recorded for it, not with the editor's current text.
        view.saveRow(other);
        QFile f(other);
        QVERIFY(f.open(QIODevice::ReadOnly));
        QCOMPARE(f.readAll(), QByteArray("other edited"));
        QTRY_VERIFY(!delegate->modifiedFiles().contains(other));
        QCOMPARE(delegate->currentFilePath(), std::optional<QString>(current));
        QFile c(current);
        QVERIFY(c.open(QIODevice::ReadOnly));
        // The shown file is left as it is on disk.
        QCOMPARE(c.readAll(), QByteArray("current on disk"));
    }
    // A file row's menu opens on a right click and on the menu key; Control-click is a click
    // here; a press held still for half a second is noted and changes nothing.
    void rowMenuLongPressAndControlClick()
    {
        const QString a = make(QStringLiteral("press-a.msd"));
        const QString b = make(QStringLiteral("press-b.msd"));
        setTree({folder(QString(), {file(a), file(b)})});
        FileListView view(host);
        view.resize(320, 400);
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view, 30000));
        FileTreeView *tree = view.treeView();
        // Searches the top rows only, which is where both files are.
        const auto rowOf = [&view](const QString &path) {
            for (int row = 0; row < view.model()->rowCount(); ++row)
                if (view.model()->index(row, 0).data(FileListModel::PathRole).toString() == path)
                    return view.model()->index(row, 0);
            return QModelIndex();
        };
        const auto at = [&](const QString &path) { return tree->visualRect(rowOf(path)).center(); };
        // Finds a visible menu among the top-level widgets, or returns null when none is open.
        const auto openMenu = []() -> QMenu * {
            for (QWidget *widget : QApplication::topLevelWidgets())
                if (auto *menu = qobject_cast<QMenu *>(widget); menu && menu->isVisible())
                    return menu;
            return nullptr;
        };
        // Separators are written as "---" so the whole menu can be compared as one list.
        const auto titles = [](const QMenu *menu) {
            QStringList list;
            for (const QAction *action : menu->actions())
                list << (action->isSeparator() ? QStringLiteral("---") : action->text());
            return list;
        };
        // Compared exactly, including the spaces after "Save As...".
        const QStringList fileMenu{QStringLiteral("Save"), QStringLiteral("Save As...      "), QStringLiteral("---"),
                                   QStringLiteral("Export As"), QStringLiteral("---"), QStringLiteral("Share…"),
                                   QStringLiteral("---"), QStringLiteral("Remove")};

        // Right click on an unselected row: noted, selected, its menu.
        StdoutCapture rightClick;
        QTest::mouseClick(tree->viewport(), Qt::RightButton, {}, at(b));
        QTRY_VERIFY(openMenu());
        QCOMPARE(titles(openMenu()), fileMenu);
        openMenu()->close();
        QVERIFY(rightClick.text().contains(QStringLiteral("[File List Context Menu] - Right-click detected for: ") + b));
        QCOMPARE(view.selectedFilePath(), std::optional<QString>(b));

        // The menu key (the desktop sends it to the focused list as a keyboard context menu
        // event) opens the selected row's menu.
        tree->setFocus();
        // A keyboard context menu event placed at the tree's top-left corner on the screen.
        QContextMenuEvent menuKey(QContextMenuEvent::Keyboard, QPoint(), tree->mapToGlobal(QPoint()));
        QApplication::sendEvent(tree, &menuKey);
        QTRY_VERIFY(openMenu());
        QCOMPARE(titles(openMenu()), fileMenu);
        openMenu()->close();

        // Control-click on the selected row keeps it selected and opens no menu.
        QTest::mouseClick(tree->viewport(), Qt::LeftButton, Qt::ControlModifier, at(b));
        QTest::qWait(50);
        QVERIFY(!openMenu());
        QCOMPARE(view.selectedFilePath(), std::optional<QString>(b));
        QVERIFY(tree->selectionModel()->isSelected(rowOf(b)));

        // A long press on the selected row: the line, and nothing else.
        const int dragDistance = QApplication::startDragDistance();
        QApplication::setStartDragDistance(100); // moves below must not start a drag
        StdoutCapture held;
        QTest::mousePress(tree->viewport(), Qt::LeftButton, {}, at(b));
        // Held past the long-press time, with a margin, before the release.
        QTest::qWait(FileTreeView::longPressMs + 250);
        QTRY_VERIFY(held.soFar().contains("Long press detected")); // held until it is noticed
        QTest::mouseRelease(tree->viewport(), Qt::LeftButton, {}, at(b));
        // A press that moves away, or is let go early, is no long press.
        QTest::mousePress(tree->viewport(), Qt::LeftButton, {}, at(a));
        QTest::mouseMove(tree->viewport(), at(a) + QPoint(12, 0));
        QTest::qWait(FileTreeView::longPressMs + 250);
        QTest::mouseRelease(tree->viewport(), Qt::LeftButton, {}, at(a) + QPoint(12, 0));
        // A click released at once, then the same wait: a press let go early.
        QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, at(b));
        QTest::qWait(FileTreeView::longPressMs + 250);
        QApplication::setStartDragDistance(dragDistance);
        const QString lines = held.text();
        // Of the three presses, only the held one is noted.
        QCOMPARE(lines.count(QStringLiteral("Long press detected")), 1);
        QVERIFY2(lines.contains(QStringLiteral("[File List Context Menu] - Long press detected for: ") + b), qPrintable(lines));
        QVERIFY(!lines.contains(QStringLiteral("Right-click detected")));
        QVERIFY(!openMenu());
        QCOMPARE(view.selectedFilePath(), std::optional<QString>(b));
    }

    // The panel that asks for a file the app may not read names the file and opens in its
    // folder; the file picked there (another one here) is bookmarked and handed on.
    void accessRequestNamesTheFileAndGrantsThePick()
    {
        const QString asked = make(QStringLiteral("locked.msd"));
        QDir(dir.path()).mkdir(QStringLiteral("elsewhere"));
        // The "elsewhere" folder is made first, because make creates no folders.
        const QString picked = make(QStringLiteral("elsewhere/picked.msd"));
        const auto panel = []() -> QDialog * {
            for (QWidget *w : QApplication::topLevelWidgets())
                if (auto *d = qobject_cast<QDialog *>(w); d && d->isVisible() && d->windowTitle() == QLatin1String("Permission Required"))
                    return d;
            return nullptr;
        };
        QObject context;
        QStringList granted;
        int refused = 0;
        // Records each path granted and counts each refusal; the context object is what the
        // callbacks are tied to.
        const auto ask = [&](const QString &path) {
            FileListHelpers::requestFileAccess(
                path, &context, [&granted](const QString &p) { granted << p; }, [&refused]() { ++refused; });
        };

        ask(asked);
        QTRY_VERIFY(panel());
        auto *message = panel()->findChild<QLabel *>(QStringLiteral("panelMessage"));
        QVERIFY(message);
        QCOMPARE(message->text(), QStringLiteral("Please grant access to open this file:\nlocked.msd"));
        auto *files = panel()->findChild<QFileDialog *>();
        QVERIFY(files);
        // Canonical paths are compared, so a temporary path that runs through a link still
        // matches.
        QCOMPARE(QFileInfo(files->directory().absolutePath()).canonicalFilePath(), QFileInfo(dir.path()).canonicalFilePath());
        QCOMPARE(files->fileMode(), QFileDialog::ExistingFile);
        files->selectFile(picked);
        // Called through QDialog, where accept is public; choosing a file other than the one asked
        // for is allowed.
        static_cast<QDialog *>(files)->accept();
        QTRY_COMPARE(granted, QStringList{picked});
        QCOMPARE(refused, 0);
        QVERIFY(!panel());
        // The path picked now resolves through a stored bookmark.
        QVERIFY(FilePathResolver::shared().resolveBookmark(picked));

        // A file whose folder is gone: the panel opens elsewhere; closing it refuses.
        ask(dir.filePath(QStringLiteral("gone/locked.msd")));
        QTRY_VERIFY(panel());
        QVERIFY(!panel()->findChild<QFileDialog *>()->directory().absolutePath().endsWith(QLatin1String("/gone")));
        // Closing the panel refuses once and grants nothing more.
        panel()->reject();
        QTRY_COMPARE(refused, 1);
        QCOMPARE(granted.size(), 1);
    }
};

// Supplies main(), which creates the application object and runs the slots in the order they are
// declared.
QTEST_MAIN(FileListViewTest)
#include "tst_filelistview.moc"
