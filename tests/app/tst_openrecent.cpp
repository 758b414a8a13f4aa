// The Open Recently submenu of the File menu: placement, content, actions and repair.
#include "app/AppDelegate.h"
#include "documents/MSDDocument.h"
#include "app/MenuManager.h"
#include "documents/RecentFilesManager.h"
#include "platform/DesktopRecentDocuments.h"
#include "app/FileListServices.h"
#include "platform/NotificationCenter.h"
#include "platform/Preferences.h"
#include "sidebar/VirtualFolderManager.h"
#include "../AnswerQuestion.h"

#include <QApplication>
#include <QDir>
#include <QFontMetrics>
#include <QMainWindow>
#include <QMenuBar>
#include <QTemporaryDir>
#include <QFileInfo>
#include <QTest>
#include <QUrl>
#include <QXmlStreamReader>
#include <algorithm>

namespace {
// Takes the raw action text, so mnemonic ampersands stay doubled, as in "a&&b.msd" below.
// Separators read "---".
QStringList titles(const QMenu *menu)
{
    QStringList list;
    for (const QAction *a : menu->actions())
        list << (a->isSeparator() ? QStringLiteral("---") : a->text());
    return list;
}

// Adds an "Open Recently" submenu holding only "Loading...", as populateMenuBar leaves it. With a
// null before, insertMenu appends it at the end of the menu.
QMenu *addPlaceholder(QMenu *file, QAction *before = nullptr)
{
    auto *placeholder = new QMenu(QStringLiteral("Open Recently"), file);
    placeholder->addAction(QStringLiteral("Loading..."));
    file->insertMenu(before, placeholder);
    return placeholder;
}
} // namespace

// Each test gets a new window with an empty File menu, while the delegate lives for the whole run.
// init points the delegate's MenuManager at the new window's menu bar, so setupOpenRecentMenu and
// openRecentItem work on that menu.
class TestOpenRecent : public QObject
{
    Q_OBJECT
    AppDelegate *m_delegate = nullptr;
    QMainWindow *m_window = nullptr;
    QMenu *m_file = nullptr;
    // Every file the tests create lives here, and it is removed when the test object goes.
    QTemporaryDir m_dir;

    MenuManager *menus() { return m_delegate->menuManager(); }
    // Writes "sequenceDiagram\n" so the path exists on disk. The path is returned even if the file
    // could not be opened.
    QString existing(const QString &name)
    {
        const QString path = m_dir.filePath(name);
        QFile f(path);
        if (f.open(QIODevice::WriteOnly))
            f.write("sequenceDiagram\n");
        return path;
    }

private slots:
    void initTestCase() { m_delegate = new AppDelegate; }
    void cleanupTestCase() { delete m_delegate; }

    void init()
    {
        // Preferences and the recent files are wiped before each test, so no list carries over
        // from an earlier one.
        Preferences::standard().clear();
        m_delegate->recentFilesManager()->clearRecentFiles();
        m_delegate->setRecentFiles({});
        // A new window per test. Deleting it in cleanup also deletes its menu bar, File menu and
        // every submenu parented to it, including the RecentFilesMenu objects built on it.
        m_window = new QMainWindow;
        m_window->setProperty("orvintaMainWindow", true);
        m_file = m_window->menuBar()->addMenu(QStringLiteral("File"));
        // Without this, the manager would look for the File menu in an earlier window's bar.
        menus()->menuBar = m_window->menuBar();
    }
    void cleanup()
    {
        delete m_window;
    }

    void thePlaceholderIsReplacedInPlace()
    {
        m_file->addAction(QStringLiteral("New"));
        m_file->addSeparator();
        m_file->addAction(QStringLiteral("Open File..."));
        addPlaceholder(m_file);
        m_file->addSeparator();
        m_file->addAction(QStringLiteral("Save"));
        // The placeholder at index 3 is swapped for the live submenu; the items around it keep
        // their places.
        menus()->setupOpenRecentMenu();
        QCOMPARE(titles(m_file), (QStringList{"New", "---", "Open File...", "Open Recently", "---", "Save"}));
        auto *live = qobject_cast<RecentFilesMenu *>(m_file->actions().at(3)->menu());
        QVERIFY(live);
        // An empty recent list shows a single disabled "No recent files" item.
        QCOMPARE(titles(live), QStringList{"No recent files"});
        QVERIFY(!live->actions().at(0)->isEnabled());

        // Running it again on the live submenu changes neither its place nor the menu.
        menus()->setupOpenRecentMenu();
        // The second call keeps the same submenu object and the action count stays at 6.
        QCOMPARE(m_file->actions().at(3)->menu(), live);
        QCOMPARE(m_file->actions().size(), 6);
    }

    void newItemPlacement_data()
    {
        QTest::addColumn<QStringList>("items");
        QTest::addColumn<QStringList>("expected");
        // Without a placeholder, the setup picks the place itself. Each row gives the menu before
        // the setup and the expected menu after it.
        QTest::newRow("after the last Open...")
            << QStringList{"New", "Open...", "Import", "Open...", "---", "Save"}
            << QStringList{"New", "Open...", "Import", "Open...", "Open Recently", "---", "Save"};
        QTest::newRow("before the first separator below the first item")
            << QStringList{"---", "New", "---", "Save"} << QStringList{"---", "New", "Open Recently", "---", "Save"};
        QTest::newRow("at the end") << QStringList{"New", "Save"} << QStringList{"New", "Save", "Open Recently"};
        // A plain action titled "Open Recently" is reused, not joined by a second one: three items
        // before, three after.
        QTest::newRow("a plain item without submenu is replaced")
            << QStringList{"New", "Open Recently", "Save"} << QStringList{"New", "Open Recently", "Save"};
    }
    void newItemPlacement()
    {
        QFETCH(QStringList, items);
        QFETCH(QStringList, expected);
        for (const QString &item : items)
            item == QLatin1String("---") ? void(m_file->addSeparator()) : void(m_file->addAction(item));
        menus()->setupOpenRecentMenu();
        QCOMPARE(titles(m_file), expected);
        // Whichever place was chosen, the item carries a live submenu.
        QVERIFY(qobject_cast<RecentFilesMenu *>(menus()->openRecentItem()->menu()));
    }

    void contentFollowsTheRecentFilesAndItsItemsAct()
    {
        const QString a = existing(QStringLiteral("a.msd"));
        const QString b = existing(QStringLiteral("b.msd"));
        // This path is never created, so the list holds a missing file.
        const QString gone = m_dir.filePath(QStringLiteral("deleted.msd"));
        addPlaceholder(m_file);
        menus()->setupOpenRecentMenu();
        auto *live = qobject_cast<RecentFilesMenu *>(menus()->openRecentItem()->menu());
        QVERIFY(live);

        // The list changes without a refresh: opening the submenu shows it anyway.
        m_delegate->setRecentFiles({b, gone, a});
        // The signal is emitted by hand, as opening the menu would emit it; the test expects this
        // to rebuild the content from the current list.
        emit live->aboutToShow();
        // The order follows the list as given. A missing file is still listed, and all five
        // actions are enabled.
        QCOMPARE(titles(live), (QStringList{"b.msd", "deleted.msd", "a.msd", "---", "Clear Menu"}));
        for (QAction *action : live->actions())
            QVERIFY(action->isEnabled());
        // The action's data holds the full path, which trigger opens.
        QCOMPARE(live->actions().at(1)->data().toString(), gone);

        QStringList selected;
        QObject context;
        // The observer is tied to context, which is destroyed when this function returns, so the
        // registration ends with the test.
        NotificationCenter::defaultCenter().observe(QStringLiteral("SelectFile"), &context,
                                                    [&](const QVariant &object, const QVariantMap &) {
                                                        selected << object.toString();
                                                    });
        QStringList failures;
        connect(m_delegate, &AppDelegate::noticeRequested, &context,
                [&](const QString &message, bool error) { if (error) failures << message; });
        // A missing file opens no document and selects nothing; only one error notice is emitted,
        // naming the file.
        live->actions().at(1)->trigger(); // the deleted file: shown in the window, nothing else
        QVERIFY(!m_delegate->currentDocument());
        QCOMPARE(failures.size(), 1);
        QVERIFY2(failures.first().contains(QFileInfo(gone).fileName()) && failures.first().contains(QStringLiteral("no such file")),
                 qPrintable(failures.first()));
        QVERIFY(selected.isEmpty());
        live->actions().at(0)->trigger();
        QVERIFY(m_delegate->currentDocument());
        // The document's path is compared in absolute form.
        QCOMPARE(m_delegate->currentDocument()->filePath().value_or(QString()), QFileInfo(b).absoluteFilePath());
        // Selected once the document is open (a file that fails to open is never selected).
        QCOMPARE(selected, QStringList{b});
        QCOMPARE(m_delegate->currentFilePath().value_or(QString()), b);

        QString asked;
        // Clear Menu asks first, so the answer is set up before the trigger.
        answerNextQuestion(QStringLiteral("Clear"), &asked); // the row b.msd got goes too
        live->actions().last()->trigger(); // Clear Menu
        QVERIFY(m_delegate->recentFiles().isEmpty());
        // Clearing stores an empty list under the key rather than removing the key.
        QCOMPARE(Preferences::standard().value(QStringLiteral("com.orvinta.recentFiles")).toList().size(), 0);
        QVERIFY(Preferences::standard().contains(QStringLiteral("com.orvinta.recentFiles")));
        QCOMPARE(titles(live), QStringList{"No recent files"});
    }

    // Clear Menu empties the sidebar's folder tree too: it asks first, naming what goes, and
    // Cancel (also Escape, or Return on the default button) leaves the list and the tree as they
    // were.
    void clearMenuAsksBeforeItEmptiesTheSidebar_data()
    {
        QTest::addColumn<QString>("answer");
        QTest::addColumn<bool>("cleared");
        QTest::newRow("Cancel") << QStringLiteral("Cancel") << false;
        QTest::newRow("Escape") << QStringLiteral("Escape") << false;
        QTest::newRow("Return") << QStringLiteral("Return") << false;
        // Only this row expects the list and the tree to be emptied.
        QTest::newRow("Clear") << QStringLiteral("Clear") << true;
    }
    void clearMenuAsksBeforeItEmptiesTheSidebar()
    {
        QFETCH(QString, answer);
        QFETCH(bool, cleared);
        const QString a = existing(QStringLiteral("designs-a.msd"));
        const QString b = existing(QStringLiteral("designs-b.msd"));
        VirtualFolderManager *tree = m_delegate->virtualFolderManager();
        // One folder with two file rows; the question must state these counts as "1 folder" and "2
        // file rows".
        tree->virtualFolders = {VirtualFolder{QUuid::createUuid(), QStringLiteral("Designs"),
                                              {FileTreeItem::file(a), FileTreeItem::file(b)}, true}};
        // The folder is saved so that the reload below can check what was stored, not just memory.
        tree->saveVirtualFolders();
        m_delegate->publishVirtualFolders();
        m_delegate->setRecentFiles({a});
        // Snapshot used to show that a refused question changes nothing.
        const QList<VirtualFolder> before = tree->virtualFolders;

        addPlaceholder(m_file);
        menus()->setupOpenRecentMenu();
        QMenu *live = menus()->openRecentItem()->menu();
        // Fills the submenu so that its last action is Clear Menu.
        emit live->aboutToShow();
        QCOMPARE(live->actions().last()->text(), QStringLiteral("Clear Menu"));
        QString asked;
        // Keys go to the question as the user's would, once it is up.
        QTimer keys;
        // The question is expected up while trigger runs, so the keys come from a timer that polls
        // every 20 ms until a QMessageBox is the active modal widget.
        if (answer == QLatin1String("Escape") || answer == QLatin1String("Return")) {
            const Qt::Key key = answer == QLatin1String("Escape") ? Qt::Key_Escape : Qt::Key_Return;
            connect(&keys, &QTimer::timeout, &keys, [&asked, &keys, key] {
                auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
                if (!box)
                    return;
                // Stopped before the click, so only one key is sent.
                keys.stop();
                // The same text answerNextQuestion records is collected here: the main text and
                // the informative text.
                asked = box->text() + QLatin1Char('\n') + box->informativeText();
                QTest::keyClick(box, key);
            });
            keys.start(20);
        } else {
            answerNextQuestion(answer, &asked);
        }
        live->actions().last()->trigger();
        QVERIFY2(asked.contains(QStringLiteral("1 folder")) && asked.contains(QStringLiteral("2 file rows"))
                     && asked.contains(QStringLiteral("Open Recently")),
                 qPrintable(asked));
        if (cleared) {
            QVERIFY(m_delegate->recentFiles().isEmpty());
            QVERIFY(tree->allFilePaths().isEmpty());
            QVERIFY(m_delegate->virtualFolders().isEmpty());
        } else {
            QCOMPARE(m_delegate->recentFiles(), QStringList{a});
            QCOMPARE(tree->virtualFolders, before);
            // A new delegate reads the saved folders, which shows that the stored tree kept both
            // files.
            AppDelegate reloaded;
            reloaded.virtualFolderManager()->loadVirtualFolders();
            QCOMPARE(reloaded.virtualFolderManager()->allFilePaths(), (QStringList{a, b}));
        }
        // The folder is removed and saved, so the following tests start without it.
        tree->virtualFolders.clear();
        tree->saveVirtualFolders();
        m_delegate->publishVirtualFolders();
    }

    void addingARecentFileRefillsTheSubmenu()
    {
        addPlaceholder(m_file);
        menus()->setupOpenRecentMenu();
        const QString c = existing(QStringLiteral("c.msd"));
        m_delegate->addToRecentFiles(c);
        // The second call comes while the first addition is still pending, so the list ends with c
        // only once.
        m_delegate->addToRecentFiles(c); // pending: one addition only
        // QTRY is needed because the addition lands after the calls return.
        QTRY_COMPARE(m_delegate->recentFiles(), QStringList{c});
        // The submenu is refilled with no aboutToShow emitted.
        QCOMPARE(titles(menus()->openRecentItem()->menu()), (QStringList{"c.msd", "---", "Clear Menu"}));
    }

    // Names that repeat carry their folder; a name that is alone does not.
    void repeatedNamesShowTheirFolder()
    {
        QDir(m_dir.path()).mkpath(QStringLiteral("work/x"));
        QDir(m_dir.path()).mkpath(QStringLiteral("home/x"));
        const QString work = existing(QStringLiteral("work/flow.msd"));
        const QString home = existing(QStringLiteral("home/flow.msd"));
        const QString deepWork = existing(QStringLiteral("work/x/a&b.msd"));
        const QString deepHome = existing(QStringLiteral("home/x/a&b.msd"));
        const QString single = existing(QStringLiteral("single.msd"));
        // Two names repeat: "flow.msd" in folders that differ by their own name, and "a&b.msd" in
        // two folders both named "x".
        m_delegate->setRecentFiles({work, home, single, deepWork, deepHome});
        // Folders of the same name are told apart by their whole path, the home folder as "~".
        const auto folder = [](const QString &path) {
            QString parent = QFileInfo(path).absolutePath();
            if (parent.startsWith(QDir::homePath() + QLatin1Char('/')))
                parent = QStringLiteral("~") + parent.mid(QDir::homePath().size());
            return parent;
        };
        auto *menu = new RecentFilesMenu(m_delegate, m_window);
        // For "flow.msd" the folder's own name tells them apart; both "x" folders need their whole
        // path. "&" appears doubled so it is not read as a mnemonic.
        QCOMPARE(titles(menu), (QStringList{"flow.msd — work", "flow.msd — home", "single.msd", "a&&b.msd — " + folder(deepWork),
                                            "a&&b.msd — " + folder(deepHome), "---", "Clear Menu"}));
        // The second item opens the home copy, although both copies show the same file name.
        QCOMPARE(menu->actions().at(1)->data().toString(), home);
    }

    // A long name is cut in its middle: the menu keeps a sane width, the item still opens the
    // whole path and shows it as its tip.
    void longNamesAreCutInTheMiddle()
    {
        // The name is 120 + 8 + 100 + 4 = 232 characters, far wider than an item may be.
        const QString name = QString(120, QLatin1Char('a')) + QStringLiteral("-middle-") + QString(100, QLatin1Char('z')) + QStringLiteral(".msd");
        const QString path = existing(name);
        m_delegate->setRecentFiles({path});
        auto *menu = new RecentFilesMenu(m_delegate, m_window);
        const QAction *item = menu->actions().first();
        // U+2026 is the ellipsis that marks the cut.
        QVERIFY2(item->text().contains(QChar(0x2026)), qPrintable(item->text()));
        QVERIFY(item->text().startsWith(QStringLiteral("aaaa")) && item->text().endsWith(QStringLiteral("zz.msd")));
        // The shortened text fits within maximumItemWidth in the menu's font.
        QVERIFY(QFontMetrics(menu->font()).horizontalAdvance(item->text()) <= RecentFilesMenu::maximumItemWidth);
        // The whole menu stays under that width plus 200 pixels.
        QVERIFY(menu->sizeHint().width() < RecentFilesMenu::maximumItemWidth + 200);
        QCOMPARE(item->data().toString(), path);
        QCOMPARE(item->toolTip(), path);
    }

    void aRebuiltFileMenuGetsTheLiveSubmenuBack()
    {
        m_file->addAction(QStringLiteral("New"));
        addPlaceholder(m_file);
        menus()->setupOpenRecentMenu();
        // From here on, the manager is expected to notice when the File menu is rebuilt.
        menus()->watchForMenuRebuilds();
        // The File menu is built again with the placeholder.
        QAction *item = menus()->openRecentItem();
        // The live item is taken out and a new placeholder put in, as a rebuild of the menu would
        // do.
        m_file->removeAction(item);
        addPlaceholder(m_file);
        // Right after the rebuild the placeholder is still there; the swap comes later, within the
        // 30 s allowed.
        QVERIFY(!qobject_cast<RecentFilesMenu *>(menus()->openRecentItem()->menu()));
        QTRY_VERIFY_WITH_TIMEOUT(qobject_cast<RecentFilesMenu *>(menus()->openRecentItem()->menu()), 30000);
        // The swap happens in place: no second Open Recently item appears.
        QCOMPARE(titles(m_file), (QStringList{"New", "Open Recently"}));

        // A submenu of another kind is swapped for a live one in place.
        menus()->openRecentItem()->setMenu(new QMenu(QStringLiteral("Open Recently"), m_file));
        // ensureOpenRecentMenu swaps a submenu that is not a RecentFilesMenu without waiting.
        menus()->ensureOpenRecentMenu();
        QVERIFY(qobject_cast<RecentFilesMenu *>(menus()->openRecentItem()->menu()));
    }
    // Files added to the recent files reach the desktop's shared recent documents list (the
    // launchers' road to them) and Clear Menu takes them off; a list that cannot be read is
    // left as it is and said once in the window.
    void theDesktopsRecentDocumentsFollow()
    {
        // The list is looked up under XDG_DATA_HOME, so the test runs only when that is set.
        QVERIFY(!qEnvironmentVariableIsEmpty("XDG_DATA_HOME")); // never the user's own list
        const QString listPath = DesktopRecentDocuments::defaultFilePath();
        QCOMPARE(m_delegate->desktopRecentDocuments()->filePath(), listPath);
        // The test starts with no list on disk.
        QFile::remove(listPath);
        const auto listed = [&listPath]() {
            QFile file(listPath);
            return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
        };
        // Entries are matched by their fully encoded file URI.
        const auto uri = [](const QString &path) { return QUrl::fromLocalFile(path).toString(QUrl::FullyEncoded); };

        const QString opened = existing(QStringLiteral("desk-opened.msd"));
        m_delegate->addToRecentFiles(opened);
        // The desktop list is written after the addition lands, so it is polled.
        QTRY_VERIFY(listed().contains(uri(opened)));
        // Paths put into the list as a whole (a folder import, a new document) count too.
        const QString imported = existing(QStringLiteral("desk-imported.txt"));
        // The pending addition must finish before setRecentFiles replaces the list, or it could
        // land on top of it.
        QTRY_COMPARE(m_delegate->recentFiles(), QStringList{opened});
        m_delegate->setRecentFiles({imported, opened});
        // Saving sends the whole list to the desktop, not just the newest file.
        m_delegate->saveRecentFiles();
        QVERIFY(listed().contains(uri(imported)));
        // Each entry carries a MIME type: the .msd file gets application/x-orvinta-msd and the
        // .txt file gets text/plain.
        QVERIFY(listed().contains(QStringLiteral("application/x-orvinta-msd")) && listed().contains(QStringLiteral("text/plain")));
        // Exactly two bookmarks: the earlier opened file is written again, not added a second
        // time.
        QCOMPARE(listed().count(QStringLiteral("<bookmark ")), 2);

        m_delegate->clearRecentFilesAction();
        QVERIFY(!listed().contains(uri(opened)) && !listed().contains(uri(imported)));

        // A list cut off in mid-tag, which cannot be parsed.
        const QByteArray broken("<?xml version=\"1.0\"?>\n<xbel version=\"1.0\"><bookmark href=");
        {
            QFile file(listPath);
            QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
            file.write(broken);
        }
        QObject context;
        QStringList failures;
        connect(m_delegate, &AppDelegate::noticeRequested, &context,
                [&failures](const QString &message, bool error) { if (error) failures << message; });
        m_delegate->addToRecentFiles(existing(QStringLiteral("desk-later.msd")));
        // The failure names the list's path.
        QTRY_COMPARE(failures.size(), 1);
        QVERIFY2(failures.first().contains(listPath), qPrintable(failures.first()));
        m_delegate->addToRecentFiles(existing(QStringLiteral("desk-later-too.msd")));
        QTRY_COMPARE(m_delegate->recentFiles().size(), 2);
        QCOMPARE(failures.size(), 1); // said once, not on every file
        QFile file(listPath);
        QVERIFY(file.open(QIODevice::ReadOnly));
        // The unreadable list is left byte for byte as it was.
        QCOMPARE(file.readAll(), broken);
    }

    // The desktop's list follows the recent files: a file opened again from the sidebar is
    // dated anew, the newest five of this application's entries there are the Dock menu's five,
    // and a file that falls off the ten loses this application's registration (another
    // application's registration of it stays).
    void theDesktopsListKeepsInStepWithTheRecentFiles()
    {
        const QString listPath = DesktopRecentDocuments::defaultFilePath();
        QFile::remove(listPath);
        const auto uri = [](const QString &path) { return QUrl::fromLocalFile(path).toString(QUrl::FullyEncoded); };
        // This application's entries on the desktop's list, newest first by their dates.
        const auto desktopNewestFirst = [&listPath]() {
            QFile file(listPath);
            QList<QPair<QString, QString>> entries; // date, path
            if (!file.open(QIODevice::ReadOnly))
                return QStringList();
            QXmlStreamReader xml(&file);
            QString href;
            while (!xml.atEnd()) {
                if (xml.readNext() != QXmlStreamReader::StartElement)
                    continue;
                if (xml.name() == QLatin1String("bookmark"))
                    href = xml.attributes().value(QStringLiteral("href")).toString();
                else if (xml.name() == QLatin1String("application")
                         && xml.attributes().value(QStringLiteral("name")) == QLatin1String("orvinta"))
                    entries.append({xml.attributes().value(QStringLiteral("modified")).toString(),
                                    QUrl(href).toLocalFile()});
            }
            // The ISO dates with milliseconds are compared as QDateTime, newest first.
            std::sort(entries.begin(), entries.end(), [](const auto &a, const auto &b) {
                return QDateTime::fromString(a.first, Qt::ISODateWithMs) > QDateTime::fromString(b.first, Qt::ISODateWithMs);
            });
            QStringList paths;
            for (const auto &entry : entries)
                paths << entry.second;
            return paths;
        };
        // Actions with data are files. prepend reverses the menu's order, so the result is newest
        // first, like desktopNewestFirst.
        const auto dockMenuFiles = [this]() {
            QMenu menu;
            m_delegate->applicationDockMenu(&menu);
            QStringList files;
            for (const QAction *action : menu.actions())
                if (action->data().isValid())
                    files.prepend(action->data().toString()); // the newest is at the bottom
            return files;
        };

        QStringList files;
        // Each addition is awaited before the next, so each gets its own later date on the list.
        for (int i = 1; i <= 10; ++i) {
            files << existing(QStringLiteral("step-%1.msd").arg(i));
            m_delegate->addToRecentFiles(files.last());
            QTRY_COMPARE(m_delegate->recentFiles().size(), i);
        }
        // Another application uses the oldest file too.
        DesktopRecentDocuments other(listPath, QStringLiteral("Text Editor"), QStringLiteral("gnome-text-editor"));
        QCOMPARE(other.keepInStep({{files.first(), QStringLiteral("application/x-orvinta-msd")}}, {files.first()}),
                 std::nullopt);
        QCOMPARE(dockMenuFiles().size(), 5);
        // The newest five on the desktop list match the Dock menu's five, in order.
        QCOMPARE(desktopNewestFirst().mid(0, 5), dockMenuFiles());

        // Opened again from the sidebar: to the front here and there, with a new date.
        const std::optional<QDateTime> before = m_delegate->desktopRecentDocuments()->registeredAt(files.at(2));
        QVERIFY(before);
        FileListServices(m_delegate).moveRecentFileToFront(files.at(2));
        QCOMPARE(m_delegate->recentFiles().first(), files.at(2));
        QCOMPARE(desktopNewestFirst().mid(0, 5), dockMenuFiles());
        QCOMPARE(dockMenuFiles().first(), files.at(2));
        // The date must be strictly later.
        QVERIFY(*m_delegate->desktopRecentDocuments()->registeredAt(files.at(2)) > *before);

        // Two more: the two oldest fall off the ten and off the desktop's list, except for the
        // other application's registration.
        for (int i = 11; i <= 12; ++i) {
            files << existing(QStringLiteral("step-%1.msd").arg(i));
            m_delegate->addToRecentFiles(files.last());
            QTRY_COMPARE(m_delegate->recentFiles().first(), files.last());
        }
        QCOMPARE(m_delegate->recentFiles().size(), 10);
        QVERIFY(!m_delegate->recentFiles().contains(files.at(0)) && !m_delegate->recentFiles().contains(files.at(1)));
        // Both lists are sorted because only the set of paths matters here: every recent file and
        // nothing else is registered by this application.
        QStringList ours = desktopNewestFirst();
        std::sort(ours.begin(), ours.end());
        QStringList recent = m_delegate->recentFiles();
        std::sort(recent.begin(), recent.end());
        QCOMPARE(ours, recent);
        QCOMPARE(desktopNewestFirst().mid(0, 5), dockMenuFiles());
        QFile file(listPath);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QString list = QString::fromUtf8(file.readAll());
        // File 0 stays on the list through the other application's entry.
        QVERIFY(list.contains(uri(files.at(0)))); // the other application's entry
        // File 1 had only this application's registration, so it is gone entirely.
        QVERIFY(!list.contains(uri(files.at(1))));
        QCOMPARE(other.registeredAt(files.at(0)).has_value(), true);
    }
};

QTEST_MAIN(TestOpenRecent)
#include "tst_openrecent.moc"
