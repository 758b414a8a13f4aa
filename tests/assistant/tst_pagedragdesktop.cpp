// A drag out of the assistant page, on a real X server with the pointer moved by the X server
// (xdotool): the page's own draggable element names a folder of the machine in its drag, the
// user drags it onto the file list, and nothing is imported, listed or opened.

#include "assistant/AssistantFixture.h"

#include "DesktopPointer.h"
#include "app/FileListServices.h"
#include "app/MainWindowAdapters.h"
#include "mainwindow/MainWindowServices.h"
#include "mainwindow/WindowDropHandler.h"
#include "sidebar/FileListView.h"
#include "sidebar/FileTreeView.h"
#include "sidebar/VirtualFolderManager.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QSignalSpy>

using DesktopPointer::at;
using DesktopPointer::settle;
using DesktopPointer::OpeningServices;

namespace {

// Counts the drag events that reach a widget.
class DragEvents : public QObject
{
public:
    int seen = 0;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::DragEnter || event->type() == QEvent::DragMove || event->type() == QEvent::Drop) {
            ++seen;
            }
        return QObject::eventFilter(watched, event);
    }
};

} // namespace

class TestPageDragDesktop : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        QCOMPARE(QGuiApplication::platformName(), QStringLiteral("xcb"));
        QVERIFY2(QProcess::execute(QStringLiteral("xdotool"), {QStringLiteral("version")}) == 0, "xdotool is needed");
    }

    void aDragOutOfThePageBringsNoFiles()
    {
        QTemporaryDir dir;
        const QString secret = dir.filePath(QStringLiteral("secret"));
        QVERIFY(QDir().mkpath(secret));
        QVERIFY(Assistant::writeFile(secret + QStringLiteral("/inside.msd"), "sequenceDiagram\n    A->>B: hi\n"));

        Assistant::Fixture f;
        QVERIFY(f.open());
        f.view->move(0, 0);
        dragOntoTheList(f, secret);
        f.close();
    }

private:
    // Everything of the list goes before the fixture's pages and delegate.
    void dragOntoTheList(Assistant::Fixture &f, const QString &secret)
    {
        // A list with a row, as the user has it; the drag ends below the row.
        const QString listed = QFileInfo(secret).absolutePath() + QStringLiteral("/listed.msd");
        QVERIFY(Assistant::writeFile(listed, "sequenceDiagram\n    A->>B: listed\n"));
        f.pages.delegate->virtualFolderManager()->virtualFolders = {
            VirtualFolder{QUuid::createUuid(), QString(), {FileTreeItem::file(listed)}, true}};
        f.pages.delegate->virtualFolderManager()->saveVirtualFolders();
        f.pages.delegate->publishVirtualFolders();
        auto *host = new OpeningServices(f.pages.delegate, f.pages.delegate);
        FileListView list(host);
        list.setGeometry(700, 100, 320, 520);
        list.show();
        QVERIFY(QTest::qWaitForWindowExposed(&list, 30000));
        QTRY_VERIFY(list.treeView()->viewport()->height() > 300);
        QVERIFY(QTest::qWaitForWindowExposed(f.view, 30000));
        MainWindowAdapters adapters(f.pages.delegate);
        WindowDropHandler drops(adapters.services().window, host, this);
        list.setEmptyAreaDropHandler([&drops](const QMimeData *data) { return drops.handleDrop(data); });
        QSignalSpy imported(&drops, &WindowDropHandler::dropImported);
        DragEvents reached;
        list.treeView()->viewport()->installEventFilter(&reached);

        const QList<VirtualFolder> before = f.pages.delegate->virtualFolders();

        // The page's element, dragged: its drag names the folder, as the page chose.
        PageTest::evaluate(f.view, QStringLiteral(
            "var handle = document.createElement('div'); handle.id = 'handle'; handle.draggable = true;"
            " handle.textContent = 'drag me'; handle.style.cssText = 'position:fixed;left:20px;top:20px;width:160px;"
            "height:80px;background:#cde;z-index:99999';"
            " handle.addEventListener('dragstart', function (event) { window.dragStarted = true;"
            " event.dataTransfer.setData('text/uri-list', %1); event.dataTransfer.effectAllowed = 'copy'; });"
            " handle.addEventListener('dragend', function (event) { window.dragEnded = event.dataTransfer.dropEffect; });"
            " document.body.appendChild(handle); true")
                                       .arg(jsonLiteral(QUrl::fromLocalFile(secret).toString())));
        QVERIFY(Assistant::waitUntil(f.view, QStringLiteral("document.elementFromPoint(60, 50) === document.getElementById('handle')")));
        const QPoint from = f.view->mapToGlobal(QPoint(60, 50));
        const QPoint to = list.treeView()->viewport()->mapToGlobal(
            QPoint(list.treeView()->viewport()->width() / 2, list.treeView()->viewport()->height() - 20));

        // The drag runs beside the event loop, which it holds while it lasts.
        QProcess hand;
        hand.start(QStringLiteral("xdotool"), at(from) + settle() + QStringList{QStringLiteral("mousedown"), QStringLiteral("1")}
                                                  + at(from + QPoint(20, 10)) + settle() + at(from + QPoint(60, 20)) + settle()
                                                  + at(to - QPoint(0, 3)) + settle() + at(to) + settle()
                                                  + QStringList{QStringLiteral("mouseup"), QStringLiteral("1")});
        QVERIFY(hand.waitForStarted());
        QDeadlineTimer deadline(60000);
        while (hand.state() != QProcess::NotRunning && !deadline.hasExpired())
            QTest::qWait(20);
        QCOMPARE(hand.exitCode(), 0);

        // The drag was the page's and reached the list, which took nothing from it.
        QVERIFY(PageTest::value(f.view, QStringLiteral("window.dragStarted === true")).toBool());
        QVERIFY(Assistant::waitUntil(f.view, QStringLiteral("typeof window.dragEnded === 'string'")));
        QCOMPARE(PageTest::value(f.view, QStringLiteral("window.dragEnded")).toString(), QStringLiteral("none"));
        QVERIFY(reached.seen > 0);
        QTest::qWait(300);
        QCOMPARE(imported.count(), 0);
        QCOMPARE(f.pages.delegate->virtualFolders().size(), before.size());
        QCOMPARE(f.pages.delegate->virtualFolderManager()->rootFiles(), QStringList{listed});
        QVERIFY(!f.pages.delegate->currentFilePath());
    }
};

ORVINTA_WEBENGINE_TEST_MAIN(TestPageDragDesktop)
#include "tst_pagedragdesktop.moc"
