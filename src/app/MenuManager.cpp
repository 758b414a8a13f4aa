#include "app/MenuManager.h"

#include "app/AppDelegate.h"
#include "app/FileMenuActionsManager.h"
#include "app/TemplateGallery.h"
#include "documents/FileDisplayName.h"
#include "platform/OutsideText.h"
#include "webbridge/ZoomManager.h"

#include <QAction>
#include <QApplication>
#include <QEvent>
#include <QFontMetrics>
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
        // Names that repeat carry their folder, so the two files can be told apart.
        QString shown = lastPathComponent(path);
        const QString folder = FileDisplayName::folderOf(path, files);
        if (!folder.isEmpty())
            shown += QStringLiteral(" — ") + folder;
        // A long name or folder is cut in its middle, so the menu stays a menu; the whole path
        // shows as the item's tip.
        shown = QFontMetrics(menu->font()).elidedText(OutsideText::oneLine(shown, 4096), Qt::ElideMiddle,
                                                      RecentFilesMenu::maximumItemWidth);
        QAction *item = menu->addAction(shown.replace(QLatin1Char('&'), QStringLiteral("&&")));
        item->setToolTip(OutsideText::toolTip(path));
        item->setData(path);
        item->setEnabled(true);
        QObject::connect(item, &QAction::triggered, item, [target, path]() {
            if (target)
                target->openRecentFile(path);
        });
    }
    menu->setToolTipsVisible(true);
    menu->addSeparator();
    QAction *clear = menu->addAction(QStringLiteral("Clear Menu"));
    clear->setEnabled(true);
    QObject::connect(clear, &QAction::triggered, clear, [target]() {
        if (target)
            target->askToClearRecentFiles();
    });
}

// ---------------------------------------------------------------------------------------------

MenuManager::MenuManager(QObject *parent) : QObject(parent) {}

void MenuManager::populateMenuBar(QMenuBar *bar)
{
    // Every command acts on the delegate found at the time of the click; every item is always
    // enabled, and the operation decides what to do without a current file.
    const auto command = [](QMenu *menu, const QString &title, const QList<QKeySequence> &keys, auto action) {
        QAction *item = menu->addAction(title);
        item->setShortcuts(keys);
        // The file commands' keys work from every window of the application (the settings
        // window, the assistant), as the menu does; the edit and zoom keys act where they are
        // pressed.
        if (menu->title() == QLatin1String("&File"))
            item->setShortcutContext(Qt::ApplicationShortcut);
        QObject::connect(item, &QAction::triggered, item, [action]() {
            if (AppDelegate *delegate = AppDelegate::shared())
                action(delegate);
        });
        return item;
    };
    const auto standard = [](QKeySequence::StandardKey key) { return QKeySequence::keyBindings(key); };
    const auto keys = [](QKeyCombination combination) { return QList<QKeySequence>{QKeySequence(combination)}; };

    QMenu *file = bar->addMenu(QStringLiteral("&File"));
    command(file, QStringLiteral("New"), standard(QKeySequence::New), [](AppDelegate *d) { d->newDocument(); });
    QMenu *templates = file->addMenu(QStringLiteral("New From Template"));
    TemplateGallery::fillMenu(templates, [](const DiagramTemplate &entry) {
        if (AppDelegate *delegate = AppDelegate::shared())
            delegate->fileMenuActionsManager()->newFromTemplate(entry.text, entry.fileName);
    });
    file->addSeparator();
    command(file, QStringLiteral("Open File..."), standard(QKeySequence::Open), [](AppDelegate *d) { d->openFile(); });
    command(file, QStringLiteral("Open Folder..."), keys(Qt::CTRL | Qt::SHIFT | Qt::Key_O), [](AppDelegate *d) { d->openFolder(); });
    QMenu *placeholder = file->addMenu(RecentFilesMenu::title);
    placeholder->addAction(placeholderTitle);
    file->addSeparator();
    command(file, QStringLiteral("Save"), standard(QKeySequence::Save), [](AppDelegate *d) { d->saveCurrentFile(); });
    command(file, QStringLiteral("Save As..."), keys(Qt::CTRL | Qt::SHIFT | Qt::Key_S),
            [](AppDelegate *d) { d->saveCurrentFileAs(); });
    QMenu *exportMenu = file->addMenu(QStringLiteral("Export As"));
    fillExportMenu(exportMenu);
    command(file, QStringLiteral("Share..."), {}, [](AppDelegate *d) { d->shareCurrentFile(); });

    QMenu *edit = bar->addMenu(QStringLiteral("&Edit"));
    command(edit, QStringLiteral("Undo"), standard(QKeySequence::Undo), [](AppDelegate *d) { d->undo(); });
    command(edit, QStringLiteral("Redo"), standard(QKeySequence::Redo), [](AppDelegate *d) { d->redo(); });
    command(edit, QStringLiteral("Cut"), standard(QKeySequence::Cut), [](AppDelegate *d) { d->cut(); });
    command(edit, QStringLiteral("Copy"), standard(QKeySequence::Copy), [](AppDelegate *d) { d->copy(); });
    command(edit, QStringLiteral("Paste"), standard(QKeySequence::Paste), [](AppDelegate *d) { d->paste(); });
    edit->addSeparator();
    command(edit, QStringLiteral("Select All"), standard(QKeySequence::SelectAll), [](AppDelegate *d) { d->selectAll(); });

    QMenu *window = bar->addMenu(QStringLiteral("&Window"));
    command(window, QStringLiteral("Reset Zoom to 100%"), keys(Qt::CTRL | Qt::Key_0),
            [](AppDelegate *d) { d->zoomManager()->resetZoom(); });
    command(window, QStringLiteral("Zoom In"), standard(QKeySequence::ZoomIn), [](AppDelegate *d) { d->zoomManager()->zoomIn(); });
    command(window, QStringLiteral("Zoom Out"), standard(QKeySequence::ZoomOut), [](AppDelegate *d) { d->zoomManager()->zoomOut(); });

    QMenu *help = bar->addMenu(QStringLiteral("&Help"));
    command(help, QStringLiteral("PlantUML Guide"), {}, [](AppDelegate *d) { d->openDocumentationGuide(); });
    command(help, QStringLiteral("Mermaid Guide"), {}, [](AppDelegate *d) { d->openMermaidGuide(); });
}

void MenuManager::fillExportMenu(QMenu *menu)
{
    for (const QString &format : {QStringLiteral("svg"), QStringLiteral("png"), QStringLiteral("pdf"),
                                  QStringLiteral("msd"), QStringLiteral("sequence")}) {
        QAction *item = menu->addAction(QLatin1Char('.') + format);
        QObject::connect(item, &QAction::triggered, item, [format]() {
            if (AppDelegate *delegate = AppDelegate::shared())
                delegate->exportCurrentFile(format);
        });
    }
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
