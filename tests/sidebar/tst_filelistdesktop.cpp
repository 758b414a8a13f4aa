// The sidebar file list on a real X server, driven by real input: the pointer and the keys come
// from the X server (xdotool), drags between rows are the toolkit's own, and files dragged in from
// outside come from a second program. What the user chose stays chosen: focus opens nothing, a
// quick drag moves the pressed row, a dragged row leaves its own folder, a closed folder stays
// closed, arrow keys in quick succession each take their step, and files dropped below the rows
// are imported as anywhere in the window.

#include "app/AppDelegate.h"
#include "DesktopPointer.h"
#include "app/FileListServices.h"
#include "app/MainWindowAdapters.h"
#include "mainwindow/MainWindowServices.h"
#include "mainwindow/WindowDropHandler.h"
#include "platform/Preferences.h"
#include "sidebar/FileListModel.h"
#include "sidebar/FileListView.h"
#include "sidebar/FileTreeView.h"
#include "sidebar/VirtualFolderManager.h"

#include <QApplication>
#include <QMimeData>
#include <QDeadlineTimer>
#include <QDialog>
#include <QDir>
#include <QMenu>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

using DesktopPointer::at;
using DesktopPointer::settle;
using DesktopPointer::OpeningServices;

namespace {

VirtualFolder folder(const QString &name, QList<FileTreeItem> children = {}, bool expanded = true)
{
    return VirtualFolder{QUuid::createUuid(), name, std::move(children), expanded};
}

FileTreeItem file(const QString &path)
{
    return FileTreeItem::file(path);
}

// Runs one xdotool command line to its end: input the X server delivers as a user's.
bool xdotool(const QStringList &args)
{
    return QProcess::execute(QStringLiteral("xdotool"), args) == 0;
}

} // namespace

class FileListDesktopTest : public QObject
{
    Q_OBJECT

    AppDelegate *delegate = nullptr;
    OpeningServices *host = nullptr;
    QTemporaryDir dir;
    std::unique_ptr<FileListView> view;

    QString make(const QString &name)
    {
        const QString path = dir.filePath(name);
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile f(path);
        f.open(QIODevice::WriteOnly | QIODevice::Truncate);
        f.write("sequenceDiagram\n    A->>B: hi\n");
        return path;
    }

    void setTree(const QList<VirtualFolder> &tree)
    {
        delegate->virtualFolderManager()->virtualFolders = tree;
        delegate->virtualFolderManager()->saveVirtualFolders();
        delegate->publishVirtualFolders();
    }

    // A fresh list in a window of its own, active, so the keys reach it.
    FileListView *showList()
    {
        view = std::make_unique<FileListView>(host);
        view->setGeometry(300, 100, 320, 520);
        view->show();
        if (!QTest::qWaitForWindowExposed(view.get(), 30000))
            return nullptr;
        view->activateWindow();
        if (!QTest::qWaitForWindowActive(view.get(), 30000))
            return nullptr;
        // The list's appearance step (a moment after it shows, the current file's folders are
        // opened) is over before the user acts.
        QTest::qWait(1000);
        return view.get();
    }

    FileTreeView *tree() const { return view->treeView(); }

    // On the screen: the middle of a row, a point below every row, the arrow of a folder row.
    QPoint centreOf(const QModelIndex &index) const
    {
        return tree()->viewport()->mapToGlobal(tree()->visualRect(index).center());
    }
    QPoint emptyArea() const
    {
        return tree()->viewport()->mapToGlobal(QPoint(tree()->viewport()->width() / 2, tree()->viewport()->height() - 20));
    }
    QPoint arrowOf(const QModelIndex &index) const
    {
        const QRect row = tree()->visualRect(index);
        return tree()->viewport()->mapToGlobal(QPoint(row.left() - tree()->indentation() / 2, row.center().y()));
    }
    QModelIndex row(const QString &path) const { return view->model()->indexForPath(path); }
    QModelIndex row(const QUuid &folderId) const { return view->model()->indexForFolder(folderId); }
    // A folder's file row, not the first row of the path anywhere in the list.
    QModelIndex row(const QUuid &folderId, const QString &path) const
    {
        const QModelIndex parent = row(folderId);
        for (int i = 0; i < view->model()->rowCount(parent); ++i)
            if (view->model()->index(i, 0, parent).data(FileListModel::PathRole).toString() == path)
                return view->model()->index(i, 0, parent);
        return {};
    }

    // A drag by the X server's pointer: press on `from`, first motion straight to `first`, then
    // on to `to` in two moves, and let go there. It runs beside the event loop, which the drag
    // holds while it lasts.
    bool drag(QPoint from, QPoint first, QPoint to)
    {
        QProcess hand;
        hand.start(QStringLiteral("xdotool"), at(from) + settle() + QStringList{QStringLiteral("mousedown"), QStringLiteral("1")}
                                                  + at(first) + settle() + at(to - QPoint(0, 3)) + settle() + at(to) + settle()
                                                  + QStringList{QStringLiteral("mouseup"), QStringLiteral("1")});
        if (!hand.waitForStarted())
            return false;
        QDeadlineTimer deadline(60000);
        while (hand.state() != QProcess::NotRunning && !deadline.hasExpired())
            QTest::qWait(20);
        QTest::qWait(50);
        return hand.state() == QProcess::NotRunning && hand.exitCode() == 0;
    }

    // Files dragged from another program (a file manager) and let go at `to`; true once that
    // program has seen its drag end.
    bool dropFromOutside(const QStringList &paths, QPoint to)
    {
        QProcess source;
        source.start(QStringLiteral(ORVINTA_DRAGSOURCE), QStringList{QStringLiteral("20"), QStringLiteral("100")} + paths);
        if (!source.waitForStarted())
            return false;
        QByteArray said;
        if (!QTest::qWaitFor([&]() { return (said += source.readAllStandardOutput()).contains("ready"); }, 30000))
            return false;
        if (!drag(QPoint(100, 140), QPoint(140, 160), to))
            return false;
        QByteArray action;
        const bool ended = QTest::qWaitFor([&]() { return (action += source.readAllStandardOutput()).contains('\n'); }, 30000);
        source.kill();
        source.waitForFinished(10000);
        return ended;
    }

private slots:
    void initTestCase()
    {
        QVERIFY(dir.isValid());
        QCOMPARE(QGuiApplication::platformName(), QStringLiteral("xcb"));
        QVERIFY2(QProcess::execute(QStringLiteral("xdotool"), {QStringLiteral("version")}) == 0, "xdotool is needed");
        Preferences::standard().clear();
        delegate = new AppDelegate;
        host = new OpeningServices(delegate, delegate);
    }
    void cleanupTestCase()
    {
        view.reset();
        delete delegate;
    }
    void init()
    {
        view.reset();
        delegate->setCurrentFilePath(std::nullopt);
        setTree({});
    }

    // With the current file outside the list and no row chosen, the list gaining focus back
    // from a menu or a dialog closed with Escape chooses nothing: the current file stays.
    void focusAloneChoosesNoRow_data()
    {
        QTest::addColumn<bool>("dialog");
        QTest::newRow("menu closed with Escape") << false;
        QTest::newRow("dialog closed with Escape") << true;
    }
    void focusAloneChoosesNoRow()
    {
        QFETCH(bool, dialog);
        const QString listed = make(QStringLiteral("focus/listed.msd"));
        const QString outside = make(QStringLiteral("focus/outside.msd"));
        setTree({folder(QString(), {file(listed)})});
        QVERIFY(showList());
        QVERIFY(delegate->openDocumentAtPath(outside));
        // The opened file's row is gone again (as when its folder was removed) while it stays
        // open.
        setTree({folder(QString(), {file(listed)})});
        QCOMPARE(view->selectedFilePath(), std::optional<QString>(outside));
        QVERIFY(!tree()->currentIndex().isValid());
        QSignalSpy selections(view.get(), &FileListView::selectedFilePathChanged);

        QVERIFY(xdotool(at(emptyArea()) + QStringList{QStringLiteral("click"), QStringLiteral("1")}));
        QTRY_COMPARE(QApplication::focusWidget(), tree());
        if (dialog) {
            QDialog box(view.get());
            box.setWindowModality(Qt::WindowModal);
            box.open();
            // No window manager here: the dialog is given the keyboard once it is on screen.
            QVERIFY(QTest::qWaitForWindowExposed(&box, 30000));
            box.activateWindow();
            QVERIFY(QTest::qWaitForWindowActive(&box, 30000));
            QTest::qWait(100);
            QVERIFY(xdotool({QStringLiteral("key"), QStringLiteral("Escape")}));
            QTRY_VERIFY(!box.isVisible());
            // What the window manager does when a dialog closes: the window gets the keyboard back.
            view->activateWindow();
        } else {
            QVERIFY(xdotool(at(emptyArea()) + QStringList{QStringLiteral("click"), QStringLiteral("3")}));
            QTRY_VERIFY(qobject_cast<QMenu *>(QApplication::activePopupWidget()));
            QVERIFY(xdotool({QStringLiteral("key"), QStringLiteral("Escape")}));
            QTRY_VERIFY(!QApplication::activePopupWidget());
        }
        QTRY_COMPARE(QApplication::focusWidget(), tree());
        QTest::qWait(100);
        QCOMPARE(delegate->currentFilePath(), std::optional<QString>(outside));
        QCOMPARE(view->selectedFilePath(), std::optional<QString>(outside));
        QCOMPARE(selections.count(), 0);
    }

    // The row the button went down on is the row that moves, however far the first motion
    // travels; a dragged file row leaves its own folder even when another folder holds the
    // same file.
    void dragMovesThePressedRow_data()
    {
        QTest::addColumn<int>("kind");
        QTest::newRow("a file row, first motion onto the row below") << 0;
        QTest::newRow("a folder row, first motion onto the folder below") << 1;
        QTest::newRow("one file in two folders, dragged from the first") << 2;
    }
    void dragMovesThePressedRow()
    {
        QFETCH(int, kind);
        VirtualFolderManager *manager = delegate->virtualFolderManager();
        const auto childNames = [manager](const QUuid &id) {
            QStringList names;
            for (const VirtualFolder &top : manager->virtualFolders)
                if (top.id == id)
                    for (const FileTreeItem &child : top.children)
                        names << (child.isFile() ? QFileInfo(child.path()).fileName() : child.folderRef().name);
            return names;
        };
        const auto rootNames = [manager]() {
            QStringList names;
            for (const QString &path : manager->rootFiles())
                names << QFileInfo(path).fileName();
            return names;
        };

        if (kind == 0) {
            const QString x = make(QStringLiteral("drag/x.msd"));
            const QString y = make(QStringLiteral("drag/y.msd"));
            VirtualFolder target = folder(QStringLiteral("Target"));
            setTree({folder(QString(), {file(x), file(y)}), target});
            QVERIFY(showList());
            QVERIFY(drag(centreOf(row(x)), centreOf(row(y)), centreOf(row(target.id))));
            QTRY_COMPARE(childNames(target.id), QStringList{QStringLiteral("x.msd")});
            QCOMPARE(rootNames(), QStringList{QStringLiteral("y.msd")});
        }
        if (kind == 1) {
            VirtualFolder moved = folder(QStringLiteral("Moved"), {}, false);
            VirtualFolder below = folder(QStringLiteral("Below"));
            VirtualFolder target = folder(QStringLiteral("Target"));
            setTree({moved, below, target});
            QVERIFY(showList());
            QVERIFY(drag(centreOf(row(moved.id)), centreOf(row(below.id)), centreOf(row(target.id))));
            QTRY_COMPARE(childNames(target.id), QStringList{QStringLiteral("Moved")});
            QCOMPARE(manager->virtualFolders.first().id, below.id);
            QCOMPARE(manager->virtualFolders.at(1).id, target.id);
        }
        if (kind == 2) {
            const QString twice = make(QStringLiteral("drag/twice.msd"));
            VirtualFolder first = folder(QStringLiteral("First"), {file(twice)});
            VirtualFolder second = folder(QStringLiteral("Second"), {file(twice)});
            VirtualFolder target = folder(QStringLiteral("Target"));
            setTree({first, second, target});
            QVERIFY(showList());
            const QPoint from = centreOf(row(first.id, twice));
            QVERIFY(drag(from, from + QPoint(0, 12), centreOf(row(target.id))));
            QTRY_COMPARE(childNames(target.id), QStringList{QStringLiteral("twice.msd")});
            QCOMPARE(childNames(first.id), QStringList());
            QCOMPARE(childNames(second.id), QStringList{QStringLiteral("twice.msd")});
        }
    }

    // The row of the file shown, dragged into a folder, stays highlighted where it lands, and the
    // file stays the one shown.
    void theShownFileDraggedIntoAFolderStaysHighlighted()
    {
        const QString shown = make(QStringLiteral("dragshown/shown.msd"));
        const QString other = make(QStringLiteral("dragshown/other.msd"));
        VirtualFolder target = folder(QStringLiteral("Target"), {file(other)});
        setTree({folder(QString(), {file(shown)}), target});
        QVERIFY(showList());
        QVERIFY(xdotool(at(centreOf(row(shown))) + QStringList{QStringLiteral("click"), QStringLiteral("1")}));
        QTRY_COMPARE(delegate->currentFilePath(), std::optional<QString>(shown));
        const QPoint from = centreOf(row(shown));
        QVERIFY(drag(from, from + QPoint(0, 12), centreOf(row(target.id))));
        QTRY_VERIFY(row(target.id, shown).isValid());
        QTRY_VERIFY(tree()->selectionModel()->isSelected(row(target.id, shown)));
        QCOMPARE(view->selectedFilePath(), std::optional<QString>(shown));
        QCOMPARE(delegate->currentFilePath(), std::optional<QString>(shown));
    }

    // Closing the folder that holds the selected file keeps it closed, in the view and in the
    // stored tree; Down then takes the first file the list shows.
    void folderHoldingTheSelectionCloses()
    {
        const QString inside = make(QStringLiteral("close/inside.msd"));
        const QString loose = make(QStringLiteral("close/loose.msd"));
        VirtualFolder holder = folder(QStringLiteral("Holder"), {file(inside)});
        setTree({holder, folder(QString(), {file(loose)})});
        QVERIFY(showList());
        QVERIFY(delegate->openDocumentAtPath(inside));
        QTRY_COMPARE(view->selectedFilePath(), std::optional<QString>(inside));
        QVERIFY(tree()->isExpanded(row(holder.id)));

        QVERIFY(xdotool(at(arrowOf(row(holder.id))) + QStringList{QStringLiteral("click"), QStringLiteral("1")}));
        QTRY_VERIFY(!delegate->virtualFolders().first().isExpanded);
        QTest::qWait(100);
        QVERIFY(!delegate->virtualFolders().first().isExpanded);
        QVERIFY(!tree()->isExpanded(row(holder.id)));
        QCOMPARE(view->selectedFilePath(), std::optional<QString>(inside));

        QVERIFY(xdotool({QStringLiteral("key"), QStringLiteral("Down")}));
        QTRY_COMPARE(view->selectedFilePath(), std::optional<QString>(loose));
        QTRY_COMPARE(delegate->currentFilePath(), std::optional<QString>(loose));
        QVERIFY(!tree()->isExpanded(row(holder.id)));
    }

    // Down pressed again and again, a key every 25 ms: every press takes its step, and the file
    // reached is the one open.
    void arrowKeysInQuickSuccession()
    {
        QList<FileTreeItem> files;
        QStringList paths;
        for (int i = 1; i <= 7; ++i) {
            paths << make(QStringLiteral("keys/file%1.msd").arg(i));
            files << file(paths.last());
        }
        setTree({folder(QString(), files)});
        QVERIFY(showList());
        QVERIFY(delegate->openDocumentAtPath(paths.first()));
        QTRY_COMPARE(view->selectedFilePath(), std::optional<QString>(paths.first()));
        QVERIFY(xdotool(at(centreOf(row(paths.first()))) + QStringList{QStringLiteral("click"), QStringLiteral("1")}));
        QTRY_COMPARE(QApplication::focusWidget(), tree());

        QVERIFY(xdotool({QStringLiteral("key"), QStringLiteral("--delay"), QStringLiteral("25"), QStringLiteral("Down"),
                         QStringLiteral("Down"), QStringLiteral("Down"), QStringLiteral("Down"), QStringLiteral("Down")}));
        QTRY_COMPARE(delegate->currentFilePath(), std::optional<QString>(paths.at(5)));
        QTest::qWait(200);
        QCOMPARE(view->selectedFilePath(), std::optional<QString>(paths.at(5)));
        QCOMPARE(delegate->currentFilePath(), std::optional<QString>(paths.at(5)));
        QCOMPARE(tree()->currentIndex(), row(paths.at(5)));
    }

    // A file dragged in from another program onto a file row joins the folder that row stands
    // in, whatever other folders list the row's file; dropped on a row of its own, it keeps every
    // row it has.
    void aFileDroppedOnARowJoinsThatRowsFolder_data()
    {
        QTest::addColumn<bool>("ownRow");
        QTest::newRow("on a row in a folder, its file also at the top level") << false;
        QTest::newRow("on its own row in a folder, also listed at the top level") << true;
    }
    void aFileDroppedOnARowJoinsThatRowsFolder()
    {
        QFETCH(bool, ownRow);
        VirtualFolderManager *manager = delegate->virtualFolderManager();
        const QString shared = make(QStringLiteral("rowdrop/shared.msd"));
        const QString other = make(QStringLiteral("rowdrop/other.msd"));
        const QString dropped = ownRow ? shared : make(QStringLiteral("rowdrop/dropped.msd"));
        VirtualFolder docs = folder(QStringLiteral("docs"), {file(other), file(shared)});
        setTree({folder(QString(), {file(shared)}), docs});
        QVERIFY(showList());
        QVERIFY(dropFromOutside({dropped}, centreOf(row(docs.id, shared))));
        const auto docsFiles = [this, &docs]() {
            for (const VirtualFolder &top : delegate->virtualFolders())
                if (top.id == docs.id) {
                    QStringList paths;
                    for (const FileTreeItem &child : top.children)
                        paths << child.path();
                    return paths;
                }
            return QStringList();
        };
        if (ownRow) {
            QTest::qWait(300);
            QCOMPARE(docsFiles(), (QStringList{other, shared}));
        } else {
            QTRY_COMPARE(docsFiles(), (QStringList{other, shared, dropped}));
        }
        QCOMPARE(manager->rootFiles(), QStringList{shared});
    }

    // The arrow keys go from the row chosen, not from the first row of its file: a file listed in
    // a folder and at the top level has a place in the list for each.
    void arrowKeysGoFromTheRowChosen()
    {
        QStringList inDocs;
        for (int i = 1; i <= 4; ++i)
            inDocs << make(QStringLiteral("rowkeys/d%1.msd").arg(i));
        const QString shared = make(QStringLiteral("rowkeys/shared.msd"));
        const QString last = make(QStringLiteral("rowkeys/last.msd"));
        VirtualFolder docs = folder(QStringLiteral("docs"), {file(inDocs.at(0)), file(inDocs.at(1)), file(shared),
                                                             file(inDocs.at(2)), file(inDocs.at(3))});
        setTree({docs, folder(QString(), {file(shared), file(last)})});
        QVERIFY(showList());
        const QModelIndex topRow = view->model()->indexForPath(shared, QUuid());
        QVERIFY(topRow.isValid());

        QVERIFY(xdotool(at(centreOf(topRow)) + QStringList{QStringLiteral("click"), QStringLiteral("1")}));
        QTRY_COMPARE(delegate->currentFilePath(), std::optional<QString>(shared));
        QCOMPARE(tree()->currentIndex(), topRow);
        QVERIFY(xdotool({QStringLiteral("key"), QStringLiteral("Down")}));
        QTRY_COMPARE(delegate->currentFilePath(), std::optional<QString>(last));

        QVERIFY(xdotool(at(centreOf(row(docs.id, inDocs.at(3)))) + QStringList{QStringLiteral("click"), QStringLiteral("1")}));
        QTRY_COMPARE(delegate->currentFilePath(), std::optional<QString>(inDocs.at(3)));
        QVERIFY(xdotool({QStringLiteral("key"), QStringLiteral("Down")}));
        QTRY_COMPARE(delegate->currentFilePath(), std::optional<QString>(shared));
        QCOMPARE(tree()->currentIndex(), topRow);
        QVERIFY(xdotool({QStringLiteral("key"), QStringLiteral("Up")}));
        QTRY_COMPARE(delegate->currentFilePath(), std::optional<QString>(inDocs.at(3)));
        QVERIFY(xdotool({QStringLiteral("key"), QStringLiteral("Up"), QStringLiteral("Up")}));
        QTRY_COMPARE(delegate->currentFilePath(), std::optional<QString>(shared));
        QTRY_COMPARE(tree()->currentIndex(), row(docs.id, shared));
        QVERIFY(xdotool({QStringLiteral("key"), QStringLiteral("Down")}));
        QTRY_COMPARE(delegate->currentFilePath(), std::optional<QString>(inDocs.at(2)));
    }

    // A row whose file is gone from the disk: Down onto it says so and the file shown stays
    // highlighted; the next Down goes on from that row (into a nested folder), not from the top.
    void arrowKeysGoOnPastAMissingFile()
    {
        const QString first = make(QStringLiteral("gonekeys/first.msd"));
        const QString shown = make(QStringLiteral("gonekeys/shown.msd"));
        const QString gone = make(QStringLiteral("gonekeys/gone.msd"));
        const QString after = make(QStringLiteral("gonekeys/after.msd"));
        VirtualFolder inner = folder(QStringLiteral("inner"), {file(after)});
        VirtualFolder docs = folder(QStringLiteral("docs"), {file(shown), file(gone)});
        docs.children.append(FileTreeItem::folder(inner));
        setTree({folder(QString(), {file(first)}), docs});
        QVERIFY(showList());
        QStringList failures;
        QObject context;
        connect(delegate, &AppDelegate::noticeRequested, &context,
                [&failures](const QString &message, bool error) { if (error) failures << message; });

        QVERIFY(xdotool(at(centreOf(row(docs.id, shown))) + QStringList{QStringLiteral("click"), QStringLiteral("1")}));
        QTRY_COMPARE(delegate->currentFilePath(), std::optional<QString>(shown));
        QVERIFY(QFile::remove(gone));
        QVERIFY(xdotool({QStringLiteral("key"), QStringLiteral("Down")}));
        QTRY_COMPARE(failures.size(), 1);
        QVERIFY2(failures.first().contains(QStringLiteral("gone.msd")), qPrintable(failures.first()));
        QTRY_COMPARE(view->selectedFilePath(), std::optional<QString>(shown));
        QCOMPARE(delegate->currentFilePath(), std::optional<QString>(shown));
        QVERIFY(tree()->selectionModel()->isSelected(row(docs.id, shown)));

        QVERIFY(xdotool({QStringLiteral("key"), QStringLiteral("Down")}));
        QTRY_COMPARE(delegate->currentFilePath(), std::optional<QString>(after));
        QCOMPARE(view->selectedFilePath(), std::optional<QString>(after));
        QTRY_COMPARE(tree()->currentIndex(), row(inner.id, after));
        // Up from there goes back past the missing row's place as the list stands.
        QVERIFY(xdotool({QStringLiteral("key"), QStringLiteral("Up")}));
        QTRY_COMPARE(failures.size(), 2);
        QTRY_COMPARE(view->selectedFilePath(), std::optional<QString>(after));
        QVERIFY(xdotool({QStringLiteral("key"), QStringLiteral("Up")}));
        QTRY_COMPARE(delegate->currentFilePath(), std::optional<QString>(shown));
    }

    // A folder and a file dragged from another program onto the list below its rows are
    // imported by the window's drop handling, as on any other part of the window.
    void filesDroppedBelowTheRowsAreImported()
    {
        const QString listed = make(QStringLiteral("drop/listed.msd"));
        const QString project = QFileInfo(make(QStringLiteral("drop/Project/inside.msd"))).absolutePath();
        const QString loose = make(QStringLiteral("drop/loose.msd"));
        setTree({folder(QString(), {file(listed)})});
        QVERIFY(showList());
        MainWindowAdapters adapters(delegate);
        WindowDropHandler drops(adapters.services().window, host, this);
        view->setEmptyAreaDropHandler([&drops](const QMimeData *data) { return drops.handleDrop(data); });
        QSignalSpy imported(&drops, &WindowDropHandler::dropImported);

        QProcess source;
        source.start(QStringLiteral(ORVINTA_DRAGSOURCE), {QStringLiteral("20"), QStringLiteral("100"), project, loose});
        QVERIFY(source.waitForStarted());
        QByteArray said;
        QTRY_VERIFY2_WITH_TIMEOUT((said += source.readAllStandardOutput()).contains("ready"),
                                  (said + source.readAllStandardError() + source.errorString().toUtf8()).constData(), 30000);
        QVERIFY(drag(QPoint(100, 140), QPoint(140, 160), emptyArea()));
        QByteArray action;
        QTRY_VERIFY_WITH_TIMEOUT((action += source.readAllStandardOutput()).contains('\n'), 30000);
        QVERIFY2(action.trimmed() == "copy", action.constData());
        QTRY_COMPARE(imported.count(), 1);
        const QStringList placed = imported.first().first().toStringList();
        QCOMPARE(placed.first(), loose);
        QVERIFY(placed.contains(dir.filePath(QStringLiteral("drop/Project/inside.msd"))));
        QCOMPARE(delegate->virtualFolderManager()->rootFiles(), (QStringList{listed, loose}));
        QVERIFY(view->model()->indexForFolder(delegate->virtualFolders().last().id).isValid());
        QCOMPARE(delegate->virtualFolders().last().name, QStringLiteral("Project"));
        QTRY_COMPARE(delegate->currentFilePath(), std::optional<QString>(loose));
    }
};

QTEST_MAIN(FileListDesktopTest)
#include "tst_filelistdesktop.moc"
