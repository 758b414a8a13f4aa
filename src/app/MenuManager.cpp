#include "app/MenuManager.h"

#include "app/AppDelegate.h"
#include "webbridge/ZoomManager.h"

#include <QAction>
#include <QApplication>
#include <QEvent>
#include <QMainWindow>
#include <QMenuBar>
#include <QThread>
#include <QTimer>

namespace {

QString plainTitle(const QAction *action)
{
    return QString(action->text()).remove(QLatin1Char('&'));
}

QString lastPathComponent(const QString &path)
{
    QString trimmed = path;
    while (trimmed.size() > 1 && trimmed.endsWith(QLatin1Char('/')))
        trimmed.chop(1);
    return trimmed.mid(trimmed.lastIndexOf(QLatin1Char('/')) + 1);
}

AppDelegate *fallbackDelegate()
{
    return AppDelegate::shared();
}

// Runs `work` on the main thread: at once there, else queued through a weak reference.
template <typename F> bool hopToMainThread(QObject *owner, F work)
{
    if (QThread::currentThread() == qApp->thread())
        return false;
    QPointer<QObject> self(owner);
    QMetaObject::invokeMethod(
        qApp, [self, work]() {
            if (self)
                work();
        },
        Qt::QueuedConnection);
    return true;
}

} // namespace

// ---------------------------------------------------------------------------------------------

RecentFilesMenu::RecentFilesMenu(AppDelegate *delegate, QWidget *parent) : QMenu(title, parent), appDelegate(delegate)
{
    connect(this, &QMenu::aboutToShow, this, &RecentFilesMenu::rebuildItems);
    rebuildItems();
}

void RecentFilesMenu::rebuildItems()
{
    clear();
    fill(this, appDelegate ? appDelegate.data() : fallbackDelegate());
}

void RecentFilesMenu::fill(QMenu *menu, AppDelegate *delegate)
{
    const QStringList files = delegate ? delegate->recentFiles() : QStringList();
    if (files.isEmpty()) {
        QAction *none = menu->addAction(QStringLiteral("No recent files"));
        none->setEnabled(false);
        return;
    }
    QPointer<AppDelegate> target(delegate);
    for (const QString &path : files) {
        QAction *item = menu->addAction(lastPathComponent(path));
        item->setData(path);
        item->setEnabled(true);
        QObject::connect(item, &QAction::triggered, item, [target, path]() {
            if (target)
                target->openRecentFile(path);
        });
    }
    menu->addSeparator();
    QAction *clear = menu->addAction(QStringLiteral("Clear Menu"));
    clear->setEnabled(true);
    QObject::connect(clear, &QAction::triggered, clear, [target]() {
        if (target)
            target->clearRecentFilesAction();
    });
}

// ---------------------------------------------------------------------------------------------

MenuManager::MenuManager(QObject *parent) : QObject(parent) {}

void MenuManager::populateMenuBar(QMenuBar *bar)
{
    // Every command acts on the delegate found at the time of the click.
    const auto command = [](QMenu *menu, const QString &title, const QKeySequence &keys, auto action) {
        QAction *item = menu->addAction(title);
        item->setShortcut(keys);
        QObject::connect(item, &QAction::triggered, item, [action]() {
            if (AppDelegate *delegate = AppDelegate::shared())
                action(delegate);
        });
        return item;
    };

    QMenu *file = bar->addMenu(QStringLiteral("File"));
    command(file, QStringLiteral("New"), QKeySequence::New, [](AppDelegate *d) { d->newDocument(); });
    command(file, QStringLiteral("Open File..."), QKeySequence::Open, [](AppDelegate *d) { d->openFile(); });
    QMenu *placeholder = file->addMenu(RecentFilesMenu::title);
    placeholder->addAction(placeholderTitle);
    file->addSeparator();
    command(file, QStringLiteral("Save"), QKeySequence::Save, [](AppDelegate *d) { d->saveCurrentFile(); });
    command(file, QStringLiteral("Save As..."), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_S),
            [](AppDelegate *d) { d->saveCurrentFileAs(); });
    QMenu *exportMenu = file->addMenu(QStringLiteral("Export As"));
    for (const QString &format : {QStringLiteral("svg"), QStringLiteral("png"), QStringLiteral("pdf"),
                                  QStringLiteral("msd"), QStringLiteral("sequence")})
        command(exportMenu, QLatin1Char('.') + format, QKeySequence(),
                [format](AppDelegate *d) { d->exportCurrentFile(format); });

    QMenu *edit = bar->addMenu(QStringLiteral("Edit"));
    command(edit, QStringLiteral("Undo"), QKeySequence::Undo, [](AppDelegate *d) { d->undo(); });
    command(edit, QStringLiteral("Redo"), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Z), [](AppDelegate *d) { d->redo(); });
    edit->addSeparator();
    command(edit, QStringLiteral("Cut"), QKeySequence::Cut, [](AppDelegate *d) { d->cut(); });
    command(edit, QStringLiteral("Copy"), QKeySequence::Copy, [](AppDelegate *d) { d->copy(); });
    command(edit, QStringLiteral("Paste"), QKeySequence::Paste, [](AppDelegate *d) { d->paste(); });
    command(edit, QStringLiteral("Select All"), QKeySequence::SelectAll, [](AppDelegate *d) { d->selectAll(); });

    QMenu *view = bar->addMenu(QStringLiteral("View"));
    const auto zoom = [](void (ZoomManager::*operation)()) {
        return [operation]() {
            if (AppDelegate *delegate = AppDelegate::shared())
                (delegate->zoomManager()->*operation)();
        };
    };
    QAction *reset = view->addAction(QStringLiteral("Reset Zoom to 100%"));
    reset->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_0));
    QObject::connect(reset, &QAction::triggered, reset, zoom(&ZoomManager::resetZoom));
    QAction *in = view->addAction(QStringLiteral("Zoom In"));
    in->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Plus));
    QObject::connect(in, &QAction::triggered, in, zoom(&ZoomManager::zoomIn));
    QAction *out = view->addAction(QStringLiteral("Zoom Out"));
    out->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Minus));
    QObject::connect(out, &QAction::triggered, out, zoom(&ZoomManager::zoomOut));
}

QMenuBar *MenuManager::mainMenu() const
{
    if (menuBar)
        return menuBar;
    for (QWidget *w : QApplication::topLevelWidgets())
        if (auto *window = qobject_cast<QMainWindow *>(w); window && window->property("orvintaMainWindow").toBool())
            return window->menuBar();
    return nullptr;
}

QMenu *MenuManager::fileMenu() const
{
    QMenuBar *bar = mainMenu();
    if (!bar)
        return nullptr;
    for (QAction *action : bar->actions())
        if (plainTitle(action) == QLatin1String("File"))
            return action->menu();
    return nullptr;
}

QAction *MenuManager::openRecentItem() const
{
    QMenu *file = fileMenu();
    if (!file)
        return nullptr;
    for (QAction *action : file->actions())
        if (plainTitle(action) == RecentFilesMenu::title)
            return action;
    return nullptr;
}

static bool holdsPlaceholder(QMenu *menu)
{
    if (!menu)
        return false;
    for (QAction *action : menu->actions())
        if (plainTitle(action) == MenuManager::placeholderTitle)
            return true;
    return false;
}

void MenuManager::replaceItem(QMenu *file, QAction *item)
{
    const QList<QAction *> actions = file->actions();
    const qsizetype index = actions.indexOf(item);
    if (index < 0)
        return;
    QAction *before = actions.value(index + 1, nullptr);
    QMenu *oldMenu = item->menu();
    file->removeAction(item);
    if (oldMenu && oldMenu->parent() == file)
        oldMenu->deleteLater();
    else if (item->parent() == file)
        item->deleteLater();
    file->insertMenu(before, new RecentFilesMenu(appDelegate, file));
}

void MenuManager::setupOpenRecentMenu()
{
    if (hopToMainThread(this, [this]() { setupOpenRecentMenu(); }))
        return;
    QMenu *file = fileMenu();
    if (!file)
        return;
    if (QAction *item = openRecentItem()) {
        auto *live = qobject_cast<RecentFilesMenu *>(item->menu());
        if (live && !holdsPlaceholder(live)) {
            live->appDelegate = appDelegate;
            item->setEnabled(true);
            item->setVisible(true);
            return;
        }
        replaceItem(file, item);
        return;
    }
    const QList<QAction *> actions = file->actions();
    QAction *before = nullptr;
    qsizetype openIndex = -1;
    for (qsizetype i = 0; i < actions.size(); ++i)
        if (plainTitle(actions[i]) == QLatin1String("Open..."))
            openIndex = i;
    if (openIndex >= 0) {
        before = actions.value(openIndex + 1, nullptr);
    } else {
        for (qsizetype i = 1; i < actions.size(); ++i)
            if (actions[i]->isSeparator()) {
                before = actions[i];
                break;
            }
    }
    file->insertMenu(before, new RecentFilesMenu(appDelegate, file));
}

void MenuManager::ensureOpenRecentMenu()
{
    if (hopToMainThread(this, [this]() { ensureOpenRecentMenu(); }))
        return;
    QAction *item = openRecentItem();
    if (!item) {
        setupOpenRecentMenu();
        return;
    }
    if (holdsPlaceholder(item->menu())) {
        replaceItem(fileMenu(), item);
        return;
    }
    if (qobject_cast<RecentFilesMenu *>(item->menu()))
        return;
    item->setMenu(new RecentFilesMenu(appDelegate, fileMenu()));
}

void MenuManager::refreshOpenRecentMenu()
{
    if (hopToMainThread(this, [this]() { refreshOpenRecentMenu(); }))
        return;
    QAction *item = openRecentItem();
    QMenu *menu = item ? item->menu() : nullptr;
    if (!menu)
        return;
    menu->clear();
    if (!appDelegate)
        return;
    RecentFilesMenu::fill(menu, appDelegate);
}

void MenuManager::installFileMenuWatch()
{
    QMenu *file = fileMenu();
    if (!file || file == m_watchedFileMenu)
        return;
    m_watchedFileMenu = file;
    QPointer<MenuManager> self(this);
    connect(file, &QMenu::aboutToShow, this, [self]() {
        if (!self || !self->appDelegate)
            return;
        self->ensureOpenRecentMenu();
        self->setupOpenRecentMenu();
    });
    file->installEventFilter(this);
}

void MenuManager::watchForMenuRebuilds()
{
    m_watchRebuilds = true;
    if (QMenuBar *bar = mainMenu())
        bar->installEventFilter(this);
    if (QMenu *file = fileMenu())
        file->installEventFilter(this);
}

bool MenuManager::eventFilter(QObject *watched, QEvent *event)
{
    if (m_watchRebuilds && event->type() == QEvent::ActionAdded) {
        auto *menu = qobject_cast<QMenu *>(watched);
        const bool fileOrUntitled = menu && (menu->title().remove(QLatin1Char('&')) == QLatin1String("File")
                                             || menu->title().isEmpty());
        if (fileOrUntitled || qobject_cast<QMenuBar *>(watched)) {
            QPointer<MenuManager> self(this);
            QTimer::singleShot(100, this, [self]() {
                if (!self)
                    return;
                self->ensureOpenRecentMenu();
                // A rebuilt File menu is a new object: watch it as well.
                if (QMenu *file = self->fileMenu()) {
                    file->installEventFilter(self);
                    if (file != self->m_watchedFileMenu)
                        self->installFileMenuWatch();
                }
            });
        }
    }
    return QObject::eventFilter(watched, event);
}
