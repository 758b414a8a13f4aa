#pragma once

#include <QMenu>
#include <QObject>
#include <QPointer>

class AppDelegate;
class QMenuBar;
class QMainWindow;

// The live "Open Recently" submenu: lists the delegate's recent files, newest first, and is
// filled again each time it is about to open.
class RecentFilesMenu : public QMenu
{
    Q_OBJECT
public:
    static inline const QString title = QStringLiteral("Open Recently");
    // Widest an item's text is drawn, in pixels; longer ones are cut in the middle.
    static constexpr int maximumItemWidth = 480;

    explicit RecentFilesMenu(AppDelegate *delegate, QWidget *parent = nullptr);
    QPointer<AppDelegate> appDelegate;

    void rebuildItems();
    // Fills any menu with the recent files of `delegate` (the submenu's content).
    static void fill(QMenu *menu, AppDelegate *delegate);
};

// Builds the main window's menus that belong to the application and keeps the Open Recently
// submenu of the File menu in place and current.
class MenuManager : public QObject
{
    Q_OBJECT
public:
    explicit MenuManager(QObject *parent = nullptr);
    QPointer<AppDelegate> appDelegate;
    // The menu bar to work on; when unset, the main window's.
    QPointer<QMenuBar> menuBar;

    static inline const QString placeholderTitle = QStringLiteral("Loading...");

    // Adds the File, Edit, Window and Help menus to a main window's menu bar; the Open Recently
    // submenu starts as a placeholder.
    static void populateMenuBar(QMenuBar *bar);
    // The "Export As" items (also shown in a file row's context menu).
    static void fillExportMenu(QMenu *menu);

    QMenuBar *mainMenu() const;
    QMenu *fileMenu() const;
    QAction *openRecentItem() const;

    // Installs or repairs the live submenu.
    void setupOpenRecentMenu();
    // Repairs only what is missing.
    void ensureOpenRecentMenu();
    // Refills the existing submenu.
    void refreshOpenRecentMenu();
    // Keeps the submenu in place when the File menu opens and when items are added to it.
    void installFileMenuWatch();
    void watchForMenuRebuilds();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void replaceItem(QMenu *file, QAction *item);
    QPointer<QMenu> m_watchedFileMenu;
    bool m_watchRebuilds = false;
};
