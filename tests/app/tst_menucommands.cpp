// The menu bar: every menu, item, key equivalent and enabled state, and that items act on the
// application's delegate.

#include "app/AppDelegate.h"
#include "app/FileMenuActionsManager.h"
#include "app/MenuManager.h"
#include "documents/SavePanelHelper.h"
#include "platform/ResourceLocator.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QScopeGuard>
#include <QTemporaryDir>

#include <QApplication>
#include <QMenu>
#include <QMenuBar>
#include <QTest>

namespace {

QString plain(const QString &title)
{
    // Mnemonic ampersands are dropped while a literal "&&" survives as one "&": "&&" is parked as
    // \x01, every other "&" is removed, then \x01 turns back into "&". For example, "Save &As..."
    // becomes "Save As..." and "Messages && Arrows" becomes "Messages & Arrows".
    return QString(title).replace(QStringLiteral("&&"), QStringLiteral("\x01")).remove(QLatin1Char('&')).replace(QChar(1), QLatin1Char('&'));
}

// "Title [keys]" lines of a menu; "---" for separators, "Title >" for submenus.
QStringList describe(QMenu *menu)
{
    // One line per action, in the menu's own order, so the comparisons below also check the order
    // and the place of each separator.
    QStringList lines;
    for (QAction *a : menu->actions()) {
        if (a->isSeparator()) {
            lines << QStringLiteral("---");
            continue;
        }
        // The shortcut is written as PortableText, so the expected "[Ctrl+N]" strings are the same
        // on every platform, whatever the native key names.
        QString line = plain(a->text());
        // A submenu shows up as " >" only; its own items are checked through submenu().
        if (a->menu())
            line += QStringLiteral(" >");
        // The primary key; desktops may add their own further standard keys.
        if (!a->shortcut().isEmpty())
            line += QStringLiteral(" [") + a->shortcut().toString(QKeySequence::PortableText) + QLatin1Char(']');
        lines << line;
    }
    return lines;
}

// Finds a submenu by its title without mnemonics. Only the first match counts, and it returns
// nullptr when no action with a submenu has that title.
QMenu *submenu(QMenu *menu, const QString &title)
{
    for (QAction *a : menu->actions())
        if (a->menu() && plain(a->text()) == title)
            return a->menu();
    return nullptr;
}

} // namespace

// The test functions share one delegate and one menu bar, both set up once in initTestCase, so
// items triggered by later tests act on the same delegate whose signals they listen to.
class MenuCommandsTest : public QObject
{
    Q_OBJECT

    QMenuBar m_bar;
    // Owned by the test: it is created in initTestCase and deleted in cleanupTestCase.
    AppDelegate *m_delegate = nullptr;

    // Looks up a top-level menu of m_bar by its title without mnemonics; returns nullptr when none
    // matches.
    QMenu *menu(const QString &title)
    {
        for (QAction *a : m_bar.actions())
            if (plain(a->text()) == title)
                return a->menu();
        return nullptr;
    }

private slots:
    void initTestCase()
    {
        m_delegate = new AppDelegate;
        // The bar is filled once; every later test reads or triggers these same actions.
        MenuManager::populateMenuBar(&m_bar);
    }

    void cleanupTestCase() { delete m_delegate; }

    void menuBarHoldsEveryCommand()
    {
        QStringList titles;
        for (QAction *a : m_bar.actions())
            titles << plain(a->text());
        // The top-level titles must match exactly, in this order.
        QCOMPARE(titles, (QStringList{QStringLiteral("File"), QStringLiteral("Edit"), QStringLiteral("Window"), QStringLiteral("Help")}));

        QCOMPARE(describe(menu(QStringLiteral("File"))),
                 (QStringList{QStringLiteral("New [Ctrl+N]"), QStringLiteral("New From Template >"), QStringLiteral("---"),
                              QStringLiteral("Open File... [Ctrl+O]"), QStringLiteral("Open Folder... [Ctrl+Shift+O]"),
                              QStringLiteral("Open Recently >"), QStringLiteral("---"), QStringLiteral("Save [Ctrl+S]"),
                              QStringLiteral("Save As... [Ctrl+Shift+S]"), QStringLiteral("Export As >"), QStringLiteral("Share...")}));
        // After populateMenuBar alone, Open Recently holds just its "Loading..." item.
        QCOMPARE(describe(submenu(menu(QStringLiteral("File")), QStringLiteral("Open Recently"))),
                 QStringList{QStringLiteral("Loading...")});
        QCOMPARE(describe(submenu(menu(QStringLiteral("File")), QStringLiteral("Export As"))),
                 (QStringList{QStringLiteral(".svg"), QStringLiteral(".png"), QStringLiteral(".pdf"), QStringLiteral(".msd"),
                              QStringLiteral(".sequence")}));
        QCOMPARE(describe(submenu(menu(QStringLiteral("File")), QStringLiteral("New From Template"))),
                 (QStringList{QStringLiteral("Basic Example >"), QStringLiteral("Messages & Arrows >"),
                              QStringLiteral("Notes & Fragments >"), QStringLiteral("Group Coloring >"),
                              QStringLiteral("Autonumbering >"), QStringLiteral("Styling >"), QStringLiteral("Mermaid >")}));

        // Standard key sequences of the desktop (Redo also answers Ctrl+Y where that is usual).
        const QStringList edit = describe(menu(QStringLiteral("Edit")));
        // Seven lines are expected: Undo, Redo, Cut, Copy, Paste, a separator and Select All.
        // Redo's primary key differs between desktops, so it is checked only by its prefix and by
        // Ctrl+Shift+Z being among its shortcuts.
        QCOMPARE(edit.size(), 7);
        QCOMPARE(edit.at(0), QStringLiteral("Undo [Ctrl+Z]"));
        QVERIFY(edit.at(1).startsWith(QLatin1String("Redo [")));
        QVERIFY(menu(QStringLiteral("Edit"))->actions().at(1)->shortcuts().contains(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Z)));
        // Everything after Undo and Redo must match exactly.
        QCOMPARE(edit.mid(2), (QStringList{QStringLiteral("Cut [Ctrl+X]"), QStringLiteral("Copy [Ctrl+C]"),
                                           QStringLiteral("Paste [Ctrl+V]"), QStringLiteral("---"),
                                           QStringLiteral("Select All [Ctrl+A]")}));
        QCOMPARE(describe(menu(QStringLiteral("Window"))),
                 (QStringList{QStringLiteral("Reset Zoom to 100% [Ctrl+0]"), QStringLiteral("Zoom In [Ctrl++]"),
                              QStringLiteral("Zoom Out [Ctrl+-]")}));
        QCOMPARE(describe(menu(QStringLiteral("Help"))),
                 (QStringList{QStringLiteral("PlantUML Guide"), QStringLiteral("Mermaid Guide")}));
    }

    void everyItemIsEnabledWithoutACurrentFile()
    {
        // This is a precondition, so that the check below shows that no item needs an open file to
        // be enabled.
        QVERIFY(!m_delegate->currentFilePath());
        // The std::function refers to itself so that it can recurse into submenus of any depth. A
        // failing QVERIFY2 leaves only the lambda, but the failure is still recorded and names the
        // item's text.
        std::function<void(QMenu *)> check = [&check](QMenu *m) {
            for (QAction *a : m->actions()) {
                QVERIFY2(a->isEnabled(), qPrintable(a->text()));
                if (a->menu())
                    check(a->menu());
            }
        };
        for (QAction *a : m_bar.actions())
            check(a->menu());
    }

    // With no program for PDF files the guide says so in the window; with one it says nothing.
    void guideWithoutAPdfProgramSaysSo()
    {
        // The guide has this file name; the message checked below must contain it.
        const QString guide = ResourceLocator::webContentPath() + QStringLiteral("/marmaid-documentation.pdf");
        if (!QFileInfo(guide).isFile())
            QSKIP("the guides are not built");
        // Only notices flagged as errors are collected.
        QStringList failures;
        const QMetaObject::Connection heard =
            connect(m_delegate, &AppDelegate::noticeRequested, this, [&failures](const QString &message, bool error) {
            if (error)
                failures << message;
        });
        QTemporaryDir desktop;
        // Each variable's old value is kept. A null QByteArray means it was unset, so on restore
        // it is unset again rather than set to an empty value.
        const QByteArray saved[] = {qgetenv("XDG_DATA_DIRS"), qgetenv("XDG_CONFIG_DIRS"), qgetenv("XDG_CONFIG_HOME"),
                                    qgetenv("XDG_DATA_HOME"), qgetenv("XDG_CURRENT_DESKTOP")};
        // The guard runs on every exit, including a failed QCOMPARE, so later tests see the user's
        // environment again and the lambda stops listening.
        const auto restore = qScopeGuard([&]() {
            const char *names[] = {"XDG_DATA_DIRS", "XDG_CONFIG_DIRS", "XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CURRENT_DESKTOP"};
            for (int i = 0; i < 5; ++i)
                saved[i].isNull() ? qunsetenv(names[i]) : qputenv(names[i], saved[i]);
            disconnect(heard);
        });
        // The XDG data and config lookups are pointed at empty directories, so no PDF handler can
        // be found at first. XDG_CURRENT_DESKTOP is unset so that no desktop-specific mimeapps
        // list is consulted.
        QDir(desktop.path()).mkpath(QStringLiteral("data/applications"));
        QDir(desktop.path()).mkpath(QStringLiteral("config"));
        qputenv("XDG_DATA_DIRS", desktop.filePath(QStringLiteral("data")).toUtf8());
        qputenv("XDG_DATA_HOME", desktop.filePath(QStringLiteral("data")).toUtf8());
        qputenv("XDG_CONFIG_DIRS", desktop.filePath(QStringLiteral("config")).toUtf8());
        qputenv("XDG_CONFIG_HOME", desktop.filePath(QStringLiteral("config")).toUtf8());
        qunsetenv("XDG_CURRENT_DESKTOP");
        // Index 1 of Help is "Mermaid Guide", following the order checked in
        // menuBarHoldsEveryCommand.
        QAction *item = menu(QStringLiteral("Help"))->actions().at(1);

        // The notice is counted right after trigger returns, so it must be emitted while trigger
        // runs.
        item->trigger();
        QCOMPARE(failures.size(), 1);
        QVERIFY(failures.first().startsWith(QStringLiteral("No program is set up to show PDF files, so marmaid-documentation.pdf cannot be shown.")));
        // The full path, in native separators, is part of the message.
        QVERIFY(failures.first().contains(QDir::toNativeSeparators(guide)));

        // The desktop entry runs "true", which exits at once, and it declares application/pdf.
        QFile viewer(desktop.filePath(QStringLiteral("data/applications/quiet-viewer.desktop")));
        QVERIFY(viewer.open(QIODevice::WriteOnly));
        viewer.write("[Desktop Entry]\nType=Application\nName=Quiet\nExec=true %f\nMimeType=application/pdf;\n");
        viewer.close();
        // mimeapps.list makes the entry the default for application/pdf.
        QFile defaults(desktop.filePath(QStringLiteral("config/mimeapps.list")));
        QVERIFY(defaults.open(QIODevice::WriteOnly));
        defaults.write("[Default Applications]\napplication/pdf=quiet-viewer.desktop\n");
        defaults.close();
        // With a program set up, the guide is handed to the desktop (a test platform may still
        // refuse to start it, which is then said in its own words).
        item->trigger();
        // The first failure came from the earlier trigger, so only the later ones are checked.
        for (const QString &failure : failures.mid(1))
            QVERIFY2(!failure.startsWith(QStringLiteral("No program is set up")), qPrintable(failure));

    }

    void templateItemStartsANewDocumentWithItsText()
    {
        std::optional<QString> proposed;
        QString written;
        // The save panel proposes the template's file name; choosing a place writes the text.
        const QString dir = QDir::temp().filePath(QStringLiteral("menus-template-test"));
        // Leftovers from an earlier run are removed first, so the exists() check below cannot pass
        // on an old file.
        QDir(dir).removeRecursively();
        QDir().mkpath(dir);
        // The presenter records the proposed name and answers at once with a path in dir, so no
        // real panel appears.
        SavePanelHelper::setPresenter([&](const SavePanelHelper::SavePanelConfig &config, QWidget *, SavePanelHelper::Completion done) {
            proposed = config.defaultFileName;
            done(dir + QLatin1Char('/') + config.defaultFileName);
        });
        // The default presenter comes back even if a check fails.
        const auto restorePanel = qScopeGuard([] { SavePanelHelper::setPresenter({}); });
        // The first item of the Mermaid template submenu is the one triggered.
        QMenu *mermaid = submenu(submenu(menu(QStringLiteral("File")), QStringLiteral("New From Template")), QStringLiteral("Mermaid"));
        mermaid->actions().first()->trigger();
        // QTRY polls while the event loop runs, because the panel may be shown after trigger has
        // returned.
        QTRY_VERIFY(proposed.has_value());
        QCOMPARE(*proposed, QStringLiteral("Basic Example.msd"));
        QFile file(dir + QStringLiteral("/Basic Example.msd"));
        QTRY_VERIFY(file.exists());
        QVERIFY(file.open(QIODevice::ReadOnly));
        // Only the start of the written template is compared.
        QVERIFY(file.readAll().startsWith("sequenceDiagram\n    User->>Server: Login request"));
        SavePanelHelper::setPresenter({});
        QDir(dir).removeRecursively();
    }
};

QTEST_MAIN(MenuCommandsTest)
#include "tst_menucommands.moc"
