// Development tool: shows the main window in each of its six layouts, in a light or a dark
// palette, and takes a screenshot of the X display after each (needs `import` and an X server).
// Usage: orvinta_window_shots <output folder> light|dark <diagram file>

#include "app/AppDelegate.h"
#include "app/OrvintaApp.h"
#include "settings/AppLayoutManager.h"
#include "mainwindow/ContentView.h"
#include "platform/WebEngineSetup.h"

#include <QApplication>
#include <QPalette>
#include <QProcess>
#include <QStyle>
#include <QStyleFactory>
#include <QTest>

int main(int argc, char *argv[])
{
    WebEngineSetup::prepare();
    QApplication application(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Orvinta"));
    QApplication::setOrganizationName(QStringLiteral("Orvinta"));
    // The output folder defaults to the current directory. Only the exact word "dark" selects the
    // dark palette; anything else, or nothing, gives light.
    const QString out = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral(".");
    const bool dark = argc > 2 && QByteArray(argv[2]) == "dark";
    // Fusion is set first, so the palettes below apply to a known style.
    QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
    if (dark) {
        QPalette p;
        p.setColor(QPalette::Window, QColor(40, 40, 43));
        p.setColor(QPalette::WindowText, QColor(230, 230, 230));
        p.setColor(QPalette::Base, QColor(30, 30, 32));
        p.setColor(QPalette::AlternateBase, QColor(45, 45, 48));
        p.setColor(QPalette::Text, QColor(230, 230, 230));
        p.setColor(QPalette::Button, QColor(50, 50, 54));
        p.setColor(QPalette::ButtonText, QColor(230, 230, 230));
        p.setColor(QPalette::Highlight, QColor(10, 110, 230));
        p.setColor(QPalette::HighlightedText, Qt::white);
        p.setColor(QPalette::ToolTipBase, QColor(50, 50, 54));
        p.setColor(QPalette::ToolTipText, QColor(230, 230, 230));
        p.setColor(QPalette::Disabled, QPalette::ButtonText, QColor(120, 120, 120));
        p.setColor(QPalette::Disabled, QPalette::WindowText, QColor(120, 120, 120));
        p.setColor(QPalette::Disabled, QPalette::Text, QColor(120, 120, 120));
        QApplication::setPalette(p);
    } else {
        // Light shots use the style's standard palette rather than the desktop's colours.
        QApplication::setPalette(QApplication::style()->standardPalette());
    }
    OrvintaApp app;
    app.showMainWindow();
    // The launch step is called by hand here, after the window has been shown.
    app.appDelegate()->applicationDidFinishLaunching();
    ContentView *window = app.mainWindow();
    // The window is placed at the top left at a fixed size, because import captures the whole root
    // window.
    window->move(0, 0);
    window->resize(1400, 900);
    if (argc > 3)
        app.appDelegate()->openDocumentAtPath(QString::fromLocal8Bit(argv[3]));
    // A fixed 4 s pause lets the window and any opened document settle before the first shot.
    QTest::qWait(4000);
    int n = 1;
    // Shots are numbered in layout order, e.g. "<out>/3-dark.png" for the third layout.
    for (AppLayout layout : AppLayouts::allCases()) {
        AppLayoutManager::shared().setSelectedLayout(layout);
        // Each layout gets 1.5 s to apply before its capture.
        QTest::qWait(1500);
        // execute blocks until import ends. Its exit code is not checked, so a failed capture
        // leaves no file and the loop continues.
        QProcess::execute(QStringLiteral("import"), {QStringLiteral("-window"), QStringLiteral("root"),
                                                     QStringLiteral("%1/%2-%3.png").arg(out).arg(n++).arg(dark ? "dark" : "light")});
    }
    return 0;
}
