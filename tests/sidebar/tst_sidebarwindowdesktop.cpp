// The sidebar of the real main window, with its editor page, driven by the X server's pointer: a
// press on a row opens its file, and the title the editor page then reports (or takes away)
// moves no row, so the row under the pointer is the row a drag or a click acts on; folders
// dragged from another program onto each part of the window.

#include "AppWindowSuite.h"
#include "DesktopPointer.h"

#include "mainwindow/ContentView.h"
#include "settings/AppLayoutManager.h"
#include "sidebar/FileListModel.h"
#include "sidebar/FileListRowDelegate.h"
#include "sidebar/FileListView.h"
#include "sidebar/FileTreeView.h"
#include "sidebar/VirtualFolderManager.h"

#include <QDeadlineTimer>
#include <QLineEdit>
#include <QProcess>
#include <QProcessEnvironment>
#include <QScopeGuard>

using DesktopPointer::at;
using DesktopPointer::settle;

namespace {

bool xdotool(const QStringList &args)
{
    return QProcess::execute(QStringLiteral("xdotool"), args) == 0;
}

VirtualFolder folder(const QString &name, QList<FileTreeItem> children = {})
{
    return VirtualFolder{QUuid::createUuid(), name, std::move(children), true};
}

} // namespace

class TestSidebarWindowDesktop : public AppWindowSuite
{
    Q_OBJECT

    FileListView *list() const { return m_window->fileList(); }
    FileTreeView *tree() const { return list()->treeView(); }

    void setTree(const QList<VirtualFolder> &tree)
    {
        m_delegate->virtualFolderManager()->virtualFolders = tree;
        m_delegate->virtualFolderManager()->saveVirtualFolders();
        m_delegate->publishVirtualFolders();
    }

    QString diagram(const QString &name, const QString &title)
    {
        const QString titleLine = title.isEmpty() ? QString() : QStringLiteral("    title ") + title + QLatin1Char('\n');
        return file(name, (QStringLiteral("sequenceDiagram\n") + titleLine + QStringLiteral("    A->>B: ") + name
                           + QLatin1Char('\n'))
                              .toUtf8());
    }

    // Opens the file the way the application does and waits until the editor page has said
    // which title it has.
    bool openWithTitle(const QString &path, const std::optional<QString> &title)
    {
        m_delegate->openDocumentAtPath(path);
        return QTest::qWaitFor([&]() { return list()->currentTitle() == title && list()->selectedFilePath() == path; },
                               30000);
    }

    QPoint centreOf(const QModelIndex &index) const
    {
        return tree()->viewport()->mapToGlobal(tree()->visualRect(index).center());
    }
    QPoint closeButtonOf(const QModelIndex &index) const
    {
        const QRect row(0, tree()->visualRect(index).top(), tree()->viewport()->width(), tree()->visualRect(index).height());
        return tree()->viewport()->mapToGlobal(FileListRowDelegate::closeButtonRect(row).center());
    }
    QModelIndex rootRow(const QString &path) const { return list()->model()->indexForPath(path, QUuid()); }
    QModelIndex folderRow(const QUuid &id) const { return list()->model()->indexForFolder(id); }

    // The X server's pointer: the steps in order, the event loop running meanwhile.
    bool pointer(const QStringList &steps)
    {
        QProcess hand;
        hand.start(QStringLiteral("xdotool"), steps);
        if (!hand.waitForStarted())
            return false;
        QDeadlineTimer deadline(60000);
        while (hand.state() != QProcess::NotRunning && !deadline.hasExpired())
            QTest::qWait(20);
        QTest::qWait(50);
        return hand.state() == QProcess::NotRunning && hand.exitCode() == 0;
    }

    QStringList namesIn(const QUuid &id) const
    {
        for (const VirtualFolder &top : m_delegate->virtualFolders())
            if (top.id == id) {
                QStringList names;
                for (const FileTreeItem &child : top.children)
                    names << QFileInfo(child.path()).fileName();
                return names;
            }
        return {};
    }

    // A folder dragged from another program (a file manager offering `actions`, the first one
    // proposed) and let go at `to`; answers what that program was told was done with it.
    QByteArray dropFromOutside(const QString &path, const QString &actions, QPoint to)
    {
        QProcess source;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("ORVINTA_DRAG_ACTIONS"), actions);
        source.setProcessEnvironment(environment);
        source.start(QStringLiteral(ORVINTA_DRAGSOURCE), {QStringLiteral("1110"), QStringLiteral("800"), path});
        if (!source.waitForStarted())
            return "not started";
        QByteArray said;
        if (!QTest::qWaitFor([&]() { return (said += source.readAllStandardOutput()).contains("ready"); }, 30000))
            return "not ready";
        const QPoint from(1190, 840);
        if (!pointer(at(from) + settle() + QStringList{QStringLiteral("mousedown"), QStringLiteral("1")} + at(from - QPoint(20, 10))
                     + settle() + at(to + QPoint(10, 10)) + settle() + at(to - QPoint(0, 3)) + settle() + at(to) + settle()
                     + QStringList{QStringLiteral("mouseup"), QStringLiteral("1")}))
            return "no pointer";
        QByteArray action;
        QTest::qWaitFor([&]() { return (action += source.readAllStandardOutput()).contains('\n'); }, 30000);
        source.kill();
        source.waitForFinished(10000);
        return action.trimmed();
    }

    bool listsFolder(const QString &name) const
    {
        for (const VirtualFolder &top : m_delegate->virtualFolders())
            if (top.name == name)
                return true;
        return false;
    }

private slots:
    void initTestCase()
    {
        QCOMPARE(QGuiApplication::platformName(), QStringLiteral("xcb"));
        QVERIFY2(xdotool({QStringLiteral("version")}), "xdotool is needed");
        QVERIFY(openWindow(QSize(1100, 700)));
        AppLayoutManager::shared().setSelectedLayout(AppLayout::leftAndMain);
        QTRY_VERIFY(!m_window->isAnimating());
        m_window->move(0, 0);
        m_window->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(m_window));
        QTRY_VERIFY(list()->isVisible() && list()->height() > 300);
    }
    void cleanupTestCase() { closeWindow(); }

    // A file row dragged onto a folder, its file bringing a title as the press opened it, goes
    // into the folder it was let go on.
    void aDraggedRowGoesWhereItIsLetGo()
    {
        const QString plain = diagram(QStringLiteral("drag/n1.msd"), QString());
        const QString titled = diagram(QStringLiteral("drag/alt.msd"), QStringLiteral("Alternative"));
        VirtualFolder archive = folder(QStringLiteral("Archive"));
        VirtualFolder designs = folder(QStringLiteral("Designs"));
        setTree({archive, designs, folder(QString(), {FileTreeItem::file(plain), FileTreeItem::file(titled)})});
        QVERIFY(openWithTitle(plain, std::nullopt));

        const QPoint from = centreOf(rootRow(titled));
        const QPoint to = centreOf(folderRow(designs.id));
        QVERIFY(pointer(at(from) + settle() + QStringList{QStringLiteral("mousedown"), QStringLiteral("1")} + settle()
                        + at(from - QPoint(0, 12)) + settle() + at(to + QPoint(0, 3)) + settle() + at(to) + settle()
                        + settle() + QStringList{QStringLiteral("mouseup"), QStringLiteral("1")}));
        // The press opened the file, and its title came while the row was dragged.
        QTRY_COMPARE(m_delegate->currentFilePath(), std::optional<QString>(titled));
        QTRY_COMPARE(list()->currentTitle(), std::optional<QString>(QStringLiteral("Alternative")));
        QTRY_COMPARE(namesIn(designs.id), QStringList{QStringLiteral("alt.msd")});
        QCOMPARE(namesIn(archive.id), QStringList());
    }

    // The close button of the row just clicked closes that row, although the title of the
    // file left went away with the click.
    void theCloseButtonClickedClosesItsRow()
    {
        const QString titled = diagram(QStringLiteral("close/titled.msd"), QStringLiteral("Overview"));
        const QString t1 = diagram(QStringLiteral("close/t1.msd"), QString());
        const QString n1 = diagram(QStringLiteral("close/n1.msd"), QString());
        setTree({folder(QString(), {FileTreeItem::file(titled), FileTreeItem::file(t1), FileTreeItem::file(n1)})});
        QVERIFY(openWithTitle(titled, QStringLiteral("Overview")));

        // Where the user sees the row and its close button.
        const QPoint row = centreOf(rootRow(t1));
        const QPoint close = closeButtonOf(rootRow(t1));
        QVERIFY(pointer(at(row) + settle() + QStringList{QStringLiteral("click"), QStringLiteral("1")}));
        QVERIFY(QTest::qWaitFor([&]() { return m_delegate->currentFilePath() == t1 && !list()->currentTitle(); }, 30000));
        QVERIFY(pointer(at(close) + settle() + QStringList{QStringLiteral("click"), QStringLiteral("1")}));
        QTRY_VERIFY(!m_delegate->virtualFolderManager()->rootFiles().contains(t1));
        QCOMPARE(m_delegate->virtualFolderManager()->rootFiles(), (QStringList{titled, n1}));
        QTest::qWait(200);
        QCOMPARE(m_delegate->currentFilePath(), std::optional<QString>(t1));
    }

    // A folder dragged from another program onto the editor, the diagram, the file list's search
    // field or below its rows is brought into the list, whichever action the program proposes;
    // the files stay where they are, so the program is told of a copy or a link, never of a move
    // (it would take the folder as moved away). A drag that offers only a move is refused.
    void aFolderDroppedFromAnotherProgramIsBroughtIn_data()
    {
        QTest::addColumn<QString>("target");
        QTest::addColumn<QString>("actions");
        QTest::addColumn<QByteArray>("told");
        for (const char *target : {"editor", "diagram", "search field", "below the rows"}) {
            QTest::addRow("%s, copy", target) << target << "copy,move,link" << QByteArray("copy");
            QTest::addRow("%s, move proposed", target) << target << "move,copy,link" << QByteArray("copy");
            QTest::addRow("%s, link", target) << target << "link" << QByteArray("link");
        }
        QTest::addRow("editor, move only") << "editor" << "move" << QByteArray("ignore");
        QTest::addRow("below the rows, move only") << "below the rows" << "move" << QByteArray("ignore");
    }
    void aFolderDroppedFromAnotherProgramIsBroughtIn()
    {
        QFETCH(QString, target);
        QFETCH(QString, actions);
        QFETCH(QByteArray, told);
        AppLayoutManager::shared().setSelectedLayout(AppLayout::codeEditorLeftMainAndFileListRight);
        const auto restore = qScopeGuard([this]() {
            list()->searchField()->clear();
            AppLayoutManager::shared().setSelectedLayout(AppLayout::leftAndMain);
            QTest::qWaitFor([this]() { return !m_window->isAnimating(); }, 30000);
        });
        QTRY_VERIFY(!m_window->isAnimating());
        const QString listed = diagram(QStringLiteral("dropped/listed.msd"), QString());
        setTree({folder(QString(), {FileTreeItem::file(listed)})});
        QTRY_VERIFY(editor()->isVisible() && AppWindowSuite::diagram()->isVisible() && list()->isVisible());
        const QString name = QStringLiteral("Project %1").arg(QTest::currentDataTag()).replace(QLatin1Char(','), QString());
        const QString inside = diagram(QStringLiteral("dropped/") + name + QStringLiteral("/inside.msd"), QString());

        QWidget *onto = target == QLatin1String("editor")    ? static_cast<QWidget *>(editor())
                        : target == QLatin1String("diagram") ? static_cast<QWidget *>(AppWindowSuite::diagram())
                        : target == QLatin1String("search field") ? static_cast<QWidget *>(list()->searchField())
                                                                  : tree()->viewport();
        const QPoint to = target == QLatin1String("below the rows")
            ? onto->mapToGlobal(QPoint(onto->width() / 2, onto->height() - 20))
            : onto->mapToGlobal(onto->rect().center());
        QCOMPARE(dropFromOutside(QFileInfo(inside).absolutePath(), actions, to), told);
        if (told == "ignore") {
            QTest::qWait(500);
            QVERIFY(!listsFolder(name));
            QVERIFY(m_delegate->currentFilePath() != inside);
            return;
        }
        QTRY_VERIFY(listsFolder(name));
        QTRY_COMPARE(m_delegate->currentFilePath(), std::optional<QString>(inside));
        // Nothing of the drop went into the search field.
        QCOMPARE(list()->searchField()->text(), QString());
    }
};

ORVINTA_WEBENGINE_TEST_MAIN(TestSidebarWindowDesktop)
#include "tst_sidebarwindowdesktop.moc"
