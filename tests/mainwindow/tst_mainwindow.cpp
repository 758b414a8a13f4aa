// The main window with its real pages and file list: the six layouts, preview mode, the pane
// shortcuts, the resize handles with their limits and stored sizes, the window's notifications,
// its notices, dictation into an assistant page, and files and folders dropped on it.

#include "documents/FilePathResolver.h"
#include "accounts/AuthManager.h"
#include "accounts/DeepLinkManager.h"
#include "assistant/SpeechManager.h"
#include "AppWindowSuite.h"
#include "TestFiles.h"

#include "settings/AppLayoutManager.h"
#include "app/FileMenuActionsManager.h"
#include "app/MainWindowAdapters.h"
#include "mainwindow/ContentView.h"
#include "mainwindow/ResizeHandleView.h"
#include "mainwindow/SidebarToolbar.h"
#include "mainwindow/SplitColumn.h"
#include "mainwindow/ToastView.h"
#include "mainwindow/ToolbarButton.h"
#include "platform/NotificationCenter.h"
#include "platform/Preferences.h"
#include "settings/SettingsView.h"
#include "sidebar/FileListView.h"
#include "sidebar/FileTreeView.h"
#include "sidebar/VirtualFolderManager.h"

#include <QApplication>
#include <QDialog>
#include <QLabel>
#include <QPointer>
#include <QMessageBox>
#include <QScopeGuard>
#include <QAction>
#include <QDir>
#include <QElapsedTimer>
#include <QMenu>
#include <QMenuBar>
#include <QFile>
#include <QMimeData>
#include <QProcess>
#include <functional>
#include <sys/stat.h>
#include <QStackedWidget>
#include <QToolBar>
#include <QStyledItemDelegate>
#include <QWindow>

using PageTest::evaluate;
using PageTest::value;
using PageTest::waitFor;

Q_DECLARE_METATYPE(AppLayout)

class TestMainWindow : public AppWindowSuite
{
    Q_OBJECT

    int m_editorLoads = 0;
    int m_diagramLoads = 0;


    QString file(const QString &relative, const QByteArray &bytes = "sequenceDiagram\n    A->>B: hi\n")
    {
        return AppWindowSuite::file(relative, bytes);
    }

    void choose(AppLayout layout)
    {
        AppLayoutManager::shared().setSelectedLayout(layout);
        settle();
    }

    void settle()
    {
        QTRY_VERIFY(!m_window->isAnimating());
        QCoreApplication::processEvents();
    }

    // Drags a handle by `delta` pixels with the mouse, in steps as a hand does.
    static void drag(ResizeHandleView *handle, QPoint delta)
    {
        const QPoint start = handle->rect().center();
        const QPoint global = handle->mapToGlobal(start);
        auto send = [handle, start, global](QEvent::Type type, QPoint offset, Qt::MouseButton button, Qt::MouseButtons held) {
            QMouseEvent event(type, start + offset, global + offset, button, held, {});
            QCoreApplication::sendEvent(handle, &event);
        };
        send(QEvent::MouseButtonPress, {}, Qt::LeftButton, Qt::LeftButton);
        for (int step = 1; step <= 4; ++step)
            send(QEvent::MouseMove, delta * step / 4, Qt::NoButton, Qt::LeftButton);
        send(QEvent::MouseButtonRelease, delta, Qt::LeftButton, Qt::NoButton);
    }

private slots:
    void initTestCase()
    {
        ContentView::animationDurationMs = 0;
        QVERIFY(openWindow(QSize(1400, 800)));
        QVERIFY(QTest::qWaitForWindowExposed(m_window, 30000));
        connect(editor(), &QWebEngineView::loadStarted, this, [this]() { ++m_editorLoads; });
        connect(diagram(), &QWebEngineView::loadStarted, this, [this]() { ++m_diagramLoads; });
    }
    void cleanupTestCase() { closeWindow(); }

    void layouts_data()
    {
        QTest::addColumn<AppLayout>("layout");
        QTest::addColumn<bool>("left");
        QTest::addColumn<QString>("leftShows"); // holder object name, or "split"
        QTest::addColumn<bool>("switcher");
        QTest::addColumn<bool>("fileListButton");
        QTest::addColumn<int>("rightWidth");
        QTest::addColumn<bool>("wordWrapEnabled");
        QTest::newRow("main only") << AppLayout::mainOnly << false << "" << true << true << 0 << false;
        QTest::newRow("left and main") << AppLayout::leftAndMain << true << "fileListHolder" << true << true << 0 << false;
        QTest::newRow("left, main, right") << AppLayout::leftMainRight << true << "fileListHolder" << true << true << 0 << false;
        QTest::newRow("main and right") << AppLayout::mainAndRight << false << "" << true << true << 0 << false;
        QTest::newRow("split") << AppLayout::leftSplitVertical << true << "splitColumn" << false << true << 0 << true;
        QTest::newRow("editor left, list right") << AppLayout::codeEditorLeftMainAndFileListRight << true
                                                 << "editorHolder" << true << false << 604 << true;
    }
    // Each layout from each of the others: what shows, how wide, and no page reloads.
    void layouts()
    {
        QFETCH(AppLayout, layout);
        QFETCH(bool, left);
        QFETCH(QString, leftShows);
        QFETCH(bool, switcher);
        QFETCH(bool, fileListButton);
        QFETCH(int, rightWidth);
        QFETCH(bool, wordWrapEnabled);
        const int loads = m_editorLoads + m_diagramLoads;
        for (AppLayout from : AppLayouts::allCases()) {
            choose(from);
            choose(layout);
            QCOMPARE(m_window->leftColumn()->isVisible(), left);
            if (left) {
                QCOMPARE(m_window->leftColumnContent()->objectName(), leftShows);
                QCOMPARE(m_window->switcherBar()->isVisible(), switcher);
                if (switcher)
                    QCOMPARE(m_window->sidebarToolbar()->fileListButton()->isVisibleTo(m_window->sidebarToolbar()),
                             fileListButton);
                QVERIFY(m_window->leftColumn()->width() >= ContentView::minimumLeftColumnWidth);
            }
            QCOMPARE(m_window->rightPane()->isVisible() ? m_window->rightPane()->width() : 0, rightWidth);
            // Word wrap is there while the left column shows the editor; layouts that leave the
            // mode alone keep the previous one's.
            if (layout == AppLayout::mainOnly || layout == AppLayout::mainAndRight)
                QCOMPARE(m_window->wordWrapAction()->isEnabled(), m_window->leftSidebarMode() == LeftSidebarMode::codeEditor);
            else
                QCOMPARE(m_window->wordWrapAction()->isEnabled(), wordWrapEnabled);
            // The file list is where the layout puts it, shown.
            if (layout == AppLayout::codeEditorLeftMainAndFileListRight)
                QVERIFY(m_window->rightPane()->isAncestorOf(m_window->fileList()));
            else
                QVERIFY(m_window->leftColumn()->isAncestorOf(m_window->fileList()));
        }
        QCOMPARE(m_editorLoads + m_diagramLoads, loads);
        // The pages still answer after being moved.
        QCOMPARE(value(editor(), QStringLiteral("!!window.codeEditor")).toBool(), true);
    }

    // With the pane animation on, a switch moves the panes over a short time and ends where the
    // layout says, without reloading a page.
    void animatedSwitchSettles()
    {
        choose(AppLayout::mainOnly);
        const int loads = m_editorLoads + m_diagramLoads;
        ContentView::animationDurationMs = 150;
        QSignalSpy settled(m_window, &ContentView::arrangementSettled);
        AppLayoutManager::shared().setSelectedLayout(AppLayout::codeEditorLeftMainAndFileListRight);
        QVERIFY(m_window->isAnimating());
        QVERIFY2(settled.wait(30000), "the panes settling");
        QVERIFY(!m_window->isAnimating());
        QVERIFY(m_window->leftColumn()->isVisible());
        QCOMPARE(m_window->rightPane()->width(), int(m_window->rightSidebarWidth()) + 4);
        AppLayoutManager::shared().setSelectedLayout(AppLayout::mainOnly);
        QVERIFY2(settled.wait(30000), "the panes settling");
        QVERIFY(!m_window->leftColumn()->isVisible());
        QVERIFY(!m_window->rightPane()->isVisible());
        ContentView::animationDurationMs = 0;
        QCOMPARE(m_editorLoads + m_diagramLoads, loads);
    }

    void handleHover()
    {
        choose(AppLayout::leftSplitVertical);
        ResizeHandleView *handle = m_window->splitColumn()->divider();
        QEnterEvent enter(QPointF(1, 1), QPointF(1, 1), handle->mapToGlobal(QPointF(1, 1)));
        QCoreApplication::sendEvent(handle, &enter);
        QVERIFY(handle->isHovering());
        QEvent leave(QEvent::Leave);
        QCoreApplication::sendEvent(handle, &leave);
        QVERIFY(!handle->isHovering());
        QCOMPARE(handle->cursor().shape(), Qt::SizeVerCursor);
    }

    void splitColumnFitsItsHeight()
    {
        choose(AppLayout::leftSplitVertical);
        SplitColumn *split = m_window->splitColumn();
        split->setFraction(0.5);
        const int h = split->height();
        QCOMPARE(split->topView(), m_window->fileList());
        QCOMPARE(split->topView()->height() + split->divider()->height() + split->bottomView()->height(), h);
        QVERIFY(qAbs(split->topView()->height() - split->bottomView()->height()) <= 1);
        QCOMPARE(split->bottomView()->geometry().bottom(), h - 1);
    }

    void modeSwitcher()
    {
        choose(AppLayout::leftMainRight);
        SidebarToolbar *bar = m_window->sidebarToolbar();
        QVERIFY(bar->fileListButton()->isActive());
        QVERIFY(!bar->codeEditorButton()->isActive());
        // A click anywhere in the button, even its corner, presses it.
        QTest::mouseClick(bar->codeEditorButton(), Qt::LeftButton, {}, QPoint(2, 2));
        QCOMPARE(m_window->leftSidebarMode(), LeftSidebarMode::codeEditor);
        QCOMPARE(m_window->leftColumnContent()->objectName(), QStringLiteral("editorHolder"));
        QVERIFY(bar->codeEditorButton()->isActive());
        QVERIFY(!bar->fileListButton()->isActive());
        QVERIFY(m_window->wordWrapAction()->isEnabled());
        QTest::mouseClick(bar->fileListButton(), Qt::LeftButton);
        QCOMPARE(m_window->leftColumnContent()->objectName(), QStringLiteral("fileListHolder"));
        // In the split layout neither button is active.
        choose(AppLayout::leftSplitVertical);
        QVERIFY(!bar->fileListButton()->isActive() && !bar->codeEditorButton()->isActive());
        // Main only after the editor-left layout keeps the editor mode for the next showing.
        choose(AppLayout::codeEditorLeftMainAndFileListRight);
        choose(AppLayout::mainOnly);
        QCOMPARE(m_window->leftSidebarMode(), LeftSidebarMode::codeEditor);
        QTest::keyClick(m_window, Qt::Key_B, Qt::ControlModifier);
        settle();
        QVERIFY(m_window->leftColumn()->isVisible());
        QCOMPARE(m_window->leftColumnContent()->objectName(), QStringLiteral("editorHolder"));
    }

    void wordWrapReachesTheEditor()
    {
        choose(AppLayout::codeEditorLeftMainAndFileListRight);
        evaluate(editor(), QStringLiteral("window.__wraps = []; const f = window.setEditorWordWrap;"
                                          " window.setEditorWordWrap = (v) => { window.__wraps.push(v); return f && f(v); }; true"));
        const bool before = m_window->wordWrapEnabled();
        m_window->wordWrapAction()->trigger();
        m_window->wordWrapAction()->trigger();
        QCOMPARE(m_window->wordWrapEnabled(), before);
        QTRY_COMPARE(value(editor(), QStringLiteral("window.__wraps.join(',')")).toString(),
                     before ? QStringLiteral("off,on") : QStringLiteral("on,off"));
    }

    // The application's keys work from every window of the application: Ctrl+Q quits while
    // the settings window has the focus.
    void applicationKeysWorkFromTheSettingsWindow()
    {
        QAction *quit = nullptr;
        for (QAction *item : m_window->menuBar()->actions().first()->menu()->actions())
            if (item->text() == QLatin1String("Quit"))
                quit = item;
        QVERIFY(quit);
        // Counted here instead of quitting the test.
        QVERIFY(QObject::disconnect(quit, &QAction::triggered, qApp, nullptr));
        // However this test ends, Quit quits again afterwards and counts into nothing gone.
        const auto restoreQuit = qScopeGuard(
            [quit]() { connect(quit, &QAction::triggered, qApp, &QCoreApplication::quit, Qt::QueuedConnection); });
        int quits = 0;
        auto counting = std::make_unique<QObject>();
        connect(quit, &QAction::triggered, counting.get(), [&quits]() { ++quits; });
        SettingsView settings;
        settings.show();
        settings.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&settings, 30000));
        QTest::keyClick(&settings, Qt::Key_Q, Qt::ControlModifier);
        counting.reset();
        settings.close();
        m_window->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(m_window, 30000));
        QCOMPARE(quits, 1);
    }

    void previewModeAndShortcuts()
    {
        choose(AppLayout::codeEditorLeftMainAndFileListRight);
        m_window->toggleRightSidebar(); // right pane off before preview
        settle();
        QVERIFY(!m_window->rightPane()->isVisible());
        m_window->previewAction()->trigger();
        settle();
        QVERIFY(m_window->isPreviewMode());
        QCOMPARE(m_window->previewAction()->text(), QStringLiteral("Exit Preview"));
        QVERIFY(!m_window->leftColumn()->isVisible());
        // A layout chosen during preview mode does not outlast it.
        choose(AppLayout::mainOnly);
        m_window->previewAction()->trigger();
        settle();
        QVERIFY(!m_window->isPreviewMode());
        QCOMPARE(m_window->sidebarVisibility(), ContentView::ColumnVisibility::doubleColumn);
        QVERIFY(!m_window->rightSidebarVisible());
        QCOMPARE(m_window->previewAction()->text(), QStringLiteral("Preview"));

        // Ctrl+B and Ctrl+L, also while a page has the focus.
        choose(AppLayout::codeEditorLeftMainAndFileListRight);
        editor()->setFocus();
        QTest::keyClick(m_window, Qt::Key_B, Qt::ControlModifier);
        settle();
        QVERIFY(!m_window->leftColumn()->isVisible());
        QTest::keyClick(m_window, Qt::Key_B, Qt::ControlModifier);
        settle();
        QVERIFY(m_window->leftColumn()->isVisible());
        QTest::keyClick(m_window, Qt::Key_L, Qt::ControlModifier);
        settle();
        QVERIFY(!m_window->rightPane()->isVisible());
        QTest::keyClick(m_window, Qt::Key_L, Qt::ControlModifier);
        settle();
        QCOMPARE(m_window->rightPane()->width(), int(m_window->rightSidebarWidth()) + 4);
        // Elsewhere Ctrl+L flips the flag and shows nothing.
        choose(AppLayout::leftMainRight);
        QTest::keyClick(m_window, Qt::Key_L, Qt::ControlModifier);
        settle();
        QVERIFY(!m_window->rightSidebarVisible());
        QVERIFY(!m_window->rightPane()->isVisible());
    }

    void rightHandleDrags()
    {
        choose(AppLayout::codeEditorLeftMainAndFileListRight);
        if (!m_window->rightSidebarVisible())
            m_window->toggleRightSidebar();
        settle();
        ResizeHandleView *handle = m_window->rightHandle();
        drag(handle, QPoint(200, 0)); // to 400 at most from 600
        QCOMPARE(m_window->rightSidebarWidth(), 400.0);
        drag(handle, QPoint(-50, 0));
        QCOMPARE(m_window->rightSidebarWidth(), 450.0);
        QCOMPARE(m_window->rightPane()->width(), 454);
        QCOMPARE(Preferences::standard().doubleValue(QStringLiteral("rightSidebarWidth")), 450.0);
        drag(handle, QPoint(400, 0));
        QCOMPARE(m_window->rightSidebarWidth(), 200.0);
        drag(handle, QPoint(-1000, 0));
        QCOMPARE(m_window->rightSidebarWidth(), 600.0);
        // A click without movement stores the size too.
        Preferences::standard().remove(QStringLiteral("rightSidebarWidth"));
        drag(handle, QPoint(0, 0));
        QCOMPARE(Preferences::standard().doubleValue(QStringLiteral("rightSidebarWidth")), 600.0);
        QVERIFY(!handle->isResizing());
        // The cursor belongs to the handle, so leaving it gives the arrow back.
        QCOMPARE(handle->cursor().shape(), Qt::SizeHorCursor);
        QVERIFY(!m_window->testAttribute(Qt::WA_SetCursor));
        // A hidden pane's handle takes no drags.
        m_window->toggleRightSidebar();
        settle();
        QVERIFY(!handle->isEnabled());
        m_window->toggleRightSidebar();
        settle();
    }

    void splitDividerDrags()
    {
        choose(AppLayout::leftSplitVertical);
        SplitColumn *split = m_window->splitColumn();
        split->setFraction(0.5);
        const int available = split->height() - 4;
        drag(split->divider(), QPoint(0, available / 10));
        QVERIFY2(qAbs(split->fraction() - 0.6) < 0.01, qPrintable(QString::number(split->fraction()) + " h=" + QString::number(split->height())));
        QVERIFY(qAbs(Preferences::standard().doubleValue(QStringLiteral("leftSidebarSplitHeight")) - 0.6) < 0.01);
        drag(split->divider(), QPoint(0, 5000));
        QCOMPARE(split->fraction(), 0.8);
        drag(split->divider(), QPoint(0, -5000));
        QCOMPARE(split->fraction(), 0.2);
    }

    void restoredSizesKeptWithinLimits_data()
    {
        QTest::addColumn<QVariant>("storedWidth");
        QTest::addColumn<QVariant>("storedFraction");
        QTest::addColumn<double>("width");
        QTest::addColumn<double>("fraction");
        QTest::newRow("too large") << QVariant(1000.0) << QVariant(0.95) << 600.0 << 0.8;
        QTest::newRow("too small") << QVariant(20.0) << QVariant(0.01) << 200.0 << 0.2;
        QTest::newRow("zero keeps defaults") << QVariant(0.0) << QVariant(0.0) << -1.0 << -1.0;
        QTest::newRow("within") << QVariant(333.0) << QVariant(0.4) << 333.0 << 0.4;
        QTest::newRow("not a number") << QVariant(QStringLiteral("wide")) << QVariant(QStringLiteral("x")) << -1.0 << -1.0;
    }
    void restoredSizesKeptWithinLimits()
    {
        QFETCH(QVariant, storedWidth);
        QFETCH(QVariant, storedFraction);
        QFETCH(double, width);
        QFETCH(double, fraction);
        const double widthBefore = m_window->rightSidebarWidth();
        const double fractionBefore = m_window->leftSidebarSplitHeight();
        Preferences::standard().setValue(QStringLiteral("rightSidebarWidth"), storedWidth);
        Preferences::standard().setValue(QStringLiteral("leftSidebarSplitHeight"), storedFraction);
        m_window->restorePaneSizes();
        QCOMPARE(m_window->rightSidebarWidth(), width < 0 ? widthBefore : width);
        QCOMPARE(m_window->leftSidebarSplitHeight(), fraction < 0 ? fractionBefore : fraction);
        // A narrow window gives the diagram its room first.
        choose(AppLayout::codeEditorLeftMainAndFileListRight);
        const QSize size = m_window->size();
        m_window->resize(800, 700);
        QTRY_VERIFY(m_window->diagramView()->width() >= ContentView::minimumDiagramWidth);
        m_window->resize(size);
        QCoreApplication::processEvents();
    }

    // Two known files of the same name: the title names the folder of the current one.
    void titleTellsSameNamedFilesApart()
    {
        QDir(m_dir.path()).mkpath(QStringLiteral("work"));
        QDir(m_dir.path()).mkpath(QStringLiteral("home"));
        const QString work = m_dir.filePath(QStringLiteral("work/same.msd"));
        const QString home = m_dir.filePath(QStringLiteral("home/same.msd"));
        for (const QString &path : {work, home}) {
            QFile f(path);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write("sequenceDiagram\n");
        }
        const QStringList recent = m_delegate->recentFiles();
        m_delegate->setRecentFiles({work});
        m_delegate->setCurrentFilePath(work);
        QCOMPARE(m_window->windowTitle(), QStringLiteral("same.msd[*]"));
        m_delegate->setRecentFiles({work, home});
        QCOMPARE(m_window->windowTitle(), QStringLiteral("same.msd — work[*]"));
        m_delegate->setCurrentFilePath(home);
        QCOMPARE(m_window->windowTitle(), QStringLiteral("same.msd — home[*]"));
        m_delegate->setCurrentFilePath(std::nullopt);
        m_delegate->setRecentFiles(recent);
    }

    // A name holding a line break or a tab is shown on one line, escaped as the log writes it.
    void titleShowsControlCharactersEscaped()
    {
        const QString path = m_dir.filePath(QStringLiteral("two\nlines\t.msd"));
        TestFiles::writeBytes(path, "sequenceDiagram\n");
        m_delegate->setCurrentFilePath(path);
        QCOMPARE(m_window->windowTitle(), QStringLiteral("two\\nlines\\t.msd[*]"));
        m_delegate->setCurrentFilePath(std::nullopt);
    }

    // Names that disguise themselves: bidirectional controls show as what they are in the
    // title, the file's row and a notice naming it, and a "[*]" of the name is shown as written
    // (Qt takes the title's "[*]" for the place of the modified mark).
    void disguisedNamesShowAsTheyAre_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("shown");
        QTest::newRow("right-to-left override") << QString::fromUtf16(u"safe\u202Edsm.sh") << QStringLiteral("safe\\u{202e}dsm.sh");
        QTest::newRow("isolates") << QString::fromUtf16(u"a\u2067b\u2069.msd") << QStringLiteral("a\\u{2067}b\\u{2069}.msd");
        QTest::newRow("modified placeholder") << QStringLiteral("report[*].msd") << QStringLiteral("report[*].msd");
        QTest::newRow("placeholder twice") << QStringLiteral("[*][*].msd") << QStringLiteral("[*][*].msd");
    }
    void disguisedNamesShowAsTheyAre()
    {
        QFETCH(QString, name);
        QFETCH(QString, shown);
        const QString path = m_dir.filePath(name);
        TestFiles::writeBytes(path, "sequenceDiagram\n");
        m_delegate->setCurrentFilePath(path);
        QVERIFY(m_window->windowHandle());
        // The title the window system is given.
        QCOMPARE(m_window->windowHandle()->title(), shown);
        m_delegate->markFileModified(path);
        QTRY_COMPARE(m_window->windowHandle()->title(), shown + QLatin1Char('*'));
        m_delegate->markFileUnmodified(path);

        FileTreeView *tree = m_window->fileList()->treeView();
        auto *rows = qobject_cast<QStyledItemDelegate *>(tree->itemDelegate());
        QVERIFY(rows);
        QCOMPARE(rows->displayText(name, QLocale()), shown);
        m_delegate->reportFailure(QStringLiteral("Could not open “") + name + QStringLiteral("”"));
        QVERIFY(m_window->toasts()->currentNotice());
        QCOMPARE(m_window->toasts()->currentNotice()->title,
                 QStringLiteral("Could not open “") + shown + QStringLiteral("”"));
        QVERIFY(!m_window->toasts()->currentNotice()->title.contains(QChar(0x202E)));
        QTest::mouseClick(m_window->toasts(), Qt::LeftButton);
        m_notices.clear();
        m_delegate->setCurrentFilePath(std::nullopt);
    }

    void notifications()
    {
        NotificationCenter &center = NotificationCenter::defaultCenter();
        choose(AppLayout::leftMainRight);
        // A layout title, with bad payloads that change nothing.
        center.post(QStringLiteral("AppLayoutDidChange"), QStringLiteral("main area only"));
        center.post(QStringLiteral("AppLayoutDidChange"), 42);
        center.post(QStringLiteral("AppLayoutDidChange"));
        settle();
        QVERIFY(m_window->leftColumn()->isVisible());
        AppLayoutManager::shared().setSelectedLayout(AppLayout::mainOnly); // posts the title
        settle();
        QVERIFY(!m_window->leftColumn()->isVisible());

        // ShowTextEditor: the editor, except in the split layout.
        choose(AppLayout::leftAndMain);
        center.post(QStringLiteral("ShowTextEditor"));
        QCOMPARE(m_window->leftSidebarMode(), LeftSidebarMode::codeEditor);
        choose(AppLayout::leftSplitVertical);
        center.post(QStringLiteral("ShowTextEditor"));
        QCOMPARE(m_window->leftSidebarMode(), LeftSidebarMode::splitVertical);

        // EnterPreviewMode twice, starting with the right pane hidden: it comes back shown.
        choose(AppLayout::leftAndMain);
        center.post(QStringLiteral("EnterPreviewMode"));
        QVERIFY(m_window->isPreviewMode());
        QVERIFY(!m_window->leftColumn()->isVisible());
        center.post(QStringLiteral("EnterPreviewMode"));
        QVERIFY(!m_window->isPreviewMode());
        QVERIFY(m_window->leftColumn()->isVisible());
        QVERIFY(m_window->rightSidebarVisible());

        center.post(QStringLiteral("ToggleLeftSidebar"));
        QCOMPARE(m_window->sidebarVisibility(), ContentView::ColumnVisibility::detailOnly);
        center.post(QStringLiteral("ToggleLeftSidebar"));
        QCOMPARE(m_window->sidebarVisibility(), ContentView::ColumnVisibility::doubleColumn);

        QSignalSpy signIn(m_window, &ContentView::signInSheetRequested);
        center.post(QStringLiteral("ShowSignInSheet"));
        QCOMPARE(signIn.count(), 1);
        QVERIFY(m_window->showSignInSheet());
        m_window->setShowSignInSheet(false);
        QSignalSpy settings(m_window, &ContentView::settingsRequested);
        center.post(QStringLiteral("ShowSettings"));
        QCOMPARE(settings.count(), 1);

        // SelectFile opens through the list; a path that is no string is ignored.
        const QString a = file(QStringLiteral("notify/a.msd"));
        center.post(QStringLiteral("SelectFile"), QVariant(QStringList{a}));
        QVERIFY(m_delegate->currentFilePath() != a);
        center.post(QStringLiteral("SelectFile"), a);
        QTRY_COMPARE(m_delegate->currentFilePath().value_or(QString()), a);
        QCOMPARE(m_window->fileList()->selectedFilePath().value_or(QString()), a);
        // Recent files changed: the selection follows the current file.
        m_window->fileList()->setSelectedFilePath(std::nullopt);
        center.post(QStringLiteral("com.orvinta.recentFilesDidChange"));
        QCOMPARE(m_window->fileList()->selectedFilePath().value_or(QString()), a);

        // SaveFileAs without a format does nothing; with "pdf" the export notice shows.
        center.post(QStringLiteral("SaveFileAs"), {}, {{QStringLiteral("filePath"), a}});
        center.post(QStringLiteral("SaveFileAs"), {}, {{QStringLiteral("format"), 7}});
        QVERIFY(!m_delegate->showExportLoadingToast());

        // Without an assistant page the three assistant reactions do nothing.
        center.post(QStringLiteral("RefreshChatAuthentication"));
        center.post(QStringLiteral("ClearChatAuthentication"), {}, {{QStringLiteral("script"), QStringLiteral("x")}});
        m_window->injectTranscript(QStringLiteral("hello"), true);
    }

    void notices_data()
    {
        QTest::addColumn<QString>("flag");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("subtitle");
        QTest::addColumn<int>("durationMs");
        QTest::addColumn<bool>("tapCloses");
        QTest::newRow("progress") << "showExportLoadingToast" << "Generating PDF..." << "" << 0 << false;
        QTest::newRow("exported") << "showExportSuccessToast" << "PDF Generated" << "Ready to save" << 2000 << true;
        QTest::newRow("failed") << "showExportErrorToast" << "Export Failed" << "Failed to generate PDF" << 3000 << true;
        QTest::newRow("saved") << "showSaveSuccessToast" << "Saved" << "" << 1500 << true;
    }
    void notices()
    {
        QFETCH(QString, flag);
        QFETCH(QString, title);
        QFETCH(QString, subtitle);
        QFETCH(int, durationMs);
        QFETCH(bool, tapCloses);
        ToastView *toasts = m_window->toasts();
        m_delegate->setProperty(flag.toLatin1(), true);
        emit m_delegate->toastsChanged();
        QVERIFY(toasts->isVisible());
        const auto shown = toasts->currentNotice();
        QVERIFY(shown);
        QCOMPARE(shown->title, title);
        QCOMPARE(shown->subtitle, subtitle);
        QCOMPARE(shown->durationMs, durationMs);
        // Centred in the window.
        QVERIFY(qAbs(toasts->geometry().center().x() - m_window->width() / 2) <= 2);
        QTest::mouseClick(toasts, Qt::LeftButton);
        if (tapCloses) {
            QVERIFY(!toasts->isVisible());
            QVERIFY(!m_delegate->property(flag.toLatin1()).toBool());
            // Raised again, it goes by itself after its time and lowers its flag.
            m_delegate->setProperty(flag.toLatin1(), true);
            emit m_delegate->toastsChanged();
            QVERIFY(toasts->isVisible());
            // Its time is a lower bound: a busy machine fires the timer later.
            QTRY_VERIFY_WITH_TIMEOUT(!toasts->isVisible(), durationMs + 30000);
            QVERIFY(!m_delegate->property(flag.toLatin1()).toBool());
        } else {
            // Only the export lowers the progress flag.
            QTest::qWait(300);
            QVERIFY(toasts->isVisible());
            m_delegate->setShowExportLoadingToast(false);
            QVERIFY(!toasts->isVisible());
        }
    }

    // A dialog over the window is a window of its own: where it stands, in the window's coordinates.
    QRect dialogArea(QWidget *dialog) const
    {
        const QRect frame = dialog->frameGeometry();
        return QRect(m_window->mapFromGlobal(frame.topLeft()), frame.size());
    }

    // The notice is read beside a dialog over the window, never drawn over the dialog's text and
    // buttons nor left under the dialog: it stays in the window, within it, off the dialog.
    void verifyNoticeBeside(QWidget *dialog)
    {
        ToastView *toasts = m_window->toasts();
        QVERIFY(toasts->isVisible());
        QCOMPARE(toasts->parentWidget(), static_cast<QWidget *>(m_window));
        QVERIFY(!dialog->isAncestorOf(toasts));
        QVERIFY2(m_window->rect().contains(toasts->geometry()), qPrintable(describe(toasts->geometry())));
        QTRY_VERIFY2(!dialogArea(dialog).intersects(toasts->geometry()),
                     qPrintable(describe(toasts->geometry()) + QStringLiteral(" over ") + describe(dialogArea(dialog))));
    }
    static QString describe(const QRect &rect)
    {
        return QStringLiteral("%1,%2 %3x%4").arg(rect.x()).arg(rect.y()).arg(rect.width()).arg(rect.height());
    }

    // A notice that comes while a small dialog is open stays in the window beside it, whole,
    // whatever its length; it follows the dialog when the dialog moves.
    void aNoticeStaysBesideASmallDialog_data()
    {
        QTest::addColumn<QString>("message");
        QTest::newRow("short") << QStringLiteral("Sync failed.");
        QTest::newRow("long") << QStringLiteral("“a very long file name of a diagram.msd” was saved but not uploaded: "
                                                "the server did not answer in time. It is sent with the next sync.");
    }
    void aNoticeStaysBesideASmallDialog()
    {
        QFETCH(QString, message);
        QDialog dialog(m_window);
        dialog.resize(320, 150);
        dialog.open();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        QTRY_COMPARE(QApplication::activeModalWidget(), &dialog);
        emit m_delegate->noticeRequested(message, true);
        ToastView *toasts = m_window->toasts();
        QTRY_VERIFY(toasts->currentNotice() && toasts->currentNotice()->title == message);
        verifyNoticeBeside(&dialog);
        dialog.move(dialog.pos() + QPoint(0, -dialog.y() + m_window->y() + 20));
        verifyNoticeBeside(&dialog);
        dialog.close();
        QTest::mouseClick(toasts, Qt::LeftButton);
        QTRY_VERIFY(!toasts->currentNotice());
    }

    // A lasting message makes way: it waits for "Saved" and for the messages that wait already,
    // and shows once they are gone.
    void aLastingNoticeWaitsItsTurn()
    {
        ToastView *toasts = m_window->toasts();
        const QString waiting = QStringLiteral("“a.msd” could not be read.");
        const QString lasting = QStringLiteral("Unsaved changes from the last session are kept for “w.msd”.");
        emit m_delegate->noticeRequested(waiting, true);
        m_delegate->setShowSaveSuccessToast(true);
        emit m_delegate->toastsChanged();
        QCOMPARE(toasts->currentNotice()->title, QStringLiteral("Saved"));
        emit m_delegate->noticeRequested(lasting, false, true);
        QCOMPARE(toasts->currentNotice()->title, QStringLiteral("Saved"));
        QVERIFY(m_delegate->showSaveSuccessToast());
        QTest::mouseClick(toasts, Qt::LeftButton);
        QCOMPARE(toasts->currentNotice()->title, waiting);
        QTest::mouseClick(toasts, Qt::LeftButton);
        QCOMPARE(toasts->currentNotice()->title, lasting);
        QTest::mouseClick(toasts, Qt::LeftButton);
        QVERIFY(!toasts->currentNotice());

        // Alone, it shows at once; a message that comes then takes its place for a while.
        emit m_delegate->noticeRequested(lasting, false, true);
        QCOMPARE(toasts->currentNotice()->title, lasting);
        emit m_delegate->noticeRequested(waiting, true);
        QCOMPARE(toasts->currentNotice()->title, waiting);
        QTest::mouseClick(toasts, Qt::LeftButton);
        QCOMPARE(toasts->currentNotice()->title, lasting);
        QTest::mouseClick(toasts, Qt::LeftButton);
        QVERIFY(!toasts->currentNotice());
    }

    // A notice never covers an open question's text, whether it comes while the question is
    // open or was showing when it opened: it is not drawn inside the question's box, and goes
    // to the top of the window; once the question is answered it is back in the middle.
    void aNoticeLeavesAnOpenQuestionReadable_data()
    {
        QTest::addColumn<bool>("noticeFirst");
        QTest::newRow("notice while the question is open") << false;
        QTest::newRow("question opened over a notice") << true;
    }
    void aNoticeLeavesAnOpenQuestionReadable()
    {
        QFETCH(bool, noticeFirst);
        ToastView *toasts = m_window->toasts();
        const QString message = QStringLiteral("A notice that comes meanwhile");
        if (noticeFirst) {
            emit m_delegate->noticeRequested(message, false, true);
            QTRY_VERIFY(toasts->currentNotice() && toasts->isVisible());
        }
        auto *box = new QMessageBox(QMessageBox::Warning, QStringLiteral("“q.msd” changed on disk"),
                                    QStringLiteral("“q.msd” changed on disk"), QMessageBox::Cancel, m_window);
        box->setInformativeText(QStringLiteral("Overwrite it with your text, or cancel and keep your edits unsaved?"));
        box->setWindowModality(Qt::WindowModal);
        box->setAttribute(Qt::WA_DeleteOnClose);
        box->open();
        QTRY_VERIFY(QApplication::activeModalWidget() == box);
        if (!noticeFirst)
            emit m_delegate->noticeRequested(message, false);
        QTRY_VERIFY(toasts->currentNotice() && toasts->isVisible());
        QVERIFY(toasts->window() != box);
        QVERIFY(!box->isAncestorOf(toasts));
        // Off the question, at the top of the window (the question stands in its middle).
        QCOMPARE(toasts->parentWidget(), static_cast<QWidget *>(m_window));
        QTRY_VERIFY(toasts->geometry().top() < m_window->height() / 4);
        box->close();
        QTRY_VERIFY(toasts->geometry().top() > m_window->height() / 4);
        QTest::mouseClick(toasts, Qt::LeftButton);
        QVERIFY(!toasts->currentNotice());
    }

    // A panel that opens while a notice shows (the save panel right after "PDF Generated",
    // Share… over the notice of text kept from the last session) leaves the notice beside it:
    // the panel's own message and buttons stay readable, and the notice is not hidden under the
    // panel. Once the panel closes the notice is back in the middle.
    void aPanelOpenedOverANoticeLeavesBothReadable_data()
    {
        QTest::addColumn<bool>("shareSheet");
        QTest::newRow("save panel") << false;
        QTest::newRow("Share… of a file not on the server") << true;
    }
    void aPanelOpenedOverANoticeLeavesBothReadable()
    {
        QFETCH(bool, shareSheet);
        ToastView *toasts = m_window->toasts();
        const QString message = QStringLiteral("Unsaved changes from the last session are kept for “shared.msd”; it is "
                                               "marked in the file list.");
        emit m_delegate->noticeRequested(message, false, true);
        QTRY_VERIFY(toasts->currentNotice() && toasts->currentNotice()->title == message);
        QCOMPARE(toasts->parentWidget(), static_cast<QWidget *>(m_window));
        const QRect middle = toasts->geometry();
        QPointer<QDialog> panel;
        if (shareSheet) {
            // The row's Share…, signed out: the "File Not Synced" panel, small, in the window's middle.
            const QString path = file(QStringLiteral("notice/shared.msd"));
            m_delegate->addFileToSidebar(path);
            QScopedPointer<QMenu> menu(m_window->fileList()->buildFileRowMenu(path));
            QAction *share = nullptr;
            for (QAction *action : menu->actions())
                if (action->text() == QStringLiteral("Share…"))
                    share = action;
            QVERIFY(share);
            share->trigger();
            QTRY_VERIFY((panel = qobject_cast<QDialog *>(QApplication::activeModalWidget())));
            QVERIFY(panel->findChild<QLabel *>(QStringLiteral("message")));
        } else {
            panel = new QDialog(m_window);
            panel->setAttribute(Qt::WA_DeleteOnClose);
            panel->resize(m_window->size() * 0.8);
            panel->setWindowModality(Qt::WindowModal);
            panel->open();
        }
        QVERIFY(QTest::qWaitForWindowExposed(panel));
        QVERIFY(dialogArea(panel).intersects(middle));
        verifyNoticeBeside(panel);
        QCOMPARE(toasts->currentNotice()->title, message);
        panel->close();
        QTRY_VERIFY(!panel);
        QTRY_COMPARE(toasts->geometry(), middle);
        QVERIFY(toasts->isVisible());
        QTest::mouseClick(toasts, Qt::LeftButton);
        QVERIFY(!toasts->currentNotice() || toasts->currentNotice()->title != message);
    }

    // A message that no longer holds is taken away, shown or waiting behind another.
    void aWithdrawnNoticeGoes()
    {
        ToastView *toasts = m_window->toasts();
        const QString lasting = QStringLiteral("Unsaved changes from the last session are kept for “w.msd”.");
        emit m_delegate->noticeRequested(lasting, false, true);
        QTRY_VERIFY(toasts->currentNotice() && toasts->currentNotice()->title == lasting);
        emit m_delegate->noticeWithdrawn(lasting);
        QVERIFY(!toasts->currentNotice());
        QVERIFY(!toasts->isVisible());
        // Pushed aside by another message, it does not come back after that one.
        emit m_delegate->noticeRequested(lasting, false, true);
        emit m_delegate->noticeRequested(QStringLiteral("Another message"), false);
        QCOMPARE(toasts->currentNotice()->title, QStringLiteral("Another message"));
        emit m_delegate->noticeWithdrawn(lasting);
        QTest::mouseClick(toasts, Qt::LeftButton);
        QVERIFY(!toasts->currentNotice());

        // So does a message with a time of its own, pushed aside by "Saved" or shown.
        const QString timed = QStringLiteral("Unsaved changes of “w.msd” were restored.");
        emit m_delegate->noticeRequested(timed, false);
        QCOMPARE(toasts->currentNotice()->title, timed);
        m_delegate->setShowSaveSuccessToast(true);
        emit m_delegate->toastsChanged();
        QCOMPARE(toasts->currentNotice()->title, QStringLiteral("Saved"));
        emit m_delegate->noticeWithdrawn(timed);
        QTest::mouseClick(toasts, Qt::LeftButton);
        QVERIFY(!toasts->currentNotice());
        emit m_delegate->noticeRequested(timed, false);
        emit m_delegate->noticeWithdrawn(timed);
        QVERIFY(!toasts->currentNotice());
        // A message that was not withdrawn still comes back after "Saved".
        emit m_delegate->noticeRequested(QStringLiteral("Still true"), false);
        m_delegate->setShowSaveSuccessToast(true);
        emit m_delegate->toastsChanged();
        emit m_delegate->noticeWithdrawn(timed);
        QTest::mouseClick(toasts, Qt::LeftButton);
        QCOMPARE(toasts->currentNotice()->title, QStringLiteral("Still true"));
        QTest::mouseClick(toasts, Qt::LeftButton);
        QVERIFY(!toasts->currentNotice());
    }

    // A message that holds only in part says what still holds, shown or waiting behind another;
    // one dismissed stays dismissed.
    void aRevisedNoticeSaysWhatStillHolds()
    {
        ToastView *toasts = m_window->toasts();
        const QString both = QStringLiteral("Unsaved changes from the last session are kept for 2 files: “v.msd”, “w.msd”.");
        const QString one = QStringLiteral("Unsaved changes from the last session are kept for “w.msd”.");
        emit m_delegate->noticeRequested(both, false, true);
        QCOMPARE(toasts->currentNotice()->title, both);
        emit m_delegate->noticeRevised(both, one);
        QCOMPARE(toasts->currentNotice()->title, one);
        QTest::mouseClick(toasts, Qt::LeftButton);
        QVERIFY(!toasts->currentNotice());

        emit m_delegate->noticeRequested(both, false, true);
        emit m_delegate->noticeRequested(QStringLiteral("Another message"), false);
        QCOMPARE(toasts->currentNotice()->title, QStringLiteral("Another message"));
        emit m_delegate->noticeRevised(both, one);
        QTest::mouseClick(toasts, Qt::LeftButton);
        QCOMPARE(toasts->currentNotice()->title, one);
        QTest::mouseClick(toasts, Qt::LeftButton);
        QVERIFY(!toasts->currentNotice());

        emit m_delegate->noticeRevised(one, both);
        QVERIFY(!toasts->currentNotice());
        QVERIFY(!toasts->isVisible());
    }

    // A sign-in failure may carry a link's or a server's words: the message shows them as text.
    void signInFailureShowsItsTextPlain()
    {
        AuthManager *auth = AuthManager::shared();
        QVERIFY(auth);
        emit auth->signInFailed(QStringLiteral("Sign-in failed: <a href=\"http://x\"><img src=\"y\">click</a>"));
        QMessageBox *box = nullptr;
        QTRY_VERIFY((box = m_window->findChild<QMessageBox *>()) != nullptr);
        QCOMPARE(box->windowTitle(), QStringLiteral("Sign-in"));
        QCOMPARE(box->textFormat(), Qt::PlainText);
        QVERIFY(box->text().contains(QLatin1String("<a href")));
        box->close();
        delete box;
    }

    // Sign-in links come from outside, as many as anyone sends: their failures are said in one
    // box, the latest in it, never a box each.
    void signInLinksRaiseOneBox()
    {
        for (int i = 1; i <= 5; ++i)
            m_delegate->deepLinkManager()->handleDeepLink(
                QUrl(QStringLiteral("orvinta://auth?error=refused-%1").arg(i), QUrl::StrictMode));
        QMessageBox *box = nullptr;
        QTRY_VERIFY((box = m_window->findChild<QMessageBox *>()) != nullptr);
        QTRY_VERIFY(box->text().contains(QLatin1String("refused-5")));
        QCOMPARE(m_window->findChildren<QMessageBox *>().size(), 1);
        box->close();
        delete box;
        // Once it is closed, the next failure has a box again.
        m_delegate->deepLinkManager()->handleDeepLink(QUrl(QStringLiteral("orvinta://auth?error=again")));
        QTRY_VERIFY((box = m_window->findChild<QMessageBox *>()) != nullptr);
        QVERIFY(box->text().contains(QLatin1String("again")));
        box->close();
        delete box;
    }

    // The copy of the diagram handed to a share target is the user's alone: 0600 in a 0700
    // folder of the user's, never the temporary folder all users share.
    void shareCopyIsPrivate()
    {
        const QString before = value(editor(), QStringLiteral("window.codeEditor.getValue()")).toString();
        const QString text = QStringLiteral("sequenceDiagram\n    A->>B: private words\n");
        evaluate(editor(), QStringLiteral("window.setEditorContentWithoutChangeTracking(%1)").arg(jsonLiteral(text)));
        const QString path = AppDelegate::shareFilePath();
        QFile::remove(path);
        m_delegate->shareCurrentFile();
        QTRY_VERIFY(QFileInfo::exists(path));
        QFile copy(path);
        QVERIFY(copy.open(QIODevice::ReadOnly));
        QCOMPARE(QString::fromUtf8(copy.readAll()), text);
        QVERIFY(QFileInfo(path).absolutePath() != QDir::tempPath());
        QCOMPARE(QFileInfo(path).fileName(), QStringLiteral("sequence-diagram.msd"));
        const auto others = QFileDevice::ReadGroup | QFileDevice::WriteGroup | QFileDevice::ExeGroup | QFileDevice::ReadOther
                            | QFileDevice::WriteOther | QFileDevice::ExeOther;
        QVERIFY(!(QFile::permissions(path) & others));
        QVERIFY(!(QFile::permissions(QFileInfo(path).absolutePath()) & others));
        QMenu *menu = nullptr;
        QTRY_VERIFY((menu = qobject_cast<QMenu *>(QApplication::activePopupWidget())) != nullptr);
        menu->close();
        evaluate(editor(), QStringLiteral("window.setEditorContentWithoutChangeTracking(%1)").arg(jsonLiteral(before)));
    }

    void failureNoticeShowsTheMessageOfTheMoment()
    {
        m_delegate->setShowExportErrorToast(true, QStringLiteral("The page did not answer"));
        QCOMPARE(m_window->toasts()->currentNotice()->subtitle, QStringLiteral("The page did not answer"));
        m_delegate->setShowExportErrorToast(false);
        // A message of the delegate (a failure naming a file) shows too.
        m_delegate->reportFailure(QStringLiteral("Could not open “x.msd”: no such file"));
        QCOMPARE(m_window->toasts()->currentNotice()->title, QStringLiteral("Could not open “x.msd”: no such file"));
        QTest::mouseClick(m_window->toasts(), Qt::LeftButton);
        QVERIFY(!m_window->toasts()->isVisible());

        // Pushed aside by "Saved", a failure comes back once the other notice is gone.
        m_delegate->reportFailure(QStringLiteral("“loose.msd” cannot be opened: it is a pipe"));
        m_delegate->setProperty("showSaveSuccessToast", true);
        emit m_delegate->toastsChanged();
        QCOMPARE(m_window->toasts()->currentNotice()->title, QStringLiteral("Saved"));
        QTest::mouseClick(m_window->toasts(), Qt::LeftButton);
        QVERIFY(m_window->toasts()->isVisible());
        QCOMPARE(m_window->toasts()->currentNotice()->title, QStringLiteral("“loose.msd” cannot be opened: it is a pipe"));
        QTest::mouseClick(m_window->toasts(), Qt::LeftButton);
        QVERIFY(!m_window->toasts()->isVisible());
        m_notices.clear();
    }

    // Dictation without an input device says so in the window.
    void dictationWithoutAnInputDeviceSaysSo()
    {
        // Asked as a user would, outside the application.
        QProcess pactl;
        pactl.start(QStringLiteral("pactl"), {QStringLiteral("list"), QStringLiteral("short"), QStringLiteral("sources")});
        if (pactl.waitForFinished(30000) && pactl.exitCode() == 0 && !pactl.readAllStandardOutput().trimmed().isEmpty())
            QSKIP("this machine has an audio input device");
        m_notices.clear();
        SpeechManager::shared()->toggleRecording();
        QVERIFY(!SpeechManager::shared()->isRecording());
        // The device is asked off the window's thread; its answer comes in a moment.
        QTRY_COMPARE(failures(), QStringList{QStringLiteral("Dictation could not start: No audio input device is available.")});
        QVERIFY(!SpeechManager::shared()->isStarting());
        QCOMPARE(m_window->toasts()->currentNotice()->title, failures().first());
        QTest::mouseClick(m_window->toasts(), Qt::LeftButton);
        m_notices.clear();
    }

    void dictationReachesThePageAsSpoken()
    {
        WebView page;
        page.setHtml(QStringLiteral("<textarea>abc</textarea>"));
        QVERIFY(PageTest::waitForLoad(&page));
        evaluate(&page, QStringLiteral("const t = document.querySelector('textarea'); t.focus();"
                                       " t.setSelectionRange(3, 3); true"));
        m_window->chatWebView = &page;
        m_window->injectTranscript(QStringLiteral("hello"), false);
        QTRY_COMPARE(value(&page, QStringLiteral("document.querySelector('textarea').value")).toString(),
                     QStringLiteral("abc hello"));
        m_window->injectTranscript(QStringLiteral("hello world"), false);
        QTRY_COMPARE(value(&page, QStringLiteral("document.querySelector('textarea').value")).toString(),
                     QStringLiteral("abc hello world"));
        // Quotes, backslashes, line breaks, a closing script tag and separators arrive as spoken.
        const QString spoken = QStringLiteral("say \"hi\" \\n ' </script> \u2028 end\nline");
        m_window->injectTranscript(spoken, true);
        QTRY_COMPARE(value(&page, QStringLiteral("document.querySelector('textarea').value")).toString(),
                     QStringLiteral("abc ") + spoken);
        QCOMPARE(value(&page, QStringLiteral("window.dictationStartPosition === undefined")).toBool(), true);
        m_window->chatWebView = nullptr;
    }

    void drops()
    {
        choose(AppLayout::leftMainRight);
        VirtualFolderManager *manager = m_delegate->virtualFolderManager();
        // Text that is no file is refused.
        QMimeData text;
        text.setText(QStringLiteral("hello"));
        QVERIFY(!m_window->handleWindowDrop(&text));

        // A PNG and a file without an ending are taken but nothing is added or opened, and the
        // window names what was left out.
        const QString png = file(QStringLiteral("drop/picture.png"), "\x89PNG");
        const QString bare = file(QStringLiteral("drop/notes"));
        QSignalSpy imported(m_window, &ContentView::dropImported);
        QMimeData pngDrop;
        pngDrop.setUrls({QUrl::fromLocalFile(png), QUrl::fromLocalFile(bare)});
        m_notices.clear();
        QVERIFY(m_window->handleWindowDrop(&pngDrop));
        QVERIFY2(imported.wait(30000), "the drop's import");
        QVERIFY(imported.last().first().toStringList().isEmpty());
        QVERIFY(!manager->allFilePaths().contains(png));
        QCOMPARE(messages().size(), 1);
        QVERIFY2(messages().first().startsWith(QStringLiteral("“picture.png”, “notes” were left out"))
                     && messages().first().contains(QStringLiteral(".puml")) && messages().first().contains(QStringLiteral(".mmd")),
                 qPrintable(messages().first()));

        // A folder (with a subfolder, a hidden file, a non-diagram file, a link loop and a
        // link out of it) and a file dropped together: the file opens first.
        const QString loose = file(QStringLiteral("drop/loose.msd"), "sequenceDiagram\n    L->>M: loose\n");
        const QString one = file(QStringLiteral("drop/project/one.msd"));
        const QString two = file(QStringLiteral("drop/project/sub/two.txt"));
        const QString plantUml = file(QStringLiteral("drop/project/sub/login.puml"));
        const QString mermaid = file(QStringLiteral("drop/project/flow.mmd"));
        file(QStringLiteral("drop/project/.hidden.msd"));
        file(QStringLiteral("drop/project/notes.md"));
        const QString outside = file(QStringLiteral("drop/elsewhere/secret.msd"));
        QVERIFY(QFile::link(m_dir.filePath(QStringLiteral("drop/project")), m_dir.filePath(QStringLiteral("drop/project/sub/loop"))));
        QVERIFY(QFile::link(m_dir.filePath(QStringLiteral("drop/elsewhere")), m_dir.filePath(QStringLiteral("drop/project/out"))));
        QMimeData both;
        both.setUrls({QUrl::fromLocalFile(m_dir.filePath(QStringLiteral("drop/project"))), QUrl::fromLocalFile(loose),
                      QUrl::fromLocalFile(loose)});
        m_notices.clear();
        QVERIFY(m_window->handleWindowDrop(&both));
        QVERIFY2(imported.wait(30000), "the drop's import");
        const QStringList openList = imported.last().first().toStringList();
        QCOMPARE(openList.value(0), loose);
        QVERIFY(openList.contains(one));
        QVERIFY(openList.contains(two));
        // The notations' own files come in beside the app's own; what is left out is said.
        QVERIFY(openList.contains(plantUml));
        QVERIFY(openList.contains(mermaid));
        QCOMPARE(messages(), QStringList{QStringLiteral("1 link in “project” was left out: it leads out of the folder. 1 hidden "
                                                        "diagram file in “project” was left out: its name begins with a dot. "
                                                        "1 file in “project” was left out: it is not a diagram document.")});
        QCOMPARE(openList.count(loose), 1);
        QVERIFY(!openList.join('\n').contains(QStringLiteral("secret")));
        QVERIFY(!openList.join('\n').contains(QStringLiteral(".hidden")));
        QTRY_COMPARE(m_delegate->currentFilePath().value_or(QString()), loose);
        QVERIFY(manager->rootFiles().contains(loose));
        QVERIFY(!manager->rootFiles().contains(one));
        const auto projectFolder = manager->folderIdContainingFile(one);
        QVERIFY(projectFolder);
        QVERIFY(manager->filesInFolder(*projectFolder).contains(one));
        Q_UNUSED(outside);

        // The same folder again reuses its virtual folders.
        const int topLevel = manager->virtualFolders.size();
        QMimeData again;
        again.setUrls({QUrl::fromLocalFile(m_dir.filePath(QStringLiteral("drop/project")))});
        QVERIFY(m_window->handleWindowDrop(&again));
        QVERIFY2(imported.wait(30000), "the drop's import");
        QCOMPARE(manager->virtualFolders.size(), topLevel);
        QCOMPARE(manager->allFilePaths().count(two), 1);
    }

    // A drop says what it passed over and why: a lone pipe named like a document gets no row
    // and is not opened; in a dropped folder, links out of it and links that lead nowhere, a
    // pipe, and a document deeper than three levels are counted and named.
    void aDropSaysWhatItPassedOver()
    {
        const QString lone = m_dir.filePath(QStringLiteral("passed-lone.msd"));
        QVERIFY(::mkfifo(QFile::encodeName(lone).constData(), 0600) == 0);
        const QString kept = file(QStringLiteral("passed/kept.msd"));
        file(QStringLiteral("passed/x/y/z/deep.msd"));
        const QString secret = file(QStringLiteral("passed-elsewhere/secret.msd"));
        QVERIFY(QFile::link(secret, m_dir.filePath(QStringLiteral("passed/secret.msd"))));
        QVERIFY(QFile::link(m_dir.filePath(QStringLiteral("passed/gone.msd")), m_dir.filePath(QStringLiteral("passed/broken.msd"))));
        QVERIFY(::mkfifo(QFile::encodeName(m_dir.filePath(QStringLiteral("passed/pipe.msd"))).constData(), 0600) == 0);

        const std::optional<QString> before = m_delegate->currentFilePath();
        m_notices.clear();
        QSignalSpy imported(m_window, &ContentView::dropImported);
        QMimeData lonePipe;
        lonePipe.setUrls({QUrl::fromLocalFile(lone)});
        QVERIFY(m_window->handleWindowDrop(&lonePipe));
        QVERIFY2(imported.wait(30000), "the drop's import");
        QVERIFY(imported.last().first().toStringList().isEmpty());
        QVERIFY(!m_delegate->allVirtualFolderFilePaths().contains(lone));
        QCOMPARE(m_delegate->currentFilePath(), before);
        QCOMPARE(messages(), QStringList{QStringLiteral("“passed-lone.msd” was left out: it is not a regular file.")});

        m_notices.clear();
        QMimeData folder;
        folder.setUrls({QUrl::fromLocalFile(m_dir.filePath(QStringLiteral("passed")))});
        QVERIFY(m_window->handleWindowDrop(&folder));
        QVERIFY2(imported.wait(30000), "the drop's import");
        QCOMPARE(imported.last().first().toStringList(), QStringList{kept});
        QCOMPARE(messages(), QStringList{QStringLiteral(
            "1 diagram file in “passed” was left out: it lies more than 3 levels down, and a folder brings in files down to 3 "
            "levels. 1 item named as a diagram document in “passed” was left out: it is not a regular file. 1 link in "
            "“passed” was left out: it leads out of the folder. 1 link in “passed” was left out: it leads nowhere.")});
        for (const VirtualFolder &top : QList<VirtualFolder>(m_delegate->virtualFolderManager()->virtualFolders))
            if (top.name == QLatin1String("passed"))
                m_delegate->virtualFolderManager()->removeFolder(top.id);
        m_delegate->publishVirtualFolders();

        // What a drop names but is gone when it lands (moved or deleted since the drag began).
        m_notices.clear();
        QMimeData goneDrop;
        goneDrop.setUrls({QUrl::fromLocalFile(m_dir.filePath(QStringLiteral("passed-moved")))});
        QVERIFY(m_window->handleWindowDrop(&goneDrop));
        QVERIFY2(imported.wait(30000), "the drop's import");
        QVERIFY(imported.last().first().toStringList().isEmpty());
        QCOMPARE(messages(), QStringList{QStringLiteral("“passed-moved” dropped from %1 was not added: it is no longer there.")
                                             .arg(QDir::toNativeSeparators(QDir::cleanPath(m_dir.path())))});
    }

    // A drop writes the folder tree once, however many files it brings (on the window, where
    // they go to the root level, or on a folder row): no stored tree holds a part of them. The
    // bookmarks of files dropped on the window are stored alike, all at once.
    void aDropWritesTheTreeOnce_data()
    {
        QTest::addColumn<bool>("onFolderRow");
        QTest::newRow("on the window") << false;
        QTest::newRow("on a folder row") << true;
    }
    void aDropWritesTheTreeOnce()
    {
        QFETCH(bool, onFolderRow);
        VirtualFolderManager *manager = m_delegate->virtualFolderManager();
        QStringList paths;
        for (int i = 0; i < 30; ++i)
            paths << file(QStringLiteral("once-%1/f%2.msd").arg(int(onFolderRow)).arg(i));
        // How many of the dropped files each stored tree holds.
        QList<int> stored;
        // How many of them each stored map of bookmarks holds (a file dropped on the window is
        // the user's choice, as one opened is, and keeps its bookmark).
        QList<int> bookmarked;
        QObject listening;
        const QMetaObject::Connection watch = connect(&Preferences::standard(), &Preferences::changed, &listening, [&](const QString &key) {
            if (key == FilePathResolver::preferenceKey) {
                const QMap<QString, QByteArray> held = FilePathResolver::storedBookmarks();
                bookmarked << int(std::count_if(paths.cbegin(), paths.cend(), [&held](const QString &p) { return held.contains(p); }));
            }
            if (key != manager->key())
                return;
            QStringList held;
            if (const auto tree = decodeVirtualFolders(Preferences::standard().data(key)))
                for (const VirtualFolder &folder : *tree)
                    VirtualFolderManager::collectFilePaths(folder.children, held);
            stored << int(std::count_if(paths.cbegin(), paths.cend(), [&held](const QString &p) { return held.contains(p); }));
        });
        if (onFolderRow) {
            manager->createFolder(QStringLiteral("Once"));
            m_delegate->publishVirtualFolders();
            const QUuid target = manager->virtualFolders.last().id;
            QList<DropItem> items;
            for (const QString &path : std::as_const(paths))
                items << DropItem::file(path);
            emit m_window->fileList()->treeView()->folderDrop(target, items);
            QTRY_COMPARE(manager->filesInFolder(target), paths);
            disconnect(watch);
            manager->removeFolder(target);
        } else {
            QMimeData drop;
            QList<QUrl> urls;
            for (const QString &path : std::as_const(paths))
                urls << QUrl::fromLocalFile(path);
            drop.setUrls(urls);
            QSignalSpy imported(m_window, &ContentView::dropImported);
            QVERIFY(m_window->handleWindowDrop(&drop));
            QVERIFY2(imported.wait(30000), "the drop's import");
            for (const QString &path : std::as_const(paths))
                QVERIFY(manager->rootFiles().contains(path));
            disconnect(watch);
            for (const QString &path : std::as_const(paths))
                manager->removeFile(path);
        }
        m_delegate->publishVirtualFolders();
        QVERIFY(stored.contains(int(paths.size())));
        QVERIFY2(std::all_of(stored.cbegin(), stored.cend(), [&](int held) { return held == 0 || held == paths.size(); }),
                 qPrintable(QStringLiteral("dropped files held by the stored trees, in turn: %1")
                                .arg([&] { QStringList t; for (int n : stored) t << QString::number(n); return t.join(' '); }())));
        if (!onFolderRow) {
            QVERIFY(bookmarked.contains(int(paths.size())));
            QVERIFY2(std::all_of(bookmarked.cbegin(), bookmarked.cend(), [&](int held) { return held == 0 || held == paths.size(); }),
                     qPrintable(QStringLiteral("dropped files held by the stored bookmarks, in turn: %1")
                                    .arg([&] { QStringList t; for (int n : bookmarked) t << QString::number(n); return t.join(' '); }())));
        }
    }

    // A folder dropped on the window and the same folder chosen with Open Folder come in alike:
    // empty subfolders become folders, and both say which files the limit left out.
    void droppedAndOpenedFoldersComeInAlike()
    {
        VirtualFolderManager *manager = m_delegate->virtualFolderManager();
        const auto shape = [manager](const QString &name) {
            QStringList lines;
            std::function<void(const QList<FileTreeItem> &, const QString &)> walk = [&](const QList<FileTreeItem> &items, const QString &prefix) {
                for (const FileTreeItem &item : items) {
                    if (item.isFile())
                        lines << prefix + QFileInfo(item.path()).fileName();
                    else {
                        lines << prefix + item.folderRef().name + QLatin1Char('/');
                        walk(item.folderRef().children, prefix + item.folderRef().name + QLatin1Char('/'));
                    }
                }
            };
            for (const VirtualFolder &folder : manager->virtualFolders)
                if (folder.name == name)
                    walk(folder.children, QString());
            return lines;
        };
        for (const QString &name : {QStringLiteral("ByDrop"), QStringLiteral("ByMenu")}) {
            QDir().mkpath(m_dir.filePath(name + QStringLiteral("/empty")));
            for (int i = 0; i < 103; ++i)
                file(name + QStringLiteral("/sub/f%1.msd").arg(i, 3, 10, QLatin1Char('0')));
        }
        m_notices.clear();
        QSignalSpy imported(m_window, &ContentView::dropImported);
        QMimeData drop;
        drop.setUrls({QUrl::fromLocalFile(m_dir.filePath(QStringLiteral("ByDrop")))});
        QVERIFY(m_window->handleWindowDrop(&drop));
        QVERIFY2(imported.wait(30000), "the drop's import");
        FileMenuActionsManager::setFolderPanel([this](auto done) { done(m_dir.filePath(QStringLiteral("ByMenu"))); });
        m_delegate->openFolder();
        FileMenuActionsManager::setFolderPanel({});

        const QStringList dropped = shape(QStringLiteral("ByDrop"));
        QVERIFY(dropped.contains(QStringLiteral("empty/")));
        QVERIFY(dropped.contains(QStringLiteral("sub/f099.msd")));
        QCOMPARE(shape(QStringLiteral("ByMenu")), dropped);
        QCOMPARE(messages(), (QStringList{
            QStringLiteral("A folder brings in at most 100 files: 3 more diagram files in “ByDrop” were left out."),
            QStringLiteral("A folder brings in at most 100 files: 3 more diagram files in “ByMenu” were left out.")}));
        // The sidebar as it was for the cases after this one.
        for (const VirtualFolder &folder : QList<VirtualFolder>(manager->virtualFolders))
            if (folder.name == QLatin1String("ByDrop") || folder.name == QLatin1String("ByMenu"))
                manager->removeFolder(folder.id);
        m_delegate->publishVirtualFolders();
    }

    // A folder without a diagram document, dropped on the window or chosen with Open Folder,
    // brings in nothing, and the window says so and names what it left out.
    void aFolderWithoutDocumentsSaysWhatItLeftOut()
    {
        file(QStringLiteral("nodocs/picture.png"), "\x89PNG");
        file(QStringLiteral("nodocs/readme.md"), "# notes\n");
        const int before = m_delegate->virtualFolderManager()->virtualFolders.size();
        m_notices.clear();
        QSignalSpy imported(m_window, &ContentView::dropImported);
        QMimeData drop;
        drop.setUrls({QUrl::fromLocalFile(m_dir.filePath(QStringLiteral("nodocs")))});
        QVERIFY(m_window->handleWindowDrop(&drop));
        QVERIFY2(imported.wait(30000), "the drop's import");
        FileMenuActionsManager::setFolderPanel([this](auto done) { done(m_dir.filePath(QStringLiteral("nodocs"))); });
        m_delegate->openFolder();
        FileMenuActionsManager::setFolderPanel({});
        const QString said = QStringLiteral("“nodocs” holds no diagram documents: nothing was added to the file list. 2 files in "
                                            "“nodocs” were left out: they are not diagram documents.");
        QCOMPARE(messages(), (QStringList{said, said}));
        QCOMPARE(m_delegate->virtualFolderManager()->virtualFolders.size(), before);
    }

    // Drags over the pages and over the window itself come to the window's drop handling: a
    // drag without a local file is refused, a file dropped on a page is imported and opens.
    void dragsOverThePagesAndTheWindow()
    {
        const QString dropped = file(QStringLiteral("pagedrop/dropped.msd"));
        QMimeData text;
        text.setText(QStringLiteral("hello"));
        QMimeData files;
        files.setUrls({QUrl::fromLocalFile(dropped)});
        QSignalSpy imported(m_window, &ContentView::dropImported);
        for (QWidget *target : {static_cast<QWidget *>(m_window->diagramView()), static_cast<QWidget *>(m_window->editorView()),
                                static_cast<QWidget *>(m_window)}) {
            const QPoint at = target->rect().center();
            QDragEnterEvent refused(at, Qt::CopyAction, &text, Qt::LeftButton, Qt::NoModifier);
            QCoreApplication::sendEvent(target, &refused);
            QVERIFY(!refused.isAccepted());
            QDragEnterEvent enter(at, Qt::CopyAction, &files, Qt::LeftButton, Qt::NoModifier);
            QCoreApplication::sendEvent(target, &enter);
            QVERIFY(enter.isAccepted());
            QDragMoveEvent move(at, Qt::CopyAction, &files, Qt::LeftButton, Qt::NoModifier);
            QCoreApplication::sendEvent(target, &move);
            QVERIFY(move.isAccepted());
        }
        QDropEvent drop(QPointF(m_window->diagramView()->rect().center()), Qt::CopyAction, &files, Qt::LeftButton,
                        Qt::NoModifier);
        QCoreApplication::sendEvent(m_window->diagramView(), &drop);
        QVERIFY(drop.isAccepted());
        QVERIFY2(imported.wait(30000), "the drop's import");
        QCOMPARE(imported.last().first().toStringList(), QStringList{dropped});
        QTRY_COMPARE(m_delegate->currentFilePath().value_or(QString()), dropped);
        QVERIFY(m_delegate->virtualFolderManager()->rootFiles().contains(dropped));
    }

    // Files dragged onto the file list below its rows are the window's drop, as anywhere else
    // in it (the list fills most of its column); rows keep their own drops.
    void dropBelowTheFileListRows()
    {
        const QString listed = file(QStringLiteral("listdrop/listed.msd"));
        const QString dropped = file(QStringLiteral("listdrop/below.msd"));
        QStringList recent = m_delegate->recentFiles();
        m_delegate->virtualFolderManager()->addFile(listed, recent, {}, {});
        m_delegate->publishVirtualFolders();
        FileTreeView *tree = m_window->fileList()->treeView();
        QTRY_VERIFY(tree->isVisible());
        const QPoint below(tree->viewport()->width() / 2, tree->viewport()->height() - 5);
        QVERIFY(!tree->indexAt(below).isValid());
        QMimeData files;
        files.setUrls({QUrl::fromLocalFile(dropped)});
        QSignalSpy imported(m_window, &ContentView::dropImported);
        QDragEnterEvent enter(below, Qt::CopyAction, &files, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(tree->viewport(), &enter);
        QVERIFY(enter.isAccepted());
        QDragMoveEvent move(below, Qt::CopyAction, &files, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(tree->viewport(), &move);
        QVERIFY(move.isAccepted());
        QDropEvent drop(QPointF(below), Qt::CopyAction, &files, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(tree->viewport(), &drop);
        QVERIFY(drop.isAccepted());
        QVERIFY2(imported.wait(30000), "the drop's import");
        QCOMPARE(imported.last().first().toStringList(), QStringList{dropped});
        QVERIFY(m_delegate->virtualFolderManager()->rootFiles().contains(dropped));
        QTRY_COMPARE(m_delegate->currentFilePath().value_or(QString()), dropped);
    }

    void droppedUnreadableFileDoesNotBecomeCurrent()
    {
        const QString good = file(QStringLiteral("drop2/good.msd"));
        QMimeData first;
        first.setUrls({QUrl::fromLocalFile(good)});
        QSignalSpy imported(m_window, &ContentView::dropImported);
        QVERIFY(m_window->handleWindowDrop(&first));
        QVERIFY2(imported.wait(30000), "the drop's import");
        QTRY_COMPARE(m_delegate->currentFilePath().value_or(QString()), good);
        const QString binary = file(QStringLiteral("drop2/binary.msd"), QByteArray("\0\1\2\3binary", 10));
        m_notices.clear();
        QMimeData bad;
        bad.setUrls({QUrl::fromLocalFile(binary)});
        QVERIFY(m_window->handleWindowDrop(&bad));
        QVERIFY2(imported.wait(30000), "the drop's import");
        QTest::qWait(200);
        QCOMPARE(m_delegate->currentFilePath().value_or(QString()), good);
        QVERIFY(!failures().isEmpty());
        QVERIFY(failures().join(' ').contains(QStringLiteral("binary.msd")));
    }

    void hugeFolderDropReturnsAtOnce()
    {
        const QString big = m_dir.filePath(QStringLiteral("big"));
        QDir().mkpath(big);
        for (int i = 0; i < 20000; ++i) {
            QFile f(big + QStringLiteral("/f%1.%2").arg(i).arg(i % 2 ? QStringLiteral("png") : QStringLiteral("msd")));
            f.open(QIODevice::WriteOnly);
        }
        QMimeData drop;
        drop.setUrls({QUrl::fromLocalFile(big)});
        QSignalSpy imported(m_window, &ContentView::dropImported);
        QElapsedTimer clock;
        clock.start();
        QVERIFY(m_window->handleWindowDrop(&drop));
        // Control is back before the scan is done; the import takes what the limits allow.
        QVERIFY(imported.isEmpty());
        QVERIFY(imported.wait(60000));
        QCOMPARE(imported.last().first().toStringList().size(), 100);
        Q_UNUSED(clock);
    }
};

ORVINTA_WEBENGINE_TEST_MAIN(TestMainWindow)
#include "tst_mainwindow.moc"
