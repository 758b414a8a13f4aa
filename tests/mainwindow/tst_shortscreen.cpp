// Windows on a 1024×640 screen, a small laptop's: the assistant opens beside the main window
// without covering it where the screen has room, the Sign In sheet fits, and a colour well's
// picker shows whole. With ORVINTA_TEST_SCREENSHOTS naming a folder, each window is drawn there.
#include "accounts/AuthManager.h"
#include "accounts/AuthSettings.h"
#include "accounts/SignInSheet.h"
#include "app/AppDelegate.h"
#include "app/MainWindowAdapters.h"
#include "app/OrvintaApp.h"
#include "assistant/AssistantWindow.h"
#include "mainwindow/ContentView.h"
#include "sidebar/FileListView.h"
#include "platform/Preferences.h"
#include "platform/WebEngineSetup.h"
#include "settings/AppLayout.h"
#include "settings/AppLayoutManager.h"
#include "settings/ColorWell.h"
#include "webbridge/AppSchemeHandler.h"

#include <QApplication>
#include <QColorDialog>
#include <QDialogButtonBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QTest>

class ShortScreenTest : public QObject
{
    Q_OBJECT

    static QRect area() { return QGuiApplication::primaryScreen()->availableGeometry(); }

    static void keepPicture(QWidget *window, const QString &name)
    {
        const QString folder = qEnvironmentVariable("ORVINTA_TEST_SCREENSHOTS");
        if (!folder.isEmpty())
            window->grab().save(QDir(folder).filePath(name + QStringLiteral(".png")));
    }

    static QString describe(const QRect &r)
    {
        return QStringLiteral("%1,%2 %3×%4").arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height());
    }

    // The part of `widget` the user sees without scrolling: all of it lies within every scroll
    // area that holds it, and within its window.
    static bool wholeInView(QWidget *widget)
    {
        for (QWidget *w = widget->parentWidget(); w; w = w->parentWidget()) {
            auto *scroll = qobject_cast<QScrollArea *>(w);
            if (!scroll)
                continue;
            const QRect inViewport(widget->mapTo(scroll->viewport(), QPoint()), widget->size());
            if (!scroll->viewport()->rect().contains(inViewport))
                return false;
        }
        return widget->window()->rect().contains(QRect(widget->mapTo(widget->window(), QPoint()), widget->size()));
    }

private slots:
    void initTestCase()
    {
        QCOMPARE(area().size(), QSize(1024, 640));
        Preferences::standard().clear();
    }

    // Where the assistant goes beside a main window of a given place and minimum width: right
    // of it, else left of it, where the screen has room; else the main window moves to the
    // left edge and both become narrower (the main window not below its minimum, nor below
    // 640 px); only when even that leaves the assistant less than its minimum width does it go
    // over the main window's right part.
    void theAssistantOpensBesideTheMainWindow_data()
    {
        QTest::addColumn<QRect>("main");
        QTest::addColumn<int>("minimum");
        QTest::addColumn<QRect>("mainAfter");
        QTest::addColumn<int>("left");
        QTest::addColumn<int>("width"); // inside its frame
        // Frames of 2 px around each window: the main window keeps 640 px inside its frame.
        QTest::newRow("room on the right") << QRect(20, 20, 500, 600) << 400 << QRect(20, 20, 500, 600) << 528 << 460;
        QTest::newRow("room on the left only") << QRect(540, 20, 480, 600) << 400 << QRect(540, 20, 480, 600) << 68 << 460;
        QTest::newRow("the whole screen") << QRect(0, 0, 1024, 640) << 300 << QRect(0, 0, 644, 640) << 652 << 368;
        QTest::newRow("in the middle, moved aside") << QRect(100, 20, 700, 600) << 400 << QRect(0, 20, 644, 600) << 652 << 368;
        QTest::newRow("a minimum above 640") << QRect(0, 0, 1024, 640) << 680 << QRect(0, 0, 680, 640) << 688 << 332;
        QTest::newRow("no room for both") << QRect(0, 0, 1024, 640) << 800 << QRect(0, 0, 800, 640) << 700 << 320;
    }
    void theAssistantOpensBesideTheMainWindow()
    {
        QFETCH(QRect, main);
        QFETCH(int, minimum);
        QFETCH(QRect, mainAfter);
        QFETCH(int, left);
        QFETCH(int, width);
        QWidget window;
        window.setMinimumWidth(minimum - 4);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        // The frame where the row says.
        const QSize frame = window.frameGeometry().size() - window.size();
        window.resize(main.size() - frame);
        window.move(main.topLeft());
        QTRY_COMPARE(window.frameGeometry(), main);
        AssistantWindow assistant(QStringLiteral("http://127.0.0.1:9/"));
        assistant.showBeside(&window);
        QVERIFY(QTest::qWaitForWindowExposed(&assistant));
        QTRY_COMPARE(window.frameGeometry(), mainAfter);
        QTRY_COMPARE(assistant.frameGeometry().topLeft(), QPoint(left, mainAfter.top()));
        QCOMPARE(assistant.width(), width);
        QVERIFY(area().contains(assistant.frameGeometry()));
        QVERIFY(window.frameGeometry().width() >= minimum);
    }

    // The main window as it opens on this screen, in every layout: the assistant opens beside
    // it, covering none of it (panes are made narrower to make room), and neither is narrower
    // than it allows.
    void theAssistantOpensBesideTheApplicationsWindow_data()
    {
        QTest::addColumn<int>("layout");
        for (AppLayout layout : AppLayouts::allCases())
            QTest::newRow(qPrintable(AppLayouts::rawValue(layout))) << int(layout);
    }
    void theAssistantOpensBesideTheApplicationsWindow()
    {
        QFETCH(int, layout);
        AppLayoutManager::shared().setSelectedLayout(AppLayout(layout));
        AppDelegate delegate;
        ContentView window((new MainWindowAdapters(&delegate, &delegate))->services());
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window, 30000));
        QTRY_VERIFY(!window.isAnimating());
        AssistantWindow assistant(QStringLiteral("http://127.0.0.1:9/"));
        assistant.showBeside(&window);
        QVERIFY(QTest::qWaitForWindowExposed(&assistant));
        QTRY_VERIFY(area().contains(assistant.frameGeometry()));
        // The main window may still grow to its panes' width after the assistant is placed; the
        // assistant is placed beside it again then.
        QTRY_VERIFY2(!window.frameGeometry().intersects(assistant.frameGeometry()),
                     qPrintable(describe(window.frameGeometry()) + QStringLiteral(" and ") + describe(assistant.frameGeometry())));
        const QString where = describe(window.frameGeometry()) + QStringLiteral(" and ") + describe(assistant.frameGeometry());
        QVERIFY2(window.width() >= window.minimumSizeHint().width(), qPrintable(where));
        QVERIFY2(assistant.width() >= AssistantWindow::minimumBesideWidth, qPrintable(where));
        QVERIFY2(window.frameGeometry().left() >= area().left() && window.frameGeometry().right() <= area().right(),
                 qPrintable(where));
        // Every pane keeps at least its least width, the file list included.
        QTRY_VERIFY(!window.isAnimating());
        QCoreApplication::processEvents();
        QVERIFY2(window.rect().contains(QRect(window.fileList()->mapTo(&window, QPoint()), window.fileList()->size()))
                     || !window.fileList()->isVisible(),
                 qPrintable(where));
        keepPicture(&window, QStringLiteral("main-beside-assistant-%1").arg(layout));
        keepPicture(&assistant, QStringLiteral("assistant-beside-main-%1").arg(layout));
    }

    // The assistant asked for at start opens while the main window has only just been shown,
    // before its panes have settled and its least width has grown: once both have settled, the
    // two windows lie side by side on the screen, in every layout.
    void theAssistantOpenedAtStartStaysBeside_data() { theAssistantOpensBesideTheApplicationsWindow_data(); }
    void theAssistantOpenedAtStartStaysBeside()
    {
        QFETCH(int, layout);
        AppLayoutManager::shared().setSelectedLayout(AppLayout(layout));
        // The application's own start: its main window shown, and at once the assistant.
        OrvintaApp app;
        app.showMainWindow();
        app.openAssistant(QStringLiteral("http://127.0.0.1:9/"));
        QVERIFY(app.mainWindow() && app.assistantWindow());
        ContentView &window = *app.mainWindow();
        AssistantWindow &assistant = *app.assistantWindow();
        QVERIFY(QTest::qWaitForWindowExposed(&window, 30000));
        QVERIFY(QTest::qWaitForWindowExposed(&assistant, 30000));
        QTRY_VERIFY(!window.isAnimating());
        QTRY_VERIFY(window.width() >= window.minimumSizeHint().width());
        const auto where = [&] { return describe(window.frameGeometry()) + QStringLiteral(" and ") + describe(assistant.frameGeometry()); };
        QTRY_VERIFY2(!window.frameGeometry().intersects(assistant.frameGeometry()), qPrintable(where()));
        QCoreApplication::processEvents();
        QVERIFY2(!window.frameGeometry().intersects(assistant.frameGeometry()), qPrintable(where()));
        QVERIFY2(area().contains(assistant.frameGeometry()), qPrintable(where()));
        QVERIFY2(window.frameGeometry().left() >= area().left() && window.frameGeometry().right() <= area().right(),
                 qPrintable(where()));
        QVERIFY2(assistant.width() >= AssistantWindow::minimumBesideWidth, qPrintable(where()));

        // Later the main window's least width grows (its panes settling, a wider toolbar), as far
        // as the screen leaves the assistant its least width beside it: the window grows under
        // the assistant, which moves aside again.
        const int decoration = window.frameGeometry().width() - window.width();
        const int wider = std::min(window.width() + 40,
                                   area().width() - 8 - AssistantWindow::minimumBesideWidth - 2 * decoration);
        if (wider <= window.width())
            return;
        window.setMinimumWidth(wider);
        QTRY_VERIFY2(window.width() >= wider, qPrintable(where()));
        QTRY_VERIFY2(!window.frameGeometry().intersects(assistant.frameGeometry()), qPrintable(where()));
        QVERIFY2(area().contains(assistant.frameGeometry()), qPrintable(where()));
        QVERIFY2(assistant.width() >= AssistantWindow::minimumBesideWidth, qPrintable(where()));
        window.setMinimumWidth(0);
    }

    // The Sign In sheet is no taller than the screen; everything on it can be reached, the
    // close button clear of the scroll bar.
    void theSignInSheetFits()
    {
        AuthManager auth(AuthSettings::fromDeployment());
        SignInSheet sheet(&auth);
        sheet.show();
        QVERIFY(QTest::qWaitForWindowExposed(&sheet));
        // With the message that no address was given, the sheet's tallest.
        sheet.submitEmailSignIn();
        QVERIFY(sheet.errorLabel()->isVisible());
        QCoreApplication::processEvents();
        QVERIFY2(sheet.height() <= area().height(), qPrintable(describe(sheet.geometry())));
        auto *scroll = sheet.findChild<QScrollArea *>();
        QVERIFY(scroll);
        for (QWidget *part : QList<QWidget *>{sheet.appleButton(), sheet.githubButton(), sheet.emailField(),
                                              sheet.submitButton(), sheet.errorLabel()}) {
            scroll->ensureWidgetVisible(part, 0, 0);
            QCoreApplication::processEvents();
            QVERIFY2(wholeInView(part), qPrintable(part->objectName() + part->metaObject()->className()));
        }
        auto *close = sheet.findChild<QWidget *>(QStringLiteral("closeButton"));
        QVERIFY(close && close->isVisible());
        const QRect closeAt(close->mapTo(&sheet, QPoint()), close->size());
        QVERIFY(sheet.rect().contains(closeAt));
        QScrollBar *bar = scroll->verticalScrollBar();
        if (bar->isVisible())
            QTRY_VERIFY2(!QRect(close->mapTo(&sheet, QPoint()), close->size()).intersects(QRect(bar->mapTo(&sheet, QPoint()), bar->size())),
                         qPrintable(describe(QRect(close->mapTo(&sheet, QPoint()), close->size())) + QStringLiteral(" over ")
                                    + describe(QRect(bar->mapTo(&sheet, QPoint()), bar->size()))));
        scroll->verticalScrollBar()->setValue(0);
        keepPicture(&sheet, QStringLiteral("sign-in-sheet"));
    }

    // A colour well's picker shows whole: no scroll bar, and the opacity, the HTML field and
    // Add to Custom Colors in view.
    void theColourPickerShowsWhole()
    {
        ColorWell well;
        well.setColor(QColor(0x11, 0x22, 0x33, 0x80));
        well.show();
        well.click();
        QVERIFY(well.dialog());
        QPointer<QWidget> window = well.dialog()->window();
        QTRY_VERIFY(window->isVisible());
        QCoreApplication::processEvents();
        QVERIFY2(window->width() <= area().width() && window->height() <= area().height(), qPrintable(describe(window->geometry())));
        for (QScrollBar *bar : window->findChildren<QScrollBar *>())
            QVERIFY2(!bar->isVisible(), qPrintable(describe(window->geometry())));
        QList<QWidget *> parts;
        for (QLabel *label : well.dialog()->findChildren<QLabel *>())
            if (QString(label->text()).remove(QLatin1Char('&')).contains(QLatin1String("Alpha"))
                || label->text().contains(QLatin1String("HTML")))
                parts << label << label->buddy();
        for (QPushButton *button : well.dialog()->findChildren<QPushButton *>())
            if (button->text().contains(QLatin1String("Custom Colors")))
                parts << button;
        QCOMPARE(parts.size(), 5);
        for (QWidget *part : parts) {
            QVERIFY(part);
            QVERIFY2(wholeInView(part), qPrintable(part->metaObject()->className()));
        }
        keepPicture(window, QStringLiteral("colour-picker"));
        window->close();
        QTRY_VERIFY(!window);
    }
};

int main(int argc, char *argv[])
{
    // One 1024×640 screen.
    QTemporaryDir dir;
    const QString config = dir.filePath(QStringLiteral("screen.json"));
    QFile file(config);
    if (!file.open(QIODevice::WriteOnly))
        return 1;
    file.write(R"({"screens": [{"name": "short", "x": 0, "y": 0, "width": 1024, "height": 640, "logicalDpi": 96, "logicalBaseDpi": 96, "dpr": 1}]})");
    file.close();
    qputenv("QT_QPA_PLATFORM", "offscreen:configfile=" + QFile::encodeName(config));
    WebEngineSetup::prepare();
    AppSchemeHandler::registerScheme();
    QApplication app(argc, argv);
    ShortScreenTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_shortscreen.moc"
